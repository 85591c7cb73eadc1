#pragma once

#include "utils/io/file_claim.h"
#include "utils/io/file_io.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Plm {

// The one way the editor and its libraries write, create, rename, move, copy and remove files at
// paths a project names (its resources, export folders, textures, effect files). A project may
// come from anyone and name any path: a path is taken where the file system leads it (links
// followed, ".." folded), and an operation goes ahead only in a folder that leads inside the
// gate's folder (the project's) or to or below a folder the user confirmed for the project. Once
// the gate holds its folder (holdFolder), nothing at all goes ahead while that folder is no longer
// at its path: a project whose folder was moved or removed is never written again at the old place.
class PathGate {
public:
    // What became of the held folder, as far as the system tells: found by its identity near where
    // it was (Moved: under another name, in another folder, or with the folder that held it),
    // another folder at its path (Replaced), or neither (Removed).
    struct Gone {
        enum class Kind { Removed, Moved, Replaced };
        Kind kind = Kind::Removed;
        boost::filesystem::path movedTo; // Moved: where it is now
        bool operator==(const Gone&) const = default;
    };

    // A folder let through for as long as this lives: a yes the user gave for one run only. It
    // goes before its gate.
    class Allowance {
    public:
        Allowance() = default;
        Allowance(Allowance&& other) noexcept;
        Allowance& operator=(Allowance&& other) noexcept;
        ~Allowance();

    private:
        friend class PathGate;
        Allowance(const PathGate* gate, boost::filesystem::path folder);
        void release();

        const PathGate* gate_ = nullptr;
        boost::filesystem::path folder_;
    };

    explicit PathGate(boost::filesystem::path folder);
    // A copy with the confirmed and allowed folders the other holds now, for a thread of its own.
    PathGate(const PathGate& other);
    PathGate& operator=(const PathGate&) = delete;

    // The path as the file system resolves it: links followed (at the last name too), ".." folded,
    // names that do not exist taken as written; relative paths against the working folder. None
    // for a loop of links.
    static boost::optional<boost::filesystem::path> resolve(const boost::filesystem::path& path);
    // Whether the path leads to the folder or below it (both resolved).
    static bool leadsInto(const boost::filesystem::path& path, const boost::filesystem::path& folder);
    // The text of an operation refused in the folder (named as it resolves).
    static std::string refusedText(const boost::filesystem::path& folder);
    // The refusal of an operation in the folder: refusedText of the folder as it resolves now (or
    // that it leads through a loop of links).
    static std::string refusal(const boost::filesystem::path& folder);
    // The entry an operation acts on: its folder resolved and its own name kept, so that a link is
    // acted on itself; a last name "." or ".." names a folder, which is resolved whole. None for a
    // loop of links.
    static boost::optional<boost::filesystem::path> resolveEntry(const boost::filesystem::path& entry);

    const boost::filesystem::path& folder() const { return folder_; }
    // Takes the folder at the gate's path now (links followed) as the gate's own, by its device and
    // inode; false, holding nothing, when no folder is there. A folder found elsewhere by that
    // identity is the held one only when it holds an entry of the marker's name (when given): the
    // system hands the identity of a removed folder to the next one it makes, anywhere.
    bool holdFolder(const boost::filesystem::path& marker = {});
    bool holdsFolder() const { return held_.has_value(); }
    // None while the held folder is at the gate's path (or none is held); otherwise what became of
    // it. Every operation refuses while it is gone, saying so (goneText). The held folder is looked
    // for where it was last found, then below the folder that held it and the one above that, to
    // a bounded depth and number of entries, links not followed.
    boost::optional<Gone> folderGone() const;
    // How far folderGone looks for the held folder: folders below each place it starts from, and
    // entries listed in all.
    static constexpr unsigned SearchDepth = 3;
    static constexpr size_t SearchEntries = 4096;
    // "The project's folder "…" was removed", "… was moved to "…"", "… was replaced by another
    // folder", with what follows for the project.
    static std::string goneText(const boost::filesystem::path& folder, const Gone& gone);
    // Whether the path leads inside the gate's folder.
    bool isInside(const boost::filesystem::path& path) const;
    // Whether operations may act in the folder: it leads inside the gate's folder, or to or below a
    // confirmed or allowed folder.
    bool allowsFolder(const boost::filesystem::path& folder) const;

    // The folders the user confirmed, each as it resolved when confirmed; replaces the earlier list.
    void setConfirmedFolders(std::vector<boost::filesystem::path> folders);
    std::vector<boost::filesystem::path> confirmedFolders() const;
    // Confirms the folder from now on; the folder as it resolves now, which is what is kept (empty
    // for a loop of links).
    boost::filesystem::path confirmFolder(const boost::filesystem::path& folder);
    // Lets the folder (as it resolves now) through until the allowance goes.
    [[nodiscard]] Allowance allow(const boost::filesystem::path& folder) const;

    // The operations. Each acts only where the gate allows the folder it acts in and while its held
    // folder is not gone, and otherwise refuses, touching nothing: false, and error (when given)
    // receives refusedText, goneText or the system's message.

    // What a write does with a file that is a link: replaces the link by the file, or keeps the
    // link and replaces its target (a project or effect file that is a link stays one).
    enum class AtLink { Replace, KeepLink };
    // Replaces the file with the bytes atomically (utils::writeFileAtomically) in the folder where
    // it lands, only over the file expected there (by default the one found as the write begins).
    bool writeFile(const boost::filesystem::path& file, const void* data, size_t size, std::string* error = nullptr,
                   AtLink atLink = AtLink::Replace, const utils::ExpectedFile& expected = {}) const;
    // Claims the lock file (utils::FileClaim::take) in the folder where it lies.
    utils::FileClaim::Taking claimFile(const boost::filesystem::path& lockFile,
                                       const utils::ClaimOwner& owner = utils::ClaimOwner::self()) const;
    // Makes the folder, when it is allowed, and every missing folder on the way to it.
    bool createFolders(const boost::filesystem::path& folder, std::string* error = nullptr) const;
    // Makes one new folder in an existing one; false when something has its name.
    bool createFolder(const boost::filesystem::path& folder, std::string* error = nullptr) const;
    // Removes the entry (resolveEntry) from the folder that holds it (a link itself, never its
    // target), or an allowed folder itself; a missing entry counts as removed. Never the gate's
    // folder or a folder that holds it.
    bool removeFile(const boost::filesystem::path& file, std::string* error = nullptr) const;
    // Removes the entry and, when it is a folder (not a link), everything in it.
    bool removeTree(const boost::filesystem::path& path, std::string* error = nullptr) const;
    // Renames the entry (resolveEntry); both its folder and the new one must be allowed, and neither
    // entry may be the gate's folder or hold it.
    bool rename(const boost::filesystem::path& from, const boost::filesystem::path& to,
                std::string* error = nullptr) const;
    // Copies a regular file whole or not at all (utils::copyRegularFile) into the destination's
    // folder.
    bool copyFile(const boost::filesystem::path& source, const boost::filesystem::path& destination, bool overwrite,
                  std::string* error = nullptr, uint64_t maxBytes = utils::MaxReadFileBytes,
                  const utils::CopyProgress& progress = {}) const;

private:
    void remove(const boost::filesystem::path& folder) const;
    // The text of an entry refused because it is the gate's folder or holds it.
    static std::string heldText(const boost::filesystem::path& entry);
    // Whether the resolved entry is the gate's folder or a folder above it.
    bool holdsOwnFolder(const boost::filesystem::path& entry) const;
    // Whether the resolved entry may be renamed or made: it lies in an allowed folder and does not
    // hold the gate's folder; otherwise false and error receives why.
    bool mayActOn(const boost::filesystem::path& entry, std::string* error) const;
    // As mayActOn for a removal, which may also take an allowed folder itself.
    bool mayRemove(const boost::filesystem::path& entry, std::string* error) const;
    bool refuse(const boost::filesystem::path& folder, std::string* error) const;
    // Refuses (false, error receives goneText) while the held folder is gone.
    bool isHere(std::string* error) const;

    // The identity of the folder at the path; none when no folder is there.
    static boost::optional<utils::FileIdentity> folderIdentity(const boost::filesystem::path& path);
    // Where the held folder is now, other than at the gate's path: none when the search does not
    // find it within its bounds.
    boost::optional<boost::filesystem::path> findHeldFolder() const;
    // Whether the folder holds an entry of the marker's name, or no marker is set.
    bool holdsMarker(const boost::filesystem::path& folder) const;

    boost::filesystem::path folder_;
    boost::optional<utils::FileIdentity> held_;
    boost::filesystem::path marker_;
    mutable std::mutex mutex_;
    std::vector<boost::filesystem::path> confirmed_;
    // Allowed for now; one entry per allowance alive.
    mutable std::vector<boost::filesystem::path> allowed_;
    // Where the search last found the held folder: looked at first.
    mutable boost::optional<boost::filesystem::path> lastFound_;
};

// Whether a name on the relative path starts with a dot (".profile", ".git/config"): such a name is
// never written, so that a file the user never sees is not replaced unnoticed.
bool hasDotName(const boost::filesystem::path& relative);

// The file a texture key names: the textures folder joined with the key, which is a path relative
// to it ('\' of files written on Windows separates names too) with "." and ".." folded; none for a
// key that is empty, absolute or steps out of the folder.
boost::optional<boost::filesystem::path> textureFile(const boost::filesystem::path& texturesDir,
                                                     const boost::filesystem::path& key);

// Where a copy of a texture goes from one textures folder to another: the two files, or why it is
// refused (a key that names no texture file, a name that starts with a dot, a link below either
// folder that leads out of it).
struct TextureCopy {
    boost::filesystem::path source;
    boost::filesystem::path destination;
    std::string refusal; // empty when the copy may go ahead
};
TextureCopy textureCopy(const boost::filesystem::path& key, const boost::filesystem::path& sourceRoot,
                        const boost::filesystem::path& destRoot);

} // namespace Plm

#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include "utils/io/file_claim.h"
#include "utils/io/file_io.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Sl {
class Loader;
class RevisionLoader;
class Saver;
} // namespace Sl

namespace Plm {

class PathGate;
class Project;
class ProjectFolder;
class ProjectResource;

// One resource file of a project: the identity, type and revisions of its resource, the other
// resource files it reflects, the texture and media files it uses, and the resource while loaded.
// Always owned by a std::shared_ptr. Files are "<name>.cved" in their folder, with the
// automatic-save copy "<name>.autosave" beside them. A copy belongs to the running editor that
// claimed it ("<name>.autosave.lock", utils::FileClaim); another editor's copy is neither
// applied, written nor removed here, and a copy whose editor ended is stale and may be taken.
class ProjectResourceHandler : public std::enable_shared_from_this<ProjectResourceHandler> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Uuid = boost::uuids::uuid;

    // Why the last full load failed.
    enum LoadError : int32_t { LoadErrorNewerVersion = 0, LoadErrorCorrupted = 1 };

    // Thrown by the constructors when the file cannot be used, with the reason when the file
    // could not be read (larger than the read limit, not a regular file, ...).
    struct Exception {
        std::string reason;
    };

    // A resource file this one reflects, with the revision it had at the last sync.
    struct Reference {
        boost::filesystem::path path;
        boost::optional<Uuid> revision;
    };

    // The files outside the project's resources that the resource uses.
    struct ExternalFiles {
        std::set<boost::filesystem::path> textures;
        std::set<boost::filesystem::path> media;
    };

    // A handler for the existing file <name>.cved in the folder, holding only its header; null
    // when the serializer refuses the header. Throws Exception when the file cannot be opened.
    static std::shared_ptr<ProjectResourceHandler> open(Project* project, ProjectFolder* folder,
                                                        const std::string& name);
    // Writes a new file <name>.cved for the resource and returns its handler, loaded; null when a
    // file of that name exists (the resource stays with the caller) or the first save fails (the
    // resource is gone), and then error (when given) receives why.
    static std::shared_ptr<ProjectResourceHandler> create(Project* project, ProjectFolder* folder,
                                                          const std::string& name,
                                                          std::unique_ptr<ProjectResource>& resource,
                                                          std::string* error = nullptr);
    // A handler in no project over the bytes of a resource file (what fileBytes gives), loaded,
    // for a program that only reads the resource: it writes nothing and never touches an
    // automatic-save copy. Serializer exceptions pass on.
    static std::shared_ptr<ProjectResourceHandler> readBytes(const std::vector<uint8_t>& bytes);

    // A handler in memory only, for a resource that has no file yet: loaded with it, fresh
    // revisions, no saved revision; takes the resource and becomes its handler.
    ProjectResourceHandler(Project* project, ProjectFolder* folder, boost::filesystem::path path,
                           std::unique_ptr<ProjectResource> resource);
    ProjectResourceHandler(Key, Project* project, ProjectFolder* folder, const std::string& name);
    ProjectResourceHandler(Key, Project* project, ProjectFolder* folder, const std::string& name,
                           std::unique_ptr<ProjectResource>& resource);
    explicit ProjectResourceHandler(Key);
    // Removes the automatic-save copy when the resource is loaded without unsaved changes (its file
    // holds what it shows); any other copy stays for the next opening of the project.
    virtual ~ProjectResourceHandler();

    ProjectResourceHandler(const ProjectResourceHandler&) = delete;
    ProjectResourceHandler& operator=(const ProjectResourceHandler&) = delete;

    static const char* fileExtension() { return ".cved"; }
    static const char* autosaveExtension() { return ".autosave"; }
    // The lock file that claims the automatic-save copy.
    static boost::filesystem::path autosaveLockOf(const boost::filesystem::path& copy);

    Project* project() const { return project_; }
    ProjectFolder* folder() const { return folder_; }
    const boost::filesystem::path& path() const { return path_; }
    const boost::filesystem::path& autosavePath() const { return autosavePath_; }
    // The file name without extension.
    std::string fileName() const;
    const Uuid& id() const { return id_; }
    int32_t type() const { return type_; }
    const Uuid& revision() const { return revision_; }
    const Uuid& exportRevision() const { return exportRevision_; }

    bool isLoaded() const { return loaded_.has_value(); }
    // The loaded resource, null when not loaded.
    ProjectResource* resource() const { return loaded_ ? loaded_->resource.get() : nullptr; }
    // While loaded: no saved revision, or one other than the current revision.
    bool isModified() const;
    void forgetSavedRevision();
    const std::optional<int32_t>& loadError() const { return loadError_; }

    // Reads the header state from the file; false (nothing changed) when the file cannot be
    // opened. Serializer exceptions pass on.
    bool loadHeader(std::string* error = nullptr);
    // Loads the resource; false when the file cannot be opened or the serializer refuses it (then
    // nothing is loaded and loadError tells why).
    bool load();
    bool ensureLoaded();
    // Drops the resource and the load error.
    void unload();
    // Loads again when loaded, else reads the header again (serializer exceptions pass on); the
    // automatic-save copy of a loaded resource goes when the load succeeds. A loaded resource whose
    // file cannot be read keeps its content, now counted as unsaved, and its copy; then false.
    bool reload();
    // Writes the file; only while loaded. False keeps the old file and the resource modified, and
    // error (when given) receives why: the system's message, or why the gate refused the write.
    // The write replaces only the file expected at the path (utils::writeFileAtomically).
    bool save(std::string* error = nullptr, const utils::ExpectedFile& expected = {});
    // The bytes save would write; empty when not loaded.
    std::vector<uint8_t> fileBytes() const;
    // Replaces the file by the bytes, creating missing folders unless a file is expected there;
    // false keeps the old file, and error (when given) receives why.
    bool writeFileFromBuffer(const uint8_t* data, size_t size, std::string* error = nullptr,
                             const utils::ExpectedFile& expected = {});
    bool saveAndRemoveAutosave(std::string* error = nullptr, const utils::ExpectedFile& expected = {});
    // Rewrites the file from its content; does nothing when it cannot be loaded.
    void resave();
    // Writes the automatic-save copy of a loaded, modified resource, unless another running editor
    // holds the copy. False only when the copy was to be written and was not, and then error (when
    // given) receives why: the system's message, or why the gate refused the write.
    bool writeAutosave(std::string* error = nullptr);
    // Removes the copy and its claim, unless another running editor holds it.
    void removeAutosave();
    // Claims the copy for this handler unless another running editor holds it: whether this handler
    // may write and remove the copy (also when no claim can be made in its folder).
    bool claimAutosave();
    // Whether this handler holds the claim on its copy.
    bool ownsAutosaveClaim() const { return autosaveClaim_.has_value(); }
    // The running editor that holds the copy, when that is not this handler.
    boost::optional<utils::ClaimOwner> autosaveHolder() const;
    void unloadAndRemoveAutosave();
    // From now on the automatic-save copy stays on disk whatever the handler does: for a model
    // that only reads a project which another editor may have open.
    void leaveAutosave() { leavesAutosave_ = true; }
    // Whether the file differs from what this handler last read or wrote.
    bool isChangedOnDisk();
    // Whether a regular file is at the path, the one this handler last read or wrote (its identity,
    // when known) with what it read or wrote (its stamp, else its content).
    bool isAsLastSeen();
    // The identity of the file this handler last read or wrote (device and inode); none before.
    const boost::optional<utils::FileIdentity>& fileIdentity() const { return fileIdentity_; }
    // Follows the file to where it was moved outside (another editor's rename or move) in the
    // folder of the same tree: the handler keeps its state, its unsaved changes and its history,
    // and its automatic-save copy, when it holds the claim, goes too: the old copy and claim are
    // removed and, while modified, the copy is written anew beside the new file. A folder left
    // empty by the old copy's removal goes when it is not the folder that held the file (another
    // editor's move of that folder made it anew for the copy).
    void follow(ProjectFolder* folder, const boost::filesystem::path& path);

    // Whether a referenced resource in the map changed since the last sync.
    bool hasOutdatedReferences(const std::map<boost::filesystem::path, std::shared_ptr<ProjectResourceHandler>>& resources) const;
    // Syncs the resource with the referenced ones and records the revisions of those that were
    // loaded (the others stay outdated).
    void syncReflections(const std::map<boost::filesystem::path, std::shared_ptr<ProjectResourceHandler>>& resources);
    // Renames the reference in the loaded resource; the recorded revision follows the new path.
    void renameReference(const boost::filesystem::path& oldPath, const boost::filesystem::path& newPath);

    uint32_t referenceCount() const { return static_cast<uint32_t>(references_.size()); }
    const boost::filesystem::path& referencePath(uint32_t index) const { return references_[index].path; }
    const std::vector<Reference>& references() const { return references_; }
    const ExternalFiles& externals() const { return externals_; }

    // A change of the resource: a new revision, a new export revision when the change affects
    // the export, then the references and file lists are recomputed.
    void touch(bool affectsExport);
    // Recomputes references and file lists from the loaded resource; kept references keep their
    // order and revisions.
    void refreshExternals();

    // Group "externals", revision 2: the references, then the texture and media file sets.
    void saveExternals(Sl::Saver& saver) const;
    // Reads revisions 0 to 2; before 2 the file sets are kept and marked stale.
    void loadExternals(Sl::Loader& loader);
    // Group "handler", revision 2: externals, revision, export revision.
    void saveEmbedded(Sl::Saver& saver) const;
    void loadEmbedded(Sl::Loader& loader);
    // The magic value and group "res_handler".
    void saveFile(Sl::Saver& saver) const;
    void readHeader(Sl::Loader& loader);
    // The stored externals held no file sets.
    bool externalsStale() const { return externalsStale_; }

private:
    struct Loaded {
        std::unique_ptr<ProjectResource> resource;
        boost::optional<Uuid> savedRevision;
    };

    // Takes the file's stamp and hash after a read of these bytes.
    void recordFileState(const std::vector<uint8_t>& bytes);
    // Holds the resource just read as the loaded one, saved at the current revision.
    void adoptLoaded(std::unique_ptr<ProjectResource> resource);

    Project* project_;
    ProjectFolder* folder_;
    // The gate of the project's tree, which outlives the handlers; null for a handler of no project.
    const PathGate* gate_ = nullptr;
    boost::filesystem::path path_;
    boost::filesystem::path autosavePath_;
    boost::optional<utils::FileStamp> fileStamp_;
    boost::optional<uint32_t> fileHash_;
    boost::optional<utils::FileIdentity> fileIdentity_;
    // The identity of the folder that held the file when this handler last read, wrote or followed it.
    boost::optional<utils::FileIdentity> folderIdentity_;
    Uuid id_{};
    int32_t type_ = 0;
    Uuid revision_{};
    Uuid exportRevision_{};
    std::vector<Reference> references_;
    ExternalFiles externals_;
    bool externalsStale_ = false;
    std::optional<Loaded> loaded_;
    std::optional<int32_t> loadError_;
    bool leavesAutosave_ = false;
    std::optional<utils::FileClaim> autosaveClaim_;
};

} // namespace Plm

/*
 * Decides which folders a project may change and carries out its file operations within them. The
 * operations that change files first ask whether the project's folder is still the one held at the
 * start, then resolve links and compare the result with the project's own folder, the confirmed
 * ones and those allowed for a while, and only then touch the disk. The mutex guards the confirmed
 * and allowed lists and the place a moved folder was last found. The held identity and the marker
 * are read without it, so holdFolder belongs before the gate is shared between threads.
 */
#include "particle_layout_model/project/path_gate.h"

#include "utils/io/path_helpers.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

namespace fs = boost::filesystem;

namespace Plm {

namespace {

// As many links as the system follows on one path before it gives up (ELOOP).
constexpr int MaxLinks = 40;

// Whether the resolved path is the resolved folder or lies below it.
bool within(const fs::path& path, const fs::path& folder)
{
    // Compares whole names, not characters: "/a/bc" is not within "/a/b", because "bc" differs
    // from "b", while "/a/b/c" and "/a/b" itself are.
    const auto [inFolder, inPath] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return inFolder == folder.end();
}

bool fail(std::string* error, const std::string& text)
{
    if (error) {
        *error = text;
    }
    return false;
}

bool failWith(std::string* error, const boost::system::error_code& code)
{
    return fail(error, code.message());
}

const char* const LoopText = "The path leads through a loop of links";

} // namespace

PathGate::Allowance::Allowance(const PathGate* gate, fs::path folder)
    : gate_(gate)
    , folder_(std::move(folder))
{
}

// The other allowance loses its gate, so that the folder is taken off the list once and not twice.
PathGate::Allowance::Allowance(Allowance&& other) noexcept
    : gate_(std::exchange(other.gate_, nullptr))
    , folder_(std::move(other.folder_))
{
}

PathGate::Allowance& PathGate::Allowance::operator=(Allowance&& other) noexcept
{
    if (this != &other) {
        // The folder allowed so far is given back first; otherwise its entry would stay in the
        // gate's list with nobody left to remove it.
        release();
        gate_ = std::exchange(other.gate_, nullptr);
        folder_ = std::move(other.folder_);
    }
    return *this;
}

PathGate::Allowance::~Allowance()
{
    release();
}

void PathGate::Allowance::release()
{
    // The gate is reached through a plain pointer, so it must outlive its allowances and stay at
    // the same address.
    if (gate_) {
        gate_->remove(folder_);
        gate_ = nullptr;
    }
}

PathGate::PathGate(fs::path folder)
    : folder_(std::move(folder))
{
}

// Written out because a mutex cannot be copied. An Allowance keeps pointing at the gate that gave
// it, so an allowed folder copied here stays in the copy when the allowance ends at the original.
PathGate::PathGate(const PathGate& other)
    : folder_(other.folder_)
    , held_(other.held_)
    , marker_(other.marker_)
{
    const std::lock_guard<std::mutex> lock(other.mutex_);
    confirmed_ = other.confirmed_;
    allowed_ = other.allowed_;
    lastFound_ = other.lastFound_;
}

// Walks the path name by name and replaces each link by its target, so that ".." applies to where
// a link leads: with "/p/link" leading to "/q/r", "/p/link/../x" becomes "/q/x" and not "/p/x".
// Names that do not exist yet are kept, so a file or folder still to be made can be checked. None
// when there are too many links or one cannot be read.
boost::optional<fs::path> PathGate::resolve(const fs::path& path)
{
    boost::system::error_code error;
    const fs::path absolute = path.is_absolute() ? path : fs::current_path(error) / path;
    // The names still to walk, the next one last.
    std::vector<fs::path> pending;
    for (const fs::path& name : absolute.relative_path()) {
        pending.push_back(name);
    }
    std::reverse(pending.begin(), pending.end());
    fs::path result = absolute.root_path();
    int links = 0;
    while (!pending.empty()) {
        const fs::path name = std::move(pending.back());
        pending.pop_back();
        if (name.empty() || name == ".") {
            continue;
        }
        if (name == "..") {
            if (result != result.root_path()) {
                // At the root ".." stays at the root, as the system has it.
                result = result.parent_path();
            }
            continue;
        }
        fs::path next = result / name;
        // A name that cannot be examined is taken as written: what acts on it fails as well.
        if (fs::symlink_status(next, error).type() == fs::symlink_file) {
            const fs::path target = fs::read_symlink(next, error);
            if (++links > MaxLinks || error) {
                return boost::none;
            }
            std::vector<fs::path> names;
            for (const fs::path& part : target.relative_path()) {
                names.push_back(part);
            }
            // The target's names go on top of the stack in reverse, so its first name is walked
            // next and the rest of the path after them. Links inside the target are resolved in
            // the same way.
            pending.insert(pending.end(), names.rbegin(), names.rend());
            if (target.has_root_directory()) {
                // An absolute target starts again at its root. For a relative one the result is
                // still the folder that holds the link, which is where such a target counts from.
                result = target.root_path();
            }
            continue;
        }
        result = std::move(next);
    }
    return result;
}

// Both sides are resolved, since a link in either would make the comparison of names meaningless.
// A side that cannot be resolved gives false.
bool PathGate::leadsInto(const fs::path& path, const fs::path& folder)
{
    const boost::optional<fs::path> resolvedFolder = resolve(folder);
    const boost::optional<fs::path> resolvedPath = resolvedFolder ? resolve(path) : boost::none;
    return resolvedPath && within(*resolvedPath, *resolvedFolder);
}

std::string PathGate::refusedText(const fs::path& folder)
{
    return fmt::format("The folder \"{0}\" is outside the project's folder and not confirmed for this project",
                       folder.string());
}

// Names the resolved folder, so the message shows where a link really leads.
std::string PathGate::refusal(const fs::path& folder)
{
    const boost::optional<fs::path> resolved = resolve(folder);
    return resolved ? refusedText(*resolved) : std::string(LoopText);
}

// A file at the path counts as no folder, just like a path without an identity.
boost::optional<utils::FileIdentity> PathGate::folderIdentity(const fs::path& path)
{
    const boost::optional<utils::FileIdentity> identity = utils::fileIdentity(path);
    return identity && identity->directory ? identity : boost::none;
}

bool PathGate::holdFolder(const fs::path& marker)
{
    marker_ = marker;
    // Without an identity here nothing is held, and folderGone then never reports the folder as
    // gone.
    held_ = folderIdentity(folder_);
    return held_.has_value();
}

boost::optional<PathGate::Gone> PathGate::folderGone() const
{
    if (!held_) {
        return boost::none;
    }
    // The identity is compared, not the name: another folder put under the old name does not pass
    // for the held one.
    const boost::optional<utils::FileIdentity> here = folderIdentity(folder_);
    if (here == held_) {
        return boost::none;
    }
    // The search comes before the verdict on the old place, so a folder that was moved is reported
    // as moved even when another one now has its name.
    if (boost::optional<fs::path> found = findHeldFolder()) {
        return Gone{Gone::Kind::Moved, std::move(*found)};
    }
    return Gone{here ? Gone::Kind::Replaced : Gone::Kind::Removed, {}};
}

bool PathGate::holdsMarker(const fs::path& folder) const
{
    boost::system::error_code code;
    // Only a clear "not found" speaks against the folder; a marker whose status cannot be read
    // counts as there.
    return marker_.empty() || fs::symlink_status(folder / marker_, code).type() != fs::file_not_found;
}

boost::optional<fs::path> PathGate::findHeldFolder() const
{
    {
        // The place found last is checked again, since the folder may have moved on. The lock has
        // a block of its own because the search below takes the same mutex when it finds the
        // folder.
        const std::lock_guard<std::mutex> lock(mutex_);
        if (lastFound_ && folderIdentity(*lastFound_) == held_ && holdsMarker(*lastFound_)) {
            return lastFound_;
        }
    }
    // A rename in place is found beside the old name, a move into a folder beside it below that
    // folder, a move with the folder that held it below the one above. A search of the whole file
    // system it is not: what went further counts as removed.
    const fs::path parent = resolve(folder_.parent_path()).value_or(folder_.parent_path());
    // For "/a/b/proj" the search starts in "/a/b" and then in "/a". Folders already visited are
    // not listed a second time, and both starts share one count of entries.
    std::vector<fs::path> starts{parent};
    if (parent.has_parent_path() && parent.parent_path() != parent) {
        starts.push_back(parent.parent_path());
    }
    std::set<fs::path> visited;
    size_t entries = 0;
    for (const fs::path& start : starts) {
        std::vector<fs::path> level{start};
        // Goes level by level, so near folders are tried before deep ones and the depth stays
        // bounded.
        for (unsigned depth = 0; depth < SearchDepth && !level.empty(); ++depth) {
            std::vector<fs::path> next;
            for (const fs::path& folder : level) {
                if (!visited.insert(folder).second) {
                    continue;
                }
                boost::system::error_code code;
                for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
                    if (++entries > SearchEntries) {
                        // Too many entries end the search without a result, and folderGone then
                        // reports replaced or removed.
                        return boost::none;
                    }
                    boost::system::error_code typeCode;
                    // Looks at the entry itself, so a link to a folder is neither taken for the
                    // held folder nor entered.
                    if (it->symlink_status(typeCode).type() != fs::directory_file) {
                        continue;
                    }
                    if (folderIdentity(it->path()) == held_ && holdsMarker(it->path())) {
                        const std::lock_guard<std::mutex> lock(mutex_);
                        lastFound_ = it->path();
                        return lastFound_;
                    }
                    next.push_back(it->path());
                }
            }
            level = std::move(next);
        }
    }
    return boost::none;
}

std::string PathGate::goneText(const fs::path& folder, const Gone& gone)
{
    const std::string what = [&] {
        switch (gone.kind) {
        case Gone::Kind::Moved: return fmt::format("was moved to \"{0}\"", gone.movedTo.string());
        case Gone::Kind::Replaced: return std::string("was replaced by another folder");
        case Gone::Kind::Removed: break;
        }
        return std::string("was removed");
    }();
    return fmt::format("The project's folder \"{0}\" {1} while the project was open: nothing is written for the "
                       "project any longer",
                       folder.string(), what);
}

// True as well when no folder is held. The search for a moved folder runs only once the identity
// at the old place no longer fits.
bool PathGate::isHere(std::string* error) const
{
    const boost::optional<Gone> gone = folderGone();
    return !gone || fail(error, goneText(folder_, *gone));
}

std::string PathGate::heldText(const fs::path& entry)
{
    return fmt::format("\"{0}\" is the project's folder or holds it", entry.string());
}

bool PathGate::isInside(const fs::path& path) const
{
    return leadsInto(path, folder_);
}

bool PathGate::allowsFolder(const fs::path& folder) const
{
    const boost::optional<fs::path> resolved = resolve(folder);
    if (!resolved) {
        return false;
    }
    // The project's own folder is resolved at each call, so a change of links on the way to it
    // counts at once. The confirmed and allowed folders are compared as stored.
    if (const boost::optional<fs::path> own = resolve(folder_); own && within(*resolved, *own)) {
        return true;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto holds = [&](const fs::path& root) { return within(*resolved, root); };
    return std::any_of(confirmed_.begin(), confirmed_.end(), holds)
        || std::any_of(allowed_.begin(), allowed_.end(), holds);
}

void PathGate::setConfirmedFolders(std::vector<fs::path> folders)
{
    for (fs::path& folder : folders) {
        // Only the spelling is tidied, as from "/a/x/../b" to "/a/b"; links are not resolved.
        // Since allowsFolder compares resolved paths, an entry that leads through a link matches
        // nothing.
        folder = folder.lexically_normal();
    }
    // A relative folder would depend on the current directory, and no resolved path would match
    // it, so it is dropped.
    folders.erase(std::remove_if(folders.begin(), folders.end(),
                                 [](const fs::path& folder) { return !folder.has_root_directory(); }),
                  folders.end());
    const std::lock_guard<std::mutex> lock(mutex_);
    confirmed_ = std::move(folders);
}

std::vector<fs::path> PathGate::confirmedFolders() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return confirmed_;
}

// Stores the resolved folder, at most once, and returns it so that the caller knows what was
// confirmed; the path is empty when the links cannot be resolved.
fs::path PathGate::confirmFolder(const fs::path& folder)
{
    const boost::optional<fs::path> resolved = resolve(folder);
    if (!resolved) {
        return {};
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(confirmed_.begin(), confirmed_.end(), *resolved) == confirmed_.end()) {
        confirmed_.push_back(*resolved);
    }
    return *resolved;
}

PathGate::Allowance PathGate::allow(const fs::path& folder) const
{
    const boost::optional<fs::path> resolved = resolve(folder);
    if (!resolved) {
        return {};
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    // Duplicates are kept on purpose of counting: two allowances for one folder make two entries,
    // and each takes out one when it ends, so the folder stays allowed until both are gone.
    allowed_.push_back(*resolved);
    return Allowance(this, *resolved);
}

void PathGate::remove(const fs::path& folder) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = std::find(allowed_.begin(), allowed_.end(), folder);
    if (found != allowed_.end()) {
        allowed_.erase(found);
    }
}

// The result is false in every case, so callers can return it directly.
bool PathGate::refuse(const fs::path& folder, std::string* error) const
{
    return fail(error, refusal(folder));
}

bool PathGate::writeFile(const fs::path& file, const void* data, size_t size, std::string* error, AtLink atLink,
                         const utils::ExpectedFile& expected) const
{
    if (!isHere(error)) {
        return false;
    }
    boost::optional<fs::path> landing = file;
    // With KeepLink the file the link leads to is written, so it is that file's folder that must
    // be allowed. Otherwise the path is passed on as given and only its folder is resolved for the
    // check.
    if (atLink == AtLink::KeepLink) {
        landing = resolve(file);
        if (!landing) {
            return fail(error, LoopText);
        }
    }
    if (!allowsFolder(landing->parent_path())) {
        return refuse(landing->parent_path(), error);
    }
    return utils::writeFileAtomically(*landing, data, size, error, expected);
}

utils::FileClaim::Taking PathGate::claimFile(const fs::path& lockFile, const utils::ClaimOwner& owner) const
{
    // A refusal comes back as a Taking with just the error text filled in, and the lock file is
    // not touched.
    if (utils::FileClaim::Taking refused; !isHere(&refused.error)) {
        return refused;
    }
    if (!allowsFolder(lockFile.parent_path())) {
        utils::FileClaim::Taking refused;
        refuse(lockFile.parent_path(), &refused.error);
        return refused;
    }
    return utils::FileClaim::take(lockFile, owner);
}

bool PathGate::createFolders(const fs::path& folder, std::string* error) const
{
    if (!isHere(error)) {
        return false;
    }
    // The folders on the way to an allowed one are made with it.
    if (!allowsFolder(folder)) {
        return refuse(folder, error);
    }
    // The deepest folder that exists (links followed), and the names to make below it.
    boost::system::error_code code;
    fs::path existing = folder;
    std::vector<fs::path> missing;
    // Climbs until something exists: for "/p/a/b" with only "/p" there, missing becomes "b", "a"
    // and existing "/p". The names are then made from the back, "a" before "b".
    while (!existing.empty() && fs::status(existing, code).type() == fs::file_not_found) {
        missing.push_back(existing.filename());
        existing = existing.parent_path();
    }
    if (existing.empty()) {
        // A relative path of which nothing exists starts at the current directory.
        existing = fs::current_path(code);
    }
    if (!fs::is_directory(existing, code)) {
        return fail(error, code ? code.message() : std::strerror(ENOTDIR));
    }
    fs::path made = existing;
    for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
        if (name->empty() || *name == ".") {
            continue;
        }
        if (*name == "..") {
            made = made.parent_path();
            continue;
        }
        made /= *name;
        fs::create_directory(made, code);
        // An error does not matter when the folder is there all the same, for instance because
        // another process made it in the meantime.
        if (code && !fs::is_directory(made)) {
            return failWith(error, code);
        }
    }
    return true;
}

bool PathGate::createFolder(const fs::path& folder, std::string* error) const
{
    if (!isHere(error)) {
        return false;
    }
    if (!allowsFolder(folder)) {
        return refuse(folder.parent_path(), error);
    }
    boost::system::error_code code;
    const bool made = fs::create_directory(folder, code);
    if (code) {
        return failWith(error, code);
    }
    // create_directory gives false without an error when the folder exists already. Unlike
    // createFolders, this reports that as a failure.
    return made || fail(error, std::strerror(EEXIST));
}

// Resolves the folder but keeps the last name, so that removing or renaming a link acts on the
// link and not on its target. A path ending in "." or ".." has no name of its own and is resolved
// whole.
boost::optional<fs::path> PathGate::resolveEntry(const fs::path& entry)
{
    const fs::path name = entry.filename();
    if (name.empty() || name == "." || name == ".." || !entry.has_relative_path()) {
        return resolve(entry);
    }
    const boost::optional<fs::path> folder = resolve(entry.parent_path());
    return folder ? boost::make_optional(*folder / name) : boost::none;
}

bool PathGate::holdsOwnFolder(const fs::path& entry) const
{
    const boost::optional<fs::path> own = resolve(folder_);
    // The arguments are the other way round than in allowsFolder: with the project in "/w/proj",
    // the entries "/w" and "/w/proj" match and "/w/proj/a" does not. The entry must come resolved,
    // as from resolveEntry.
    return own && within(*own, entry);
}

bool PathGate::mayActOn(const fs::path& entry, std::string* error) const
{
    if (holdsOwnFolder(entry)) {
        return fail(error, heldText(entry));
    }
    // Renaming changes the folder that holds the entry, so that one must be allowed; a confirmed
    // folder does not itself qualify through its own confirmation.
    return allowsFolder(entry.parent_path()) || refuse(entry.parent_path(), error);
}

bool PathGate::mayRemove(const fs::path& entry, std::string* error) const
{
    if (holdsOwnFolder(entry)) {
        return fail(error, heldText(entry));
    }
    if (allowsFolder(entry.parent_path())) {
        return true;
    }
    // An allowed folder itself (a confirmed one the project made), never a link.
    boost::system::error_code code;
    return (fs::symlink_status(entry, code).type() == fs::directory_file && allowsFolder(entry))
           || refuse(entry.parent_path(), error);
}

bool PathGate::removeFile(const fs::path& file, std::string* error) const
{
    if (!isHere(error)) {
        return false;
    }
    const boost::optional<fs::path> entry = resolveEntry(file);
    if (!entry) {
        return fail(error, LoopText);
    }
    if (!mayRemove(*entry, error)) {
        return false;
    }
    boost::system::error_code code;
    fs::remove(*entry, code);
    // fs::remove does not count a missing file as an error, so removing what is already gone
    // succeeds.
    return !code || failWith(error, code);
}

bool PathGate::removeTree(const fs::path& path, std::string* error) const
{
    if (!isHere(error)) {
        return false;
    }
    const boost::optional<fs::path> entry = resolveEntry(path);
    if (!entry) {
        return fail(error, LoopText);
    }
    if (!mayRemove(*entry, error)) {
        return false;
    }
    boost::system::error_code code;
    // remove_all removes links it meets as links and leaves their targets alone.
    fs::remove_all(*entry, code);
    return !code || failWith(error, code);
}

bool PathGate::rename(const fs::path& from, const fs::path& to, std::string* error) const
{
    if (!isHere(error)) {
        return false;
    }
    const boost::optional<fs::path> source = resolveEntry(from);
    const boost::optional<fs::path> destination = resolveEntry(to);
    if (!source || !destination) {
        return fail(error, LoopText);
    }
    // Both ends are checked before anything moves, since a rename changes the folder it takes from
    // as well as the one it puts into.
    if (!mayActOn(*source, error) || !mayActOn(*destination, error)) {
        return false;
    }
    boost::system::error_code code;
    fs::rename(*source, *destination, code);
    return !code || failWith(error, code);
}

bool PathGate::copyFile(const fs::path& source, const fs::path& destination, bool overwrite, std::string* error,
                        uint64_t maxBytes, const utils::CopyProgress& progress) const
{
    if (!isHere(error)) {
        return false;
    }
    // Only the destination is changed, so only its folder has to be allowed; the source may lie
    // elsewhere.
    if (!allowsFolder(destination.parent_path())) {
        return refuse(destination.parent_path(), error);
    }
    return utils::copyRegularFile(source, destination, overwrite, error, maxBytes, progress);
}

bool hasDotName(const fs::path& relative)
{
    for (const fs::path& element : relative) {
        const std::string name = element.string();
        // Folder names count as well as the file's, as in "a/.b/c.png". The name ".." is let
        // through here; textureFile refuses a key that still begins with it once normalized.
        if (!name.empty() && name.front() == '.' && name != "..") {
            return true;
        }
    }
    return false;
}

boost::optional<fs::path> textureFile(const fs::path& texturesDir, const fs::path& key)
{
    // Normalized first, so that a ".." further inside the key is settled before the first name is
    // tested.
    const fs::path relative = utils::normalizePath(key);
    if (relative.empty() || relative.has_root_path() || relative == "." || *relative.begin() == "..") {
        return boost::none;
    }
    return texturesDir / relative;
}

TextureCopy textureCopy(const fs::path& key, const fs::path& sourceRoot, const fs::path& destRoot)
{
    TextureCopy copy;
    const boost::optional<fs::path> source = textureFile(sourceRoot, key);
    const boost::optional<fs::path> destination = textureFile(destRoot, key);
    // A project may come from anyone: a link below either folder must not carry the copy out of it.
    if (!source || !destination || !PathGate::leadsInto(*source, sourceRoot)
        || !PathGate::leadsInto(*destination, destRoot)) {
        copy.refusal = "the path leaves the textures folder";
        return copy;
    }
    // Tests the key as given, before normalizing. A refused copy carries only the refusal text;
    // source and destination are set once the checks have passed.
    if (hasDotName(key)) {
        copy.refusal = "a name that starts with a dot is not written";
        return copy;
    }
    copy.source = *source;
    copy.destination = *destination;
    return copy;
}

} // namespace Plm

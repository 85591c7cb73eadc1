/*
 * Keeps one resource file and its in-memory resource in step. A handler always has the header (id,
 * type, revisions, referenced paths), while the resource itself sits in loaded_ only between
 * load() and unload(). touch() gives a new revision after a change, and isModified() compares it
 * with the revision last read or saved. Stamps, hashes and identities of the file tell foreign
 * changes from the handler's own writes. Unsaved work goes to an autosave copy beside the file,
 * guarded by a claim on a lock file, and disk changes pass through a PathGate.
 */
#include "particle_layout_model/project/project_resource_handler.h"

#include "particle_layout_model/graph/external_dependency_holder.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/project/path_gate.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include "utils/hash/crc32.h"
#include "utils/scope/scope_guard.h"

#include <boost/filesystem/operations.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <utility>

namespace Plm {

namespace {

// First value of the file; readHeader() throws on a mismatch before it reads anything else.
constexpr uint32_t FileMagic = 0xABCDEF33;
// From 2 on the group also stores the texture and media path sets; a lower version makes
// loadExternals() mark them stale.
constexpr uint32_t ExternalsRevision = 2;
constexpr uint32_t EmbeddedRevision = 2;

// A std::set iterates in sorted order, so equal sets are written in the same order however they
// were filled.
void savePathSet(Sl::Saver& saver, const std::set<boost::filesystem::path>& paths)
{
    Sl::SaverGroup group(saver, 0);
    saver.writeUInt32("num_items", static_cast<uint32_t>(paths.size()));
    for (const boost::filesystem::path& path : paths) {
        Sl::saveWString(nullptr, saver, path);
    }
}

void loadPathSet(Sl::Loader& loader, std::set<boost::filesystem::path>& paths)
{
    Sl::LoaderGroup group(loader, 0);
    paths.clear();
    uint32_t count = 0;
    loader.readUInt32(&count);
    for (uint32_t i = 0; i < count; ++i) {
        boost::filesystem::path path;
        Sl::loadWString(loader, path);
        paths.insert(std::move(path));
    }
}

// Runs the operation through the gate of the handler's tree; a handler of no project acts only in
// the folder of its tree (or its own file's folder).
template <typename Operation>
bool throughGate(const PathGate* gate, const ProjectFolder* folder, const boost::filesystem::path& path,
                 const Operation& operation)
{
    if (gate) {
        return operation(*gate);
    }
    const ProjectFolder* root = folder;
    // Climbs to the topmost folder, so a file in a/b/c is gated by a and not by c.
    while (root && root->parent()) {
        root = root->parent();
    }
    // This gate is a temporary that lives until the operation returns, so the operation must not
    // keep the reference.
    return operation(PathGate(root ? root->path() : path.parent_path()));
}

boost::filesystem::path withExtension(boost::filesystem::path path, const char* extension)
{
    return path.replace_extension(extension);
}

// Appends the extension instead of replacing one, so a name with a dot stays whole: "smoke.v2"
// keeps its ".v2".
boost::filesystem::path pathInFolder(const ProjectFolder* folder, const std::string& name, const char* extension)
{
    const boost::filesystem::path file(name + extension);
    return folder ? folder->path() / file : file;
}

// Hands over a pointer into the vector, so callers keep the bytes alive while they use the loader.
std::shared_ptr<Sl::RevisionLoader> loaderOver(const std::vector<uint8_t>& bytes)
{
    return Sl::makeRevisionLoader(bytes.data(), bytes.size());
}

} // namespace

std::shared_ptr<ProjectResourceHandler> ProjectResourceHandler::open(Project* project, ProjectFolder* folder,
                                                                     const std::string& name)
{
    try {
        return std::make_shared<ProjectResourceHandler>(Key(), project, folder, name);
    } catch (const Sl::Exception&) {
        return nullptr;
    }
}

// The resource comes in by reference and is moved out only after the check for an existing file,
// so a name that is already taken leaves it with the caller.
std::shared_ptr<ProjectResourceHandler> ProjectResourceHandler::create(Project* project, ProjectFolder* folder,
                                                                       const std::string& name,
                                                                       std::unique_ptr<ProjectResource>& resource,
                                                                       std::string* error)
{
    try {
        return std::make_shared<ProjectResourceHandler>(Key(), project, folder, name, resource);
    } catch (const Exception& e) {
        if (error) {
            *error = e.reason;
        }
        return nullptr;
    }
}

// Builds a handler with no path and no project. Serializer exceptions go on to the caller, and
// leavesAutosave_ keeps removeAutosave() from doing anything for it.
std::shared_ptr<ProjectResourceHandler> ProjectResourceHandler::readBytes(const std::vector<uint8_t>& bytes)
{
    auto handler = std::make_shared<ProjectResourceHandler>(Key());
    auto loader = loaderOver(bytes);
    handler->readHeader(*loader);
    handler->adoptLoaded(ProjectResource::create(*loader));
    return handler;
}

ProjectResourceHandler::ProjectResourceHandler(Key)
    : project_(nullptr)
    , folder_(nullptr)
    , leavesAutosave_(true)
{
}

ProjectResourceHandler::ProjectResourceHandler(Key, Project* project, ProjectFolder* folder, const std::string& name)
    : project_(project)
    , folder_(folder)
    , gate_(folder ? folder->gate() : nullptr)
    , path_(pathInFolder(folder, name, fileExtension()))
    , autosavePath_(pathInFolder(folder, name, autosaveExtension()))
{
    std::string reason;
    if (!loadHeader(&reason)) {
        throw Exception{reason};
    }
    // An older header has no texture and media sets, so the resource is loaded once to collect
    // them and then dropped again.
    if (externalsStale_) {
        if (isLoaded() || load()) {
            refreshExternals();
            unload();
        }
        // Cleared last, because load() reads the same old header again and sets the flag a second
        // time.
        externalsStale_ = false;
    }
}

ProjectResourceHandler::ProjectResourceHandler(Key, Project* project, ProjectFolder* folder, const std::string& name,
                                               std::unique_ptr<ProjectResource>& resource)
    : project_(project)
    , folder_(folder)
    , gate_(folder ? folder->gate() : nullptr)
    , path_(pathInFolder(folder, name, fileExtension()))
    , autosavePath_(pathInFolder(folder, name, autosaveExtension()))
    , id_(resource->id())
    , type_(static_cast<int32_t>(resource->type()))
    , revision_(randomUuid())
    , exportRevision_(randomUuid())
{
    boost::system::error_code error;
    // symlink_status does not follow links, so a link with a missing target also counts as an
    // existing file. A status that cannot be read is refused as well.
    if (boost::filesystem::symlink_status(path_, error).type() != boost::filesystem::file_not_found) {
        throw Exception{std::strerror(EEXIST)};
    }
    loaded_.emplace();
    loaded_->resource = std::move(resource);
    loaded_->resource->setHandler(this);
    // Has to come before save(), because the header written there contains the collected
    // references and paths.
    refreshExternals();
    std::string reason;
    if (!save(&reason)) {
        // The autosave path belongs to no file of ours yet: keep whatever lies there.
        autosavePath_.clear();
        throw Exception{reason};
    }
    removeAutosave();
}

// Writes nothing to disk. savedRevision stays unset, so the handler counts as modified until its
// first successful save(). autosavePath_ is built from the member path_ because the parameter has
// been moved from, so path_ must stay declared before autosavePath_.
ProjectResourceHandler::ProjectResourceHandler(Project* project, ProjectFolder* folder, boost::filesystem::path path,
                                               std::unique_ptr<ProjectResource> resource)
    : project_(project)
    , folder_(folder)
    , gate_(folder ? folder->gate() : nullptr)
    , path_(std::move(path))
    , autosavePath_(withExtension(path_, autosaveExtension()))
    , id_(resource->id())
    , type_(static_cast<int32_t>(resource->type()))
    , revision_(randomUuid())
    , exportRevision_(randomUuid())
{
    loaded_.emplace();
    loaded_->resource = std::move(resource);
    loaded_->resource->setHandler(this);
    refreshExternals();
}

// The copy is removed only when the loaded resource has no unsaved changes. With unsaved changes,
// or with nothing loaded, it stays on disk.
ProjectResourceHandler::~ProjectResourceHandler()
{
    if (isLoaded() && !isModified()) {
        removeAutosave();
    }
}

std::string ProjectResourceHandler::fileName() const
{
    return path_.stem().string();
}

// Writes the header in the order readHeader() reads it. The type is stored in one byte, so it must
// lie in 0 to 255; 300 would come back as 44.
void ProjectResourceHandler::saveFile(Sl::Saver& saver) const
{
    saver.writeUInt32(nullptr, FileMagic);
    Sl::SaverGroup group("res_handler", saver, 0);
    Sl::saveUuid("id", saver, id_);
    saver.writeUInt8("type", static_cast<uint8_t>(type_));
    Sl::saveUuid("revision", saver, revision_);
    Sl::saveUuid("export_revision", saver, exportRevision_);
    saveExternals(saver);
}

// Fills the members as it reads, so an exception leaves them half changed. loadHeader() and load()
// therefore hold a Rollback around the call.
void ProjectResourceHandler::readHeader(Sl::Loader& loader)
{
    uint32_t magic = 0;
    loader.readUInt32(&magic);
    if (magic != FileMagic) {
        throw Sl::CorruptedDataException();
    }
    Sl::LoaderGroup group(loader, 0);
    Sl::loadUuid(loader, id_);
    uint8_t type = 0;
    loader.readUInt8(&type);
    type_ = type;
    Sl::loadUuid(loader, revision_);
    Sl::loadUuid(loader, exportRevision_);
    loadExternals(loader);
}

// Remembers the file in three ways: the stamp for a quick comparison, the hash for when the stamp
// differs, and the identities of file and folder for isAsLastSeen() and follow().
void ProjectResourceHandler::recordFileState(const std::vector<uint8_t>& bytes)
{
    fileStamp_ = utils::fileStamp(path_);
    fileHash_ = utils::crc32(bytes.data(), static_cast<uint32_t>(bytes.size()));
    fileIdentity_ = utils::fileIdentity(path_);
    folderIdentity_ = utils::fileIdentity(path_.parent_path());
}

namespace {

// Puts the variables back as they were when the scope ends without keep(): the header state of a
// read of the file that is refused, or stopped half-way by an exception.
template <class... T>
class [[nodiscard]] Rollback {
public:
    // Keeps references to the variables and a copy of their values, so it must be created before
    // the first of them changes and must not outlive them.
    explicit Rollback(T&... values)
        : current_(values...)
        , saved_(values...)
    {
    }
    // Not copyable, since a second object would restore the old values even after keep() on the
    // first.
    Rollback(const Rollback&) = delete;
    Rollback& operator=(const Rollback&) = delete;
    ~Rollback()
    {
        if (!kept_) {
            // Assigning to a tuple of references writes through to the variables themselves.
            current_ = std::move(saved_);
        }
    }

    // The values as they are now stay.
    void keep() { kept_ = true; }

private:
    std::tuple<T&...> current_;
    std::tuple<T...> saved_;
    bool kept_ = false;
};

} // namespace

// Returns false only when the file cannot be read. A malformed header leaves as a serializer
// exception, and the Rollback restores the members on the way out.
bool ProjectResourceHandler::loadHeader(std::string* error)
{
    const boost::optional<std::vector<uint8_t>> bytes = utils::readWholeFile(path_, error);
    if (!bytes) {
        return false;
    }
    // Lists the members readHeader() can change. A new header field has to be added here and in
    // load(), or a refused read would leave it altered.
    Rollback header(id_, type_, revision_, exportRevision_, references_, externals_, externalsStale_);
    auto loader = loaderOver(*bytes);
    readHeader(*loader);
    header.keep();
    recordFileState(*bytes);
    return true;
}

// Reads header and resource into place only when both succeed. An unreadable file leaves loaded_
// and loadError_ as they were, while refused content empties loaded_ and sets loadError_; in both
// cases the header members keep their former values.
bool ProjectResourceHandler::load()
{
    const boost::optional<std::vector<uint8_t>> bytes = utils::readWholeFile(path_);
    if (!bytes) {
        return false;
    }
    Rollback header(id_, type_, revision_, exportRevision_, references_, externals_, externalsStale_);
    std::unique_ptr<ProjectResource> resource;
    try {
        auto loader = loaderOver(*bytes);
        readHeader(*loader);
        resource = ProjectResource::create(*loader);
    } catch (const Sl::OldLoaderVersionException&) {
        loaded_.reset();
        loadError_ = LoadErrorNewerVersion;
        return false;
    } catch (const Sl::Exception&) {
        loaded_.reset();
        loadError_ = LoadErrorCorrupted;
        return false;
    }
    header.keep();
    adoptLoaded(std::move(resource));
    recordFileState(*bytes);
    return true;
}

// savedRevision is set before afterLoad(), so a touch() during afterLoad() makes the resource
// count as modified. The handler is set first too, so the resource can already reach it there.
void ProjectResourceHandler::adoptLoaded(std::unique_ptr<ProjectResource> resource)
{
    loaded_.emplace();
    loaded_->resource = std::move(resource);
    loaded_->resource->setHandler(this);
    loaded_->savedRevision = revision_;
    loadError_.reset();
    loaded_->resource->afterLoad();
}

bool ProjectResourceHandler::ensureLoaded()
{
    return isLoaded() || load();
}

// Drops the resource with its unsaved changes and forgets the load error; the header members stay
// usable.
void ProjectResourceHandler::unload()
{
    loaded_.reset();
    loadError_.reset();
}

bool ProjectResourceHandler::reload()
{
    // The copy of a resource that is not loaded was kept because its file could not be read.
    if (!isLoaded()) {
        return loadHeader();
    }
    bool read = false;
    {
        // What was loaded stays when the file cannot be read, however the read ends.
        std::optional<Loaded> previous = std::exchange(loaded_, std::nullopt);
        // Runs on a failed read and on an exception alike. A successful load() has filled loaded_,
        // and then the previous resource is dropped.
        const auto keep = utils::onScopeExit([this, &previous] {
            if (!loaded_) {
                loaded_ = std::move(previous);
            }
        });
        read = load();
    }
    if (!read) {
        // This version of the file is not read again until it changes.
        fileStamp_ = utils::fileStamp(path_);
        // Without a hash, isChangedOnDisk() reports a change as soon as the stamp differs.
        // Forgetting the saved revision makes the kept resource count as modified, so it can still
        // be autosaved.
        fileHash_.reset();
        forgetSavedRevision();
        return false;
    }
    removeAutosave();
    return true;
}

std::vector<uint8_t> ProjectResourceHandler::fileBytes() const
{
    std::vector<uint8_t> bytes;
    if (!loaded_) {
        return bytes;
    }
    {
        // The inner scope destroys the saver before the vector is returned, so anything it writes
        // on destruction is included.
        const auto saver = Sl::makeRevisionSaver(&bytes, Sl::EnumTypeTags::On);
        saveFile(*saver);
        loaded_->resource->save(*saver);
    }
    return bytes;
}

bool ProjectResourceHandler::save(std::string* error, const utils::ExpectedFile& expected)
{
    if (!loaded_) {
        return false;
    }
    const std::vector<uint8_t> bytes = fileBytes();
    if (!writeFileFromBuffer(bytes.data(), bytes.size(), error, expected)) {
        return false;
    }
    // Set only after a successful write, so a failed save() leaves isModified() true. Without a
    // loaded resource the method returns false and leaves the error text alone.
    loaded_->savedRevision = revision_;
    return true;
}

bool ProjectResourceHandler::writeFileFromBuffer(const uint8_t* data, size_t size, std::string* error,
                                                 const utils::ExpectedFile& expected)
{
    const boost::filesystem::path dir = path_.parent_path();
    std::string reason;
    const bool written = throughGate(gate_, folder_, path_, [&](const PathGate& gate) {
        // A folder gone with the file expected in it is not made again: the write is refused.
        if (!dir.empty() && !(expected.seen && expected.file)) {
            boost::system::error_code code;
            if (!boost::filesystem::exists(dir, code) && !gate.createFolders(dir, &reason)) {
                spdlog::warn("Failed to create directory '{}': {}", dir.string(), reason);
                return false;
            }
        }
        // A resource file that is a link stays one: its target is replaced, where the gate allows.
        if (!gate.writeFile(path_, data, size, &reason, PathGate::AtLink::KeepLink, expected)) {
            spdlog::warn("Failed to write '{}': {}", path_.string(), reason);
            return false;
        }
        return true;
    });
    if (!written && error) {
        *error = reason;
    }
    if (!written) {
        return false;
    }
    // fileStamp_ is not renewed here. The next isChangedOnDisk() sees a different stamp, finds
    // this hash equal to the content and takes over the new stamp, so the handler's own write is
    // not reported as a change.
    fileHash_ = utils::crc32(data, static_cast<uint32_t>(size));
    fileIdentity_ = utils::fileIdentity(path_);
    folderIdentity_ = utils::fileIdentity(dir);
    return true;
}

bool ProjectResourceHandler::saveAndRemoveAutosave(std::string* error, const utils::ExpectedFile& expected)
{
    if (!save(error, expected)) {
        return false;
    }
    removeAutosave();
    return true;
}

void ProjectResourceHandler::resave()
{
    const bool wasLoaded = isLoaded();
    // The file is written from the loaded resource, so one that is not in memory has to be loaded
    // for the time of the write.
    if (!wasLoaded && !load()) {
        return;
    }
    // The copy of a resource that was not loaded holds changes its file never had: it stays.
    if (save() && wasLoaded) {
        removeAutosave();
    }
    if (!wasLoaded) {
        unload();
    }
}

// False means only that writing the copy failed. Nothing modified, no bytes, no path or a copy
// held by another editor all return true. isModified() is true only with a loaded resource, which
// is why loaded_ can be used after it.
bool ProjectResourceHandler::writeAutosave(std::string* error)
{
    if (!isModified()) {
        return true;
    }
    const std::vector<uint8_t> bytes = loaded_->resource->snapshotBytes();
    if (bytes.empty() || autosavePath_.empty()) {
        return true;
    }
    if (!claimAutosave()) {
        spdlog::warn("Auto-save copy '{}' is held by another editor: not written", autosavePath_.string());
        return true;
    }
    std::string reason;
    const bool written = throughGate(gate_, folder_, path_, [&](const PathGate& gate) {
        return gate.writeFile(autosavePath_, bytes.data(), bytes.size(), &reason);
    });
    if (!written) {
        spdlog::warn("Failed to write auto-save copy '{}': {}", autosavePath_.string(), reason);
        if (error) {
            *error = reason;
        }
    }
    return written;
}

// Appends to the full file name, so a copy "a.x" gets the lock "a.x.lock" in the same folder.
boost::filesystem::path ProjectResourceHandler::autosaveLockOf(const boost::filesystem::path& copy)
{
    return copy.parent_path() / (copy.filename().string() + ".lock");
}

// Returns whether the copy may be written. A claim once taken is kept between writes until
// removeAutosave() drops it, so later calls return at once.
bool ProjectResourceHandler::claimAutosave()
{
    if (autosaveClaim_ || autosavePath_.empty()) {
        return true;
    }
    utils::FileClaim::Taking taking;
    throughGate(gate_, folder_, path_, [&](const PathGate& gate) {
        taking = gate.claimFile(autosaveLockOf(autosavePath_));
        return true;
    });
    switch (taking.outcome) {
    case utils::FileClaim::Outcome::Taken: autosaveClaim_ = std::move(taking.claim); return true;
    case utils::FileClaim::Outcome::HeldByOther: return false;
    case utils::FileClaim::Outcome::Failed: break;
    }
    // Where no claim can be made the copy is written and removed as it always was.
    spdlog::warn("Cannot claim auto-save copy '{}': {}", autosavePath_.string(), taking.error);
    return true;
}

// Gives none while this handler has the claim itself, so a result means that another holder was
// found.
boost::optional<utils::ClaimOwner> ProjectResourceHandler::autosaveHolder() const
{
    if (autosaveClaim_ || autosavePath_.empty()) {
        return boost::none;
    }
    return utils::FileClaim::holder(autosaveLockOf(autosavePath_));
}

void ProjectResourceHandler::removeAutosave()
{
    if (autosavePath_.empty() || leavesAutosave_ || autosaveHolder()) {
        return;
    }
    // The claim goes last: the lock file is removed while it still holds.
    const boost::filesystem::path lock = autosaveLockOf(autosavePath_);
    // Each file is looked at without following links, so a link at the path is itself removed and
    // not its target. A file that is missing or whose status fails is skipped.
    for (const boost::filesystem::path& file : {autosavePath_, lock}) {
        boost::system::error_code error;
        if (boost::filesystem::symlink_status(file, error).type() != boost::filesystem::file_not_found && !error) {
            throughGate(gate_, folder_, path_, [&](const PathGate& gate) { return gate.removeFile(file); });
        }
    }
    autosaveClaim_.reset();
}

void ProjectResourceHandler::follow(ProjectFolder* folder, const boost::filesystem::path& path)
{
    // Another editor's move leaves this handler's copy under the old name: it goes, and comes back
    // under the new one.
    const bool ownCopy = autosaveClaim_.has_value();
    // Taken before autosavePath_ changes, since the cleanup below needs the old location.
    const boost::filesystem::path oldFolder = autosavePath_.parent_path();
    if (ownCopy) {
        boost::system::error_code code;
        // Has to be found out before removeAutosave(), which leaves neither copy nor lock to look
        // for. A lock without a copy counts too.
        const bool copyThere =
            !autosavePath_.empty()
            && (boost::filesystem::symlink_status(autosavePath_, code).type() != boost::filesystem::file_not_found
                || boost::filesystem::symlink_status(autosaveLockOf(autosavePath_), code).type()
                       != boost::filesystem::file_not_found);
        removeAutosave();
        // A folder the other editor's move made anew to keep the copy where it was is not kept
        // alive by it: gone with the copy when nothing else is in it. The folder that held the
        // file, left by a move of the file alone, stays, and so does a folder the copy was not in
        // (another editor's new folder under the old name).
        if (copyThere && !oldFolder.empty() && boost::filesystem::is_directory(oldFolder, code)
            && utils::fileIdentity(oldFolder) != folderIdentity_ && boost::filesystem::is_empty(oldFolder, code)
            && !code) {
            throughGate(gate_, folder_, path_, [&](const PathGate& gate) { return gate.removeFile(oldFolder); });
        }
    }
    // The paths change only now, because removing the copy and its folder works on the old ones.
    // If there was a copy of our own, writeAutosave() then claims the new name and writes there,
    // provided the resource is still modified.
    folder_ = folder;
    path_ = path;
    autosavePath_ = withExtension(path_, autosaveExtension());
    folderIdentity_ = utils::fileIdentity(path_.parent_path());
    if (ownCopy) {
        writeAutosave();
    }
}

void ProjectResourceHandler::unloadAndRemoveAutosave()
{
    unload();
    removeAutosave();
}

// Compares from cheap to costly. With an equal stamp the file is not read; with a different stamp
// but an equal hash, as after a mere rewrite of the same content, the new stamp is recorded and
// the next call stops at the first comparison. A missing file is not a change.
bool ProjectResourceHandler::isChangedOnDisk()
{
    const boost::optional<utils::FileStamp> stamp = utils::fileStamp(path_);
    if (!stamp) {
        return false;
    }
    if (fileStamp_ && *fileStamp_ == *stamp) {
        return false;
    }
    if (fileHash_) {
        const boost::optional<std::vector<uint8_t>> bytes = utils::readWholeFile(path_);
        if (bytes && utils::crc32(bytes->data(), static_cast<uint32_t>(bytes->size())) == *fileHash_) {
            fileStamp_ = stamp;
            return false;
        }
    }
    return true;
}

// Stricter than isChangedOnDisk(): a missing file fails here, and so does another file put under
// the same path, even one with equal content. The identity is compared only if one was recorded.
bool ProjectResourceHandler::isAsLastSeen()
{
    boost::system::error_code code;
    if (!boost::filesystem::is_regular_file(path_, code)) {
        return false;
    }
    if (fileIdentity_ && utils::fileIdentity(path_) != fileIdentity_) {
        return false;
    }
    return !isChangedOnDisk();
}

// A reference is outdated when its file is in the map with another revision than the recorded one,
// or when none was recorded yet. Paths the map does not know are passed over.
bool ProjectResourceHandler::hasOutdatedReferences(const ResourceMap& resources) const
{
    for (const Reference& reference : references_) {
        const auto found = resources.find(reference.path);
        if (found != resources.end() && found->second
            && (!reference.revision || *reference.revision != found->second->revision())) {
            return true;
        }
    }
    return false;
}

void ProjectResourceHandler::syncReflections(const ResourceMap& resources)
{
    if (!loaded_) {
        return;
    }
    loaded_->resource->syncReflection(resources);
    // Only a source that was loaded took part in the sync; the others stay outdated.
    for (Reference& reference : references_) {
        const auto found = resources.find(reference.path);
        if (found != resources.end() && found->second && found->second->isLoaded()) {
            // Records which revision of the source was used, so hasOutdatedReferences() stays
            // false for it until the source changes again.
            reference.revision = found->second->revision();
        }
    }
}

void ProjectResourceHandler::renameReference(const boost::filesystem::path& oldPath,
                                             const boost::filesystem::path& newPath)
{
    if (!loaded_) {
        return;
    }
    // The file is the same after a move: its recorded revision goes along to the new path.
    boost::optional<Uuid> revision;
    // Read before the rename, because a refreshExternals() during it drops the old entry and adds
    // the new path without a revision.
    for (const Reference& reference : references_) {
        if (reference.path == oldPath) {
            revision = reference.revision;
        }
    }
    loaded_->resource->renameExternalPath(oldPath, newPath);
    for (Reference& reference : references_) {
        // Fills only an empty revision: if the new path was already referenced with a revision of
        // its own, that one stays.
        if (reference.path == newPath && !reference.revision) {
            reference.revision = revision;
        }
    }
}

bool ProjectResourceHandler::isModified() const
{
    // An unset savedRevision counts as modified, which covers new resources and those passed to
    // forgetSavedRevision().
    return loaded_ && (!loaded_->savedRevision || *loaded_->savedRevision != revision_);
}

void ProjectResourceHandler::forgetSavedRevision()
{
    if (loaded_) {
        loaded_->savedRevision.reset();
    }
}

// Revisions are random ids compared only for equality, so undoing a change by hand does not bring
// the saved state back. The export revision moves only when the change affects the export.
void ProjectResourceHandler::touch(bool affectsExport)
{
    revision_ = randomUuid();
    if (affectsExport) {
        exportRevision_ = randomUuid();
    }
    refreshExternals();
}

void ProjectResourceHandler::refreshExternals()
{
    const ProjectResource* loadedResource = resource();
    if (!loadedResource) {
        return;
    }
    std::vector<boost::filesystem::path> paths;
    loadedResource->collectExternalPaths(paths);
    // Surviving entries are kept and not rebuilt, because they carry the recorded revisions. With
    // A at r1 and B at r2 recorded and B and C now in use, the result is B at r2 and C with none.
    references_.erase(std::remove_if(references_.begin(), references_.end(),
                                     [&paths](const Reference& reference) {
                                         return std::find(paths.begin(), paths.end(), reference.path) == paths.end();
                                     }),
                      references_.end());
    for (const boost::filesystem::path& path : paths) {
        // Looks at the list as it grows, so a path collected twice is added once.
        const bool known = std::any_of(references_.begin(), references_.end(),
                                       [&path](const Reference& reference) { return reference.path == path; });
        if (!known) {
            references_.push_back({path, boost::none});
        }
    }
    // These sets carry no extra state and are simply rebuilt; a path used by several holders is
    // stored once.
    externals_.textures.clear();
    externals_.media.clear();
    loadedResource->forEachDependencyHolderConst([this](const ExternalDependencyHolder& holder) {
        for (unsigned i = 0; i < holder.numTextures(); ++i) {
            externals_.textures.insert(boost::filesystem::path(holder.texture(i)));
        }
        for (unsigned i = 0; i < holder.numSceneFiles(); ++i) {
            externals_.media.insert(boost::filesystem::path(holder.sceneFile(i)));
        }
    });
}

// Used for the file header and for the embedded form, so a change to this layout affects both and
// must be matched in loadExternals().
void ProjectResourceHandler::saveExternals(Sl::Saver& saver) const
{
    Sl::SaverGroup group("externals", saver, ExternalsRevision);
    saver.writeUInt32("count", static_cast<uint32_t>(references_.size()));
    for (const Reference& reference : references_) {
        Sl::SaverGroup entry("external", saver, 0);
        Sl::saveWString("path", saver, reference.path);
        Sl::saveOptionalUuid("rev", saver, reference.revision);
    }
    savePathSet(saver, externals_.textures);
    savePathSet(saver, externals_.media);
}

void ProjectResourceHandler::loadExternals(Sl::Loader& loader)
{
    references_.clear();
    Sl::LoaderGroup group(loader, ExternalsRevision);
    uint32_t count = 0;
    loader.readUInt32(&count);
    for (uint32_t i = 0; i < count; ++i) {
        Sl::LoaderGroup entry(loader, ExternalsRevision);
        Reference reference;
        Sl::loadWString(loader, reference.path);
        reference.revision = Sl::loadOptionalUuid(loader);
        references_.push_back(std::move(reference));
    }
    if (group.version >= 2) {
        loadPathSet(loader, externals_.textures);
        loadPathSet(loader, externals_.media);
    } else {
        // externals_ is not filled from such data; the opening constructor sees the flag and
        // collects the paths from the resource.
        externalsStale_ = true;
    }
}

// Form without magic, id and type, unlike saveFile(). The externals come before the revisions
// here, and loadEmbedded() relies on that order.
void ProjectResourceHandler::saveEmbedded(Sl::Saver& saver) const
{
    Sl::SaverGroup group("handler", saver, EmbeddedRevision);
    saveExternals(saver);
    Sl::saveUuid("revision", saver, revision_);
    Sl::saveUuid("export_revision", saver, exportRevision_);
}

void ProjectResourceHandler::loadEmbedded(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, EmbeddedRevision);
    loadExternals(loader);
    // Version 0 has one more group between the externals and the revisions; it has to be skipped
    // for the ids to be read from the right place.
    if (group.version == 0) {
        loader.skipGroup();
    }
    Sl::loadUuid(loader, revision_);
    Sl::loadUuid(loader, exportRevision_);
}

} // namespace Plm

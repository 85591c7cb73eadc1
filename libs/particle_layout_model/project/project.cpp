/*
 * Ties a project file to the resources in its folder: settings are read from or written to the
 * file, a tree of folders and handlers mirrors the resources folder, and handlers_ indexes the
 * tree's handlers by path together with who holds them. The tree is filled by its own scan
 * (rescan, refresh) or by batches of an outside listing, framed by beginScanned and finishScanned.
 * After either, pruneAndRegisterHandlers brings handlers_ and the export handlers in line with the
 * tree. Work on disk goes through gate_ and comes before the matching change in memory, so a
 * refused operation leaves the tree as it was. While resourcesHeld_ is set the resources folder
 * lies outside the project's and is not listed.
 */
#include "particle_layout_model/project/project.h"

#include "particle_layout_model/effect/effect_template.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/export/export_handler.h"
#include "particle_layout_model/export/exporter_registry.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver_bin_flex.h"

#include "utils/hash/crc32.h"
#include "utils/io/path_helpers.h"
#include "utils/scope/scope_guard.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace fs = boost::filesystem;

namespace Plm {

namespace {

using Reason = Project::Exception::Reason;

// First number of a project file, written by projectFileBytes ahead of the settings.
// readProjectFile refuses a file without it, and startsWithMagic uses it to tell a foreign file
// from a damaged one.
constexpr uint32_t ProjectFileMagic = 0xABCDEF98;
// The loader addresses its bytes with 32 bits.
constexpr size_t MaxFileSize = 0xFFFFFFFFu;
// A temporary file of a save is written within moments; one older than this was left by a save
// that did not end.
constexpr std::time_t TemporaryFileAgeSeconds = 60;

// An empty detail ends the sentence at once, another one follows a colon: Damaged with "it ends
// before its data does" reads "The file X is damaged: it ends before its data does." Missing and
// NewerVersion ignore the detail.
std::string reasonText(Reason reason, const fs::path& path, const std::string& detail)
{
    const std::string file = "The file " + path.string();
    const std::string why = detail.empty() ? "." : ": " + detail + ".";
    switch (reason) {
    case Reason::Missing: return file + " does not exist.";
    case Reason::Unreadable: return file + " cannot be read" + why;
    case Reason::NotAProjectFile: return file + " is not a project file" + why;
    case Reason::Damaged: return file + " is damaged" + why;
    case Reason::NewerVersion: return file + " was written by a newer version of the editor.";
    case Reason::FolderNotCreated: return "The folder " + path.string() + " cannot be created" + why;
    case Reason::NotWritten: return file + " cannot be written" + why;
    }
    return file + why;
}

// A buffer too short to hold the number makes the loader throw, which counts as not starting with
// it. The size is cut to 32 bits, so callers check it against MaxFileSize first.
bool startsWithMagic(const std::vector<uint8_t>& bytes)
{
    try {
        Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
        uint32_t magic = 0;
        loader.readUInt32(&magic);
        return magic == ProjectFileMagic;
    } catch (const Sl::Exception&) {
        return false;
    }
}

// What the serializer's failure over the file's bytes means for the project.
Project::Exception serializerFailure(const fs::path& path, const std::vector<uint8_t>& bytes,
                                     const std::exception_ptr& failure)
{
    // Asked before the exception is looked at: a foreign file can fail in whatever way its bytes
    // happen to lead to, so the kind of failure means something only once the file is known to be
    // a project file.
    if (!startsWithMagic(bytes)) {
        return {Reason::NotAProjectFile, path};
    }
    try {
        // Thrown again to sort it by type. The two special cases stand before Sl::Exception, which
        // takes what is left of the serializer's failures.
        std::rethrow_exception(failure);
    } catch (const Sl::OldLoaderVersionException&) {
        return {Reason::NewerVersion, path};
    } catch (const Sl::EndOfBufferException&) {
        return {Reason::Damaged, path, "it ends before its data does"};
    } catch (const Sl::Exception&) {
        return {Reason::Damaged, path};
    }
}

} // namespace

Project::Exception::Exception(Reason reason, const fs::path& path, const std::string& detail)
    : std::runtime_error(reasonText(reason, path, detail))
    , reason_(reason)
    , path_(path)
{
}

// Creates a project on disk. dir_ is built from path_ and gate_ from dir_, so the three must stay
// declared in that order. The file is written before holdFolder, because the project's folder may
// not exist until then and holding finds nothing where no folder is. The tree comes last, since it
// needs the settings and the gate.
Project::Project(fs::path path, std::unique_ptr<ProjectSettings> settings)
    : path_(std::move(path))
    , dir_(path_.parent_path())
    , gate_(std::make_unique<PathGate>(dir_))
    , modified_(true)
    , settings_(std::move(settings))
{
    makeExportHandlers();
    writeNewFile();
    // A folder found elsewhere by its identity is the project's when it holds the project file.
    gate_->holdFolder(path_.filename());
    root_ = std::make_unique<ProjectFolder>(this, settings_->resourcesDir(), gate_.get());
    rescan();
}

// Opens an existing project. The settings have to be read before the tree is made, as they name
// the resources folder. A failure to read throws from here, so no half-open project reaches the
// caller.
Project::Project(fs::path path, Listing listing)
    : path_(std::move(path))
    , dir_(path_.parent_path())
    , gate_(std::make_unique<PathGate>(dir_))
{
    makeExportHandlers();
    readExistingFile();
    // A folder found elsewhere by its identity is the project's when it holds the project file.
    gate_->holdFolder(path_.filename());
    root_ = std::make_unique<ProjectFolder>(this, settings_->resourcesDir(), gate_.get());
    // Set when the resources folder leads outside the project's folder. rescan then returns
    // without listing, and the tree stays empty until allowResourcesFolder is called.
    resourcesHeld_ = isResourcesFolderOutside();
    // The tree is left empty for a listing that the caller feeds in through addScanned.
    // listingPending_ stays set until finishScanned or a rescan, and finishScanned also does the
    // clean-up of temporary files that is skipped here.
    if (listing == Listing::Later) {
        listingPending_ = true;
        return;
    }
    rescan();
    removeTemporaryFiles();
}

Project::~Project()
{
    // The folder tree holds the resources; it goes before everything they may reach.
    root_.reset();
}

std::unique_ptr<Project> Project::create(const fs::path& path, std::unique_ptr<ProjectSettings> settings)
{
    // Null settings mean the defaults for the folder that will hold the file.
    if (!settings) {
        settings = std::make_unique<ProjectSettings>(path.parent_path());
    }
    return std::unique_ptr<Project>(new Project(path, std::move(settings)));
}

std::unique_ptr<Project> Project::open(const fs::path& path, Listing listing)
{
    return std::unique_ptr<Project>(new Project(path, listing));
}

// Makes the resources and textures folders, then saves the file. When the save fails this throws,
// and the scope guard takes away the folders made here; release after a successful save keeps
// them. A folder that cannot be made is not fatal by itself: its error is kept and used only if
// the save fails as well and the project's own folder is missing.
void Project::writeNewFile()
{
    // The folders made here, deepest first; a failure takes them away again.
    std::vector<fs::path> made;
    auto removeMade = utils::onScopeExit([this, &made] {
        for (const fs::path& folder : made) {
            gate_->removeFile(folder);
        }
    });
    // A folder that cannot be made is the reason only when the file cannot be written either.
    fs::path failedFolder;
    std::string folderError;
    for (const fs::path& folder : {settings_->resourcesDir(), settings_->texturesDir()}) {
        // createFolders refuses a folder the gate does not allow, so one outside the project's
        // folder has to be confirmed before it is made.
        if (!gate_->isInside(folder)) {
            gate_->confirmFolder(folder);
        }
        boost::system::error_code error;
        std::vector<fs::path> missing;
        // Notes which folders are missing before anything is made, so that folders which were
        // already there are not taken away later. For /p/a/b with only /p present this collects
        // /p/a/b and /p/a. The link itself is looked at, so a link that leads nowhere counts as
        // present.
        for (fs::path p = folder; !p.empty() && fs::symlink_status(p, error).type() == fs::file_not_found;
             p = p.parent_path()) {
            missing.push_back(p);
        }
        std::string why;
        if (!gate_->createFolders(folder, &why) && failedFolder.empty()) {
            failedFolder = folder;
            folderError = why;
        }
        // Checked on disk rather than by the result of createFolders: a call that failed halfway
        // may have made the upper folders, and those must go again too.
        for (const fs::path& p : missing) {
            if (fs::is_directory(p, error)) {
                made.push_back(p);
            }
        }
    }
    // A parent's path is the beginning of its child's, so descending text order puts /p/a/b before
    // /p/a. The guard can then remove each folder after the ones made inside it.
    std::sort(made.begin(), made.end(), [](const fs::path& a, const fs::path& b) { return a.string() > b.string(); });
    std::string error;
    if (save(&error)) {
        removeMade.release();
        return;
    }
    boost::system::error_code code;
    if (!failedFolder.empty() && !fs::is_directory(dir_, code)) {
        throw Exception(Reason::FolderNotCreated, failedFolder, folderError);
    }
    throw Exception(Reason::NotWritten, path_, error);
}

// Reads the file and turns failures into a Project::Exception with a reason the user can be told.
// The size check comes before the loader, whose 32-bit length would otherwise be a cut one.
void Project::readExistingFile()
{
    std::string error;
    const boost::optional<std::vector<uint8_t>> bytes = utils::readWholeFile(path_, &error);
    if (!bytes) {
        boost::system::error_code code;
        // Asked only after the read failed, to tell a missing file from an unreadable one. Links
        // are followed, so a link whose target is gone counts as missing.
        if (fs::status(path_, code).type() == fs::file_not_found) {
            throw Exception(Reason::Missing, path_);
        }
        throw Exception(Reason::Unreadable, path_, error);
    }
    if (bytes->size() > MaxFileSize) {
        throw Exception(Reason::NotAProjectFile, path_, "it is too large");
    }
    try {
        takeFileBytes(*bytes);
    } catch (const Sl::Exception&) {
        // The serializer's own exception stays nested inside the project's. current_exception has
        // to be called within this handler, where the failure is still the current one.
        std::throw_with_nested(serializerFailure(path_, *bytes, std::current_exception()));
    }
}

// Keeps one handler per exporter id; an exporter without a factory, or whose factory returns null,
// gets none. When a project is opened this runs before the file is read and the tree is made, so a
// factory must not rely on the project's settings or resources.
void Project::makeExportHandlers()
{
    for (const auto& [id, info] : ExporterRegistry::instance()) {
        if (exportHandlers_.count(id) || !info.handlerFactory) {
            continue;
        }
        if (std::unique_ptr<ExportHandler> handler = info.handlerFactory(*this)) {
            exportHandlers_.emplace(id, std::move(handler));
        }
    }
}

std::vector<uint8_t> Project::projectFileBytes(const ProjectSettings& settings)
{
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    saver.writeUInt32(nullptr, ProjectFileMagic);
    {
        // The block closes the group before the bytes are taken from the saver.
        Sl::SaverGroup group("project", saver, 0);
        settings.save(saver);
    }
    return saver.bytes();
}

// Reads what projectFileBytes wrote, in the same order. A wrong first number throws here, and
// serializerFailure then finds the same mismatch and reports NotAProjectFile instead of Damaged.
std::unique_ptr<ProjectSettings> Project::readProjectFile(Sl::Loader& loader, const fs::path& dir)
{
    uint32_t magic = 0;
    loader.readUInt32(&magic);
    if (magic != ProjectFileMagic) {
        throw Sl::CorruptedDataException();
    }
    Sl::LoaderGroup group(loader, 0);
    return std::make_unique<ProjectSettings>(dir, loader);
}

// Remembers stamp, checksum and identity of the file as one set, which isChangedOnDisk and
// findRenamedFile compare against. The bytes must be those the file holds now. Without a stamp the
// earlier record stays whole rather than being mixed with new values.
void Project::recordFileState(const std::vector<uint8_t>& bytes)
{
    if (const boost::optional<utils::FileStamp> stamp = utils::fileStamp(path_)) {
        fileStamp_ = stamp;
        fileHash_ = utils::crc32(bytes.data(), static_cast<uint32_t>(bytes.size()));
        fileIdentity_ = utils::fileIdentity(path_);
    }
}

// Looks for the project file under another name by the identity recorded for it, in the project's
// folder itself and not below it. None when path_ still leads to that file. When path_ is missing,
// its identity is none, which differs from the recorded one, so the search goes ahead.
boost::optional<fs::path> Project::findRenamedFile() const
{
    if (!fileIdentity_ || utils::fileIdentity(path_) == fileIdentity_) {
        return boost::none;
    }
    boost::system::error_code code;
    for (fs::directory_iterator it(dir_, code), end; !code && it != end; it.increment(code)) {
        boost::system::error_code typeCode;
        if (it->symlink_status(typeCode).type() == fs::regular_file && utils::fileIdentity(it->path()) == fileIdentity_) {
            return it->path();
        }
    }
    return boost::none;
}

bool Project::followRenamedFile(const fs::path& path)
{
    // A path in another folder is refused, because dir_ and the gate were made for this one. The
    // recorded stamp, checksum and identity are left as they are, since it is the same file under
    // a new name.
    if (path.parent_path() != dir_ || path.filename().empty()) {
        return false;
    }
    path_ = path;
    return true;
}

void Project::recordFileState()
{
    // For callers that do not have the bytes at hand. When the file cannot be read the earlier
    // record stays.
    if (const boost::optional<std::vector<uint8_t>> bytes = utils::readWholeFile(path_)) {
        recordFileState(*bytes);
    }
}

bool Project::save(std::string* error)
{
    const std::vector<uint8_t> bytes = projectFileBytes(*settings_);
    // A project file that is a link stays one: its target is replaced, where the gate allows.
    if (!gate_->writeFile(path_, bytes.data(), bytes.size(), error, PathGate::AtLink::KeepLink)) {
        return false;
    }
    // Recorded right after the write, so that isChangedOnDisk does not take the project's own save
    // for a change from outside. modified_ is cleared only here, past the failure return.
    recordFileState(bytes);
    modified_ = false;
    return true;
}

// Reads the file again into an open project. Returns false, changing nothing, when it cannot be
// read or is too large; damaged content throws instead. The resources folder may differ
// afterwards, in which case the tree is replaced by an empty one, and scanning it is left to the
// caller.
bool Project::load()
{
    const boost::optional<std::vector<uint8_t>> bytes = utils::readWholeFile(path_);
    if (!bytes || bytes->size() > MaxFileSize) {
        return false;
    }
    takeFileBytes(*bytes);
    followResourcesFolder();
    return true;
}

// Does nothing while the tree already stands for the folder in the settings. Otherwise the tree,
// the index and the exporters' lists are dropped together, because their entries are resources of
// the old folder. The holds kept in handlers_ go with them, and the new tree is empty until it is
// scanned.
void Project::followResourcesFolder()
{
    if (root_ && settings_->resourcesDir() == root_->path()) {
        return;
    }
    root_ = std::make_unique<ProjectFolder>(this, settings_->resourcesDir(), gate_.get());
    handlers_.clear();
    for (auto& [id, handler] : exportHandlers_) {
        handler->clearResources();
    }
    // A new folder outside the project's: held as at opening.
    resourcesHeld_ = isResourcesFolderOutside();
}

void Project::takeFileBytes(const std::vector<uint8_t>& bytes)
{
    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Parsed before anything is stored: if this throws, the old settings, the recorded file state
    // and modified_ are untouched.
    settings_ = readProjectFile(loader, dir_);
    recordFileState(bytes);
    modified_ = false;
}

// Compares the stamp first and reads the file only when it differs. A file without a stamp, such
// as a missing one, counts as changed.
bool Project::isChangedOnDisk()
{
    const boost::optional<utils::FileStamp> stamp = utils::fileStamp(path_);
    if (!stamp) {
        return true;
    }
    if (fileStamp_ && *fileStamp_ == *stamp) {
        return false;
    }
    if (fileHash_) {
        const boost::optional<std::vector<uint8_t>> bytes = utils::readWholeFile(path_);
        // Same content under a new stamp, for example after the file was merely touched. The new
        // stamp is taken over, so the next call ends at the comparison above without reading the
        // file.
        if (bytes && utils::crc32(bytes->data(), static_cast<uint32_t>(bytes->size())) == *fileHash_) {
            fileStamp_ = stamp;
            return false;
        }
    }
    return true;
}

void Project::applySettings(const ProjectSettings& settings)
{
    settings_->assign(settings);
    // Nothing is confirmed here: a folder outside is written into only once the user answered a
    // question that named it.
    followResourcesFolder();
    modified_ = true;
}

// Hands out the lowest free bit: with bits 1 and 4 taken the next one is 2. The loop ends before
// the top bit, so at most 31 bits can be held at once, and none is returned after that.
boost::optional<uint32_t> Project::allocChangeBit()
{
    for (uint32_t bit = 1; bit != 0x80000000u; bit <<= 1) {
        if (!(holdBits_ & bit)) {
            holdBits_ |= bit;
            return bit;
        }
    }
    return boost::none;
}

// Gives the bits back to allocChangeBit. Entries in handlers_ keep them in their holdMask, so the
// owner calls clearPathFlagsEverywhere as well, or the next owner of the bit would start with
// holds it did not set.
void Project::clearChangeFlags(uint32_t bits)
{
    holdBits_ &= ~bits;
}

// Records a hold on the resource at exactly this path; a path without an entry is ignored. Nothing
// is loaded yet: that happens when syncHandlerStates next runs.
void Project::setPathFlags(const fs::path& path, uint32_t bits)
{
    const auto found = handlers_.find(path);
    if (found != handlers_.end()) {
        found->second.holdMask |= bits;
    }
}

void Project::clearPathFlags(const fs::path& path, uint32_t bits)
{
    const auto found = handlers_.find(path);
    if (found != handlers_.end()) {
        found->second.holdMask &= ~bits;
    }
}

void Project::clearPathFlagsEverywhere(uint32_t bits)
{
    for (auto& [path, entry] : handlers_) {
        entry.holdMask &= ~bits;
    }
}

// Marks what the handler refers to as needed, then what those refer to. Reference paths are
// relative to the folder of the resource that names them. The visited list ends cycles: if a held
// a refers to b and b back to a, both are marked and the second visit to a returns at once.
// References without an entry are passed over.
void Project::markDependencies(const ProjectResourceHandler& handler,
                               std::vector<const ProjectResourceHandler*>& visited)
{
    if (std::find(visited.begin(), visited.end(), &handler) != visited.end()) {
        return;
    }
    visited.push_back(&handler);
    const fs::path base = handler.path().parent_path();
    for (uint32_t i = 0; i < handler.referenceCount(); ++i) {
        const auto found = handlers_.find(utils::normalizePath(base / handler.referencePath(i)));
        if (found != handlers_.end()) {
            found->second.needed = true;
            markDependencies(*found->second.handler, visited);
        }
    }
}

// Brings what is loaded in line with the holds. The needed marks are worked out afresh from the
// held resources, so a dependency nobody leads to any more loses its mark. Unloading runs before
// loading, so what is no longer wanted is let go first.
void Project::syncHandlerStates()
{
    for (auto& [path, entry] : handlers_) {
        entry.needed = false;
    }
    std::vector<const ProjectResourceHandler*> visited;
    for (auto& [path, entry] : handlers_) {
        if (entry.holdMask != 0) {
            markDependencies(*entry.handler, visited);
        }
    }
    for (auto& [path, entry] : handlers_) {
        // A modified resource stays loaded even when nobody holds it, because unloading would lose
        // its unsaved changes together with its autosave.
        if (entry.holdMask == 0 && !entry.needed && entry.handler->isLoaded() && !entry.handler->isModified()) {
            entry.handler->unloadAndRemoveAutosave();
        }
    }
    for (auto& [path, entry] : handlers_) {
        if ((entry.holdMask != 0 || entry.needed) && !entry.handler->isLoaded()) {
            entry.handler->ensureLoaded();
        }
    }
}

std::shared_ptr<ProjectResourceHandler> Project::findHandler(const fs::path& path) const
{
    const auto found = handlers_.find(path);
    return found != handlers_.end() ? found->second.handler : nullptr;
}

std::shared_ptr<ProjectResourceHandler> Project::findHandlerByPath(fs::path path) const
{
    return findHandler(path);
}

const Project::Entry* Project::findEntry(const fs::path& path) const
{
    const auto found = handlers_.find(path);
    return found != handlers_.end() ? &found->second : nullptr;
}

// The gate follows links, so a folder that lies in the project by name but is a link leading out
// of it counts as outside.
bool Project::isResourcesFolderOutside() const
{
    return !gate_->isInside(settings_->resourcesDir());
}

// Called once the user has agreed to a resources folder outside the project's; without a held
// folder it does nothing. The flag has to be cleared before rescan, which returns early while it
// is set. With scanNow false the tree is only made anew and stays empty, ready for a listing to
// fill it.
void Project::allowResourcesFolder(bool scanNow)
{
    if (!resourcesHeld_) {
        return;
    }
    resourcesHeld_ = false;
    gate_->confirmFolder(settings_->resourcesDir());
    if (!scanNow) {
        root_ = std::make_unique<ProjectFolder>(this, settings_->resourcesDir(), gate_.get());
        return;
    }
    rescan();
    removeTemporaryFiles();
}

// Takes one batch of an outside listing into the tree and returns whether it grew. A batch names a
// folder before its contents; an entry whose parent is not in the tree, perhaps because the folder
// was refused, is skipped. What the batch found besides the tree is collected for finishScanned
// and restoreAutosaves.
bool Project::addScanned(const std::vector<ScannedEntry>& entries, const ScannedExtras& extras)
{
    if (resourcesHeld_ || !root_) {
        return false;
    }
    held_.insert(held_.end(), extras.held.begin(), extras.held.end());
    // Present from beginScanned until finishScanned, or until a scan of the tree's own drops it.
    // Entries are noted even when the tree has them already, since finishScanned needs the full
    // list to tell what is gone.
    if (listed_) {
        for (const ScannedEntry& entry : entries) {
            listed_->entries.insert(entry.path.native());
        }
        for (const fs::path& folder : extras.listed) {
            listed_->wholeFolders.insert(folder.native());
        }
    }
    if (listedAutosaves_ && listedTemporaries_) {
        listedAutosaves_->insert(listedAutosaves_->end(), extras.autosaves.begin(), extras.autosaves.end());
        listedTemporaries_->insert(listedTemporaries_->end(), extras.temporaries.begin(), extras.temporaries.end());
    }
    // The tree's folders by path: a batch names each folder before what it holds.
    std::unordered_map<std::string, ProjectFolder*> folders;
    // Indexes the folders by path once per batch, so that finding an entry's parent is a hash
    // lookup and not a search of the tree.
    std::vector<ProjectFolder*> walk{root_.get()};
    while (!walk.empty()) {
        ProjectFolder* folder = walk.back();
        walk.pop_back();
        folders.emplace(folder->path().native(), folder);
        for (size_t k = 0; k < folder->numFolders(); ++k) {
            walk.push_back(&folder->folder(k));
        }
    }
    ProjectFolder::ScanReport report;
    std::unordered_set<ProjectFolder*> touched;
    bool added = false;
    for (const ScannedEntry& entry : entries) {
        const auto parent = folders.find(entry.path.parent_path().native());
        if (parent == folders.end()) {
            continue;
        }
        bool here = false;
        // A folder returned here goes into the index at once, because later entries of the same
        // batch may lie in it.
        if (ProjectFolder* child = parent->second->addScanned(entry, report, here)) {
            folders.emplace(child->path().native(), child);
        }
        if (here) {
            touched.insert(parent->second);
            added = true;
        }
    }
    // Sorted once per folder after the whole batch instead of after each entry.
    for (ProjectFolder* folder : touched) {
        folder->sortChildren();
    }
    refused_.insert(refused_.end(), report.refusedResources.begin(), report.refusedResources.end());
    // Loading and unloading by holds is left to finishScanned, which runs afterTreeChange; a batch
    // only makes the new resources known to handlers_ and the exporters.
    if (added) {
        pruneAndRegisterHandlers();
        refreshExportStates();
    }
    return added;
}

void Project::forgetListed()
{
    // A scan of the tree's own: what a listing found besides the tree is no longer the whole.
    listedAutosaves_.reset();
    listedTemporaries_.reset();
    listed_.reset();
}

// Has to run before the first addScanned: the snapshot of paths is what later tells a file new to
// the tree from one that was there, and without it a known file could be taken for a moved one.
// The empty lists switch on the collecting in addScanned.
void Project::beginScanned()
{
    knownBeforeScan_ = treePaths();
    listedAutosaves_.emplace();
    listedTemporaries_.emplace();
    listed_.emplace();
}

void Project::finishScanned(bool bounded, ProjectFolder::ScanReport* report, const boost::optional<fs::path>& keptPath)
{
    ProjectFolder::ScanReport settled;
    // Skipped when a rescan or refresh came in between and dropped the collected list: an
    // incomplete list would make present files look missing. Moves are followed before
    // afterTreeChange below, while handlers_ still has the old paths.
    if (listed_ && root_ && !resourcesHeld_) {
        root_->settleListed(*listed_, settled, keptPath);
        refused_.insert(refused_.end(), settled.refusedResources.begin(), settled.refusedResources.end());
        followMovedResources(settled);
    }
    listed_.reset();
    settled.bounded = bounded;
    lastScanBounded_ = bounded;
    listingPending_ = false;
    // Passes on the temporary files the listing found. If that list was dropped meanwhile, none is
    // passed and removeTemporaryFiles walks the tree's folders itself.
    removeTemporaryFiles(std::exchange(listedTemporaries_, boost::none));
    afterTreeChange();
    if (report) {
        *report = std::move(settled);
    }
}

// Hands the collected entries over and leaves the list empty, so that a refusal is told once.
std::vector<ProjectFolder::ScanReport::Refused> Project::takeRefusedResources()
{
    return std::exchange(refused_, {});
}

std::vector<HeldFolder> Project::takeHeldFolders()
{
    std::vector<HeldFolder> held = std::exchange(held_, {});
    // Sorted so that unique, which compares neighbours, also drops equal entries that came from
    // different batches or scans.
    std::sort(held.begin(), held.end(), [](const HeldFolder& a, const HeldFolder& b) { return a.path < b.path; });
    held.erase(std::unique(held.begin(), held.end()), held.end());
    return held;
}

// Refused resources and held folders add up over several scans until they are taken; the bounded
// mark is that of the latest scan alone.
void Project::noteScan(const ProjectFolder::ScanReport& report)
{
    lastScanBounded_ = report.bounded;
    refused_.insert(refused_.end(), report.refusedResources.begin(), report.refusedResources.end());
    held_.insert(held_.end(), report.heldFolders.begin(), report.heldFolders.end());
}

// Scans the whole tree again without following moves: a resource whose file went elsewhere loses
// its entry and the file at the new place gets a fresh one. refresh is the variant that carries
// handlers along. The tree object is kept unless the settings name another folder.
void Project::rescan()
{
    if (!root_ || root_->path() != settings_->resourcesDir()) {
        root_ = std::make_unique<ProjectFolder>(this, settings_->resourcesDir(), gate_.get());
    }
    // The tree above is still made for the right folder, but stays unlisted while the user has not
    // agreed to it.
    if (resourcesHeld_) {
        return;
    }
    listingPending_ = false;
    forgetListed();
    ProjectFolder::ScanReport report;
    root_->scan(report, boost::none);
    noteScan(report);
    pruneAndRegisterHandlers();
    refreshExportStates();
}

// Scans for changes made outside the editor and fills the caller's report. The paths known so far
// are noted before the scan, because followMovedResources accepts only files that were not in the
// tree earlier. Loading by holds comes last, once moved resources have their new places.
void Project::refresh(ProjectFolder::ScanReport& report, const boost::optional<fs::path>& keptPath)
{
    if (resourcesHeld_) {
        return;
    }
    forgetListed();
    knownBeforeScan_ = treePaths();
    boost::system::error_code error;
    // With the resources folder gone or not to be examined there is nothing to scan, so the tree
    // is pruned instead, with keptPath passed on as for a scan.
    const fs::file_status status = fs::status(root_->path(), error);
    if (!error && status.type() != fs::file_not_found) {
        root_->scan(report, keptPath);
        noteScan(report);
        followMovedResources(report);
    } else {
        root_->prune(report, keptPath);
    }
    afterTreeChange();
}

// Paths of the handlers and folders in the tree as text, without the root's own. A null root_ ends
// the loop at once and gives an empty set.
std::unordered_set<std::string> Project::treePaths() const
{
    std::unordered_set<std::string> paths;
    std::vector<const ProjectFolder*> pending{root_.get()};
    while (!pending.empty() && pending.back()) {
        const ProjectFolder* folder = pending.back();
        pending.pop_back();
        for (size_t i = 0; i < folder->numHandlers(); ++i) {
            paths.insert(folder->handler(i)->path().native());
        }
        for (size_t i = 0; i < folder->numFolders(); ++i) {
            paths.insert(folder->folder(i).path().native());
            pending.push_back(&folder->folder(i));
        }
    }
    return paths;
}

// Finds the handler of the file that the given resource moved to. A new file with the same
// identity wins. Failing that, a new file with the same resource id is taken if there is exactly
// one: with two copies nothing says which is the moved one, so the answer is null. With
// sameFileOnly the second way is left out.
std::shared_ptr<ProjectResourceHandler> Project::movedFileOf(const ProjectResourceHandler& handler,
                                                             bool sameFileOnly) const
{
    std::shared_ptr<ProjectResourceHandler> sameFile;
    std::vector<std::shared_ptr<ProjectResourceHandler>> sameResource;
    std::vector<const ProjectFolder*> pending{root_.get()};
    while (!pending.empty() && pending.back()) {
        const ProjectFolder* folder = pending.back();
        pending.pop_back();
        for (size_t i = 0; i < folder->numHandlers(); ++i) {
            const std::shared_ptr<ProjectResourceHandler>& other = folder->handler(i);
            // Only a file new to the tree, of the same resource, is where the resource went: a file
            // the tree knew at its path, or another resource's, was not moved there, though it may
            // have the removed file's inode, which the file system hands to the next file it makes.
            // A resource with changes of its own is no file found anew either.
            if (other.get() == &handler || (other->isLoaded() && other->isModified()) || other->id() != handler.id()
                || knownBeforeScan_.count(other->path().native())) {
                continue;
            }
            if (handler.fileIdentity() && other->fileIdentity() == handler.fileIdentity()) {
                sameFile = other;
            } else {
                sameResource.push_back(other);
            }
        }
        for (size_t i = 0; i < folder->numFolders(); ++i) {
            pending.push_back(&folder->folder(i));
        }
    }
    if (sameFile || sameFileOnly) {
        return sameFile;
    }
    return sameResource.size() == 1 ? sameResource.front() : nullptr;
}

// Turns pairs of a missing resource and a newly found file into moves, so that the handler with
// its loaded state and holds goes on at the new path. It must run before pruneAndRegisterHandlers,
// which would drop the entries of the old paths that findHandler needs here.
void Project::followMovedResources(ProjectFolder::ScanReport& report)
{
    for (auto missing = report.missingResources.begin(); missing != report.missingResources.end();) {
        const std::shared_ptr<ProjectResourceHandler> handler = findHandler(*missing);
        const std::shared_ptr<ProjectResourceHandler> found =
            handler && handler->folder() ? movedFileOf(*handler) : nullptr;
        if (!found || !found->folder()) {
            ++missing;
            continue;
        }
        const fs::path from = *missing;
        const fs::path to = found->path();
        moveHandler(handler, *found->folder(), to, found);
        report.movedResources.emplace_back(from, to);
        // Moved and edited at once: the content at the new path differs from what the handler last
        // saw, so it is reported as changed as well.
        if (handler->isChangedOnDisk()) {
            report.changedResources.push_back(to);
        }
        missing = report.missingResources.erase(missing);
    }
    // A kept resource whose path holds another file follows its own file only, found by its
    // identity: the file at its path may be of the same resource (a copy another editor made under
    // the old name), and joins the tree as a resource of its own once the path is free.
    for (const fs::path& from : std::exchange(report.displacedResources, {})) {
        const std::shared_ptr<ProjectResourceHandler> handler = findHandler(from);
        ProjectFolder* const folder = handler ? handler->folder() : nullptr;
        const std::shared_ptr<ProjectResourceHandler> found = folder ? movedFileOf(*handler, true) : nullptr;
        if (!found || !found->folder()) {
            if (handler && handler->isChangedOnDisk()) {
                report.changedResources.push_back(from);
            }
            continue;
        }
        const fs::path to = found->path();
        moveHandler(handler, *found->folder(), to, found);
        report.movedResources.emplace_back(from, to);
        if (handler->isChangedOnDisk()) {
            report.changedResources.push_back(to);
        }
        bool added = false;
        // With the handler gone from the old path, the file that took its name can enter the tree
        // as a resource of its own.
        folder->addScanned({from, false}, report, added);
        if (added) {
            folder->sortChildren();
        }
    }
    followMovedFolders(report);
}

// Works out where a folder went from the resources followed out of it. If /r/a/x/f went to
// /r/b/x/f, the part below /r/a is x/f, and two steps up from the new path give /r/b. Null when no
// resource was followed, when they went to different places, or when the folder found was in the
// tree before.
const ProjectFolder* Project::folderMovedTo(const fs::path& from, const boost::optional<utils::FileIdentity>& identity,
                                            const ProjectFolder::ScanReport& report) const
{
    // Where the resources followed from inside it went: one folder, each at its place there.
    boost::optional<fs::path> to;
    bool whole = true;
    for (const auto& [movedFrom, movedTo] : report.movedResources) {
        const boost::optional<fs::path> below = utils::makeRelativePath(from, movedFrom);
        if (!below || below->empty() || *below->begin() == "..") {
            continue;
        }
        fs::path candidate = movedTo;
        for (auto name = below->begin(); name != below->end(); ++name) {
            candidate = candidate.parent_path();
        }
        // Fails when a file was also renamed or put at another depth, or when an earlier resource
        // led to a different folder. Either way the folder did not move as a whole.
        if (candidate / *below != movedTo || (to && *to != candidate)) {
            whole = false;
        }
        to = candidate;
    }
    const ProjectFolder* moved = whole && to ? root_->findFolder(*to) : nullptr;
    if (!moved || moved->path() == from || knownBeforeScan_.count(moved->path().native())
        || (identity && moved->identity() && *identity != *moved->identity())) {
        return nullptr;
    }
    return moved;
}

// Reports folders that moved and takes their old nodes out of the tree. It relies on
// movedResources, so it runs after the resources have been followed.
void Project::followMovedFolders(ProjectFolder::ScanReport& report)
{
    // A folder whose name another folder took: the node stands for the new one, and the old one is
    // reported where it went.
    for (const auto& [from, identity] : std::exchange(report.replacedFolders, {})) {
        if (const ProjectFolder* moved = folderMovedTo(from, identity, report)) {
            report.movedFolders.emplace_back(from, moved->path());
        }
    }
    const auto wentAlong = [&report](const fs::path& from, const fs::path& to) {
        return std::any_of(report.movedFolders.begin(), report.movedFolders.end(), [&](const auto& folder) {
            const boost::optional<fs::path> below = utils::makeRelativePath(folder.first, from);
            return below && !below->empty() && *below->begin() != ".." && folder.second / *below == to;
        });
    };
    for (auto missing = report.missingFolders.begin(); missing != report.missingFolders.end();) {
        const fs::path& from = *missing;
        ProjectFolder* old = root_->findFolder(from);
        const ProjectFolder* moved = old ? folderMovedTo(from, old->identity(), report) : nullptr;
        ProjectFolder::ScanReport left;
        // The node must be looked at before it goes: when prune returns true it stays in the tree
        // and its path stays among the missing ones.
        if (!moved || old->prune(left, boost::none)) {
            ++missing;
            continue;
        }
        // A folder inside a moved one that went along with it is no move of its own.
        if (!wentAlong(from, moved->path())) {
            report.movedFolders.emplace_back(from, moved->path());
        }
        if (ProjectFolder* parent = old->parent()) {
            parent->removeFolder(*old);
        }
        missing = report.missingFolders.erase(missing);
    }
}

// Puts an existing handler in place of the one a scan made for the same file, so that loaded data
// and holds survive the move. The handler passed in must be a pointer of the caller's own, not the
// one inside the folder or handlers_, as both of those are dropped on the way.
void Project::moveHandler(const std::shared_ptr<ProjectResourceHandler>& handler, ProjectFolder& folder,
                          const fs::path& to, const std::shared_ptr<ProjectResourceHandler>& found)
{
    const fs::path from = handler->path();
    // The handler made by the scan leaves first, or the folder would have two for one path.
    if (found) {
        folder.removeHandler(*found);
    }
    handler->folder()->removeHandler(*handler);
    handler->follow(&folder, to);
    folder.adoptHandler(handler);
    // Its holds go with it, and the export targets know it by its new path.
    Entry entry{0, false, handler};
    if (const auto old = handlers_.find(from); old != handlers_.end()) {
        entry.holdMask = old->second.holdMask;
        entry.needed = old->second.needed;
        handlers_.erase(old);
    }
    handlers_[to] = entry;
    for (auto& [id, exportHandler] : exportHandlers_) {
        // Both names are withdrawn before registering: the old one is out of date, and the new one
        // may be registered for the handler that was just replaced.
        exportHandler->unregisterResource(from);
        exportHandler->unregisterResource(to);
        exportHandler->registerResource(*handler);
    }
}

// Searches the disk, not the tree, for the file a handler had, by its identity. None when the
// handler's path still leads to that file or no identity is known. Links are not followed, and the
// limits of a scan apply.
boost::optional<fs::path> Project::findMovedFile(const ProjectResourceHandler& handler) const
{
    if (!handler.fileIdentity() || !root_ || utils::fileIdentity(handler.path()) == handler.fileIdentity()) {
        return boost::none;
    }
    boost::system::error_code code;
    const ScanLimits limits;
    size_t entries = 0;
    std::vector<std::pair<fs::path, unsigned>> pending{{root_->path(), 0}};
    while (!pending.empty()) {
        const auto [folder, depth] = pending.back();
        pending.pop_back();
        for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
            // The count runs over all folders together, so a huge tree ends the search with none
            // instead of holding up the editor.
            if (++entries > limits.maxEntries) {
                return boost::none;
            }
            boost::system::error_code typeCode;
            const fs::file_type type = it->symlink_status(typeCode).type();
            if (type == fs::directory_file && depth < limits.maxDepth) {
                pending.emplace_back(it->path(), depth + 1);
            } else if (type == fs::regular_file && it->path().extension() == ProjectResourceHandler::fileExtension()
                       && utils::fileIdentity(it->path()) == handler.fileIdentity()) {
                return it->path();
            }
        }
        code.clear();
    }
    return boost::none;
}

// Moves the handler to a file found by findMovedFile without scanning everything. Folders on the
// way that the tree does not have yet are added one by one: for /r/a/b/f below the root /r first
// a, then b. False when the path leaves the root, when a folder is refused, or when the handler is
// not the one registered at its path.
bool Project::followMovedFile(const std::shared_ptr<ProjectResourceHandler>& handler, const fs::path& path)
{
    const boost::optional<fs::path> relative = root_ ? utils::makeRelativePath(root_->path(), path.parent_path())
                                                     : boost::none;
    if (!relative || !handler || !handler->folder() || findHandler(handler->path()) != handler) {
        return false;
    }
    for (const fs::path& name : *relative) {
        if (name == "..") {
            return false;
        }
    }
    ProjectFolder* folder = root_.get();
    for (const fs::path& name : *relative) {
        if (name == ".") {
            continue;
        }
        ProjectFolder::ScanReport ignored;
        bool added = false;
        ProjectFolder* child = folder->addScanned({folder->path() / name, true}, ignored, added);
        if (!child) {
            return false;
        }
        if (added) {
            folder->sortChildren();
        }
        folder = child;
    }
    // The tree may already have a handler for the new path; it is passed along so that moveHandler
    // takes it out.
    moveHandler(handler, *folder, path, folder->findOwnHandler(path));
    return true;
}

// Tells whether what is on disk at the path still matches what the project knows, picking the test
// by what the path is: the project file, one of the two folders above the project, its own folder,
// a resource or a folder of the tree. A path that is none of these gives false.
bool Project::isAsLastSeen(const fs::path& path)
{
    boost::system::error_code code;
    if (path == path_) {
        return fs::is_regular_file(path_, code) && !isChangedOnDisk();
    }
    if (path == dir_.parent_path() || path == dir_.parent_path().parent_path()) {
        return !gate_->folderGone();
    }
    if (path == dir_) {
        const fs::path& resources = settings_->resourcesDir();
        // The resources folder counts here only when it lies in the project's folder; its absence
        // elsewhere is no change of this one.
        return !gate_->folderGone() && fs::is_regular_file(path_, code) && !isChangedOnDisk()
               && (!PathGate::leadsInto(resources, dir_) || fs::is_directory(resources, code));
    }
    if (const std::shared_ptr<ProjectResourceHandler> handler = findHandler(path)) {
        return handler->isAsLastSeen();
    }
    const ProjectFolder* folder = root_ && !resourcesHeld_ ? root_->findFolder(path) : nullptr;
    return folder && isFolderAsLastSeen(*folder);
}

// Compares one level of a folder with its node: sub-folders by path, resource files by path and
// state. The contents of sub-folders are not looked at. The filter has to accept the same entries
// as the scan does, or an unchanged folder would look changed.
bool Project::isFolderAsLastSeen(const ProjectFolder& folder)
{
    // What a listing enters and takes, as FolderScan lists it: folders (links followed, but not
    // one back up, nor one the gate does not allow) and resource files.
    std::set<fs::path> folders;
    std::set<fs::path> files;
    const boost::optional<fs::path> self = utils::canonicalPath(folder.path(), {});
    if (!self) {
        return false;
    }
    boost::system::error_code code;
    for (fs::directory_iterator it(folder.path(), code), end; !code && it != end; it.increment(code)) {
        boost::system::error_code typeCode;
        const fs::path& entry = it->path();
        const fs::file_type type = fs::status(entry, typeCode).type();
        if (type == fs::directory_file) {
            const boost::optional<fs::path> canonical = utils::canonicalPath(entry, {});
            // Reaching the end of the entry's path means it is the folder itself or one above it.
            // From /r/a/b a link to /r/a leads back up, while one to /r/a/c does not.
            const bool backUp = canonical
                                && std::mismatch(canonical->begin(), canonical->end(), self->begin(), self->end()).first
                                       == canonical->end();
            if (canonical && !backUp && gate_->allowsFolder(*canonical)) {
                folders.insert(entry);
            }
        } else if (type == fs::regular_file && entry.extension() == ProjectResourceHandler::fileExtension()
                   && !folder.isRefusedAsIs(entry)) {
            files.insert(entry);
        }
    }
    // Equal counts here and the membership tests below together show that both sides hold the same
    // entries. A listing that broke off counts as changed.
    if (code || folders.size() != folder.numFolders() || files.size() != folder.numHandlers()) {
        return false;
    }
    for (size_t i = 0; i < folder.numFolders(); ++i) {
        if (!folders.count(folder.folder(i).path())) {
            return false;
        }
    }
    for (size_t i = 0; i < folder.numHandlers(); ++i) {
        if (!files.count(folder.handler(i)->path()) || !folder.handler(i)->isAsLastSeen()) {
            return false;
        }
    }
    return true;
}

// The order matters: the later steps walk handlers_, which must match the tree first, and export
// states are refreshed after resources have been loaded or unloaded.
void Project::afterTreeChange()
{
    pruneAndRegisterHandlers();
    syncHandlerStates();
    refreshExportStates();
}

void Project::pruneAndRegisterHandlers()
{
    // The tree's handlers in one walk, depth first, each folder's own before its sub-folders'.
    // Paths are matched by their text: a search of the tree per entry would walk it each time.
    std::vector<const std::shared_ptr<ProjectResourceHandler>*> inTree;
    std::unordered_set<std::string> treePaths;
    std::vector<const ProjectFolder*> pending{root_.get()};
    while (!pending.empty()) {
        const ProjectFolder* folder = pending.back();
        pending.pop_back();
        for (size_t i = 0; i < folder->numHandlers(); ++i) {
            inTree.push_back(&folder->handler(i));
            treePaths.insert(folder->handler(i)->path().native());
        }
        // Pushed in reverse, so that the stack gives the sub-folders back in their own order.
        for (size_t i = folder->numFolders(); i-- > 0;) {
            pending.push_back(&folder->folder(i));
        }
    }
    // An entry stays while the tree has a handler at its path.
    std::unordered_set<std::string> entryPaths;
    for (auto it = handlers_.begin(); it != handlers_.end();) {
        if (treePaths.count(it->first.native())) {
            entryPaths.insert(it->first.native());
            ++it;
            continue;
        }
        for (auto& [id, exportHandler] : exportHandlers_) {
            exportHandler->unregisterResource(it->first);
        }
        it = handlers_.erase(it);
    }
    for (const std::shared_ptr<ProjectResourceHandler>* handler : inTree) {
        // False for a path that has an entry already, which keeps its holds. A new entry starts
        // without holds and is registered with every export handler, enabled or not.
        if (!entryPaths.insert((*handler)->path().native()).second) {
            continue;
        }
        handlers_.emplace((*handler)->path(), Entry{0, false, *handler});
        for (auto& [id, exportHandler] : exportHandlers_) {
            exportHandler->registerResource(**handler);
        }
    }
}

void Project::refreshExportStates()
{
    for (auto& [path, entry] : handlers_) {
        for (auto& [id, exportHandler] : exportHandlers_) {
            if (exportHandler->isEnabled()) {
                exportHandler->refreshResourceState(*entry.handler);
            }
        }
    }
}

boost::optional<std::vector<std::string>> Project::outdatedExporters(const ProjectResourceHandler& handler) const
{
    std::vector<std::string> ids;
    for (const auto& [id, exportHandler] : exportHandlers_) {
        if (exportHandler->isEnabled() && exportHandler->isExportOutdated(handler)) {
            ids.push_back(id);
        }
    }
    // None instead of an empty list, so a value holds at least one exporter id.
    if (ids.empty()) {
        return boost::none;
    }
    return ids;
}

std::vector<std::pair<std::string, fs::path>> Project::collectOutdatedExports() const
{
    std::vector<std::pair<std::string, fs::path>> result;
    for (const auto& [path, entry] : handlers_) {
        for (const auto& [id, exportHandler] : exportHandlers_) {
            if (exportHandler->isEnabled() && exportHandler->isExportOutdated(*entry.handler)) {
                result.emplace_back(id, path);
            }
        }
    }
    return result;
}

// Groups the obsolete files by output folder as it resolves, so two exporters that reach one
// folder by different paths share an entry and the user is asked once. A path that cannot be
// resolved stands as written.
Project::ObsoleteExports Project::obsoleteExportFiles() const
{
    ObsoleteExports files;
    for (const auto& [id, exportHandler] : exportHandlers_) {
        if (exportHandler->isEnabled()) {
            const std::vector<fs::path> own = exportHandler->obsoleteExportFiles();
            if (!own.empty()) {
                std::vector<fs::path>& listed =
                    files[PathGate::resolve(exportHandler->outputPath()).value_or(exportHandler->outputPath())];
                listed.insert(listed.end(), own.begin(), own.end());
            }
        }
    }
    return files;
}

int Project::cleanExportDirectories(const CleanApproval& approval)
{
    return cleanExportDirectories(obsoleteExportFiles(), approval);
}

// Lists the obsolete files anew and removes only those in both lists: a file exported again since
// the user saw the list is spared. Returns how many removals succeeded; a failed one is passed
// over.
int Project::cleanExportDirectories(const ObsoleteExports& listed, const CleanApproval& approval)
{
    // Only what was listed, and of it only what is still an obsolete export now.
    const ObsoleteExports now = obsoleteExportFiles();
    ObsoleteExports still;
    for (const auto& [folder, files] : listed) {
        const auto current = now.find(folder);
        if (current == now.end()) {
            continue;
        }
        for (const fs::path& file : files) {
            if (std::find(current->second.begin(), current->second.end(), file) != current->second.end()) {
                still[folder].push_back(file);
            }
        }
    }
    int count = 0;
    for (const auto& [folder, files] : still) {
        // A folder outside the project's folder, confirmed or not, is cleaned only once approved,
        // with everything it would lose.
        PathGate::Allowance approved;
        if (!gate_->isInside(folder)) {
            // Without an approval function, folders outside the project's are skipped. The
            // allowance lives for one turn of the loop, so a yes for one folder does not carry
            // over to the next.
            if (!approval || !approval(folder, files)) {
                continue;
            }
            approved = gate_->allow(folder);
        }
        for (const fs::path& file : files) {
            if (gate_->removeFile(file)) {
                ++count;
            }
        }
    }
    return count;
}

// Adds a default system as a new resource in a folder the tree already has; for another folder the
// error is the system's text for a missing one. The name is made unique first, so the resource may
// not get the name asked for.
std::shared_ptr<ProjectResourceHandler> Project::createSystemResource(const std::string& name,
                                                                      const fs::path& folderPath, std::string* error)
{
    ProjectFolder* folder = root_->findFolder(folderPath);
    if (!folder) {
        if (error) {
            *error = std::strerror(ENOENT);
        }
        return nullptr;
    }
    std::unique_ptr<ProjectResource> resource = std::make_unique<ProjectResourceSystem>(createDefaultSystem(settings_->rendererType()));
    const std::string unique = folder->makeUniqueName(name, ProjectResourceHandler::fileExtension());
    std::shared_ptr<ProjectResourceHandler> handler = folder->addNewResource(unique, resource, error);
    if (handler) {
        pruneAndRegisterHandlers();
    }
    return handler;
}

namespace {

// The node's parent, if it is the root or lies below it; null for the root and for a node of
// another tree.
ProjectFolder* parentOf(ProjectFolder& root, const ProjectFolder& node)
{
    return node.parent() && (node.parent() == &root || root.isAncestorOf(*node.parent())) ? node.parent() : nullptr;
}

} // namespace

// Removes a resource or folder from disk, then from the tree. The root is refused. If the disk
// refuses, the tree is left alone, so both still agree except for what a partly done folder
// removal took.
bool Project::remove(const fs::path& path, std::string* error)
{
    if (path == root_->path()) {
        return false;
    }
    if (ProjectFolder* folder = root_->findFolder(path)) {
        // Another running editor's copies stay where they are, and the folders that hold them.
        const std::vector<HeldCopy> held = copiesHeldByOthers(path);
        if (!removeTreeKeeping(path, held, error)) {
            return false;
        }
        noteLeftToOthers(held);
        // The folder still exists for the sake of the kept copies, so its node stays and only its
        // contents leave the tree. Removing index 0 until none is left avoids stepping through a
        // list that shrinks.
        if (!held.empty()) {
            while (folder->numFolders() != 0) {
                folder->removeFolder(folder->folder(0));
            }
            while (folder->numHandlers() != 0) {
                folder->removeHandler(*folder->handler(0));
            }
        } else if (ProjectFolder* parent = parentOf(*root_, *folder)) {
            parent->removeFolder(*folder);
        }
    } else if (const std::shared_ptr<ProjectResourceHandler> handler = findHandler(path)) {
        // Collected before the removal, while the resource's entry and the lock files can still be
        // asked.
        const std::vector<HeldCopy> held = copiesHeldByOthers(path);
        if (!gate_->removeFile(path, error)) {
            return false;
        }
        handler->removeAutosave();
        noteLeftToOthers(held);
        if (ProjectFolder* owner = handler->folder()) {
            owner->removeHandler(*handler);
        }
    } else {
        return false;
    }
    afterTreeChange();
    return true;
}

// Lists the autosave copies at or below the path whose lock another editor holds. For a resource
// that is its one copy, for a folder whatever a bounded walk finds. Copies claimed by this editor,
// or by nobody, are left out, so callers may remove or move them.
std::vector<Project::HeldCopy> Project::copiesHeldByOthers(const fs::path& path) const
{
    std::vector<fs::path> copies;
    if (findHandler(path)) {
        copies.push_back(fs::path(path).replace_extension(ProjectResourceHandler::autosaveExtension()));
    } else {
        // The folder's copies on disk, also those of effects another editor has not saved yet; as
        // far as a scan goes.
        boost::system::error_code error;
        const size_t maxEntries = ScanLimits().maxEntries;
        size_t entries = 0;
        for (fs::recursive_directory_iterator it(path, error), end; !error && it != end && ++entries <= maxEntries;
             it.increment(error)) {
            if (it->path().extension() == ProjectResourceHandler::autosaveExtension()
                && fs::symlink_status(it->path(), error).type() == fs::regular_file) {
                copies.push_back(it->path());
            }
        }
    }
    std::vector<HeldCopy> held;
    for (const fs::path& copy : copies) {
        const fs::path resource = fs::path(copy).replace_extension(ProjectResourceHandler::fileExtension());
        const std::shared_ptr<ProjectResourceHandler> handler = findHandler(resource);
        if (handler && handler->ownsAutosaveClaim()) {
            continue;
        }
        if (const boost::optional<utils::ClaimOwner> holder =
                utils::FileClaim::holder(ProjectResourceHandler::autosaveLockOf(copy))) {
            held.push_back({resource, copy, *holder});
        }
    }
    return held;
}

// Removes the folder's contents except the kept copies, their lock files and the folders leading
// to them. With /r/a/b/c kept, clearing /r/a removes /r/a/d whole, then goes into /r/a/b and
// leaves c. With something to keep, the folder itself stays too.
bool Project::removeTreeKeeping(const fs::path& path, const std::vector<HeldCopy>& kept, std::string* error)
{
    if (kept.empty()) {
        return gate_->removeTree(path, error);
    }
    const auto holds = [&kept](const fs::path& entry) {
        return std::any_of(kept.begin(), kept.end(), [&entry](const HeldCopy& copy) {
            // An entry that is the copy, or a folder above it, is a beginning of the copy's path,
            // so the comparison runs to the entry's end.
            const auto [inEntry, inCopy] = std::mismatch(entry.begin(), entry.end(), copy.copy.begin(), copy.copy.end());
            return inEntry == entry.end() || ProjectResourceHandler::autosaveLockOf(copy.copy) == entry;
        });
    };
    std::vector<fs::path> entries;
    boost::system::error_code code;
    // Listed completely before the first removal, so that removing does not disturb the walk.
    for (fs::directory_iterator it(path, code), end; !code && it != end; it.increment(code)) {
        entries.push_back(it->path());
    }
    if (code) {
        if (error) {
            *error = code.message();
        }
        return false;
    }
    for (const fs::path& entry : entries) {
        if (!holds(entry)) {
            if (!gate_->removeTree(entry, error)) {
                return false;
            }
        } else if (fs::symlink_status(entry, code).type() == fs::directory_file
                   && !removeTreeKeeping(entry, kept, error)) {
            return false;
        }
    }
    return true;
}

void Project::noteLeftToOthers(const std::vector<HeldCopy>& held)
{
    for (const HeldCopy& copy : held) {
        leftToOthers_.emplace_back(copy.resource, copy.holder);
    }
}

std::vector<std::pair<fs::path, utils::ClaimOwner>> Project::takeCopiesLeftToOthers()
{
    return std::exchange(leftToOthers_, {});
}

void Project::removeFolder(ProjectFolder& parent, ProjectFolder& child)
{
    parent.removeFolder(child);
    afterTreeChange();
}

void Project::removeHandler(ProjectFolder& folder, ProjectResourceHandler& handler)
{
    // Dropping a resource from the project discards its unsaved changes.
    handler.removeAutosave();
    folder.removeHandler(handler);
    afterTreeChange();
}

// Looks the handler up by its old path, so it must run before the tree learns of a move; moveFile
// and moveFolder call it after the rename on disk and before any change to handlers_.
void Project::deleteExportedFiles(const fs::path& resourcePath)
{
    const std::shared_ptr<ProjectResourceHandler> handler = findHandler(resourcePath);
    if (!handler) {
        return;
    }
    for (auto& [id, exportHandler] : exportHandlers_) {
        if (exportHandler->isEnabled()) {
            try {
                exportHandler->removeExportedFile(*handler);
            } catch (const fs::filesystem_error&) {
                // The move goes on; a stale export file is found by the next clean.
            }
        }
    }
}

// Moves the file and its autosave copy on disk; the tree and handlers_ are left for the caller to
// update. A copy that cannot be moved does not undo the move of the file itself.
bool Project::moveFile(const fs::path& oldPath, const fs::path& newPath, std::string* error)
{
    const std::vector<HeldCopy> held = copiesHeldByOthers(oldPath);
    if (!gate_->rename(oldPath, newPath, error)) {
        return false;
    }
    // Only once the effect has moved: one that stays keeps its export.
    deleteExportedFiles(oldPath);
    if (!held.empty()) {
        // Another running editor's copy stays with it, under the name it knows.
        noteLeftToOthers(held);
        return true;
    }
    // This editor's copy, or one nobody holds, goes along, or it would come back as an effect of
    // the old name.
    fs::path oldCopy = oldPath;
    fs::path newCopy = newPath;
    oldCopy.replace_extension(ProjectResourceHandler::autosaveExtension());
    newCopy.replace_extension(ProjectResourceHandler::autosaveExtension());
    boost::system::error_code copyError;
    if (fs::exists(fs::symlink_status(oldCopy, copyError)) && gate_->rename(oldCopy, newCopy)) {
        // Its claim with it: whoever holds the lock file holds the moved copy.
        const fs::path oldLock = ProjectResourceHandler::autosaveLockOf(oldCopy);
        if (fs::exists(fs::symlink_status(oldLock, copyError))) {
            gate_->rename(oldLock, ProjectResourceHandler::autosaveLockOf(newCopy));
        }
    }
    return true;
}

// Moves a folder on disk and returns the old and new path of each resource the tree has in it:
// moving /r/a to /r/b maps /r/a/x/f to /r/b/x/f. The paths and the held copies are gathered before
// the rename, after which the old paths lead nowhere. None means nothing was moved; the tree is
// left to the caller.
boost::optional<std::map<fs::path, fs::path>> Project::moveFolder(const fs::path& oldPath, const fs::path& newPath,
                                                                   std::string* error)
{
    std::map<fs::path, fs::path> moves;
    if (ProjectFolder* folder = root_->findFolder(oldPath)) {
        std::vector<const ProjectFolder*> pending{folder};
        while (!pending.empty()) {
            const ProjectFolder* node = pending.back();
            pending.pop_back();
            for (size_t i = 0; i < node->numHandlers(); ++i) {
                const fs::path& path = node->handler(i)->path();
                if (const boost::optional<fs::path> relative = utils::makeRelativePath(oldPath, path)) {
                    moves.emplace(path, newPath / *relative);
                }
            }
            for (size_t i = 0; i < node->numFolders(); ++i) {
                pending.push_back(&node->folder(i));
            }
        }
    }
    const std::vector<HeldCopy> held = copiesHeldByOthers(oldPath);
    if (!gate_->rename(oldPath, newPath, error)) {
        return boost::none;
    }
    for (const auto& [path, target] : moves) {
        deleteExportedFiles(path);
    }
    // Another running editor's copies go back where it keeps them, with their claims.
    for (const HeldCopy& copy : held) {
        const boost::optional<fs::path> relative = utils::makeRelativePath(oldPath, copy.copy);
        if (!relative) {
            continue;
        }
        const fs::path moved = newPath / *relative;
        // The old folder has gone with the rename, so it is made again to take the copy back. The
        // lock file follows only when the copy got there.
        if (gate_->createFolders(copy.copy.parent_path()) && gate_->rename(moved, copy.copy)) {
            gate_->rename(ProjectResourceHandler::autosaveLockOf(moved), ProjectResourceHandler::autosaveLockOf(copy.copy));
        }
    }
    noteLeftToOthers(held);
    return moves;
}

void Project::revertResource(const fs::path& path)
{
    const std::shared_ptr<ProjectResourceHandler> handler = findHandler(path);
    // Without unsaved changes there is nothing to go back from, and an unloaded resource is not
    // loaded for this.
    if (handler && handler->isLoaded() && handler->isModified()) {
        handler->reload();
    }
}

void Project::saveModifiedResources()
{
    for (auto& [path, entry] : handlers_) {
        if (entry.handler->isLoaded() && entry.handler->isModified()) {
            entry.handler->saveAndRemoveAutosave();
        }
    }
}

void Project::leaveAutosaves()
{
    for (auto& [path, entry] : handlers_) {
        entry.handler->leaveAutosave();
    }
}

// Brings back unsaved work from the autosave copies on disk. The returned paths are resources
// whose own file could not be loaded; their copies are kept. Everything else is told through the
// report, and a caller that passes none loses just that information.
std::vector<fs::path> Project::restoreAutosaves(AutosaveReport* report)
{
    AutosaveReport ignored;
    AutosaveReport& told = report ? *report : ignored;
    std::vector<fs::path> unreadable;
    if (listedAutosaves_) {
        // Found by the listing that filled the tree: no folder is walked again.
        std::vector<fs::path> copies = std::move(*listedAutosaves_);
        // Used up: a second call finds no list and walks the folders instead.
        listedAutosaves_.reset();
        std::sort(copies.begin(), copies.end());
        copies.erase(std::unique(copies.begin(), copies.end()), copies.end());
        for (const fs::path& copy : copies) {
            // The tree may have changed since the listing, so a copy is taken only if its folder
            // is still there and allowed.
            if (!resourcesHeld_ && root_ && root_->findFolder(copy.parent_path()) && gate_->allowsFolder(copy.parent_path())) {
                restoreAutosave(copy, unreadable, told);
            }
        }
        return unreadable;
    }
    std::vector<fs::path> visited;
    restoreAutosavesIn(settings_->resourcesDir(), visited, unreadable, told);
    return unreadable;
}

// Turns a copy without a resource into a new effect named after it. The effect stays unsaved, with
// the copied state written as its own autosave. Null when the copy cannot be read or the effect
// cannot be made.
std::shared_ptr<ProjectResourceHandler> Project::restoreAutosaveAsNewEffect(const fs::path& copy, std::string* error)
{
    // A copy in a folder the gate does not allow (a link out of the project) makes nothing there.
    if (!gate_->allowsFolder(copy.parent_path())) {
        if (error) {
            *error = PathGate::refusal(copy.parent_path());
        }
        return nullptr;
    }
    // Read before the effect is made, because making it can remove this very copy.
    const boost::optional<std::vector<uint8_t>> bytes = utils::readWholeFile(copy, error);
    if (!bytes) {
        return nullptr;
    }
    const std::shared_ptr<ProjectResourceHandler> created =
        createSystemResource(copy.stem().string(), copy.parent_path(), error);
    if (!created || !created->isLoaded()) {
        return nullptr;
    }
    try {
        created->resource()->restoreFromBytes(*bytes);
    } catch (const Sl::Exception&) {
        // A damaged copy: the new effect stays empty.
    }
    // Creating the file removed a copy of its name; the state stays on disk until it is saved.
    created->claimAutosave();
    // If the state cannot be written as the new effect's autosave, the return skips the removal
    // below and the old copy is left in place.
    if (!gate_->writeFile(created->autosavePath(), bytes->data(), bytes->size())) {
        return created;
    }
    // The paths differ when the effect got another name to be unique; the copy under the old name
    // would otherwise be recovered again next time.
    if (created->autosavePath() != copy) {
        removeCopy(copy);
    }
    return created;
}

// A copy that belongs to a known resource is removed through its handler, which also owns the
// claim. Otherwise the copy stays if somebody holds its lock, and the lock file is removed after
// the copy.
void Project::removeCopy(const fs::path& copy)
{
    fs::path resourcePath = copy;
    resourcePath.replace_extension(ProjectResourceHandler::fileExtension());
    if (const std::shared_ptr<ProjectResourceHandler> handler = findHandler(resourcePath)) {
        handler->removeAutosave();
        return;
    }
    const fs::path lock = ProjectResourceHandler::autosaveLockOf(copy);
    if (utils::FileClaim::holder(lock)) {
        return;
    }
    gate_->removeFile(copy);
    boost::system::error_code error;
    if (fs::exists(fs::symlink_status(lock, error))) {
        gate_->removeFile(lock);
    }
}

// Decides what becomes of one copy. Without a resource it becomes a new effect, unless another
// editor holds it. With one, this editor must first get the claim, so that two editors do not both
// recover the same copy, and then load the resource, into which the copy's state is put.
void Project::restoreAutosave(const fs::path& copy, std::vector<fs::path>& unreadable, AutosaveReport& report)
{
    fs::path resourcePath = copy;
    resourcePath.replace_extension(ProjectResourceHandler::fileExtension());
    const std::shared_ptr<ProjectResourceHandler> handler = findHandler(resourcePath);
    if (!handler) {
        // Another running editor's copy of an effect it has not saved yet stays with it.
        if (const boost::optional<utils::ClaimOwner> holder =
                utils::FileClaim::holder(ProjectResourceHandler::autosaveLockOf(copy))) {
            report.heldByOthers.emplace_back(resourcePath, *holder);
            return;
        }
        if (const std::shared_ptr<ProjectResourceHandler> created = restoreAutosaveAsNewEffect(copy)) {
            report.recovered.push_back({created->path(), copy, true});
        }
        return;
    }
    if (handler->ownsAutosaveClaim()) {
        return; // this editor's own copy: nothing to recover
    }
    if (!handler->claimAutosave()) {
        // The holder may have let go between the failed claim and this question; an empty owner
        // then stands in for it.
        report.heldByOthers.emplace_back(resourcePath, handler->autosaveHolder().value_or(utils::ClaimOwner()));
        return;
    }
    if (!handler->ensureLoaded()) {
        // The copy may be the only good state of the resource: it stays, and the caller asks.
        unreadable.push_back(resourcePath);
        return;
    }
    const boost::optional<std::vector<uint8_t>> bytes = utils::readWholeFile(copy);
    if (!bytes) {
        return;
    }
    try {
        handler->resource()->restoreFromBytes(*bytes);
        report.recovered.push_back({resourcePath, copy, false});
    } catch (const Sl::Exception&) {
        // A damaged copy may have left the resource half restored, so it is dropped with its
        // autosave and the saved file is loaded again.
        handler->unloadAndRemoveAutosave();
        handler->ensureLoaded();
    }
}

void Project::restoreAutosavesIn(const fs::path& dir, std::vector<fs::path>& visited, std::vector<fs::path>& unreadable,
                                 AutosaveReport& report)
{
    // Only the folders of the tree, where the gate allows: the scan bounded them, and a held
    // folder has none.
    if (resourcesHeld_ || !root_ || !root_->findFolder(dir) || !gate_->allowsFolder(dir)) {
        return;
    }
    const boost::optional<fs::path> canonical = utils::canonicalPath(dir, {});
    // Compared by canonical path, so a folder reached through several links is handled once and a
    // link leading back up ends the descent.
    if (!canonical || std::find(visited.begin(), visited.end(), *canonical) != visited.end()) {
        return;
    }
    visited.push_back(*canonical);
    std::vector<fs::path> dirs;
    std::vector<fs::path> copies;
    try {
        for (fs::directory_iterator entry(dir), end; entry != end; ++entry) {
            const fs::file_status status = fs::status(entry->path());
            if (status.type() == fs::directory_file) {
                dirs.push_back(entry->path());
            } else if (status.type() == fs::regular_file
                       && entry->path().extension() == ProjectResourceHandler::autosaveExtension()) {
                copies.push_back(entry->path());
            }
        }
    } catch (const fs::filesystem_error&) {
        // What was listed before the error is still restored.
    }
    std::sort(copies.begin(), copies.end());
    // The folder has been listed to the end by now: restoring creates and removes files in it,
    // which must not happen under the iterator.
    for (const fs::path& copy : copies) {
        restoreAutosave(copy, unreadable, report);
    }
    for (const fs::path& sub : dirs) {
        restoreAutosavesIn(sub, visited, unreadable, report);
    }
}

// Clears away temporary files left by saves that did not end. Files beside the project file are
// checked even while the resources folder is held. Those of the tree come from the given list or,
// without one, from a walk over the tree's folders.
void Project::removeTemporaryFiles(const boost::optional<std::vector<fs::path>>& listed)
{
    // A write in progress (another editor may save into the project) holds its temporary file;
    // where that cannot be told, it is younger than this.
    const std::time_t before = std::time(nullptr) - TemporaryFileAgeSeconds;
    // A file goes only when its name leads back to a target that isOurs accepts, it is a regular
    // file and not a link, and its write is known or presumed to be over.
    const auto removeIfOurs = [this, before](const fs::path& file, const auto& isOurs) {
        const boost::optional<fs::path> target = utils::atomicWriteTarget(file);
        boost::system::error_code error;
        if (!target || !isOurs(*target) || !fs::is_regular_file(fs::symlink_status(file, error))) {
            return;
        }
        const utils::TemporaryWrite state = utils::temporaryWriteState(file);
        // With an unknown state age decides: written 20 seconds ago it stays, 90 seconds ago it
        // goes. A failed time query yields -1, which would look very old, hence the test of the
        // error.
        const bool abandoned = state == utils::TemporaryWrite::Abandoned
                               || (state == utils::TemporaryWrite::Unknown && fs::last_write_time(file, error) < before
                                   && !error);
        if (abandoned) {
            gate_->removeFile(file);
        }
    };
    boost::system::error_code error;
    std::vector<fs::path> besideProject;
    for (fs::directory_iterator entry(dir_, error), end; !error && entry != end; entry.increment(error)) {
        besideProject.push_back(entry->path());
    }
    for (const fs::path& file : besideProject) {
        // Beside the project file only its own temporary files count; those of other files in the
        // folder are left alone.
        removeIfOurs(file, [this](const fs::path& target) { return target == path_; });
    }
    // Listed first: removing while walking would move the walk. Only the folders of the tree, which
    // the scan bounded, and within the scan's bound of entries; those a listing found, as it found
    // them.
    std::vector<fs::path> files;
    if (listed) {
        files = *listed;
    } else if (!resourcesHeld_ && root_) {
        std::vector<const ProjectFolder*> folders{root_.get()};
        const size_t maxEntries = ScanLimits().maxEntries;
        // The list grows while it is walked, breadth first, so it is indexed by number: iterators
        // would not survive the push_back.
        for (size_t next = 0; next < folders.size() && files.size() < maxEntries; ++next) {
            for (size_t k = 0; k < folders[next]->numFolders(); ++k) {
                folders.push_back(&folders[next]->folder(k));
            }
            error.clear();
            for (fs::directory_iterator entry(folders[next]->path(), error), end;
                 !error && entry != end && files.size() < maxEntries; entry.increment(error)) {
                files.push_back(entry->path());
            }
        }
    }
    for (const fs::path& file : files) {
        // Accepts targets that are resources, autosave copies, or lock files of copies. A lock's
        // last extension is ".lock" and the one before it must be that of a copy, so lock files of
        // other programs do not match.
        removeIfOurs(file, [](const fs::path& target) {
            return target.extension() == ProjectResourceHandler::fileExtension()
                   || target.extension() == ProjectResourceHandler::autosaveExtension()
                   || (target.extension() == ".lock"
                       && target.stem().extension() == ProjectResourceHandler::autosaveExtension());
        });
    }
}

} // namespace Plm

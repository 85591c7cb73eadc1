/*
 * Implements the saved form, the undo history and the view data shared by the resource kinds. A
 * file is written by save and read back through create, while undo generations and snapshots use a
 * different layout, written by writeState and read by readState. Changes arrive through
 * notifyChanged, which sets uncommittedChange_; commit, undo and redo clear it again. While a
 * stored state is being read, restoring_ makes notifyChanged ignore what the content reports.
 */
#include "particle_layout_model/project/project_resource.h"

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/project/enum_resource_type.h"
#include "particle_layout_model/project/project_resource_block.h"
#include "particle_layout_model/project/project_resource_emitter.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"

#include "serializer/loader.h"
#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"
#include "serializer/revision_store.h"
#include "serializer/saver_loader_bin_manager.h"
#include "serializer/value_helpers.h"
#include "utils/io/path_helpers.h"

namespace Plm {

namespace {

std::unique_ptr<Sl::RevisionStore> newStore()
{
    return std::make_unique<Sl::RevisionStore>(std::make_unique<Sl::SaverLoaderBinManager>());
}

// Writes the count first and then the single bytes; loadViewData depends on this order.
void saveViewData(Sl::Saver& saver, const std::vector<uint8_t>& data)
{
    Sl::SaverGroup group("view_data", saver, 0);
    saver.writeUInt32("num_items", static_cast<uint32_t>(data.size()));
    for (const uint8_t byte : data) {
        saver.writeUInt8(nullptr, byte);
    }
}

void loadViewData(Sl::Loader& loader, std::vector<uint8_t>& data)
{
    Sl::LoaderGroup group(loader, 0);
    data.clear();
    uint32_t count = 0;
    loader.readUInt32(&count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t byte = 0;
        loader.readUInt8(&byte);
        data.push_back(byte);
    }
}

// Clears a flag when the scope ends, also by an exception.
struct FlagScope {
    explicit FlagScope(bool& flag)
        : flag(flag)
    {
        flag = true;
    }
    // Sets false rather than the earlier value, so a nested scope on the same flag would clear it
    // too early.
    ~FlagScope() { flag = false; }
    bool& flag;
};

} // namespace

ProjectResource::ProjectResource(uint32_t type, const Uuid& id)
    : type_(type)
    , id_(id)
    , store_(newStore())
{
}

// Reads just the header; in the saved order the body comes next and is still unread when this
// constructor ends.
ProjectResource::ProjectResource(uint32_t type, Sl::RevisionLoader& loader)
    : type_(type)
    , store_(newStore())
{
    Sl::LoaderGroup group(loader, 0);
    Sl::loadUuid(loader, id_);
    loadViewData(loader, viewData_);
}

ProjectResource::~ProjectResource() = default;

const ProjectResourceBlock* ProjectResource::asBlockResourceConst() const
{
    // Lets a kind override just the non-const accessor; the result is handed out as const again.
    return const_cast<ProjectResource*>(this)->asBlockResource();
}

const ProjectResourceEmitter* ProjectResource::asEmitterResourceConst() const
{
    return const_cast<ProjectResource*>(this)->asEmitterResource();
}

const ProjectResourceSystem* ProjectResource::asSystemResourceConst() const
{
    return const_cast<ProjectResource*>(this)->asSystemResource();
}

std::unique_ptr<ProjectResource> ProjectResource::create(Sl::RevisionLoader& loader)
{
    // Stays open while the chosen constructor reads, because save nests the header and the body
    // inside this group.
    Sl::LoaderGroup group(loader, 0);
    uint32_t type = 0;
    loader.readUInt32(&type);
    switch (type) {
    case static_cast<uint32_t>(EnumResourceType::Block):
        return std::make_unique<ProjectResourceBlock>(loader);
    case static_cast<uint32_t>(EnumResourceType::Emitter):
        return std::make_unique<ProjectResourceEmitter>(loader);
    default:
        return std::make_unique<ProjectResourceSystem>(loader);
    }
}

void ProjectResource::save(Sl::RevisionSaver& saver) const
{
    Sl::SaverGroup group("resource", saver, 0);
    saver.writeUInt32("type", type_);
    {
        // The inner scope closes the header group before the body starts, making the two siblings
        // within "resource".
        Sl::SaverGroup header("proj_resource", saver, 0);
        Sl::saveUuid("id", saver, id_);
        saveViewData(saver, viewData_);
    }
    saveBody(saver);
}

void ProjectResource::commit()
{
    {
        // The saver is released at the end of this block, before the change markers are reset.
        std::shared_ptr<Sl::RevisionSaver> saver = store_->commit();
        writeState(*saver);
    }
    pendingViewData_.clear();
    uncommittedChange_ = false;
}

bool ProjectResource::canUndo() const
{
    // An uncommitted change needs an earlier generation to return to. With one generation and a
    // change, undo commits a second and steps back to the first; with none, there is nothing to go
    // back to.
    return store_->hasPrevious() || (uncommittedChange_ && store_->hasRevisions());
}

bool ProjectResource::canRedo() const
{
    return !uncommittedChange_ && store_->hasNext();
}

void ProjectResource::undo()
{
    if (uncommittedChange_) {
        commit();
    }
    // Checked after the commit, which may just have stored the very first generation.
    if (!store_->hasPrevious()) {
        return;
    }
    loadGeneration(*store_->previousLoader(), true);
}

void ProjectResource::redo()
{
    if (uncommittedChange_) {
        commit();
    }
    if (!store_->hasNext()) {
        return;
    }
    loadGeneration(*store_->nextLoader(), false);
}

bool ProjectResource::hasRevisions() const
{
    return store_->hasRevisions();
}

std::vector<uint8_t> ProjectResource::snapshotBytes() const
{
    std::vector<uint8_t> bytes;
    if (!store_->hasRevisions()) {
        return bytes;
    }
    {
        // The block ends the saver's life before the vector it writes to is returned.
        const auto saver = Sl::makeRevisionSaver(&bytes);
        writeState(*saver);
    }
    return bytes;
}

void ProjectResource::restoreFromBytes(const std::vector<uint8_t>& bytes)
{
    // The new store has no generations, so canUndo stays false until the next commit although the
    // resource counts as changed.
    store_ = newStore();
    const auto loader = Sl::makeRevisionLoader(bytes.data(), bytes.size());
    {
        FlagScope restoring(restoring_);
        readState(*loader, viewData_);
    }
    pendingViewData_.clear();
    // Notifications were ignored during the read, so the change is recorded and the handler
    // touched here, once for the whole restore.
    uncommittedChange_ = true;
    if (handler_) {
        handler_->touch(true);
    }
}

// Reports no change: new view data alone creates no undo step and is stored with the next commit.
void ProjectResource::setViewData(const uint8_t* data, size_t size)
{
    viewData_.assign(data, data + size);
}

Project* ProjectResource::project() const
{
    return handler_->project();
}

void ProjectResource::notifyChanged(bool affectsExport)
{
    if (restoring_) {
        return;
    }
    uncommittedChange_ = true;
    if (handler_) {
        handler_->touch(affectsExport);
    }
}

ReflSource ProjectResource::makeReflSource(const Block& block) const
{
    return makeReflSource(block.ownerResource(), block.id());
}

ReflSource ProjectResource::makeReflSource(const Emitter& emitter) const
{
    return makeReflSource(emitter.resource(), emitter.id());
}

ReflSource ProjectResource::makeReflSource(const ProjectResource* owner, const Uuid& id) const
{
    ReflSource source;
    // A source in this resource gets just the id, one elsewhere just the path. From fx/a/x to an
    // owner at fx/y the path is ../y.
    if (owner == this) {
        source.id = id;
        return source;
    }
    source.path = utils::makeRelativePath(handler_->path().parent_path(), owner->handler()->path());
    return source;
}

// Nothing written here marks whether the handler's embedded part is present, so a state written
// with a handler must also be read with one. The order must match readState.
void ProjectResource::writeState(Sl::RevisionSaver& saver) const
{
    if (handler_) {
        handler_->saveEmbedded(saver);
    }
    saveBody(saver);
    Sl::SaverGroup header("proj_resource", saver, 0);
    saveViewData(saver, viewData_);
}

void ProjectResource::readState(Sl::RevisionLoader& loader, std::vector<uint8_t>& viewTarget)
{
    if (handler_) {
        handler_->loadEmbedded(loader);
    }
    load(loader);
    Sl::LoaderGroup header(loader, 0);
    loadViewData(loader, viewTarget);
}

// On undo the view data lags one step behind the content. With views A, B and C stored and C
// current, the first undo sets B aside and keeps C; the second makes B current and sets A aside. A
// redo then loads B directly and drops what was set aside.
void ProjectResource::loadGeneration(Sl::RevisionLoader& loader, bool isUndo)
{
    if (isUndo && !pendingViewData_.empty()) {
        viewData_ = std::move(pendingViewData_);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly.
        pendingViewData_.clear();
    }
    {
        FlagScope restoring(restoring_);
        readState(loader, isUndo ? pendingViewData_ : viewData_);
    }
    if (!isUndo) {
        pendingViewData_.clear();
    }
    // The state now equals a stored generation, so the next undo must not commit it again.
    uncommittedChange_ = false;
}

} // namespace Plm

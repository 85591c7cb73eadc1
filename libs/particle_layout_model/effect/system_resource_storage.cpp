/*
 * Stores and restores the entries of an effect as a type byte followed by a body that the concrete
 * class writes and reads itself. Loading runs through constructors: load picks the class from the
 * byte and the constructor consumes the body from the same loader. The reads match the writes by
 * position, so both sides have to change together.
 */
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource.h"
#include "particle_layout_model/effect/system_resource_block.h"
#include "particle_layout_model/effect/system_resource_emitter.h"

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"

#include "serializer/loader.h"
#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"
#include "serializer/value_helpers.h"

namespace Plm {

namespace {

constexpr uint32_t EmitterBodyRevision = 1;

} // namespace

void SystemResource::save(Sl::RevisionSaver& saver) const
{
    Sl::SaverGroup group("system_resource", saver, 0);
    saver.writeUInt8("type", static_cast<uint8_t>(type_));
    saveBody(saver);
}

// Type 0 builds a block resource and any other value an emitter resource.
std::unique_ptr<SystemResource> SystemResource::load(Sl::RevisionLoader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    uint8_t type = 0;
    loader.readUInt8(&type);
    if (type != 0) {
        return std::make_unique<SystemResourceEmitter>(loader);
    }
    return std::make_unique<SystemResourceBlock>(loader);
}

// Needs setSystem to have been called before, as system_ is used without a null check.
Project* SystemResource::project() const
{
    return system_->project();
}

SystemResourceEmitter::SystemResourceEmitter(Sl::RevisionLoader& loader)
    : SystemResource(EmitterType)
    , emitter_(std::make_unique<Emitter>())
{
    Sl::LoaderGroup group(loader, EmitterBodyRevision);
    // Body revision 0 has one more bool ahead of the emitter; it is skipped so that the emitter's
    // data starts at the right place.
    if (group.version == 0) {
        loader.skipBool();
    }
    emitter_->setOwner(this);
    emitter_->load(loader);
}

void SystemResourceEmitter::saveBody(Sl::RevisionSaver& saver) const
{
    Sl::SaverGroup group("system_resource_emitter", saver, EmitterBodyRevision);
    emitter_->save(saver);
}

SystemResourceBlock::SystemResourceBlock(Sl::RevisionLoader& loader)
    : SystemResource(BlockType)
{
    Sl::LoaderGroup group(loader, 0);
    Sl::loadString(loader, name_);
    block_ = loadBlock(loader);
    block_->setOwner(this);
}

void SystemResourceBlock::saveBody(Sl::RevisionSaver& saver) const
{
    Sl::SaverGroup group("system_resource_block", saver, 0);
    Sl::saveString("name", saver, name_);
    block_->save(saver);
}

} // namespace Plm

/*
 * Feeds a rotation axis from a random vec3 block that is linked into the init input of a vec3 user
 * parameter, whose output serves as the axis. The part holds two block ids and a flag, and looks
 * the blocks up in the guide whenever it needs them. Blocks are made on creation or rebuild,
 * writeToEmitter links them, and readFromEmitter sets the flag again from what it finds, so
 * writing needs the blocks to be made first.
 */
#include "particle_layout_model/guide/sections/rotation_axis_random.h"

#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <glm/vec3.hpp>

namespace Plm::Eg {

namespace {

constexpr uint32_t AxisRevision = 0;

using AxisParam = BlockParamUserTyped<glm::vec3>;

} // namespace

RotationAxisRandom::RotationAxisRandom(EmitterGuide& guide, SyncTag)
    : ReflectableBase(guide)
{
}

RotationAxisRandom::RotationAxisRandom(EmitterGuide& guide, RestoreTag)
    : RotationAxisRandom(guide, SyncTag{})
{
}

RotationAxisRandom::RotationAxisRandom(EmitterGuide& guide, Sl::Loader& loader)
    : ReflectableBase(guide)
{
    loadBody(loader);
}

std::unique_ptr<RotationAxisRandom> RotationAxisRandom::create(EmitterGuide& guide)
{
    auto axis = std::make_unique<RotationAxisRandom>(guide, SyncTag{});
    // Set before any link exists, because writeToEmitter returns early on an invalid part and
    // would leave a new one unlinked.
    axis->valid_ = true;
    axis->createBlocks();
    return axis;
}

void RotationAxisRandom::createBlocks()
{
    randomVecBlockId_ = addPlacedBlock(guide(), BlockFuncRandomVec::create(EnumVectorTypes::Vec3));
    auto param = AxisParam::create();
    param->setName(std::string("Rot. axis"));
    axisParamBlockId_ = addBlock(guide(), std::move(param));
}

void RotationAxisRandom::loadAndRebuild(Sl::Loader& loader)
{
    loadBody(loader);
    // Replaces both ids just read with those of new blocks, so of the loaded body only valid_
    // stays in use.
    createBlocks();
}

void RotationAxisRandom::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, AxisRevision);
    // The order must match save: the flag, the parameter id, then the random block id.
    loader.readBool(&valid_);
    Sl::loadUuid(loader, axisParamBlockId_);
    Sl::loadUuid(loader, randomVecBlockId_);
}

void RotationAxisRandom::readFromEmitter()
{
    const AxisParam* param = findBlock<AxisParam>(guide(), axisParamBlockId_);
    // Three conditions hold together: the parameter exists with its class, its init input is
    // external, and the random output is linked to that input.
    valid_ = param && param->isInitExternal() &&
        blocksLinked<BlockFuncRandomVec, AxisParam>(guide(), randomVecBlockId_, BlockFuncRandomVec::OutputKey,
                                                    axisParamBlockId_, AxisParam::InitKey);
}

void RotationAxisRandom::writeToEmitter()
{
    if (!valid_) {
        return;
    }
    if (findBlock<AxisParam>(guide(), axisParamBlockId_)) {
        guide().placeParamBlock(axisParamBlockId_);
    }
    linkBlocks<BlockFuncRandomVec, AxisParam>(guide(), randomVecBlockId_, BlockFuncRandomVec::OutputKey,
                                              axisParamBlockId_, AxisParam::InitKey);
}

void RotationAxisRandom::removeBlocks()
{
    removeBlock<AxisParam>(guide(), axisParamBlockId_);
    removeBlock<BlockFuncRandomVec>(guide(), randomVecBlockId_);
}

boost::optional<ConnectorRef> RotationAxisRandom::outputConnector() const
{
    // valid_ is not asked here, so the output is offered as long as the parameter exists.
    if (const AxisParam* param = findBlock<AxisParam>(guide(), axisParamBlockId_)) {
        return param->findConnectorRef(AxisParam::OutputKey);
    }
    return boost::none;
}

void RotationAxisRandom::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, AxisRevision);
    saver.writeBool(nullptr, valid_);
    Sl::saveUuid(nullptr, saver, axisParamBlockId_);
    Sl::saveUuid(nullptr, saver, randomVecBlockId_);
}

void RotationAxisRandom::syncReflection(const Base& source)
{
    const auto& other = static_cast<const RotationAxisRandom&>(source);
    valid_ = other.valid_;
    // Ids differ between guides and are mapped to their counterparts; an invalid source leaves the
    // ids held here as they were.
    if (valid_) {
        axisParamBlockId_ = guide().counterpartBlockId(other.guide(), other.axisParamBlockId_);
        randomVecBlockId_ = guide().counterpartBlockId(other.guide(), other.randomVecBlockId_);
    }
}

void RotationAxisRandom::clearBlockIds()
{
    // Only forgets the ids; the blocks themselves stay in the guide, unlike in removeBlocks.
    axisParamBlockId_ = {};
    randomVecBlockId_ = {};
}

std::unique_ptr<ReflectableBase> RotationAxisRandom::createEmpty(EmitterGuide& guide) const
{
    return std::make_unique<RotationAxisRandom>(guide, SyncTag{});
}

} // namespace Plm::Eg

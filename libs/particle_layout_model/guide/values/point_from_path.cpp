/*
 * Produces a point on a 2D path, at a position given by a nested one-component parameter. The
 * parameter's output feeds the path block, whose point output feeds a converter to three
 * components. The parameter handles its own blocks and links, while this code adds the path block
 * and the converter and joins the parameter to them. Data in the oldest form is loaded with a
 * parameter that has no blocks, and the ids of its old blocks are kept until onReflectionDetached
 * swaps them for the current chain.
 */
#include "particle_layout_model/guide/values/position_shapes.h"

#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/random.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <glm/vec3.hpp>

namespace Plm::Eg {

namespace {

// Revision 0 is the old four-block form, 1 and up hold the nested parameter, and from 3 on
// loadMultiValue is told to read the newer list form.
constexpr uint32_t PointFromPathRevision = 3;
// The parameter's default kind: random in [0, 1].
constexpr ValueKind ParameterDefaultKind = ValueKind::Random;

// The fixed, range and curve defaults all lie between 0 and 1, so they suit a position along the
// path whichever of these kinds is chosen.
std::unique_ptr<ValueFactory> makeParameterFactory(EmitterGuide& guide, int level)
{
    return ValueFactory::make(guide, level, ParameterDefaultKind, glm::vec3(0.0f), sameRanges(0.0f, 1.0f),
                              sameCurves(linearCurve(0.0f, 1.0f)), straightPath());
}

} // namespace

PointFromPath::PointFromPath(EmitterGuide& guide, int level, Sl::Loader& loader)
    : ValuesBase(guide, level, loader)
    , parameterFactory_(makeParameterFactory(guide, level))
{
    // Needs the parameter factory, which the initializer list has set up by now.
    loadBody(loader);
}

// The stream holds no component count here, so 3 is given to the base directly.
PointFromPath::PointFromPath(EmitterGuide& guide, int level, Sl::Loader& loader, StoredBare)
    : ValuesBase(guide, level, 3)
    , parameterFactory_(makeParameterFactory(guide, level))
{
    loadBody(loader);
}

PointFromPath::PointFromPath(EmitterGuide& guide, int level, std::unique_ptr<ValueFactory> parameterFactory, SyncTag)
    : ValuesBase(guide, level)
    , parameterFactory_(std::move(parameterFactory))
{
}

PointFromPath::~PointFromPath() = default;

std::unique_ptr<PointFromPath> PointFromPath::create(EmitterGuide& guide, int level, const Path<glm::vec2>& path)
{
    auto shape = std::make_unique<PointFromPath>(guide, level, makeParameterFactory(guide, level), SyncTag{});
    shape->storeDimensions(3);
    shape->valid_ = true;
    shape->path_ = Refl<Path<glm::vec2>>(path);
    // Building the list also builds the parameter's blocks. That is why createOwnBlocks follows
    // and not createBlocks, which would build them a second time.
    shape->parameter_ = std::make_unique<MultiValue>(guide, *shape->parameterFactory_, 1);
    shape->createOwnBlocks();
    return shape;
}

// Adds only the path block and the converter, unlinked; path_ must be set before, as the block
// gets its effective path.
void PointFromPath::createOwnBlocks()
{
    auto pathBlock = BlockFuncPath::create();
    pathBlock->setPath(path_.effective());
    pathBlockId_ = addPlacedBlock(guide(), std::move(pathBlock));
    convBlockId_ = addPlacedBlock(guide(), BlockFuncConv2to3::create());
}

void PointFromPath::createBlocks()
{
    createOwnBlocks();
    if (parameter_) {
        parameter_->createBlocks();
    }
}

// Guide and block drop the override under one lock, held until the function returns.
void PointFromPath::resetOverride()
{
    const auto lock = guide().lockUpdates();
    path_.resetOverride();
    if (BlockFuncPath* block = findBlock<BlockFuncPath>(guide(), pathBlockId_)) {
        block->setPath(boost::none);
    }
}

boost::optional<ConnectorRef> PointFromPath::pathOutputRef() const
{
    const BlockFuncPath* block = findBlock<BlockFuncPath>(guide(), pathBlockId_);
    if (!valid_ || !block) {
        return boost::none;
    }
    // Gives the path's direction, not the point; the point leaves through outputConnector.
    return block->findConnectorRef(BlockFuncPath::DirectionKey);
}

// Wraps a random kind object made with SyncTag, which builds nothing. A list made straight from
// the factory would add blocks to the emitter during loading.
std::unique_ptr<MultiValue> PointFromPath::blockFreeParameter()
{
    auto value = parameterFactory_->createWithKindObject(
        1, ParameterDefaultKind, std::make_unique<Value::Random>(guide(), level(), SyncTag{}), false);
    return std::make_unique<MultiValue>(guide(), *parameterFactory_, std::move(value));
}

void PointFromPath::onReflectionDetached()
{
    // Set only by loading a valid value of the oldest form, so for other values this call does
    // nothing.
    if (!legacyBlocks_) {
        return;
    }
    // A reflecting emitter takes the current chain from its source; its sync fills the parameter.
    if (!guide().constEmitter().reflectionSource()) {
        Emitter& emitter = guide().emitter();
        emitter.removeBlock(legacyBlocks_->first);
        // The second block was optional in the old chain and has an id only if one was stored.
        if (legacyBlocks_->second) {
            emitter.removeBlock(*legacyBlocks_->second);
        }
        emitter.removeBlock(legacyBlocks_->third);
        emitter.removeBlock(legacyBlocks_->fourth);
        // Replaces the block-free parameter with one that has blocks. The path read from the old
        // form is kept and goes into the new path block; the links follow with writeToEmitter.
        parameter_ = std::make_unique<MultiValue>(guide(), *parameterFactory_, 1);
        createOwnBlocks();
    }
    // Cleared in both cases, so the replacement cannot run twice.
    legacyBlocks_.reset();
}

void PointFromPath::readFromEmitter()
{
    valid_ = false;
    if (!parameter_) {
        return;
    }
    // The parameter goes first, because its validity and its output connector are needed for the
    // checks below. If it is invalid, the path keeps its last known value.
    parameter_->readFromEmitter();
    if (!parameter_->isValid()) {
        return;
    }
    const auto output = parameter_->outputConnector();
    BlockFuncPath* pathBlock = findBlock<BlockFuncPath>(guide(), pathBlockId_);
    if (pathBlock) {
        path_.readFrom(pathBlock->pathProp());
    }
    // The output is tested before it is dereferenced. Validity then needs both links: parameter to
    // path, and path to converter.
    valid_ = output && linkedInto(guide(), *output, pathBlock, BlockFuncPath::PositionKey) &&
        blocksLinked<BlockFuncPath, BlockFuncConv2to3>(guide(), pathBlockId_, BlockFuncPath::PointKey, convBlockId_,
                                                       BlockFuncConv2to3::InputKey);
}

void PointFromPath::writeToEmitter()
{
    if (!valid_ || !parameter_) {
        return;
    }
    // The parameter links its own blocks before its output is joined to the path block.
    parameter_->writeToEmitter();
    if (const auto output = parameter_->outputConnector()) {
        linkInto(guide(), *output, findBlock<BlockFuncPath>(guide(), pathBlockId_), BlockFuncPath::PositionKey);
    }
    linkBlocks<BlockFuncPath, BlockFuncConv2to3>(guide(), pathBlockId_, BlockFuncPath::PointKey, convBlockId_,
                                                 BlockFuncConv2to3::InputKey);
}

void PointFromPath::removeBlocks()
{
    // When invalid, the parameter's blocks stay in the emitter along with the path block and the
    // converter.
    if (!valid_) {
        return;
    }
    if (parameter_) {
        parameter_->removeBlocks();
    }
    removeBlock<BlockFuncPath>(guide(), pathBlockId_);
    removeBlock<BlockFuncConv2to3>(guide(), convBlockId_);
}

boost::optional<ConnectorRef> PointFromPath::outputConnector() const
{
    const BlockFuncConv2to3* block = findBlock<BlockFuncConv2to3>(guide(), convBlockId_);
    if (!valid_ || !block) {
        return boost::none;
    }
    return block->findConnectorRef(BlockFuncConv2to3::OutputKey);
}

void PointFromPath::syncReflection(const Base& source)
{
    ValuesBase::syncReflection(source);
    const auto& other = static_cast<const PointFromPath&>(source);
    valid_ = other.valid_;
    // The parameter is synced even from an invalid source, using this object's own factory; the
    // block ids are translated only for a valid one.
    syncPart(parameter_, other.parameter_.get(), *parameterFactory_);
    if (valid_) {
        pathBlockId_ = guide().counterpartBlockId(other.guide(), other.pathBlockId_);
        convBlockId_ = guide().counterpartBlockId(other.guide(), other.convBlockId_);
    }
    path_.reflectFrom(other.path_);
}

void PointFromPath::forEachPart(const PartVisitor& visit) const
{
    // The parameter is the only nested part, and visitors reach it through here.
    visitParts(visit, parameter_);
}

void PointFromPath::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, PointFromPathRevision);
    saver.writeBool(nullptr, valid_);
    // The parameter comes before the two ids and the path, in the order loadBody reads them.
    parameter_->save(saver);
    Sl::saveUuid(nullptr, saver, pathBlockId_);
    Sl::saveUuid(nullptr, saver, convBlockId_);
    saveRefl(saver, "", path_);
}

void PointFromPath::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, PointFromPathRevision);
    loader.readBool(&valid_);
    if (group.version >= 1) {
        // Revision 2 passes false here and revision 3 passes true; the fields after it are the
        // same from revision 1 on.
        parameter_ = loadMultiValue(*parameterFactory_, loader, group.version >= 3);
        Sl::loadUuid(loader, pathBlockId_);
        Sl::loadUuid(loader, convBlockId_);
        loadRefl(loader, path_);
        return;
    }
    // The oldest form: the blocks of an earlier chain, replaced by onReflectionDetached.
    uint8_t unusedKind = 0;
    // Read only to reach the block ids that follow.
    loader.readUInt8(&unusedKind);
    LegacyBlocks legacy;
    Sl::loadUuid(loader, legacy.first);
    {
        // The braces end this group before the third id is read from the enclosing one.
        Sl::LoaderGroup second(loader, 0);
        bool hasSecond = false;
        loader.readBool(&hasSecond);
        if (hasSecond) {
            boost::uuids::uuid id{};
            Sl::loadUuid(loader, id);
            legacy.second = id;
        }
    }
    Sl::loadUuid(loader, legacy.third);
    Sl::loadUuid(loader, legacy.fourth);
    Path<glm::vec2> path;
    loadPath(loader, path);
    path_ = Refl<Path<glm::vec2>>(std::move(path));
    {
        // The old form could carry a curve, which has no place in the current chain; it is read
        // and dropped.
        Sl::LoaderGroup curveGroup(loader, 0);
        bool hasCurve = false;
        loader.readBool(&hasCurve);
        if (hasCurve) {
            Plot unusedCurve;
            loadPlot(loader, unusedCurve);
        }
    }
    // For an invalid value the old ids are dropped, so its blocks are neither removed nor replaced
    // later.
    if (valid_) {
        legacyBlocks_ = legacy;
    }
    // Until replaced (or synced from a reflection source) the value holds a parameter without
    // blocks, so that it can be read, saved and synced like any other.
    parameter_ = blockFreeParameter();
}

std::unique_ptr<Value::ValuesBase> PointFromPath::createEmpty(EmitterGuide& guide,
                                                              const boost::optional<ValueBinding>& /*binding*/) const
{
    // The parameter factory is cloned for the target guide without a binding; the parameter itself
    // arrives with syncReflection.
    return std::make_unique<PointFromPath>(guide, level(), parameterFactory_->clone(guide, boost::none), SyncTag{});
}

} // namespace Plm::Eg

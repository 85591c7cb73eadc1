/*
 * Builds, links, checks and stores the block graph that adds a point on a 2D path to the
 * particle's start position. Creating blocks and linking them are separate steps: the create
 * methods add blocks and keep their ids, and writeToEmitter later connects them. readFromEmitter
 * walks the same graph and sets the validity flag that gates writing, removal of this kind's own
 * blocks and the output. The optional emitter rotation is held as a set of block ids whose
 * presence is the option itself. Blocks are looked up by id on each use, so a missing one shows up
 * as null.
 */
#include "particle_layout_model/guide/sections/position_change_path.h"

#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_rot.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/sections/position_start.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/position_shapes.h"
#include "particle_layout_model/guide/values/value.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <glm/gtc/quaternion.hpp>

#include <string>

namespace Plm::Eg {

namespace {

// save writes this number and loadBody branches on the stored one. A new stored field needs a
// higher number here and a check in loadBody, or older bodies would be read out of step.
constexpr uint32_t PathRevision = 3;
// The first stored revisions with the option, with the "Emitter rot." parameter and with the
// current path value form.
constexpr uint32_t OptionRevision = 1;
constexpr uint32_t ParamRevision = 2;
constexpr uint32_t PathValueRevision = 3;

// The path value's level: a three-component point.
constexpr int PathLevel = 8;

using RotParam = BlockParamUserTyped<glm::quat>;
using Transform = BlockFuncTransform3;

// Connector keys of the expression's inputs, which count from 1, while setInputName and inputType
// count from 0: key 1 is input 0, named "a", and key 2 is input 1, named "b".
constexpr int32_t ExpressionA = 1;
constexpr int32_t ExpressionB = 2;

// Starts at the origin and adds one curved segment ending at (-100, -100).
Path<glm::vec2> defaultPath()
{
    Path<glm::vec2> path;
    path.pushBackLinear({false, glm::vec2(0.0f, 0.0f)});
    path.pushBackBezier({false, glm::vec2(-100.0f, -100.0f)},
                        PathSegment<glm::vec2>::bezier(glm::vec2(50.0f, -50.0f), glm::vec2(-50.0f, -150.0f)));
    return path;
}

// Accepts just the shape createTransforms builds: an external start rotation and a single shift
// whose amount is external too. A changed setup there must be matched here, or readFromEmitter
// would reject the kind's own blocks. A missing block counts as no match.
bool transformMatches(const Transform* transform)
{
    return transform && transform->isStartRotExternal() && transform->numOpers() == 1 &&
        transform->operType(0) == Transform::EnumOperType::Shift && transform->isOperShiftExternal(0);
}

} // namespace

// Leaves the flag false and the ids nil; createEmpty uses this form, and syncReflection then fills
// it from a source.
PositionChangePath::PositionChangePath(EmitterGuide& guide, SyncTag)
    : PositionChangeBase(guide)
{
}

PositionChangePath::PositionChangePath(EmitterGuide& guide, RestoreTag)
    : PositionChangePath(guide, SyncTag{})
{
}

PositionChangePath::PositionChangePath(EmitterGuide& guide)
    : PositionChangeBase(guide)
    , valid_(true)
{
    pathValue_ = PointFromPath::create(guide, PathLevel, defaultPath());
    // The parameter says where on the path the particle is. It is switched to run over the
    // particle's life just when it exists and holds exactly one value.
    if (MultiValue* parameter = pathValue_->parameter(); parameter && parameter->size() == 1) {
        parameter->valueAt(0).setKind(ValueKind::OverParticleLife);
    }
    createBlocks();
    // Works here because valid_ is already true and the option is still off;
    // setApplyEmitterRotation does nothing in other states.
    setApplyEmitterRotation(true);
}

PositionChangePath::PositionChangePath(EmitterGuide& guide, Sl::Loader& loader)
    : PositionChangeBase(guide)
{
    loadBody(loader);
}

PositionChangePath::~PositionChangePath() = default;

BlockFuncExpression* PositionChangePath::expressionBlock() const
{
    return findBlock<BlockFuncExpression>(guide(), expressionId_);
}

BlockFuncConv2to3* PositionChangePath::conv2to3Block() const
{
    return findBlock<BlockFuncConv2to3>(guide(), conv2to3Id_);
}

BlockFuncTransform3* PositionChangePath::transformBlock(const boost::uuids::uuid& id) const
{
    return findBlock<Transform>(guide(), id);
}

// Adds the two blocks needed with or without emitter rotation and leaves them unlinked. The input
// names must agree with the expression text, and readFromEmitter compares that text literally, so
// even different spacing in "a + b" would make the kind invalid.
void PositionChangePath::createBlocks()
{
    auto expression = BlockFuncExpression::create();
    expression->setNumInputs(2u);
    expression->setInputName(0, std::string("a"));
    expression->setInputName(1, std::string("b"));
    expression->setInputType(0, EnumConnectorType::Vec3);
    expression->setInputType(1, EnumConnectorType::Vec3);
    expression->setExpression(std::string("a + b"));
    expressionId_ = addPlacedBlock(guide(), std::move(expression));
    conv2to3Id_ = addPlacedBlock(guide(), std::make_unique<BlockFuncConv2to3>());
}

// Leaves emitterRotParamId nil, so createEmitterRotationParam has to follow. The first transform
// turns the path point, the second the path direction; both get the same setup and differ in what
// writeToEmitter links into them.
void PositionChangePath::createTransforms()
{
    EmitterRotationBlocks blocks;
    // This acquire is paired with the release in removeEmitterRotationBlocks; the rotation block
    // comes from the guide and is not created or removed directly here.
    blocks.globEmitterRotId = guide().acquireEmitterRotBlock();
    for (boost::uuids::uuid* id : {&blocks.transform1Id, &blocks.transform2Id}) {
        auto transform = std::make_unique<Transform>();
        transform->setStartRotExternal(true);
        transform->setNumOpers(1u);
        transform->setOperType(0, Transform::EnumOperType::Shift);
        transform->setOperShiftExternal(0, true);
        *id = addPlacedBlock(guide(), std::move(transform));
    }
    emitterRotation_ = blocks;
}

// Needs emitterRotation_ to be set already, since the new id is stored into it. The initial value
// is external because it arrives over a link from the emitter rotation block.
void PositionChangePath::createEmitterRotationParam()
{
    auto param = RotParam::create();
    param->setInitExternal(true);
    param->setName(std::string("Emitter rot."));
    emitterRotation_->emitterRotParamId = addBlock(guide(), std::move(param));
}

void PositionChangePath::removeEmitterRotationBlocks()
{
    if (!emitterRotation_) {
        return;
    }
    // The ids are copied first because the reset on the next line drops them, and the removals
    // below still need them.
    const EmitterRotationBlocks blocks = *emitterRotation_;
    emitterRotation_.reset();
    guide().releaseEmitterRotBlock();
    for (const boost::uuids::uuid& id : {blocks.transform1Id, blocks.transform2Id}) {
        removeBlock<Transform>(guide(), id);
    }
    removeBlock<RotParam>(guide(), blocks.emitterRotParamId);
}

bool PositionChangePath::setApplyEmitterRotation(bool on)
{
    // Since the option is the presence of emitterRotation_, asking for the current state returns
    // false. This also keeps a second "on" from acquiring the rotation block twice.
    if (!valid_ || on == emitterRotation_.has_value()) {
        return false;
    }
    // Held until return, so adding or removing the several blocks falls under one lock. No links
    // are made here; writeToEmitter does that.
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    if (on) {
        createTransforms();
        createEmitterRotationParam();
    } else {
        removeEmitterRotationBlocks();
    }
    return true;
}

void PositionChangePath::loadAndRebuild(Sl::Loader& loader)
{
    loadBody(loader);
    // Remembered before the reset below, because the option and the stale ids live in the same
    // object. The blocks are then created directly and not through setApplyEmitterRotation, which
    // would refuse when the loaded body is not valid.
    const bool on = emitterRotation_.has_value();
    // Ids read from the cache name blocks that are gone.
    emitterRotation_.reset();
    // The parameter is created below whenever the option is on, so a flag left from an older body
    // would make onReflectionDetached add a second one.
    needsEmitterRotationParam_ = false;
    createBlocks();
    if (pathValue_) {
        pathValue_->createBlocks();
    }
    if (on) {
        createTransforms();
        createEmitterRotationParam();
    }
}

// Reads fields in the order save writes them, skipping what the stored revision lacks. Revision 0
// ends after the two block ids, so the option stays off. Revision 1 adds the option with three ids
// and asks for a parameter later. Revision 2 has the fourth id but still the bare path value, and
// revision 3 has everything.
void PositionChangePath::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, PathRevision);
    const uint32_t r = group.version;
    loader.readBool(&valid_);
    if (r >= PathValueRevision) {
        pathValue_ = std::make_unique<PointFromPath>(guide(), PathLevel, loader);
    } else {
        pathValue_ = std::make_unique<PointFromPath>(guide(), PathLevel, loader, StoredBare{});
    }
    Sl::loadUuid(loader, expressionId_);
    Sl::loadUuid(loader, conv2to3Id_);
    emitterRotation_.reset();
    needsEmitterRotationParam_ = false;
    if (r >= OptionRevision) {
        bool on = false;
        loader.readBool(&on);
        if (on) {
            EmitterRotationBlocks blocks;
            Sl::loadUuid(loader, blocks.globEmitterRotId);
            Sl::loadUuid(loader, blocks.transform1Id);
            Sl::loadUuid(loader, blocks.transform2Id);
            if (r >= ParamRevision) {
                Sl::loadUuid(loader, blocks.emitterRotParamId);
            } else {
                // Only noted here, as loading creates no blocks; onReflectionDetached makes the
                // parameter.
                needsEmitterRotationParam_ = true;
            }
            emitterRotation_ = blocks;
        }
    }
}

void PositionChangePath::onReflectionDetached()
{
    if (pathValue_) {
        pathValue_->onReflectionDetached();
    }
    // Without the option there is nothing to complete, so the request is dropped as well.
    if (!needsEmitterRotationParam_ || !emitterRotation_) {
        needsEmitterRotationParam_ = false;
        return;
    }
    // Cleared before the work, so a later call finds nothing left to do.
    needsEmitterRotationParam_ = false;
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    createEmitterRotationParam();
    // The older layout linked the transforms' rotation outputs; the current one links nothing
    // from them.
    for (const boost::uuids::uuid& id : {emitterRotation_->transform1Id, emitterRotation_->transform2Id}) {
        if (const Transform* transform = transformBlock(id)) {
            if (const boost::optional<ConnectorRef> rotation = transform->findConnectorRef(Transform::RotationKey)) {
                guide().emitter().removeLinksAt(*rotation);
            }
        }
    }
}

void PositionChangePath::readFromEmitter()
{
    // Pessimistic start: each early return below leaves the kind invalid, and the flag turns true
    // only after the whole graph has matched.
    valid_ = false;
    if (!pathValue_) {
        return;
    }
    pathValue_->readFromEmitter();
    if (!pathValue_->isValid()) {
        return;
    }
    const boost::optional<ConnectorRef> start = startPosition();
    const boost::optional<ConnectorRef> point = pathValue_->outputConnector();
    const boost::optional<ConnectorRef> direction = pathValue_->pathOutputRef();
    const BlockFuncConv2to3* conv = conv2to3Block();
    const BlockFuncExpression* expression = expressionBlock();
    if (!start || !point || !direction || !conv || !expression) {
        return;
    }
    if (expression->numInputs() != 2 || expression->inputType(0) != EnumConnectorType::Vec3 ||
        expression->inputType(1) != EnumConnectorType::Vec3 || expression->expression() != "a + b") {
        return;
    }
    // These two links are the same with and without rotation: start position into "a", path
    // direction into the 2D to 3D conversion.
    if (!linkedInto(guide(), start, expression, ExpressionA) ||
        !linkedInto(guide(), direction, conv, BlockFuncConv2to3::InputKey)) {
        return;
    }
    // Without rotation the path point goes straight into "b", and that is the last link to check.
    if (!emitterRotation_) {
        valid_ = linkedInto(guide(), point, expression, ExpressionB);
        return;
    }
    const auto* glob = findBlock<BlockGlobEmitterRot>(guide(), emitterRotation_->globEmitterRotId);
    const Transform* first = transformBlock(emitterRotation_->transform1Id);
    const Transform* second = transformBlock(emitterRotation_->transform2Id);
    const auto* param = findBlock<RotParam>(guide(), emitterRotation_->emitterRotParamId);
    if (!glob || !transformMatches(first) || !transformMatches(second) || !param || !param->isInitExternal()) {
        return;
    }
    const Emitter& emitter = guide().constEmitter();
    // With rotation, the emitter's rotation must reach both transforms through the parameter, the
    // point must go through the first transform into "b", and the converted direction into the
    // second. The second transform's output is not checked, as it feeds no block here;
    // velocityConnector hands it out. Any link missing makes the kind invalid.
    valid_ = emitter.findLinkIndexBetween(*glob, BlockGlobEmitterRot::OutputKey, *param, RotParam::InitKey) &&
        emitter.findLinkIndexBetween(*param, RotParam::OutputKey, *first, Transform::StartRotKey) &&
        linkedInto(guide(), point, first, Transform::FirstOperKey) &&
        emitter.findLinkIndexBetween(*param, RotParam::OutputKey, *second, Transform::StartRotKey) &&
        emitter.findLinkIndexBetween(*conv, BlockFuncConv2to3::OutputKey, *second, Transform::FirstOperKey) &&
        emitter.findLinkIndexBetween(*first, Transform::PositionKey, *expression, ExpressionB);
}

// Makes the links that readFromEmitter checks, so the two must change together. While the kind is
// not valid, nothing is written.
void PositionChangePath::writeToEmitter()
{
    if (!valid_ || !pathValue_) {
        return;
    }
    pathValue_->writeToEmitter();
    if (emitterRotation_) {
        // Unlike the other blocks created here, the parameter was added with addBlock and not
        // addPlacedBlock, so it gets its place at this point.
        guide().placeParamBlock(emitterRotation_->emitterRotParamId);
    }
    const BlockFuncExpression* expression = expressionBlock();
    const BlockFuncConv2to3* conv = conv2to3Block();
    linkInto(guide(), startPosition(), expression, ExpressionA);
    linkInto(guide(), pathValue_->pathOutputRef(), conv, BlockFuncConv2to3::InputKey);
    if (!emitterRotation_) {
        linkInto(guide(), pathValue_->outputConnector(), expression, ExpressionB);
        return;
    }
    Emitter& emitter = guide().emitter();
    const auto* glob = findBlock<BlockGlobEmitterRot>(guide(), emitterRotation_->globEmitterRotId);
    const Transform* first = transformBlock(emitterRotation_->transform1Id);
    const Transform* second = transformBlock(emitterRotation_->transform2Id);
    const auto* param = findBlock<RotParam>(guide(), emitterRotation_->emitterRotParamId);
    // Both blocks are dereferenced in the call, so both have to be found first.
    if (glob && param) {
        emitter.connectBlocks(*glob, BlockGlobEmitterRot::OutputKey, *param, RotParam::InitKey);
    }
    const boost::optional<ConnectorRef> rotation = outputOf(param, RotParam::OutputKey);
    linkInto(guide(), rotation, first, Transform::StartRotKey);
    linkInto(guide(), pathValue_->outputConnector(), first, Transform::FirstOperKey);
    linkInto(guide(), rotation, second, Transform::StartRotKey);
    linkInto(guide(), outputOf(conv, BlockFuncConv2to3::OutputKey), second, Transform::FirstOperKey);
    linkInto(guide(), outputOf(first, Transform::PositionKey), expression, ExpressionB);
}

void PositionChangePath::removeBlocks()
{
    // The path value is asked to remove its blocks even when this kind is not valid; the blocks
    // named by the ids below go only when it is.
    if (pathValue_) {
        pathValue_->removeBlocks();
    }
    if (!valid_) {
        return;
    }
    removeBlock<BlockFuncExpression>(guide(), expressionId_);
    removeBlock<BlockFuncConv2to3>(guide(), conv2to3Id_);
    removeEmitterRotationBlocks();
}

boost::optional<ConnectorRef> PositionChangePath::outputConnector() const
{
    const BlockFuncExpression* expression = expressionBlock();
    return valid_ && expression ? expression->findConnectorRef(BlockFuncExpression::OutputKey) : boost::none;
}

// Picks the direction at the last step it passes through: the second transform with rotation,
// otherwise the conversion block. Unlike outputConnector it does not look at valid_, so it can
// return a connector while the kind is invalid.
boost::optional<ConnectorRef> PositionChangePath::velocityConnector() const
{
    if (emitterRotation_) {
        const Transform* second = transformBlock(emitterRotation_->transform2Id);
        return second ? second->findConnectorRef(Transform::PositionKey) : boost::none;
    }
    const BlockFuncConv2to3* conv = conv2to3Block();
    return conv ? conv->findConnectorRef(BlockFuncConv2to3::OutputKey) : boost::none;
}

void PositionChangePath::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, PathRevision);
    saver.writeBool(nullptr, valid_);
    pathValue_->save(saver);
    Sl::saveUuid(nullptr, saver, expressionId_);
    Sl::saveUuid(nullptr, saver, conv2to3Id_);
    // Written as a flag because the four ids follow only when the option is on; loadBody reads it
    // the same way.
    saver.writeBool(nullptr, emitterRotation_.has_value());
    if (emitterRotation_) {
        Sl::saveUuid(nullptr, saver, emitterRotation_->globEmitterRotId);
        Sl::saveUuid(nullptr, saver, emitterRotation_->transform1Id);
        Sl::saveUuid(nullptr, saver, emitterRotation_->transform2Id);
        Sl::saveUuid(nullptr, saver, emitterRotation_->emitterRotParamId);
    }
}

void PositionChangePath::syncReflection(const Base& source)
{
    // Unchecked cast: the source must be a path kind too.
    const auto& other = static_cast<const PositionChangePath&>(source);
    valid_ = other.valid_;
    syncPart(pathValue_, other.pathValue_.get(), [this](const PointFromPath& from) {
        std::unique_ptr<Value::ValuesBase> created = from.createEmpty(guide(), boost::none);
        // createEmpty returns the base type, so ownership is released and taken over at once by a
        // pointer of the concrete type.
        return std::unique_ptr<PointFromPath>(static_cast<PointFromPath*>(created.release()));
    });
    // From an invalid source only the flag and the path value are taken; the block ids and the
    // rotation option here stay as they were.
    if (!valid_) {
        return;
    }
    // Ids differ between guides, so each one is translated to the matching block of this guide
    // instead of being copied.
    expressionId_ = guide().counterpartBlockId(other.guide(), other.expressionId_);
    conv2to3Id_ = guide().counterpartBlockId(other.guide(), other.conv2to3Id_);
    if (other.emitterRotation_) {
        EmitterRotationBlocks blocks;
        blocks.globEmitterRotId = guide().counterpartBlockId(other.guide(), other.emitterRotation_->globEmitterRotId);
        blocks.transform1Id = guide().counterpartBlockId(other.guide(), other.emitterRotation_->transform1Id);
        blocks.transform2Id = guide().counterpartBlockId(other.guide(), other.emitterRotation_->transform2Id);
        blocks.emitterRotParamId = guide().counterpartBlockId(other.guide(), other.emitterRotation_->emitterRotParamId);
        emitterRotation_ = blocks;
    } else {
        emitterRotation_.reset();
    }
}

void PositionChangePath::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, pathValue_);
}

void PositionChangePath::clearBlockIds()
{
    expressionId_ = {};
    conv2to3Id_ = {};
    if (emitterRotation_) {
        // Replaced by nil ids and not reset, because a reset would also switch the option off.
        emitterRotation_ = EmitterRotationBlocks{};
    }
}

std::unique_ptr<PositionChangeBase> PositionChangePath::createEmpty(EmitterGuide& guide, PositionChange&) const
{
    return std::make_unique<PositionChangePath>(guide, SyncTag{});
}

} // namespace Plm::Eg

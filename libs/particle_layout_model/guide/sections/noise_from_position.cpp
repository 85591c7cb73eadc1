/*
 * Keeps a noise block that takes the particle position as its input, together with its smoothness,
 * animation and scale. Smoothness and animation are reflected settings that the setters push
 * straight into the block, while the scale is a value list bound to the block through a factory.
 * Writing to the emitter therefore handles just the scale and the link from the position change to
 * the noise input. The block is looked up by its stored id at each use, and a missing one is
 * tolerated. Loading also accepts the older stored forms of all three settings.
 */
#include "particle_layout_model/guide/sections/noise_from_position.h"

#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/props/prop_changer.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

namespace Plm::Eg {

namespace {

constexpr uint32_t NoiseRevision = 3;
// The first stored revisions with a value for the scale, with reflected settings and with the
// scale as a value list.
constexpr uint32_t ScaleValueRevision = 1;
// Revisions 0 and 1 hold smoothness and animation as plain numbers; from 2 on they are stored with
// source and override.
constexpr uint32_t ReflRevision = 2;
constexpr uint32_t MultiValueRevision = 3;

constexpr float DefaultScale = 200.0f;
constexpr float DefaultSmoothness = 1000.0f;
constexpr glm::vec3 DefaultAnimation{100.0f, 50.0f, 30.0f};

} // namespace

NoiseFromPosition::NoiseFromPosition(EmitterGuide& guide, SyncTag)
    : ReflectableBase(guide)
{
    // Needed even in an empty object, as syncReflection dereferences the factory to build the
    // scale.
    initScaleFactory(DefaultScale);
}

NoiseFromPosition::NoiseFromPosition(EmitterGuide& guide)
    : ReflectableBase(guide)
    , valid_(true)
    , smoothness_(DefaultSmoothness)
    , animation_(DefaultAnimation)
{
    // The block is filled from smoothness_ and animation_, which is why both are set in the
    // initialiser list. The scale comes last because it needs the factory, and its binding needs
    // the block id.
    createNoiseBlock();
    initScaleFactory(DefaultScale);
    scale_ = std::make_unique<MultiValue>(guide, *scaleFactory_, 1);
}

NoiseFromPosition::NoiseFromPosition(EmitterGuide& guide, Sl::Loader& loader)
    : ReflectableBase(guide)
{
    Sl::LoaderGroup group(loader, NoiseRevision);
    const uint32_t r = group.version;
    loader.readBool(&valid_);
    Sl::loadUuid(loader, noiseBlockId_);
    if (r >= ReflRevision) {
        loadRefl(loader, smoothness_);
    } else {
        float smoothness = 0.0f;
        loader.readFloat(&smoothness);
        // An old plain number becomes the source with no override, so it counts as unchanged by
        // the user.
        smoothness_ = Refl<float>(smoothness);
    }
    // Revision 0 has a bare float here. It becomes the factory's fixed default and a new
    // one-element value is built from that: a stored 150 gives a default of 150 in all three
    // components. Revisions 1 and 2 hold a value, read with the list flag false, and revision 3 a
    // value list.
    if (r < ScaleValueRevision) {
        float scale = DefaultScale;
        loader.readFloat(&scale);
        initScaleFactory(scale);
        scale_ = std::make_unique<MultiValue>(guide, *scaleFactory_, 1);
    } else {
        initScaleFactory(DefaultScale);
        scale_ = loadMultiValue(*scaleFactory_, loader, r >= MultiValueRevision);
    }
    if (r >= ReflRevision) {
        loadRefl(loader, animation_);
    } else {
        glm::vec3 animation(0.0f);
        Sl::loadVec3(loader, animation);
        animation_ = Refl<glm::vec3>(animation);
    }
}

NoiseFromPosition::~NoiseFromPosition() = default;

void NoiseFromPosition::initScaleFactory(float value)
{
    // The argument sets the fixed default alone; the random range and the curve run from 0.1 to 3
    // whatever it is.
    auto factory = ValueFactory::make(guide(), 7, ValueKind::Fixed, glm::vec3(value), sameRanges(0.1f, 3.0f),
                                      sameCurves(linearCurve(0.1f, 3.0f)), straightPath());
    factory->setName("Turb. scale", true);
    // The binding refers to this object and asks it for the id and the block at each call, so it
    // follows a new id after createBlocks or a sync. The object must outlive the use of the
    // binding.
    const NoiseFromPosition* part = this;
    factory->setBinding([part] { return part->noiseBlockId(); }, BlockFuncNoise::OutputScaleKey,
                        [part]() -> std::unique_ptr<PropChangerBase> {
                            BlockFuncNoise* noise = part->noiseBlock();
                            if (!noise) {
                                return nullptr;
                            }
                            return makePropChanger(noise->outputScaleProp(), *noise, &BlockFuncNoise::setOutputScale);
                        });
    scaleFactory_ = std::move(factory);
}

BlockFuncNoise* NoiseFromPosition::noiseBlock() const
{
    // Gives null when the guide has no such block under the id; callers have to check.
    return findBlock<BlockFuncNoise>(guide(), noiseBlockId_);
}

void NoiseFromPosition::createNoiseBlock()
{
    auto noise = BlockFuncNoise::create();
    // Uses the effective values, so a rebuilt block starts with the user's overrides where there
    // are any. The old id is replaced by that of the new block.
    noise->setSmoothness(smoothness_.effective());
    noise->setAnimation(animation_.effective());
    noiseBlockId_ = addPlacedBlock(guide(), std::move(noise));
}

void NoiseFromPosition::createBlocks()
{
    // The noise block comes first, so that the scale's blocks are built with the binding already
    // on the new id.
    createNoiseBlock();
    if (scale_) {
        scale_->createBlocks();
    }
}

bool NoiseFromPosition::setSmoothness(float value)
{
    // Compares with the effective value: with a source of 1000 and no override, setting 1000
    // returns false and creates no override.
    if (!valid_ || value == smoothness_.effective()) {
        return false;
    }
    // Held until the method returns, so it spans both the stored override and the block change.
    // The override is kept even when the block is missing.
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    smoothness_.setOverride(value);
    if (BlockFuncNoise* noise = noiseBlock()) {
        noise->setSmoothness(value);
    }
    return true;
}

bool NoiseFromPosition::setAnimation(const glm::vec3& value)
{
    if (!valid_ || value == animation_.effective()) {
        return false;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    animation_.setOverride(value);
    if (BlockFuncNoise* noise = noiseBlock()) {
        noise->setAnimation(value);
    }
    return true;
}

void NoiseFromPosition::discardSmoothness()
{
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    smoothness_.resetOverride();
    if (BlockFuncNoise* noise = noiseBlock()) {
        // The block is given none and not the source number, so its own override is dropped along
        // with the one here. With a source of 1000 and an override of 300, the effective value
        // here is 1000 again.
        noise->setSmoothness(boost::none);
    }
}

void NoiseFromPosition::discardAnimation()
{
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    animation_.resetOverride();
    if (BlockFuncNoise* noise = noiseBlock()) {
        noise->setAnimation(boost::none);
    }
}

void NoiseFromPosition::readFromEmitter()
{
    // Stays false on each early return. Smoothness and animation are refreshed after the checks,
    // so a failed read leaves their earlier values in place.
    valid_ = false;
    if (!scale_) {
        return;
    }
    scale_->readFromEmitter();
    if (!scale_->isValid()) {
        return;
    }
    BlockFuncNoise* noise = noiseBlock();
    if (!noise) {
        return;
    }
    // An overridden property of 300 becomes the override here and leaves the source alone; one
    // without an override makes its default the source and clears the override.
    smoothness_.readFrom(noise->smoothnessProp());
    animation_.readFrom(noise->animationProp());
    valid_ = true;
}

void NoiseFromPosition::writeToEmitter()
{
    if (!valid_) {
        return;
    }
    if (scale_) {
        scale_->writeToEmitter();
    }
    const BlockFuncNoise* noise = noiseBlock();
    // Either end may be absent: the guide may have no position change, or the noise block may be
    // gone. The link is added when both connectors exist and the input is still free, so repeated
    // writes do not add a second one.
    const PositionChange* change = guide().positionChangeConst();
    const boost::optional<ConnectorRef> position = change ? change->positionConnector() : boost::none;
    const boost::optional<ConnectorRef> input =
        noise ? noise->findConnectorRef(BlockFuncNoise::InputKey) : boost::none;
    // A link the user drew into the position input stays.
    if (position && input && !guide().emitter().findLinkIndex(*input)) {
        guide().emitter().addLink(Link{*position, *input});
    }
}

void NoiseFromPosition::removeBlocks()
{
    if (scale_) {
        scale_->removeBlocks();
    }
    removeBlock<BlockFuncNoise>(guide(), noiseBlockId_);
}

boost::optional<ConnectorRef> NoiseFromPosition::outputConnector() const
{
    const BlockFuncNoise* noise = noiseBlock();
    return noise ? noise->findConnectorRef(BlockFuncNoise::OutputKey) : boost::none;
}

void NoiseFromPosition::save(Sl::Saver& saver) const
{
    // Writes in the order the loading constructor reads, with the scale between the two reflected
    // settings.
    Sl::SaverGroup group(saver, NoiseRevision);
    saver.writeBool(nullptr, valid_);
    Sl::saveUuid(nullptr, saver, noiseBlockId_);
    saveRefl(saver, nullptr, smoothness_);
    scale_->save(saver);
    saveRefl(saver, nullptr, animation_);
}

void NoiseFromPosition::syncReflection(const Base& source)
{
    // The cast is unchecked, so the source must be of this class.
    const auto& other = static_cast<const NoiseFromPosition&>(source);
    valid_ = other.valid_;
    if (valid_) {
        noiseBlockId_ = guide().counterpartBlockId(other.guide(), other.noiseBlockId_);
    }
    // The source's effective value arrives here as the source and the own override survives. If
    // the other has 1000 overridden by 300, the source here becomes 300, while an override of 500
    // here stays in effect. This also runs for an invalid source, unlike the id mapping above.
    smoothness_.reflectFrom(other.smoothness_);
    animation_.reflectFrom(other.animation_);
    // Uses this object's factory, so the scale is bound to this guide's noise block.
    syncPart(scale_, other.scale_.get(), *scaleFactory_);
}

void NoiseFromPosition::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, scale_);
}

std::unique_ptr<ReflectableBase> NoiseFromPosition::createEmpty(EmitterGuide& guide) const
{
    return std::make_unique<NoiseFromPosition>(guide, SyncTag{});
}

} // namespace Plm::Eg

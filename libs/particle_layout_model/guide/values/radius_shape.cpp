/*
 * Wires up a random vector whose radius is a replaceable value of its own: either a
 * three-component vector used directly, or, for a circle, a two-component vector passed through a
 * 2-to-3 conversion block. The radius factory holds the defaults and the binding to the vector
 * block, and the MultiValue made from it supplies the radius. New shapes are constructed first and
 * then given blocks, while loaded and synced shapes take over block ids instead. readFromEmitter
 * decides valid_, and that flag gates writing, removal and the output connector.
 */
#include "particle_layout_model/guide/values/position_shapes.h"

#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/props/prop_changer.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <glm/vec3.hpp>

namespace Plm::Eg {

namespace {

// Revision 1 put the radius defaults in front of the radius value; for revision 0, loadBody fills
// them from the constants below.
constexpr uint32_t RadiusShapeRevision = 1;
// The radius is a value of its own level, fixed by default.
constexpr int RadiusLevel = 3;
constexpr ValueKind RadiusDefaultKind = ValueKind::Fixed;

// The defaults of a shape stored before its radius defaults were.
constexpr float OldRadiusFixed = 150.0f;
constexpr float OldRadiusMin = 100.0f;
constexpr float OldRadiusMax = 150.0f;

Plot oldRadiusCurve()
{
    Plot plot;
    plot.addKey(PlotKeyCorner(0.0f, OldRadiusMin));
    plot.addKey(PlotKeyCorner(1.0f, OldRadiusMax));
    return plot;
}

} // namespace

// Leaves the factory and the radius unset; syncReflection is the step that builds them from a
// source shape.
RadiusShape::RadiusShape(EmitterGuide& guide, int level, bool circle, SyncTag)
    : ValuesBase(guide, level)
    , circle_(circle)
{
}

RadiusShape::RadiusShape(EmitterGuide& guide, int level, bool circle, float fixed, float min, float max,
                         const Plot& curve)
    : ValuesBase(guide, level, 3)
    , circle_(circle)
    , radiusFixed_(fixed)
    , radiusMin_(min)
    , radiusMax_(max)
    , radiusCurve_(std::make_unique<Plot>(curve))
    , valid_(true)
{
    buildRadiusFactory();
}

RadiusShape::RadiusShape(EmitterGuide& guide, int level, bool circle, Sl::Loader& loader)
    : ValuesBase(guide, level, loader)
    , circle_(circle)
{
    loadBody(loader);
}

// Data stored bare has no base part to read, so the dimension count is set to 3 here instead of
// coming from the loader.
RadiusShape::RadiusShape(EmitterGuide& guide, int level, bool circle, Sl::Loader& loader, StoredBare)
    : ValuesBase(guide, level, 3)
    , circle_(circle)
{
    loadBody(loader);
}

RadiusShape::~RadiusShape() = default;

// The radius fields must be set before this call, because the factory's defaults are computed from
// them here: with 100 and 150, the range default is 100 to 150 and the curve default runs linearly
// between them. Both lambdas capture this, so the shape must stay at its address for as long as
// the factory may call them.
void RadiusShape::buildRadiusFactory()
{
    radiusFactory_ = ValueFactory::make(guide(), RadiusLevel, RadiusDefaultKind, glm::vec3(radiusFixed_),
                                        sameRanges(radiusMin_, radiusMax_),
                                        sameCurves(linearCurve(radiusMin_, radiusMax_)), straightPath());
    // A fixed radius is written into the block's "radius"; any other kind is linked into its input.
    radiusFactory_->setBinding([this] { return randomVecBlockId_; }, BlockFuncRandomVec::RadiusKey,
                               [this]() -> std::unique_ptr<PropChangerBase> {
                                   // The block is looked up on each call rather than captured, so
                                   // an id assigned or replaced after the factory was built still
                                   // resolves. A missing block gives a null changer.
                                   BlockFuncRandomVec* block =
                                       findBlock<BlockFuncRandomVec>(guide(), randomVecBlockId_);
                                   if (!block) {
                                       return nullptr;
                                   }
                                   // The setter keeps a raw block pointer, so the changer must not
                                   // outlive the block.
                                   auto setter = [block](const boost::optional<float>& value) {
                                       block->setRadius(value);
                                   };
                                   return std::make_unique<PropChangerFunc<float, decltype(setter)>>(
                                       block->radiusProp(), setter);
                               });
}

void RadiusShape::createOwnBlocks()
{
    auto randomVec = BlockFuncRandomVec::create(circle_ ? EnumVectorTypes::Vec2 : EnumVectorTypes::Vec3);
    randomVec->setRadiusExternal(true);
    randomVecBlockId_ = addPlacedBlock(guide(), std::move(randomVec));
    if (circle_) {
        convBlockId_ = addPlacedBlock(guide(), BlockFuncConv2to3::create());
    }
}

void RadiusShape::createInitialBlocks()
{
    // The vector block comes first so that randomVecBlockId_ is set before a MultiValue is made
    // from the factory whose binding reads that id.
    createOwnBlocks();
    radius_ = std::make_unique<MultiValue>(guide(), *radiusFactory_, 1);
}

void RadiusShape::createBlocks()
{
    createOwnBlocks();
    if (radius_) {
        radius_->createBlocks();
    }
}

void RadiusShape::readFromEmitter()
{
    // The flag drops first, so each early return below leaves the shape invalid.
    valid_ = false;
    if (!radius_) {
        return;
    }
    radius_->readFromEmitter();
    if (!radius_->isValid()) {
        return;
    }
    const BlockFuncRandomVec* block = findBlock<BlockFuncRandomVec>(guide(), randomVecBlockId_);
    if (!block) {
        return;
    }
    if (!circle_) {
        valid_ = block->type() == EnumVectorTypes::Vec3;
        return;
    }
    // A circle needs both a Vec2 block and an intact link into the converter; a Vec3 block, or a
    // Vec2 block whose link was removed, fails the check.
    valid_ = block->type() == EnumVectorTypes::Vec2 &&
        blocksLinked<BlockFuncRandomVec, BlockFuncConv2to3>(guide(), randomVecBlockId_, BlockFuncRandomVec::OutputKey,
                                                            convBlockId_, BlockFuncConv2to3::InputKey);
}

void RadiusShape::writeToEmitter()
{
    if (!valid_ || !radius_) {
        return;
    }
    radius_->writeToEmitter();
    if (circle_) {
        linkBlocks<BlockFuncRandomVec, BlockFuncConv2to3>(guide(), randomVecBlockId_, BlockFuncRandomVec::OutputKey,
                                                          convBlockId_, BlockFuncConv2to3::InputKey);
    }
}

void RadiusShape::removeBlocks()
{
    if (!valid_) {
        return;
    }
    if (radius_) {
        radius_->removeBlocks();
    }
    removeBlock<BlockFuncRandomVec>(guide(), randomVecBlockId_);
    if (circle_) {
        removeBlock<BlockFuncConv2to3>(guide(), convBlockId_);
    }
}

boost::optional<ConnectorRef> RadiusShape::outputConnector() const
{
    if (!valid_) {
        return boost::none;
    }
    // The circle's vector block yields only two components, so its three-component output has to
    // come from the converter.
    if (circle_) {
        const BlockFuncConv2to3* block = findBlock<BlockFuncConv2to3>(guide(), convBlockId_);
        return block ? block->findConnectorRef(BlockFuncConv2to3::OutputKey) : boost::none;
    }
    const BlockFuncRandomVec* block = findBlock<BlockFuncRandomVec>(guide(), randomVecBlockId_);
    return block ? block->findConnectorRef(BlockFuncRandomVec::OutputKey) : boost::none;
}

void RadiusShape::syncReflection(const Base& source)
{
    ValuesBase::syncReflection(source);
    const auto& other = static_cast<const RadiusShape&>(source);
    radiusFixed_ = other.radiusFixed_;
    radiusMin_ = other.radiusMin_;
    radiusMax_ = other.radiusMax_;
    if (other.radiusCurve_) {
        radiusCurve_ = std::make_unique<Plot>(*other.radiusCurve_);
    }
    // A shape made with SyncTag arrives here without a factory. It is built after the defaults are
    // copied, since it reads them, and before syncPart, which dereferences it.
    if (!radiusFactory_) {
        buildRadiusFactory();
    }
    valid_ = other.valid_;
    // Ids are mapped only for a valid source; an invalid one leaves the ids held here as they
    // were.
    if (valid_) {
        randomVecBlockId_ = guide().counterpartBlockId(other.guide(), other.randomVecBlockId_);
        if (circle_) {
            convBlockId_ = guide().counterpartBlockId(other.guide(), other.convBlockId_);
        }
    }
    syncPart(radius_, other.radius_.get(), *radiusFactory_);
}

void RadiusShape::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, radius_);
}

// The order must match loadBody field by field. circle_ is not written, so the loading side has to
// be constructed with the same flag, or the optional converter id would be skipped or read where
// there is none.
void RadiusShape::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, RadiusShapeRevision);
    saver.writeFloat(nullptr, radiusFixed_);
    saver.writeFloat(nullptr, radiusMin_);
    saver.writeFloat(nullptr, radiusMax_);
    savePlot(nullptr, saver, radiusCurve_ ? *radiusCurve_ : Plot());
    radius_->save(saver);
    saver.writeBool("valid", valid_);
    Sl::saveUuid(nullptr, saver, randomVecBlockId_);
    if (circle_) {
        Sl::saveUuid(nullptr, saver, convBlockId_);
    }
}

void RadiusShape::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, RadiusShapeRevision);
    if (group.version >= 1) {
        loader.readFloat(&radiusFixed_);
        loader.readFloat(&radiusMin_);
        loader.readFloat(&radiusMax_);
        radiusCurve_ = std::make_unique<Plot>();
        loadPlot(loader, *radiusCurve_);
        buildRadiusFactory();
        radius_ = std::make_unique<MultiValue>(guide(), *radiusFactory_, loader);
    } else {
        radiusFixed_ = OldRadiusFixed;
        radiusMin_ = OldRadiusMin;
        radiusMax_ = OldRadiusMax;
        radiusCurve_ = std::make_unique<Plot>(oldRadiusCurve());
        buildRadiusFactory();
        // Revision 0 holds a single radius value, so the factory loads it and MultiValue wraps it;
        // from revision 1 on, MultiValue reads itself. Either way the factory has to exist first.
        radius_ = std::make_unique<MultiValue>(guide(), *radiusFactory_, radiusFactory_->load(loader));
    }
    loader.readBool(&valid_);
    Sl::loadUuid(loader, randomVecBlockId_);
    if (circle_) {
        Sl::loadUuid(loader, convBlockId_);
    }
}

template <bool Circle>
RoundShape<Circle>::RoundShape(EmitterGuide& guide, int level, SyncTag)
    : RadiusShape(guide, level, Circle, SyncTag{})
{
}

template <bool Circle>
RoundShape<Circle>::RoundShape(EmitterGuide& guide, int level, Sl::Loader& loader)
    : RadiusShape(guide, level, Circle, loader)
{
}

template <bool Circle>
RoundShape<Circle>::RoundShape(EmitterGuide& guide, int level, Sl::Loader& loader, StoredBare)
    : RadiusShape(guide, level, Circle, loader, StoredBare{})
{
}

template <bool Circle>
RoundShape<Circle>::RoundShape(EmitterGuide& guide, int level, float fixed, float min, float max, const Plot& curve)
    : RadiusShape(guide, level, Circle, fixed, min, max, curve)
{
}

template <bool Circle>
std::unique_ptr<RoundShape<Circle>> RoundShape<Circle>::create(EmitterGuide& guide, int level, float fixed, float min,
                                                               float max, const Plot& curve)
{
    std::unique_ptr<RoundShape> shape(new RoundShape(guide, level, fixed, min, max, curve));
    shape->createInitialBlocks();
    return shape;
}

template <bool Circle>
std::unique_ptr<Value::ValuesBase>
RoundShape<Circle>::createEmpty(EmitterGuide& guide, const boost::optional<ValueBinding>& /*binding*/) const
{
    return std::make_unique<RoundShape>(guide, level(), SyncTag{});
}

// The template members are defined in this source file, so these instantiations make them
// available to other translation units: false gives the Vec3 shape, true the Vec2 shape with its
// converter.
template class RoundShape<false>;
template class RoundShape<true>;

} // namespace Plm::Eg

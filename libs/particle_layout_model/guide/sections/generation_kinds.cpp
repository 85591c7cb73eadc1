/*
 * Implements the six generation kinds with one template, in which KindTraits supplies the numbers,
 * the bound property and the extra block setup. A kind owns the id of its generator block, a
 * factory and one parameter made through that factory. The factory's binding finds the block by
 * blockId_ when it is called, so the id links the parameter to the emitter. New and restored kinds
 * create blocks, while loading keeps the stored id and syncing maps the source's id to this guide.
 * Reading settles validity, and an invalid kind is not written back.
 */
#include "particle_layout_model/guide/sections/generation_kinds.h"

#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/props/prop_changer.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <boost/uuid/nil_generator.hpp>

namespace Plm::Eg {

namespace {

// From revision 1 on, the parameter is read with the last argument of loadMultiValue set to true;
// revision 0 passes false.
constexpr uint32_t BodyRevision = 1;
// The generation parameters are evaluated once per emission.
constexpr int32_t Level = 1;
constexpr ValueKind DefaultKind = ValueKind::Fixed;

// Per kind: the first value of the bound property in a new block, the parameter's fixed default
// and random range, and the bound property with its setter.
template <typename Kind>
struct KindTraits;

// Here the two defaults differ: a new block starts at 50 while the parameter's fixed default is 5.
// In the other five kinds both numbers are equal.
template <>
struct KindTraits<GenerationPeriodic> {
    static constexpr float NewBlock = 50.0f;
    static constexpr float Fixed = 5.0f;
    static constexpr float RandomMax = 1.0f;
    static PropBaseTyped<float>& prop(BlockGenPeriodic& b) { return b.fixedRateProp(); }
    static void set(BlockGenPeriodic& b, const boost::optional<float>& v) { b.setFixedRate(v); }
    // Empty, but needed: createGeneratorBlock calls initBlock for whichever kind it is compiled
    // with.
    static void initBlock(BlockGenPeriodic& /*b*/) {}
};

template <>
struct KindTraits<GenerationDistance> {
    static constexpr float NewBlock = 5.0f;
    static constexpr float Fixed = 5.0f;
    static constexpr float RandomMax = 1.0f;
    static PropBaseTyped<float>& prop(BlockGenDistance& b) { return b.distanceProp(); }
    static void set(BlockGenDistance& b, const boost::optional<float>& v) { b.setDistance(v); }
    static void initBlock(BlockGenDistance& /*b*/) {}
};

template <>
struct KindTraits<GenerationApproxRate> {
    static constexpr float NewBlock = 50.0f;
    static constexpr float Fixed = 50.0f;
    static constexpr float RandomMax = 100.0f;
    static PropBaseTyped<float>& prop(BlockGenApproxRate& b) { return b.fixedRateProp(); }
    static void set(BlockGenApproxRate& b, const boost::optional<float>& v) { b.setFixedRate(v); }
    static void initBlock(BlockGenApproxRate& /*b*/) {}
};

template <>
struct KindTraits<GenerationApproxDistance> {
    static constexpr float NewBlock = 1000.0f;
    static constexpr float Fixed = 1000.0f;
    static constexpr float RandomMax = 10000.0f;
    static PropBaseTyped<float>& prop(BlockGenApproxDistance& b) { return b.distanceProp(); }
    static void set(BlockGenApproxDistance& b, const boost::optional<float>& v) { b.setDistance(v); }
    static void initBlock(BlockGenApproxDistance& /*b*/) {}
};

template <>
struct KindTraits<GenerationEvenPeriodic> {
    static constexpr float NewBlock = 50.0f;
    static constexpr float Fixed = 50.0f;
    static constexpr float RandomMax = 100.0f;
    static PropBaseTyped<float>& prop(BlockGenEvenPeriodic& b) { return b.fixedRateProp(); }
    static void set(BlockGenEvenPeriodic& b, const boost::optional<float>& v) { b.setFixedRate(v); }
    static void initBlock(BlockGenEvenPeriodic& /*b*/) {}
};

template <>
struct KindTraits<GenerationApproxManual> {
    static constexpr float NewBlock = 0.0f;
    static constexpr float Fixed = 0.0f;
    static constexpr float RandomMax = 10.0f;
    static PropBaseTyped<float>& prop(BlockGenApproxManual& b) { return b.startTimeProp(); }
    static void set(BlockGenApproxManual& b, const boost::optional<float>& v) { b.setStartTime(v); }
    // One working period of a second, looped, with two shots of half the capacity.
    static void initBlock(BlockGenApproxManual& b)
    {
        b.setPeriodLength(1.0f);
        b.setPeriodsInterval(0.0f);
        b.setLooped(true);
        // The key count comes before the keys are filled, so that indexes 0 and 1 are within it.
        b.setNumKeys(2u);
        b.setKeyTime(0, 0.0f);
        b.setKeyValue(0, 50.0f);
        b.setKeyTime(1, 1.0f);
        b.setKeyValue(1, 50.0f);
    }
};

} // namespace

template <typename Kind, typename BlockT>
GenerationKind<Kind, BlockT>::GenerationKind(EmitterGuide& guide)
    : GenerationBase(guide)
    , valid_(true)
{
    // The block comes first so that blockId_ already names it when the parameter is built from the
    // factory, whose binding looks the block up by that id.
    createGeneratorBlock();
    initFactory();
    value_ = std::make_unique<MultiValue>(guide, *factory_, uint8_t{1});
}

template <typename Kind, typename BlockT>
GenerationKind<Kind, BlockT>::GenerationKind(EmitterGuide& guide, SyncTag)
    : GenerationBase(guide)
{
    // The factory is made even for an empty object, because syncReflection and loadBody both
    // dereference it to build the parameter.
    initFactory();
}

// Starts as empty as the SyncTag form; loadAndRebuild then supplies the body and the blocks.
template <typename Kind, typename BlockT>
GenerationKind<Kind, BlockT>::GenerationKind(EmitterGuide& guide, RestoreTag)
    : GenerationKind(guide, SyncTag{})
{
}

template <typename Kind, typename BlockT>
GenerationKind<Kind, BlockT>::GenerationKind(EmitterGuide& guide, Sl::Loader& loader)
    : GenerationBase(guide)
{
    // Must precede loadBody, which reads the parameter through the factory. No block is created
    // here: the stored id is kept as the reference to the generator block.
    initFactory();
    loadBody(loader);
}

template <typename Kind, typename BlockT>
GenerationKind<Kind, BlockT>::~GenerationKind()
{
    // The parameter's values hold the factory's binding, which refers to this object.
    value_.reset();
    factory_.reset();
}

template <typename Kind, typename BlockT>
void GenerationKind<Kind, BlockT>::initFactory()
{
    using Traits = KindTraits<Kind>;
    // The fixed default fills all three components with the same number, for example 1000, 1000,
    // 1000 for the approximate distance, whose random range runs from 0 to 10000.
    factory_ = ValueFactory::make(guide(), Level, DefaultKind, glm::vec3(Traits::Fixed),
                                  sameRanges(0.0f, Traits::RandomMax), sameCurves(linearCurve(0.0f, 1.0f)),
                                  straightPath());
    // Both callbacks capture this object and read blockId_ when called, so they follow an id
    // changed by a rebuild, a sync or clearBlockIds. The object must therefore stay at its address
    // while the factory or its values are in use.
    factory_->setBinding([this] { return blockId_; }, 0, [this]() -> std::unique_ptr<PropChangerBase> {
        auto* block = findBlock<BlockT>(guide(), blockId_);
        if (!block) {
            return nullptr;
        }
        // The setter keeps a plain pointer to the block, so a changer must not be used after that
        // block is gone; ask the binding for a new one instead.
        return makePropChanger(Traits::prop(*block),
                               [block](const boost::optional<float>& v) { Traits::set(*block, v); });
    });
}

template <typename Kind, typename BlockT>
void GenerationKind<Kind, BlockT>::createGeneratorBlock()
{
    using Traits = KindTraits<Kind>;
    auto block = BlockT::create();
    // The block is set up while it is still owned here, since addBlock takes the ownership and
    // leaves just the id.
    Traits::set(*block, Traits::NewBlock);
    Traits::initBlock(*block);
    blockId_ = addBlock(guide(), std::move(block));
}

template <typename Kind, typename BlockT>
void GenerationKind<Kind, BlockT>::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, BodyRevision);
    // Reads in the order save writes: validity, block id, parameter.
    loader.readBool(&valid_);
    Sl::loadUuid(loader, blockId_);
    value_ = loadMultiValue(*factory_, loader, group.version >= 1);
}

template <typename Kind, typename BlockT>
void GenerationKind<Kind, BlockT>::loadAndRebuild(Sl::Loader& loader)
{
    // The order matters: loadBody brings in the id stored with the body, createGeneratorBlock
    // replaces it with the id of the new block, and the parameter's blocks are then built with the
    // binding already on the new id. Creating the block first would let the stored id overwrite
    // the new one.
    loadBody(loader);
    createGeneratorBlock();
    value_->createBlocks();
}

template <typename Kind, typename BlockT>
void GenerationKind<Kind, BlockT>::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, BodyRevision);
    saver.writeBool(nullptr, valid_);
    Sl::saveUuid(nullptr, saver, blockId_);
    value_->save(saver);
}

template <typename Kind, typename BlockT>
void GenerationKind<Kind, BlockT>::readFromEmitter()
{
    // Cleared first, so the early return for a kind with no parameter leaves it invalid.
    valid_ = false;
    if (!value_) {
        return;
    }
    value_->readFromEmitter();
    // A valid parameter is not enough: the generator block it drives must also still be found in
    // the guide.
    valid_ = value_->isValid() && findBlock(guide(), blockId_) != nullptr;
}

template <typename Kind, typename BlockT>
void GenerationKind<Kind, BlockT>::writeToEmitter()
{
    // An invalid kind writes nothing, so a failed read does not lead to its old parameter being
    // written over the emitter.
    if (valid_ && value_) {
        value_->writeToEmitter();
    }
}

template <typename Kind, typename BlockT>
void GenerationKind<Kind, BlockT>::removeBlocks()
{
    // The parameter's blocks go before the generator block they are bound to. Validity is not
    // asked, so an invalid kind can be cleaned up too.
    if (value_) {
        value_->removeBlocks();
    }
    removeBlock(guide(), blockId_);
}

template <typename Kind, typename BlockT>
boost::optional<ConnectorRef> GenerationKind<Kind, BlockT>::outputConnector() const
{
    // The connector comes from the parameter and not from the generator block; without a parameter
    // there is none.
    return value_ ? value_->outputConnector() : boost::none;
}

template <typename Kind, typename BlockT>
void GenerationKind<Kind, BlockT>::syncReflection(const Base& source)
{
    // The cast is unchecked, so the source must be the same kind. Generation::syncReflection
    // prepares this with createEmpty, called on the source's own kind.
    const auto& other = static_cast<const GenerationKind&>(source);
    valid_ = other.valid_;
    if (valid_) {
        // Block ids belong to one guide, so the source's id is translated to its counterpart here.
        // For an invalid source the present id is left alone.
        blockId_ = guide().counterpartBlockId(other.guide(), other.blockId_);
    }
    // Passes this object's own factory, so that the parameter is bound to this guide's block and
    // not to the source's.
    syncPart(value_, other.value_.get(), *factory_);
}

template <typename Kind, typename BlockT>
void GenerationKind<Kind, BlockT>::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, value_);
}

template <typename Kind, typename BlockT>
void GenerationKind<Kind, BlockT>::clearBlockIds()
{
    // The binding reads this field when called, so it sees the nil id at once, with no need to
    // rebuild the factory.
    blockId_ = boost::uuids::nil_uuid();
    if (value_) {
        value_->clearBlockIds();
    }
}

template <typename Kind, typename BlockT>
std::unique_ptr<GenerationBase> GenerationKind<Kind, BlockT>::createEmpty(EmitterGuide& guide) const
{
    return std::make_unique<Kind>(guide, SyncTag{});
}

// The member definitions are visible in this source file alone, so a kind used elsewhere needs its
// instantiation here. A new kind also needs a KindTraits specialisation above this point and a
// case in the switch of the generation section.
template class GenerationKind<GenerationPeriodic, BlockGenPeriodic>;
template class GenerationKind<GenerationDistance, BlockGenDistance>;
template class GenerationKind<GenerationApproxRate, BlockGenApproxRate>;
template class GenerationKind<GenerationApproxDistance, BlockGenApproxDistance>;
template class GenerationKind<GenerationEvenPeriodic, BlockGenEvenPeriodic>;
template class GenerationKind<GenerationApproxManual, BlockGenApproxManual>;

} // namespace Plm::Eg

/*
 * Supplies what lies between the starting size and the quads: either a plain pass-through or the
 * product of the size and a multiplier value, computed by an expression block. Both classes hold a
 * pointer to the size section and ask it for its output when they need it, so the section has to
 * outlive them. The multiplier's product block is made before its two links, which come only with
 * writing, and reading checks the block's expression, input types and links. A change restored
 * from the cache gets new blocks, while a loaded one keeps its stored block id.
 */
#include "particle_layout_model/guide/sections/size_change.h"

#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/sections/size.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

namespace Plm::Eg {

namespace {

constexpr uint32_t GraphBodyRevision = 1;
// The first stored revision holding the multiplier as a value list.
constexpr uint32_t MultiValueRevision = 1;
constexpr const char* ProductExpression = "a * b";

EnumConnectorType productInputType(uint8_t n)
{
    // One component means float and any other count vec2, matching the two size inputs of the
    // quads.
    return n == 1 ? EnumConnectorType::Float : EnumConnectorType::Vec2;
}

} // namespace

SizeChangeBase::SizeChangeBase(EmitterGuide& guide, uint8_t n)
    : BaseDimensions(guide, n)
{
}

SizeChangeBase::SizeChangeBase(EmitterGuide& guide, Sl::Loader& loader)
    : BaseDimensions(guide, loader)
{
}

SizeChangeBase::SizeChangeBase(EmitterGuide& guide)
    : BaseDimensions(guide, 1)
{
}

void SizeChangeBase::loadDimensions(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    uint8_t n = 0;
    loader.readUInt8(&n);
    storeDimensions(n);
}

// None.

ChangeNone::ChangeNone(EmitterGuide& guide, Size& size, uint8_t n)
    : SizeChangeBase(guide, n)
    , size_(&size)
{
}

ChangeNone::ChangeNone(EmitterGuide& guide, Size& size, Sl::Loader& loader)
    : SizeChangeBase(guide, loader)
    , size_(&size)
{
}

ChangeNone::ChangeNone(EmitterGuide& guide, Size& size, SyncTag)
    : SizeChangeBase(guide)
    , size_(&size)
{
}

ChangeNone::ChangeNone(EmitterGuide& guide, Size& size, RestoreTag)
    : ChangeNone(guide, size, SyncTag{})
{
}

boost::optional<ConnectorRef> ChangeNone::outputConnector() const
{
    return size_->outputConnector();
}

std::unique_ptr<SizeChangeBase> ChangeNone::createEmpty(EmitterGuide& guide, Size& size) const
{
    return std::make_unique<ChangeNone>(guide, size, SyncTag{});
}

void ChangeNone::loadAndRebuild(Sl::Loader& loader)
{
    // saveBody writes nothing for this class, so the count group is the whole body.
    loadDimensions(loader);
}

// Multiplier.

SizeChangeGraph::SizeChangeGraph(EmitterGuide& guide, Size& size, uint8_t n)
    : SizeChangeBase(guide, n)
    , size_(&size)
    , factory_(createFactory(guide))
{
    multiplier_ = std::make_unique<MultiValue>(guide, *factory_, n);
    // Over particle life needs the guide's single max-life terminator; without one the multiplier
    // starts as the first kind it may take rather than as a value that cannot be realised.
    Value& value = multiplier_->valueAt(0);
    if (!value.isKindAllowed(value.kind())) {
        const std::vector<ValueKind> allowed = value.allowedKinds();
        // With no allowed kind the value keeps the one it has, since front() on an empty vector is
        // undefined.
        if (!allowed.empty()) {
            value.setKind(allowed.front());
        }
    }
    createProductBlock(n);
}

SizeChangeGraph::SizeChangeGraph(EmitterGuide& guide, Size& size, Sl::Loader& loader)
    : SizeChangeBase(guide, loader)
    , size_(&size)
    , factory_(createFactory(guide))
{
    // The base constructor has consumed the count group by now, so the stream stands at the body.
    // No block is made here: the id in the body is taken over as stored.
    loadBody(loader);
}

SizeChangeGraph::SizeChangeGraph(EmitterGuide& guide, Size& size, SyncTag)
    : SizeChangeBase(guide)
    , size_(&size)
    , factory_(createFactory(guide))
{
}

SizeChangeGraph::SizeChangeGraph(EmitterGuide& guide, Size& size, RestoreTag)
    : SizeChangeGraph(guide, size, SyncTag{})
{
}

SizeChangeGraph::~SizeChangeGraph() = default;

std::unique_ptr<ValueFactory> SizeChangeGraph::createFactory(EmitterGuide& guide)
{
    // The size shrinks from full to nothing over the particle's life.
    auto factory = ValueFactory::make(guide, 10, ValueKind::OverParticleLife, glm::vec3(1.0f), sameRanges(0.0f, 1.0f),
                                      sameCurves(linearCurve(1.0f, 0.0f)), straightPath());
    factory->setName("Size mult.", false);
    return factory;
}

void SizeChangeGraph::createProductBlock(uint8_t n)
{
    auto block = BlockFuncExpression::create();
    block->setNumInputs(2u);
    // Input index 0 has connector key 1 and index 1 has key 2, as key 0 is the output; so the size
    // arrives at "a" and the multiplier at "b".
    block->setInputName(0, std::string("a"));
    block->setInputName(1, std::string("b"));
    block->setInputType(0, productInputType(n));
    block->setInputType(1, productInputType(n));
    block->setExpression(std::string(ProductExpression));
    productBlockId_ = addPlacedBlock(guide(), std::move(block));
}

void SizeChangeGraph::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, GraphBodyRevision);
    loader.readBool(&valid_);
    Sl::loadUuid(loader, productBlockId_);
    multiplier_ = loadMultiValue(*factory_, loader, group.version >= MultiValueRevision);
}

void SizeChangeGraph::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, GraphBodyRevision);
    saver.writeBool(nullptr, valid_);
    Sl::saveUuid(nullptr, saver, productBlockId_);
    multiplier_->save(saver);
}

void SizeChangeGraph::loadAndRebuild(Sl::Loader& loader)
{
    loadDimensions(loader);
    loadBody(loader);
    // Replaces the product block id that loadBody has just read: that block was removed when the
    // change was cached, so a new one is made for the restored count. The two links come later,
    // from writeToEmitter.
    createProductBlock(dimensions());
    multiplier_->createBlocks();
}

void SizeChangeGraph::readFromEmitter()
{
    valid_ = false;
    if (!multiplier_) {
        return;
    }
    multiplier_->readFromEmitter();
    const auto multiplierOutput = multiplier_->outputConnector();
    if (!multiplier_->isValid() || !multiplierOutput) {
        return;
    }
    const auto* product = findBlock<const BlockFuncExpression>(guide(), productBlockId_);
    const auto sizeOutput = size_->outputConnector();
    if (!product || !sizeOutput) {
        return;
    }
    // The expression is compared as text, so "a*b" without the spaces already makes the change
    // invalid. Float inputs where the count is 2 fail here too.
    const EnumConnectorType type = productInputType(dimensions());
    if (product->numInputs() != 2 || product->inputType(0) != type || product->inputType(1) != type ||
        product->expression() != ProductExpression) {
        return;
    }
    valid_ = linkedInto(guide(), sizeOutput, product, SizeInputKey) &&
        linkedInto(guide(), multiplierOutput, product, MultiplierInputKey);
}

void SizeChangeGraph::writeToEmitter()
{
    if (!valid_ || !multiplier_) {
        return;
    }
    multiplier_->writeToEmitter();
    const Block* product = findBlock(guide(), productBlockId_);
    linkInto(guide(), size_->outputConnector(), product, SizeInputKey);
    linkInto(guide(), multiplier_->outputConnector(), product, MultiplierInputKey);
}

void SizeChangeGraph::removeBlocks()
{
    if (multiplier_) {
        multiplier_->removeBlocks();
    }
    removeBlock(guide(), productBlockId_);
}

boost::optional<ConnectorRef> SizeChangeGraph::outputConnector() const
{
    // Without this check a product block with broken links could still be passed on as the size.
    if (!valid_) {
        return boost::none;
    }
    return outputOf(findBlock<const BlockFuncExpression>(guide(), productBlockId_), OutputKey);
}

void SizeChangeGraph::syncReflection(const Base& source)
{
    const auto& other = static_cast<const SizeChangeGraph&>(source);
    SizeChangeBase::syncReflection(source);
    valid_ = other.valid_;
    // For an invalid source the own id stays as it is, since the source's block may be missing and
    // have no counterpart here.
    if (valid_) {
        productBlockId_ = guide().counterpartBlockId(other.guide(), other.productBlockId_);
    }
    syncPart(multiplier_, other.multiplier_.get(), *factory_);
}

void SizeChangeGraph::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, multiplier_);
}

void SizeChangeGraph::clearBlockIds()
{
    // Only the ids are forgotten; unlike removeBlocks this leaves the blocks in the emitter.
    productBlockId_ = boost::uuids::uuid{};
    if (multiplier_) {
        multiplier_->clearBlockIds();
    }
}

void SizeChangeGraph::reshape(uint8_t n)
{
    // Compares with the count the object still holds, so this has to run before the base takes n;
    // otherwise it returns here with a block of the old input type.
    if (n == dimensions()) {
        return;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    if (multiplier_) {
        multiplier_->setDimensions(n);
    }
    // Removal has to come first, because createProductBlock overwrites the only id by which the
    // old block can be found. The new block comes without links; writeToEmitter makes them.
    removeBlock(guide(), productBlockId_);
    createProductBlock(n);
}

std::unique_ptr<SizeChangeBase> SizeChangeGraph::createEmpty(EmitterGuide& guide, Size& size) const
{
    return std::make_unique<SizeChangeGraph>(guide, size, SyncTag{});
}

} // namespace Plm::Eg

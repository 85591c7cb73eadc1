/*
 * Produces random values with one random block per range and, for two or three components, a
 * further block that composes their outputs into a vector. ranges_ and randomBlockIds_ run in
 * parallel by index, so an edit to bound i reaches the block at i. Creating blocks only adds them,
 * and writeToEmitter links them afterwards. readFromEmitter pulls the bounds back, checks that
 * blocks and links are intact and leaves the result in valid_. Bounds are held as Refl, which can
 * carry an override that a reset drops again.
 */
#include "particle_layout_model/guide/values/random.h"

#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace Plm::Eg {

namespace {

// A static instance lets minRefl and maxRefl return a reference that stays valid even for an index
// past the end.
const Refl<float>& emptyRefl()
{
    static const Refl<float> empty;
    return empty;
}

} // namespace

// Random blocks are made per entry in ranges, while n only picks the composing block, so a full
// three-component value needs three ranges along with n = 3.
Value::Random::Random(EmitterGuide& guide, int level, uint8_t n, const std::vector<std::pair<float, float>>& ranges)
    : ValuesBase(guide, level, n)
{
    for (const auto& [min, max] : ranges) {
        ranges_.push_back({Refl<float>(min), Refl<float>(max)});
    }
    createBlocksFor(n);
}

Value::Random::Random(EmitterGuide& guide, int level, Sl::Loader& loader)
    : ValuesBase(guide, level, loader)
{
    Sl::LoaderGroup group(loader, 8);
    loader.readBool(&valid_);
    {
        Sl::LoaderGroup ids(loader, 0);
        uint32_t count = 0;
        loader.readUInt32(&count);
        for (uint32_t i = 0; i < count; ++i) {
            Uuid id{};
            Sl::loadUuid(loader, id);
            randomBlockIds_.push_back(id);
        }
    }
    {
        Sl::LoaderGroup compose(loader, 0);
        bool present = false;
        loader.readBool(&present);
        if (present) {
            Uuid id{};
            Sl::loadUuid(loader, id);
            composeBlockId_ = id;
        }
    }
    Sl::LoaderGroup list(loader, 0);
    uint32_t count = 0;
    loader.readUInt32(&count);
    for (uint32_t i = 0; i < count; ++i) {
        Sl::LoaderGroup rangeGroup(loader, 0);
        Range range;
        // Revisions 0 and 1 stored a range as two plain floats, which are wrapped in fresh Refl
        // objects here. From revision 2 on, each bound is loaded as a Refl.
        if (group.version < 2) {
            float min = 0.0f;
            float max = 0.0f;
            loader.readFloat(&min);
            loader.readFloat(&max);
            range = {Refl<float>(min), Refl<float>(max)};
        } else {
            loadRefl(loader, range.min);
            loadRefl(loader, range.max);
        }
        ranges_.push_back(std::move(range));
    }
}

Value::Random::Random(EmitterGuide& guide, int level, SyncTag)
    : ValuesBase(guide, level)
    , valid_(false)
{
}

Value::Random::~Random() = default;

float Value::Random::minValue(size_t i) const
{
    return minRefl(i).effective();
}

float Value::Random::maxValue(size_t i) const
{
    return maxRefl(i).effective();
}

const Refl<float>& Value::Random::minRefl(size_t i) const
{
    return i < ranges_.size() ? ranges_[i].min : emptyRefl();
}

const Refl<float>& Value::Random::maxRefl(size_t i) const
{
    return i < ranges_.size() ? ranges_[i].max : emptyRefl();
}

bool Value::Random::setMin(size_t i, float x)
{
    return setBound(i, x, false);
}

bool Value::Random::setMax(size_t i, float x)
{
    return setBound(i, x, true);
}

void Value::Random::resetMin(size_t i)
{
    resetBound(i, false);
}

void Value::Random::resetMax(size_t i)
{
    resetBound(i, true);
}

// Returns true only when the bound changes. An index past the ranges, or a value equal to the
// effective one, does nothing: with a range of 2 to 5, setMax(0, 5) returns false, while setMax(0,
// 7) stores an override of 7, passes 7 to the block as its end and returns true.
bool Value::Random::setBound(size_t i, float x, bool isMax)
{
    if (i >= ranges_.size()) {
        return false;
    }
    Refl<float>& bound = isMax ? ranges_[i].max : ranges_[i].min;
    if (x == bound.effective()) {
        return false;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    bound.setOverride(x);
    if (i < randomBlockIds_.size()) {
        if (auto* block = findBlock<BlockFuncRandom>(guide(), randomBlockIds_[i])) {
            isMax ? block->setEnd(x) : block->setStart(x);
        }
    }
    return true;
}

void Value::Random::resetBound(size_t i, bool isMax)
{
    if (i >= ranges_.size()) {
        return;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    (isMax ? ranges_[i].max : ranges_[i].min).resetOverride();
    if (i < randomBlockIds_.size()) {
        if (auto* block = findBlock<BlockFuncRandom>(guide(), randomBlockIds_[i])) {
            // The block is given none here, not the number the Refl falls back to.
            isMax ? block->setEnd(boost::none) : block->setStart(boost::none);
        }
    }
}

// New ids are appended to randomBlockIds_, so a caller holding old ids must clear them first, or
// the indices would stop matching ranges_.
void Value::Random::createBlocksFor(uint8_t n)
{
    for (const Range& range : ranges_) {
        std::unique_ptr<BlockFuncRandom> block = BlockFuncRandom::create();
        block->setStart(range.min.effective());
        block->setEnd(range.max.effective());
        randomBlockIds_.push_back(addPlacedBlock(guide(), std::move(block)));
    }
    // Any other component count gets no composing block, and outputConnector then takes the first
    // random block's output.
    if (n != 2 && n != 3) {
        return;
    }
    std::unique_ptr<BlockFunc> compose;
    if (n == 2) {
        auto block = BlockFuncDistrib<glm::vec2>::create();
        for (unsigned int i = 0; i < block->numComponents(); ++i) {
            block->component(i).setExternal(true);
        }
        compose = std::move(block);
    } else {
        auto block = BlockFuncDistrib<glm::vec3>::create();
        for (unsigned int i = 0; i < block->numComponents(); ++i) {
            block->component(i).setExternal(true);
        }
        compose = std::move(block);
    }
    composeBlockId_ = addPlacedBlock(guide(), std::move(compose));
}

void Value::Random::writeToEmitter()
{
    if (!valid_ || !composeBlockId_) {
        return;
    }
    Emitter& emitter = guide().emitter();
    const Block* compose = emitter.findBlock(*composeBlockId_);
    if (!compose) {
        return;
    }
    for (size_t i = 0; i < randomBlockIds_.size(); ++i) {
        const Block* random = emitter.findBlock(randomBlockIds_[i]);
        if (!random) {
            continue;
        }
        const boost::optional<ConnectorRef> output = random->findConnectorRef(BlockFuncRandom::OutputKey);
        // Component i sits at key i + 1 of the composing block: the first random output goes to
        // key 1, the third to key 3. readFromEmitter tests the same keys.
        const boost::optional<ConnectorRef> input = compose->findConnectorRef(static_cast<int32_t>(i + 1));
        if (output && input) {
            emitter.addLink({*output, *input});
        }
    }
}

void Value::Random::readFromEmitter()
{
    valid_ = false;
    const Emitter& emitter = guide().constEmitter();
    bool allFound = true;
    for (size_t i = 0; i < randomBlockIds_.size(); ++i) {
        const auto* block = dynamic_cast<const BlockFuncRandom*>(emitter.findBlock(randomBlockIds_[i]));
        if (!block) {
            // The loop carries on past a missing block so that the bounds of the remaining ones
            // are still read.
            allFound = false;
            continue;
        }
        if (i < ranges_.size()) {
            ranges_[i].min.readFrom(block->startProp());
            ranges_[i].max.readFrom(block->endProp());
        }
    }
    if (!composeBlockId_) {
        valid_ = allFound;
        return;
    }
    const Block* compose = emitter.findBlock(*composeBlockId_);
    // For three dimensions the composing block must have 4 connectors, three inputs and one
    // output. Returning when allFound is false also protects the loop below, which dereferences
    // each random block without a check.
    if (!compose || !allFound || compose->numConnectors() != uint32_t{dimensions()} + 1) {
        return;
    }
    for (size_t i = 0; i < randomBlockIds_.size(); ++i) {
        const Block* random = emitter.findBlock(randomBlockIds_[i]);
        if (!emitter.findLinkIndexBetween(*random, BlockFuncRandom::OutputKey, *compose, static_cast<int32_t>(i + 1))) {
            return;
        }
    }
    valid_ = true;
}

void Value::Random::removeBlocks()
{
    for (const Uuid& id : randomBlockIds_) {
        removeBlock<BlockFuncRandom>(guide(), id);
    }
    randomBlockIds_.clear();
    if (composeBlockId_) {
        removeBlock(guide(), *composeBlockId_);
    }
    composeBlockId_.reset();
}

boost::optional<ConnectorRef> Value::Random::outputConnector() const
{
    const Emitter& emitter = guide().constEmitter();
    if (composeBlockId_) {
        const Block* compose = emitter.findBlock(*composeBlockId_);
        // The key comes from the float instantiation although the block composes a vec2 or vec3,
        // so this relies on OutputKey being the same in each instantiation.
        return compose ? compose->findConnectorRef(BlockFuncDistrib<float>::OutputKey) : boost::none;
    }
    if (randomBlockIds_.empty()) {
        return boost::none;
    }
    const Block* random = emitter.findBlock(randomBlockIds_.front());
    return random ? random->findConnectorRef(BlockFuncRandom::OutputKey) : boost::none;
}

void Value::Random::syncReflection(const Base& source)
{
    const auto& other = static_cast<const Random&>(source);
    BaseDimensions::syncReflection(source);
    valid_ = other.valid_;
    randomBlockIds_.clear();
    for (const Uuid& id : other.randomBlockIds_) {
        // A counterpart is pushed even when it is nil, to keep the index in step with the range.
        // The composing id is dropped when nil instead, because its mere presence decides where
        // outputConnector looks.
        randomBlockIds_.push_back(guide().counterpartBlockId(other.guide(), id));
    }
    composeBlockId_.reset();
    if (other.composeBlockId_) {
        const Uuid counterpart = guide().counterpartBlockId(other.guide(), *other.composeBlockId_);
        if (!counterpart.is_nil()) {
            composeBlockId_ = counterpart;
        }
    }
    ranges_.resize(other.ranges_.size());
    for (size_t i = 0; i < ranges_.size(); ++i) {
        ranges_[i].min.reflectFrom(other.ranges_[i].min);
        ranges_[i].max.reflectFrom(other.ranges_[i].max);
    }
}

// Shrinking drops ranges from the end and growing repeats the last one: 0 to 1 and 2 to 5 reshaped
// to 3 gain a second 2 to 5, and reshaped to 1 keep only 0 to 1. With no range to copy, 0 to 1 is
// used.
void Value::Random::reshape(uint8_t n)
{
    if (n == dimensions()) {
        return;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    if (n < ranges_.size()) {
        ranges_.resize(n);
    }
    while (ranges_.size() < n) {
        ranges_.push_back(ranges_.empty() ? Range{Refl<float>(0.0f), Refl<float>(1.0f)} : ranges_.back());
    }
    // Removal has to come first, because it empties the id list that createBlocksFor appends to.
    // The new blocks stay unlinked until writeToEmitter runs.
    removeBlocks();
    createBlocksFor(n);
}

void Value::Random::saveBody(Sl::Saver& saver) const
{
    // The revision must stay at 2 or above while bounds are saved with saveRefl, because the
    // loader takes lower numbers to mean plain floats.
    Sl::SaverGroup group(saver, 8);
    saver.writeBool(nullptr, valid_);
    {
        Sl::SaverGroup ids(saver, 0);
        saver.writeUInt32("num_items", static_cast<uint32_t>(randomBlockIds_.size()));
        for (const Uuid& id : randomBlockIds_) {
            Sl::saveUuid(nullptr, saver, id);
        }
    }
    {
        Sl::SaverGroup compose(saver, 0);
        saver.writeBool(nullptr, composeBlockId_.has_value());
        if (composeBlockId_) {
            Sl::saveUuid(nullptr, saver, *composeBlockId_);
        }
    }
    Sl::SaverGroup list(saver, 0);
    saver.writeUInt32("num_items", static_cast<uint32_t>(ranges_.size()));
    for (const Range& range : ranges_) {
        Sl::SaverGroup rangeGroup(saver, 0);
        saveRefl(saver, "_1", range.min);
        saveRefl(saver, "_2", range.max);
    }
}

std::unique_ptr<Value::ValuesBase> Value::Random::createEmpty(EmitterGuide& guide,
                                                              const boost::optional<ValueBinding>& /*binding*/) const
{
    return std::make_unique<Random>(guide, level(), SyncTag{});
}

// The old ids are only forgotten here; deleting the blocks behind them is the job of removeBlocks.
void Value::Random::createBlocks()
{
    randomBlockIds_.clear();
    composeBlockId_.reset();
    createBlocksFor(dimensions());
}

} // namespace Plm::Eg

/*
 * Turns one input number into one to several component values by running it through a curves
 * block, and keeps the guide's copy of those curves in step with the emitter. GraphBase does the
 * shared work, while each kind supplies the input through createInputBefore or createInputAfter,
 * readInput, writeInput and removeInput. Blocks are created unlinked; writeToEmitter later links
 * input, optional shift expression and curves block in that order. readFromEmitter walks the same
 * chain and marks the value invalid when a piece does not match. The two free functions at the end
 * construct a kind, new or loaded, from a ValueKind.
 */
#include "particle_layout_model/guide/values/graph.h"

#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/event.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/values/custom_value.h"
#include "particle_layout_model/guide/values/custom_value_list.h"
#include "particle_layout_model/guide/values/value_defaults.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <algorithm>

namespace Plm::Eg {

namespace {

// Written by saveBody and handed to the loader's group. A change to the stored fields needs a
// higher number here and a version test in the loading constructor, so that bodies already stored
// still load.
constexpr uint32_t BodyRevision = 8;
// The first stored revisions with the reflected curve list, the curves' valid flag and the shift.
constexpr uint32_t ReflectedCurvesRevision = 2;
constexpr uint32_t CurvesValidRevision = 3;
constexpr uint32_t ShiftRevision = 4;

// The curves block has its input at key 0 and its output at key 1. The expression block is the
// other way round: output at 0, then "a" at 1 and "b" at 2.
constexpr int32_t CurvesInputKey = 0;
constexpr int32_t CurvesOutputKey = 1;
constexpr int32_t ShiftOutputKey = 0;
constexpr int32_t ShiftInputKey = 1;
constexpr int32_t ShiftValueKey = 2;
// Compared as exact text when reading back, so even a change of spacing would make existing shift
// blocks read as invalid.
constexpr const char* ShiftExpression = "a + b";
constexpr const char* SpeedExpression = "length(a)";

} // namespace

// Takes the smaller of n and the number of curves in data: n = 2 with three curves copies the
// first two. Both flags start true, so the first write after createBlocks is not skipped.
Value::GraphBase::GraphBase(EmitterGuide& guide, int level, const ValueData& data, InputIdUse use, uint8_t n)
    : ValuesBase(guide, level, n)
    , data_(data)
    , inputIdUse_(use)
    , valid_(true)
    , curvesValid_(true)
{
    initShiftFactory();
    for (uint8_t i = 0; i < n && i < data_.curves.size(); ++i) {
        curves_.emplace_back(data_.curves[i]);
    }
}

// Reads the fields in exactly the order saveBody writes them. No blocks are made, because the
// stored ids refer to blocks by id.
Value::GraphBase::GraphBase(EmitterGuide& guide, int level, const ValueData& data, InputIdUse use,
                            Sl::Loader& loader)
    : ValuesBase(guide, level, loader)
    , data_(data)
    , inputIdUse_(use)
{
    // Needed before the shift is read below, since the factory does that loading.
    initShiftFactory();
    Sl::LoaderGroup group(loader, BodyRevision);
    loader.readBool(&valid_);
    // Kinds without an input id store none, so reading one here would shift every later field.
    if (inputIdUse_ != InputIdUse::None) {
        Sl::loadUuid(loader, inputId_);
    }
    curvesValid_ = true;
    // Each group of fields depends on the stored version. A body of version 2 has reflected curves
    // but neither flag nor shift, so curvesValid_ stays true and shift_ stays null; version 3 adds
    // the flag, version 4 the shift.
    if (group.version >= CurvesValidRevision) {
        loader.readBool(&curvesValid_);
    }
    Sl::loadUuid(loader, curvesBlockId_);
    if (group.version >= ReflectedCurvesRevision) {
        loadCurveList(loader, curves_);
    } else {
        loadPlainCurveList(loader, curves_);
    }
    if (group.version >= ShiftRevision) {
        bool hasShift = false;
        loader.readBool(&hasShift);
        if (hasShift) {
            auto shift = std::make_unique<Shift>();
            Sl::loadUuid(loader, shift->id);
            shift->slot.holder() = shiftFactory_->load(loader);
            shift_ = std::move(shift);
        }
    }
}

// Leaves both flags false and the curves empty; syncReflection fills them in. The factory is still
// needed, because syncReflection uses it to assign a shift value.
Value::GraphBase::GraphBase(EmitterGuide& guide, int level, const ValueData& data, InputIdUse use, SyncTag)
    : ValuesBase(guide, level)
    , data_(data)
    , inputIdUse_(use)
{
    initShiftFactory();
}

Value::GraphBase::~GraphBase() = default;

// Runs in each constructor body, once data_ and the base are set, because it reads the guide, the
// level and the custom value id. The shift defaults to a random value from 0 to 1, and markNested
// goes with the nested test in canShift.
void Value::GraphBase::initShiftFactory()
{
    shiftFactory_ = ValueFactory::make(guide(), level(), ValueKind::Random, glm::vec3(0.0f), sameRanges(0.0f, 1.0f),
                                       sameCurves(linearCurve(0.0f, 1.0f)), straightPath());
    shiftFactory_->setName("Graph shift", true).markNested();
    if (data_.customValueId) {
        shiftFactory_->setCustomValueId(*data_.customValueId);
    }
}

// Guards only the switching on in setShiftEnabled. Loading and syncReflection take over a shift
// without asking, and switching off is possible at any level.
bool Value::GraphBase::canShift() const
{
    return level() >= 3 && !data_.nested;
}

void Value::GraphBase::setShiftEnabled(bool on)
{
    if (on == static_cast<bool>(shift_) || (on && !canShift())) {
        return;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    if (on) {
        // The Shift object must exist first, because createShiftBlock stores the new block's id in
        // it. The value has one component, as both expression inputs are floats.
        shift_ = std::make_unique<Shift>();
        shift_->slot.holder() = shiftFactory_->createOfDefaultKind(1, true);
        createShiftBlock();
    } else {
        // The blocks go first, since removeShift finds them through shift_, which the reset then
        // destroys.
        removeShift();
        shift_.reset();
    }
    if (data_.customValueId) {
        guide().sendEvent(EventCustomValueChanged(*data_.customValueId));
    }
}

// Clears both sides under one lock. With only the guide's overrides dropped, the next readCurves
// would copy the overridden tracks back from the block.
void Value::GraphBase::resetCurveOverrides()
{
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    curvesGroup_.resetOverride();
    if (auto* block = findBlock<BlockFuncCurves>(guide(), curvesBlockId_)) {
        for (unsigned int i = 0; i < block->numTracks(); ++i) {
            block->setTrack(i, boost::none);
        }
    }
}

// Falls back in steps: block track, guide curve, default curve from data, empty Plot. With one
// track and one guide curve, i = 1 gives data_.curves[1] if there is one.
Plot Value::GraphBase::currentCurve(size_t i) const
{
    if (const auto* block = findBlock<const BlockFuncCurves>(guide(), curvesBlockId_)) {
        if (i < block->numTracks()) {
            return block->track(static_cast<unsigned int>(i));
        }
    }
    if (i < curves_.size()) {
        return curves_[i].effective();
    }
    return i < data_.curves.size() ? data_.curves[i] : Plot();
}

void Value::GraphBase::createBlocksFor(uint8_t n)
{
    createInputBefore();
    createCurvesBlock(n);
    createInputAfter();
}

// Copies the effective curves, so an override in the guide reaches the new block too. The block
// has no links yet; linkCurves adds them at the next write.
void Value::GraphBase::createCurvesBlock(uint8_t n)
{
    auto block = BlockFuncCurves::create();
    block->setNumTracks(static_cast<unsigned int>(n));
    for (size_t i = 0; i < curves_.size() && i < n; ++i) {
        block->setTrack(static_cast<unsigned int>(i), curves_[i].effective());
    }
    curvesBlockId_ = addPlacedBlock(guide(), std::move(block));
}

// Requires shift_ to be set. Names, types, input count and expression are the ones readCurves
// tests, so both places have to change together.
void Value::GraphBase::createShiftBlock()
{
    auto block = BlockFuncExpression::create();
    block->setNumInputs(2u);
    block->setInputName(0, std::string("a"));
    block->setInputName(1, std::string("b"));
    block->setInputType(0, EnumConnectorType::Float);
    block->setInputType(1, EnumConnectorType::Float);
    block->setExpression(std::string(ShiftExpression));
    shift_->id = addPlacedBlock(guide(), std::move(block));
}

// Removes only emitter blocks and keeps shift_ itself, so that createBlocks can build the shift
// again after removeBlocks.
void Value::GraphBase::removeShift()
{
    if (!shift_) {
        return;
    }
    removeBlock(guide(), shift_->id);
    if (Value* value = shift_->slot.get()) {
        value->removeBlocks();
    }
}

void Value::GraphBase::createBlocks()
{
    createBlocksFor(dimensions());
    if (shift_) {
        createShiftBlock();
        if (Value* value = shift_->slot.get()) {
            value->recreateBlocks();
        }
    }
}

// Starts from invalid, so a missing input needs no further handling. In that case readCurves does
// not run, and the curves and curvesValid_ keep their earlier state.
void Value::GraphBase::readFromEmitter()
{
    valid_ = false;
    if (const auto input = readInput()) {
        readCurves(*input);
        valid_ = curvesValid_;
    }
}

// Checks the chain from the input to the curves block and sets curvesValid_ only at the last step,
// so every early return leaves it false. With a shift, the curves block must be fed by the
// expression's output instead of by the input itself.
void Value::GraphBase::readCurves(const ConnectorRef& input)
{
    curvesValid_ = false;
    const Emitter& emitter = guide().constEmitter();
    ConnectorRef curveInput = input;
    if (shift_) {
        Value* value = shift_->slot.get();
        if (!value) {
            return;
        }
        // The shift value is read first, because its validity and its output connector are needed
        // for the checks below.
        value->readFromEmitter();
        if (!value->isValid()) {
            return;
        }
        const auto* expression = dynamic_cast<const BlockFuncExpression*>(emitter.findBlock(shift_->id));
        if (!expression || expression->numInputs() != 2 || expression->inputName(0) != "a" ||
            expression->inputType(0) != EnumConnectorType::Float || expression->inputName(1) != "b" ||
            expression->inputType(1) != EnumConnectorType::Float || expression->expression() != ShiftExpression) {
            return;
        }
        const auto output = expression->findConnectorRef(ShiftOutputKey);
        const auto shiftOutput = value->outputConnector();
        // Both links have to be present: the kind's input into "a" and the shift value into "b".
        if (!output || !shiftOutput || !emitter.findLinkIndexByEnds(input, *expression, ShiftInputKey) ||
            !emitter.findLinkIndexByEnds(*shiftOutput, *expression, ShiftValueKey)) {
            return;
        }
        curveInput = *output;
    }
    const auto* block = dynamic_cast<const BlockFuncCurves*>(emitter.findBlock(curvesBlockId_));
    // The track count must equal the component count, which also keeps the loop below within the
    // block's tracks.
    if (!block || block->numTracks() != dimensions()) {
        return;
    }
    if (curves_.size() < dimensions()) {
        curves_.resize(dimensions());
    }
    // The curves are taken over before the link is checked, so they follow the block even when a
    // missing link leaves curvesValid_ false. Each track goes in as an override and is applied at
    // once where the block's own property has no override.
    for (unsigned int j = 0; j < dimensions(); ++j) {
        curves_[j].setOverride(block->track(j));
        if (!block->trackProp(j).hasOverride()) {
            curves_[j].applyOverride();
        }
    }
    if (emitter.findLinkIndexByEnds(curveInput, *block, CurvesInputKey)) {
        curvesValid_ = true;
    }
}

// Does nothing after a failed read, so links that did not match are not rebuilt here. writeInput
// may write blocks of its own before it returns the connector.
void Value::GraphBase::writeToEmitter()
{
    if (!valid_) {
        return;
    }
    if (const auto input = writeInput()) {
        linkCurves(*input);
    }
}

// Mirrors readCurves: input into "a", shift value into "b", and the sum into the curves. Without a
// shift the input goes straight to the curves block.
void Value::GraphBase::linkCurves(const ConnectorRef& input)
{
    if (!curvesValid_) {
        return;
    }
    ConnectorRef curveInput = input;
    if (shift_) {
        Value* value = shift_->slot.get();
        if (!value) {
            return;
        }
        // The shift value writes its own links before its output is connected to the expression.
        value->writeToEmitter();
        const Block* expression = findBlock(guide(), shift_->id);
        const auto output = outputOf(expression, ShiftOutputKey);
        if (!output) {
            return;
        }
        linkInto(guide(), input, expression, ShiftInputKey);
        linkInto(guide(), value->outputConnector(), expression, ShiftValueKey);
        curveInput = *output;
    }
    linkInto(guide(), curveInput, findBlock(guide(), curvesBlockId_), CurvesInputKey);
}

// What removeInput does depends on the kind: Graph and OverParticleSpeed remove their own block,
// the shared time kinds release the guide's, and the others keep the empty default because their
// input belongs to the guide.
void Value::GraphBase::removeBlocks()
{
    removeShift();
    removeBlock(guide(), curvesBlockId_);
    removeInput();
}

boost::optional<ConnectorRef> Value::GraphBase::outputConnector() const
{
    if (const Block* block = findBlock(guide(), curvesBlockId_)) {
        return block->findConnectorRef(CurvesOutputKey);
    }
    return boost::none;
}

// The source must be a GraphBase as well, since the cast is unchecked. Block ids differ between
// guides, so they are translated with counterpartBlockId, and only when the source is valid;
// otherwise the present ids stay.
void Value::GraphBase::syncReflection(const Base& source)
{
    const auto& other = static_cast<const GraphBase&>(source);
    ValuesBase::syncReflection(source);
    curvesValid_ = other.curvesValid_;
    if (curvesValid_) {
        curvesBlockId_ = guide().counterpartBlockId(other.guide(), other.curvesBlockId_);
    }
    reflectCurveList(curves_, other.curves_);
    if (!other.shift_) {
        shift_.reset();
    } else {
        // An existing Shift is kept and assigned into, so its slot is replaced only when the
        // source has none.
        if (!shift_) {
            shift_ = std::make_unique<Shift>();
        }
        if (curvesValid_) {
            shift_->id = guide().counterpartBlockId(other.guide(), other.shift_->id);
        }
        if (const Value* value = other.shift_->slot.get()) {
            shift_->slot.assign(*value, *shiftFactory_);
        }
    }
    valid_ = other.valid_;
    // Uses the valid_ just copied. A custom value id is not a block id, so it is copied unchanged
    // and looked up in this guide's own list.
    switch (inputIdUse_) {
    case InputIdUse::Block:
        if (valid_) {
            inputId_ = guide().counterpartBlockId(other.guide(), other.inputId_);
        }
        break;
    case InputIdUse::CustomValue:
        inputId_ = other.inputId_;
        break;
    case InputIdUse::None:
        break;
    }
}

void Value::GraphBase::forEachPart(const PartVisitor& visit) const
{
    if (Value* value = shiftValue()) {
        visit(*value);
    }
}

// Shrinking from 3 to 1 keeps the first curve; growing from 1 to 3 repeats the last one twice. The
// input and shift blocks stay, but the curves block is made anew with a new id and has no links
// until the next write.
void Value::GraphBase::reshape(uint8_t n)
{
    if (n == dimensions()) {
        return;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    if (n < curves_.size()) {
        curves_.resize(n);
    } else {
        // Held as a copy, because emplace_back may move the vector's elements while it grows.
        const Plot last = curves_.empty() ? Plot() : curves_.back().effective();
        while (curves_.size() < n) {
            curves_.emplace_back(last);
        }
    }
    // The curves were resized first, because createCurvesBlock fills the tracks from them. It is
    // given n, as this method does not change dimensions() itself.
    removeBlock(guide(), curvesBlockId_);
    createCurvesBlock(n);
}

// The counterpart of the loading constructor, always in the newest layout. The flag before the
// shift tells the loader whether an id and a value follow.
void Value::GraphBase::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, BodyRevision);
    saver.writeBool(nullptr, valid_);
    if (inputIdUse_ != InputIdUse::None) {
        Sl::saveUuid(nullptr, saver, inputId_);
    }
    saver.writeBool(nullptr, curvesValid_);
    Sl::saveUuid(nullptr, saver, curvesBlockId_);
    saveCurveList(saver, curves_);
    saver.writeBool(nullptr, shift_ != nullptr);
    if (shift_) {
        Sl::saveUuid(nullptr, saver, shift_->id);
        shift_->slot.get()->save(saver);
    }
}

boost::optional<int> Value::GraphBase::shiftEffectiveLevel() const
{
    if (const Value* value = shiftValue()) {
        return value->effectiveLevel();
    }
    return boost::none;
}

// Curve.

void Value::Graph::createInputBefore()
{
    inputId_ = addPlacedBlock(guide(), BlockFuncRandom::create());
}

void Value::Graph::removeInput()
{
    removeBlock(guide(), inputId_);
}

boost::optional<ConnectorRef> Value::Graph::readInput() const
{
    if (const Block* block = findBlock(guide(), inputId_)) {
        return block->findConnectorRef(BlockFuncRandom::OutputKey);
    }
    return boost::none;
}

// The random block needs no links of its own, so writing uses the same connector as reading.
boost::optional<ConnectorRef> Value::Graph::writeInput()
{
    return readInput();
}

// OverParticleLife.

boost::optional<ConnectorRef> Value::OverParticleLife::readInput() const
{
    // The guide owns this input, so the kind stores no input id and creates and removes nothing
    // for it.
    return guide().lifeTimeBlock();
}

boost::optional<ConnectorRef> Value::OverParticleLife::writeInput()
{
    return guide().lifeTimeBlock();
}

// OverParticleTime.

boost::optional<ConnectorRef> Value::OverParticleTime::readInput() const
{
    const Block* block = findBlock(guide(), guide().particleTimeBlockId());
    // The cast also covers a missing block, since casting null gives null, and then no connector
    // is returned.
    if (dynamic_cast<const BlockParamLifetime*>(block)) {
        return block->findConnectorRef(0);
    }
    return boost::none;
}

boost::optional<ConnectorRef> Value::OverParticleTime::writeInput()
{
    return readInput();
}

// OverParticleSpeed.

void Value::OverParticleSpeed::createInputAfter()
{
    // Only the block is made here. Its vec3 input is linked to the velocity in writeInput, each
    // time the value is written.
    auto block = BlockFuncExpression::create();
    block->setNumInputs(1u);
    block->setInputType(0, EnumConnectorType::Vec3);
    block->setExpression(std::string(SpeedExpression));
    inputId_ = addPlacedBlock(guide(), std::move(block));
}

void Value::OverParticleSpeed::removeInput()
{
    removeBlock(guide(), inputId_);
}

boost::optional<ConnectorRef> Value::OverParticleSpeed::readInput() const
{
    const auto* block = findBlock<const BlockFuncExpression>(guide(), inputId_);
    if (block && block->numInputs() == 1 && block->inputType(0) == EnumConnectorType::Vec3) {
        return block->findConnectorRef(BlockFuncExpression::OutputKey);
    }
    return boost::none;
}

boost::optional<ConnectorRef> Value::OverParticleSpeed::writeInput()
{
    const Block* block = findBlock(guide(), inputId_);
    if (!block) {
        return boost::none;
    }
    // Key 1 is the expression's first input, "a". Without a position change this link is skipped,
    // but the output is still returned and the curves are still linked to it.
    if (const PositionChange* positionChange = guide().positionChangeConst()) {
        linkInto(guide(), positionChange->velocityConnector(), block, 1);
    }
    return block->findConnectorRef(BlockFuncExpression::OutputKey);
}

// OverEmitterTime and OverSystemTime.

namespace {

// The guide's shared block whose time a curve kind reads.
template <ValueKind Kind>
struct SharedTime;

// Maps the kind to its block type and to the guide's calls for it, which lets OverSharedTime serve
// both kinds with one body. Each acquire is to be matched by one release.
template <>
struct SharedTime<ValueKind::OverEmitterTime> {
    using Block = BlockGlobTime;
    static Value::Uuid acquire(EmitterGuide& guide) { return guide.acquireTimeBlock(); }
    static void release(EmitterGuide& guide) { guide.releaseTimeBlock(); }
};

template <>
struct SharedTime<ValueKind::OverSystemTime> {
    using Block = BlockGlobSystemTime;
    static Value::Uuid acquire(EmitterGuide& guide) { return guide.acquireSystemTimeBlock(); }
    static void release(EmitterGuide& guide) { guide.releaseSystemTimeBlock(); }
};

} // namespace

template <ValueKind Kind>
void Value::OverSharedTime<Kind>::createInputAfter()
{
    this->inputId_ = SharedTime<Kind>::acquire(this->guide());
}

template <ValueKind Kind>
void Value::OverSharedTime<Kind>::removeInput()
{
    // Releases the block instead of removing it, because other values of the guide may read the
    // same one.
    SharedTime<Kind>::release(this->guide());
}

template <ValueKind Kind>
boost::optional<ConnectorRef> Value::OverSharedTime<Kind>::readInput() const
{
    const Block* block = findBlock(this->guide(), this->inputId_);
    // The block type must fit the kind: an emitter time block does not pass for OverSystemTime.
    if (dynamic_cast<const typename SharedTime<Kind>::Block*>(block)) {
        return block->findConnectorRef(0);
    }
    return boost::none;
}

template <ValueKind Kind>
boost::optional<ConnectorRef> Value::OverSharedTime<Kind>::writeInput()
{
    return readInput();
}

// The member bodies are in this source file, so both kinds are instantiated here to match the
// extern declarations in the header. Another shared time kind needs a SharedTime specialization
// and both of these lines.
template class Value::OverSharedTime<ValueKind::OverEmitterTime>;
template class Value::OverSharedTime<ValueKind::OverSystemTime>;

// OverCustomValue.

Value::OverCustomValue::OverCustomValue(EmitterGuide& guide, int level, const ValueData& data, uint8_t n,
                                        const Uuid& customValueId)
    : GraphKind(guide, level, data, n)
{
    // Set in the body because the base constructors take no input id.
    inputId_ = customValueId;
}

boost::optional<ConnectorRef> Value::OverCustomValue::readInput() const
{
    const CustomValueList* list = guide().customValuesConst();
    const Eg::CustomValue* customValue = list ? list->findById(inputId_) : nullptr;
    // Reading accepts only a valid custom value, so this value becomes invalid along with the one
    // it depends on.
    if (customValue && customValue->isValid()) {
        return customValue->outputConnector();
    }
    return boost::none;
}

boost::optional<ConnectorRef> Value::OverCustomValue::writeInput()
{
    CustomValueList* list = guide().customValues();
    Eg::CustomValue* customValue = list ? list->findById(inputId_) : nullptr;
    if (!customValue) {
        return boost::none;
    }
    // The custom value is written before its connector is taken, so its own part of the chain
    // comes before the curves that read it.
    customValue->writeToEmitter();
    return customValue->outputConnector();
}

// The holder supplies guide, level and data; customValueId matters only for OverCustomValue.
std::unique_ptr<Value::ValuesBase> createCurveKind(const Value& holder, ValueKind kind, uint8_t n,
                                                   const boost::uuids::uuid& customValueId)
{
    EmitterGuide& guide = holder.guide();
    const int level = holder.level();
    const ValueData& data = holder.data();
    std::unique_ptr<Value::ValuesBase> made;
    switch (kind) {
    case ValueKind::Curve:
        made = std::make_unique<Value::Graph>(guide, level, data, n);
        break;
    case ValueKind::OverParticleLife:
        made = std::make_unique<Value::OverParticleLife>(guide, level, data, n);
        break;
    case ValueKind::OverParticleTime:
        made = std::make_unique<Value::OverParticleTime>(guide, level, data, n);
        break;
    case ValueKind::OverParticleSpeed:
        made = std::make_unique<Value::OverParticleSpeed>(guide, level, data, n);
        break;
    case ValueKind::OverEmitterTime:
        made = std::make_unique<Value::OverEmitterTime>(guide, level, data, n);
        break;
    case ValueKind::OverSystemTime:
        made = std::make_unique<Value::OverSystemTime>(guide, level, data, n);
        break;
    case ValueKind::OverCustomValue:
        made = std::make_unique<Value::OverCustomValue>(guide, level, data, n, customValueId);
        break;
    default:
        return nullptr;
    }
    // Called after construction because createBlocks reaches the kind's virtual input hooks, which
    // a base constructor would not dispatch to the derived class.
    made->createBlocks();
    return made;
}

// Unlike createCurveKind it does not call createBlocks, because the loaded body already carries
// the block ids.
std::unique_ptr<Value::ValuesBase> loadCurveKind(const Value& holder, ValueKind kind, Sl::Loader& loader)
{
    EmitterGuide& guide = holder.guide();
    const int level = holder.level();
    const ValueData& data = holder.data();
    switch (kind) {
    case ValueKind::Curve:
        return std::make_unique<Value::Graph>(guide, level, data, loader);
    case ValueKind::OverParticleLife:
        return std::make_unique<Value::OverParticleLife>(guide, level, data, loader);
    case ValueKind::OverParticleTime:
        return std::make_unique<Value::OverParticleTime>(guide, level, data, loader);
    case ValueKind::OverParticleSpeed:
        return std::make_unique<Value::OverParticleSpeed>(guide, level, data, loader);
    case ValueKind::OverEmitterTime:
        return std::make_unique<Value::OverEmitterTime>(guide, level, data, loader);
    case ValueKind::OverSystemTime:
        return std::make_unique<Value::OverSystemTime>(guide, level, data, loader);
    case ValueKind::OverCustomValue:
        return std::make_unique<Value::OverCustomValue>(guide, level, data, loader);
    default:
        return nullptr;
    }
}

} // namespace Plm::Eg

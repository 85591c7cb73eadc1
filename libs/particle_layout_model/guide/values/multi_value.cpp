/*
 * Keeps a parameter's list of values in step with the emitter blocks that compute it. Without an
 * expression the first element feeds the bound property; in expression mode each element feeds an
 * input of one expression block, whose output feeds the property. Edits take the guide's update
 * lock, change the element list and refresh the block's inputs, while links are made in
 * writeToEmitter and checked in readFromEmitter. The latter decides valid_, and nothing is written
 * while that is false. An element's position fixes its input key and its name the variable, so
 * both must match the block.
 */
#include "particle_layout_model/guide/values/multi_value.h"

#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/props/prop_changer.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <boost/algorithm/string/join.hpp>
#include <boost/uuid/nil_generator.hpp>

#include <algorithm>

namespace Plm::Eg {

namespace {

constexpr uint32_t BodyRevision = 0;
constexpr uint32_t ElementRevision = 0;
// The name of the first element.
constexpr char FirstName = 'a';

// The first letter "a" to "z" that no element has as its whole name.
template <typename Elements>
std::string freeName(const Elements& elements)
{
    // Gaps are filled first: with "a" and "c" in the list the next name is "b".
    for (char c = 'a'; c <= 'z'; ++c) {
        const std::string name(1, c);
        const bool taken = std::any_of(elements.begin(), elements.end(),
                                       [&](const auto& element) { return element->name == name; });
        if (!taken) {
            return name;
        }
    }
    // Reached only with all 26 letters taken; appendElement turns a full list away before it asks
    // for a name.
    return {};
}

} // namespace

// Leaves valid_ false, so writeToEmitter does nothing until syncReflection has taken over a
// source.
MultiValue::MultiValue(EmitterGuide& guide, ValueFactory& factory, SyncTag)
    : BaseDimensions(guide)
    , factory_(&factory)
{
}

MultiValue::MultiValue(EmitterGuide& guide, ValueFactory& factory, uint8_t dimensions)
    : BaseDimensions(guide, dimensions)
    , factory_(&factory)
    , valid_(true)
{
    appendElement(factory_->createOfDefaultKind(dimensions, true));
}

MultiValue::MultiValue(EmitterGuide& guide, ValueFactory& factory, Sl::Loader& loader)
    : BaseDimensions(guide, loader)
    , factory_(&factory)
{
    loadBody(loader);
}

// Fills the list directly instead of through appendElement, so wrapping a loaded value takes no
// update lock. The base reads the dimensions while the parameter still owns the value; the move
// comes later.
MultiValue::MultiValue(EmitterGuide& guide, ValueFactory& factory, std::unique_ptr<Value> value)
    : BaseDimensions(guide, value->dimensions())
    , factory_(&factory)
    , valid_(true)
{
    auto element = std::make_unique<Element>();
    element->id = randomUuid();
    element->name.assign(1, FirstName);
    element->dimensions = dimensions();
    element->value = std::move(value);
    elements_.push_back(std::move(element));
}

MultiValue::~MultiValue() = default;

boost::optional<size_t> MultiValue::findIndex(const boost::uuids::uuid& id) const
{
    for (size_t i = 0; i < elements_.size(); ++i) {
        if (elements_[i]->id == id) {
            return i;
        }
    }
    return boost::none;
}

void MultiValue::setIdAt(size_t i, const boost::uuids::uuid& id)
{
    elements_[i]->id = id;
}

void MultiValue::addElement(uint32_t dimensions)
{
    // Checked before the factory is asked, so no value is built only to be dropped by
    // appendElement.
    if (elements_.size() >= MaxElements) {
        return;
    }
    auto lock = guide().lockUpdates();
    appendElement(factory_->create(static_cast<uint8_t>(dimensions), ValueKind::Fixed, elements_.empty()));
}

void MultiValue::appendElement(std::unique_ptr<Value> value)
{
    if (elements_.size() >= MaxElements) {
        // The offered value goes; so do the blocks it built, which nothing would name any more.
        value->removeBlocks();
        return;
    }
    auto lock = guide().lockUpdates();
    auto element = std::make_unique<Element>();
    element->id = randomUuid();
    // Must be read before the move below empties the pointer.
    element->dimensions = value->dimensions();
    element->name = freeName(elements_);
    element->value = std::move(value);
    if (expression_) {
        // An element joining an expression feeds it, not the bound property.
        element->value->setFeedsConsumer(false);
    }
    elements_.push_back(std::move(element));
    // Runs after the push so that the generated text covers both elements, "a * b". A third
    // element only gains an input: the text is not extended with "c" by itself.
    if (elements_.size() >= 2 && !expression_) {
        setExpressionEnabled(true);
    }
    if (expression_) {
        syncExpressionInputs();
    }
}

// The index is not checked. Blocks go before the erase, which destroys the value that knows them.
// Expression mode stays on even if one element or none is left.
void MultiValue::removeAt(size_t i)
{
    auto lock = guide().lockUpdates();
    elements_[i]->value->removeBlocks();
    elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(i));
    // Later elements move down one place and keep their names, so inputs must be declared anew:
    // after removing the first element, the second goes from input key 2 to key 1.
    if (expression_) {
        syncExpressionInputs();
    }
}

bool MultiValue::setElementDimensions(size_t i, uint32_t dimensions)
{
    Element& element = *elements_[i];
    // An unchanged size returns before the lock is taken, so it causes no emitter write.
    if (element.dimensions == dimensions) {
        return false;
    }
    auto lock = guide().lockUpdates();
    element.value->setDimensions(static_cast<uint8_t>(dimensions));
    element.dimensions = dimensions;
    if (expression_) {
        syncExpressionInputs();
    }
    return true;
}

// Moves the job of feeding the bound property. On enabling, the elements give it up before the
// block is built; on disabling, the block goes and the first element takes over.
void MultiValue::setExpressionEnabled(bool enable)
{
    if (expression_.has_value() == enable) {
        return;
    }
    auto lock = guide().lockUpdates();
    if (enable) {
        expression_ = Expression{};
        for (const auto& element : elements_) {
            element->value->setFeedsConsumer(false);
        }
        createExpressionBlock();
        syncExpressionInputs();
        return;
    }
    // Must come before the reset, which discards the block id.
    removeBlock(guide(), expression_->blockId);
    expression_.reset();
    if (elements_.empty()) {
        return;
    }
    Element& first = *elements_.front();
    // In expression mode an element may have its own size, but alone it must match the parameter:
    // a float element of a vec3 parameter goes from 1 to 3 components here.
    reshapeValue(*first.value, dimensions());
    first.dimensions = dimensions();
    first.value->setFeedsConsumer(true);
    // After removals the first element may carry a later letter, such as "b".
    first.name.assign(1, FirstName);
}

std::string MultiValue::expression() const
{
    return expression_ ? expression_->text.effective() : std::string();
}

bool MultiValue::setExpression(const std::string& text)
{
    if (!expression_ || text == expression_->text.effective()) {
        return false;
    }
    auto lock = guide().lockUpdates();
    // The text is kept even if the block is absent, so that createBlocks can put it into a new
    // one.
    expression_->text.setOverride(text);
    if (BlockFuncExpression* block = expressionBlock()) {
        block->setExpression(text);
    }
    return true;
}

void MultiValue::discardExpression()
{
    if (!expression_) {
        return;
    }
    auto lock = guide().lockUpdates();
    // Both sides give up the text together: the reflection drops its override and the block
    // receives none rather than an empty string.
    expression_->text.resetOverride();
    if (BlockFuncExpression* block = expressionBlock()) {
        block->setExpression(boost::none);
    }
}

bool MultiValue::expressionOutputUsable() const
{
    const BlockFuncExpression* block = expressionBlock();
    // Connector types count from 0 and dimensions from 1, so output type 2 fits a parameter with 3
    // dimensions.
    return block && block->isValid() && static_cast<int>(block->outputType()) + 1 == static_cast<int>(dimensions());
}

BlockFuncExpression* MultiValue::expressionBlock() const
{
    if (!expression_) {
        return nullptr;
    }
    // Looked up by id on each call instead of keeping a pointer, since the block belongs to the
    // emitter and may be gone. Callers must handle null.
    return findBlock<BlockFuncExpression>(guide(), expression_->blockId);
}

void MultiValue::createExpressionBlock()
{
    std::vector<std::string> names;
    for (const auto& element : elements_) {
        names.push_back(element->name);
    }
    // Elements "a", "b" and "c" give "a * b * c"; a single element gives just "a".
    const std::string text = boost::algorithm::join(names, " * ");
    expression_ = Expression{};
    expression_->text.setOverride(text);
    addExpressionBlock(text);
}

// Needs expression_ to be set, and replaces its block id with that of the new block.
void MultiValue::addExpressionBlock(const std::string& text)
{
    auto block = BlockFuncExpression::create();
    block->setExpression(text);
    expression_->blockId = block->id();
    // Taken before the move: ownership passes to the emitter, but the block itself stays where it
    // is, so the reference remains usable for the layout step.
    BlockFuncExpression& added = *block;
    guide().emitter().addBlock(std::move(block));
    guide().applyLayoutDisp(added);
}

// Declares the inputs only; writeToEmitter makes the links. Call it after each change to the
// number, order, names or dimensions of the elements, or the next readFromEmitter finds a mismatch
// and clears valid_.
void MultiValue::syncExpressionInputs()
{
    BlockFuncExpression* block = expressionBlock();
    if (!block) {
        return;
    }
    // The count is set first so that each index below names an existing input.
    block->setNumInputs(static_cast<unsigned int>(elements_.size()));
    for (size_t i = 0; i < elements_.size(); ++i) {
        const auto index = static_cast<unsigned int>(i);
        block->setInputName(index, elements_[i]->name);
        block->setInputType(index, static_cast<EnumConnectorType>(elements_[i]->dimensions - 1));
    }
}

void MultiValue::reshapeValue(Value& value, uint8_t n)
{
    if (!value.supportsDimensions(n)) {
        value.resetKind();
    }
    value.setDimensions(n);
}

// The stored text and elements are the source here, and the new expression block gets a new id.
// The inputs are declared after the block is added, because syncExpressionInputs finds it through
// the emitter.
void MultiValue::createBlocks()
{
    for (const auto& element : elements_) {
        element->value->recreateBlocks();
    }
    if (!expression_) {
        return;
    }
    addExpressionBlock(expression_->text.effective());
    syncExpressionInputs();
    if (const auto binding = factory_->binding()) {
        if (auto changer = binding->consumerProp()) {
            // In expression mode the property takes its value from the block's output, so it is
            // marked external here.
            changer->setExternal(true);
        }
    }
}

void MultiValue::readFromEmitter()
{
    // Cleared first so that each early return below leaves the value invalid; only a complete
    // match sets it again.
    valid_ = false;
    for (const auto& element : elements_) {
        element->value->readFromEmitter();
        if (!element->value->isValid()) {
            return;
        }
    }
    if (!expression_) {
        valid_ = true;
        return;
    }
    const Emitter& emitter = guide().constEmitter();
    BlockFuncExpression* block = expressionBlock();
    if (!block) {
        return;
    }
    // Read before the structural checks, so the text is up to date even if one of them fails.
    expression_->text.readFrom(block->expressionProp());
    // Equal counts also guarantee that the indices in the loop exist on the block.
    if (block->numInputs() != elements_.size()) {
        return;
    }
    for (size_t i = 0; i < elements_.size(); ++i) {
        const Element& element = *elements_[i];
        const auto index = static_cast<unsigned int>(i);
        if (block->inputName(index) != element.name
            || static_cast<uint32_t>(block->inputType(index)) + 1 != element.dimensions) {
            return;
        }
        const auto output = element.value->outputConnector();
        // Key 0 is the output, so inputs start at 1: the element at index 2 must arrive at key 3.
        if (!output || !emitter.findLinkIndexByEnds(*output, *block, static_cast<int32_t>(i) + 1)) {
            return;
        }
    }
    if (!bindingLinked(*block)) {
        return;
    }
    valid_ = true;
}

bool MultiValue::bindingLinked(const BlockFuncExpression& block) const
{
    const auto binding = factory_->binding();
    // Uses the same condition as writeToEmitter. Without a binding or a usable output no link gets
    // written, so its absence must not make the value invalid, for example while the expression
    // does not compile.
    if (!binding || !expressionOutputUsable()) {
        return true;
    }
    const Emitter& emitter = guide().constEmitter();
    const Block* consumer = emitter.findBlock(binding->consumerId());
    return consumer
           && emitter.findLinkIndexBetween(block, ExpressionOutputKey, *consumer,
                                           static_cast<int32_t>(binding->inputKey));
}

void MultiValue::writeToEmitter()
{
    if (!valid_) {
        return;
    }
    // The values are written first, and only then are their output connectors asked for and linked
    // to the block.
    for (const auto& element : elements_) {
        element->value->writeToEmitter();
    }
    BlockFuncExpression* block = expressionBlock();
    if (!block) {
        return;
    }
    Emitter& emitter = guide().emitter();
    for (size_t i = 0; i < elements_.size(); ++i) {
        // An element without an output is passed over; the next readFromEmitter then reports the
        // value as invalid.
        if (const auto output = elements_[i]->value->outputConnector()) {
            emitter.connectToBlock(*output, *block, static_cast<int32_t>(i) + 1);
        }
    }
    const auto binding = factory_->binding();
    // While the output is unusable, whatever link the consumer's input has is left alone.
    if (binding && expressionOutputUsable()) {
        if (const Block* consumer = emitter.findBlock(binding->consumerId())) {
            emitter.connectBlocks(*block, ExpressionOutputKey, *consumer, static_cast<int32_t>(binding->inputKey));
        }
    }
}

// Only the blocks go. Elements and expression text stay, so createBlocks can rebuild from them.
void MultiValue::removeBlocks()
{
    for (const auto& element : elements_) {
        element->value->removeBlocks();
    }
    if (expression_) {
        removeBlock(guide(), expression_->blockId);
    }
}

boost::optional<ConnectorRef> MultiValue::outputConnector() const
{
    // There is no fall back to the first element: if the expression block is missing, the result
    // is none.
    if (expression_) {
        const Block* block = findBlock(guide(), expression_->blockId);
        return block ? block->findConnectorRef(ExpressionOutputKey) : boost::none;
    }
    if (elements_.empty()) {
        return boost::none;
    }
    return elements_.front()->value->outputConnector();
}

void MultiValue::syncReflection(const Base& source)
{
    // The cast is unchecked, so the source must be a MultiValue.
    const auto& other = static_cast<const MultiValue&>(source);
    BaseDimensions::syncReflection(source);
    valid_ = other.valid_;

    std::vector<std::unique_ptr<Element>> synced;
    synced.reserve(other.elements_.size());
    for (const auto& sourceElement : other.elements_) {
        std::unique_ptr<Element> element;
        // The null test is needed because elements matched earlier have been moved out and left
        // empty slots in the old list.
        const auto own = std::find_if(elements_.begin(), elements_.end(),
                                      [&](const auto& e) { return e && e->id == sourceElement->id; });
        if (own != elements_.end()) {
            // Matching by id keeps the own Value object, so pointers handed out by collectValues
            // survive for elements that stay, even if the source has reordered them.
            element = std::move(*own);
        } else {
            element = std::make_unique<Element>();
            element->id = sourceElement->id;
            // The blank value only has to suit the source; the syncReflection call below fills it.
            element->value = factory_->newBlankFrom(*sourceElement->value);
        }
        element->name = sourceElement->name;
        element->dimensions = sourceElement->dimensions;
        element->value->syncReflection(*sourceElement->value);
        synced.push_back(std::move(element));
    }
    // Elements the source no longer has go with the old list; their blocks stay.
    elements_ = std::move(synced);

    if (!other.expression_) {
        expression_.reset();
        return;
    }
    if (!expression_) {
        expression_ = Expression{};
    }
    // The two guides have blocks with different ids, so the source's id is translated instead of
    // copied.
    expression_->blockId = guide().counterpartBlockId(other.guide(), other.expression_->blockId);
    expression_->text.reflectFrom(other.expression_->text);
}

void MultiValue::collectValues(std::vector<Value*>& values) const
{
    for (const auto& element : elements_) {
        values.push_back(element->value.get());
    }
}

void MultiValue::forEachPart(const PartVisitor& visit) const
{
    for (const auto& element : elements_) {
        visit(*element->value);
    }
}

void MultiValue::clearBlockIds()
{
    // Affects only the list's own block; the element values are not touched here.
    if (expression_) {
        expression_->blockId = boost::uuids::nil_uuid();
    }
}

// In expression mode all elements take the new size, including those given another by
// setElementDimensions: with n = 2, elements of 1 and 3 dimensions both end at 2. Otherwise only
// the first element follows.
void MultiValue::reshape(uint8_t n)
{
    auto lock = guide().lockUpdates();
    if (expression_) {
        for (const auto& element : elements_) {
            if (element->dimensions != n) {
                reshapeValue(*element->value, n);
                element->dimensions = n;
            }
        }
        syncExpressionInputs();
        return;
    }
    if (!elements_.empty()) {
        elements_.front()->value->setDimensions(n);
        elements_.front()->dimensions = n;
    }
}

// Order and types must mirror loadBody exactly, as the fields are written without names. The list
// limit of 26 fits the one-byte count.
void MultiValue::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, BodyRevision);
    saver.writeBool(nullptr, valid_);
    saver.writeUInt8(nullptr, static_cast<uint8_t>(elements_.size()));
    for (const auto& element : elements_) {
        Sl::SaverGroup elementGroup(saver, ElementRevision);
        Sl::saveUuid(nullptr, saver, element->id);
        Sl::saveString(nullptr, saver, element->name);
        saver.writeUInt8(nullptr, static_cast<uint8_t>(element->dimensions));
        element->value->save(saver);
    }
    saver.writeBool(nullptr, expression_.has_value());
    if (expression_) {
        Sl::saveUuid(nullptr, saver, expression_->blockId);
        saveRefl(saver, nullptr, expression_->text);
    }
}

void MultiValue::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, BodyRevision);
    loader.readBool(&valid_);
    uint8_t count = 0;
    loader.readUInt8(&count);
    elements_.clear();
    for (uint8_t i = 0; i < count; ++i) {
        Sl::LoaderGroup elementGroup(loader, ElementRevision);
        auto element = std::make_unique<Element>();
        Sl::loadUuid(loader, element->id);
        Sl::loadString(loader, element->name);
        uint8_t dims = 1;
        loader.readUInt8(&dims);
        element->dimensions = dims;
        // The factory reads back what the value's save wrote, so this must stay the last read of
        // the element's group.
        element->value = factory_->load(loader);
        elements_.push_back(std::move(element));
    }
    bool hasExpression = false;
    loader.readBool(&hasExpression);
    expression_.reset();
    if (hasExpression) {
        expression_ = Expression{};
        Sl::loadUuid(loader, expression_->blockId);
        loadRefl(loader, expression_->text);
    }
}

// In the older form the single value gets a random id at each load; an owner that needs a lasting
// one can set it with setIdAt.
std::unique_ptr<MultiValue> loadMultiValue(ValueFactory& factory, Sl::Loader& loader, bool storedAsList)
{
    if (storedAsList) {
        return std::make_unique<MultiValue>(factory.guide(), factory, loader);
    }
    return std::make_unique<MultiValue>(factory.guide(), factory, factory.load(loader));
}

void syncPart(std::unique_ptr<MultiValue>& member, const MultiValue* source, ValueFactory& factory)
{
    // The new list starts empty, and its elements come from the sync that follows. The source
    // argument is unused because the factory supplies the guide.
    syncPart(member, source, [&factory](const MultiValue& /*from*/) {
        return std::make_unique<MultiValue>(factory.guide(), factory, SyncTag{});
    });
}

} // namespace Plm::Eg

/*
 * Builds the property rows of an expression block and keeps one group of Name and Type rows per
 * input. initPropertiesImpl lays the rows out; after that, a change of the count row and syncRows
 * both go through onInputsNumberChanged, which compares inputGroups_ with the block's input count.
 * A group's position in inputGroups_ is its input index, so the list grows and shrinks at the
 * tail.
 */
#include "common/block_editors/func/func_expression.h"

#include "particle_layout_model/blocks/func/block_func_expression.h"

#include <QString>

namespace Ple::Be {

namespace {

using Plm::BlockFuncExpression;
using Plm::EnumConnectorType;

constexpr int MinInputs = 1;
constexpr int MaxInputs = 20;

const std::vector<PropertyBrowserObject::EnumItem>& typeItems()
{
    static const std::vector<PropertyBrowserObject::EnumItem> items{
        {static_cast<int>(EnumConnectorType::Float), "Float"},
        {static_cast<int>(EnumConnectorType::Vec2), "Vector2"},
        {static_cast<int>(EnumConnectorType::Vec3), "Vector3"},
        {static_cast<int>(EnumConnectorType::Quat), "Rotation"}};
    return items;
}

} // namespace

FuncExpression::~FuncExpression() = default;

void FuncExpression::initPropertiesImpl(PropertyBrowser*)
{
    BlockFuncExpression* block = fetchBlockAs<BlockFuncExpression>();
    if (!block) {
        return;
    }
    const unsigned int inputs = block->numInputs();
    QtProperty* count = addIntRow(nullptr, QStringLiteral("Inputs number"),
                                  changerOf(block->numInputsProp(), *block, &BlockFuncExpression::setNumInputs),
                                  MinInputs, MaxInputs);
    setPropChangedHandler(count, [this] { onInputsNumberChanged(); });
    addRow(nullptr, QStringLiteral("Expression"),
           changerOf(block->expressionProp(), *block, &BlockFuncExpression::setExpression));
    for (unsigned int i = 0; i < inputs; ++i) {
        addInputRows();
    }
}

void FuncExpression::syncRows()
{
    onInputsNumberChanged();
}

void FuncExpression::forgetRows()
{
    // The pointers are dropped without deleting any row, so the next build starts again from index
    // 0.
    inputGroups_.clear();
}

void FuncExpression::onInputsNumberChanged()
{
    BlockFuncExpression* block = fetchBlockAs<BlockFuncExpression>();
    if (!block) {
        return;
    }
    const unsigned int inputs = block->numInputs();
    if (inputGroups_.size() > inputs) {
        // The last group first.
        while (inputGroups_.size() > inputs) {
            // Deleting from the back leaves the remaining groups bound to their own input index.
            deleteRow(inputGroups_.back());
            inputGroups_.pop_back();
        }
        return;
    }
    // One group is pushed per call, so 2 groups and 4 inputs add "Input 2" and "Input 3".
    while (inputGroups_.size() < inputs) {
        addInputRows();
    }
}

void FuncExpression::addInputRows()
{
    BlockFuncExpression* block = fetchBlockAs<BlockFuncExpression>();
    const auto i = static_cast<unsigned int>(inputGroups_.size());
    // The next index is the number of groups held, and it must be below the input count before the
    // block is asked for that input's changers.
    if (!block || i >= block->numInputs()) {
        return;
    }
    QtProperty* group = addGroupRow(nullptr, QStringLiteral("Input %1").arg(i));
    addRow(group, QStringLiteral("Name"), block->inputNameChanger(i));
    addEnumRow(group, QStringLiteral("Type"), block->inputTypeChanger(i), typeItems());
    inputGroups_.push_back(group);
}

} // namespace Ple::Be

/*
 * Edits a 3D transform block made of a start position, a start rotation and a list of steps.
 * rebuildOperationProps matches the number of operation rows to the block, and
 * rebuildOperationValueProp gives a step the value row its type needs. The count row's handler
 * calls the first, an operation row's handler the second, and syncRows uses both. operationProps_
 * ties them together: its index is the step index, and the second pointer of a pair may be null
 * while a row is being replaced.
 */
#include "common/block_editors/func/func_transform3.h"

#include "particle_layout_model/blocks/func/block_func_transform3.h"

#include "property_browser/qtproperty.h"

#include <QString>

namespace Ple::Be {

namespace {

using Plm::BlockFuncTransform3;
using OperType = BlockFuncTransform3::EnumOperType;

constexpr int MinOperations = 1;
constexpr int MaxOperations = 20;

const std::vector<PropertyBrowserObject::EnumItem>& operItems()
{
    static const std::vector<PropertyBrowserObject::EnumItem> items{{static_cast<int>(OperType::Shift), "Shift"},
                                                                    {static_cast<int>(OperType::Rotation), "Rotation"}};
    return items;
}

// The value row of a step: a shift for type 0, a rotation for any other type.
QString valueLabel(bool shift)
{
    return shift ? QStringLiteral("Shift") : QStringLiteral("Rotation");
}

} // namespace

FuncTransform3::~FuncTransform3() = default;

void FuncTransform3::initPropertiesImpl(PropertyBrowser*)
{
    BlockFuncTransform3* block = fetchBlockAs<BlockFuncTransform3>();
    if (!block) {
        return;
    }
    addRow(nullptr, QStringLiteral("Start position"),
           changerOf(block->startPosProp(), *block, &BlockFuncTransform3::setStartPos),
           "<p>Start position to transform.");
    addRow(nullptr, QStringLiteral("Start rotation"),
           changerOf(block->startRotProp(), *block, &BlockFuncTransform3::setStartRot),
           "<p>Start rotation to transform.");
    QtProperty* count = addIntRow(nullptr, QStringLiteral("Num. operations"),
                                  changerOf(block->numOpersProp(), *block, &BlockFuncTransform3::setNumOpers),
                                  MinOperations, MaxOperations,
                                  "<p>Number of operation to perform on starting position/rotation.");
    rebuildOperationProps();
    setPropChangedHandler(count, [this] { rebuildOperationProps(); });
}

void FuncTransform3::syncRows()
{
    // The count is settled first, so that the loop below asks the block only about steps it has.
    rebuildOperationProps();
    const BlockFuncTransform3* block = fetchBlockAs<BlockFuncTransform3>();
    if (!block) {
        return;
    }
    for (unsigned int i = 0; i < operationProps_.size(); ++i) {
        const QtProperty* value = operationProps_[i].second;
        // The label on display records which type the row was built for. If a step turned from a
        // shift into a rotation, the row still reads "Shift", differs from "Rotation" and is
        // replaced; a matching row is kept.
        if (!value || value->propertyName() != valueLabel(block->isShiftOper(i))) {
            rebuildOperationValueProp(i);
        }
    }
}

void FuncTransform3::forgetRows()
{
    operationProps_.clear();
}

void FuncTransform3::rebuildOperationProps()
{
    BlockFuncTransform3* block = fetchBlockAs<BlockFuncTransform3>();
    if (!block) {
        return;
    }
    const unsigned int count = block->numOpers();
    // The last step first; its value row goes with its operation row.
    while (operationProps_.size() > count) {
        deleteRow(operationProps_.back().first);
        operationProps_.pop_back();
    }
    while (operationProps_.size() < count) {
        const auto i = static_cast<unsigned int>(operationProps_.size());
        QtProperty* operation = addEnumRow(nullptr, QStringLiteral("Operation%1").arg(i), block->operTypeChanger(i),
                                           operItems());
        // The pair goes in before its value row is made, because rebuildOperationValueProp rejects
        // an index that operationProps_ does not hold yet.
        operationProps_.emplace_back(operation, nullptr);
        rebuildOperationValueProp(i);
        // Capturing i by value works because steps are added and removed at the tail, so a row's
        // index stays the same for as long as it exists.
        setPropChangedHandler(operation, [this, i] { rebuildOperationValueProp(i); });
    }
}

void FuncTransform3::rebuildOperationValueProp(unsigned int index)
{
    BlockFuncTransform3* block = fetchBlockAs<BlockFuncTransform3>();
    if (!block || index >= operationProps_.size() || index >= block->numOpers()) {
        return;
    }
    // These names refer to the stored pair itself, so assigning value below updates
    // operationProps_.
    auto& [operation, value] = operationProps_[index];
    if (value) {
        deleteRow(value);
        value = nullptr;
    }
    const bool shift = block->isShiftOper(index);
    if (shift) {
        value = addRow(operation, valueLabel(shift), block->operShiftChanger(index));
    } else {
        value = addRow(operation, valueLabel(shift), block->operRotationChanger(index));
    }
}

} // namespace Ple::Be

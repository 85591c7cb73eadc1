/*
 * Edits a rotation block whose two axis rows change their names with the chosen type. The Pairs
 * table supplies both the items of the Type row and the row labels, with the type's number as the
 * index. initPropertiesImpl makes the Type row and then the axis rows through rebuildAxisRows,
 * which also runs when the type is changed in the editor. syncRows catches a type that changed
 * elsewhere by comparing the labels shown with those the block now calls for.
 */
#include "common/block_editors/func/func_rotation_from_axes.h"

#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"

#include "property_browser/qtproperty.h"

#include <QString>

#include <array>
#include <vector>

namespace Ple::Be {

namespace {

using Plm::BlockFuncRotationFromAxes;

// The axis pair of each type: its item, the first (fixed) axis and the second.
struct AxisPair {
    const char* item;
    const char* first;
    const char* second;
};

// The order must match the numbers of the block's EnumType, because pairOf indexes this table with
// the stored type and axisPairItems uses the position as the item's value.
constexpr std::array<AxisPair, 6> Pairs{{{"X + Y", "X (fixed)", "Y"},
                                         {"X + Z", "X (fixed)", "Z"},
                                         {"Y + X", "Y (fixed)", "X"},
                                         {"Y + Z", "Y (fixed)", "Z"},
                                         {"Z + X", "Z (fixed)", "X"},
                                         {"Z + Y", "Z (fixed)", "Y"}}};

const std::vector<PropertyBrowserObject::EnumItem>& axisPairItems()
{
    static const std::vector<PropertyBrowserObject::EnumItem> items = [] {
        std::vector<PropertyBrowserObject::EnumItem> list;
        for (size_t i = 0; i < Pairs.size(); ++i) {
            list.push_back({static_cast<int>(i), Pairs[i].item});
        }
        return list;
    }();
    return items;
}

// The pair of the type; a stored type outside the six keeps the first pair's names.
const AxisPair& pairOf(BlockFuncRotationFromAxes::EnumType type)
{
    // A negative type becomes a very large size_t, so the one comparison below covers both ends.
    const auto index = static_cast<size_t>(type);
    return index < Pairs.size() ? Pairs[index] : Pairs[0];
}

} // namespace

void FuncRotationFromAxes::initPropertiesImpl(PropertyBrowser*)
{
    BlockFuncRotationFromAxes* block = fetchBlockAs<BlockFuncRotationFromAxes>();
    if (!block) {
        return;
    }
    QtProperty* type = addEnumRow(nullptr, QStringLiteral("Type"),
                                  changerOf(block->typeProp(), *block, &BlockFuncRotationFromAxes::setType),
                                  axisPairItems());
    rebuildAxisRows();
    setPropChangedHandler(type, [this] { rebuildAxisRows(); });
}

void FuncRotationFromAxes::syncRows()
{
    const BlockFuncRotationFromAxes* block = fetchBlockAs<BlockFuncRotationFromAxes>();
    if (!block || !firstAxisRow_ || !secondAxisRow_) {
        return;
    }
    const AxisPair& pair = pairOf(block->type());
    // Both labels need checking: going from "X + Y" to "X + Z" alters the second one alone, and
    // from "X + Z" to "Y + Z" the first alone.
    if (firstAxisRow_->propertyName() != QLatin1String(pair.first)
        || secondAxisRow_->propertyName() != QLatin1String(pair.second)) {
        rebuildAxisRows();
    }
}

void FuncRotationFromAxes::forgetRows()
{
    firstAxisRow_ = nullptr;
    secondAxisRow_ = nullptr;
}

void FuncRotationFromAxes::rebuildAxisRows()
{
    BlockFuncRotationFromAxes* block = fetchBlockAs<BlockFuncRotationFromAxes>();
    if (!block) {
        return;
    }
    // Going through pointers to the members lets the loop null them, so no deleted row stays
    // referenced. The Type row, whose handler calls this, is left in place.
    for (QtProperty** row : {&firstAxisRow_, &secondAxisRow_}) {
        if (*row) {
            deleteRow(*row);
            *row = nullptr;
        }
    }
    const AxisPair& pair = pairOf(block->type());
    firstAxisRow_ = addRow(nullptr, QString::fromLatin1(pair.first),
                           changerOf(block->firstAxisProp(), *block, &BlockFuncRotationFromAxes::setFirstAxis));
    secondAxisRow_ = addRow(nullptr, QString::fromLatin1(pair.second),
                            changerOf(block->secondAxisProp(), *block, &BlockFuncRotationFromAxes::setSecondAxis));
}

} // namespace Ple::Be

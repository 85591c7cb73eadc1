/*
 * Adds the speed row of a move block. The block's value type is known only at run time, so
 * addKindRows switches on it and calls addSpeedRow with the matching C++ type.
 */
#include "common/block_editors/rows_editor.h"

#include "particle_layout_model/blocks/func/block_func_move.h"

#include <QString>

namespace Ple::Be {

namespace {

template <typename T>
void addSpeedRow(RowsEditor& editor, Plm::BlockFuncMove& block)
{
    // A null property means the block has no speed of type T, and no row is added.
    if (Plm::PropBaseTyped<T>* speed = block.speedProp<T>()) {
        // The lambda holds the block by reference, so the block must outlive the changer.
        editor.addRow(
            nullptr, QStringLiteral("Speed (per sec.)"),
            Plm::makePropChanger(*speed, [&block](const boost::optional<T>& value) { block.setSpeed(value); }));
    }
}

} // namespace

// A value moving at a speed: "Speed (per sec.)" of the block's value type.
void addKindRows(RowsEditor& editor, Plm::BlockFuncMove& block)
{
    switch (block.type()) {
    case Plm::EnumConnectorType::Float:
        addSpeedRow<float>(editor, block);
        break;
    case Plm::EnumConnectorType::Vec2:
        addSpeedRow<glm::vec2>(editor, block);
        break;
    // Vec3 lands here, and so does any type without a case of its own.
    default:
        addSpeedRow<glm::vec3>(editor, block);
        break;
    }
}

} // namespace Ple::Be

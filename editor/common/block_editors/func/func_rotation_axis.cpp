/*
 * Adds two rows to the editor of an axis rotation block, binding the axis and the angle to their
 * setters, with no range or help text given.
 */
#include "common/block_editors/rows_editor.h"

#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"

#include <QString>

namespace Ple::Be {

// A rotation about an axis: "Axis" and "Angle".
void addKindRows(RowsEditor& editor, Plm::BlockFuncRotationAxis& block)
{
    using Rotation = Plm::BlockFuncRotationAxis;
    editor.addRow(nullptr, QStringLiteral("Axis"), changerOf(block.axisProp(), block, &Rotation::setAxis));
    editor.addRow(nullptr, QStringLiteral("Angle"), changerOf(block.angleProp(), block, &Rotation::setAngle));
}

} // namespace Ple::Be

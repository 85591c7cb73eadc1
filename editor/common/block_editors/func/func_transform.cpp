/*
 * Adds three rows to the editor of a 2D transform block, binding position, rotation and scale to
 * their setters, without link icons.
 */
#include "common/block_editors/rows_editor.h"

#include "particle_layout_model/blocks/func/block_func_transform.h"

#include <QString>

namespace Ple::Be {

// A 2D transform: "Translation", "Rotation" and "Scale", none of them an input.
void addKindRows(RowsEditor& editor, Plm::BlockFuncTransform& block)
{
    using Transform = Plm::BlockFuncTransform;
    editor.addRow(nullptr, QStringLiteral("Translation"),
                  changerOf(block.positionProp(), block, &Transform::setPosition), LinkIcon::Without);
    // The empty range is there to reach the help text argument; it sets no limits on the angle.
    editor.addRow(nullptr, QStringLiteral("Rotation"), changerOf(block.rotationProp(), block, &Transform::setRotation),
                  LinkIcon::Without, {}, "Rotation in degrees.");
    editor.addRow(nullptr, QStringLiteral("Scale"), changerOf(block.scaleProp(), block, &Transform::setScale),
                  LinkIcon::Without);
}

} // namespace Ple::Be

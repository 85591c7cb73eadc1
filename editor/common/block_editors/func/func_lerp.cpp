/*
 * Fills the editor of an interpolation block with three rows, each tied to a property of the block
 * and its setter. The overloads for float, vec2 and vec3 forward to one template, so the three
 * value types share labels and order, and a change to the rows is made once.
 */
#include "common/block_editors/rows_editor.h"

#include "particle_layout_model/blocks/func/block_func_lerp.h"

#include <QString>

namespace Ple::Be {

namespace {

// A linear interpolation (float, vec2, vec3): "A", "B" and "Interp.", not bounded to 0..1.
template <typename T>
void addLerpRows(RowsEditor& editor, Plm::BlockFuncLerp<T>& block)
{
    using Lerp = Plm::BlockFuncLerp<T>;
    editor.addRow(nullptr, QStringLiteral("A"), changerOf(block.fromProp(), block, &Lerp::setFrom));
    editor.addRow(nullptr, QStringLiteral("B"), changerOf(block.toProp(), block, &Lerp::setTo));
    editor.addRow(nullptr, QStringLiteral("Interp."), changerOf(block.interpProp(), block, &Lerp::setInterp));
}

} // namespace

void addKindRows(RowsEditor& editor, Plm::BlockFuncLerp<float>& block)
{
    addLerpRows(editor, block);
}

void addKindRows(RowsEditor& editor, Plm::BlockFuncLerp<glm::vec2>& block)
{
    addLerpRows(editor, block);
}

void addKindRows(RowsEditor& editor, Plm::BlockFuncLerp<glm::vec3>& block)
{
    addLerpRows(editor, block);
}

} // namespace Ple::Be

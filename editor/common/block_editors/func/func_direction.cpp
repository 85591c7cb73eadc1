/*
 * Builds the property rows of a direction block, pairing each property with the setter that writes
 * it. One template holds the rows for both vector types, and the addKindRows overloads forward to
 * it.
 */
#include "common/block_editors/rows_editor.h"

#include "particle_layout_model/blocks/func/block_func_direction.h"

#include <QString>

namespace Ple::Be {

namespace {

// A direction (vec2, vec3): "From", "To" and "Length".
template <typename T>
void addDirectionRows(RowsEditor& editor, Plm::BlockFuncDirection<T>& block)
{
    using Direction = Plm::BlockFuncDirection<T>;
    editor.addRow(nullptr, QStringLiteral("From"), changerOf(block.fromProp(), block, &Direction::setFrom));
    editor.addRow(nullptr, QStringLiteral("To"), changerOf(block.toProp(), block, &Direction::setTo));
    editor.addRow(nullptr, QStringLiteral("Length"), changerOf(block.lengthProp(), block, &Direction::setLength));
}

} // namespace

// Written as a plain overload for each type because the declarations generated from the list of
// kinds are not templates.
void addKindRows(RowsEditor& editor, Plm::BlockFuncDirection<glm::vec2>& block)
{
    addDirectionRows(editor, block);
}

void addKindRows(RowsEditor& editor, Plm::BlockFuncDirection<glm::vec3>& block)
{
    addDirectionRows(editor, block);
}

} // namespace Ple::Be

#include "common/block_editors/func/func_direction.h"

#include "particle_layout_model/blocks/func/block_func_direction.h"

#include <QString>

namespace Ple::Be {

template <typename T>
void addKindRows(RowsEditor& editor, Plm::BlockFuncDirection<T>& block)
{
    using Direction = Plm::BlockFuncDirection<T>;
    editor.addRow(nullptr, QStringLiteral("From"), changerOf(block.fromProp(), block, &Direction::setFrom));
    editor.addRow(nullptr, QStringLiteral("To"), changerOf(block.toProp(), block, &Direction::setTo));
    editor.addRow(nullptr, QStringLiteral("Length"), changerOf(block.lengthProp(), block, &Direction::setLength));
}

template void addKindRows(RowsEditor&, Plm::BlockFuncDirection<glm::vec2>&);
template void addKindRows(RowsEditor&, Plm::BlockFuncDirection<glm::vec3>&);

} // namespace Ple::Be

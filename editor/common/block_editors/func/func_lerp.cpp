#include "common/block_editors/func/func_lerp.h"

#include "particle_layout_model/blocks/func/block_func_lerp.h"

#include <QString>

namespace Ple::Be {

template <typename T>
void addKindRows(RowsEditor& editor, Plm::BlockFuncLerp<T>& block)
{
    using Lerp = Plm::BlockFuncLerp<T>;
    editor.addRow(nullptr, QStringLiteral("A"), changerOf(block.fromProp(), block, &Lerp::setFrom));
    editor.addRow(nullptr, QStringLiteral("B"), changerOf(block.toProp(), block, &Lerp::setTo));
    editor.addRow(nullptr, QStringLiteral("Interp."), changerOf(block.interpProp(), block, &Lerp::setInterp));
}

template void addKindRows(RowsEditor&, Plm::BlockFuncLerp<float>&);
template void addKindRows(RowsEditor&, Plm::BlockFuncLerp<glm::vec2>&);
template void addKindRows(RowsEditor&, Plm::BlockFuncLerp<glm::vec3>&);

} // namespace Ple::Be

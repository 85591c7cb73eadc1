#include "common/block_editors/glob/glob_param.h"

#include "particle_layout_model/blocks/glob/block_glob_param.h"

#include <QString>

namespace Ple::Be {

template <typename T>
void addKindRows(RowsEditor& editor, Plm::BlockGlobParamTyped<T>& block)
{
    using Param = Plm::BlockGlobParamTyped<T>;
    editor.addRow(nullptr, QStringLiteral("Name"), changerOf(block.nameProp(), block, &Param::setName),
                  LinkIcon::Without);
    editor.addRow(nullptr, QStringLiteral("Default value"),
                  changerOf(block.valueProp(), block, &Param::setDefaultValue), LinkIcon::Without);
}

template void addKindRows(RowsEditor&, Plm::BlockGlobParamTyped<float>&);
template void addKindRows(RowsEditor&, Plm::BlockGlobParamTyped<glm::vec2>&);
template void addKindRows(RowsEditor&, Plm::BlockGlobParamTyped<glm::vec3>&);
template void addKindRows(RowsEditor&, Plm::BlockGlobParamTyped<glm::quat>&);

} // namespace Ple::Be

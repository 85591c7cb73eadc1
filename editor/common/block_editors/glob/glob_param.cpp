/*
 * Gives a global parameter its rows for four value types. KindEditor calls the addKindRows
 * overload that matches its block, and each overload passes the block on to one template, so a
 * change to the rows is made once for all four.
 */
#include "common/block_editors/rows_editor.h"

#include "particle_layout_model/blocks/glob/block_glob_param.h"

#include <QString>

namespace Ple::Be {

namespace {

// A global parameter (float, vec2, vec3, quat): "Name" and "Default value", which is never an
// input.
template <typename T>
void addParamRows(RowsEditor& editor, Plm::BlockGlobParamTyped<T>& block)
{
    using Param = Plm::BlockGlobParamTyped<T>;
    editor.addRow(nullptr, QStringLiteral("Name"), changerOf(block.nameProp(), block, &Param::setName),
                  LinkIcon::Without);
    editor.addRow(nullptr, QStringLiteral("Default value"),
                  changerOf(block.valueProp(), block, &Param::setDefaultValue), LinkIcon::Without);
}

} // namespace

// A further value type needs an overload of its own here, since the template above is local to
// this source.
void addKindRows(RowsEditor& editor, Plm::BlockGlobParamTyped<float>& block)
{
    addParamRows(editor, block);
}

void addKindRows(RowsEditor& editor, Plm::BlockGlobParamTyped<glm::vec2>& block)
{
    addParamRows(editor, block);
}

void addKindRows(RowsEditor& editor, Plm::BlockGlobParamTyped<glm::vec3>& block)
{
    addParamRows(editor, block);
}

void addKindRows(RowsEditor& editor, Plm::BlockGlobParamTyped<glm::quat>& block)
{
    addParamRows(editor, block);
}

} // namespace Ple::Be

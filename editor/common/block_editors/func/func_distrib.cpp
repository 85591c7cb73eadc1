/*
 * Builds the rows of a block whose value is split into components, pairing each component's
 * property with setValue and the component's index. One template serves all three value types
 * through plain overloads.
 */
#include "common/block_editors/rows_editor.h"

#include "particle_layout_model/blocks/func/block_func_distrib.h"

#include <QString>

#include <iterator>

namespace Ple::Be {

namespace {

// A value made of components (float, vec2, vec3): one row per component, "X", "Y", "Z".
template <typename T>
void addDistribRows(RowsEditor& editor, Plm::BlockFuncDistrib<T>& block)
{
    static const char* const Labels[] = {"X", "Y", "Z"};
    // The second bound keeps the index inside Labels whatever count the block reports; a fourth
    // component would get no row.
    for (unsigned int i = 0; i < block.numComponents() && i < std::size(Labels); ++i) {
        editor.addRow(nullptr, QString::fromLatin1(Labels[i]),
                      entryChangerOf(block.component(i), block, &Plm::BlockFuncDistrib<T>::setValue, i));
    }
}

} // namespace

void addKindRows(RowsEditor& editor, Plm::BlockFuncDistrib<float>& block)
{
    addDistribRows(editor, block);
}

void addKindRows(RowsEditor& editor, Plm::BlockFuncDistrib<glm::vec2>& block)
{
    addDistribRows(editor, block);
}

void addKindRows(RowsEditor& editor, Plm::BlockFuncDistrib<glm::vec3>& block)
{
    addDistribRows(editor, block);
}

} // namespace Ple::Be

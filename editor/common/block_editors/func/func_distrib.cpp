#include "common/block_editors/func/func_distrib.h"

#include "particle_layout_model/blocks/func/block_func_distrib.h"

#include <QString>

#include <iterator>

namespace Ple::Be {

template <typename T>
void addKindRows(RowsEditor& editor, Plm::BlockFuncDistrib<T>& block)
{
    static const char* const Labels[] = {"X", "Y", "Z"};
    for (unsigned int i = 0; i < block.numComponents() && i < std::size(Labels); ++i) {
        editor.addRow(nullptr, QString::fromLatin1(Labels[i]),
                      entryChangerOf(block.component(i), block, &Plm::BlockFuncDistrib<T>::setValue, i));
    }
}

template void addKindRows(RowsEditor&, Plm::BlockFuncDistrib<float>&);
template void addKindRows(RowsEditor&, Plm::BlockFuncDistrib<glm::vec2>&);
template void addKindRows(RowsEditor&, Plm::BlockFuncDistrib<glm::vec3>&);

} // namespace Ple::Be

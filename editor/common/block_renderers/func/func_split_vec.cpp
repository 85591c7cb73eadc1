#include "common/block_renderers/func/func_split_vec.h"

#include <QCoreApplication>

namespace Ple::Br {

template <typename T>
const KeyLabel Kind<Plm::BlockFuncSplitVec<T>>::Labels[] = {{0, "vec"}, {1, "x"}, {2, "y"}};

template <typename T>
const KindFace Kind<Plm::BlockFuncSplitVec<T>>::Face{
    .caption = std::is_same_v<T, glm::vec2> ? "SplitVec2" : "SplitVec3",
    .icon = std::is_same_v<T, glm::vec2> ? "layout_func_split_vec2_icon.png" : "layout_func_split_vec3_icon.png",
    .size = Cells{2.0f, 1.0f},
    .labels = Labels,
    .otherLabel = "z",
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. Splits 2D or 3D value (vector) to X, Y, Z components."),
             163},
};

template struct Kind<Plm::BlockFuncSplitVec<glm::vec2>>;
template struct Kind<Plm::BlockFuncSplitVec<glm::vec3>>;

} // namespace Ple::Br

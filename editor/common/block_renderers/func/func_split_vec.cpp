/*
 * Shows the blocks that split a vector into components, with one template serving both the 2D and
 * the 3D case. Everything shown is constant, so there is no body text and nothing is read from the
 * block here. The two makeRenderer specialisations at the end choose T and so instantiate the
 * matching renderer.
 */
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/func/block_func_split_vec.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <QCoreApplication>

namespace Ple::Br {

// The split of a 2D or 3D vector (T = glm::vec2, glm::vec3) into its components: icon only.
template <typename T>
struct Kind<Plm::BlockFuncSplitVec<T>> {
    static const KeyLabel Labels[];
    static const KindFace Face;
};

template <typename T>
using FuncSplitVec = KindRenderer<Func, Plm::BlockFuncSplitVec<T>>;

// Numbered from the vector itself at 0; z has no entry and is left to Face's otherLabel.
template <typename T>
const KeyLabel Kind<Plm::BlockFuncSplitVec<T>>::Labels[] = {{0, "vec"}, {1, "x"}, {2, "y"}};

// Caption and icon are chosen at compile time by the same test. A T other than glm::vec2 takes the
// 3D pair, so a further type would need its own case in both.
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

template <>
RendererPtr makeRenderer<Plm::BlockFuncSplitVec<glm::vec3>>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncSplitVec<glm::vec3>>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncSplitVec<glm::vec2>>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncSplitVec<glm::vec2>>(std::move(accessor));
}

} // namespace Ple::Br

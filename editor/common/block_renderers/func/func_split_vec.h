#pragma once

#include "common/block_renderers/kind_renderer.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace Plm {
template <typename T>
class BlockFuncSplitVec;
}

namespace Ple::Br {

// The split of a 2D or 3D vector (T = glm::vec2, glm::vec3) into its components: icon only.
template <typename T>
struct Kind<Plm::BlockFuncSplitVec<T>> {
    static const KeyLabel Labels[];
    static const KindFace Face;
};

template <typename T>
using FuncSplitVec = KindRenderer<Func, Plm::BlockFuncSplitVec<T>>;

extern template struct Kind<Plm::BlockFuncSplitVec<glm::vec2>>;
extern template struct Kind<Plm::BlockFuncSplitVec<glm::vec3>>;

} // namespace Ple::Br

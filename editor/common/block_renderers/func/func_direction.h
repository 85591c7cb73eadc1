#pragma once

#include "common/block_renderers/kind_renderer.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace Plm {
template <typename T>
class BlockFuncDirection;
}

namespace Ple::Br {

// The direction from one point to another (T = glm::vec2, glm::vec3): both points, then the length
// between bars unless it is 1.
template <typename T>
struct Kind<Plm::BlockFuncDirection<T>> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncDirection<T>& block);
};

template <typename T>
using FuncDirection = KindRenderer<Func, Plm::BlockFuncDirection<T>>;

extern template struct Kind<Plm::BlockFuncDirection<glm::vec2>>;
extern template struct Kind<Plm::BlockFuncDirection<glm::vec3>>;

} // namespace Ple::Br

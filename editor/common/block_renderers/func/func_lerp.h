#pragma once

#include "common/block_renderers/kind_renderer.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace Plm {
template <typename T>
class BlockFuncLerp;
}

namespace Ple::Br {

// The linear interpolation (T = float, glm::vec2, glm::vec3): "a -> b" and the interpolation.
template <typename T>
struct Kind<Plm::BlockFuncLerp<T>> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncLerp<T>& block);
};

template <typename T>
using FuncLerp = KindRenderer<Func, Plm::BlockFuncLerp<T>>;

extern template struct Kind<Plm::BlockFuncLerp<float>>;
extern template struct Kind<Plm::BlockFuncLerp<glm::vec2>>;
extern template struct Kind<Plm::BlockFuncLerp<glm::vec3>>;

} // namespace Ple::Br

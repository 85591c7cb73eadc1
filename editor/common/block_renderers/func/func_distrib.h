#pragma once

#include "common/block_renderers/kind_renderer.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace Plm {
template <typename T>
class BlockFuncDistrib;
}

namespace Ple::Br {

// The value (T = float, glm::vec2, glm::vec3): its components in braces.
template <typename T>
struct Kind<Plm::BlockFuncDistrib<T>> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncDistrib<T>& block);
};

template <typename T>
using FuncDistrib = KindRenderer<Func, Plm::BlockFuncDistrib<T>>;

// "@x", "@y" or "@z" when component i comes through its input, else its value; empty when the block
// has no such component.
template <typename T>
QString componentText(const Plm::BlockFuncDistrib<T>& block, unsigned int i);
// The components joined by "; ": "1; 2.5; @z".
template <typename T>
QString valueText(const Plm::BlockFuncDistrib<T>& block);

extern template struct Kind<Plm::BlockFuncDistrib<float>>;
extern template struct Kind<Plm::BlockFuncDistrib<glm::vec2>>;
extern template struct Kind<Plm::BlockFuncDistrib<glm::vec3>>;

} // namespace Ple::Br

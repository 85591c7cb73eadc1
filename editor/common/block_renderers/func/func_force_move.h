#pragma once

#include "common/block_renderers/kind_renderer.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace Plm {
template <typename T>
class BlockFuncForceMove;
}

namespace Ple::Br {

// The movement by forces (T = glm::vec2, glm::vec3): one line per force and wind, then the air
// resistance; the forces' and winds' inputs numbered from 0.
template <typename T>
struct Kind<Plm::BlockFuncForceMove<T>> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncForceMove<T>& block);
    static boost::optional<QString> connectorLabel(const Plm::BlockFuncForceMove<T>* block,
                                                   const Plm::Connector& connector);
};

template <typename T>
using FuncForceMove = KindRenderer<Func, Plm::BlockFuncForceMove<T>>;

extern template struct Kind<Plm::BlockFuncForceMove<glm::vec2>>;
extern template struct Kind<Plm::BlockFuncForceMove<glm::vec3>>;

} // namespace Ple::Br

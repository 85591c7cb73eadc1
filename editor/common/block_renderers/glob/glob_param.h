#pragma once

#include "common/block_renderers/glob/glob.h"
#include "common/block_renderers/kind_renderer.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace Plm {
template <typename T>
class BlockGlobParamTyped;
}

namespace Ple::Br {

// The emitter's custom properties (T = float, glm::vec2, glm::vec3, glm::quat): the name, then the
// value unless it comes through a connector.
template <typename T>
struct Kind<Plm::BlockGlobParamTyped<T>> {
    static const KindFace Face;
    static QString bodyText(Plm::BlockGlobParamTyped<T>& block);
};

template <typename T>
using GlobParam = KindRenderer<Glob, Plm::BlockGlobParamTyped<T>>;

extern template struct Kind<Plm::BlockGlobParamTyped<float>>;
extern template struct Kind<Plm::BlockGlobParamTyped<glm::vec2>>;
extern template struct Kind<Plm::BlockGlobParamTyped<glm::vec3>>;
extern template struct Kind<Plm::BlockGlobParamTyped<glm::quat>>;

} // namespace Ple::Br

#pragma once

#include "common/block_renderers/kind_renderer.h"
#include "common/block_renderers/param/param.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace Plm {
class BlockParamPosition;
template <typename T>
class BlockParamUserTyped;
class BlockParamVelocity;
} // namespace Plm

namespace Ple::Br {

// The user parameters: the name (with "*" for a shared burst), then the initial value unless it
// comes through the input.
template <typename T>
struct Kind<Plm::BlockParamUserTyped<T>> {
    static const KindFace Face;
    static QString bodyText(const Plm::BlockParamUserTyped<T>& block);
};

// The particle's position: a user parameter with its option in brackets ("[R]" when it turns with
// the emitter).
template <>
struct Kind<Plm::BlockParamPosition> {
    static const KindFace Face;
    static QString bodyText(const Plm::BlockParamPosition& block);
};

// The particle's velocity: a user parameter with its options in brackets ("V" when it adds the
// emitter's velocity, "R" when it turns with the emitter).
template <>
struct Kind<Plm::BlockParamVelocity> {
    static const KindFace Face;
    static QString bodyText(const Plm::BlockParamVelocity& block);
};

// A user parameter (BlockT = Plm::BlockParamUserTyped<T>, Plm::BlockParamPosition,
// Plm::BlockParamVelocity) with its marker stripe.
template <typename BlockT>
class ParamUser final : public KindRenderer<Param, BlockT> {
public:
    using KindRenderer<Param, BlockT>::KindRenderer;

protected:
    void paintContent(QPainter* painter, const QSize& size) override;
};

extern template struct Kind<Plm::BlockParamUserTyped<float>>;
extern template struct Kind<Plm::BlockParamUserTyped<glm::vec2>>;
extern template struct Kind<Plm::BlockParamUserTyped<glm::vec3>>;
extern template struct Kind<Plm::BlockParamUserTyped<glm::quat>>;
extern template class ParamUser<Plm::BlockParamUserTyped<float>>;
extern template class ParamUser<Plm::BlockParamUserTyped<glm::vec2>>;
extern template class ParamUser<Plm::BlockParamUserTyped<glm::vec3>>;
extern template class ParamUser<Plm::BlockParamUserTyped<glm::quat>>;
extern template class ParamUser<Plm::BlockParamPosition>;
extern template class ParamUser<Plm::BlockParamVelocity>;

} // namespace Ple::Br

#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace Plm {
template <typename T>
class BlockFuncLerp;
}

namespace Ple::Br {

// The linear interpolation (T = float, glm::vec2, glm::vec3): "a -> b" and the interpolation.
template <typename T>
class FuncLerp final : public Func {
public:
    explicit FuncLerp(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockFuncLerp<T>> block_;
};

extern template class FuncLerp<float>;
extern template class FuncLerp<glm::vec2>;
extern template class FuncLerp<glm::vec3>;

} // namespace Ple::Br

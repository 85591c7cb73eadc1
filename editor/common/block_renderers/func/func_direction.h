#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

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
class FuncDirection final : public Func {
public:
    explicit FuncDirection(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockFuncDirection<T>> block_;
};

extern template class FuncDirection<glm::vec2>;
extern template class FuncDirection<glm::vec3>;

} // namespace Ple::Br

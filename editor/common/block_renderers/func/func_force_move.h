#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace Plm {
template <typename T>
class BlockFuncForceMove;
}

namespace Ple::Br {

// The movement by forces (T = glm::vec2, glm::vec3): one line per force and wind, then the air
// resistance.
template <typename T>
class FuncForceMove final : public Func {
public:
    explicit FuncForceMove(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockFuncForceMove<T>> block_;
};

extern template class FuncForceMove<glm::vec2>;
extern template class FuncForceMove<glm::vec3>;

} // namespace Ple::Br

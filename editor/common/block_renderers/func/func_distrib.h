#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace Plm {
template <typename T>
class BlockFuncDistrib;
}

namespace Ple::Br {

// The value (T = float, glm::vec2, glm::vec3): its components in braces.
template <typename T>
class FuncDistrib final : public Func {
public:
    explicit FuncDistrib(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

    // "@x", "@y" or "@z" when component i comes through its input, else its value; empty when the
    // block is gone or has no such component.
    QString componentText(unsigned int i) const;
    // The components joined by "; ": "1; 2.5; @z".
    QString valueText() const;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockFuncDistrib<T>> block_;
};

extern template class FuncDistrib<float>;
extern template class FuncDistrib<glm::vec2>;
extern template class FuncDistrib<glm::vec3>;

} // namespace Ple::Br

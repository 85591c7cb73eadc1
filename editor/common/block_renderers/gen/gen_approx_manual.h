#pragma once

#include "common/block_renderers/gen/generator.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockGenApproxManual;
}

namespace Ple::Br {

// The manual generator: the delay when there is one, the shot count, the period, the interval and
// whether it loops.
class GenApproxManual final : public Generator {
public:
    explicit GenApproxManual(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockGenApproxManual> block_;
};

} // namespace Ple::Br

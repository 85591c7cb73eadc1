#pragma once

#include "common/block_renderers/gen/generator.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockGenApproxRate;
}

namespace Ple::Br {

// The approximate-rate generator: the rate, and the fixed time when on.
class GenApproxRate final : public Generator {
public:
    explicit GenApproxRate(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockGenApproxRate> block_;
};

} // namespace Ple::Br

#pragma once

#include "common/block_renderers/gen/generator.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockGenPeriodic;
}

namespace Ple::Br {

// The periodic generator: the rate, the fixed time and shots when on, the start phase and the burst.
class GenPeriodic final : public Generator {
public:
    explicit GenPeriodic(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockGenPeriodic> block_;
};

} // namespace Ple::Br

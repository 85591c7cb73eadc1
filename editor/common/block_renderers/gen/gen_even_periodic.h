#pragma once

#include "common/block_renderers/gen/generator.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockGenEvenPeriodic;
}

namespace Ple::Br {

// The even periodic generator: the rate, and each other setting that is on or differs from its
// neutral value.
class GenEvenPeriodic final : public Generator {
public:
    explicit GenEvenPeriodic(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockGenEvenPeriodic> block_;
};

} // namespace Ple::Br

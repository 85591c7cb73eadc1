#pragma once

#include "common/block_renderers/gen/generator.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockGenDistance;
}

namespace Ple::Br {

// The distance generator: the distance between bars, the start phase and the burst.
class GenDistance final : public Generator {
public:
    explicit GenDistance(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockGenDistance> block_;
};

} // namespace Ple::Br

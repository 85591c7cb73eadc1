#pragma once

#include "common/block_renderers/gen/generator.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockGenApproxDistance;
}

namespace Ple::Br {

// The approximate-distance generator: the distance.
class GenApproxDistance final : public Generator {
public:
    explicit GenApproxDistance(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockGenApproxDistance> block_;
};

} // namespace Ple::Br

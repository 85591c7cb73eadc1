#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockFuncNoise;
}

namespace Ple::Br {

// The 3D turbulence: smoothness, output range and scale on four lines.
class FuncNoise final : public Func {
public:
    explicit FuncNoise(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockFuncNoise> block_;
};

} // namespace Ple::Br

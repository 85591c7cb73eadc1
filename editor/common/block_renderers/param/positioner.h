#pragma once

#include "common/block_renderers/block_renderer.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockPositioner;
}

namespace Ple::Br {

template <>
struct Kind<Plm::BlockPositioner> {
    static const KeyLabel Labels[];
    static const KindFace Face;
};

// The positioner: a plain 3 × 1 tab body in its own style, its input labelled "position".
class Positioner final : public BlockRenderer {
public:
    using Block = Plm::BlockPositioner;

    explicit Positioner(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    void updateContent() override;

private:
    std::shared_ptr<BlockAccessor> accessor_;
};

} // namespace Ple::Br

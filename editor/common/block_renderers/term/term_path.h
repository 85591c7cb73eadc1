#pragma once

#include "common/block_renderers/kind_support.h"
#include "common/block_renderers/term/terminator.h"

namespace Plm {
class BlockTermPath;
}

namespace Ple::Br {

// The path terminator: its path in yellow, fitted into the body less 4 pixels on every side.
class TermPath final : public Terminator {
public:
    explicit TermPath(std::shared_ptr<BlockAccessor> accessor);

    QString helpText() const override;

protected:
    void paintContent(QPainter* painter, const QSize& size) override;

private:
    KindBlock<Plm::BlockTermPath> block_;
};

} // namespace Ple::Br

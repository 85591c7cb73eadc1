#pragma once

#include "common/block_renderers/kind_support.h"
#include "common/block_renderers/term/terminator.h"

namespace Plm {
class BlockTermLess;
}

namespace Ple::Br {

// The comparison terminator: "kill if", the lesser value, ">", the greater value.
class TermLess final : public Terminator {
public:
    explicit TermLess(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockTermLess> block_;
};

} // namespace Ple::Br

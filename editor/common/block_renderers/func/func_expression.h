#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockFuncExpression;
}

namespace Ple::Br {

// The expression: its text, one line per line; the inputs labelled with their names.
class FuncExpression final : public Func {
public:
    explicit FuncExpression(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockFuncExpression> block_;
};

} // namespace Ple::Br

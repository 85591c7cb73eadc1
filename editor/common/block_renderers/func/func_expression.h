#pragma once

#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockFuncExpression;
}

namespace Ple::Br {

// The expression: its text, one line per line; the inputs labelled with their names.
template <>
struct Kind<Plm::BlockFuncExpression> {
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncExpression& block);
    static boost::optional<QString> connectorLabel(const Plm::BlockFuncExpression* block,
                                                   const Plm::Connector& connector);
};

using FuncExpression = KindRenderer<Func, Plm::BlockFuncExpression>;

} // namespace Ple::Br

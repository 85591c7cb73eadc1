#pragma once

#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockFuncTransform3;
}

namespace Ple::Br {

// The chain of 3D transformations: the start values that differ from the identity, then one line
// per step.
template <>
struct Kind<Plm::BlockFuncTransform3> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncTransform3& block);
    static boost::optional<QString> connectorLabel(const Plm::BlockFuncTransform3* block,
                                                   const Plm::Connector& connector);
};

using FuncTransform3 = KindRenderer<Func, Plm::BlockFuncTransform3>;

} // namespace Ple::Br

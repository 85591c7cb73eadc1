#pragma once

#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockFuncRotationFromAxes;
}

namespace Ple::Br {

// The rotation from two axes of its frame: each axis named by the block's type with its value.
template <>
struct Kind<Plm::BlockFuncRotationFromAxes> {
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncRotationFromAxes& block);
    static boost::optional<QString> connectorLabel(const Plm::BlockFuncRotationFromAxes* block,
                                                   const Plm::Connector& connector);
};

using FuncRotationFromAxes = KindRenderer<Func, Plm::BlockFuncRotationFromAxes>;

} // namespace Ple::Br

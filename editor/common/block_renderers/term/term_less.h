#pragma once

#include "common/block_renderers/kind_renderer.h"
#include "common/block_renderers/term/terminator.h"

namespace Plm {
class BlockTermLess;
}

namespace Ple::Br {

// The comparison terminator: "kill if", the lesser value, ">", the greater value.
template <>
struct Kind<Plm::BlockTermLess> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockTermLess& block);
};

using TermLess = KindRenderer<Terminator, Plm::BlockTermLess>;

} // namespace Ple::Br

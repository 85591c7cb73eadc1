#pragma once

#include "common/block_renderers/gen/generator.h"
#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockGenApproxManual;
}

namespace Ple::Br {

// The manual generator: the delay when there is one, the shot count, the period, the interval and
// whether it loops; the shots' inputs numbered from 0.
template <>
struct Kind<Plm::BlockGenApproxManual> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockGenApproxManual& block);
    static boost::optional<QString> connectorLabel(const Plm::BlockGenApproxManual* block,
                                                   const Plm::Connector& connector);
};

using GenApproxManual = KindRenderer<Generator, Plm::BlockGenApproxManual>;

} // namespace Ple::Br

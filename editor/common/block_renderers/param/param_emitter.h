#pragma once

#include "common/block_renderers/kind_renderer.h"
#include "common/block_renderers/param/param.h"

namespace Plm {
class BlockParamEmitter;
}

namespace Ple::Br {

template <>
struct Kind<Plm::BlockParamEmitter> {
    static const KindFace Face;
};

// The attachment of another emitter: the attached emitter's name, or "(emitter)" when there is
// none to name; one row for every two connectors; its inputs labelled with the names of the
// attached emitter's global parameters.
class ParamEmitter final : public KindRenderer<Param, Plm::BlockParamEmitter> {
public:
    explicit ParamEmitter(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;

protected:
    boost::optional<QString> bodyText() const override;
    void updateContent() override;
};

} // namespace Ple::Br

#pragma once

#include "common/block_renderers/kind_support.h"
#include "common/block_renderers/param/param.h"

namespace Plm {
class BlockParamUser;
}

namespace Ple::Br {

// The user parameters, the particle's position and velocity among them: the name (with "*" for a
// shared burst and the position's and velocity's options in brackets), the initial value unless
// it comes through the input, and the parameter's marker stripe.
class ParamUser final : public Param {
public:
    explicit ParamUser(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;
    void paintContent(QPainter* painter, const QSize& size) override;

private:
    KindBlock<Plm::BlockParamUser> block_;
    const char* help_ = nullptr;
    int helpPage_ = 0;
};

} // namespace Ple::Br

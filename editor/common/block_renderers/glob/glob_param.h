#pragma once

#include "common/block_renderers/glob/glob.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockGlobParam;
}

namespace Ple::Br {

// The emitter's custom properties (all four value types): the name, then the value unless it comes
// through a connector.
class GlobParam final : public Glob {
public:
    explicit GlobParam(std::shared_ptr<BlockAccessor> accessor);

    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockGlobParam> block_;
};

} // namespace Ple::Br

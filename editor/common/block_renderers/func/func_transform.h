#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockFuncTransform;
}

namespace Ple::Br {

// The 2D affine transformation or its inverse: translation, rotation and scale.
class FuncTransform final : public Func {
public:
    explicit FuncTransform(std::shared_ptr<BlockAccessor> accessor);

    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockFuncTransform> block_;
    bool inverted_ = false;
};

} // namespace Ple::Br

#pragma once

#include "common/block_renderers/param/param.h"

namespace Ple::Br {

// The particle's lifetime: caption and icon only; it never reads its block.
class ParamLifetime final : public Param {
public:
    ParamLifetime();

    QString helpText() const override;
};

} // namespace Ple::Br

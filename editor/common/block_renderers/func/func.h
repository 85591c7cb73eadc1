#pragma once

#include "common/block_renderers/lines_renderer.h"

#include <optional>

namespace Ple::Br {

// The family base of the function blocks: a rounded body in the function style, 1 × 1 cells
// unless the kind sets or fits its size, icon 3 pixels from the left edge beside the lines.
class Func : public LinesRenderer {
public:
    // Cells across from the widest line (and the icon) in the content font, cells down from the
    // line count, each held within its bounds; without lines the lower bounds.
    void fitSize(unsigned minW, unsigned maxW, unsigned minH, unsigned maxH);

protected:
    Func();

    // The kind's size is fitted after every rebuild of its lines.
    void setFit(unsigned minW, unsigned maxW, unsigned minH, unsigned maxH);
    void updateContent() override;

private:
    struct Fit {
        unsigned minW, maxW, minH, maxH;
    };
    std::optional<Fit> fit_;
};

} // namespace Ple::Br

#pragma once

#include "common/block_renderers/lines_renderer.h"

namespace Ple::Br {

// The family base of the global blocks: a tab body in the global style, the icon 3 pixels from the
// left edge beside the lines, rows of 13 pixels;
// 3 × 1 cells unless the kind sets another size.
class Glob : public LinesRenderer {
public:
    static float defaultWidth() { return 3.0f; }
    static float defaultHeight() { return 1.0f; }

protected:
    Glob();
};

} // namespace Ple::Br

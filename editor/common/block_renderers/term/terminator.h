#pragma once

#include "common/block_renderers/lines_renderer.h"

namespace Ple::Br {

// The family base of the terminator blocks: a tab body in the terminator style, the icon 3 pixels
// from the left edge beside the lines, rows 13 pixels apart, each line at the top of a 26-pixel box;
// 3 × 2 cells unless the kind sets another size.
class Terminator : public LinesRenderer {
public:
    static float defaultWidth() { return 3.0f; }
    static float defaultHeight() { return 2.0f; }

protected:
    Terminator();
};

} // namespace Ple::Br

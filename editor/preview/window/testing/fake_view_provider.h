#pragma once

#include "preview/window/editors/base_ed.h"

namespace WindowTesting {

// The view state an editor reads when it has no layout, as plain fields a test sets.
struct FakeViewProvider : Ple::Preview::BaseEd::ViewProvider {
    QSize viewportSize() const override { return size; }
    glm::vec2 viewCenter() const override { return centre; }
    float viewScale() const override { return scale; }
    bool flippedY() const override { return yDown; }
    bool showGrid() const override { return grid; }
    bool snapToGrid() const override { return snap; }
    QRgb backgroundColor() const override { return back; }

    QSize size{200, 100};
    glm::vec2 centre{0.0f, 0.0f};
    float scale = 1.0f;
    bool yDown = false;
    bool grid = false;
    bool snap = false;
    QRgb back = 0;
};

} // namespace WindowTesting

// The path editor as the preview's active editor: its overlay drawn over the OpenGL view.
#include "preview/editors/path_ed.h"

#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/view/view2_wnd.h"

#include "preview/window/testing/window_testing.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>

namespace {

using Ple::Preview::PathEd;
using Seg = PathEd::Segment;

// Sets up the path, selection and marker before one frame is drawn, then reads single pixels back
// from the framebuffer. The editor must be the active one before the frame tick, or its overlay is
// not in the picture.
TEST(PathEdInPreview, ThePathAndItsSelectionAreDrawnOverTheView)
{
    WindowTesting::PreviewProject project;
    project.open(project.addEffect("fx"));
    Ple::Preview::Layout2Wnd& layout = project.layout();
    PathEd ed(nullptr, &layout);
    layout.setEditor(&ed);

    PathEd::Path2 path;
    path.pushBackLinear({false, {-150, -80}});
    path.pushBackLinear({false, {-50, -80}});
    path.pushBackBezier({false, {60, 60}}, Seg::bezier({0, -80}, {10, 60}));
    path.pushBackBroken({true, {150, 60}});
    ed.setPath(path, true);
    // Selecting the Bezier segment also selects its end keys 1 and 2, so the key at (-50, -80)
    // turns white while segment 0 keeps the default colour.
    ed.selectSegment(1);
    ed.updateInsertMarker(QPointF(-100, -75));

    // Fully shown, wherever the X server's pointer is (leaving the view fades the editors' layer).
    for (int index : {0, 1}) {
        // Setting the current and the target opacity together leaves no fade to run during the
        // frame tick.
        if (auto* overlay = project.view().overlay(index)) {
            overlay->opacity = overlay->targetOpacity = 1.0f;
        }
    }
    project.preview().frameTick();
    const QImage frame = project.view().grabFramebuffer();
    WindowTesting::saveScreenshot(frame, CORVANE_SCREENSHOT_DIR, "path_editor_in_preview");

    // The unselected linear segment in the default blue, a selected key in white.
    const auto pixelOf = [&](float x, float y) {
        // The mapped position is fractional; floor picks the pixel that contains it, where a bare
        // cast would round negative values towards zero.
        const QPointF p = ed.mapFromScene(x, y);
        return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
    };
    const QRgb line = frame.pixel(pixelOf(-120, -80));
    EXPECT_LT(qRed(line), 40);
    EXPECT_GT(qBlue(line), 200);
    const QRgb key = frame.pixel(pixelOf(-50, -80));
    EXPECT_GT(qRed(key), 200);
    EXPECT_GT(qGreen(key), 200);
    // The editor is declared after the project and so is destroyed first; the layout has to let go
    // of it before that.
    layout.setEditor(nullptr);
}

TEST(PathEdInPreview, GeneratedShapesAreDrawnOverTheView)
{
    WindowTesting::PreviewProject project;
    project.open(project.addEffect("fx"));
    Ple::Preview::Layout2Wnd& layout = project.layout();
    PathEd ed(nullptr, &layout);
    layout.setEditor(&ed);
    const auto pixelOf = [&](float x, float y) {
        const QPointF p = ed.mapFromScene(x, y);
        return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
    };
    struct Shot {
        const char* name;
        std::function<void()> generate;
        float x, y; // a key of the shape
    };
    // The probe points follow from the arguments: radius 150 at -90 degrees gives (0, -150) for
    // the star, and the spiral begins at radius 10 and angle 0, which is (10, 0).
    const Shot shots[] = {
        {"generated_star", [&] { ed.generateStar(0, 0, 150, 60, 5, -90); }, 0, -150},
        {"generated_gear", [&] { ed.generateGear(0, 0, 150, 105, 8); }, 150, 0},
        {"generated_spiral", [&] { ed.generateSpiral(0, 0, 10, 150, 3, 0); }, 10, 0},
    };
    for (int index : {0, 1}) {
        if (auto* overlay = project.view().overlay(index)) {
            overlay->opacity = overlay->targetOpacity = 1.0f;
        }
    }
    for (const Shot& shot : shots) {
        shot.generate();
        project.preview().frameTick();
        const QImage frame = project.view().grabFramebuffer();
        WindowTesting::saveScreenshot(frame, CORVANE_SCREENSHOT_DIR, shot.name);
        // Blue is high in the default blue as well as in white, so the check holds whether or not
        // the generator leaves the key selected.
        EXPECT_GT(qBlue(frame.pixel(pixelOf(shot.x, shot.y))), 200) << shot.name;
    }
    layout.setEditor(nullptr);
}

} // namespace

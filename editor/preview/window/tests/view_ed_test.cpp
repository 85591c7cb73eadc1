// The view editor in the preview window of a real project: pan, zoom, grid, snap, colour, 100 %.
#include "preview/window/editors/view_ed.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/view/view2_wnd.h"

#include "preview/window/testing/window_testing.h"

#include "particle_layout_model/project/preview_scene.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <functional>

using Ple::Preview::Layout2Wnd;
using Ple::Preview::ViewEd;

namespace {

// Each test gets its own project with one effect already open, so layout() shows the very scene
// that scene() returns. View state lives in both, which is why the tests change one side and check
// the other as well.
class ViewEdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        effect = project.addEffect("fx");
        project.open(effect);
    }

    Layout2Wnd& layout() { return project.layout(); }
    ViewEd& ed() { return *layout().viewEditor(); }
    Plm::Preview2::Scene& scene() { return project.scene(effect); }
    QWidget& view() { return project.view(); }

    // One wheel notch at the view pixel.
    void wheel(QPoint at, int delta)
    {
        // The pixel delta stays empty and the angle delta carries the turn, 120 for a usual notch.
        // sendEvent() returns after the view has handled the event, so a test can check the result
        // on its next line.
        QWheelEvent event(at, view().mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view(), &event);
    }

    // Runs the colour dialog that ed() opens, answering it with the steps, each after the previous.
    void answerColorDialog(const std::vector<std::function<void(QColorDialog&)>>& steps)
    {
        // The dialog runs its own event loop inside onToolbarBackColor(), so the timer has to be
        // set before that call: it fires once that loop runs and finds the dialog as the active
        // modal widget.
        QTimer::singleShot(0, [steps] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            for (const auto& step : steps) {
                step(*dialog);
            }
        });
        ed().onToolbarBackColor();
    }

    WindowTesting::PreviewProject project;
    boost::filesystem::path effect;
};

} // namespace

TEST_F(ViewEdTest, WheelZoomsAboutTheMouseAndLabelsTheScale)
{
    const QPoint centre(view().width() / 2, view().height() / 2);
    wheel(centre, 120);
    // The scale is scene units per pixel, so a smaller value shows things larger: one notch
    // divides it by 1.2, and 1 / 0.8333 gives the 120% of the label.
    EXPECT_FLOAT_EQ(layout().viewScale(), 0.8333333f) << "away from the user zooms in";
    EXPECT_FLOAT_EQ(scene().viewScale(), 0.8333333f);
    EXPECT_EQ(ViewEd::zoomLabel(layout().viewScale()), "120%");
    wheel(centre, -120);
    EXPECT_FLOAT_EQ(layout().viewScale(), 1.0f);
    EXPECT_TRUE(ed().view100Action()->isChecked());
    wheel(centre, -120);
    EXPECT_FLOAT_EQ(layout().viewScale(), 1.2f);
    EXPECT_EQ(ViewEd::zoomLabel(layout().viewScale()), "83%");
    wheel(centre, 0);
    EXPECT_FLOAT_EQ(layout().viewScale(), 1.2f * 0.8333333f) << "a delta of 0 zooms in";
}

TEST_F(ViewEdTest, TheScenePointUnderTheMouseStaysThere)
{
    // A point off the centre, since the centre would stay in place even if zooming ignored the
    // mouse. After two notches out a pixel covers 1.2 * 1.2 = 1.44 scene units, so the tolerance
    // of 1.5 allows about one pixel.
    const QPoint at(view().width() / 4, view().height() / 3);
    const QPointF before = ed().mapToScene(at);
    wheel(at, -120);
    wheel(at, -120);
    const QPointF after = ed().mapToScene(at);
    EXPECT_NEAR(after.x(), before.x(), 1.5);
    EXPECT_NEAR(after.y(), before.y(), 1.5);
    // Back at exactly 100 %: the centre lies on whole scene units.
    wheel(at, 120);
    wheel(at, 120);
    EXPECT_FLOAT_EQ(layout().viewScale(), 1.0f);
    EXPECT_EQ(layout().viewCenter().x, std::floor(layout().viewCenter().x));
    EXPECT_EQ(layout().viewCenter().y, std::floor(layout().viewCenter().y));
    EXPECT_EQ(glm::vec2(scene().viewPos()), layout().viewCenter());
}

TEST_F(ViewEdTest, RightDragPansAndComesBackToItsStart)
{
    const glm::vec2 start = layout().viewCenter();
    const QPoint press(200, 150);
    QSignalSpy changed(&ed(), &ViewEd::contentChanged);
    QTest::mousePress(&view(), Qt::RightButton, {}, press);
    EXPECT_TRUE(ed().isBusy());
    QTest::mouseMove(&view(), press + QPoint(40, -30));
    // The pressed scene point follows the mouse: 40 px right moves the centre 40 units left.
    EXPECT_FLOAT_EQ(layout().viewCenter().x, start.x - 40.0f);
    EXPECT_FLOAT_EQ(scene().viewPos().x, start.x - 40.0f);
    // Moving back to the pressed pixel has to cancel the pan, so no rounding may pile up from one
    // move to the next.
    QTest::mouseMove(&view(), press);
    EXPECT_NEAR(layout().viewCenter().x, start.x, 1e-3);
    EXPECT_NEAR(layout().viewCenter().y, start.y, 1e-3);
    QTest::mouseRelease(&view(), Qt::RightButton, {}, press);
    EXPECT_FALSE(ed().isBusy());
    EXPECT_EQ(changed.count(), 1) << "leaving the pan tells once";
}

TEST_F(ViewEdTest, GridSnapAndHundredPercentActions)
{
    EXPECT_TRUE(layout().showGrid()) << "a new scene shows its grid";
    EXPECT_TRUE(ed().gridAction()->isChecked());
    ed().snapAction()->trigger();
    EXPECT_TRUE(scene().snap());
    ed().gridAction()->trigger();
    EXPECT_FALSE(scene().showGrid());
    EXPECT_FALSE(ed().snapAction()->isEnabled()) << "no snapping without the grid";
    EXPECT_TRUE(ed().snapAction()->isChecked()) << "... but it keeps its state";
    ed().gridAction()->trigger();

    layout().setViewScale(2.0f);
    layout().setViewCenter({10.7f, -3.2f});
    // Scale and centre were set on the layout, not through the editor, so the actions are brought
    // up to date before their state is read.
    ed().updateActions();
    EXPECT_FALSE(ed().view100Action()->isChecked());
    ed().view100Action()->trigger();
    EXPECT_FLOAT_EQ(layout().viewScale(), 1.0f);
    // The jump to 100 % floors the centre: 10.7 becomes 10, and -3.2 becomes -4, not -3.
    EXPECT_EQ(layout().viewCenter(), glm::vec2(10.0f, -4.0f));
    EXPECT_TRUE(ed().view100Action()->isChecked());
    // Already at 100 %: the centre stays and the action stays checked.
    layout().setViewCenter({1.5f, 2.5f});
    ed().view100Action()->trigger();
    EXPECT_EQ(layout().viewCenter(), glm::vec2(1.5f, 2.5f));
    EXPECT_TRUE(ed().view100Action()->isChecked());
}

TEST_F(ViewEdTest, BackgroundColourDialogDebouncesAndCancelRestores)
{
    layout().setBackgroundColor(qRgba(10, 20, 30, 255));
    const QRgb red = qRgba(255, 0, 0, 255);
    const QRgb green = qRgba(0, 255, 0, 128);
    // Cancel after live previews: the colour at opening comes back.
    answerColorDialog({[&](QColorDialog& d) {
                           d.setCurrentColor(QColor::fromRgba(red));
                           // Waiting until the scene has taken the red shows that the preview was
                           // live, so that reject() has something to undo.
                           EXPECT_TRUE(QTest::qWaitFor([&] { return scene().backColor() == red; }, 2000));
                       },
                       [](QColorDialog& d) { d.reject(); }});
    EXPECT_EQ(scene().backColor(), qRgba(10, 20, 30, 255));

    // OK within the debounce: the dialog's colour at once.
    answerColorDialog({[&](QColorDialog& d) { d.setCurrentColor(QColor::fromRgba(green)); },
                       [](QColorDialog& d) { d.accept(); }});
    EXPECT_EQ(scene().backColor(), green) << "the alpha channel is kept";
    EXPECT_EQ(layout().backgroundColor(), green);

    // Quick changes: only the last one reached after 300 ms of rest is applied.
    QSignalSpy changed(&ed(), &ViewEd::contentChanged);
    answerColorDialog({[&](QColorDialog& d) {
                           d.setCurrentColor(Qt::blue);
                           d.setCurrentColor(Qt::yellow);
                           d.setCurrentColor(Qt::cyan);
                           EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 2000));
                       },
                       [](QColorDialog& d) { d.accept(); }});
    // Accepting cyan, which the preview has already applied, must not tell a second time.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(scene().backColor(), QColor(Qt::cyan).rgba());
}

TEST_F(ViewEdTest, FarPansAndDeepZoomsPaintInBoundedTime)
{
    QImage image(400, 300, QImage::Format_ARGB32);
    struct Case {
        glm::vec2 centre;
        float scale;
    };
    // Centres where a float can no longer follow a step: near 1e30 neighbouring floats lie about
    // 7.6e22 apart, and near 3.0e7 still 2 apart, while 400 pixels at a scale of 1e-4 cover 0.04
    // units. A loop that merely added grid steps would not advance there. The scales beyond the
    // limits, 0 among them, have to be clamped.
    const Case cases[] = {
        {{1e30f, -1e30f}, 1.0f},  {{1e30f, 5.0f}, 1e-9f},   {{3.0e7f, 1.0e7f}, 1e-4f},
        {{0.0f, 0.0f}, 1e30f},    {{-1e20f, 1e20f}, 1e4f},  {{0.0f, 0.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        layout().setViewScale(c.scale);
        layout().setViewCenter(c.centre);
        EXPECT_GE(layout().viewScale(), Layout2Wnd::MinViewScale);
        EXPECT_LE(layout().viewScale(), Layout2Wnd::MaxViewScale);
        image.fill(0);
        QPainter painter(&image);
        ed().paint(&painter);
    }
    // The label is 100 / scale, so the smallest scale is 1e-4. For 1e-30 the result would be 1e32,
    // and the label stops at the largest int.
    EXPECT_EQ(ViewEd::zoomLabel(Layout2Wnd::MinViewScale), "1000000%");
    EXPECT_EQ(ViewEd::zoomLabel(1e-30f), "2147483647%") << "the label never overflows";
}

TEST_F(ViewEdTest, GridLabelsUsePrintfG)
{
    EXPECT_EQ(ViewEd::gridLabel(200.0), "200");
    EXPECT_EQ(ViewEd::gridLabel(-0.02), "-0.02");
    // Six significant digits are kept, so 1234567 loses its last one and turns to exponent form.
    EXPECT_EQ(ViewEd::gridLabel(1234567.0), "1.23457e+06");
}

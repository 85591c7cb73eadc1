// The Generate command's dialogs over a path editor without a view: forms, OK rules, the debounced
// live preview, OK committing once and Cancel restoring.
#include "preview/editors/path_generate.h"
#include "preview/editors/path_ed.h"

#include "preview/window/testing/fake_view_provider.h"

#include "preview/testing/test_app.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

namespace {

using Ple::Preview::PathEd;
using Ple::Preview::PathEdGenerateSession;
using Session = PathEdGenerateSession;

// Runs generate sessions over an editor that has no window, and judges them by the path, the
// selection and the number of contentChanged signals. The members are built in order: the
// application first, then the view that ed points to, then ed, and last the spy on ed. The spy
// listens before SetUp runs, so the zero counts in the tests also require setPath and selectKey to
// stay silent. SetUp leaves a two-key line with key 0 selected and keeps its copy in before, the
// path a cancelled session must give back.
class PathGenerateTest : public ::testing::Test {
protected:
    struct App {
        App() { PreviewTesting::ensureApp(); }
    } app;

    void SetUp() override
    {
        PathEd::Path2 line;
        line.pushBackLinear({false, {0, 0}});
        line.pushBackLinear({false, {10, 0}});
        ed.setPath(line, true);
        ed.selectKey(0);
        before = ed.path();
    }
    static QDoubleSpinBox* real(const Session& s, const char* name) { return s.dialog()->findChild<QDoubleSpinBox*>(name); }
    static QSpinBox* whole(const Session& s, const char* name) { return s.dialog()->findChild<QSpinBox*>(name); }
    // Waits up to two seconds for the debounce to run out, then asks whether the path differs from
    // the starting line. After a second change of the form the path already differs, so a true
    // result then proves just that the wait ended; a key count has to prove the new values.
    bool previewShown(const Session& s)
    {
        return QTest::qWaitFor([&] { return !s.helper()->isWaiting(); }, 2000) && ed.path() != before;
    }

    WindowTesting::FakeViewProvider view;
    PathEd ed{nullptr, &view};
    PathEd::Path2 before;
    QSignalSpy changed{&ed, &PathEd::contentChanged};
};

TEST_F(PathGenerateTest, EveryShapeHasItsTitledFormAndItsDefaultsPreviewExceptTheRectangle)
{
    const char* const forms[] = {"GenerateEllipseDialog", "GenerateRectangleDialog", "GeneratePolygonDialog",
                                 "GenerateStarDialog", "GenerateCrossDialog", "GenerateDiamondDialog",
                                 "GenerateArrowDialog", "GenerateSpiralDialog", "GenerateWaveDialog",
                                 "GenerateGearDialog", "GenerateRingDialog", "GenerateRoundedRectangleDialog"};
    // Indexed by the shape number like forms, so both lists must follow the order of the shape
    // constants and grow with ShapeCount. Closed shapes repeat their first key: a star of 5 rays
    // has 2 * 5 + 1 = 11 keys, a gear of 8 teeth 5 * 8 + 1 = 41. The rectangle's 0 is never
    // compared, because its pass leaves the loop earlier.
    const size_t keys[] = {5, 0, 4, 11, 13, 5, 8, 25, 7, 41, 10, 9};
    for (int shape = 0; shape < Session::ShapeCount; ++shape) {
        ed.setPath(before, true);
        Session session(&ed, shape, nullptr);
        EXPECT_EQ(session.dialog()->objectName(), forms[shape]);
        EXPECT_EQ(session.dialog()->windowTitle(), "Generate " + Session::menuText(shape));
        ASSERT_NE(session.okButton(), nullptr);
        const bool rectangle = shape == Session::Rectangle;
        EXPECT_EQ(session.okButton()->isEnabled(), !rectangle) << forms[shape];
        // The first pass is the telling one: SetUp selected key 0, while later passes start with
        // the selection already emptied.
        EXPECT_TRUE(ed.selectedKeys().empty()) << "the selection is emptied at once";
        if (rectangle) {
            EXPECT_FALSE(session.helper()->hasJob());
            continue;
        }
        ASSERT_TRUE(previewShown(session)) << forms[shape];
        EXPECT_EQ(ed.path().numKeys(), keys[shape]) << forms[shape];
        session.finish(false);
        EXPECT_EQ(ed.path(), before);
    }
    EXPECT_EQ(Session::menuText(0), "Circle/Ellipse");
    EXPECT_EQ(Session::menuText(11), "Rounded Rectangle");
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(PathGenerateTest, TheRectangleWaitsForAnAreaThenOkCommitsOnce)
{
    Session session(&ed, Session::Rectangle, nullptr);
    EXPECT_EQ(session.dialog()->findChild<QLabel*>("bottomLabel")->text(), "Botton");
    real(session, "left")->setValue(-20);
    EXPECT_FALSE(session.okButton()->isEnabled());
    // The left side at -20 gave a width but no height. With the bottom at 30 the rectangle
    // measures 20 by 30, and OK becomes available.
    real(session, "bottom")->setValue(30);
    EXPECT_TRUE(session.okButton()->isEnabled());
    ASSERT_TRUE(previewShown(session));
    EXPECT_EQ(ed.path().numKeys(), 5u);
    EXPECT_EQ(changed.count(), 0) << "previews announce nothing";
    session.finish(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ed.path().key(0).value, glm::vec2(-20, 30));
    EXPECT_TRUE(ed.selectedKeys().empty());
}

TEST_F(PathGenerateTest, OkWithinTheDebounceGeneratesTheFinalValuesAtOnce)
{
    Session session(&ed, Session::Star, nullptr);
    // Seven rays make 2 * 7 + 1 = 15 keys. The default star has 11, so the count below shows that
    // OK used the new value although its preview was still pending.
    whole(session, "numRays")->setValue(7);
    EXPECT_TRUE(session.helper()->isWaiting());
    session.finish(true);
    EXPECT_FALSE(session.helper()->isWaiting());
    EXPECT_FALSE(session.helper()->hasJob());
    EXPECT_EQ(ed.path().numKeys(), 15u);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(PathGenerateTest, CancelAfterPreviewsRestoresThePathWithoutAnnouncing)
{
    Session session(&ed, Session::Gear, nullptr);
    ASSERT_TRUE(previewShown(session));
    whole(session, "numTeeth")->setValue(12);
    ASSERT_TRUE(previewShown(session));
    EXPECT_EQ(ed.path().numKeys(), 61u);
    session.finish(false);
    EXPECT_EQ(ed.path(), before);
    EXPECT_TRUE(ed.selectedKeys().empty()) << "Cancel does not bring the selection back";
    EXPECT_EQ(changed.count(), 0);
}

// Each block cancels its session before the next one opens, so the sessions never overlap on the
// editor and the signal count stays at zero to the end.
TEST_F(PathGenerateTest, OkRulesAndFieldRanges)
{
    {
        Session arrow(&ed, Session::Arrow, nullptr);
        real(arrow, "headLength")->setValue(100);
        EXPECT_FALSE(arrow.okButton()->isEnabled()) << "a head as long as the arrow";
        // The limit is strict: a head of 100 is refused, one of 99.999 is accepted.
        real(arrow, "headLength")->setValue(99.999);
        EXPECT_TRUE(arrow.okButton()->isEnabled());
        arrow.finish(false);
    }
    {
        Session ellipse(&ed, Session::Ellipse, nullptr);
        real(ellipse, "radiusX")->setValue(-50);
        EXPECT_TRUE(ellipse.okButton()->isEnabled()) << "a negative radius mirrors";
        real(ellipse, "radiusY")->setValue(0);
        EXPECT_FALSE(ellipse.okButton()->isEnabled());
        ellipse.finish(false);
    }
    {
        Session spiral(&ed, Session::Spiral, nullptr);
        QDoubleSpinBox* turns = real(spiral, "numTurns");
        EXPECT_EQ(turns->minimum(), 0.25);
        EXPECT_EQ(turns->maximum(), 100.0);
        EXPECT_EQ(turns->singleStep(), 0.25);
        EXPECT_EQ(turns->decimals(), 2);
        turns->setValue(0);
        EXPECT_EQ(turns->value(), 0.25) << "clamped to the bound";
        spiral.finish(false);
    }
    {
        Session polygon(&ed, Session::Polygon, nullptr);
        EXPECT_EQ(whole(polygon, "numEdges")->minimum(), 1);
        EXPECT_EQ(whole(polygon, "numEdges")->maximum(), 1000000);
        EXPECT_EQ(real(polygon, "arcLength")->value(), 360.0);
        polygon.finish(false);
    }
    {
        Session gear(&ed, Session::Gear, nullptr);
        EXPECT_EQ(whole(gear, "numTeeth")->minimum(), 3);
        EXPECT_EQ(whole(gear, "numTeeth")->maximum(), 1000);
        EXPECT_EQ(real(gear, "outerRadius")->minimum(), 0.001);
        gear.finish(false);
    }
    EXPECT_EQ(changed.count(), 0);
}

} // namespace

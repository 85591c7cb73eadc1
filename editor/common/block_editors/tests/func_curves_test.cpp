// The curves block's editor: its output type and track rows, the curve editor in the graph editor's
// dock, previews and commits of curve edits, and the curve view kept in the block.
#include "common/accessors/block_accessor.h"
#include "common/block_editors/create_editor.h"
#include "common/block_editors/func/func_curves.h"
#include "common/block_editors/testing/editor_window.h"
#include "common/properties/property_browser.h"
#include "common/properties/testing/properties_testing.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/editor_wnd.h"

#include "curve_editor/plot_ed_states.h"
#include "curve_editor/plot_ed_widget.h"

#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/emitter/emitter.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "serializer/loader_bin_array.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cmath>

#include <memory>
#include <string>
#include <vector>

namespace {

using Curves = Plm::BlockFuncCurves;

// Each test gets a window with one curves block, but the editor is made only by start(). A test
// can therefore set the block up first, such as its track count or stored view bytes, and then see
// how a new editor takes it. Edits are imitated by changing a plot of the curve editor and
// emitting its signal. The tests then read the block back and count the "commit" and "update"
// entries in the window's log.
class CurvesEditorTest : public ::testing::Test {
protected:
    void SetUp() override { curves = &window.add(Curves::create()); }

    // Can run more than once in a test. The tests call editor.reset() first, because the reset
    // below builds the new editor before it deletes the old one.
    void start()
    {
        accessor = std::make_shared<Ple::BlockAccessorFromHandler>(window.handler(), curves->id());
        // The cast gives null when the factory makes another type of editor, which the first
        // assertion below reports.
        editor.reset(dynamic_cast<Ple::Be::FuncCurves*>(
            Ple::Be::createEditor(nullptr, &window.mainWnd(), &window.project(), accessor)));
        ASSERT_NE(editor, nullptr) << "the factory's row makes the curves editor";
        ASSERT_TRUE(editor->startEdit());
        ASSERT_NE(editor->curveEditor(), nullptr);
        // Drops what opening the editor logged, so the counts in a test cover only what happens
        // after start().
        window.log.clear();
    }

    // Looks the block up through the accessor on each call and is null if the accessor yields no
    // curves block. Needs start() to have run, since the accessor is empty before it.
    Curves* block() const { return dynamic_cast<Curves*>(accessor->block()); }
    Ple::PropertyBrowser& browser() const { return window.browser(); }
    PlotEdWidget& curveEditor() const { return *editor->curveEditor(); }
    std::vector<std::string> rowNames() const
    {
        std::vector<std::string> names;
        for (const QtProperty* row : editor->curveRows()) {
            names.push_back(row->propertyName().toStdString());
        }
        return names;
    }

    BeTest::EditorWindow window;
    Curves* curves = nullptr;
    std::shared_ptr<Ple::BlockAccessor> accessor;
    // Declared last so that it is destroyed first, while the accessor and the window it was built
    // with still exist.
    std::unique_ptr<Ple::Be::FuncCurves> editor;
};

TEST(CurvesTrackLook, NamedTracksThenNumberedGreyOnes)
{
    struct Case {
        size_t track;
        const char* name;
        QRgb color;
    };
    // Tracks count from zero while the numbered names count from one, so track 4 is "Track 5" and
    // track 40 is "Track 41".
    const Case cases[] = {{0, "X (R)", 0xFF0000}, {1, "Y (G)", 0x00BB00}, {2, "Z (B)", 0x0000FF},
                          {3, "Alpha", 0x808080}, {4, "Track 5", 0x808080}, {40, "Track 41", 0x808080}};
    for (const Case& c : cases) {
        const Ple::Be::FuncCurves::TrackLook look = Ple::Be::FuncCurves::trackLook(c.track);
        EXPECT_EQ(look.name.toStdString(), c.name);
        // rgb() carries the alpha in its top byte, and the mask leaves the 0xRRGGBB part that the
        // table holds.
        EXPECT_EQ(look.color.rgb() & 0xFFFFFF, c.color) << c.name;
    }
}

TEST_F(CurvesEditorTest, OutputTypeChoosesTheTrackRowsAndCurves)
{
    start();
    QtProperty* output = PropertiesTesting::propertyNamed(browser(), "Output type");
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(browser().enumManager()->enumNames(output), (QStringList{"Float", "Vector2", "Vector3"}));
    ASSERT_NE(editor->curvesGroupRow(), nullptr);
    EXPECT_EQ(editor->curvesGroupRow()->propertyName(), "Curves");
    // Compared with the block rather than a fixed number, so the check holds whatever track count
    // a new block starts with.
    EXPECT_EQ(rowNames().size(), block()->numTracks());
    EXPECT_EQ(curveEditor().plotCount(), block()->numTracks());
    EXPECT_EQ(window.mainWnd().editorWnd()->innerEditor(), &curveEditor()) << "in the Graph Editor dock";

    // The value is an index into the enum names above: 2 is "Vector3" and gives three tracks, 0 is
    // "Float" and gives one.
    browser().enumManager()->setValue(output, 2);
    EXPECT_EQ(block()->numTracks(), 3u);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"X (R)", "Y (G)", "Z (B)"}));
    EXPECT_EQ(curveEditor().plotCount(), 3u);
    EXPECT_EQ(window.count("commit"), 1u);
    browser().enumManager()->setValue(output, 0);
    EXPECT_EQ(rowNames(), std::vector<std::string>{"X (R)"});
    EXPECT_EQ(curveEditor().plotCount(), 1u);

    // A track count changed elsewhere: the rows follow at the next update, never reading past the
    // block's tracks.
    curves->setNumTracks(2);
    window.mainWnd().updateAllWindows();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"X (R)", "Y (G)"}));
    EXPECT_EQ(curveEditor().plotCount(), 2u);
}

TEST_F(CurvesEditorTest, PreviewsReachTheBlockWithoutACommitAndFinishedEditsCommitOnce)
{
    // Set before start() so that the editor opens with two plots; plot(1) is used below.
    curves->setNumTracks(2);
    start();
    const uint32_t keys = block()->track(0).numKeys();

    curveEditor().plot(0)->appendKeyAtTime(5.0f, glm::vec2(1.0f));
    Q_EMIT curveEditor().allPlotsPreviewChanged();
    EXPECT_EQ(block()->track(0).numKeys(), keys + 1);
    EXPECT_EQ(window.count("commit"), 0u);
    EXPECT_GT(window.count("update"), 0u) << "the preview follows";

    Q_EMIT curveEditor().allPlotsEditedBatched();
    EXPECT_EQ(window.count("commit"), 1u) << "a batch is one commit";
    // Both rows must be marked, also that of track 1, whose plot has not been touched yet.
    for (const QtProperty* row : editor->curveRows()) {
        EXPECT_TRUE(row->isModified()) << row->propertyName().toStdString();
    }

    curveEditor().plot(1)->appendKeyAtTime(6.0f, glm::vec2(1.0f));
    Q_EMIT curveEditor().plotEdited(1);
    EXPECT_EQ(block()->track(1).numKeys(), curveEditor().plot(1)->numKeys());
    // The log is not cleared in between, so this is the batch's commit plus one for the single
    // plot.
    EXPECT_EQ(window.count("commit"), 2u);
    Q_EMIT curveEditor().plotEdited(7);
    EXPECT_EQ(window.count("commit"), 2u) << "no track 8";
}

TEST_F(CurvesEditorTest, TheCurveViewIsStoredInTheBlockWithoutACommit)
{
    start();
    ASSERT_NE(block()->curveEdSave(), nullptr) << "the fitted view is stored at once";
    curveEditor().setViewPos(glm::vec2(3.0f, 4.0f));
    curveEditor().setViewSize(glm::vec2(2.0f, 8.0f));
    Q_EMIT curveEditor().viewChanged();
    EXPECT_EQ(window.count("commit"), 0u);

    // The next editor shows the stored view.
    editor.reset();
    // The second editor has a new accessor too, so the block is what carries the view over.
    start();
    EXPECT_EQ(curveEditor().viewPos(), glm::vec2(3.0f, 4.0f));
    EXPECT_EQ(curveEditor().viewSize(), glm::vec2(2.0f, 8.0f));
}

TEST_F(CurvesEditorTest, DamagedViewBytesFitTheViewToTheCurvesAndStoreIt)
{
    const std::vector<std::vector<uint8_t>> damaged = {{0x01}, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x13, 0x37},
                                                       std::vector<uint8_t>(64, 0xFF)};
    for (const std::vector<uint8_t>& bytes : damaged) {
        // The three inputs differ in length (1, 7 and 64 bytes), so the size tells which one
        // failed.
        SCOPED_TRACE(bytes.size());
        curves->setCurveEdSave(bytes);
        editor.reset();
        start();
        const glm::vec2 size = curveEditor().viewSize();
        // Both tests are needed: infinity is greater than zero, and a finite size could still be
        // zero or negative.
        EXPECT_TRUE(std::isfinite(size.x) && std::isfinite(size.y) && size.x > 0.0f && size.y > 0.0f);
        ASSERT_NE(block()->curveEdSave(), nullptr);
        EXPECT_NE(*block()->curveEdSave(), bytes) << "the fitted view replaces them";
        EXPECT_EQ(window.count("commit"), 0u);
    }
}

TEST_F(CurvesEditorTest, AnEditInProgressKeepsItsCurvesThroughAnUpdatePass)
{
    start();
    curveEditor().resize(400, 300);
    curveEditor().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&curveEditor()));
    // Grabbing renders the canvas at once, so it has been painted before the mouse events arrive;
    // the picture itself is not used.
    curveEditor().canvas()->grab();
    // Holding the pointer keeps this plot alive, so a later plot cannot reuse its address and pass
    // for it in the comparisons below.
    const std::shared_ptr<Plot> shown = curveEditor().plot(0);

    // The block's curve changes during a rectangle selection: the pass leaves the editor's curve.
    QTest::mousePress(curveEditor().canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Proves that the press began an edit; in the idle state the check after the update pass would
    // say nothing about an edit in progress.
    ASSERT_EQ(curveEditor().stateMachine().currentAs<PlotEdStates::Idle>(), nullptr);
    Plot changed = block()->track(0);
    changed.appendKeyAtTime(4.0f, glm::vec2(1.0f));
    block()->setTrack(0, changed);
    window.mainWnd().updateAllWindows();
    EXPECT_EQ(curveEditor().plot(0), shown) << "the curve under the edit stays";
    QTest::mouseRelease(curveEditor().canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    ASSERT_NE(curveEditor().stateMachine().currentAs<PlotEdStates::Idle>(), nullptr);

    // Idle again: a change reaches the editor.
    changed.appendKeyAtTime(6.0f, glm::vec2(1.0f));
    block()->setTrack(0, changed);
    window.mainWnd().updateAllWindows();
    EXPECT_NE(curveEditor().plot(0), shown);
    // The pointer check shows that the plot was replaced, this one that its content is the block's
    // curve with both added keys, at 4 and 6.
    EXPECT_EQ(*curveEditor().plot(0), changed);
}

TEST_F(CurvesEditorTest, ABlockThatWentLeavesTheEditorInert)
{
    start();
    window.emitter().removeBlock(curves->id());
    curveEditor().plot(0)->appendKeyAtTime(5.0f, glm::vec2(1.0f));
    // The same four signals that store previews, edits and the view in the tests above; with the
    // block gone, none may crash or commit.
    Q_EMIT curveEditor().allPlotsPreviewChanged();
    Q_EMIT curveEditor().allPlotsEditedBatched();
    Q_EMIT curveEditor().plotEdited(0);
    Q_EMIT curveEditor().viewChanged();
    EXPECT_EQ(window.count("commit"), 0u);
}

} // namespace

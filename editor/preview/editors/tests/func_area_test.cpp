// The painted-area block's editor in the main window with the real preview: its rows, the area
// editor it puts over the preview, one commit per finished stroke, revert and the stored tools.
#include "preview/editors/area_ed.h"
#include "preview/editors/func_area.h"
#include "preview/editors/preview_block_editors.h"

#include "common/accessors/block_accessor.h"
#include "common/block_editors/create_editor.h"
#include "common/block_editors/testing/editor_window.h"
#include "common/properties/property_browser.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/double_tool_bar.h"
#include "preview/testing/test_app.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "utils/fsm/editor_fsm.h"

#include "particle_layout_model/blocks/func/block_func_area.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtintpropertymanager.h"
#include "serializer/saver_bin_flex.h"

#include "preview_editors_testing.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QToolBar>

#include <memory>

namespace {

using Ple::Preview::AreaEd;
using Ple::Preview::AreaEdSettings;
using AreaBlock = Plm::BlockFuncArea;

// Drives a block's editor through a real main window: SetUp adds the block and points the preview
// at its effect, start() opens the editor, and the tests then send mouse events or row values and
// read the result back from the model. Commits are counted from the window's log, which start()
// clears so that a test counts just what it does itself. Queued work has to be run with
// processEvents before the model or the area editor is checked. The helper below turns tool
// settings into the bytes that one test stores in the block before the editor opens.
std::vector<uint8_t> storedSettings(int tool, int brush, float radius)
{
    AreaEdSettings settings;
    settings.tool = tool;
    settings.brush = brush;
    settings.brushRadius = radius;
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    settings.save(saver);
    return saver.bytes();
}

class FuncAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        block = &window.add(AreaBlock::create());
        // A null here is a fatal failure in SetUp, so gtest skips the test body instead of running
        // it without a preview.
        auto* preview = dynamic_cast<Ple::PreviewWnd*>(window.mainWnd().previewWnd());
        ASSERT_NE(preview, nullptr);
        // The preview has to know the effect before the windows update, since start() expects to
        // put its area editor over that layout.
        preview->setCurrentResource(&window.project(), window.effectPath());
        window.mainWnd().updateAllWindows();
        BeTest::processEvents();
        layout = preview->layoutWnd()->asLayout2Wnd();
    }

    void start()
    {
        // The accessor finds the block by its id, so current() asks the model afresh and does not
        // depend on the pointer kept in SetUp.
        accessor = std::make_shared<Ple::BlockAccessorFromHandler>(window.handler(), block->id());
        // The cast gives null when the row table makes some other kind of editor, which the
        // assertion below then reports.
        editor.reset(dynamic_cast<Ple::Be::FuncArea*>(Ple::Be::createEditor(
            Ple::Preview::blockEditorRows(), nullptr, &window.mainWnd(), &window.project(), accessor)));
        ASSERT_NE(editor, nullptr) << "the preview's row makes the area editor";
        ASSERT_TRUE(editor->startEdit());
        ASSERT_NE(editor->areaEditor(), nullptr);
        window.log.clear();
    }
    AreaBlock* current() const { return dynamic_cast<AreaBlock*>(accessor->block()); }
    AreaEd& areaEd() const { return *editor->areaEditor(); }
    QtProperty* row(const QString& name) const { return PreviewEditorsTesting::row(window.browser(), name); }
    void mouse(int type, QPointF pos)
    {
        // The event is given the address of the local position, so it must be handled completely
        // before this call returns.
        const EditorFsm::EventMouse event{&pos, false, false, type};
        areaEd().fsm()->eventMouse(event);
    }

    // Members are destroyed in reverse order: the editor goes first, then the accessor, and the
    // window both depend on goes last.
    BeTest::EditorWindow window{PreviewEditorsTesting::previewTools()};
    AreaBlock* block = nullptr;
    Ple::Preview::Layout2Wnd* layout = nullptr;
    std::shared_ptr<Ple::BlockAccessor> accessor;
    std::unique_ptr<Ple::Be::FuncArea> editor;
};

TEST_F(FuncAreaTest, TheRowsAndTheAreaEditorOverThePreviewFollowTheBlock)
{
    start();
    QtProperty* area = row("Area");
    QtProperty* pixSize = row("Optimized pix. size");
    ASSERT_NE(area, nullptr);
    ASSERT_NE(pixSize, nullptr);
    EXPECT_EQ(editor->areaRow(), area);
    EXPECT_EQ(window.browser().properties().size(), 2);
    EXPECT_TRUE(area->descriptionToolTip().isEmpty());
    EXPECT_TRUE(pixSize->descriptionToolTip().contains("downsampled to this pixel size"));
    EXPECT_EQ(layout->editor(), &areaEd()) << "the area editor is the preview's active editor";
    EXPECT_EQ(areaEd().area(), AreaBlock::defaultArea());
    EXPECT_EQ(areaEd().optPixSize(), 10);
    EXPECT_FALSE(areaEd().image().isNull());
    EXPECT_TRUE(layout->toolBars()->leftToolBar()->actions().contains(areaEd().paintAction()));
}

TEST_F(FuncAreaTest, OneFinishedStrokeIsOneCommitAndTheRowRevertsIt)
{
    start();
    // The first point, at x = 100, is the press; the other three are moves of 20 pixels each, so a
    // commit per move would show up as three.
    for (const QPointF p : {QPointF(100, 100), QPointF(120, 100), QPointF(140, 100), QPointF(160, 100)}) {
        mouse(p.x() == 100 ? EditorFsm::MouseLeftPress : EditorFsm::MouseMove, p);
    }
    EXPECT_EQ(window.count("commit"), 0u) << "nothing reaches the model during the stroke";
    mouse(EditorFsm::MouseLeftRelease, {160, 100});
    BeTest::processEvents();
    EXPECT_EQ(window.count("commit"), 1u);
    ASSERT_NE(current(), nullptr);
    EXPECT_TRUE(current()->areaProp().hasOverride());
    EXPECT_EQ(current()->area(), areaEd().area());
    EXPECT_GT(current()->area().width, AreaBlock::defaultArea().width) << "the stroke grew the mask";

    window.log.clear();
    // A click on the row's icon is the way a user reverts a property, so this takes the same path
    // and not a direct reset of the block.
    editor->onPropertyIconClicked(editor->areaRow());
    BeTest::processEvents();
    EXPECT_EQ(window.count("commit"), 1u) << "the revert is one commit";
    ASSERT_NE(current(), nullptr);
    EXPECT_FALSE(current()->areaProp().hasOverride());
    EXPECT_EQ(areaEd().area(), AreaBlock::defaultArea()) << "the area editor shows the default again";
}

TEST_F(FuncAreaTest, ThePixelSizeRowSetsTheCheckerboardAndToolChangesLeaveTheBlock)
{
    start();
    QtProperty* pixSize = row("Optimized pix. size");
    ASSERT_NE(pixSize, nullptr);
    EXPECT_EQ(window.browser().intManager()->minimum(pixSize), 1);
    EXPECT_EQ(window.browser().intManager()->maximum(pixSize), 2147483647);
    // The new value differs from the initial 10, so the checks below can't pass on an unchanged
    // block.
    window.browser().intManager()->setValue(pixSize, 4);
    BeTest::processEvents();
    EXPECT_EQ(areaEd().optPixSize(), 4) << "at once, through the row's change handler";
    EXPECT_EQ(current()->optPixSize(), 4u);
    EXPECT_EQ(window.count("commit"), 1u);

    window.log.clear();
    // Switching the tool and the brush is not an edit of the block: nothing is committed, and no
    // settings are written to its editor data at this point.
    areaEd().eraseAction()->trigger();
    areaEd().softBrushAction()->trigger();
    BeTest::processEvents();
    EXPECT_EQ(window.count("commit"), 0u);
    EXPECT_EQ(current()->edData(), nullptr);
}

TEST_F(FuncAreaTest, StoredToolSettingsStartTheAreaEditorAndDamagedOnesAreIgnored)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int tool, brush;
        float radius;
    };
    // In order: no data gives the defaults; valid values are taken as they are; tool 9 and brush 4
    // fall back to 0 and 1 while the radius 1e7 is cut to the maximum; three stray bytes give the
    // defaults again.
    const Case cases[] = {
        {{}, 0, 1, 25.0f},
        {storedSettings(1, 0, 12.0f), 1, 0, 12.0f},
        {storedSettings(9, 4, 1e7f), 0, 1, AreaEd::MaxBrushRadius},
        {{1, 2, 3}, 0, 1, 25.0f},
    };
    for (const Case& c : cases) {
        // The bytes must be in the block before start(), because the area editor takes its
        // settings when it opens.
        block->setEdData(c.bytes);
        start();
        EXPECT_EQ(areaEd().toolSettings().tool, c.tool) << c.bytes.size();
        EXPECT_EQ(areaEd().toolSettings().brush, c.brush) << c.bytes.size();
        EXPECT_EQ(areaEd().toolSettings().brushRadius, c.radius) << c.bytes.size();
        editor->finishEdit();
        editor.reset();
        // Objects released with deleteLater are destroyed here, so the old area editor is gone
        // before the next case opens its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The next case writes to this pointer, so it is fetched again from the model after the
        // edit has ended.
        block = current();
    }
}

TEST_F(FuncAreaTest, FinishingTheEditRemovesTheAreaEditorFromThePreview)
{
    start();
    // QPointer becomes null when its object is destroyed, so it shows that the area editor was
    // really deleted and not just forgotten by the block's editor.
    QPointer<AreaEd> ed = editor->areaEditor();
    editor->finishEdit();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editor->areaEditor(), nullptr);
    EXPECT_TRUE(ed.isNull());
    EXPECT_EQ(layout->editor(), nullptr);
    EXPECT_TRUE(layout->toolBars()->leftToolBar()->actions().size() > 0) << "the view editor's actions stay";
}

} // namespace

// The path blocks' editors in the main window with the real preview: their rows, the path editor
// they put over the preview, one commit per finished drag, revert, outside changes and the end of
// the edit. Both kinds run every test.
#include "preview/editors/path_block_eds.h"
#include "preview/editors/path_ed.h"
#include "preview/editors/preview_block_editors.h"

#include "common/accessors/block_accessor.h"
#include "common/block_editors/create_editor.h"
#include "common/block_editors/testing/editor_window.h"
#include "common/properties/property_browser.h"
#include "common/shell/main_wnd.h"
#include "preview/testing/test_app.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/view/view2_wnd.h"
#include "utils/fsm/editor_fsm.h"
#include "utils/hash/hashed_string.h"
#include "preview_editors_testing.h"
#include "preview/window/testing/window_testing.h"

#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/term/block_term_path.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPointer>

#include <memory>

namespace {

using Ple::Preview::PathEd;

// Runs one set of tests over two block types by bundling each block, its editor and their expected
// differences into a Kind, which gtest passes to the fixture as its type parameter. SetUp puts a
// block into a real main window and shows its effect in the preview; start() then opens the editor
// and clears the log, so later commit counts begin at zero. The tests act through the rows,
// through mouse events sent to the path editor's state machine, or straight on the block, and run
// the event loop before they compare the block with the path editor. A new kind needs a Kind alias
// and an entry in the type list.
template <typename Block, typename Editor, int MaxSubdiv, bool Described>
struct Kind {
    using BlockType = Block;
    using EditorType = Editor;
    // The upper limit of the subdivision row: the full positive int range for one kind, 1024 for
    // the other.
    static constexpr int maxSubdiv = MaxSubdiv;
    // Whether the subdivision row carries the explaining tooltip; the test expects its text to be
    // absent when this is false.
    static constexpr bool described = Described;
};
using FuncKind = Kind<Plm::BlockFuncPath, Ple::Be::FuncPath, 2147483647, true>;
using TermKind = Kind<Plm::BlockTermPath, Ple::Be::TermPath, 1024, false>;

template <typename K>
class PathBlockEdTest : public ::testing::Test {
protected:
    using Block = typename K::BlockType;
    using Editor = typename K::EditorType;

    void SetUp() override
    {
        block = &window.add(Block::create());
        preview = dynamic_cast<Ple::PreviewWnd*>(window.mainWnd().previewWnd());
        ASSERT_NE(preview, nullptr);
        preview->setCurrentResource(&window.project(), window.effectPath());
        window.mainWnd().updateAllWindows();
        BeTest::processEvents();
        layout = preview->layoutWnd()->asLayout2Wnd();
    }

    void start()
    {
        // Looked up by id, so current() returns what the model holds now, even after a commit or a
        // revert.
        accessor = std::make_shared<Ple::BlockAccessorFromHandler>(window.handler(), block->id());
        editor.reset(dynamic_cast<Editor*>(Ple::Be::createEditor(Ple::Preview::blockEditorRows(), nullptr,
                                                                 &window.mainWnd(), &window.project(), accessor)));
        ASSERT_NE(editor, nullptr) << "the preview's row makes the path block's editor";
        ASSERT_TRUE(editor->startEdit());
        ASSERT_NE(editor->pathEditor(), nullptr);
        window.log.clear();
    }
    Block* current() const { return dynamic_cast<Block*>(accessor->block()); }
    PathEd& pathEd() const { return *editor->pathEditor(); }
    QtProperty* row(const QString& name) const { return PreviewEditorsTesting::row(window.browser(), name); }
    void mouse(int type, QPointF pos)
    {
        // The position is passed by address and lives just as long as this call, so the event
        // can't be queued.
        const EditorFsm::EventMouse event{&pos, false, false, type};
        pathEd().fsm()->eventMouse(event);
    }
    // Drags key 1 of the default path, at (200, 200), by (30, -20).
    void dragKey()
    {
        // Two moves, the first to the halfway point, let the tests tell one commit per drag from
        // one commit per move.
        mouse(EditorFsm::MouseLeftPress, {200, 200});
        mouse(EditorFsm::MouseMove, {215, 190});
        mouse(EditorFsm::MouseMove, {230, 180});
        mouse(EditorFsm::MouseLeftRelease, {230, 180});
        BeTest::processEvents();
    }

    // The window is declared first so that it is destroyed last, after the editor and the accessor
    // that use it.
    BeTest::EditorWindow window{PreviewEditorsTesting::previewTools()};
    Block* block = nullptr;
    Ple::PreviewWnd* preview = nullptr;
    Ple::Preview::Layout2Wnd* layout = nullptr;
    std::shared_ptr<Ple::BlockAccessor> accessor;
    std::unique_ptr<Editor> editor;
};

using Kinds = ::testing::Types<FuncKind, TermKind>;
TYPED_TEST_SUITE(PathBlockEdTest, Kinds);

TYPED_TEST(PathBlockEdTest, TheRowsAndThePathEditorOverThePreviewFollowTheBlock)
{
    // The base class depends on the type parameter, so its members are found only through this->.
    this->start();
    QtProperty* path = this->row("Path");
    QtProperty* subdiv = this->row("Bezier subdiv.");
    ASSERT_NE(path, nullptr);
    ASSERT_NE(subdiv, nullptr);
    EXPECT_EQ(this->editor->pathRow(), path);
    EXPECT_EQ(this->window.browser().properties().size(), 2);
    EXPECT_EQ(this->window.browser().intManager()->minimum(subdiv), 1);
    EXPECT_EQ(this->window.browser().intManager()->maximum(subdiv), TypeParam::maxSubdiv);
    EXPECT_EQ(subdiv->descriptionToolTip().contains("split in this number of linear segments"), TypeParam::described);
    EXPECT_EQ(this->layout->editor(), &this->pathEd()) << "the path editor is the preview's active editor";
    EXPECT_EQ(this->pathEd().path(), TypeParam::BlockType::defaultPath());

    // 0 lies below the row's minimum of 1 and must not upset the edit that follows; 7 is valid for
    // both kinds and is the value the block has to end with.
    this->window.browser().intManager()->setValue(subdiv, 0);
    this->window.browser().intManager()->setValue(subdiv, 7);
    BeTest::processEvents();
    EXPECT_EQ(this->current()->subdiv(), 7u);
}

TYPED_TEST(PathBlockEdTest, OneDragIsOneCommitAndTheRowRevertsIt)
{
    this->start();
    this->dragKey();
    EXPECT_EQ(this->window.count("commit"), 1u);
    ASSERT_NE(this->current(), nullptr);
    EXPECT_TRUE(this->current()->pathProp().hasOverride());
    // The drag moves the key from (200, 200) by (30, -20), and the result is compared exactly,
    // without a tolerance.
    EXPECT_EQ(this->current()->path().key(1).value, glm::vec2(230, 180));
    EXPECT_EQ(this->pathEd().selectedKeys(), (std::vector<uint32_t>{1})) << "the refresh keeps the selection";

    // A frame is drawn first so that the grabbed picture shows the edited path. The picture is
    // only saved, not compared; the factory name in its file name keeps the two kinds from
    // overwriting each other.
    this->preview->frameTick();
    WindowTesting::saveScreenshot(this->layout->view()->grabFramebuffer(), CORVANE_SCREENSHOT_DIR,
                                  QStringLiteral("path_block_edited_") + QString::fromStdString(TypeParam::BlockType::staticFactoryName().text()));

    this->window.log.clear();
    this->editor->onPropertyIconClicked(this->editor->pathRow());
    BeTest::processEvents();
    EXPECT_EQ(this->window.count("commit"), 1u) << "the revert is one commit";
    EXPECT_FALSE(this->current()->pathProp().hasOverride());
    EXPECT_EQ(this->pathEd().path(), TypeParam::BlockType::defaultPath()) << "the path editor shows the default";
}

TYPED_TEST(PathBlockEdTest, AnOutsideChangeReachesThePathEditorWithItsSelection)
{
    this->start();
    // Key 0 is selected before the change, and the new key is added at the end, so index 0 still
    // means the same key afterwards.
    this->pathEd().selectKey(0);
    Path<glm::vec2> changed = TypeParam::BlockType::defaultPath();
    changed.pushBackLinear({false, {400, 0}});
    // This writes to the block past the editor; updating the windows is what brings the new path
    // to the path editor.
    this->current()->setPath(changed);
    this->window.mainWnd().updateAllWindows();
    BeTest::processEvents();
    EXPECT_EQ(this->pathEd().path(), changed);
    EXPECT_EQ(this->pathEd().selectedKeys(), (std::vector<uint32_t>{0}));
}

TYPED_TEST(PathBlockEdTest, FinishingTheEditRemovesThePathEditorFromThePreview)
{
    this->start();
    // Becomes null on destruction, which proves the deletion separately from the editor dropping
    // its own pointer.
    QPointer<PathEd> ed = this->editor->pathEditor();
    this->editor->finishEdit();
    // Deferred deletions are delivered explicitly, so the checks below don't depend on when an
    // event loop would get to them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(this->editor->pathEditor(), nullptr);
    EXPECT_TRUE(ed.isNull());
    EXPECT_EQ(this->layout->editor(), nullptr);
}

} // namespace

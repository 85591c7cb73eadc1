// The shared editor widgets, from the path-list codec up: labels, buttons, bars and frames, the
// eliding label, the drag spin box, the rich-text editor, tool tips with the style holders and the
// pixmap cache, tree rows and the wrapping list; then the walk of the accessible tree and the scan
// of the tool bars that the program's tests run over every window.
//
// Sections and their suites:
//   1. Path lists                                       PathList
//   2. Labels, buttons, bars and frames                 EditableLabelTest, TabBarAccessibility,
//                                                       ComboBoxAccessibility, ThinProgressBar, SwitchButton,
//                                                       CollapsibleGroupBoxTest, ContainerKeys,
//                                                       GraphicsButtonWidget, DoubleToolBar, EditorWnd
//   3. Eliding label                                    ElidingLabel
//   4. Drag spin box                                    DragSpinBoxTest, DragSpinBox
//   5. Rich-text editor                                 TextEditTest, TextEditShortcuts, ShortcutScan
//   6. Tool tips, the links style and the pixmap cache  TooltipTest, LinksStyle, PixmapCache
//   7. Tree rows                                        TreeItemWidgetTest, WidgetRowItem
//   8. Wrapping list                                    WidgetsListTest, WidgetsListHelpers
//   9. Walk of the accessible tree                      AccessibleWalk
//  10. Scan of the tool bars                            ToolBarScan

#include "common/widgets/accessible_widgets.h"
#include "common/widgets/collapsible_group_box.h"
#include "common/widgets/double_tool_bar.h"
#include "common/widgets/drag_spin_box.h"
#include "common/widgets/editable_label.h"
#include "common/widgets/editor_wnd.h"
#include "common/widgets/eliding_label.h"
#include "common/widgets/graphics_button_widget.h"
#include "common/widgets/links_style.h"
#include "common/widgets/path_list.h"
#include "common/widgets/pixmap_cache.h"
#include "common/widgets/switch_button.h"
#include "common/widgets/testing/accessible_walk.h"
#include "common/widgets/testing/shortcut_scan.h"
#include "common/widgets/testing/tool_bar_scan.h"
#include "common/widgets/testing/widget_testing.h"
#include "common/widgets/text_edit.h"
#include "common/widgets/thin_progress_bar.h"
#include "common/widgets/tooltip.h"
#include "common/widgets/tree_item_widget.h"
#include "common/widgets/widgets_list.h"

#include "qt_ext/container_keys.h"
#include "qt_ext/tool_bar_keys.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDataStream>
#include <QDialog>
#include <QEnterEvent>
#include <QFontComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QIODevice>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>
#include <QTimerEvent>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- Path lists ----
// The path list of drags and the clipboard: project paths streamed as strings, read back in order,
// short and empty data read as no paths.

namespace PathListTests {

namespace fs = boost::filesystem;

// Copying into unsigned bytes lets a test write its expectation as plain hexadecimal values,
// whatever the sign of char on the platform.
std::vector<uint8_t> bytesOf(const QByteArray& data)
{
    return std::vector<uint8_t>(data.begin(), data.end());
}

TEST(PathList, AProjectPathAloneIsOneStreamedString)
{
    // The string is written as a four-byte big-endian length in bytes, then as UTF-16: one letter
    // gives length 2 and the bytes 00 61. No count of paths follows, so a list without paths adds
    // nothing to the data, and a reader has to go on until the data ends.
    EXPECT_EQ(bytesOf(Ple::encodePathList("a", {})), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x02, 0x00, 0x61}));
    // The type is pinned as text because clipboard and drag data are looked up by this exact
    // string: data stored under one spelling is not found under another.
    EXPECT_STREQ(Ple::PathListMimeType, "application/corvane.path.list");
}

TEST(PathList, PathsComeBackInOrderAndReplaceWhatTheListHeld)
{
    struct Case {
        const char* what;
        fs::path project;
        std::vector<fs::path> paths;
    };
    const std::vector<Case> cases{
        {"no paths", "/p/fx.cvproj", {}},
        {"effects and folders", "/p/fx.cvproj", {"/p/particles/a.cved", "/p/particles/sub", "/p/particles/b.cved"}},
        {"non-ASCII names", "/p/\xc3\xa9t\xc3\xa9.cvproj", {"/p/particles/\xe7\x81\xab.cved"}},
        {"an empty path among others", "/p/x.cvproj", {"", "/p/y.cved"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both outputs start out filled, and the four stale paths outnumber the three that the
        // longest case encodes. A decoder that appended, or that overwrote entries without
        // shortening the list, would leave stale entries behind and fail the comparison.
        fs::path project = "stale";
        std::vector<fs::path> paths{"stale/1", "stale/2", "stale/3", "stale/4"};
        Ple::decodePathList(Ple::encodePathList(c.project, c.paths), project, paths);
        EXPECT_EQ(project, c.project);
        EXPECT_EQ(paths, c.paths);
    }
}

TEST(PathList, ShortAndEmptyDataReadAsEmptyPaths)
{
    fs::path project = "stale";
    std::vector<fs::path> paths{"stale"};
    Ple::decodePathList(QByteArray(), project, paths);
    EXPECT_TRUE(project.empty());
    EXPECT_TRUE(paths.empty());

    // The last item cut short: one last empty path.
    QByteArray data = Ple::encodePathList("/p/x.cvproj", {"/p/a.cved", "/p/b.cved"});
    // The last path has 9 characters, so it is streamed as 4 length bytes and 18 text bytes.
    // Cutting 3 leaves 15 of the 18: the item has begun but cannot be read whole, so it counts as
    // one path, and that path is empty.
    data.chop(3);
    Ple::decodePathList(data, project, paths);
    EXPECT_EQ(project, "/p/x.cvproj");
    EXPECT_EQ(paths, (std::vector<fs::path>{"/p/a.cved", ""}));

    // The project path cut short.
    Ple::decodePathList(Ple::encodePathList("/p/x.cvproj", {}).left(5), project, paths);
    // Five bytes hold the whole length field and a single byte of text, so the project path cannot
    // be read. Both outputs still carry the results of the decode before this one, which shows
    // that they are cleared on failure too.
    EXPECT_TRUE(project.empty());
    EXPECT_TRUE(paths.empty());
}

} // namespace PathListTests

// ---- Labels, buttons, bars and frames ----
// The renamable label, the tab bar's focus on the accessibility bus, the thin progress bar, the
// switch button, the folding group box, picture buttons, the double tool bar and the editor frame.

namespace SmallWidgetsTests {

using namespace WidgetTesting;

// A window with the label under test and a line edit that can take the focus away from it. The
// three spies count each signal on its own, while the shared order list records how the signals
// follow one another, which separate counts could not tell.
class EditableLabelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        window = std::make_unique<QWidget>();
        window->resize(240, 80);
        label = new Ple::EditableLabel(window.get());
        label->setText(QStringLiteral("Emitter 1"));
        label->setGeometry(10, 10, 120, 20);
        other = new QLineEdit(window.get());
        other->setGeometry(10, 40, 120, 20);
        window->show();
        // A widget holds the keyboard focus only in the active window. The window is activated by
        // hand so that typing and the loss of focus work without a window manager.
        QApplication::setActiveWindow(window.get());
        started = std::make_unique<QSignalSpy>(label, &Ple::EditableLabel::editingStarted);
        finished = std::make_unique<QSignalSpy>(label, &Ple::EditableLabel::editingFinished);
        edited = std::make_unique<QSignalSpy>(label, &Ple::EditableLabel::textEdited);
        QObject::connect(label, &Ple::EditableLabel::editingStarted, [this] { order << "started"; });
        QObject::connect(label, &Ple::EditableLabel::editingFinished, [this] { order << "finished"; });
        QObject::connect(label, &Ple::EditableLabel::textEdited, [this](const QString& t) { order << "edited " + t; });
    }
    // The label ends an open edit as it goes, while the list it reports to is still there.
    void TearDown() override { window.reset(); }

    std::unique_ptr<QWidget> window;
    // The label and the line edit are children of the window and go with it, so these pointers own
    // nothing and must not be used after the window is reset.
    Ple::EditableLabel* label = nullptr;
    QLineEdit* other = nullptr;
    // A spy takes its sender in the constructor, so the three are held by pointer and made in
    // SetUp, once the label exists.
    std::unique_ptr<QSignalSpy> started, finished, edited;
    QStringList order;
};

TEST_F(EditableLabelTest, DoubleClickTypeEnterRenames)
{
    QTest::mouseDClick(label, Qt::LeftButton);
    ASSERT_TRUE(label->isEditing());
    QLineEdit* editor = label->editor();
    // The field is laid 2 pixels outside the label on each side, so a label at (10, 10) of 120 by
    // 20 gets a field at (8, 8) of 124 by 24.
    EXPECT_EQ(editor->geometry(), label->geometry().adjusted(-2, -2, 2, 2));
    EXPECT_EQ(editor->selectedText(), QStringLiteral("Emitter 1"));
    saveScreenshot(window.get(), QStringLiteral("editable_label_editing"));
    // The whole old name is selected when the edit opens, so the first letter typed replaces it.
    // Otherwise the result would have "Smoke" added to the old name.
    QTest::keyClicks(editor, "Smoke");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(label->isEditing());
    EXPECT_EQ(label->text(), QStringLiteral("Smoke"));
    // The edit is closed before the new text is reported, so a slot on textEdited already finds
    // the label out of its editing state.
    EXPECT_EQ(order, QStringList({"started", "finished", "edited Smoke"}));

    order.clear();
    QTest::mouseDClick(label, Qt::LeftButton);
    QTest::keyClick(label->editor(), Qt::Key_Return);
    // Return on an unchanged name ends the edit without a textEdited signal. Slots on that signal
    // therefore run for a real change and not for each edit that is confirmed.
    EXPECT_EQ(order, QStringList({"started", "finished"}));
}

TEST_F(EditableLabelTest, EscapeKeepsTheOldTextAndFocusLossCommits)
{
    label->startEditing();
    QTest::keyClicks(label->editor(), "Sparks");
    QTest::keyClick(label->editor(), Qt::Key_Escape);
    EXPECT_EQ(label->text(), QStringLiteral("Emitter 1"));
    EXPECT_EQ(order, QStringList({"started", "finished"}));

    order.clear();
    QTest::mouseDClick(label, Qt::LeftButton);
    // After Escape the next edit opens with the label's text again: nothing of the abandoned
    // "Sparks" stays in the field.
    EXPECT_EQ(label->editor()->text(), QStringLiteral("Emitter 1"));
    QTest::keyClicks(label->editor(), "Fire");
    // Giving the focus to the neighbouring field is what commits here, with no key pressed. The
    // signals come in the same order as for Return.
    other->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(label->isEditing());
    EXPECT_EQ(label->text(), QStringLiteral("Fire"));
    EXPECT_EQ(order, QStringList({"started", "finished", "edited Fire"}));
}

TEST_F(EditableLabelTest, NotEditableIgnoresDoubleClicksButRenameStillEdits)
{
    // The flag blocks the double click as a way in, but not a direct call: startEditing below
    // still opens the field, so callers that start a rename themselves have to check the flag if
    // they want it obeyed.
    label->setEditable(false);
    QTest::mouseDClick(label, Qt::LeftButton);
    EXPECT_FALSE(label->isEditing());
    label->startEditing();
    EXPECT_TRUE(label->isEditing());
    label->move(20, 12);
    // The open field follows its label: after the move to (20, 12) it has to be at (18, 10), still
    // 2 pixels larger on each side.
    EXPECT_EQ(label->editor()->geometry(), label->geometry().adjusted(-2, -2, 2, 2));
    // A new edit commits the open one; destroying the label ends the last one.
    label->startEditing();
    // Starting again finishes the open edit first, so the signals stay paired. No "edited" entry
    // appears, since nothing was typed in the first edit.
    EXPECT_EQ(order, QStringList({"started", "finished", "started"}));
    // Deleting a child takes it out of its parent, so the window reset in TearDown does not delete
    // the label a second time. The spy on the finished signal outlives the label and sees the
    // second edit close.
    delete label;
    EXPECT_EQ(finished->count(), 2);
}

// The keys that end an edit go no further than the label (the view around a label in a row would
// take Return as its own), and a screen reader hears the field by a name.
TEST_F(EditableLabelTest, TheKeysThatEndAnEditStopThereAndTheFieldIsNamed)
{
    // Records key presses that reach the window after the widgets below have left them unused. The
    // filter returns false, so it watches without changing where an event goes. Keys are kept as
    // hexadecimal text, which makes a failure readable.
    struct KeyCatcher : QObject {
        QStringList caught;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress) {
                caught << QString::number(static_cast<QKeyEvent*>(event)->key(), 16);
            }
            return false;
        }
    } windowKeys;
    window->installEventFilter(&windowKeys);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        label->startEditing();
        EXPECT_EQ(label->editor()->accessibleName(), "Name");
        // A letter is typed in each pass so that Return and Enter have a change to commit and
        // Escape has one to drop; the ending key is then tested on an edit that is really under
        // way.
        QTest::keyClicks(label->editor(), "x");
        QTest::keyClick(label->editor(), key);
        EXPECT_FALSE(label->isEditing()) << key;
    }
    window->removeEventFilter(&windowKeys);
    EXPECT_EQ(windowKeys.caught, QStringList{}) << "the keys reached the window";
    label->setAccessibleName("Emitter name");
    label->startEditing();
    // The field takes over the name that the label was given. The plain "Name" seen in the loop
    // above is what it falls back on when the label has none.
    EXPECT_EQ(label->editor()->accessibleName(), "Emitter name");
}

// A tab bar's tabs are named by their texts and pressed through the bus; only the current tab of a
// bar that holds the focus says it has it (Qt's says so in every bar).
TEST(TabBarAccessibility, OnlyTheCurrentTabOfAFocusedBarSaysItHasTheFocus)
{
    ensureTestApp();
    // Installed before the first query for the bar, because Qt keeps the accessible interface it
    // has once made for an object.
    Ple::installTabBarAccessibility();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new QTabBar(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(bar);
    layout->addWidget(other);
    for (const char* text : {"&Project", "Emitters", "Preview"}) {
        bar->addTab(QString::fromLatin1(text));
    }
    bar->setCurrentIndex(1);
    window.show();
    QApplication::setActiveWindow(&window);
    other->setFocus(Qt::OtherFocusReason);

    QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->role(), QAccessible::PageTabList);
    // At least three, not exactly three: a tab bar may expose further children, such as its scroll
    // buttons, after the tabs. The loop below therefore reads the first three and no more.
    ASSERT_GE(tabs->childCount(), 3);
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        names << tabs->child(i)->text(QAccessible::Name);
        EXPECT_EQ(tabs->child(i)->role(), QAccessible::PageTab);
        // Parent, child and index have to agree in both directions, because a screen reader walks
        // the tree up as well as down.
        EXPECT_EQ(tabs->child(i)->parent(), tabs);
        EXPECT_EQ(tabs->indexOfChild(tabs->child(i)), i);
    }
    EXPECT_EQ(names, (QStringList{"Project", "Emitters", "Preview"}));
    EXPECT_TRUE(tabs->child(1)->state().selected);
    EXPECT_FALSE(tabs->child(1)->state().focused) << "the bar has no focus";
    // The line edit has the focus at this point, so it is the one object in the window that may
    // say so. A current tab that claimed it as well would make the count 2.
    EXPECT_EQ(focusedObjects(QAccessible::queryAccessibleInterface(&window)).size(), 1);

    bar->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(tabs->child(1)->state().focused);
    EXPECT_EQ(tabs->focusChild(), tabs->child(1));
    // The press goes through the accessible action, not the mouse. It moves the current tab from 1
    // to 2, and the focused state has to leave tab 1 with it.
    tabs->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(bar->currentIndex(), 2);
    EXPECT_FALSE(tabs->child(1)->state().focused);
}

// A combo box is heard as this platform's readers hear one: named by its choice, which is its value
// and the one item selected in its list (its first child), open or closed; labelled through the
// Label relation by its accessible name, else by the label whose buddy it is (as shown), and by
// nothing where it has neither.
TEST(ComboBoxAccessibility, NamedByItsChoiceLabelledByItsNameElseByItsLabel)
{
    ensureTestApp();
    Ple::installComboBoxAccessibility();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Builds one box with an optional label and an optional accessible name; a null pointer leaves
    // that part out. The window owns everything made here, so the pointer returned is good for as
    // long as the window is.
    const auto combo = [&](const char* label, const char* name) {
        auto* box = new QComboBox(&window);
        box->addItems({"PSBin (CPU)", "GPU33 (GPU)"});
        if (label) {
            auto* text = new QLabel(QString::fromUtf8(label), &window);
            text->setBuddy(box);
            layout->addWidget(text);
        }
        if (name) {
            box->setAccessibleName(QString::fromUtf8(name));
        }
        layout->addWidget(box);
        return box;
    };
    // Rows are also used by position after the loop: 0 is the box with a plain label, 1 the one
    // with a mnemonic, 3 the one with a name alone. A new row belongs at the end, or those indexes
    // have to move with it.
    const struct {
        const char* what;
        QComboBox* box;
        const char* label;
    } cases[] = {
        {"a label", combo("Renderer type", nullptr), "Renderer type"},
        {"a label with a mnemonic", combo("&Version:", nullptr), "Version:"},
        {"a name and a label", combo("Version:", "Java Script version"), "Java Script version"},
        {"a name alone", combo(nullptr, "Angle type"), "Angle type"},
        {"neither", combo(nullptr, nullptr), ""},
    };
    window.show();
    // The list follows the choice once the event loop runs.
    QCoreApplication::processEvents();
    // The items of the box's list that say they are selected.
    const auto selected = [](QAccessibleInterface* heard) {
        QStringList names;
        // The list is the box's first child. A box without one gives a null pointer, which ends
        // the loop and returns no names.
        QAccessibleInterface* list = heard->child(0);
        for (int i = 0; list && i < list->childCount(); ++i) {
            if (list->child(i)->state().selected) {
                names << list->child(i)->text(QAccessible::Name);
            }
        }
        return names;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(c.box);
        ASSERT_NE(heard, nullptr);
        EXPECT_EQ(heard->role(), QAccessible::ComboBox);
        EXPECT_EQ(heard->text(QAccessible::Name), "PSBin (CPU)");
        EXPECT_EQ(heard->text(QAccessible::Value), "PSBin (CPU)");
        EXPECT_EQ(WidgetTesting::labelOf(heard), QString::fromUtf8(c.label));
        // A box that is not editable exposes its list and nothing else. The editable one further
        // down gains its field as a second child, so this number depends on the kind of box.
        ASSERT_EQ(heard->childCount(), 1);
        EXPECT_EQ(heard->child(0)->object(), c.box->view());
        EXPECT_EQ(heard->indexOfChild(heard->child(0)), 0);
        EXPECT_EQ(selected(heard), QStringList{"PSBin (CPU)"});
    }
    // A label given by the box's name says which box it labels.
    QAccessibleInterface* named = QAccessible::queryAccessibleInterface(cases[3].box);
    const auto labels = named->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    // The relation is followed there and back: from the box to the label made from its name, then
    // from that label to what it labels, which has to be the same box again.
    const auto labelled = labels.front().first->relations(QAccessible::Labelled);
    ASSERT_EQ(labelled.size(), 1);
    EXPECT_EQ(labelled.front().first, named);
    // Another choice: heard at once and selected in the list, which holds no other.
    cases[0].box->setCurrentIndex(1);
    QAccessibleInterface* renderer = QAccessible::queryAccessibleInterface(cases[0].box);
    EXPECT_EQ(renderer->text(QAccessible::Value), "GPU33 (GPU)");
    EXPECT_EQ(renderer->text(QAccessible::Name), "GPU33 (GPU)");
    EXPECT_EQ(WidgetTesting::labelOf(renderer), "Renderer type");
    EXPECT_EQ(selected(renderer), QStringList{"GPU33 (GPU)"});
    // An editable box: its field is its second child and the focus a reader hears; its name is
    // what the field holds.
    cases[1].box->setEditable(true);
    cases[1].box->lineEdit()->setText("v1.2");
    QAccessibleInterface* editable = QAccessible::queryAccessibleInterface(cases[1].box);
    ASSERT_EQ(editable->childCount(), 2);
    EXPECT_EQ(editable->child(1)->object(), cases[1].box->lineEdit());
    EXPECT_EQ(editable->focusChild(), editable->child(1));
    // Once the box is editable its name follows the text in the field, "v1.2", although that text
    // is no item of the list. The label given by the buddy is unaffected.
    EXPECT_EQ(editable->text(QAccessible::Name), "v1.2");
    EXPECT_EQ(WidgetTesting::labelOf(editable), "Version:");
}

TEST(ThinProgressBar, ClampsProgressAndPaintsTheFilledPart)
{
    ensureTestApp();
    Ple::ThinProgressBar bar(nullptr);
    EXPECT_EQ(bar.sizeHint(), QSize(100, 4));
    EXPECT_EQ(bar.minimumSizeHint(), QSize(10, 4));
    EXPECT_EQ(bar.height(), 4);
    bar.resize(100, 4);
    bar.setColor(QColor(20, 140, 210));
    // Values outside 0 to 1 are pulled to the nearer end. NaN has a row of its own because each
    // ordered comparison with it is false, so it can slip through a clamp made of comparisons; it
    // is stored as 0.
    const struct {
        float in;
        float stored;
    } cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {0.25f, 0.25f}};
    for (const auto& c : cases) {
        bar.setProgress(c.in);
        EXPECT_EQ(bar.progress(), c.stored) << c.in;
    }
    QImage image = bar.grab().toImage();
    // The last row of the table left the progress at 0.25, so on a bar 100 pixels wide the first
    // 25 columns are filled: column 10 has the colour and column 60 has not.
    EXPECT_EQ(image.pixelColor(10, 2), QColor(20, 140, 210));
    EXPECT_NE(image.pixelColor(60, 2), QColor(20, 140, 210));
    bar.setProgress(1.5f);
    // At full progress the colour has to reach column 99, the last one. At 0 not even column 0 may
    // have it, which the NaN case checks just below.
    EXPECT_EQ(bar.grab().toImage().pixelColor(99, 2), QColor(20, 140, 210));
    bar.setProgress(std::numeric_limits<float>::quiet_NaN());
    EXPECT_NE(bar.grab().toImage().pixelColor(0, 2), QColor(20, 140, 210));
    bar.setThickness(6);
    EXPECT_EQ(bar.height(), 6);
    bar.setProgress(0.6f);
    saveScreenshot(&bar, QStringLiteral("thin_progress_bar"));
}

TEST(SwitchButton, CyclesItsIconsAndReportsTheNewIndex)
{
    ensureTestApp();
    QPixmap red(8, 8), green(8, 8), blue(8, 8);
    red.fill(Qt::red);
    green.fill(Qt::green);
    blue.fill(Qt::blue);
    const QIcon icons[] = {QIcon(red), QIcon(green), QIcon(blue)};
    const int values[] = {10, 20, 30};
    // Starts at index 2 of 3, so the first click wraps round to 0 and the second moves to 1. The
    // callback gets the new index and not the entry of the values array, hence 0 and 1 rather than
    // 10 and 20.
    Ple::SwitchButton button(nullptr, icons, values, 3, 2);
    QList<int> reported;
    button.setSwitchCallback([&reported](int index) { reported << index; });
    // Copies of a QIcon share their cache key, so comparing keys tells which of the three icons is
    // shown without comparing pixels.
    EXPECT_EQ(button.icon().cacheKey(), icons[2].cacheKey());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(button.currentIndex(), 0u);
    EXPECT_EQ(button.icon().cacheKey(), icons[0].cacheKey());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(reported, QList<int>({0, 1}));
    saveScreenshot(&button, QStringLiteral("switch_button"));

    // A start index past the end is held at the last entry: 7 with three states becomes 2.
    Ple::SwitchButton clamped(nullptr, icons, values, 3, 7);
    EXPECT_EQ(clamped.currentIndex(), 2u);
    // With no states there are no arrays to read, so both pointers may be null. The click leaves
    // the index at 0 and calls nothing, and the list keeps the two entries of the first button.
    Ple::SwitchButton empty(nullptr, nullptr, nullptr, 0, 3);
    empty.setSwitchCallback([&reported](int index) { reported << index; });
    QTest::mouseClick(&empty, Qt::LeftButton);
    EXPECT_EQ(empty.currentIndex(), 0u);
    EXPECT_EQ(reported.size(), 2);
}

// A shown box 220 wide with two labels inside, and a spy on the signal that asks for a fold. The
// fold itself follows 100 ms later by a timer, so the tests look at the request first, then fire
// the timer and look at the state.
class CollapsibleGroupBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        box = std::make_unique<Ple::CollapsibleGroupBox>(nullptr);
        box->setTitle(QStringLiteral("Emission"));
        auto* layout = new QVBoxLayout(box.get());
        layout->addWidget(new QLabel(QStringLiteral("Rate"), box.get()));
        layout->addWidget(new QLabel(QStringLiteral("Burst"), box.get()));
        box->resize(220, 100);
        box->show();
        collapsed = std::make_unique<QSignalSpy>(box.get(), &Ple::CollapsibleGroupBox::collapsed);
    }
    // A point in the title band near its right end, away from the check box and the title text at
    // the left: for a box 220 wide it is (200, 4).
    QPoint onTitle() const { return QPoint(box->width() - 20, 4); }

    std::unique_ptr<Ple::CollapsibleGroupBox> box;
    std::unique_ptr<QSignalSpy> collapsed;
};

TEST_F(CollapsibleGroupBoxTest, TwoTitleClicksWithinTheDelayFoldOnce)
{
    // The top of the highest child is where the title band ends. It is measured while the box is
    // open, because a folded box hides its contents. The check after it makes sure that a click at
    // y 4 falls inside the band.
    const int bandBottom = box->childrenRect().top();
    ASSERT_GT(bandBottom, 4);
    QTest::mouseClick(box.get(), Qt::LeftButton, {}, onTitle());
    QTest::mouseClick(box.get(), Qt::LeftButton, {}, onTitle());
    ASSERT_EQ(collapsed->count(), 2);
    // Both clicks ask for the folded state, since the box is still open while the timer runs. The
    // second click does not turn the request round, and one timer is left for the two of them.
    EXPECT_TRUE(collapsed->at(0).at(0).toBool());
    EXPECT_TRUE(collapsed->at(1).at(0).toBool());
    EXPECT_FALSE(box->isCollapsed());
    EXPECT_EQ(timerIntervals(box.get()).count(100), 1);

    // Someone else's timer event does not fold the box.
    QTimerEvent foreign(987654);
    QCoreApplication::sendEvent(box.get(), &foreign);
    EXPECT_FALSE(box->isCollapsed());

    EXPECT_EQ(fireTimers(box.get(), 100), 1);
    EXPECT_TRUE(box->isCollapsed());
    // Folding works by limiting the height to the title band. The finished timer must be gone, or
    // the box would be toggled again.
    EXPECT_EQ(box->maximumHeight(), bandBottom);
    EXPECT_TRUE(timerIntervals(box.get()).isEmpty());
    // In a layout, as the sections of a panel are, the box shrinks to its title band.
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    layout->addWidget(box.get());
    layout->addStretch();
    panel.resize(220, 120);
    panel.show();
    EXPECT_EQ(box->height(), bandBottom);
    saveScreenshot(&panel, QStringLiteral("collapsible_group_box_collapsed"));
    // Adding the box to the layout made it a child of the panel, which would delete it at the end
    // of this test although the fixture owns it. It is taken out of the layout and left without a
    // parent before that.
    layout->removeWidget(box.get());
    box->setParent(nullptr);

    QTest::mouseClick(box.get(), Qt::LeftButton, {}, onTitle());
    EXPECT_FALSE(collapsed->last().at(0).toBool());
    fireTimers(box.get(), 100);
    EXPECT_FALSE(box->isCollapsed());
    // This is Qt's own largest widget size, the value that means no limit. Opening the box has to
    // lift the limit entirely and not just restore the height it had before.
    EXPECT_EQ(box->maximumHeight(), 16777215);
}

TEST_F(CollapsibleGroupBoxTest, RequestsForTheCurrentStateCancelAPendingFold)
{
    box->setCollapsed(true);
    EXPECT_TRUE(box->isTogglePending());
    // Asking for the state that the box is still in withdraws the waiting fold: the box was open
    // all along, so the timer is stopped instead of a second one being started.
    box->setCollapsed(false);
    EXPECT_FALSE(box->isTogglePending());
    EXPECT_TRUE(timerIntervals(box.get()).isEmpty());

    QTest::mouseClick(box.get(), Qt::LeftButton, {}, QPoint(20, box->height() - 10)); // below the band
    EXPECT_EQ(collapsed->count(), 0);
    // With folding switched off, a click on the band that would otherwise ask for a fold sends no
    // signal.
    box->setCollapsible(false);
    QTest::mouseClick(box.get(), Qt::LeftButton, {}, onTitle());
    EXPECT_EQ(collapsed->count(), 0);
}

TEST_F(CollapsibleGroupBoxTest, CheckBoxOfACheckableBoxTogglesWithoutFolding)
{
    box->setCheckable(true);
    box->setChecked(true);
    // The option is filled in by hand so that the style itself can say where the check box lies.
    // The click then hits it whatever style the test runs under, with no fixed coordinates.
    QStyleOptionGroupBox option;
    option.initFrom(box.get());
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect checkBox = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, box.get());
    QTest::mouseClick(box.get(), Qt::LeftButton, {}, checkBox.center());
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(collapsed->count(), 0);
    // The same band away from the check box still folds, so being checkable takes a part of the
    // band from folding and not the whole of it.
    QTest::mouseClick(box.get(), Qt::LeftButton, {}, onTitle());
    EXPECT_EQ(collapsed->count(), 1);
}

// By keys: the box is a Tab stop; Left folds, Right opens, Space and Return ask for the other state
// of a box without a check box. Folded, its contents are hidden (Tab and screen readers pass them
// by) and the band still opens it on a click.
TEST_F(CollapsibleGroupBoxTest, KeysFoldAndOpenItAndFoldedContentsAreHidden)
{
    auto* rate = box->findChild<QLabel*>();
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(box->focusPolicy(), Qt::StrongFocus);
    // The rows run in sequence on one box, each starting from the state the row before left: open,
    // folded by Left, opened by Right, folded by Space, opened by Return. Reordering them could
    // make a key ask for a state the box already has.
    const struct {
        Qt::Key key;
        bool folded; // the state the key asks for
    } cases[] = {{Qt::Key_Left, true}, {Qt::Key_Right, false}, {Qt::Key_Space, true}, {Qt::Key_Return, false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.key);
        QTest::keyClick(box.get(), test.key);
        ASSERT_FALSE(collapsed->isEmpty());
        EXPECT_EQ(collapsed->last().at(0).toBool(), test.folded);
        fireTimers(box.get(), 100);
        EXPECT_EQ(box->isCollapsed(), test.folded);
        // Visibility is asked relative to the box, so the answer does not depend on whether the
        // box's own window is shown at that moment.
        EXPECT_EQ(rate->isVisibleTo(box.get()), !test.folded);
        EXPECT_EQ(box->accessibleDescription(), test.folded ? "Folded" : "");
    }
    // Left on an open box and Right on a folded one ask nothing.
    const qsizetype asked = collapsed->count();
    // The last row of the table left the box open, so Right asks for the state it already has and
    // no signal is sent.
    QTest::keyClick(box.get(), Qt::Key_Right);
    EXPECT_EQ(collapsed->count(), asked);

    QTest::keyClick(box.get(), Qt::Key_Left);
    fireTimers(box.get(), 100);
    ASSERT_TRUE(box->isCollapsed());
    QTest::mouseClick(box.get(), Qt::LeftButton, {}, onTitle());
    fireTimers(box.get(), 100);
    EXPECT_FALSE(box->isCollapsed()) << "the band opens a folded box";
    EXPECT_TRUE(rate->isVisibleTo(box.get()));

    // A checkable box keeps Space for its check box.
    box->setCheckable(true);
    box->setChecked(true);
    const qsizetype before = collapsed->count();
    QTest::keyClick(box.get(), Qt::Key_Space);
    EXPECT_EQ(collapsed->count(), before);
    QTest::keyClick(box.get(), Qt::Key_Left);
    // Space has gone to the check box and left the count as it was. Left has no second meaning on
    // a checkable box, so it still asks for a fold.
    EXPECT_EQ(collapsed->count(), before + 1);
}

// A screen reader hears the box by its title as what its keys do: folding, a button that says
// whether it is expanded and folds when pressed; with a check box, a check box toggled by the bus;
// not folding, a group.
TEST_F(CollapsibleGroupBoxTest, IsHeardByItsTitleAsWhatItsKeysDo)
{
    // The ampersand marks a mnemonic in the title and must not be heard: the expected name is
    // "Emission".
    box->setTitle(QStringLiteral("E&mission"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box.get());
    ASSERT_NE(iface, nullptr);
    QAccessibleActionInterface* actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), "Emission");
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_TRUE(iface->state().expandable);
    EXPECT_TRUE(iface->state().expanded);
    actions->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(collapsed->count(), 1) << "pressed, it asks to fold as Space does";
    EXPECT_TRUE(collapsed->last().at(0).toBool());
    fireTimers(box.get(), 100);
    EXPECT_TRUE(iface->state().collapsed);
    EXPECT_FALSE(iface->state().expanded);

    box->setCheckable(true);
    box->setChecked(true);
    // The same interface object is asked again after the box has changed, so role and states are
    // worked out at each call. An interface that kept its role from the first query would still
    // answer Button here.
    EXPECT_EQ(iface->role(), QAccessible::CheckBox);
    EXPECT_TRUE(iface->state().checked);
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(collapsed->count(), 1) << "the check folds nothing";

    box->setCheckable(false);
    box->setCollapsible(false);
    EXPECT_EQ(iface->role(), QAccessible::Grouping);
    // A box that can neither be checked nor folded has nothing to press, so the press action has
    // to disappear along with the role of a button.
    EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

// A key that a control inside the box leaves unused passes the box by, whatever the box's state:
// Return in a field goes on to its dialog and folds nothing, Space never reaches the check box.
TEST_F(CollapsibleGroupBoxTest, KeysThatAControlInsideLeavesPassTheBoxBy)
{
    // A control that leaves every key unused.
    auto* field = new QWidget(box.get());
    field->setFocusPolicy(Qt::StrongFocus);
    field->setMinimumSize(40, 10);
    box->layout()->addWidget(field);
    field->show();
    // The window has to be active for setFocus to take effect at once. The assertion below stops
    // the test here if it did not, since the key checks would then prove nothing.
    QApplication::setActiveWindow(box.get());
    field->setFocus(Qt::ShortcutFocusReason);
    ASSERT_TRUE(field->hasFocus());
    const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Left, Qt::Key_Right};
    for (const bool checkable : {false, true}) {
        box->setCheckable(checkable);
        box->setChecked(true);
        field->setFocus(Qt::ShortcutFocusReason);
        for (const Qt::Key key : keys) {
            SCOPED_TRACE(key);
            // A false result means that no widget on the way up accepted the key. Had the box
            // folded or toggled, it would have used the key up and the dialog around it would not
            // see it.
            EXPECT_FALSE(keyTaken(field, key)) << "the key went on up unused";
            EXPECT_EQ(collapsed->count(), 0);
            EXPECT_FALSE(box->isTogglePending());
            // For a group box that is not checkable isChecked() is false whatever was set, so one
            // comparison serves both passes: false in the first, and still true in the second.
            EXPECT_EQ(box->isChecked(), checkable);
            EXPECT_TRUE(field->hasFocus());
        }
    }
    // With the focus on the box itself the keys are the box's again.
    box->setCheckable(false);
    box->setCollapsible(true); // a Tab stop again without its check box
    box->setFocus(Qt::ShortcutFocusReason);
    ASSERT_TRUE(box->hasFocus());
    QTest::keyClick(box.get(), Qt::Key_Return);
    EXPECT_EQ(collapsed->count(), 1);
}

// Qt's containers act on keys that their controls leave (a scroll area scrolls on the arrows, a
// checkable group box toggles on Space); made to pass them on, they act only on their own.
TEST(ContainerKeys, QtsContainersPassOnTheKeysTheirControlsLeave)
{
    ensureTestApp();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* area = new QScrollArea(&window);
    layout->addWidget(area);
    // The content has to be taller than the 150-pixel window, so that the area has something to
    // scroll. Without a range the scroll bar would stay put by itself, and the loop below would
    // pass without testing anything.
    const KeyLeavingContent made = makeKeyLeavingContent(2000);
    QGroupBox* group = made.group;
    QWidget* control = made.control;
    area->setWidget(made.content);
    area->setWidgetResizable(true);
    window.resize(200, 150);
    window.show();
    QApplication::setActiveWindow(&window);
    QtExt::passOnChildKeys(*area);
    QtExt::passOnChildKeys(*group);
    QtExt::passOnChildKeys(*group); // once is enough
    // A value away from the top leaves room in both directions, so that Up as well as Down would
    // show if the area took the key.
    area->verticalScrollBar()->setValue(40);
    control->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(control->hasFocus());

    const Qt::Key keys[] = {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_Space,
                            Qt::Key_Select, Qt::Key_Return, Qt::Key_Left, Qt::Key_Right};
    for (const Qt::Key key : keys) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(keyTaken(control, key)) << "the key went on up unused";
        EXPECT_EQ(area->verticalScrollBar()->value(), 40);
        EXPECT_TRUE(group->isChecked());
    }
    EXPECT_TRUE(QtExt::holdsKeysItself(*control));
    // The group contains the focused control but does not hold the focus itself, and that
    // difference decides whether it may act on a key.
    EXPECT_FALSE(QtExt::holdsKeysItself(*group));

    // Holding the focus itself, a container has its keys.
    area->setFocusPolicy(Qt::StrongFocus);
    area->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(QtExt::holdsKeysItself(*area));
    QTest::keyClick(area, Qt::Key_Down);
    // The same key that left the value at 40 from the inner control moves it now, because the area
    // has the focus itself.
    EXPECT_GT(area->verticalScrollBar()->value(), 40);
    group->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(group, Qt::Key_Space);
    EXPECT_FALSE(group->isChecked());
}

// Draws the three frames of a button side by side: dark grey for normal, grey for hover and white
// for pressed. The last one takes the columns left over by the division, so no pixel of the image
// stays unset: a width of 50 gives 16, 16 and 18.
QImage strip(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    const int frame = width / 3;
    QPainter painter(&image);
    painter.fillRect(0, 0, frame, height, Qt::darkGray);
    painter.fillRect(frame, 0, frame, height, Qt::gray);
    painter.fillRect(2 * frame, 0, width - 2 * frame, height, Qt::white);
    return image;
}

TEST(GraphicsButtonWidget, FramesComeFromTheStripAndFollowHoverAndPress)
{
    ensureTestApp();
    Ple::GraphicsButtonWidget button(nullptr, strip(48, 16));
    EXPECT_EQ(button.size(), QSize(16, 16));
    EXPECT_EQ(button.sizeHint(), QSize(16, 16));
    Ple::GraphicsButtonWidget wider(nullptr, strip(50, 16));
    // 50 / 3 rounds down to 16, so the two spare columns do not widen the button. Column 15 of the
    // pressed image is still white, which shows that the third frame is cut at 2 * 16 = 32.
    EXPECT_EQ(wider.size(), QSize(16, 16));
    EXPECT_EQ(wider.pressedImage().pixelColor(15, 0), QColor(Qt::white));

    QSignalSpy clicked(&button, &Ple::GraphicsButtonWidget::clicked);
    // Addresses are compared, not pixels: currentImage points at one of the three images that the
    // button holds, so it must not be kept longer than the button.
    EXPECT_EQ(button.currentImage(), &button.normalImage());
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.currentImage(), &button.hoverImage());
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(button.currentImage(), &button.pressedImage());
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(clicked.count(), 1);
    // After the release the pointer is still over the button, so it goes back to the hover image
    // and not to the normal one.
    EXPECT_EQ(button.currentImage(), &button.hoverImage());

    // Dragging off the button before releasing cancels the click.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(8, 8));
    // The button is 16 wide, so a release at x 40 lies outside it. The press is then dropped and
    // the count of clicks stays at 1.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 8));
    EXPECT_EQ(clicked.count(), 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.currentImage(), &button.normalImage());
    EXPECT_EQ(button.grab().toImage().pixelColor(8, 8), QColor(Qt::darkGray));
    saveScreenshot(&button, QStringLiteral("graphics_button_widget"));
}

// What a click does, Space, Return and Enter do while the button has the focus, and a screen
// reader's press does; the reader hears its tool tip as its name unless it has a name of its own.
TEST(GraphicsButtonWidget, KeysAndAScreenReaderPressItAndItsToolTipNamesIt)
{
    ensureTestApp();
    Ple::GraphicsButtonWidget button(nullptr, strip(48, 16));
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus) << "rows give their buttons' actions keys of the row";
    QSignalSpy clicked(&button, &Ple::GraphicsButtonWidget::clicked);
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        // The key is sent straight to the button, which works although its focus policy keeps Tab
        // and clicks from focusing it. A button that is given the focus by other means answers the
        // same keys.
        QTest::keyClick(&button, key);
    }
    EXPECT_EQ(clicked.count(), 3);
    QTest::keyClick(&button, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicked.count(), 3) << "Ctrl+Return is another key's";

    // The tip is rich text, so its tags are dropped and the entity is turned into a plain
    // ampersand. Taken over as button text, that ampersand would create a shortcut, which is what
    // the empty shortcut below rules out.
    button.setToolTip(QStringLiteral("<p>Save &amp; close</p>"));
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::Button);
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Save & close"));
    EXPECT_TRUE(button.shortcut().isEmpty()) << "a tool tip makes no mnemonic";
    button.setAccessibleName(QStringLiteral("Geometry: shown"));
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Geometry: shown"));
    ASSERT_NE(reader->actionInterface(), nullptr);
    // A reader's press is animated: its click comes from the event loop.
    reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The click may have come already or may still be on its way, so the wait is entered just when
    // it is missing. The exact count afterwards shows that one press gives one click and not two.
    EXPECT_TRUE(clicked.count() == 4 || clicked.wait());
    EXPECT_EQ(clicked.count(), 4);
}

TEST(DoubleToolBar, LeftBarStretchesAndRightBarSitsAtTheEnd)
{
    ensureTestApp();
    Ple::DoubleToolBar bar;
    bar.leftToolBar()->addAction(QStringLiteral("Move"));
    bar.leftToolBar()->addAction(QStringLiteral("Rotate"));
    bar.rightToolBar()->addAction(QStringLiteral("Help"));
    // The height comes from the size hint because it depends on style and font. The width is fixed
    // at 400, which puts the right bar's last column at 399.
    bar.resize(400, bar.sizeHint().height());
    bar.show();
    EXPECT_EQ(bar.leftToolBar()->x(), 0);
    EXPECT_EQ(bar.rightToolBar()->geometry().right(), 399);
    EXPECT_GT(bar.leftToolBar()->width(), bar.rightToolBar()->width());
    saveScreenshot(&bar, QStringLiteral("double_tool_bar"));
}

TEST(EditorWnd, HostsOneInnerEditorAtATime)
{
    ensureTestApp();
    Ple::EditorWnd window(nullptr);
    // QPointer turns null when its widget is deleted, which lets the test watch the moment of
    // deletion without touching a dead object.
    QPointer<QWidget> first = new QLabel(QStringLiteral("first"));
    window.setInnerEditor(first);
    EXPECT_EQ(first->parentWidget(), &window);
    QPointer<QWidget> second = new QLabel(QStringLiteral("second"));
    window.setInnerEditor(second);
    EXPECT_FALSE(first.isNull()); // deleted through the event loop
    // Delivers the pending deletes at once. The replaced editor lives until then, so code still
    // running inside it when the switch happens does not lose its object underneath it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(window.innerEditor(), second.data());

    delete second;
    // An editor that is deleted from outside has to be forgotten by the window. A plain pointer
    // kept there would now point at freed memory.
    EXPECT_EQ(window.innerEditor(), nullptr);
    window.setInnerEditor(nullptr);
    EXPECT_EQ(window.innerEditor(), nullptr);
}

} // namespace SmallWidgetsTests

// ---- Eliding label ----

namespace ElidingLabelTests {

const QString LongPath = QStringLiteral("/home/artist/projects/fireworks/particles/explosions/large");

TEST(ElidingLabel, ElidesInTheMiddleToItsWidthAndTellsTheWholeTextInItsToolTip)
{
    WidgetTesting::ensureTestApp();
    Ple::ElidingLabel label(nullptr);
    label.show();
    label.setText(LongPath);
    // Widths are taken from the label's own font, so the test holds for whatever font the machine
    // has: half of the full width always forces a cut.
    const int full = label.fontMetrics().horizontalAdvance(LongPath);

    label.resize(full / 2, 20);
    EXPECT_TRUE(label.isElided());
    EXPECT_EQ(label.fullText(), LongPath);
    // Both forms are accepted because Qt writes the single ellipsis character where the font has
    // it, and three dots where it has not.
    EXPECT_TRUE(label.text().contains(QChar(0x2026)) || label.text().contains(QStringLiteral("...")));
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("/home")));
    EXPECT_TRUE(label.text().endsWith(QStringLiteral("large")));
    // The shown text with its ellipsis has to fit into the width given, not just be shorter than
    // the whole path. The cut is in the middle, so both ends of the path stay readable.
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), full / 2);
    EXPECT_EQ(label.toolTip(), LongPath);

    // Wide enough again: the whole text and no tool tip.
    label.resize(full + 40, 20);
    EXPECT_FALSE(label.isElided());
    EXPECT_EQ(label.text(), LongPath);
    // The tip is cleared once nothing is cut, so it does not repeat a text that can be read in
    // full.
    EXPECT_TRUE(label.toolTip().isEmpty());

    // A new text is elided to the width the label has.
    label.resize(full / 3, 20);
    label.setText(LongPath + "/more");
    // The text changes here without a resize, so setText has to cut the new text itself; waiting
    // for the next resize would leave it too long for the label.
    EXPECT_TRUE(label.isElided());
    EXPECT_EQ(label.fullText(), LongPath + "/more");
}

TEST(ElidingLabel, AsksForLittleWidthSoALongTextNeverWidensItsWindow)
{
    WidgetTesting::ensureTestApp();
    Ple::ElidingLabel label(nullptr, Qt::ElideRight);
    label.show();
    label.setText(LongPath);
    // The two hints differ on purpose: the preferred width holds the whole text, while the minimum
    // stays under a quarter of it. A layout may thus give the text its room but is not forced to
    // widen the window for it.
    EXPECT_LT(label.minimumSizeHint().width(), label.fontMetrics().horizontalAdvance(LongPath) / 4);
    EXPECT_GE(label.sizeHint().width(), label.fontMetrics().horizontalAdvance(LongPath));
    label.resize(label.minimumSizeHint().width() * 3, 20);
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("/")));
    EXPECT_EQ(label.elideMode(), Qt::ElideRight);
}

} // namespace ElidingLabelTests

// ---- Drag spin box ----

namespace DragSpinBoxTests {

using namespace WidgetTesting;
using Ple::QDoubleSpinBoxExt;

using Clock = std::chrono::steady_clock;

// A spin box with a second field to take the focus, and a drag clock that the test moves by hand.
// Mouse events go to the inner line edit, which covers the box. The speed of a drag comes from the
// value of now, so no test has to wait and the results do not depend on how fast the machine is.
class DragSpinBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        spin = new QDoubleSpinBoxExt(window.get());
        other = new QLineEdit(window.get());
        layout->addWidget(spin);
        layout->addWidget(other);
        spin->setRange(-1000, 1000);
        spin->setDecimals(2);
        // The clock reads a member of the fixture, so it stays good for as long as the spin box
        // lives: now is declared before the window and therefore outlasts it.
        spin->setDragClock([this] { return now; });
        window->resize(200, 80);
        window->show();
        QApplication::setActiveWindow(window.get());
        // The line edit is created by the spin box itself and is found by its type, since it is
        // the widget that gets the mouse events.
        edit = spin->findChild<QLineEdit*>();
        spy = std::make_unique<QSignalSpy>(spin, &QDoubleSpinBoxExt::delayedValueChanged);
    }

    void send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {})
    {
        // Held buttons are given apart from the button that caused the event: none after a
        // release, the left one otherwise. A move passes NoButton as its cause and still has to
        // show the left button as held, or it would not count as a drag.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent event(type, pos, edit->mapToGlobal(pos), button, buttons, modifiers);
        QCoreApplication::sendEvent(edit, &event);
    }
    void press(QPoint pos, Qt::MouseButton button = Qt::LeftButton) { send(QEvent::MouseButtonPress, pos, button); }
    void release(QPoint pos) { send(QEvent::MouseButtonRelease, pos, Qt::LeftButton); }
    // A move after `ms` milliseconds of the drag clock.
    void move(QPoint pos, int ms = 1000, Qt::KeyboardModifiers modifiers = {})
    {
        // The clock goes forward before the event is sent, so the box sees this time as passed
        // since the last move. The default of a second keeps a drag slow enough to leave out
        // acceleration.
        now += std::chrono::milliseconds(ms);
        send(QEvent::MouseMove, pos, Qt::NoButton, modifiers);
    }
    QList<double> emitted() const
    {
        QList<double> values;
        for (const QList<QVariant>& args : *spy) {
            values << args.at(0).toDouble();
        }
        return values;
    }

    // An hour past the clock's epoch, so the first reading differs from a time_point that was
    // never set.
    Clock::time_point now = Clock::time_point(std::chrono::hours(1));
    std::unique_ptr<QWidget> window;
    QDoubleSpinBoxExt* spin = nullptr;
    QLineEdit* other = nullptr;
    QLineEdit* edit = nullptr;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(DragSpinBoxTest, ClickWithoutDragEditsWithAllTextSelectedAndEscapeRestores)
{
    spin->setValue(5);
    EXPECT_FALSE(spin->isReadOnly());
    EXPECT_EQ(spin->buttonSymbols(), QAbstractSpinBox::NoButtons);
    press(QPoint(20, 10));
    // 3 pixels stay under the 4 that make a step, so press and release count as a click and open
    // the field for typing instead of starting a drag.
    move(QPoint(20, 13));
    release(QPoint(20, 13));
    EXPECT_EQ(edit->selectedText(), edit->text());

    QTest::keyClicks(spin, "7");
    EXPECT_EQ(spin->value(), 7.0);
    QTest::keyClick(spin, Qt::Key_Escape);
    // The value changes with each letter typed, before it is committed, so Escape has to remember
    // where the edit began: 5. The delayed signal stays silent through the whole edit.
    EXPECT_EQ(spin->value(), 5.0);
    EXPECT_EQ(edit->text(), "5.00");
    EXPECT_TRUE(emitted().isEmpty());
    // The field stays ready for typing.
    QTest::keyClicks(spin, "8");
    EXPECT_EQ(spin->value(), 8.0);
}

TEST_F(DragSpinBoxTest, TabEditsEnterCommitsAndLeavingEndsEditing)
{
    spin->setValue(1);
    other->setFocus(Qt::OtherFocusReason);
    spin->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(spin->hasFocus());
    // Tab selects the whole text, so that the next digits replace the value instead of being added
    // to it.
    EXPECT_EQ(edit->selectedText(), edit->text());

    QTest::keyClicks(spin, "12.5");
    QTest::keyClick(spin, Qt::Key_Return);
    // One signal for the entire entry, sent by Return. The values passed through while typing,
    // such as 1 and 12, are not reported.
    EXPECT_EQ(emitted(), QList<double>({12.5}));

    // Escape goes back to the value committed last.
    QTest::keyClicks(spin, "3");
    QTest::keyClick(spin, Qt::Key_Escape);
    EXPECT_EQ(spin->value(), 12.5);

    other->setFocus(Qt::OtherFocusReason);
    spin->setFocus(Qt::BacktabFocusReason);
    QTest::keyClicks(spin, "4");
    other->setFocus(Qt::TabFocusReason);
    // Leaving the field commits the 4 just as Return committed 12.5. The 3 that Escape took back
    // is missing from the list, since it was not committed.
    EXPECT_EQ(emitted(), QList<double>({12.5, 4.0}));
}

// However the focus arrives, digits replace the value, Up and Down step it, and the edit is kept
// when the field is left; Escape puts the value back and the field goes on taking typing.
TEST_F(DragSpinBoxTest, EveryWayTheFocusComesTypingAndStepsEditTheValue)
{
    const Qt::FocusReason reasons[] = {Qt::TabFocusReason,          Qt::BacktabFocusReason, Qt::ShortcutFocusReason,
                                       Qt::ActiveWindowFocusReason, Qt::PopupFocusReason,   Qt::OtherFocusReason,
                                       Qt::MenuBarFocusReason};
    for (const Qt::FocusReason reason : reasons) {
        SCOPED_TRACE(reason);
        spy->clear();
        spin->setValue(50);
        // The focus goes away first, so each pass is a fresh arrival with the reason under test;
        // setFocus on a field that already has the focus would do nothing.
        other->setFocus(Qt::OtherFocusReason);
        spin->setFocus(reason);
        ASSERT_TRUE(spin->hasFocus());
        QTest::keyClicks(spin, "7");
        EXPECT_EQ(spin->value(), 7.0) << "typing replaced the value";
        QTest::keyClick(spin, Qt::Key_Escape);
        EXPECT_EQ(spin->value(), 50.0) << "Escape put it back";
        QTest::keyClick(spin, Qt::Key_Up);
        // Escape ended one edit at 50, and the next key starts another from there: Up gives 51,
        // then 9 replaces it. Leaving the field reports 9 once, and neither 7 nor 51 shows up.
        EXPECT_EQ(spin->value(), 51.0) << "Up after Escape";
        QTest::keyClicks(spin, "9");
        EXPECT_EQ(spin->value(), 9.0) << "typing after Escape";
        other->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(emitted(), QList<double>({9.0}));
    }
    // After a drag, with the focus still in the field, a key starts an edit of the whole value.
    spy->clear();
    spin->setFocus(Qt::MouseFocusReason);
    press(QPoint(20, 50));
    move(QPoint(20, 46));
    release(QPoint(20, 46));
    // The loop left the value at 9 and the 4 pixels add one step, so the drag ends at 10. It is
    // reported at the release, the step down to 9 at Return.
    ASSERT_EQ(spin->value(), 10.0);
    QTest::keyClick(spin, Qt::Key_Down);
    EXPECT_EQ(spin->value(), 9.0);
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(emitted(), QList<double>({10.0, 9.0}));
}

// Escape with nothing to put back is the dialog's: it goes on up and closes it; with an edit to put
// back the field keeps it.
TEST_F(DragSpinBoxTest, EscapeWithNothingToPutBackGoesOnToTheDialog)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* field = new QDoubleSpinBoxExt(&dialog);
    layout->addWidget(field);
    field->setValue(3);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    field->setFocus(Qt::ShortcutFocusReason);
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, "4");
    QTest::keyClick(field, Qt::Key_Escape);
    // The first Escape has an edit to undo, so the field uses the key up. With the value back at 3
    // nothing is left to undo, and the second one is passed on to the dialog.
    EXPECT_EQ(field->value(), 3.0);
    EXPECT_TRUE(dialog.isVisible()) << "the first Escape put the value back";
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible()) << "the second one closed the dialog";
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(DragSpinBoxTest, VerticalDragStepsSnapToTheStepAndKeepLeftoverPixels)
{
    spin->setValue(0.25);
    press(QPoint(20, 50));
    move(QPoint(20, 46)); // first step: not snapped
    EXPECT_EQ(spin->value(), 1.25);
    move(QPoint(20, 42));
    EXPECT_EQ(spin->value(), 2.0);
    move(QPoint(20, 53)); // 11 px down: two steps, 3 px kept
    // From 42 to 53 is 11 pixels: two steps of 4, with 3 left over. The value goes from 2.0 to 0.0
    // and the leftover stays in the count, so a single further pixel makes the next step.
    EXPECT_EQ(spin->value(), 0.0);
    move(QPoint(20, 54)); // 1 more px completes a step
    EXPECT_EQ(spin->value(), -1.0);
    move(QPoint(20, 50), 1000, Qt::ControlModifier); // fine step for this move only
    // With Ctrl the 4 pixels are worth 0.1 and not 1, so -1.0 becomes -0.9. Snapping then has to
    // use the fine step too, or the value would jump back to a whole number.
    EXPECT_DOUBLE_EQ(spin->value(), -0.9);
    move(QPoint(20, 46));
    // A full step again: -0.9 + 1 = 0.1, which is snapped to the nearest whole step, 0.
    EXPECT_DOUBLE_EQ(spin->value(), 0.0);
    move(QPoint(20, 44)); // under 4 px: nothing
    EXPECT_DOUBLE_EQ(spin->value(), 0.0);
    release(QPoint(20, 44));
    // The drag passed through seven positions and is reported once, at its release, with the value
    // it ended on.
    EXPECT_EQ(emitted(), QList<double>({0.0}));
    EXPECT_FALSE(spin->isReadOnly());
}

TEST_F(DragSpinBoxTest, FastDragsMoveFurtherThanSlowOnes)
{
    spin->setValue(0);
    press(QPoint(20, 50));
    move(QPoint(20, 46));
    move(QPoint(20, 38), 1000); // 2 steps slowly
    EXPECT_EQ(spin->value(), 3.0);
    move(QPoint(20, 30), 10); // 2 steps in 10 ms: 200 steps per second, acceleration 2
    EXPECT_EQ(spin->value(), 7.0);
    spin->setDragAcceleration(1.0, 0.0);
    move(QPoint(20, 22), 10);
    // With the second argument at 0 speed no longer counts: the same 8 pixels in 10 ms add 2 steps
    // here, where they added 4 before.
    EXPECT_EQ(spin->value(), 9.0);
    release(QPoint(20, 22));
}

TEST_F(DragSpinBoxTest, DelayedValueFollowsPausesAndTheEndOfTheDrag)
{
    spin->setValue(0);
    press(QPoint(20, 50));
    move(QPoint(20, 46));
    EXPECT_TRUE(emitted().isEmpty());
    // A pause in the drag is played by firing the 700 ms timer by hand. It reports the value
    // reached so far while the mouse button is still down.
    EXPECT_EQ(fireTimers(spin, 700), 1);
    EXPECT_EQ(emitted(), QList<double>({1.0}));
    fireTimers(spin, 700);
    // The second firing finds the value already reported and sends nothing, so a hand resting on
    // the mouse does not repeat the signal.
    EXPECT_EQ(emitted().size(), 1);
    move(QPoint(20, 42));
    release(QPoint(20, 42));
    EXPECT_EQ(emitted(), QList<double>({1.0, 2.0}));
    EXPECT_TRUE(timerIntervals(spin).isEmpty());
}

TEST_F(DragSpinBoxTest, RightClickCancelsToTheFirstStepOfAVerticalDrag)
{
    spin->setValue(0.25);
    press(QPoint(20, 50));
    move(QPoint(20, 46));
    move(QPoint(20, 30));
    // 16 pixels are 4 steps: 1.25 + 4 = 5.25, snapped to 5. The right button then goes back to
    // 1.25, the value after the first step, and not to the 0.25 from before the drag.
    EXPECT_EQ(spin->value(), 5.0);
    press(QPoint(20, 30), Qt::RightButton);
    EXPECT_EQ(spin->value(), 1.25);
    EXPECT_EQ(emitted(), QList<double>({1.25}));
    EXPECT_FALSE(spin->isReadOnly());
}

TEST_F(DragSpinBoxTest, ProgressEdgeDragsHorizontallyBetweenExactLimits)
{
    spin->setRange(0, 100);
    spin->setValue(50);
    spin->setShowProgress(true);
    const int width = edit->width();
    // The value 50 lies in the middle of the range 0 to 100, so the end of the filled part is at
    // half the width of the field.
    const int edge = width / 2;
    // A press 5 pixels beside the edge still takes hold of it, and the offset stays for the whole
    // drag. The positions below therefore add 5 to the place where the edge is meant to go.
    press(QPoint(edge + 5, 10));
    move(QPoint(edge + 6, 10)); // under 2 px: nothing yet
    EXPECT_EQ(spin->value(), 50.0);
    move(QPoint(spin->width() - 1 + 5, 10));
    EXPECT_EQ(spin->value(), 100.0);
    move(QPoint(4, 10));
    // Position 4 less the offset of 5 is -1, left of the field, so the value is held at the lower
    // limit. The move before it does the same at the upper one, and both limits are reached
    // exactly.
    EXPECT_EQ(spin->value(), 0.0);
    move(QPoint(width / 4 + 5, 10));
    // The edge is moved to a quarter of the width: for a field 200 wide that is 50 / 200 of the
    // range, so 25. The tolerance covers the rounding to two decimals.
    EXPECT_NEAR(spin->value(), 100.0 * (width / 4) / width, 0.01);
    EXPECT_EQ(fireTimers(spin, 400), 1);
    ASSERT_EQ(emitted().size(), 1);
    press(QPoint(10, 10), Qt::RightButton);
    // Cancelling an edge drag returns to the value from before the press, 50. A vertical drag goes
    // back to its first step instead.
    EXPECT_EQ(spin->value(), 50.0);
    EXPECT_EQ(emitted().last(), 50.0);

    // Away from the edge a press drags vertically.
    press(QPoint(edge + 20, 50));
    move(QPoint(edge + 20, 46));
    // 20 pixels from the edge is too far to take hold of it, so the same 4 pixels upwards are an
    // ordinary step from 50 to 51.
    EXPECT_EQ(spin->value(), 51.0);
    release(QPoint(edge + 20, 46));
    spin->setValue(30);
    saveScreenshot(spin, QStringLiteral("drag_spin_box_progress"));
}

TEST_F(DragSpinBoxTest, EmptyRangeHasProgressZero)
{
    // Lower and upper limit are the same, so the share of the range would be a division by zero.
    // It is taken as 0, which puts the edge at the left end and the press at x 3 near enough to
    // grab it.
    spin->setRange(5, 5);
    spin->setShowProgress(true);
    press(QPoint(3, 10)); // the edge is at 0
    move(QPoint(60, 10));
    EXPECT_EQ(spin->value(), 5.0);
    release(QPoint(60, 10));
    // Drawing needs the same share of the range, so the box is painted once as well.
    EXPECT_FALSE(spin->grab().isNull());
}

// The settings forms' names: the progress bar shown, and a fine step of 0 taking the step.
TEST_F(DragSpinBoxTest, DecimalsShownAndProgressRangeSetTheBarAndTheDragSteps)
{
    spin->setRange(1, 100);
    spin->setDecimals(0);
    spin->setValue(50);
    spin->setDecimalsShown(true);
    EXPECT_TRUE(spin->showProgress());
    // The arguments are the drag step and the fine step. With 0 as the fine step a move with Ctrl
    // uses the ordinary one, so both moves add 5: 50, 55, 60.
    spin->setProgressRange(5, 0);
    press(QPoint(20, 50));
    move(QPoint(20, 46));
    EXPECT_EQ(spin->value(), 55.0);
    move(QPoint(20, 42), 1000, Qt::ControlModifier);
    EXPECT_EQ(spin->value(), 60.0);
    release(QPoint(20, 42));
    spin->setDecimalsShown(false);
    EXPECT_FALSE(spin->showProgress());
}

TEST(DragSpinBox, StepRoundingSendsHalvesAwayFromZeroWithoutOverflow)
{
    // Halves go away from zero on both sides, so -2.5 gives -3. The large rows have more steps
    // than a 32-bit integer can count, and 5e300 / 1e-300 does not even fit a double; such values
    // come back as they were. A step of 0 leaves the value alone, since there is nothing to round
    // to.
    const struct {
        double value, step, expected;
    } cases[] = {
        {-2.5, 1.0, -3.0}, {2.5, 1.0, 3.0}, {2.4, 1.0, 2.0}, {0.0, 1.0, 0.0}, {7.3, 0.5, 7.5},
        {1e12, 0.001, 1e12}, {-3e9, 1.0, -3e9}, {5e300, 1e-300, 5e300}, {1.5, 0.0, 1.5},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(Ple::roundToStep(c.value, c.step), c.expected) << c.value << " / " << c.step;
    }
}

TEST(DragSpinBox, DestroyedWithItsOwnerMidDragEmitsNothing)
{
    ensureTestApp();
    // The owner's slot would run on a half-destroyed owner if the spin box emitted then.
    struct Owner : QWidget {
        QList<double> values;
    };
    auto* owner = new Owner;
    auto* spin = new QDoubleSpinBoxExt(owner);
    QObject::connect(spin, &QDoubleSpinBoxExt::delayedValueChanged, owner, [owner](double v) { owner->values << v; });
    int emissions = 0;
    // This connection has no receiver object, so it stays in force while the owner is being
    // destroyed. It counts a signal that the owner's own connection might already miss by then.
    QObject::connect(spin, &QDoubleSpinBoxExt::delayedValueChanged, [&emissions] { ++emissions; });
    owner->show();
    auto* edit = spin->findChild<QLineEdit*>();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 50), edit->mapToGlobal(QPointF(10, 50)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 40), edit->mapToGlobal(QPointF(10, 40)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &move);
    // The move is 10 pixels long, yet the value is 1 and not 2: the first move past the threshold
    // starts the drag with a single step, whatever its length.
    ASSERT_EQ(spin->value(), 1.0);
    delete owner;
    EXPECT_EQ(emissions, 0);
}

TEST(DragSpinBox, ColourPropertiesSignalOnlyChanges)
{
    ensureTestApp();
    QDoubleSpinBoxExt spin;
    QSignalSpy changed(&spin, &QDoubleSpinBoxExt::stylePropertyChanged);
    EXPECT_EQ(spin.progressColor(), QColor(Qt::red));
    // Setting a colour that is already in place must not signal. A style sheet sets its properties
    // again each time the widget is polished, and each of those would otherwise look like a
    // change.
    spin.setProgressColor(Qt::red);
    spin.setProgressBackColor(Qt::transparent);
    EXPECT_EQ(changed.count(), 0);
    // Style sheets write the "::" of a namespace as "--". The qproperty entry is applied when the
    // widget is polished, which ensurePolished brings about without showing it.
    spin.setStyleSheet(QStringLiteral("Ple--QDoubleSpinBoxExt { qproperty-progressColor: #32394b; }"));
    spin.ensurePolished();
    EXPECT_EQ(spin.progressColor(), QColor(0x32, 0x39, 0x4b));
    EXPECT_EQ(changed.count(), 1);
}

} // namespace DragSpinBoxTests

// ---- Rich-text editor ----

namespace TextEditTests {

using namespace WidgetTesting;

// A shown editor with a spy on the signal for changes made by the user. The helpers work on the
// inner QTextEdit, so a test can set up a cursor or read a format directly and then press the same
// actions that a user would.
class TextEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        edit = std::make_unique<Ple::TextEdit>(nullptr);
        edit->resize(640, 240);
        edit->show();
        changes = std::make_unique<QSignalSpy>(edit.get(), &Ple::TextEdit::contentChangedByUser);
    }

    QTextEdit* editor() const { return edit->editor(); }
    // A cursor taken from the editor is a copy, so it has to be set back to move the real one.
    // Setting it drops a selection as well, because both of its ends land on the same position.
    void placeCursor(int position)
    {
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(position);
        editor()->setTextCursor(cursor);
    }
    // A cursor without a selection reports the format of the character before it, so position 3
    // reads the third letter. The cursor made here is separate and leaves the user's own cursor
    // where it is.
    QTextCharFormat formatAt(int position) const
    {
        QTextCursor cursor(editor()->document());
        cursor.setPosition(position);
        return cursor.charFormat();
    }
    void chooseStyle(int index)
    {
        // Changing the index in code does not emit activated, which Qt keeps for a choice by the
        // user, so the signal is sent by hand after it.
        edit->styleCombo()->setCurrentIndex(index);
        Q_EMIT edit->styleCombo()->activated(index);
    }

    std::unique_ptr<Ple::TextEdit> edit;
    std::unique_ptr<QSignalSpy> changes;
};

TEST_F(TextEditTest, LoadingIsSilentAndEachUserEditReportsOnce)
{
    edit->setContent(QStringLiteral("<p>Loaded <b>rich</b> text</p>"));
    edit->setContent(QStringLiteral("plain <text> without markup"));
    EXPECT_EQ(changes->count(), 0);
    // The angle brackets stay in the text: content is taken as rich text when it looks like
    // markup, and a stray word in brackets is not enough for that.
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("plain <text> without markup"));
    EXPECT_TRUE(edit->html().startsWith(QStringLiteral("<!DOCTYPE HTML")));

    placeCursor(0);
    QTest::keyClick(editor(), Qt::Key_X);
    EXPECT_EQ(changes->count(), 1);
    edit->actionUndo()->trigger();
    // Undo changes the document by the user's wish, so it counts as an edit like the key before
    // it.
    EXPECT_EQ(changes->count(), 2);
}

TEST_F(TextEditTest, BoldWithoutSelectionFormatsTheWordAndWhatIsTypedNext)
{
    edit->setContent(QStringLiteral("hello world"));
    placeCursor(2);
    // The cursor stands inside "hello" with nothing selected, so the whole word turns bold.
    // Position 8 lies in "world", which has to stay as it was.
    edit->actionBold()->trigger();
    EXPECT_EQ(formatAt(3).fontWeight(), QFont::Bold);
    EXPECT_NE(formatAt(8).fontWeight(), QFont::Bold);
    EXPECT_EQ(changes->count(), 1);

    // The count includes the paragraph end that each document has, so one less is the position
    // after the last letter: 12 - 1 = 11 for this text.
    placeCursor(editor()->document()->characterCount() - 1);
    edit->actionItalic()->trigger(); // the end of the last word
    QTest::keyClicks(editor(), "!");
    const QTextCharFormat typed = formatAt(editor()->document()->characterCount() - 1);
    EXPECT_TRUE(typed.fontItalic());
    // Three changes in all: bold on the first word, italic on the last one, and the "!" typed
    // after it. The typed letter being italic shows that the format also applies to what comes
    // next.
    EXPECT_EQ(changes->count(), 3);
}

TEST_F(TextEditTest, ToolBarFormatsReportTheUsersChangeOnce)
{
    edit->setContent(QStringLiteral("one two three"));
    QTextCursor cursor = editor()->textCursor();
    cursor.setPosition(4);
    // Moving with KeepAnchor selects the letters from 4 to 7, the word "two". Position 5 in the
    // checks below reads its first letter.
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    editor()->setTextCursor(cursor);

    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"underline", [&] { edit->actionUnderline()->trigger(); }},
        {"size", [&] { edit->sizeCombo()->setCurrentText(QStringLiteral("18")); }},
        {"family", [&] {
             QFontComboBox* fonts = edit->fontCombo();
             // Takes the family after the current one, going round at the end of the list, since
             // which families exist depends on the machine.
             fonts->setCurrentIndex((fonts->currentIndex() + 1) % fonts->count());
         }},
        {"centre", [&] { edit->actionAlignCenter()->trigger(); }},
        {"justify", [&] { edit->actionAlignJustify()->trigger(); }},
    };
    int expected = 0;
    for (const Step& step : steps) {
        step.act();
        // The expected count goes up by one for each step, so a step that reported nothing, or the
        // same change twice, is named in the failure.
        EXPECT_EQ(changes->count(), ++expected) << step.name;
    }
    EXPECT_TRUE(formatAt(5).fontUnderline());
    EXPECT_EQ(formatAt(5).fontPointSize(), 18.0);
    EXPECT_EQ(editor()->alignment(), Qt::AlignJustify);

    // Showing the format at the cursor applies nothing.
    const QString before = edit->html();
    // The cursor leaves the formatted word and returns, which makes the tool bar show another
    // format and then this one again. Filling the boxes changes their values, and that must not be
    // taken for the user's choice and written back into the text.
    placeCursor(1);
    placeCursor(5);
    EXPECT_EQ(edit->html(), before);
    EXPECT_EQ(changes->count(), expected);
    EXPECT_EQ(edit->sizeCombo()->currentText(), QStringLiteral("18"));
    EXPECT_TRUE(edit->actionUnderline()->isChecked());
    EXPECT_TRUE(edit->actionAlignJustify()->isChecked());

    // A size that is no positive number changes nothing.
    edit->sizeCombo()->setCurrentText(QStringLiteral("0"));
    edit->sizeCombo()->setCurrentText(QStringLiteral("big"));
    EXPECT_EQ(changes->count(), expected);
    EXPECT_EQ(formatAt(5).fontPointSize(), 18.0);
}

TEST_F(TextEditTest, HeadingsAndListsFollowTheParagraphStyleCombo)
{
    edit->setContent(QStringLiteral("Title\nbody"));
    placeCursor(2);
    chooseStyle(10); // Heading 2
    const QTextBlock title = editor()->document()->firstBlock();
    // The heading level belongs to the paragraph, while weight and size belong to its letters. All
    // of them are set by the one choice, and together they count as a single change.
    EXPECT_EQ(title.blockFormat().headingLevel(), 2);
    EXPECT_EQ(formatAt(3).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(3).intProperty(QTextFormat::FontSizeAdjustment), 2);
    EXPECT_EQ(changes->count(), 1);

    // "Title" takes positions 0 to 4 and its line break 5, so 8 is inside "body". The box has to
    // follow the cursor there and back.
    placeCursor(8);
    EXPECT_EQ(edit->styleCombo()->currentIndex(), 0);
    placeCursor(1);
    EXPECT_EQ(edit->styleCombo()->currentIndex(), 10);

    // A list one step deeper than the paragraph's indent; the paragraph's own indent is cleared.
    QTextCursor cursor = editor()->textCursor();
    cursor.setPosition(8);
    QTextBlockFormat indented = cursor.blockFormat();
    indented.setIndent(1);
    cursor.setBlockFormat(indented);
    editor()->setTextCursor(cursor);
    chooseStyle(4); // decimal
    QTextList* list = editor()->textCursor().currentList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->format().style(), QTextListFormat::ListDecimal);
    EXPECT_EQ(list->format().indent(), 2);
    EXPECT_EQ(editor()->textCursor().blockFormat().indent(), 0);

    chooseStyle(7); // the same list changes its style, keeping its indent
    list = editor()->textCursor().currentList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->format().style(), QTextListFormat::ListLowerRoman);
    EXPECT_EQ(list->format().indent(), 2);
    // Leaving the list and coming back makes the box read its entry from the document. Without
    // this the index could simply be the one that was chosen above.
    placeCursor(1);
    placeCursor(8);
    EXPECT_EQ(edit->styleCombo()->currentIndex(), 7);

    chooseStyle(0); // Standard leaves the list and resets the line
    EXPECT_EQ(editor()->textCursor().currentList(), nullptr);
    EXPECT_EQ(editor()->textCursor().blockFormat().headingLevel(), 0);
    // Going back to the standard style has to clear what a heading or a list set on the letters as
    // well as on the paragraph, so weight and size adjustment are read along with the heading
    // level.
    EXPECT_EQ(formatAt(8).fontWeight(), QFont::Normal);
    EXPECT_EQ(formatAt(8).intProperty(QTextFormat::FontSizeAdjustment), 0);
}

TEST_F(TextEditTest, ColourDialogAppliesTheChosenColourAndCancelChangesNothing)
{
    edit->setContent(QStringLiteral("colour me"));
    placeCursor(2);
    // Triggering the action opens a modal dialog and does not return until it is closed. The timer
    // is set up before that and fires in the dialog's own event loop, where it can reach the
    // dialog as the active modal widget.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
        }
    });
    edit->actionColor()->trigger();
    EXPECT_EQ(changes->count(), 0);

    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            dialog->setCurrentColor(QColor(200, 30, 30));
            dialog->accept();
        }
    });
    edit->actionColor()->trigger();
    EXPECT_EQ(formatAt(3).foreground().color(), QColor(200, 30, 30));
    EXPECT_EQ(changes->count(), 1);
    // The action's icon shows the colour last chosen; the middle pixel of its 16 by 16 picture is
    // enough to tell.
    EXPECT_EQ(edit->actionColor()->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(200, 30, 30));

    edit->setColorActionVisible(false);
    EXPECT_FALSE(edit->actionColor()->isVisible());
}

TEST_F(TextEditTest, ClipboardAndSelectionEnableTheEditActions)
{
    QApplication::clipboard()->setText(QStringLiteral("some text"));
    EXPECT_TRUE(edit->actionPaste()->isEnabled());
    auto* imageOnly = new QMimeData;
    // The clipboard takes over the mime data, so the test does not delete it. An image without
    // text gives the paste action nothing that it could insert.
    imageOnly->setImageData(QImage(4, 4, QImage::Format_RGB32));
    QApplication::clipboard()->setMimeData(imageOnly);
    EXPECT_FALSE(edit->actionPaste()->isEnabled());

    edit->setContent(QStringLiteral("select these words"));
    EXPECT_FALSE(edit->actionCut()->isEnabled());
    EXPECT_FALSE(edit->actionCopy()->isEnabled());
    QTextCursor cursor = editor()->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    editor()->setTextCursor(cursor);
    EXPECT_TRUE(edit->actionCut()->isEnabled());
    EXPECT_TRUE(edit->actionCopy()->isEnabled());
    placeCursor(3);
    // Setting the cursor without an anchor drops the selection, and copying has to be switched off
    // again with it.
    EXPECT_FALSE(edit->actionCopy()->isEnabled());
}

TEST_F(TextEditTest, ToolBarsShowTheirIconsAndControls)
{
    EXPECT_EQ(edit->editToolBar()->windowTitle(), QStringLiteral("Edit Actions"));
    EXPECT_EQ(edit->formatToolBar()->windowTitle(), QStringLiteral("Format Actions"));
    EXPECT_EQ(edit->styleCombo()->count(), 15);
    // The 15 entries end with "Heading 6" at 14, which fits the other test's use of 10 for
    // "Heading 2": the headings follow one another. The tests choose styles by these numbers, so
    // an entry inserted further up would shift them.
    EXPECT_EQ(edit->styleCombo()->itemText(14), QStringLiteral("Heading 6"));
    EXPECT_EQ(edit->sizeCombo()->objectName(), QStringLiteral("comboSize"));
    for (QAction* action : {edit->actionUndo(), edit->actionRedo(), edit->actionCut(), edit->actionCopy(), edit->actionPaste(),
                            edit->actionBold(), edit->actionItalic(), edit->actionUnderline(), edit->actionAlignLeft(),
                            edit->actionAlignCenter(), edit->actionAlignRight(), edit->actionAlignJustify()}) {
        // An action whose picture was not found has an empty icon and no other sign of it, so the
        // pixmap is asked for explicitly.
        EXPECT_FALSE(action->icon().pixmap(16, 16).isNull()) << action->text().toStdString();
    }
    edit->setContent(QStringLiteral("<h2>Effect notes</h2><p>A <b>bold</b> and <i>italic</i> line.</p>"
                                     "<ul><li>first point</li><li>second point</li></ul>"));
    saveScreenshot(edit.get(), QStringLiteral("text_edit"));
}

// The editor's keys (Ctrl+E centres, Ctrl+Z undoes the text) act only while the focus is inside
// it: the window's own application-wide commands with the same keys stay unambiguous.
TEST(TextEditShortcuts, EveryKeyIsScopedToTheEditor)
{
    ensureTestApp();
    Ple::TextEdit edit(nullptr);
    int withKeys = 0;
    for (const QAction* action : edit.findChildren<QAction*>()) {
        if (action->shortcut().isEmpty()) {
            continue;
        }
        ++withKeys;
        EXPECT_EQ(action->shortcutContext(), Qt::WidgetWithChildrenShortcut) << action->text().toStdString();
    }
    // Guards the loop above: if the search found no action with a key, no comparison would run and
    // the test would pass without checking anything.
    EXPECT_GT(withKeys, 5);
}

// A shown and active window that holds the editor, a button elsewhere, and application-wide
// actions of its own.
struct EditorWindow {
    EditorWindow()
    {
        ensureTestApp();
        auto* layout = new QVBoxLayout(&window);
        edit = new Ple::TextEdit(&window);
        other = new QPushButton(QStringLiteral("Elsewhere"), &window);
        layout->addWidget(edit);
        layout->addWidget(other);
    }

    // An action of the window on the key; what records its runs.
    QSignalSpy& windowAction(const QKeySequence& key)
    {
        // The action belongs to the window. Its spy is held through a pointer, so the reference
        // returned stays good when later calls make the vector grow.
        auto* action = new QAction(key.toString(), &window);
        action->setShortcut(key);
        action->setShortcutContext(Qt::ApplicationShortcut);
        window.addAction(action);
        runs.push_back(std::make_unique<QSignalSpy>(action, &QAction::triggered));
        return *runs.back();
    }

    void show()
    {
        window.resize(1200, 300);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }

    QWidget window;
    Ple::TextEdit* edit = nullptr;
    QPushButton* other = nullptr;
    std::vector<std::unique_ptr<QSignalSpy>> runs;
};

// The window's Ctrl+E (Export, application-wide) and the editor's Ctrl+E (centre) meet while the
// focus is in the editor: the editor's runs, and elsewhere the window's does.
TEST(TextEditShortcuts, TheEditorsKeyWinsOverTheWindowsSameKeyWhileItHasTheFocus)
{
    EditorWindow w;
    QSignalSpy& exported = w.windowAction(QKeySequence(Qt::CTRL | Qt::Key_E));
    w.show();

    QTextEdit* editor = w.edit->editor();
    editor->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(editor->hasFocus());
    // Makes sure the text is not centred beforehand, as the check after the key would otherwise
    // hold without the key doing anything.
    ASSERT_NE(editor->alignment(), Qt::AlignHCenter);
    QTest::keyClick(editor, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(editor->alignment(), Qt::AlignHCenter);
    EXPECT_EQ(exported.count(), 0);
    // Typing is untouched.
    QTest::keyClicks(editor, QStringLiteral("ab"));
    EXPECT_EQ(editor->toPlainText(), "ab");

    w.other->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(w.other, Qt::Key_E, Qt::ControlModifier);
    // The count was 0 while the editor had the focus and is 1 now, so the same key reaches one of
    // the two actions and not both.
    EXPECT_EQ(exported.count(), 1);
}

// On a control of the tool bars (the style box, a button) the editor's keys win too: Ctrl+E centres,
// Ctrl+Z undoes the text and Ctrl+Y redoes it, where the window's Export and Undo met them and
// neither ran. The scan of the window's shortcuts finds no key two actions answer.
TEST(TextEditShortcuts, TheEditorsKeysWinOnItsToolBarsControlsToo)
{
    EditorWindow w;
    // The order here fixes the positions in runs: 0 is Ctrl+E, 1 is Ctrl+Z and 2 is Ctrl+Y. The
    // last check of the test relies on 1.
    for (const QKeyCombination key : {Qt::CTRL | Qt::Key_E, Qt::CTRL | Qt::Key_Z, Qt::CTRL | Qt::Key_Y}) {
        w.windowAction(QKeySequence(key));
    }
    w.show();
    QTextEdit* editor = w.edit->editor();
    editor->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(editor, QStringLiteral("ab"));
    ASSERT_EQ(editor->toPlainText(), "ab");

    QComboBox* style = w.edit->styleCombo();
    // The policy is set by hand because platforms differ in whether a combo box takes the focus,
    // and the keys below need it there.
    style->setFocusPolicy(Qt::StrongFocus);
    style->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(style->hasFocus());
    QTest::keyClick(style, Qt::Key_Z, Qt::ControlModifier);
    // The check asks just for a change and not for an empty text, because how many letters one
    // undo takes back is up to the document.
    EXPECT_NE(editor->toPlainText(), "ab") << "Ctrl+Z undid the text";
    QTest::keyClick(style, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(editor->toPlainText(), "ab") << "Ctrl+Y redid it";
    QTest::keyClick(style, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(editor->alignment(), Qt::AlignHCenter) << "Ctrl+E centred";
    for (const auto& runs : w.runs) {
        // The window's three actions answer in the whole application. When two enabled shortcuts
        // match, Qt reports them as ambiguous and triggers neither, so the counts of 0 are read
        // together with the effects on the text checked above.
        EXPECT_EQ(runs->count(), 0);
    }

    const ShortcutScan scan = scanShortcuts(&w.window);
    EXPECT_GE(scan.controls, 5) << "the editor, the three boxes and the button";
    EXPECT_EQ(scan.faults.join("\n").toStdString(), "");

    // Elsewhere the window's keys run.
    w.other->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(w.other, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.runs[1]->count(), 1);
}

// The scan finds two actions on one key in one place, and only where both answer.
TEST(ShortcutScan, FindsTwoActionsOnOneKeyWhereBothAnswer)
{
    ensureTestApp();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    field->setObjectName(QStringLiteral("field"));
    auto* panel = new QWidget(&window);
    auto* button = new QPushButton(QStringLiteral("Go"), panel);
    button->setObjectName(QStringLiteral("go"));
    (new QVBoxLayout(panel))->addWidget(button);
    layout->addWidget(field);
    layout->addWidget(panel);
    QAction save(QStringLiteral("&Save"), &window);
    save.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    window.addAction(&save);
    QAction panelKey(QStringLiteral("Keep"), panel);
    panelKey.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    // Limits this action to the panel and what is in it. The window's Save with the same key
    // answers everywhere in the window, so the two meet on the button and not on the line edit.
    panelKey.setShortcutContext(Qt::WidgetWithChildrenShortcut);
    panel->addAction(&panelKey);
    // Ctrl+Z on both: the field takes it for itself.
    QAction undo(QStringLiteral("Undo"), &window);
    undo.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    window.addAction(&undo);
    QAction undoToo(QStringLiteral("Undo too"), &window);
    undoToo.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    undoToo.setShortcutContext(Qt::WidgetShortcut);
    field->addAction(&undoToo);
    window.show();

    const ShortcutScan scan = scanShortcuts(&window);
    EXPECT_EQ(scan.controls, 2);
    // The report names the key, the control on which the two meet, and both actions, with the
    // mnemonic mark of "&Save" left out. Ctrl+Z is not in it: the line edit uses that key itself,
    // and on the button just the window's action answers.
    EXPECT_EQ(scan.faults.join("\n").toStdString(), "Ctrl+K on QPushButton go: Keep, Save");
    panel->removeAction(&panelKey);
    EXPECT_TRUE(scanShortcuts(&window).faults.isEmpty());
}

// A clash is a clash whatever the state of its actions when the scan runs, and keys of two strokes
// meet as keys of one do.
TEST(ShortcutScan, ReadsEveryActionWhateverItsStateAndKeysOfTwoStrokes)
{
    ensureTestApp();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Go"), &window);
    button->setObjectName(QStringLiteral("go"));
    layout->addWidget(button);
    QAction save(QStringLiteral("Save"), &window);
    window.addAction(&save);
    QAction other(QStringLiteral("Other"), &window);
    window.addAction(&other);
    window.show();
    // A key that is the first stroke of a longer one counts as a clash, since after it the window
    // cannot tell which action is meant. Two keys that share the first stroke but part at the
    // second do not clash.
    const struct {
        const char* name;
        QKeySequence first;
        QKeySequence second;
        bool secondEnabled;
        bool secondVisible;
        const char* fault; // empty when none
    } cases[] = {
        {"a disabled second action on a used key", QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(Qt::CTRL | Qt::Key_K),
         false, true, "Ctrl+K on QPushButton go: Other, Save"},
        {"a hidden second action on a used key", QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(Qt::CTRL | Qt::Key_K),
         true, false, "Ctrl+K on QPushButton go: Other, Save"},
        {"two keys of the same two strokes", QKeySequence(QStringLiteral("Ctrl+K, Ctrl+L")),
         QKeySequence(QStringLiteral("Ctrl+K, Ctrl+L")), true, true, "Ctrl+K, Ctrl+L on QPushButton go: Other, Save"},
        {"a key that is the first stroke of another", QKeySequence(Qt::CTRL | Qt::Key_K),
         QKeySequence(QStringLiteral("Ctrl+K, Ctrl+L")), true, true, "Ctrl+K on QPushButton go: Other, Save"},
        {"keys of two strokes that differ in the second", QKeySequence(QStringLiteral("Ctrl+K, Ctrl+M")),
         QKeySequence(QStringLiteral("Ctrl+K, Ctrl+L")), false, true, ""},
        {"different keys", QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(Qt::CTRL | Qt::Key_J), false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same two actions serve all rows. Both keys and both states of the second action are
        // set in each pass, so nothing of the row before is left over.
        save.setShortcut(c.first);
        other.setShortcut(c.second);
        other.setEnabled(c.secondEnabled);
        other.setVisible(c.secondVisible);
        EXPECT_EQ(scanShortcuts(&window).faults.join("\n").toStdString(), c.fault);
    }
}

} // namespace TextEditTests

// ---- Tool tips, the links style and the pixmap cache ----

namespace TooltipTests {

using namespace WidgetTesting;
using Ple::Tooltip;
using Ple::TooltipFilter;

// A window with one target widget, and the application-wide filter that turns tool tip requests
// into the program's own tip window. Requests are sent as events, without a pointer. The filter is
// shared by all tests, so each test starts with the tip of the one before gone.
class TooltipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        Ple::installTooltipFilter();
        window = std::make_unique<QWidget>();
        window->setGeometry(100, 100, 300, 200);
        widget = new QWidget(window.get());
        widget->setGeometry(10, 10, 100, 40);
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        // The window takes the tip's target with it, but the tip is deleted through the event
        // loop. Delivering the deletes here keeps it from being found as the shown tip by the next
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Asks for the widget's tool tip at a global position; true when the event was consumed.
    static bool hover(QWidget* target, QPoint global)
    {
        // A help event carries its position twice, relative to the widget and on the screen. Both
        // are derived from one point so that they cannot disagree.
        QHelpEvent event(QEvent::ToolTip, target->mapFromGlobal(global), global);
        return QApplication::sendEvent(target, &event);
    }
    static Tooltip* shown() { return TooltipFilter::instance()->tooltip(); }
    static void deleteLaterObjects() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::unique_ptr<QWidget> window;
    QWidget* widget = nullptr;
};

TEST_F(TooltipTest, LifetimeGrowsWithTheTextLength)
{
    // The times fit 40 ms for each letter with 4000 ms as the least: 250 letters give 10000, 100
    // give just 4000, and 50 would give 2000 and are raised to 4000.
    const struct {
        int length;
        int ms;
    } cases[] = {{50, 4000}, {100, 4000}, {250, 10000}};
    for (const auto& c : cases) {
        widget->setToolTip(QString(c.length, QLatin1Char('x')));
        hover(widget, QPoint(150, 150));
        ASSERT_NE(shown(), nullptr);
        EXPECT_EQ(timerIntervals(shown()), QList<int>({c.ms})) << c.length;
        // The tip deletes itself later through the event loop, so it is watched by a pointer that
        // turns null. The filter's own pointer has to be cleared as well, or the next request
        // would reach a deleted window.
        QPointer<Tooltip> tooltip = shown();
        EXPECT_EQ(fireTimers(tooltip, c.ms), 1);
        deleteLaterObjects();
        EXPECT_TRUE(tooltip.isNull());
        EXPECT_EQ(shown(), nullptr);
    }
}

TEST_F(TooltipTest, AskingAgainKeepsTheWindowAndRestartsItsTimer)
{
    widget->setToolTip(QStringLiteral("<b>Rate</b>: particles per second"));
    EXPECT_TRUE(hover(widget, QPoint(150, 150)));
    Tooltip* tooltip = shown();
    ASSERT_NE(tooltip, nullptr);
    EXPECT_TRUE(tooltip->isVisible());
    // The tip opens 20 pixels to the right of and below the point asked for, so that the pointer
    // does not cover it.
    EXPECT_EQ(tooltip->pos(), QPoint(170, 170));
    EXPECT_TRUE(tooltip->wordWrap());
    EXPECT_TRUE(tooltip->openExternalLinks());
    saveScreenshot(tooltip, QStringLiteral("tooltip"));

    widget->setToolTip(QStringLiteral("changed"));
    EXPECT_TRUE(hover(widget, QPoint(160, 160)));
    // A second request for the same widget keeps the open window with its text and place, although
    // the tip text has changed and the point has moved. The new text appears once the tip has been
    // closed and is asked for again.
    EXPECT_EQ(shown(), tooltip);
    EXPECT_EQ(tooltip->text(), QStringLiteral("<b>Rate</b>: particles per second"));
    EXPECT_EQ(tooltip->pos(), QPoint(170, 170));
    EXPECT_EQ(timerIntervals(tooltip), QList<int>({4000}));
}

TEST_F(TooltipTest, PlacementAvoidsTheRightAndBottomEdges)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    widget->setToolTip(QStringLiteral("A tool tip"));
    const QPoint nearRight(area.right() - 30, 150);
    hover(widget, nearRight);
    ASSERT_NE(shown(), nullptr);
    const QSize size = shown()->sizeHint();
    // The tip would begin 20 pixels right of the point, which is 10 short of the edge. It needs
    // about that width to run over, so this line makes sure that the case really arises.
    ASSERT_GE(size.width(), 10);
    // To the right there is no room, so the tip goes to the left of the point by its own width and
    // 20 pixels more. The vertical offset stays as usual.
    EXPECT_EQ(shown()->pos(), QPoint(nearRight.x() - size.width() - 20, nearRight.y() + 20));

    auto* other = new QWidget(window.get());
    other->setToolTip(QStringLiteral("Another"));
    const QPoint nearBottom(200, area.bottom() - 5);
    hover(other, nearBottom);
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(TooltipFilter::instance()->target(), other);
    // Below there is no room, so the tip stands above the point with a gap of 15. Only the
    // direction without room is turned round: x is still 200 + 20.
    EXPECT_EQ(shown()->pos(), QPoint(220, nearBottom.y() - shown()->sizeHint().height() - 15));
}

TEST_F(TooltipTest, LeavingClosesAfterAShortDelayUnlessThePointerEntersTheTip)
{
    widget->setToolTip(QStringLiteral("Leave me"));
    hover(widget, QPoint(150, 150));
    QPointer<Tooltip> tooltip = shown();

    QEvent leaveWidget(QEvent::HoverLeave);
    QCoreApplication::sendEvent(widget, &leaveWidget);
    // The list holds one timer, so the short delay has taken the place of the 4000 ms lifetime. It
    // leaves time to move the pointer from the widget onto the tip.
    EXPECT_EQ(timerIntervals(tooltip), QList<int>({300}));
    // The id tells whether the timer is still the same one. Comparing intervals would not do,
    // since a restarted timer also has 300 ms.
    const auto first = QAbstractEventDispatcher::instance()->registeredTimers(tooltip).first().timerId;
    QCoreApplication::sendEvent(widget, &leaveWidget); // a second leave does not restart it
    EXPECT_EQ(QAbstractEventDispatcher::instance()->registeredTimers(tooltip).first().timerId, first);

    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(tooltip, &enter);
    // With the pointer on the tip no timer runs at all, so it can be read or its link followed
    // without a time limit.
    EXPECT_TRUE(timerIntervals(tooltip).isEmpty());
    QEvent leaveTip(QEvent::Leave);
    QCoreApplication::sendEvent(tooltip, &leaveTip);
    EXPECT_EQ(timerIntervals(tooltip), QList<int>({300}));
    QCoreApplication::sendEvent(tooltip, &enter); // back within 300 ms
    EXPECT_TRUE(timerIntervals(tooltip).isEmpty());
    QCoreApplication::sendEvent(tooltip, &leaveTip);
    fireTimers(tooltip, 300);
    deleteLaterObjects();
    EXPECT_TRUE(tooltip.isNull());
}

TEST_F(TooltipTest, ClickingTheTipOrDeletingTheTargetClosesIt)
{
    widget->setToolTip(QStringLiteral("<a href=\"https://example.org\">docs</a>"));
    hover(widget, QPoint(150, 150));
    QPointer<Tooltip> tooltip = shown();
    QTest::mouseClick(tooltip, Qt::LeftButton, {}, QPoint(200, 200));
    deleteLaterObjects();
    EXPECT_TRUE(tooltip.isNull());
    EXPECT_EQ(shown(), nullptr);

    hover(widget, QPoint(150, 150));
    tooltip = shown();
    ASSERT_FALSE(tooltip.isNull());
    delete widget;
    // The filter forgets the deleted widget at once, while the tip window itself goes with the
    // next round of deferred deletes.
    EXPECT_EQ(TooltipFilter::instance()->target(), nullptr);
    deleteLaterObjects();
    EXPECT_TRUE(tooltip.isNull());
}

TEST_F(TooltipTest, ChildWithoutTipShowsTheParentsAndItemViewsKeepTheToolkitsTip)
{
    widget->setToolTip(QStringLiteral("Parent tip"));
    auto* child = new QWidget(widget);
    child->setGeometry(5, 5, 20, 20);
    child->show();
    EXPECT_TRUE(hover(child, QPoint(120, 120)));
    ASSERT_NE(shown(), nullptr);
    // The filter goes up from the child to the first widget with a tip and takes that one as the
    // target, so moving between such children keeps one tip open.
    EXPECT_EQ(TooltipFilter::instance()->target(), widget);
    EXPECT_EQ(shown()->text(), QStringLiteral("Parent tip"));

    Tooltip* before = shown();
    auto* list = new QListWidget(window.get());
    list->setGeometry(120, 10, 150, 100);
    list->show();
    auto* item = new QListWidgetItem(QStringLiteral("entry"), list);
    item->setToolTip(QStringLiteral("entry tip"));
    // The rectangle of an item is given in the coordinates of the viewport, so it is the viewport
    // that maps its centre to the screen.
    const QPoint inItem = list->viewport()->mapToGlobal(list->visualItemRect(item).center());
    hover(list->viewport(), inItem);
    // The items of a view have tips of their own that the widget does not know of. The filter
    // leaves the request to the view and keeps its own tip and target as they were.
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(TooltipFilter::instance()->target(), widget);
}

TEST(LinksStyle, StyleSheetColoursReachTheApplicationPalette)
{
    ensureTestApp();
    qApp->setStyleSheet(QStringLiteral("Ple--LinksStyle { qproperty-linksColor: #148CD2; qproperty-visitedLinksColor: #148CD2; }"));
    Ple::LinksStyle* style = Ple::LinksStyle::instance();
    EXPECT_EQ(Ple::LinksStyle::instance(), style);
    EXPECT_EQ(style->linksColor(), QColor(0x14, 0x8c, 0xd2));
    // Each colour group is checked because a palette stores them separately. Setting one alone
    // would leave links in inactive or disabled windows with the old colour.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(QApplication::palette().color(group, QPalette::Link), QColor(0x14, 0x8c, 0xd2));
        EXPECT_EQ(QApplication::palette().color(group, QPalette::LinkVisited), QColor(0x14, 0x8c, 0xd2));
    }

    QSignalSpy changed(style, &Ple::StaticStyle::stylePropertyChanged);
    style->setLinksColor(QColor(0x14, 0x8c, 0xd2));
    // The colour is the one already set, so no signal is sent. The change to green further down
    // shows that a real change still gives one.
    EXPECT_EQ(changed.count(), 0);
    style->setLinksColor(Qt::green);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(QApplication::palette().color(QPalette::Disabled, QPalette::Link), QColor(Qt::green));
    // The style sheet belongs to the whole application, so it is taken away again to keep it from
    // the tests that run after this one.
    qApp->setStyleSheet(QString());
}

TEST(PixmapCache, LoadsEachPathOnceAndKeepsMisses)
{
    ensureTestApp();
    Ple::PixmapCache& cache = Ple::PixmapCache::instance();
    const QPixmap first = cache.get(":/images/win/textbold.png");
    const QPixmap second = cache.get(":/images/win/textbold.png");
    ASSERT_FALSE(first.isNull());
    // Equal cache keys mean that both pixmaps share the same data, so the second call has not
    // loaded the picture again.
    EXPECT_EQ(first.cacheKey(), second.cacheKey());
    // The name is misspelt on purpose. A missing picture gives a null pixmap on the first and on
    // the second request, so callers have to expect one.
    EXPECT_TRUE(cache.get(":/images/win/textblod.png").isNull());
    EXPECT_TRUE(cache.get(":/images/win/textblod.png").isNull());
    EXPECT_EQ(&Ple::PixmapCache::instance(), &cache);
}

} // namespace TooltipTests

// ---- Tree rows ----

namespace TreeItemWidgetTests {

using namespace WidgetTesting;

// A row with a name and a red frame as its decoration.
class Row : public Ple::TreeItemWidget {
public:
    explicit Row(QWidget* parent)
        : TreeItemWidget(parent)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 0, 0, 0);
        layout->addWidget(new QLabel(QStringLiteral("Sparks"), this));
    }
    // Counts how often the row has called its decoration hook, which lets a test show that
    // painting reached it.
    int decorations = 0;

protected:
    void paintDecoration(QPainter& painter) override
    {
        // The frame is drawn one pixel short in both directions, since a line one pixel wide would
        // otherwise fall outside the row at the right and bottom.
        ++decorations;
        painter.setPen(Qt::red);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

QWidget* button(const QColor& color, QSize size = QSize(16, 16))
{
    auto* widget = new QLabel;
    QPixmap pixmap(size);
    pixmap.fill(color);
    widget->setPixmap(pixmap);
    widget->resize(size);
    return widget;
}

class TreeItemWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        row = std::make_unique<Row>(nullptr);
        row->resize(200, 24);
        row->show();
    }
    void enter()
    {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // sendEvent returns once the row has handled the event, so the buttons are already shown
        // or hidden when the next line of a test runs.
        QCoreApplication::sendEvent(row.get(), &event);
    }
    void leave()
    {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(row.get(), &event);
    }

    std::unique_ptr<Row> row;
};

// A row that says what it shows.
class SpokenRow : public Row {
public:
    using Row::Row;
    QString rowName() const override { return QStringLiteral("Sparks"); }
    QString rowDescription() const override { return QStringLiteral("No generator"); }
};

// The name or description of each row's cell, as screen readers hear them.
QStringList spokenRows(QTreeWidget& tree, QAccessible::Text text)
{
    QStringList spoken;
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&tree);
    for (int i = 0; view && i < view->childCount(); ++i) {
        // Children that are not tree items, such as header cells, are left out, which keeps the
        // entries in step with the rows of the tree.
        QAccessibleInterface* cell = view->child(i);
        if (cell && cell->role() == QAccessible::TreeItem) {
            spoken.append(cell->text(text));
        }
    }
    return spoken;
}

TEST_F(TreeItemWidgetTest, AlwaysShownButtonsSitRightOfHoverOnlyOnes)
{
    QWidget* a = button(Qt::red);
    QWidget* b = button(Qt::green);
    QWidget* c = button(Qt::blue);
    QWidget* d = button(Qt::yellow);
    // The second argument marks a button that is shown on hover, the third whether it is wanted at
    // all. A and C wait for the pointer, while B and D are there from the start and keep the right
    // end.
    row->addButton(a, true, true);
    row->addButton(b, false, true);
    row->addButton(c, true, true);
    row->addButton(d, false, true);
    enter();
    // From the right end leftwards: B, D, A, C.
    EXPECT_GT(b->x(), d->x());
    EXPECT_GT(d->x(), a->x());
    EXPECT_GT(a->x(), c->x());
    const QRect panel = row->buttonsPanel()->geometry();
    // With the row 200 wide and a gap of 5, the last column of the panel is 194, because right()
    // counts the last pixel inside.
    EXPECT_EQ(panel.right(), 200 - 5 - 1);
    saveScreenshot(row.get(), QStringLiteral("tree_item_hovered"));
    EXPECT_GT(row->decorations, 0);
}

TEST_F(TreeItemWidgetTest, HoverOnlyButtonsShowWhileThePointerIsOverTheRow)
{
    QWidget* hoverOnly = button(Qt::red);
    QWidget* unwanted = button(Qt::blue);
    QWidget* always = button(Qt::green);
    row->addButton(hoverOnly, true, true);
    row->addButton(unwanted, false, false);
    row->addButton(always, false, true);
    EXPECT_FALSE(hoverOnly->isVisible());
    EXPECT_TRUE(always->isVisible());
    enter();
    EXPECT_TRUE(hoverOnly->isVisible());
    // A button added as not wanted stays hidden even under the pointer. It takes the change of
    // mode below to show it, and that works while the pointer is away.
    EXPECT_FALSE(unwanted->isVisible());
    leave();
    EXPECT_FALSE(hoverOnly->isVisible());

    row->setButtonVisibilityMode(unwanted, true);
    EXPECT_TRUE(unwanted->isVisible());
    row->removeButton(always);
    // Removing a button hands it back without a parent, so from here on the caller has to delete
    // it.
    EXPECT_EQ(always->parent(), nullptr);
    delete always;
    QLabel stranger;
    row->setButtonVisibilityMode(&stranger, true); // never added: ignored
    row->removeButton(&stranger);
    EXPECT_FALSE(stranger.isVisible());
}

TEST_F(TreeItemWidgetTest, PanelKeepsFivePixelsFromTheRightEdge)
{
    row->addButton(button(Qt::green, QSize(40, 16)), false, true);
    // 200 - 5 - 40 gives x 155, and (24 - 16) / 2 centres the panel at y 4. The resize to 300 by
    // 30 moves it to 255 and 7 without a further call.
    EXPECT_EQ(row->buttonsPanel()->geometry(), QRect(155, 4, 40, 16));
    row->resize(300, 30);
    EXPECT_EQ(row->buttonsPanel()->pos(), QPoint(255, 7));
    row->addButton(button(Qt::blue, QSize(20, 16)), false, true);
    EXPECT_EQ(row->buttonsPanel()->geometry().right(), 300 - 5 - 1);

    // Without a right margin the panel is centred across the row, and a fixed top replaces the
    // vertical centring. The panel is then placed explicitly for the row's current size.
    row->setButtonsRightMargin(std::nullopt);
    row->setButtonsTop(2);
    row->placeButtonsPanel(row->size());
    const QRect panel = row->buttonsPanel()->geometry();
    EXPECT_EQ(panel.x(), (300 - panel.width()) / 2);
    EXPECT_EQ(panel.y(), 2);
}

// Rows shown by widgets carry the widget's text to screen readers: a row's own name and
// description, a plain widget's accessible name; text set on the item wins; a plain item says
// nothing.
TEST(WidgetRowItem, TheRowsCellIsNamedByItsWidget)
{
    ensureTestApp();
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    auto* spoken = new Ple::WidgetRowItem(&tree);
    tree.setItemWidget(spoken, 0, new SpokenRow(nullptr));
    auto* plain = new Ple::WidgetRowItem(&tree);
    auto* label = new QLabel(QStringLiteral("Trail"));
    label->setAccessibleName(QStringLiteral("Trail"));
    tree.setItemWidget(plain, 0, label);
    auto* own = new Ple::WidgetRowItem(&tree);
    own->setData(0, Qt::AccessibleTextRole, QStringLiteral("Burst"));
    tree.setItemWidget(own, 0, new SpokenRow(nullptr));
    auto* unnamed = new QTreeWidgetItem(&tree);
    tree.setItemWidget(unnamed, 0, new SpokenRow(nullptr));
    tree.show();

    EXPECT_EQ(spokenRows(tree, QAccessible::Name), QStringList({"Sparks", "Trail", "Burst", ""}));
    // Name and description are looked up separately: "Burst" set on the third item replaces the
    // name, while its description still comes from the widget. The last row holds a SpokenRow as
    // well, but its plain item does not pass the text on.
    EXPECT_EQ(spokenRows(tree, QAccessible::Description), QStringList({"No generator", "", "No generator", ""}));
}

} // namespace TreeItemWidgetTests

// ---- Wrapping list ----

namespace WidgetsListTests {

using namespace WidgetTesting;

// A block button stand-in with a fixed size hint.
class Tile : public QWidget {
public:
    Tile(QWidget* parent, QSize hint, QColor color)
        : QWidget(parent)
        , hint_(hint)
    {
        // A plain widget does not paint its background by itself; this makes the colour of the
        // tile visible in the screenshot.
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, color);
        setPalette(palette);
    }
    QSize sizeHint() const override { return hint_; }

private:
    QSize hint_;
};

class WidgetsListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        list = std::make_unique<Ple::WidgetsList>(nullptr);
        // The owner (a tree item) keeps the list's width.
        list->setFixedWidth(100);
        // Connected before the first tile is added, so the counts in the tests include the very
        // first change of height.
        heights = std::make_unique<QSignalSpy>(list.get(), &Ple::WidgetsList::heightHintChanged);
    }
    Tile* add(int w, int h, QColor color = Qt::gray)
    {
        auto* tile = new Tile(list.get(), QSize(w, h), color);
        list->addWidget(tile);
        return tile;
    }

    std::unique_ptr<Ple::WidgetsList> list;
    std::unique_ptr<QSignalSpy> heights;
};

TEST_F(WidgetsListTest, WidgetsFlowIntoRowsLikeWords)
{
    EXPECT_EQ(list->contentSize(), QSize(0, 0));
    QList<int> contentHeights;
    QObject::connect(list.get(), &Ple::WidgetsList::heightHintChanged,
                     [&] { contentHeights << list->contentSize().height(); });
    Tile* a = add(40, 20, QColor(0x32, 0x41, 0x4b));
    Tile* b = add(50, 30, QColor(0x14, 0x8c, 0xd2));
    Tile* c = add(30, 20, QColor(0xb3, 0xaf, 0x3e));
    EXPECT_EQ(a->geometry(), QRect(0, 0, 40, 20));
    EXPECT_EQ(b->geometry(), QRect(40, 0, 50, 30));
    // The first two tiles take 40 + 50 = 90 of 100 pixels, and 30 more do not fit. The third
    // begins a row at y 30, below the taller of the two.
    EXPECT_EQ(c->geometry(), QRect(0, 30, 30, 20));
    EXPECT_EQ(list->contentSize(), QSize(90, 50));
    EXPECT_EQ(list->minimumHeight(), 50);
    // The slot reads the content size while the signal is being sent, so the new size has to be in
    // place before it. The heights are 20, then 30 for the taller tile, then 30 + 20 = 50.
    EXPECT_EQ(contentHeights, QList<int>({20, 30, 50}));

    add(60, 10); // fits into the last row without raising it
    EXPECT_EQ(heights->count(), 3);
    list->show();
    saveScreenshot(list.get(), QStringLiteral("widgets_list"));
}

TEST_F(WidgetsListTest, NarrowingWrapsAndRaisesTheMinimumHeight)
{
    add(40, 20);
    add(50, 20);
    list->show();
    // The tiles need 90 pixels and still share a row at a width of 100, which gives the narrowing
    // below something to break up.
    ASSERT_EQ(list->minimumHeight(), 20);
    const int before = heights->count();
    list->setFixedWidth(60);
    EXPECT_EQ(list->minimumHeight(), 40);
    EXPECT_EQ(heights->count(), before + 1);
}

TEST_F(WidgetsListTest, SortsStablyOnlyWithAComparator)
{
    Tile* a = add(30, 20);
    Tile* b = add(20, 20);
    // Without a comparator there is no order to sort by. The tiles are 30 and 20 wide, so sorting
    // by width would have swapped them.
    list->sort();
    EXPECT_EQ(list->widgets(), (std::vector<QWidget*>{a, b}));
    list->removeWidget(a);
    EXPECT_EQ(list->widgets(), (std::vector<QWidget*>{b}));
    list->removeWidget(a); // not in the list any more: ignored

    Ple::WidgetsList sorted(nullptr, [](QWidget* l, QWidget* r) { return l->sizeHint().width() < r->sizeHint().width(); });
    // The tiles are declared after the list and are therefore destroyed before it, while the list
    // that holds them is still alive. Two of them are equally wide to show that equal ones keep
    // their order.
    Tile wide(nullptr, QSize(30, 10), Qt::gray), narrow(nullptr, QSize(10, 10), Qt::gray), same(nullptr, QSize(30, 10), Qt::gray);
    sorted.addWidget(&wide);
    sorted.addWidget(&narrow);
    sorted.addWidget(&same);
    sorted.sort();
    EXPECT_EQ(sorted.widgets(), (std::vector<QWidget*>{&narrow, &wide, &same}));
}

TEST(WidgetsListHelpers, DeleteChildWidgetsEmptiesAtOnceAndDeletesLater)
{
    ensureTestApp();
    QWidget panel;
    auto* layout = new QHBoxLayout(&panel);
    QPointer<QWidget> first = new QWidget(&panel);
    QPointer<QWidget> second = new QWidget(&panel);
    layout->addWidget(first);
    layout->addWidget(second);
    Ple::deleteChildWidgets(&panel);
    // The panel loses its layout and its children at once, so a new set can be built in the same
    // call. The old widgets live on without a parent until the deferred deletes run.
    EXPECT_EQ(panel.layout(), nullptr);
    EXPECT_TRUE(panel.findChildren<QWidget*>().isEmpty());
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->parent(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
}

TEST(WidgetsListHelpers, EditingPropertyRepolishesOnlyOnChange)
{
    ensureTestApp();
    // Counts the widgets it is asked to polish and leaves the work to a Fusion style underneath.
    // The using declaration brings back the other overloads of polish, which the override would
    // otherwise hide.
    struct CountingStyle : QProxyStyle {
        CountingStyle()
            : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
        {
        }
        void polish(QWidget* widget) override
        {
            ++polished;
            QProxyStyle::polish(widget);
        }
        using QProxyStyle::polish;
        int polished = 0;
    };
    auto* style = new CountingStyle;
    QWidget button;
    button.setStyle(style);
    // Cleared after the style is set, because that may polish the button already.
    style->polished = 0;
    Ple::setEditingProperty(&button, true);
    EXPECT_EQ(button.property("editing"), QVariant(true));
    const int afterChange = style->polished;
    EXPECT_GT(afterChange, 0);
    Ple::setEditingProperty(&button, true);
    // Repolishing makes style sheet rules be looked up again and is costly, so setting the value
    // that is already there has to leave the count alone.
    EXPECT_EQ(style->polished, afterChange);
    // A widget does not own the style it is given, so the test deletes it. The button lets go of
    // it first and is not left with a dead pointer.
    button.setStyle(nullptr);
    delete style;
}

} // namespace WidgetsListTests

// ---- Walk of the accessible tree ----
// The walk of the accessible tree that the program's tests run over every window: it finds each
// kind of name that says nothing, and passes names that say what a control is.

namespace AccessibleWalkTests {

TEST(AccessibleWalk, ANameThatSaysNothingIsFound)
{
    struct Case {
        const char* name;
        const char* reason;
    };
    // The last two rows are the counterpart of the others: a single digit says something and
    // passes, while a single symbol such as "<" does not.
    for (const Case c : {Case{"", "no name"}, Case{"  ", "no name"}, Case{"...", "named \"...\""},
                         Case{"\xE2\x80\xA6", "named \"...\""}, Case{"<", "named by a symbol"},
                         Case{"\xF0\x9F\x96\x89", "named by a symbol"}, Case{"Revert Size", ""},
                         Case{"3", ""}}) {
        EXPECT_EQ(WidgetTesting::namelessReason(QString::fromUtf8(c.name)), c.reason) << c.name;
    }
}

// One window per case: the walk reports the control it holds, or nothing. Combo boxes are heard as
// the program's windows make them heard (by a label or a name where they have one).
TEST(AccessibleWalk, EachFaultOfAWindowIsReportedWithItsControl)
{
    WidgetTesting::ensureTestApp();
    Ple::installComboBoxAccessibility();
    // Each case fills an empty window and states the fault that the walk should find there. The
    // build functions add to the layout they are given and leave ownership to the window.
    struct Case {
        const char* what;
        std::function<void(QWidget&, QVBoxLayout&)> build;
        const char* fault; // empty: none
    };
    const auto group = [](QWidget& window, QVBoxLayout& layout, const QString& title) {
        auto* box = new QGroupBox(title, &window);
        layout.addWidget(box);
        return box;
    };
    const Case cases[] = {
        {"a button without text", [](QWidget& w, QVBoxLayout& l) { l.addWidget(new QPushButton(&w)); }, "no name"},
        {"a folder button", [](QWidget& w, QVBoxLayout& l) { l.addWidget(new QToolButton(&w)); }, "no name"},
        {"a named folder button",
         [](QWidget& w, QVBoxLayout& l) {
             auto* b = new QToolButton(&w);
             b->setText("...");
             // The accessible name takes the place of the text, so the three dots on the button no
             // longer matter.
             b->setAccessibleName("Choose the output folder");
             l.addWidget(b);
         },
         ""},
        {"a \"...\" button",
         [](QWidget& w, QVBoxLayout& l) {
             auto* b = new QPushButton("...", &w);
             l.addWidget(b);
         },
         "named \"...\""},
        {"a combo without a label",
         [](QWidget& w, QVBoxLayout& l) {
             // The box has a current choice and therefore a name, but nothing says what the choice
             // is for. The fault is the missing label and not a missing name.
             auto* c = new QComboBox(&w);
             c->addItems({"PSBin (CPU)", "GPU33 (GPU)"});
             l.addWidget(c);
         },
         "no label"},
        {"a combo labelled by its name",
         [](QWidget& w, QVBoxLayout& l) {
             auto* c = new QComboBox(&w);
             c->addItems({"PSBin (CPU)", "GPU33 (GPU)"});
             c->setAccessibleName("Renderer type");
             l.addWidget(c);
         },
         ""},
        {"a combo with its label",
         [](QWidget& w, QVBoxLayout& l) {
             auto* label = new QLabel("Renderer type", &w);
             auto* c = new QComboBox(&w);
             c->addItems({"PSBin (CPU)", "GPU33 (GPU)"});
             label->setBuddy(c);
             l.addWidget(label);
             l.addWidget(c);
         },
         ""},
        {"two fields heard by their group",
         [group](QWidget& w, QVBoxLayout& l) {
             // Two fields that both carry the title of their group cannot be told apart by ear. A
             // single check box with its group's title, in the last case, passes.
             QGroupBox* box = group(w, l, "Java Script");
             auto* inner = new QVBoxLayout(box);
             inner->addWidget(new QLineEdit(box));
             inner->addWidget(new QLineEdit(box));
             for (QLineEdit* e : box->findChildren<QLineEdit*>()) {
                 e->setAccessibleName("Java Script");
             }
         },
         "named by its section"},
        {"a canvas that takes the focus",
         [](QWidget& w, QVBoxLayout& l) {
             auto* canvas = new QWidget(&w);
             // Taking the focus is what makes a plain widget count as a control: a keyboard user
             // stops there and hears nothing unless it is named.
             canvas->setFocusPolicy(Qt::StrongFocus);
             l.addWidget(canvas);
         },
         "no name"},
        {"a named canvas that takes the focus",
         [](QWidget& w, QVBoxLayout& l) {
             auto* canvas = new QWidget(&w);
             canvas->setFocusPolicy(Qt::StrongFocus);
             canvas->setAccessibleName("Quad origin");
             l.addWidget(canvas);
         },
         ""},
        {"a container that hands the focus on",
         [](QWidget& w, QVBoxLayout& l) {
             auto* container = new QWidget(&w);
             container->setFocusPolicy(Qt::TabFocus);
             auto* button = new QPushButton("Apply", container);
             // The container passes the focus on to its button, so the button is what is heard.
             // The container needs no name although it has a focus policy.
             container->setFocusProxy(button);
             l.addWidget(container);
         },
         ""},
        {"one check box named as its group",
         [group](QWidget& w, QVBoxLayout& l) {
             QGroupBox* box = group(w, l, "Textures");
             auto* inner = new QVBoxLayout(box);
             inner->addWidget(new QCheckBox("Textures", box));
         },
         ""},
    };
    for (const Case& c : cases) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        c.build(window, *layout);
        window.show();
        const WidgetTesting::AccessibleWalk walk = WidgetTesting::walkAccessibleTree(&window);
        // At least one control has to have been looked at. Otherwise a walk that found nothing to
        // check would pass all the cases without a fault.
        EXPECT_GE(walk.checked, 1) << c.what;
        if (QString(c.fault).isEmpty()) {
            EXPECT_TRUE(walk.faults.isEmpty()) << c.what << ": " << walk.faults.join("; ").toStdString();
        } else {
            ASSERT_FALSE(walk.faults.isEmpty()) << c.what;
            EXPECT_TRUE(walk.faults.front().endsWith(c.fault) || walk.faults.front().contains(c.fault))
                << c.what << ": " << walk.faults.front().toStdString();
        }
    }
}

} // namespace AccessibleWalkTests

// ---- Scan of the tool bars ----
// The scan that the program's tests run over every window's tool bars: it finds an action that a
// keyboard user reaches neither by a key nor through a menu, and a "More actions" without focus,
// however the bar holds the action; a bar reached by keys lists each in its menu.

namespace ToolBarScanTests {

// What the bar of one row holds besides a button that always shows.
enum class Holds { Action, ActionWithAKey, ActionInAMenu, HiddenAction, Combo, Button, Spacer, Label };

TEST(ToolBarScan, AnActionInNoMenuAndWithoutAKeyIsFoundUnlessItsBarListsIt)
{
    WidgetTesting::ensureTestApp();
    // The faults listed here are those for the content alone. The loop adds the one for the "More
    // actions" of a bar not reached by keys, so it is not repeated in the rows.
    const struct {
        const char* name;
        Holds holds;
        bool reachedByKeys;
        QStringList faults;
    } cases[] = {
        {"an action alone", Holds::Action, false, {"Bar: Grid in no menu and without a key"}},
        {"an action of a bar reached by keys", Holds::Action, true, {}},
        {"an action with a key", Holds::ActionWithAKey, false, {}},
        {"an action also in another menu", Holds::ActionInAMenu, false, {}},
        {"a hidden action", Holds::HiddenAction, false, {}},
        {"a combo box alone", Holds::Combo, false, {"Bar: Style in no menu and without a key"}},
        {"a combo box of a bar reached by keys", Holds::Combo, true, {}},
        {"a button alone", Holds::Button, false, {"Bar: Previous in no menu and without a key"}},
        {"a button of a bar reached by keys", Holds::Button, true, {}},
        {"a spacer", Holds::Spacer, false, {}},
        {"a label", Holds::Label, false, {}},
    };
    // Whatever it holds, a bar not reached by keys has a More actions that takes no focus, for the
    // width at which its actions no longer fit.
    const QString unreachedMore = QStringLiteral("Bar: More actions takes no focus");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* bar = new QToolBar(QStringLiteral("Bar"), &window);
        // Stands for a menu outside the bar. It is used in just one case and stays empty in the
        // others.
        QMenu elsewhere;
        switch (c.holds) {
        case Holds::Action:
        case Holds::ActionWithAKey:
        case Holds::ActionInAMenu:
        case Holds::HiddenAction: {
            // The four cases with an action share this one and differ in a single point: nothing
            // more, a key, a place in another menu, or being hidden.
            QAction* grid = bar->addAction(QStringLiteral("Grid"));
            if (c.holds == Holds::ActionWithAKey) {
                grid->setShortcut(Qt::Key_G);
            } else if (c.holds == Holds::ActionInAMenu) {
                // The same action is put into a second place and not copied, so the scan can see
                // from the action itself that a menu holds it.
                elsewhere.addAction(grid);
            } else if (c.holds == Holds::HiddenAction) {
                grid->setVisible(false);
            }
            break;
        }
        case Holds::Combo: {
            auto* style = new QComboBox;
            style->setAccessibleName(QStringLiteral("Style"));
            style->addItems({QStringLiteral("Standard"), QStringLiteral("Heading 1")});
            bar->addWidget(style);
            break;
        }
        case Holds::Button:
            bar->addWidget(new QPushButton(QStringLiteral("Previous")));
            break;
        case Holds::Spacer: {
            auto* spacer = new QWidget;
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            bar->addWidget(spacer);
            break;
        }
        case Holds::Label:
            bar->addWidget(new QLabel(QStringLiteral("Frame 1 of 4")));
            break;
        }
        QAction* help = bar->addAction(QStringLiteral("Help"));
        // Help has a key of its own, so it gives no fault in any row and the faults found come
        // from the content under test.
        help->setShortcut(Qt::Key_F1);
        if (c.reachedByKeys) {
            QtExt::reachToolBarByKeys(*bar);
        }
        const WidgetTesting::ToolBarScan scan = WidgetTesting::scanToolBars(&window);
        EXPECT_EQ(scan.bars, 1);
        // The fault of "More actions" comes first and that of the content after it; the comparison
        // is exact, so the order in which the scan reports them counts too.
        EXPECT_EQ(scan.faults, c.reachedByKeys ? c.faults : QStringList{unreachedMore} + c.faults);
    }
}

// A bar too narrow for its actions hides some behind "More actions", which a bar reached by keys
// makes a Tab stop after its other controls, named.
TEST(ToolBarScan, AMoreActionsThatTakesNoFocusIsFound)
{
    WidgetTesting::ensureTestApp();
    for (const bool reachedByKeys : {false, true}) {
        SCOPED_TRACE(reachedByKeys ? "reached by keys" : "as Qt makes it");
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* bar = new QToolBar(QStringLiteral("Bar"));
        layout->addWidget(bar);
        for (int i = 0; i < 12; ++i) {
            // The twelve actions get the keys Ctrl+A to Ctrl+L. Each can be reached by its key, so
            // the focus of "More actions" is the one thing left to find fault with.
            bar->addAction(QStringLiteral("Action %1").arg(i))->setShortcut(QKeySequence(Qt::CTRL | (Qt::Key_A + i)));
        }
        if (reachedByKeys) {
            QtExt::reachToolBarByKeys(*bar);
        }
        window.resize(120, 60);
        window.show();
        // The bar decides which actions fit when it is laid out, and the button for the rest
        // appears then, so pending events are handled before it is looked for.
        QCoreApplication::processEvents();
        // Qt gives the button this object name inside the tool bar; it has no public accessor.
        auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        ASSERT_NE(more, nullptr);
        ASSERT_TRUE(more->isVisible()) << "actions are hidden behind it";
        const WidgetTesting::ToolBarScan scan = WidgetTesting::scanToolBars(&window);
        EXPECT_EQ(scan.faults, reachedByKeys ? QStringList{} : QStringList{"Bar: More actions takes no focus"});
        if (reachedByKeys) {
            EXPECT_EQ(more->accessibleName(), "More actions");
            QWidget* last = nullptr;
            // Goes through the actions in the order of the bar and keeps the last one whose widget
            // is shown, which is the control that Tab should leave towards "More actions".
            for (QAction* action : bar->actions()) {
                if (bar->widgetForAction(action)->isVisible()) {
                    last = bar->widgetForAction(action);
                }
            }
            ASSERT_NE(last, nullptr);
            QWidget* next = last->nextInFocusChain();
            // The focus chain is a ring, so the walk also ends when it is back at its start.
            // Hidden widgets and those that Tab does not stop at are passed over, as pressing Tab
            // would do.
            while (next != last && !(next->isVisible() && next->focusPolicy() & Qt::TabFocus)) {
                next = next->nextInFocusChain();
            }
            EXPECT_EQ(next, more) << "Tab goes on from the last shown control to it";
        }
    }
}

} // namespace ToolBarScanTests

} // namespace

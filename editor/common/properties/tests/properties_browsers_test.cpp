// The properties panel's browsers, from the tree up: the four-column tree browser with its button
// columns and editors, the panel's browser that shows one object at a time, and the property
// sheet's rows over model properties of every kind.
//
// Sections and their suites:
//   1. Tree browser    TreeBrowser
//   2. Panel browser   Browser
//   3. Property sheet  Sheet

#include "common/properties/property_browser.h"
#include "common/properties/props_wnd.h"
#include "common/properties/sheet/sheet_prop.h"
#include "common/properties/testing/properties_testing.h"
#include "common/properties/tree/qtpropertyeditordelegate.h"
#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/properties/tree/qtreftreepropertybrowser.h"
#include "common/widgets/testing/accessible_walk.h"
#include "common/widgets/testing/widget_testing.h"

#include "property_browser/qtbooledit.h"
#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtbrowseritem.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtgrouppropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtspinboxfactory.h"
#include "property_browser/qtstringpropertymanager.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <glm/gtc/epsilon.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// ---- Tree browser ----
// The four-column tree: rows with their name, value and texts, the revert and link button columns,
// the editors opened by clicks and keys, column widths, colours, disabled and modified rows,
// folding.

namespace TreeBrowserTests {

using PropertiesTesting::clickCell;
using PropertiesTesting::rowNamed;
using PropertiesTesting::viewOf;
using IconState = QtRefTreePropertyBrowser::IconState;

// The arrow test walks the columns in the order name, value, button, link. The name is column 0,
// the cell the key tests start from when they set the current item.
constexpr int NameColumn = 0;
using PropertiesTesting::ActionColumn;
using PropertiesTesting::LinkColumn;
using PropertiesTesting::ValueColumn;

// The image of an icon as the tree shows it, for comparing icons.
QImage imageOf(const QIcon& icon)
{
    // A cell without an icon and an expected empty image both become a null QImage, so the two
    // compare equal. The fixed 16 by 16 size makes images of different icons comparable pixel by
    // pixel.
    return icon.isNull() ? QImage() : icon.pixmap(16, 16).toImage();
}

QImage resourceImage(const char* name)
{
    // A resource that cannot be loaded gives a null image, which would equal the image of a cell
    // without an icon. The callers therefore assert that the image is not null before they compare
    // with it.
    return imageOf(QIcon(QStringLiteral(":/editor/images/") + name));
}

void deleteLaterObjects()
{
    // Views close editors with deleteLater, and outside a running event loop processEvents leaves
    // those deletions pending. Sending the DeferredDelete events by hand makes a QPointer to a
    // closed editor turn null at a known point of the test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A shown tree: a group "group" over the int rows "a" and "b", then the int row "c"; int rows
// get spin boxes.
class TreeBrowser : public ::testing::Test {
protected:
    // Builds the tree with "a" at 5 and the other rows at the manager's initial 0. The events are
    // processed after show so that the rows are laid out before a test clicks at their cell
    // positions.
    void SetUp() override
    {
        WidgetTesting::ensureTestApp();
        browser = std::make_unique<QtRefTreePropertyBrowser>();
        // Ties the spin boxes to the int manager only. The group manager gets no factory, which is
        // why a click on the value cell of "group" opens nothing.
        browser->setFactoryForManager(&ints, &spinBoxes);
        group = groups.addProperty("group");
        a = ints.addProperty("a");
        b = ints.addProperty("b");
        c = ints.addProperty("c");
        ints.setValue(a, 5);
        group->addSubProperty(a);
        group->addSubProperty(b);
        browser->addProperty(group);
        browser->addProperty(c);
        browser->resize(400, 300);
        browser->show();
        QApplication::processEvents();
        view = viewOf(*browser);
    }

    // Rows are addressed by a path of names, a slash between parent and child, as in "group/a".
    QTreeWidgetItem* row(const char* path) const { return rowNamed(*browser, path); }
    // The tests show each property in one place, so its first item is the one meant. A property
    // that is not shown has an empty item list, and value(0) then gives null.
    QtBrowserItem* itemOf(QtProperty* property) const { return browser->items(property).value(0); }
    // The open spin box, if any.
    QSpinBox* openSpinBox() const { return view->findChild<QSpinBox*>(); }

    // Members are destroyed in reverse order. The managers and the factory stand before the
    // browser, so the browser goes first, while the properties it shows still exist.
    QtIntPropertyManager ints;
    QtGroupPropertyManager groups;
    QtSpinBoxFactory spinBoxes;
    std::unique_ptr<QtRefTreePropertyBrowser> browser;
    QtRefPropertyEditorView* view = nullptr;
    // The properties belong to the manager that made them; these pointers only refer to them.
    // Taking a property out of the browser does not delete it, so a test can add it again.
    QtProperty* group = nullptr;
    QtProperty* a = nullptr;
    QtProperty* b = nullptr;
    QtProperty* c = nullptr;
};

// Follows one property from the model side to its cells: changes made through the manager or the
// property reach the row without a refresh call. The name's tooltip falls back to the name until a
// description is set.
TEST_F(TreeBrowser, RowsShowNameValueAndTextsOfTheirProperty)
{
    ASSERT_EQ(view->objectName(), "PropertyEditorView");
    EXPECT_EQ(view->columnCount(), 4);
    EXPECT_EQ(view->headerItem()->text(NameColumn), "Property");
    EXPECT_EQ(view->headerItem()->text(ValueColumn), "Value");
    EXPECT_TRUE(view->headerItem()->text(ActionColumn).isEmpty());
    EXPECT_TRUE(view->headerItem()->text(LinkColumn).isEmpty());

    // The row is asserted first because the lines below dereference it.
    ASSERT_NE(row("group/a"), nullptr);
    EXPECT_EQ(row("group/a")->text(ValueColumn), "5");
    EXPECT_EQ(row("group/a")->toolTip(NameColumn), "a");
    // A group has no value of its own, so its value cell is empty. It is open from the start, and
    // later tests that fold it or click its children build on that.
    EXPECT_TRUE(row("group")->text(ValueColumn).isEmpty());
    EXPECT_TRUE(row("group")->isExpanded());

    a->setDescriptionToolTip("The a value");
    ints.setValue(a, 7);
    EXPECT_EQ(row("group/a")->toolTip(NameColumn), "The a value");
    EXPECT_EQ(row("group/a")->text(ValueColumn), "7");
    EXPECT_EQ(row("group/a")->toolTip(ValueColumn), "7");

    // Without an item to follow, an inserted row comes first.
    QtProperty* first = ints.addProperty("first");
    // The group holds "a" and "b" here. With null as the item to follow, the order becomes
    // "first", "a", "b".
    group->insertSubProperty(first, nullptr);
    EXPECT_EQ(row("group")->child(0)->text(NameColumn), "first");
}

// The button column has one place for two things. An action, be it text or icon, takes it first;
// the revert icon appears only when there is no action and the property is modified.
TEST_F(TreeBrowser, ButtonColumnShowsTheActionElseTheRevertIconOfAModifiedProperty)
{
    const QImage revert = resourceImage("prop_browser_revert.png");
    ASSERT_FALSE(revert.isNull());
    const QIcon action = QApplication::style()->standardIcon(QStyle::SP_DialogOkButton);

    struct Case {
        const char* name;
        // Runs after the property has been added to the tree and given its modified flag, so each
        // case decorates an existing row.
        std::function<void(QtRefTreePropertyBrowser&, QtProperty*)> set;
        bool modified;
        QString text;
        QImage icon;
    };
    // An empty text removes the whole action, its icon included, so the modified row shows revert
    // again. Clearing the icon removes only the icon, so the text "go" stays.
    const Case cases[] = {
        {"plain", [](auto&, auto*) {}, false, {}, {}},
        {"modified", [](auto&, auto*) {}, true, {}, revert},
        {"action text beats revert", [](auto& br, auto* p) { br.setPropertyActionText(p, "🖉"); }, true, "🖉", {}},
        {"clearing the icon keeps the text",
         [](auto& br, auto* p) {
             br.setPropertyActionText(p, "go");
             br.clearPropertyActionIcon(p);
         },
         false, "go", {}},
        {"empty text drops the action",
         [action](auto& br, auto* p) {
             br.setPropertyActionIcon(p, action);
             br.setPropertyActionText(p, QString());
         },
         true, {}, revert},
        {"action icon beats revert", [action](auto& br, auto* p) { br.setPropertyActionIcon(p, action); }, true, {},
         imageOf(action)},
    };
    for (const Case& test : cases) {
        // Each case gets a property of its own, named after the case, so no decoration carries
        // over from the case before and the row can be found by that name.
        QtProperty* property = ints.addProperty(test.name);
        browser->addProperty(property);
        property->setModified(test.modified);
        test.set(*browser, property);
        QTreeWidgetItem* r = row(test.name);
        ASSERT_NE(r, nullptr) << test.name;
        EXPECT_EQ(r->text(ActionColumn), test.text) << test.name;
        EXPECT_EQ(imageOf(r->icon(ActionColumn)), test.icon) << test.name;
    }
}

// The state has a visible flag and a number. Visible with 1 gives the enabled icon, visible with 0
// the disabled one, visible with 2 none; a state that is not visible gives none whatever its
// number. What was set is read back unchanged, even where no icon stands for it.
TEST_F(TreeBrowser, LinkColumnShowsTheIconOfTheStateAndTheStateIsKeptAsSet)
{
    const QImage enabled = resourceImage("prop_browser_conn_enabled.png");
    const QImage disabled = resourceImage("prop_browser_conn_disabled.png");
    ASSERT_FALSE(enabled.isNull());
    ASSERT_FALSE(disabled.isNull());
    // If the two images were equal, the cases for 1 and 0 could be swapped without the test
    // noticing.
    ASSERT_NE(enabled, disabled);

    EXPECT_FALSE(browser->iconState(c).visible);
    const struct {
        IconState state;
        QImage icon;
    } cases[] = {{{true, 1}, enabled}, {{true, 0}, disabled}, {{true, 2}, {}}, {{false, 1}, {}}};
    for (const auto& test : cases) {
        browser->setIconState(c, test.state);
        EXPECT_EQ(imageOf(row("c")->icon(LinkColumn)), test.icon) << test.state.visible << test.state.enabled;
        EXPECT_EQ(browser->iconState(c).visible, test.state.visible);
        EXPECT_EQ(browser->iconState(c).enabled, test.state.enabled);
    }

    // Not shown: nothing to set, reported not visible.
    QtProperty* hidden = ints.addProperty("hidden");
    // This property belongs to the manager but was not added to the browser, so there is no row to
    // hold the state and it reads back as not visible.
    browser->setIconState(hidden, {true, 1});
    EXPECT_FALSE(browser->iconState(hidden).visible);
    // A property shown again starts without decorations.
    browser->setIconState(c, {true, 1});
    // The state belongs to the shown row, not to the property: taking the property out drops it,
    // and adding the same property again brings back a bare row.
    browser->removeProperty(c);
    browser->addProperty(c);
    EXPECT_FALSE(browser->iconState(c).visible);
}

// A left click on a button cell is turned into a signal that carries the property. The tree does
// not judge whether there is something to revert or link; the listener decides that.
TEST_F(TreeBrowser, LeftClicksOnTheButtonColumnsBecomeTheirSignalsWhateverTheyShow)
{
    QSignalSpy revert(browser.get(), &QtRefTreePropertyBrowser::propertyIconClicked);
    QSignalSpy link(browser.get(), &QtRefTreePropertyBrowser::propertyIcon2Clicked);
    QSignalSpy action(browser.get(), &QtRefTreePropertyBrowser::propertyActionIconClicked);

    // Neither modified nor with a link icon.
    clickCell(*view, row("c"), ActionColumn);
    clickCell(*view, row("c"), LinkColumn);
    ASSERT_EQ(revert.count(), 1);
    // The signal's first argument is the clicked row's property, which is how a listener knows
    // what to revert.
    EXPECT_EQ(revert.at(0).at(0).value<QtProperty*>(), c);
    ASSERT_EQ(link.count(), 1);
    EXPECT_EQ(link.at(0).at(0).value<QtProperty*>(), c);

    // With an action set, a click on the same column sends the action signal in place of the
    // revert signal, so the revert count stays at 1 below.
    browser->setPropertyActionText(a, "🖉");
    clickCell(*view, row("group/a"), ActionColumn);
    ASSERT_EQ(action.count(), 1);
    EXPECT_EQ(action.at(0).at(0).value<QtProperty*>(), a);
    EXPECT_EQ(revert.count(), 1);

    // Right clicks leave all three counts as they were, and no click on a button column has opened
    // a value editor.
    clickCell(*view, row("c"), ActionColumn, Qt::RightButton);
    clickCell(*view, row("c"), LinkColumn, Qt::RightButton);
    EXPECT_EQ(revert.count(), 1);
    EXPECT_EQ(link.count(), 1);
    EXPECT_EQ(action.count(), 1);
    EXPECT_EQ(openSpinBox(), nullptr);
}

TEST_F(TreeBrowser, OneLeftClickOpensTheValueEditorOfAnEnabledRowOnly)
{
    clickCell(*view, row("group"), ValueColumn);
    EXPECT_EQ(openSpinBox(), nullptr) << "a group has no editor";

    // The row stays in the tree when its property is disabled. Only its editing is refused, so the
    // click itself is harmless.
    c->setEnabled(false);
    clickCell(*view, row("c"), ValueColumn);
    EXPECT_EQ(openSpinBox(), nullptr) << "a disabled row opens nothing";

    clickCell(*view, row("group/a"), ValueColumn);
    QSpinBox* editor = openSpinBox();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->value(), 5);
    // The editor lies over the cell, whose text is still painted beneath it. Without a filled
    // background the old value would show through.
    EXPECT_TRUE(editor->autoFillBackground());
    // The grid line under the row stays visible.
    EXPECT_EQ(editor->geometry().bottom(), view->visualItemRect(row("group/a")).bottom() - 1);

    // Clicking the edited cell again opens no second editor.
    clickCell(*view, row("group/a"), ValueColumn);
    EXPECT_EQ(view->findChildren<QSpinBox*>().size(), 1);
}

// Starts on the name cell, so each key has to do two things: move the current cell to the value
// column and open the editor there.
TEST_F(TreeBrowser, ReturnEnterAndSpaceOpenTheEditorOfTheCurrentRowMovingToItsValue)
{
    for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        view->setFocus();
        view->setCurrentItem(row("c"), NameColumn);
        QTest::keyClick(view, static_cast<Qt::Key>(key));
        EXPECT_EQ(view->currentColumn(), ValueColumn) << key;
        // Guarded because the editor is deleted further down in the same pass of the loop.
        QPointer<QSpinBox> editor = openSpinBox();
        ASSERT_NE(editor, nullptr) << key;

        // While the editor is open the keys go to the tree's own handling: no second editor.
        QTest::keyClick(view, Qt::Key_Space);
        EXPECT_EQ(view->findChildren<QSpinBox*>().size(), 1) << key;

        // Removes the editor directly, then carries out pending deletions, so the next key starts
        // with no editor open. Otherwise the count of one spin box would not hold for the later
        // keys.
        delete editor;
        deleteLaterObjects();
    }
}

// The keys an open value editor leaves unused are not the rows': an arrow moves no cell, Return or
// Space opens or presses nothing; they go on up past the view.
TEST_F(TreeBrowser, KeysThatAnOpenEditorLeavesMoveNoCellAndPressNothing)
{
    // Both spies have to stay at zero to the end: a Return or Space that reached the row handling
    // could press a button cell.
    QSignalSpy revert(browser.get(), &QtRefTreePropertyBrowser::propertyIconClicked);
    QSignalSpy link(browser.get(), &QtRefTreePropertyBrowser::propertyIcon2Clicked);
    browser->activateWindow();
    // A widget gets the keyboard focus only in the active window. The window is therefore
    // activated before setFocus, and the focus is asserted before the keys are sent.
    QApplication::setActiveWindow(browser.get());
    view->setFocus(Qt::OtherFocusReason);
    view->setCurrentItem(row("c"), NameColumn);
    QTest::keyClick(view, Qt::Key_Return);
    QPointer<QSpinBox> editor = openSpinBox();
    ASSERT_NE(editor, nullptr);
    editor->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(editor->hasFocus());
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Down}) {
        SCOPED_TRACE(key);
        // As the editor hands on a key it leaves.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // Sent to the editor's parent, the press starts where a key ignored by the editor would
        // arrive. It then travels up through the parents for as long as it is ignored, so an
        // unaccepted event at the end means none of them used it.
        QApplication::sendEvent(editor->parentWidget(), &press);
        EXPECT_FALSE(press.isAccepted()) << "the key went on up unused";
        // Fatal on failure, because the next key is sent through the editor's parent.
        ASSERT_FALSE(editor.isNull());
        EXPECT_EQ(view->currentItem(), row("c"));
        EXPECT_EQ(view->currentColumn(), ValueColumn);
        EXPECT_EQ(view->findChildren<QSpinBox*>().size(), 1);
    }
    EXPECT_EQ(revert.count(), 0);
    EXPECT_EQ(link.count(), 0);
}

// Left and Right go from cell to cell of the current row, a screen reader hearing each cell as
// what it is; Return, Enter and Space press a button cell as a click does. From the name, Right
// opens a closed group, as in any tree.
TEST_F(TreeBrowser, TheArrowsReachTheButtonCellsAndReturnEnterOrSpacePressesThem)
{
    QSignalSpy revert(browser.get(), &QtRefTreePropertyBrowser::propertyIconClicked);
    QSignalSpy link(browser.get(), &QtRefTreePropertyBrowser::propertyIcon2Clicked);
    QSignalSpy action(browser.get(), &QtRefTreePropertyBrowser::propertyActionIconClicked);
    // A visible icon with the number 0 is what makes the screen reader text of the link cell "not
    // linked, press to link" below.
    browser->setIconState(c, {true, 0});
    browser->activateWindow();
    QApplication::setActiveWindow(browser.get());
    view->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(view->hasFocus());
    // One revert and one link press are made for each key, so both running totals have to equal
    // this counter after each step.
    int pressed = 0;
    for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        view->setCurrentItem(row("c"), NameColumn);
        // The first Right goes from the name to the value, the second to the button cell and a
        // third to the link cell. At each stop the name heard joins the property's name with what
        // the cell holds.
        QTest::keyClick(view, Qt::Key_Right);
        EXPECT_EQ(view->currentColumn(), ValueColumn);
        EXPECT_EQ(WidgetTesting::focusedName(), "c: 0");
        QTest::keyClick(view, Qt::Key_Right);
        ASSERT_EQ(view->currentColumn(), ActionColumn);
        EXPECT_EQ(WidgetTesting::focusedName(), "c: not changed");
        // The row is not modified, yet the key sends the revert signal, just as a click there
        // does.
        QTest::keyClick(view, static_cast<Qt::Key>(key));
        ++pressed;
        EXPECT_EQ(revert.count(), pressed);
        QTest::keyClick(view, Qt::Key_Right);
        ASSERT_EQ(view->currentColumn(), LinkColumn);
        EXPECT_EQ(WidgetTesting::focusedName(), "c: not linked, press to link");
        QTest::keyClick(view, static_cast<Qt::Key>(key));
        EXPECT_EQ(link.count(), pressed);
        QTest::keyClick(view, Qt::Key_Right);
        EXPECT_EQ(view->currentColumn(), LinkColumn) << "the last cell stays current";
        EXPECT_EQ(openSpinBox(), nullptr) << "a button cell opens no editor";
        // Three steps back from the link cell: button, value, name.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(view, Qt::Key_Left);
        }
        EXPECT_EQ(view->currentColumn(), NameColumn);
        EXPECT_EQ(view->currentItem(), row("c"));
    }
    // Nothing so far had an action, so the presses on the button cell all counted as revert. Once
    // "a" has an action, Space on its button cell sends the action signal.
    EXPECT_EQ(action.count(), 0);
    browser->setPropertyActionText(a, "🖉", "Edit a");
    view->setCurrentItem(row("group/a"), ActionColumn);
    QTest::keyClick(view, Qt::Key_Space);
    ASSERT_EQ(action.count(), 1);
    EXPECT_EQ(action.at(0).at(0).value<QtProperty*>(), a);

    // From the name, Right opens a closed group.
    row("group")->setExpanded(false);
    // On the name cell of a closed group, Right is spent on opening it: the column stays the name
    // column.
    view->setCurrentItem(row("group"), NameColumn);
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_TRUE(row("group")->isExpanded());
    EXPECT_EQ(view->currentColumn(), NameColumn);
}

TEST_F(TreeBrowser, NameAndValueColumnsShareTheWidthBesideTwoButtonColumns)
{
    // The columns follow the width of the view's viewport.
    const auto resizeViewport = [&](int width) {
        // The browser is wider than its viewport by the frame and anything else around it. Adding
        // that difference to the wanted width gives the viewport exactly that width, which the
        // assertion confirms.
        browser->resize(width + browser->width() - view->viewport()->width(), browser->height());
        QApplication::processEvents();
        ASSERT_EQ(view->viewport()->width(), width);
    };
    const struct {
        int width;
        int column;
    } cases[] = {{100, 50}, {146, 50}, {147, 50}, {246, 100}, {247, 100}, {446, 200}};
    for (const auto& test : cases) {
        resizeViewport(test.width);
        EXPECT_EQ(view->columnWidth(NameColumn), test.column) << test.width;
        EXPECT_EQ(view->columnWidth(ValueColumn), test.column) << test.width;
        EXPECT_EQ(view->columnWidth(ActionColumn), 23) << test.width;
        // From 146 on, the shares fit and the odd pixel goes to the link column: 147 leaves 101,
        // twice 50 and one over, so the column is 24 wide. Below 146 the columns need more than
        // the viewport, and its width is not checked.
        if (test.width >= 146) {
            // The last column also fills what is left.
            EXPECT_EQ(view->columnWidth(LinkColumn), 23 + (test.width - 46) % 2) << test.width;
        }
    }

    // The splitter position lasts until the next resize.
    browser->setSplitterPosition(70);
    EXPECT_EQ(browser->splitterPosition(), 70);
    QApplication::processEvents();
    EXPECT_EQ(browser->splitterPosition(), 70);
    resizeViewport(346);
    EXPECT_EQ(browser->splitterPosition(), 150);
}

// Stretch is the stored mode from the start, but the header sections begin as Fixed because the
// browser divides the width itself. Setting the stored mode again changes nothing; only after
// another mode was set does Stretch reach the header.
TEST_F(TreeBrowser, ResizeModeStoredStretchLeavesTheFixedSectionsUntilAnotherModeWasSet)
{
    EXPECT_EQ(browser->resizeMode(), QtRefTreePropertyBrowser::Stretch);
    browser->setResizeMode(QtRefTreePropertyBrowser::Stretch);
    EXPECT_EQ(view->header()->sectionResizeMode(0), QHeaderView::Fixed);
    browser->setResizeMode(QtRefTreePropertyBrowser::Interactive);
    EXPECT_EQ(view->header()->sectionResizeMode(0), QHeaderView::Interactive);
    browser->setResizeMode(QtRefTreePropertyBrowser::Stretch);
    EXPECT_EQ(view->header()->sectionResizeMode(0), QHeaderView::Stretch);
}

TEST_F(TreeBrowser, GridLineIsDrawnInItsColourAndAChangeIsAnnouncedOnce)
{
    EXPECT_EQ(view->gridLineColor(), QColor(Qt::red));
    QSignalSpy changed(view, &QtRefPropertyEditorView::stylePropertyChanged);
    // Setting the colour it already has is no change, so there is no signal.
    view->setGridLineColor(Qt::red);
    EXPECT_EQ(changed.count(), 0);
    const QColor line(0x32, 0x41, 0x4B);
    // Set by name through Qt's property system instead of by the setter, and still announced
    // exactly once.
    view->setProperty("gridLineColor", line);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(view->gridLineColor(), line);

    const QImage image = view->viewport()->grab().toImage();
    const QRect rect = view->visualItemRect(row("c"));
    // The line runs along the bottom pixels of the row, the same pixels a value editor leaves
    // free.
    EXPECT_EQ(image.pixelColor(rect.center().x(), rect.bottom()), line);
}

TEST_F(TreeBrowser, DisablingARowDisablesTheRowsBelowAndClosesTheirEditors)
{
    clickCell(*view, row("group/a"), ValueColumn);
    QPointer<QSpinBox> editor = openSpinBox();
    ASSERT_NE(editor, nullptr);
    // Disabled before its group, so that enabling the group later can show that the row's own flag
    // was kept.
    b->setEnabled(false);

    group->setEnabled(false);
    // The editor is closed with a deferred deletion, so it has to be carried out before the
    // pointer can be checked.
    deleteLaterObjects();
    EXPECT_TRUE(editor.isNull());
    for (const char* path : {"group", "group/a", "group/b"}) {
        // "a" is disabled here although its own property still is enabled: a row is enabled only
        // when its property and the properties above it are.
        EXPECT_FALSE(row(path)->flags() & Qt::ItemIsEnabled) << path;
    }

    // Enabling again enables only the rows whose own property is enabled.
    group->setEnabled(true);
    EXPECT_TRUE(row("group")->flags() & Qt::ItemIsEnabled);
    EXPECT_TRUE(row("group/a")->flags() & Qt::ItemIsEnabled);
    EXPECT_FALSE(row("group/b")->flags() & Qt::ItemIsEnabled);

    // A property disabled while its parent was disabled stays disabled.
    group->setEnabled(false);
    a->setEnabled(false);
    group->setEnabled(true);
    EXPECT_FALSE(row("group/a")->flags() & Qt::ItemIsEnabled);
    a->setEnabled(true);
    EXPECT_TRUE(row("group/a")->flags() & Qt::ItemIsEnabled);
}

// The link works both ways, and each of the two changes is announced once: one set through the
// browser and one through the view give a count of 2, with no echo from the other side.
TEST_F(TreeBrowser, CurrentItemAndCurrentRowFollowEachOther)
{
    QSignalSpy current(browser.get(), &QtAbstractPropertyBrowser::currentItemChanged);
    browser->setCurrentItem(itemOf(c));
    EXPECT_EQ(view->currentItem(), row("c"));

    view->setCurrentItem(row("group/b"));
    EXPECT_EQ(browser->currentItem(), itemOf(b));
    EXPECT_EQ(current.count(), 2);

    // Removing the current row leaves neither a current row nor a current item.
    group->removeSubProperty(b);
    EXPECT_EQ(view->currentItem(), nullptr);
    EXPECT_EQ(browser->currentItem(), nullptr);
}

// A colour is stored only on the item it was set for. The effective colour looks up through the
// parents, so "a" takes that of "group" while "c", which lies outside, has none.
TEST_F(TreeBrowser, BackgroundColoursAreInheritedUntilARowHasItsOwn)
{
    const QColor colour(0x40, 0x10, 0x10);
    browser->setBackgroundColor(itemOf(group), colour);
    EXPECT_EQ(browser->backgroundColor(itemOf(group)), colour);
    EXPECT_FALSE(browser->backgroundColor(itemOf(a)).isValid());
    EXPECT_EQ(browser->effectiveBackgroundColor(itemOf(a)), colour);
    EXPECT_FALSE(browser->effectiveBackgroundColor(itemOf(c)).isValid());

    // Painted: of two neighbouring rows the alternate one is lighter.
    const QImage image = view->viewport()->grab().toImage();
    // Sampled two pixels inside the link cell, past its edges. These rows have no link icon, so
    // only the background is there.
    const int x = view->header()->sectionViewportPosition(LinkColumn) + 2;
    const QRgb plain = colour.rgb();
    const QRgb lighter = colour.lighter(112).rgb();
    const QRgb first = image.pixel(x, view->visualItemRect(row("group/a")).top() + 2);
    const QRgb second = image.pixel(x, view->visualItemRect(row("group/b")).top() + 2);
    // Either row may be the alternate one, so both orders pass. What counts is that one has the
    // plain colour and its neighbour the one lightened by 112 percent.
    EXPECT_TRUE((first == plain && second == lighter) || (first == lighter && second == plain))
        << std::hex << first << " " << second;
    EXPECT_NE(image.pixel(x, view->visualItemRect(row("c")).top() + 2), plain);

    // An invalid colour takes the group's own colour away, and with it what its rows inherited.
    browser->setBackgroundColor(itemOf(group), QColor());
    EXPECT_FALSE(browser->effectiveBackgroundColor(itemOf(a)).isValid());
}

TEST_F(TreeBrowser, TheNameOfAModifiedPropertyIsBoldUntilItIsNoLongerModified)
{
    // Only the name cell is grabbed. A modified row also gets a revert icon in the button column,
    // and a picture of the whole row would differ because of that alone.
    const QRect name = view->visualRect(view->indexFromItem(row("c"), NameColumn));
    const auto nameImage = [&] { return view->viewport()->grab(name).toImage(); };
    const QImage plain = nameImage();
    c->setModified(true);
    QApplication::processEvents();
    EXPECT_NE(nameImage(), plain);
    c->setModified(false);
    QApplication::processEvents();
    EXPECT_EQ(nameImage(), plain);
}

TEST_F(TreeBrowser, AnEditorStaysOpenWhenAnotherWindowTakesTheFocusAndClosesOtherwise)
{
    QApplication::setActiveWindow(browser.get());
    clickCell(*view, row("c"), ValueColumn);
    QPointer<QSpinBox> editor = openSpinBox();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();

    QWidget other;
    other.show();
    // The editor loses the focus because its window is no longer the active one. That must not end
    // the edit, so even after pending deletions are carried out the editor is there.
    QApplication::setActiveWindow(&other);
    deleteLaterObjects();
    EXPECT_FALSE(editor.isNull());

    QApplication::setActiveWindow(browser.get());
    editor->setFocus();
    // Here the focus moves within the same window, which does end the edit.
    view->setFocus(Qt::MouseFocusReason);
    deleteLaterObjects();
    EXPECT_TRUE(editor.isNull());
}

// With the root decoration off, the tree draws no branch arrows at top level. The mark puts a
// branch icon into the name cell of rows without a value, and the row's left edge then acts as the
// toggle.
TEST_F(TreeBrowser, MarkedValuelessRowsShowTheBranchIconAndToggleFromTheirLeftEdge)
{
    EXPECT_TRUE(row("group")->icon(NameColumn).isNull());
    browser->setRootIsDecorated(false);
    browser->setPropertiesWithoutValueMarked(true);
    EXPECT_FALSE(row("group")->icon(NameColumn).isNull());
    EXPECT_TRUE(row("c")->icon(NameColumn).isNull());

    const QPoint leftEdge(5, view->visualItemRect(row("group")).center().y());
    // The group starts open. The right click folds it and the left click opens it again, so both
    // buttons toggle from the edge.
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, leftEdge);
    EXPECT_FALSE(row("group")->isExpanded());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, leftEdge);
    EXPECT_TRUE(row("group")->isExpanded());

    // A row with a value does not toggle.
    const bool expanded = row("c")->isExpanded();
    const QPoint valueRowEdge(5, view->visualItemRect(row("c")).center().y());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, valueRowEdge);
    EXPECT_EQ(row("c")->isExpanded(), expanded);

    browser->setPropertiesWithoutValueMarked(false);
    EXPECT_TRUE(row("group")->icon(NameColumn).isNull());
}

TEST_F(TreeBrowser, RowsOfItemsCanBeHiddenCollapsedAndEdited)
{
    QSignalSpy collapsed(browser.get(), &QtRefTreePropertyBrowser::collapsed);
    // The browser's own call folds the row in the view, and the folding comes back as one signal
    // that carries the item.
    browser->setExpanded(itemOf(group), false);
    EXPECT_FALSE(browser->isExpanded(itemOf(group)));
    ASSERT_EQ(collapsed.count(), 1);
    EXPECT_EQ(collapsed.at(0).at(0).value<QtBrowserItem*>(), itemOf(group));

    browser->setItemVisible(itemOf(c), false);
    EXPECT_FALSE(browser->isItemVisible(itemOf(c)));
    browser->setItemVisible(itemOf(c), true);

    // Asks for the edit from the program, without a click: the row becomes current, the current
    // column moves to the value, and its editor opens.
    browser->editItem(itemOf(c));
    EXPECT_EQ(view->currentItem(), row("c"));
    EXPECT_EQ(view->currentColumn(), ValueColumn);
    EXPECT_NE(openSpinBox(), nullptr);
}


// Qt's warnings and criticals while it lives; the earlier handler gets every message.
class QtWarnings {
public:
    QtWarnings()
    {
        // The list is shared by all instances, so the messages of an earlier one are removed
        // before the handler is installed.
        seen_.clear();
        previous_ = qInstallMessageHandler(record);
    }
    // Puts the earlier handler back. Copying is ruled out below because a second destructor would
    // install it once more.
    ~QtWarnings() { qInstallMessageHandler(previous_); }
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;

    std::string text() const { return seen_.join('\n').toStdString(); }

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Keeps warnings and anything more serious. Debug and info messages are passed on but not
        // recorded, so they cannot fail a test that expects an empty text.
        if (type != QtDebugMsg && type != QtInfoMsg) {
            seen_.append(text);
        }
        if (previous_) {
            previous_(type, context, text);
        }
    }

    // Qt takes a plain function as its message handler, with no place for an object, so the state
    // has to be static. At most one instance may live at a time: a second one would clear the list
    // and take this handler as its previous one.
    static inline QStringList seen_;
    static inline QtMessageHandler previous_ = nullptr;
};

// Presses, moves and releases as a drag over the view, from one cell to another.
void dragOver(QtRefPropertyEditorView& view, QTreeWidgetItem* from, int fromColumn, QTreeWidgetItem* to, int toColumn)
{
    const QPoint a = PropertiesTesting::cellCenter(view, from, fromColumn);
    const QPoint b = PropertiesTesting::cellCenter(view, to, toColumn);
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, a);
    constexpr int Steps = 4;
    for (int i = 1; i <= Steps; ++i) {
        // Moves in equal parts and ends exactly on the target. For a distance of 40 pixels the
        // stops are at 10, 20, 30 and 40.
        QTest::mouseMove(view.viewport(), a + (b - a) * i / Steps);
    }
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, b);
}

TEST_F(TreeBrowser, PressesAndDragsOverTheRowsAskQtToEditOnlyWhatItCan)
{
    // A view asked to edit an index it cannot edit answers with a Qt warning. An empty record at
    // the end therefore shows that the presses and drags made no such request.
    QtWarnings warnings;
    const char* const paths[] = {"group", "group/a", "group/b", "c"};
    for (const char* from : paths) {
        for (const char* to : paths) {
            // Each of the four rows is dragged to each row and column, 64 drags in all. All start
            // on a value cell, where a press may open an editor.
            for (const int column : {NameColumn, ValueColumn, ActionColumn, LinkColumn}) {
                dragOver(*view, row(from), ValueColumn, row(to), column);
            }
        }
        deleteLaterObjects();
    }
    // An editor the view still shows after its rows folded and opened again.
    clickCell(*view, row("group/a"), ValueColumn);
    // Folding and opening the group while the editor of "a" is open puts its row out of sight and
    // back. The drag and the click that follow then meet an editor opened before that.
    browser->setExpanded(itemOf(group), false);
    browser->setExpanded(itemOf(group), true);
    dragOver(*view, row("group/a"), ValueColumn, row("c"), ValueColumn);
    clickCell(*view, row("group/b"), ValueColumn);
    deleteLaterObjects();
    EXPECT_EQ(warnings.text(), "");

    // A click still opens the editor of an editable row, and the open cell keeps its editor.
    ASSERT_NE(openSpinBox(), nullptr);
    // The spin box found is checked to be the one of this very cell, not one left over from the
    // drags.
    EXPECT_EQ(view->indexWidget(view->indexFromItem(row("group/b"), ValueColumn)), openSpinBox());
    clickCell(*view, row("group/b"), ValueColumn);
    EXPECT_EQ(view->findChildren<QSpinBox*>().size(), 1);
}

// Return queues the commit and the close of its editor; what happens to the row or the editor
// before they arrive makes them late.
TEST_F(TreeBrowser, ACommitOrCloseArrivingAfterTheViewLetItsEditorGoDoesNothing)
{
    struct Case {
        const char* name;
        // Runs between the Return key and the delivery of what it queued, which is the gap the
        // test is about.
        std::function<void(QSpinBox&)> after;
    };
    // Each case takes the editor from the view in another way: its row goes, the view closes it
    // first, or the whole tree is cleared and filled again from the same properties.
    const Case cases[] = {
        {"the row removed", [this](QSpinBox&) { browser->removeProperty(c); }},
        {"the editor closed by Escape", [](QSpinBox& editor) { QTest::keyClick(&editor, Qt::Key_Escape); }},
        {"the rows refilled",
         [this](QSpinBox&) {
             browser->clear();
             browser->addProperty(group);
             browser->addProperty(c);
         }},
    };
    for (const Case& test : cases) {
        QtWarnings warnings;
        clickCell(*view, row("c"), ValueColumn);
        QPointer<QSpinBox> editor = openSpinBox();
        ASSERT_NE(editor, nullptr) << test.name;
        // Selects the whole text first, so the typed digit replaces the 0 instead of being added
        // to it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, "7");
        QTest::keyClick(editor, Qt::Key_Return);
        test.after(*editor);
        // Delivers the late commit and close. Either one reaching an editor the view no longer
        // knows would make Qt warn, which the recorder would catch.
        QApplication::processEvents();
        deleteLaterObjects();
        EXPECT_EQ(warnings.text(), "") << test.name;
        EXPECT_TRUE(editor.isNull()) << test.name;
        // The typed 7 is kept in all three cases, so letting the editor go loses nothing.
        EXPECT_EQ(ints.value(c), 7) << test.name;
        ints.setValue(c, 0);
        // Only the first case leaves "c" out of the tree, since the refill puts it back itself.
        // Adding it on this condition gives every case the same start.
        if (browser->items(c).isEmpty()) {
            browser->addProperty(c);
        }
    }

    // With the row kept, Return commits the typed value and closes the editor.
    QtWarnings warnings;
    clickCell(*view, row("c"), ValueColumn);
    QPointer<QSpinBox> editor = openSpinBox();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "42");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    deleteLaterObjects();
    EXPECT_TRUE(editor.isNull());
    EXPECT_EQ(ints.value(c), 42);
    EXPECT_EQ(row("c")->text(ValueColumn), "42");
    EXPECT_EQ(warnings.text(), "");
}


// An edit that switches rows off while the editor of one of them is open (a setting that makes
// its own row or a group unavailable): the view lets the editor go at once, so a press that comes
// before the editor is deleted (both were queued) finds the view no longer editing.
TEST_F(TreeBrowser, AnEditorWhoseRowIsSwitchedOffIsLetGoThroughTheView)
{
    // The row to press must stay enabled after the switch, as the test expects its editor to open.
    // The last flag chooses whether the old editor is already deleted when that press comes.
    struct Case {
        const char* edited;
        QtProperty* editedProperty;
        QtProperty* switchedOff;
        const char* pressed;
        bool deletedBeforeThePress;
    };
    // The first two cases differ only in whether the deletion comes before the press. In the
    // third, "a" is edited and its group switched off, so the row is disabled through its parent.
    const Case cases[] = {
        {"c", c, c, "group/a", false},
        {"c", c, c, "group/a", true},
        {"group/a", a, group, "c", false},
    };
    const auto cell = [this](const char* path) { return view->indexFromItem(row(path), ValueColumn); };
    // The editor has the focus that the press takes from it.
    QApplication::setActiveWindow(browser.get());
    for (const Case& test : cases) {
        QtWarnings warnings;
        QtProperty* edited = test.editedProperty;
        const int before = ints.value(edited);
        const QMetaObject::Connection switchOff
            = QObject::connect(&ints, &QtIntPropertyManager::valueChanged, view, [&](QtProperty* property) {
                  if (property == edited) {
                      test.switchedOff->setEnabled(false);
                  }
              });
        clickCell(*view, row(test.edited), ValueColumn);
        QPointer<QWidget> editor = view->indexWidget(cell(test.edited));
        ASSERT_NE(editor, nullptr) << test.edited;
        ASSERT_TRUE(editor->hasFocus()) << test.edited;
        QTest::keyClick(editor, Qt::Key_Up);
        QObject::disconnect(switchOff);
        EXPECT_FALSE(row(test.edited)->flags() & Qt::ItemIsEnabled) << test.edited;
        // The cell has no editor any more, although the widget itself may still be waiting for its
        // deletion. Deleting it at once would destroy it in the middle of its own key event.
        EXPECT_EQ(view->indexWidget(cell(test.edited)), nullptr) << test.edited;
        // The view takes the focus back, so the keyboard is not left with a widget about to go.
        EXPECT_TRUE(view->hasFocus()) << test.edited;
        if (test.deletedBeforeThePress) {
            deleteLaterObjects();
        }

        clickCell(*view, row(test.pressed), ValueColumn);
        QWidget* opened = view->indexWidget(cell(test.pressed));
        ASSERT_NE(opened, nullptr) << test.edited;
        EXPECT_TRUE(opened->hasFocus()) << test.edited;
        deleteLaterObjects();
        EXPECT_TRUE(editor.isNull()) << test.edited;
        // One step up and no more: letting the editor go neither lost the value nor wrote it
        // twice.
        EXPECT_EQ(ints.value(edited), before + 1) << test.edited;
        EXPECT_EQ(warnings.text(), "") << test.edited;

        QTest::keyClick(opened, Qt::Key_Escape);
        deleteLaterObjects();
        // Enabled again for the next case, which edits or presses the same rows.
        test.switchedOff->setEnabled(true);
    }
}

// The browser's editItem asks Qt to edit only what it can, as a click does: it keeps an open
// editor, closes one open elsewhere, and opens none on a disabled row or a group.
TEST_F(TreeBrowser, EditItemOpensTheEditorOfAnEnabledValueRowAndKeepsOrReplacesAnOpenOne)
{
    QtWarnings warnings;
    // Asks for the widget of one given cell, so an editor open in another row is not mistaken for
    // it.
    const auto editorOf = [this](const char* path) { return view->indexWidget(view->indexFromItem(row(path), ValueColumn)); };
    browser->editItem(itemOf(c));
    QPointer<QWidget> first = editorOf("c");
    ASSERT_NE(first, nullptr);

    // Asked again, the cell keeps its editor.
    browser->editItem(itemOf(c));
    EXPECT_EQ(editorOf("c"), first);

    // Another row: the open editor is committed and closed, the row's own opens.
    QTest::keyClick(first, Qt::Key_Up);
    browser->editItem(itemOf(a));
    EXPECT_EQ(editorOf("c"), nullptr);
    EXPECT_NE(editorOf("group/a"), nullptr);
    EXPECT_EQ(view->currentItem(), row("group/a"));
    EXPECT_EQ(ints.value(c), 1);

    // A disabled row and a group open nothing.
    b->setEnabled(false);
    browser->editItem(itemOf(b));
    EXPECT_EQ(editorOf("group/b"), nullptr);
    browser->editItem(itemOf(group));
    // A group becomes the current row even though no editor opens for it.
    EXPECT_EQ(view->currentItem(), row("group"));
    deleteLaterObjects();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(warnings.text(), "");
}

} // namespace TreeBrowserTests

// ---- Panel browser ----
// The panel's browser: one object shown at a time, attached and detached in order, re-read on a new
// revision, emptied when the object goes, its managers and factories.

namespace PanelBrowserTests {

using PropertiesTesting::TestObject;
using PropertiesTesting::TestProps;
using Ple::PropertyBrowser;
using Ple::PropertyBrowserObject;

using PropertiesTesting::ValueColumn;

// One int row named after the object.
TestObject::Build oneRow(TestProps& props, const char* name)
{
    // The object runs this when its rows are built, not here, so the properties and the name, both
    // held by reference, have to outlive it. The cast lets an int row edit the unsigned count.
    return [&props, name](TestObject& object) {
        object.addIntProp(nullptr, name, Plm::castToInt(props.changer(props.count)), 0, 100);
    };
}

class Browser : public ::testing::Test {
protected:
    void SetUp() override
    {
        WidgetTesting::ensureTestApp();
        browser = std::make_unique<PropertyBrowser>(nullptr, nullptr);
        browser->resize(400, 300);
        browser->show();
        QApplication::processEvents();
    }

    // The announcements so far.
    std::vector<PropertyBrowserObject*> announced() const
    {
        std::vector<PropertyBrowserObject*> result;
        for (const QList<QVariant>& args : *spy) {
            result.push_back(args.at(0).value<PropertyBrowserObject*>());
        }
        return result;
    }

    QStringList topLevelNames() const
    {
        QStringList names;
        for (QtProperty* property : browser->properties()) {
            names.append(property->propertyName());
        }
        return names;
    }

    // Read by name through Qt's property system. A missing property would also read as false,
    // which is why one test first asserts that it is valid.
    bool editing() const { return browser->property("editing").toBool(); }

    // Declared before the browser and so destroyed after it: the rows read and write these values.
    // The spy comes last and goes first.
    TestProps props;
    std::unique_ptr<PropertyBrowser> browser;
    std::unique_ptr<QSignalSpy> spy = nullptr;
};

TEST_F(Browser, ShowsNoHeaderAndGivesEveryManagerExceptGroupsAndFilesAnEditor)
{
    auto* view = PropertiesTesting::viewOf(*browser);
    EXPECT_FALSE(browser->isHeaderVisible());
    EXPECT_TRUE(view->header()->isHidden());
    EXPECT_FALSE(browser->propertiesWithoutValueMarked());
    // File paths have a manager apart from the strings, so they can go without an in-cell editor
    // while a string keeps its line edit.
    EXPECT_NE(browser->stringManager(), browser->fileManager());

    const struct {
        QtAbstractPropertyManager* manager;
        bool hasEditor;
    } cases[] = {
        {browser->intManager(), true},     {browser->doubleManager(), true}, {browser->stringManager(), true},
        {browser->enumManager(), true},    {browser->boolManager(), true},   {browser->groupManager(), false},
        {browser->fileManager(), false},
    };
    for (const auto& test : cases) {
        QtProperty* property = test.manager->addProperty("row");
        // The browser looks for a factory by the property's manager and gives null when there is
        // none.
        EXPECT_EQ(browser->createEditor(property, view->viewport()) != nullptr, test.hasEditor)
            << test.manager->metaObject()->className();
    }
}

TEST_F(Browser, ShowingAnotherObjectDetachesTheFirstBeforeAttachingTheSecond)
{
    TestObject first(oneRow(props, "first"));
    TestObject second(oneRow(props, "second"));
    spy = std::make_unique<QSignalSpy>(browser.get(), &PropertyBrowser::objectIsBeingEdited);

    browser->setObject(&first);
    EXPECT_EQ(topLevelNames(), QStringList{"first"});
    EXPECT_TRUE(editing());
    EXPECT_EQ(first.browser(), browser.get());

    browser->setObject(&second);
    // The call logs show that the first object was built and detached once and the second only
    // built. The list of announcements holds just the two objects: no null comes between them.
    EXPECT_EQ(first.calls, (std::vector<std::string>{"init", "deinit"}));
    EXPECT_EQ(second.calls, (std::vector<std::string>{"init"}));
    EXPECT_EQ(first.browser(), nullptr);
    EXPECT_EQ(topLevelNames(), QStringList{"second"});
    EXPECT_EQ(announced(), (std::vector<PropertyBrowserObject*>{&first, &second}));

    // The first is no longer watched: its end leaves the second shown.
    {
        // Shown, replaced and then destroyed at the end of the block. If the panel still listened
        // for the end of the object it had let go, it would empty itself here.
        TestObject gone(oneRow(props, "gone"));
        browser->setObject(&gone);
        browser->setObject(&second);
    }
    EXPECT_EQ(browser->object(), &second);
    EXPECT_EQ(topLevelNames(), QStringList{"second"});
}

// The same object is not a reason to skip the work: it is detached and attached again, so changed
// build conditions show in new rows.
TEST_F(Browser, ShowingTheShownObjectAgainRebuildsItsRowsAndAnnouncesItAgain)
{
    TestObject object(oneRow(props, "row"));
    browser->setObject(&object);
    QtProperty* before = browser->properties().value(0);
    spy = std::make_unique<QSignalSpy>(browser.get(), &PropertyBrowser::objectIsBeingEdited);
    browser->setObject(&object);
    EXPECT_EQ(object.calls, (std::vector<std::string>{"init", "deinit", "init"}));
    EXPECT_EQ(topLevelNames(), QStringList{"row"});
    EXPECT_NE(browser->properties().value(0), before);
    EXPECT_EQ(announced(), std::vector<PropertyBrowserObject*>{&object});
}

TEST_F(Browser, EmptyingAnEmptyPanelAnnouncesNothingShownAndKeepsEditingOff)
{
    // The reader turns a missing property into false, so without this check the last expectation
    // would prove nothing.
    ASSERT_TRUE(browser->property("editing").isValid());
    spy = std::make_unique<QSignalSpy>(browser.get(), &PropertyBrowser::objectIsBeingEdited);
    browser->setObject(nullptr);
    EXPECT_EQ(announced(), std::vector<PropertyBrowserObject*>{nullptr});
    EXPECT_FALSE(editing());
}

TEST_F(Browser, AnObjectDestroyedWhileShownEmptiesThePanelWithoutACallIntoIt)
{
    // Records the detach outside the object, which is gone when the panel reacts.
    struct Watched : TestObject {
        Watched(Build build, std::vector<std::string>& log)
            : TestObject(std::move(build))
            , log(log)
        {
        }
        void deinitPropertiesImpl() override { log.push_back("deinit"); }
        std::vector<std::string>& log;
    };
    std::vector<std::string> log;
    auto object = std::make_unique<Watched>(oneRow(props, "row"), log);
    browser->setObject(object.get());
    spy = std::make_unique<QSignalSpy>(browser.get(), &PropertyBrowser::objectIsBeingEdited);
    // Destroys the object while the panel still shows it. The empty log proves that the panel
    // cleaned up by itself instead of calling detach on an object that is going.
    object.reset();

    EXPECT_TRUE(log.empty());
    EXPECT_EQ(browser->object(), nullptr);
    EXPECT_TRUE(browser->properties().isEmpty());
    EXPECT_FALSE(editing());
    EXPECT_EQ(announced(), std::vector<PropertyBrowserObject*>{nullptr});
}

TEST_F(Browser, RefreshReReadsOnANewRevisionAndDropsAnInvalidObject)
{
    browser->refresh(); // nothing shown: nothing to do

    TestObject object(oneRow(props, "row"));
    object.revision = [this] { return boost::make_optional(props.revision()); };
    browser->setObject(&object);
    // The first refresh after showing reads the rows once, since no revision was noted yet. The
    // second finds the same revision and does nothing, and the touch brings a new one: two updates
    // in all.
    browser->refresh();
    browser->refresh();
    props.touch(true);
    browser->refresh();
    EXPECT_EQ(object.calls, (std::vector<std::string>{"init", "update", "update"}));

    // Unlike a destroyed object, an invalid one still exists, so the panel can detach it properly:
    // "deinit" is called before the panel is emptied.
    object.valid = false;
    spy = std::make_unique<QSignalSpy>(browser.get(), &PropertyBrowser::objectIsBeingEdited);
    browser->refresh();
    EXPECT_EQ(object.calls.back(), "deinit");
    EXPECT_EQ(browser->object(), nullptr);
    EXPECT_TRUE(browser->properties().isEmpty());
    EXPECT_FALSE(editing());
    EXPECT_EQ(announced(), std::vector<PropertyBrowserObject*>{nullptr});
}

// Without a revision there is nothing to compare, so refresh leaves the rows alone. The override
// of 9 is in the model, but the row keeps showing the 3 it was built with.
TEST_F(Browser, AnObjectWithoutRevisionsKeepsTheRowsBuiltWhenItWasShown)
{
    TestObject object(oneRow(props, "row"));
    browser->setObject(&object);
    props.count.setOverride(9u);
    browser->refresh();
    EXPECT_EQ(PropertiesTesting::rowNamed(*browser, "row")->text(ValueColumn), "3");
    EXPECT_EQ(object.calls, std::vector<std::string>{"init"});
}

TEST_F(Browser, EmptyingThePanelDeletesTheRowsPropertiesFromItsManagers)
{
    TestObject object(PropertiesTesting::everyRowKind(props));
    // Shown three times in a row, so rows left behind by a rebuild would add up in the managers:
    // 57 instead of 19.
    for (int i = 0; i < 3; ++i) {
        browser->setObject(&object);
    }
    std::vector<QtAbstractPropertyManager*> managers{browser->intManager(),   browser->doubleManager(),
                                                     browser->stringManager(), browser->enumManager(),
                                                     browser->groupManager(),  browser->boolManager(),
                                                     browser->fileManager()};
    int shown = 0;
    for (QtAbstractPropertyManager* manager : managers) {
        shown += static_cast<int>(manager->properties().size());
    }
    // One object's rows: 7 simple rows, 3 groups with 9 components.
    EXPECT_EQ(shown, 19);
    browser->setObject(nullptr);
    for (QtAbstractPropertyManager* manager : managers) {
        EXPECT_TRUE(manager->properties().isEmpty()) << manager->metaObject()->className();
    }
}

TEST_F(Browser, FactoriesGoBeforeManagersEachLastMadeFirst)
{
    std::vector<std::string> order;
    // Notes a name when the object is destroyed. The list is held by reference and is declared in
    // the test, so it is still there when the browser is reset.
    const auto watch = [&order](QObject* object, const char* name) {
        QObject::connect(object, &QObject::destroyed, [&order, name] { order.push_back(name); });
    };
    // A factory deletes its open editors when it goes: they tell the factories' order.
    auto* view = PropertiesTesting::viewOf(*browser);
    const struct {
        QtAbstractPropertyManager* manager;
        const char* editor;
    } editors[] = {{browser->intManager(), "spin box"},   {browser->doubleManager(), "double spin box"},
                   {browser->stringManager(), "line edit"}, {browser->enumManager(), "enum editor"},
                   {browser->boolManager(), "check box"}};
    for (const auto& entry : editors) {
        // The editor is a child of the viewport, but its factory deletes it earlier. Its end can
        // therefore stand for the end of the factory, which the browser does not give out.
        QWidget* editor = browser->createEditor(entry.manager->addProperty("row"), view->viewport());
        ASSERT_NE(editor, nullptr) << entry.editor;
        watch(editor, entry.editor);
    }
    watch(browser->intManager(), "int");
    watch(browser->doubleManager(), "double");
    watch(browser->stringManager(), "string");
    watch(browser->enumManager(), "enum");
    watch(browser->groupManager(), "group");
    watch(browser->boolManager(), "bool");
    watch(browser->fileManager(), "file");

    browser.reset();
    // The editors' names come first, so no manager goes while a factory that may still refer to it
    // is alive. Within each half the order is the reverse of the lists above.
    EXPECT_EQ(order, (std::vector<std::string>{"check box", "enum editor", "line edit", "double spin box", "spin box",
                                               "file", "bool", "group", "enum", "string", "double", "int"}));
}

TEST_F(Browser, PanelHoldsTheBrowserWithoutMargins)
{
    Ple::PropsWnd wnd(nullptr);
    EXPECT_EQ(wnd.objectName(), "PropsWnd");
    ASSERT_NE(wnd.propertyBrowser(), nullptr);
    EXPECT_EQ(wnd.propertyBrowser()->parentWidget(), &wnd);
    // The panel is a widget itself and returns itself here; the browser is its only layout item.
    EXPECT_EQ(wnd.widget(), &wnd);
    EXPECT_EQ(wnd.layout()->contentsMargins(), QMargins());
    EXPECT_EQ(wnd.layout()->count(), 1);

    TestObject object(oneRow(props, "row"));
    object.revision = [this] { return boost::make_optional(props.revision()); };
    wnd.setObject(&object);
    EXPECT_EQ(wnd.propertyBrowser()->object(), &object);
    props.touch(true);
    wnd.refresh();
    EXPECT_EQ(object.calls.back(), "update");
    // The object was declared after the panel and is destroyed first, so it is detached while both
    // still exist.
    wnd.setObject(nullptr);
}

} // namespace PanelBrowserTests

// ---- Property sheet ----
// The rows of every kind over model properties: values shown and written once per edit, in-cell
// editors, rotations, overrides and their revert, link icons, reflections, enumerations, rows
// replaced and deleted.

namespace SheetTests {

using PropertiesTesting::TestObject;
using PropertiesTesting::TestProps;
using Ple::PropertyBrowserObject;
using IconState = QtRefTreePropertyBrowser::IconState;
using Quality = TestProps::Quality;

using PropertiesTesting::ActionColumn;
using PropertiesTesting::LinkColumn;
using PropertiesTesting::ValueColumn;

bool near(const glm::quat& a, const glm::quat& b)
{
    // Compares component by component with a tolerance of 1e-5. A quaternion and its negative are
    // the same rotation but do not count as near here, so expected values need the sign the sheet
    // produces.
    return glm::all(glm::epsilonEqual(glm::vec4(a.x, a.y, a.z, a.w), glm::vec4(b.x, b.y, b.z, b.w), 1e-5f));
}

bool finite(const glm::quat& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

glm::quat rotationOf(float degrees, const glm::vec3& axis)
{
    // The axis has to have length one, as angleAxis does not normalise it. Callers with another
    // axis normalise it first.
    return glm::angleAxis(glm::radians(degrees), axis);
}

// A shown panel; the object shows one row of every kind unless a test builds its own rows, and
// each edit runs the main window's refresh pass, as the editors' propsEdited does.
class Sheet : public ::testing::Test {
protected:
    // Prepares the object but does not show it, so a test can change values, the build function or
    // the hooks before it calls show. Until then the view pointer is null.
    void SetUp() override
    {
        WidgetTesting::ensureTestApp();
        browser = std::make_unique<Ple::PropertyBrowser>(nullptr, nullptr);
        browser->resize(420, 600);
        browser->show();
        object = std::make_unique<TestObject>(PropertiesTesting::everyRowKind(props));
        object->revision = [this] { return boost::make_optional(props.revision()); };
        // Each reported edit leads to a re-read of the rows. Tests that want the shown values to
        // stay as typed set this hook to null.
        object->onEdited = [this] { browser->refresh(); };
    }

    void TearDown() override
    {
        // Detaches first, so the object is neither destroyed while shown nor left with a pointer
        // to a browser that is gone.
        browser->setObject(nullptr);
        object.reset();
        browser.reset();
    }

    void show()
    {
        browser->setObject(object.get());
        QApplication::processEvents();
        view = PropertiesTesting::viewOf(*browser);
    }

    QtProperty* property(const char* path) const { return PropertiesTesting::propertyNamed(*browser, path); }
    QTreeWidgetItem* row(const char* path) const { return PropertiesTesting::rowNamed(*browser, path); }
    // Serves the rows of the double manager only, which includes the components of vectors and
    // rotations.
    double shown(const char* path) const { return browser->doubleManager()->value(property(path)); }
    // Sets a number as its editor would.
    void type(const char* path, double value) { browser->doubleManager()->setValue(property(path), value); }

    // Opens the value editor of the row with a click and returns it.
    template <class Editor>
    Editor* open(const char* path)
    {
        // Needs show to have run. It returns the first editor of that type anywhere in the view,
        // so an earlier one of the same type has to be closed first.
        PropertiesTesting::clickCell(*view, row(path), ValueColumn);
        return view->findChild<Editor*>();
    }

    // Closes the open editor as a click elsewhere in the window does.
    void closeEditor(QWidget* editor)
    {
        delete editor;
        QApplication::processEvents();
    }

    TestProps props;
    std::unique_ptr<Ple::PropertyBrowser> browser;
    std::unique_ptr<TestObject> object;
    QtRefPropertyEditorView* view = nullptr;
};

TEST_F(Sheet, EveryRowKindShowsTheModelsValue)
{
    // An override marks its row as modified while a changed default does not. That is why quality
    // is modified below, and why the rotation can be given a value without a mark.
    props.quality.setOverride(Quality::High);
    props.rotation.setDefault(rotationOf(90.0f, glm::vec3(0.0f, 0.0f, 1.0f)));
    show();
    const struct {
        const char* path;
        QString text;
    } cases[] = {
        {"count", "3"},     {"size", "1.500"},   {"visible", "True"},  {"title", "spark"},
        {"texture", "textures/spark.png"},       {"quality", "high"},  {"origin/x", "0.50"},
        {"origin/y", "0.50"}, {"color/x", "1.000"}, {"color/y", "0.500"}, {"color/z", "0.250"},
        {"rotation/axis x", "0.00"}, {"rotation/axis y", "0.00"}, {"rotation/axis z", "1.00"},
        {"rotation/angle", "90.00"}, {"shared", "2.00"},
    };
    for (const auto& test : cases) {
        ASSERT_NE(row(test.path), nullptr) << test.path;
        EXPECT_EQ(row(test.path)->text(ValueColumn), test.text) << test.path;
    }
    for (const char* group : {"origin", "color", "rotation"}) {
        EXPECT_FALSE(property(group)->hasValue()) << group;
        EXPECT_EQ(browser->iconState(property(group)).visible, true) << group;
    }
    EXPECT_TRUE(property("quality")->isModified());
    EXPECT_FALSE(property("size")->isModified());
    // Count was built without a link icon and size with one. A shown icon with the number 0 means
    // not linked.
    EXPECT_FALSE(browser->iconState(property("count")).visible);
    EXPECT_EQ(browser->iconState(property("size")).enabled, 0);
    // Building the rows sets every shown value, and none of that may come back as a write or an
    // edit.
    EXPECT_EQ(props.writes, 0);
    EXPECT_EQ(object->edits, 0);
}

TEST_F(Sheet, AUserEditThroughTheTreeWritesTheModelOnceAndReportsOneEdit)
{
    show();
    struct Case {
        const char* path;
        std::function<void()> edit;
        std::function<bool()> written;
    };
    // The steps can be followed by hand: size goes from 1.5 to 2.5. The step down on the 0.5 of
    // "color/y" stops at the lower end of its range, giving (1, 0, 0.25). The rotation starts as
    // axis z with angle 0 and becomes one degree about z.
    const Case cases[] = {
        {"count", [&] { QTest::keyClick(open<QSpinBox>("count"), Qt::Key_Up); },
         [&] { return props.count.value() == 4u; }},
        {"size", [&] { QTest::keyClick(open<QDoubleSpinBox>("size"), Qt::Key_Up); },
         [&] { return props.size.value() == 2.5f; }},
        {"visible", [&] { QTest::mouseClick(open<QtBoolEdit>("visible")->findChild<QCheckBox*>(), Qt::LeftButton); },
         [&] { return props.visible.value() == false; }},
        {"title",
         [&] {
             auto* edit = open<QLineEdit>("title");
             edit->selectAll();
             QTest::keyClicks(edit, "fire");
             QTest::keyClick(edit, Qt::Key_Return);
         },
         [&] { return props.title.value() == "fire"; }},
        // The list's value, never the index.
        {"quality", [&] { QTest::keyClick(open<QComboBox>("quality"), Qt::Key_Down); },
         [&] { return props.quality.value() == Quality::High; }},
        // One component: the whole vector in one write.
        {"color/y", [&] { QTest::keyClick(open<QDoubleSpinBox>("color/y"), Qt::Key_Down); },
         [&] { return props.color.value() == glm::vec3(1.0f, 0.0f, 0.25f); }},
        {"rotation/angle", [&] { QTest::keyClick(open<QDoubleSpinBox>("rotation/angle"), Qt::Key_Up); },
         [&] { return near(props.rotation.value(), rotationOf(1.0f, glm::vec3(0.0f, 0.0f, 1.0f))); }},
    };
    for (const Case& test : cases) {
        // All cases run on the same shown object, so the counts are compared with those from just
        // before the edit.
        const int writes = props.writes;
        const int edits = object->edits;
        test.edit();
        EXPECT_TRUE(test.written()) << test.path;
        EXPECT_EQ(props.writes, writes + 1) << test.path;
        EXPECT_EQ(object->edits, edits + 1) << test.path;
        // Closes what the edit left open. Size, "color/y" and "rotation/angle" all use a double
        // spin box, so a leftover one would be found by the next open call instead of the new one.
        for (QWidget* editor : view->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (editor->isVisible() && editor != view->viewport()) {
                closeEditor(editor);
            }
        }
    }
    // The group of a component carries the mark, not the component.
    EXPECT_TRUE(property("color")->isModified());
    EXPECT_FALSE(property("color/y")->isModified());
    EXPECT_TRUE(property("count")->isModified());
}

// Opened by keys, every in-cell editor takes the keys and a screen reader hears the row's name,
// never a check box's "True" or the value a field holds; a list (a combo box) is labelled by the
// row's name and named by its value, as this platform's readers hear a combo box.
TEST_F(Sheet, EveryInCellEditorOpenedByKeysHasTheFocusAndTheNameOfItsRow)
{
    show();
    browser->window()->activateWindow();
    QApplication::setActiveWindow(browser->window());
    for (const char* path : {"count", "size", "visible", "title", "quality", "origin/x", "color/y", "rotation/angle",
                             "shared"}) {
        SCOPED_TRACE(path);
        ASSERT_NE(row(path), nullptr);
        view->setFocus(Qt::OtherFocusReason);
        // Starts on the name cell, from which Return moves to the value and opens its editor.
        view->setCurrentItem(row(path), 0);
        QTest::keyClick(view, Qt::Key_Return);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_NE(focus, view) << "Return opened the editor and gave it the focus";
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(focus);
        ASSERT_NE(iface, nullptr);
        if (iface->role() == QAccessible::ComboBox) {
            EXPECT_EQ(WidgetTesting::labelOf(iface), property(path)->propertyName());
            EXPECT_EQ(iface->text(QAccessible::Name), iface->text(QAccessible::Value));
        } else {
            EXPECT_EQ(iface->text(QAccessible::Name), property(path)->propertyName());
        }
        // Escape closes the editor, and the deletion is carried out at once so that the next row
        // starts without one.
        QTest::keyClick(focus, Qt::Key_Escape);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The enumeration's editor, opened by Return: it shows the row's value, and its list is named by
// the row.
TEST_F(Sheet, TheEnumerationEditorShowsItsValueAndItsListIsNamedByItsRow)
{
    // High is not the first entry. An editor that filled its list but did not select the row's
    // value would show the first one and fail below.
    props.quality.setOverride(Quality::High);
    show();
    browser->window()->activateWindow();
    QApplication::setActiveWindow(browser->window());
    view->setFocus(Qt::OtherFocusReason);
    view->setCurrentItem(row("quality"), 0);
    QTest::keyClick(view, Qt::Key_Return);
    auto* combo = qobject_cast<QComboBox*>(QApplication::focusWidget());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), row("quality")->text(ValueColumn));
    EXPECT_NE(combo->currentIndex(), 0) << "a value other than the first";
    // The drop-down list is an accessible object apart from the combo box, so it needs a name of
    // its own.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(combo->view());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), property("quality")->propertyName());
    QTest::keyClick(combo, Qt::Key_Escape);
    QApplication::processEvents();
}

// Arrows on the check box of a row leave the focus in the tree: the tree moves between its rows.
TEST_F(Sheet, ArrowsOnTheCheckBoxOfARowKeepTheFocusInTheTree)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    browser->setParent(&window);
    column->addWidget(browser.get());
    // Gives the focus somewhere to go outside the tree. Without a second widget in the window, an
    // arrow that moved the focus away might go unnoticed.
    column->addWidget(new QPushButton(QStringLiteral("After"), &window));
    window.show();
    show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    for (const Qt::Key arrow : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left}) {
        SCOPED_TRACE(QKeySequence(arrow).toString().toStdString());
        view->setFocus(Qt::OtherFocusReason);
        view->setCurrentItem(row("visible"), 0);
        QTest::keyClick(view, Qt::Key_Return);
        auto* box = qobject_cast<QCheckBox*>(QApplication::focusWidget());
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, arrow);
        QApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        // The view itself and an editor inside it both count as the tree, since an arrow may leave
        // the editor open or close it.
        EXPECT_TRUE(focus && (focus == view || view->isAncestorOf(focus)))
            << "the focus went to " << (focus ? focus->metaObject()->className() : "nothing");
        if (focus && focus != view) {
            QTest::keyClick(focus, Qt::Key_Escape);
        }
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The window is destroyed at the end of this function and would delete its children. The
    // fixture owns the browser, so it is taken out first.
    browser->setParent(nullptr);
}

TEST_F(Sheet, AFilePathIsStoredWithForwardSlashesAndAStoredPathIsShownAsStored)
{
    // A stored path is shown as it is, backslashes included, and showing it does not rewrite it.
    // Only a path set through the row is converted.
    props.texture.setDefault("old\\style.png");
    show();
    EXPECT_EQ(row("texture")->text(ValueColumn), "old\\style.png");
    // The texture picker sets the file manager's value.
    browser->fileManager()->setValue(property("texture"), "textures\\fx\\glow.png");
    EXPECT_EQ(props.texture.value(), "textures/fx/glow.png");
    EXPECT_EQ(row("texture")->text(ValueColumn), "textures/fx/glow.png");
    EXPECT_EQ(object->edits, 1);
}

TEST_F(Sheet, AFloatIsNarrowedOnceAndAReReadWritesNothing)
{
    show();
    // 0.1 becomes the nearest float, and that float read back as a double is not exactly 0.1. The
    // re-read therefore changes the shown number, and taking that for a user edit would write the
    // model a second time.
    type("size", 0.1);
    EXPECT_EQ(props.size.value(), 0.1f);
    EXPECT_EQ(object->edits, 1);
    // The model changes elsewhere; the re-read after the new revision shows it and writes nothing.
    props.size.edit(7.0f);
    browser->refresh();
    EXPECT_EQ(shown("size"), 7.0);
    // The one write is that of the typed value. The change made directly on the model is not
    // counted, and the re-read added none.
    EXPECT_EQ(props.writes, 1);
    EXPECT_EQ(object->edits, 1);
}

TEST_F(Sheet, RotationShowsAxisAndDegreesAndAnAxisEditKeepsTheAngle)
{
    show();
    // Identity: axis z, angle 0.
    EXPECT_EQ(shown("rotation/axis z"), 1.0);
    EXPECT_EQ(shown("rotation/angle"), 0.0);

    // The first argument is w. With w about 0.7071 the half angle is 45 degrees, so the rows show
    // 90 degrees, and the rest of the quaternion points along z.
    props.rotation.edit(glm::quat(0.70710677f, 0.0f, 0.0f, 0.70710677f));
    browser->refresh();
    EXPECT_NEAR(shown("rotation/axis z"), 1.0, 1e-6);
    EXPECT_NEAR(shown("rotation/angle"), 90.0, 1e-4);

    // The axis is normalised.
    type("rotation/axis z", 2.0);
    EXPECT_TRUE(near(props.rotation.value(), glm::quat(0.70710677f, 0.0f, 0.0f, 0.70710677f)));
    EXPECT_NEAR(shown("rotation/axis z"), 1.0, 1e-6) << "re-read after the edit";
    // An edit of "axis x" turns the same 90 degrees about the new axis.
    type("rotation/axis x", 2.0);
    EXPECT_TRUE(near(props.rotation.value(), rotationOf(90.0f, glm::normalize(glm::vec3(2.0f, 0.0f, 1.0f)))));
}

TEST_F(Sheet, AnAxisOfLengthZeroOrTooLongForFloatsNeverStoresANonFiniteRotation)
{
    props.rotation.setDefault(rotationOf(90.0f, glm::vec3(0.0f, 0.0f, 1.0f)));
    // No re-read between the edits: the components stay as typed.
    object->onEdited = nullptr;
    show();
    const glm::quat before = props.rotation.value();
    // The axis is now (0, 0, 0) and has no direction. Dividing by its length would give values
    // that are not numbers, so nothing is written and the old rotation stays.
    type("rotation/axis z", 0.0);
    EXPECT_EQ(props.rotation.value(), before);
    EXPECT_EQ(props.writes, 0);

    // Components beyond the float square root: the direction survives.
    type("rotation/axis x", 3e38);
    type("rotation/axis y", 3e38);
    EXPECT_TRUE(finite(props.rotation.value()));
    EXPECT_TRUE(near(props.rotation.value(), rotationOf(90.0f, glm::normalize(glm::vec3(1.0f, 1.0f, 0.0f)))));
}

TEST_F(Sheet, ACompoundRowWithARangeWithoutZeroIsBuiltWithoutWritingTheModel)
{
    // The range from 1 to 2 leaves out the 0 a new double property starts with, so setting the
    // range already moves the shown component. That change while the row is being built must not
    // reach the model, where 1.5 has to stay.
    props.color.setDefault(glm::vec3(1.5f));
    object->build = [this](TestObject& o) {
        o.addVec3Prop(nullptr, "color", props.changer(props.color), false, glm::vec3(1.0f), glm::vec3(2.0f), 2);
    };
    show();
    EXPECT_EQ(props.writes, 0);
    EXPECT_EQ(object->edits, 0);
    EXPECT_EQ(props.color.value(), glm::vec3(1.5f));
    EXPECT_EQ(shown("color/x"), 1.5);
    EXPECT_FALSE(property("color")->isModified());
}

TEST_F(Sheet, AChangeHandlerThatAddsRowsAndSetsShownValuesCausesNoFurtherEdit)
{
    // No re-read after the edit: the shown values stay as the handler set them.
    object->onEdited = nullptr;
    show();
    int handled = 0;
    // The handler does what an editor may do in reaction to an edit: set other shown values, add a
    // row, re-read a row and switch one off. Each of these changes a property, and none of them
    // may count as the user's.
    object->setPropChangedHandler(property("count"), [&] {
        ++handled;
        object->setEnumPropValue(property("quality"), static_cast<int>(Quality::Low));
        object->setBoolPropValue(property("visible"), false);
        object->setPropDescription(property("title"), "A title");
        object->addIntProp(nullptr, "extra", Plm::castToInt(props.changer(props.count)), 0, 10);
        object->updateProp(property("size"));
        // An editor's own flag change inside its handler: still no user edit.
        property("size")->setEnabled(false);
    });
    browser->intManager()->setValue(property("count"), 5);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(object->edits, 1);
    EXPECT_EQ(props.writes, 1);
    // The setters changed only what is shown: the list stands at its first entry and the check box
    // is off, while the model still holds Mid and true.
    EXPECT_EQ(browser->enumManager()->value(property("quality")), 0);
    EXPECT_FALSE(browser->boolManager()->value(property("visible")));
    EXPECT_EQ(props.visible.value(), true);
    EXPECT_EQ(props.quality.value(), Quality::Mid);
    EXPECT_EQ(property("title")->descriptionToolTip(), "A title");
    EXPECT_NE(property("extra"), nullptr);
}

TEST_F(Sheet, UpdatePropReReadsOneRowWithoutWritingBack)
{
    show();
    // Changes the model without an edit through the row, so the row shows the old value until it
    // is re-read. The write count stays at 0 because it counts writes made by the rows.
    props.size.setOverride(7.0f);
    object->updateProp(property("size"));
    EXPECT_EQ(shown("size"), 7.0);
    EXPECT_EQ(props.writes, 0);
    EXPECT_EQ(object->edits, 0);
}

TEST_F(Sheet, TheRevertButtonDropsAnOverrideOnceAndDoesNothingWithoutOne)
{
    props.size.setOverride(4.0f);
    show();
    int handled = 0;
    object->setPropChangedHandler(property("size"), [&] { ++handled; });
    ASSERT_TRUE(property("size")->isModified());

    PropertiesTesting::clickCell(*view, row("title"), ActionColumn);
    EXPECT_EQ(object->edits, 0) << "no override: nothing";

    // The override of 4 is dropped, and the row goes back to the default of 1.5. This counts as
    // one edit and runs the row's change handler once.
    PropertiesTesting::clickCell(*view, row("size"), ActionColumn);
    EXPECT_FALSE(props.size.hasOverride());
    EXPECT_FALSE(property("size")->isModified());
    EXPECT_EQ(shown("size"), 1.5);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(object->edits, 1);

    // A vector's revert button sits on its group.
    type("origin/x", 0.25);
    PropertiesTesting::clickCell(*view, row("origin"), ActionColumn);
    EXPECT_FALSE(props.origin.hasOverride());
    EXPECT_EQ(shown("origin/x"), 0.5);
    EXPECT_FALSE(property("origin")->isModified());
}

TEST_F(Sheet, AnOverrideGoneElsewhereShowsTheDefaultButKeepsTheMarkUntilTheRowsAreBuiltAgain)
{
    props.size.setOverride(4.0f);
    show();
    props.size.edit(boost::none); // as an undo does
    // The re-read renews the value but not the modified mark, so the row shows 1.5 and still looks
    // modified. Clicking revert then finds no override and reports no edit; building the rows
    // again takes the mark from the model.
    browser->refresh();
    EXPECT_EQ(shown("size"), 1.5);
    EXPECT_TRUE(property("size")->isModified());
    PropertiesTesting::clickCell(*view, row("size"), ActionColumn);
    EXPECT_EQ(object->edits, 0);
    browser->setObject(object.get());
    EXPECT_FALSE(property("size")->isModified());
}

TEST_F(Sheet, TheLinkIconTogglesTheExternalFlagAndTheRowFollowsIt)
{
    show();
    int handled = 0;
    object->setPropChangedHandler(property("size"), [&] { ++handled; });
    // Linking disables the row, since its value now comes from outside. It counts as an edit but
    // does not run the row's change handler, as the value itself was not changed here.
    PropertiesTesting::clickCell(*view, row("size"), LinkColumn);
    EXPECT_TRUE(props.size.isExternal());
    EXPECT_EQ(browser->iconState(property("size")).enabled, 1);
    EXPECT_FALSE(property("size")->isEnabled());
    EXPECT_FALSE(row("size")->flags() & Qt::ItemIsEnabled);
    EXPECT_FALSE(property("size")->isModified());
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(object->edits, 1);

    // The row is disabled at this point, yet its link icon still takes the click. Otherwise a
    // linked value could not be unlinked from the sheet.
    PropertiesTesting::clickCell(*view, row("size"), LinkColumn);
    EXPECT_FALSE(props.size.isExternal());
    EXPECT_EQ(browser->iconState(property("size")).enabled, 0);
    EXPECT_TRUE(property("size")->isEnabled());
    EXPECT_EQ(object->edits, 2);

    // A compound value's icon is on its group; its components follow the group.
    PropertiesTesting::clickCell(*view, row("color"), LinkColumn);
    EXPECT_TRUE(props.color.isExternal());
    EXPECT_FALSE(row("color/x")->flags() & Qt::ItemIsEnabled);
    // A row without a link icon: nothing.
    PropertiesTesting::clickCell(*view, row("count"), LinkColumn);
    // Size on, size off and color on make three; the click on count added none.
    EXPECT_EQ(object->edits, 3);
}

TEST_F(Sheet, AnExternalValueShowsItsRowDisabledWithTheConnectedIcon)
{
    props.size.setExternal(true);
    show();
    EXPECT_EQ(browser->iconState(property("size")).enabled, 1);
    EXPECT_FALSE(property("size")->isEnabled());
}

TEST_F(Sheet, InAReflectionSharedValuesAreReadOnlyAndLinkIconsDoNothing)
{
    // Set before the object is shown, because the rows decide while they are built whether they
    // are read-only.
    object->reflection = true;
    object->build = [this](TestObject& o) {
        PropertiesTesting::everyRowKind(props)(o);
        o.addVec2Prop(nullptr, "anchor", props.changer(props.anchor), false, glm::vec2(-1.0f), glm::vec2(1.0f), 2);
        o.addFloatProp(nullptr, "linked shared", props.changer(props.shared), true, 0.0f, 10.0f, 2);
    };
    show();
    // Size is not shared and stays editable, while both rows over the shared value are disabled,
    // with or without a link icon.
    EXPECT_FALSE(property("shared")->isEnabled());
    EXPECT_TRUE(property("size")->isEnabled());
    EXPECT_FALSE(property("linked shared")->isEnabled());
    // The group keeps its flag, its components are read-only.
    EXPECT_TRUE(property("anchor")->isEnabled());
    EXPECT_FALSE(property("anchor/x")->isEnabled());

    PropertiesTesting::clickCell(*view, row("size"), LinkColumn);
    EXPECT_FALSE(props.size.isExternal());
    EXPECT_EQ(object->edits, 0);
}

TEST_F(Sheet, RowsAreReReadOncePerNewRevisionOnly)
{
    show();
    // Counts the re-reads in the object's log of calls; building the rows is logged as "init" and
    // does not count.
    const auto updates = [&] { return std::count(object->calls.begin(), object->calls.end(), "update"); };
    browser->refresh();
    browser->refresh();
    EXPECT_EQ(updates(), 1);
    props.touch(true);
    browser->refresh();
    browser->refresh();
    EXPECT_EQ(updates(), 2);
    // Shown again with the same revision: built, not re-read.
    browser->setObject(nullptr);
    browser->setObject(object.get());
    browser->refresh();
    EXPECT_EQ(updates(), 2);
    // Without revisions: never.
    object->revision = nullptr;
    props.touch(true);
    browser->refresh();
    EXPECT_EQ(updates(), 2);
}

TEST_F(Sheet, AnEnumerationShowsTheFirstEntryOfAValueAndIgnoresValuesNotListed)
{
    // 40 is not in the list below, so the row falls back to the first entry when it is built.
    props.quality.setDefault(static_cast<Quality>(40));
    object->build = [this](TestObject& o) {
        // The value 10 stands in the list twice, at index 0 and index 2. Looking it up must give
        // index 0.
        const std::vector<PropertyBrowserObject::EnumItem> items{{10, "low"}, {20, "mid"}, {10, "low again"}};
        o.addEnumProp(nullptr, "quality", Plm::castToInt(props.changer(props.quality)), items);
    };
    show();
    QtProperty* quality = property("quality");
    EXPECT_EQ(browser->enumManager()->value(quality), 0);
    browser->enumManager()->setValue(quality, 1);
    props.quality.edit(static_cast<Quality>(40));
    browser->refresh();
    EXPECT_EQ(browser->enumManager()->value(quality), 1) << "a value not listed keeps the shown entry";
    props.quality.edit(Quality::Low);
    browser->refresh();
    EXPECT_EQ(browser->enumManager()->value(quality), 0) << "the first entry of a repeated value";

    // Takes a value and not an index: 20 is found at index 1, while 99 is not in the list and
    // leaves the shown entry alone.
    object->setEnumPropValue(quality, 20);
    EXPECT_EQ(browser->enumManager()->value(quality), 1);
    object->setEnumPropValue(quality, 99);
    EXPECT_EQ(browser->enumManager()->value(quality), 1);
    object->setEnumPropValue(property("count"), 20); // not an enumeration
    EXPECT_EQ(browser->intManager()->value(property("count")), 0);
}

TEST_F(Sheet, AnEnumerationReaderWritesNothingForAnIndexOutsideItsList)
{
    show();
    QtProperty* extra = browser->enumManager()->addProperty("extra");
    browser->enumManager()->setEnumNames(extra, {"low", "mid", "high"});
    // The property has three names but the reader below gets only two values. Index 2 can
    // therefore be shown but has no value to stand for it, and applying it writes nothing; index 0
    // gives 10, which is Low.
    browser->enumManager()->setValue(extra, 2);
    PropertyBrowserObject::SheetPropTyped<int> row(browser.get(), nullptr, extra, extra,
                                                  Plm::castToInt(props.changer(props.quality)),
                                                  std::make_unique<PropertyBrowserObject::SheetPropEnumReader>(
                                                      std::vector<int>{10, 20}));
    row.applyValue();
    EXPECT_EQ(props.writes, 0);
    browser->enumManager()->setValue(extra, 0);
    row.applyValue();
    EXPECT_EQ(props.quality.value(), Quality::Low);
}

TEST_F(Sheet, ARowStoredUnderAKeyReplacesAndDestroysTheEarlierOne)
{
    show();
    QtProperty* count = property("count");
    bool firstGone = false;
    // Stands in for a model value and reports its own destruction through the flag. The row owns
    // it, so the flag tells when the row is gone; the flag has to outlive the row.
    struct Watched : Plm::PropChanger<int> {
        explicit Watched(bool* gone)
            : gone(gone)
        {
        }
        ~Watched() override { *gone = true; }
        bool hasOverride() const override { return false; }
        void resetOverride() override {}
        bool isShared() const override { return false; }
        bool isExternal() const override { return false; }
        void setExternal(bool) override {}
        const int* value() const override { return &v; }
        void setOverride(const int& value) override { v = value; }
        bool* gone;
        int v = 42;
    };
    using Row = PropertyBrowserObject::SheetPropTyped<int>;
    // Count already has a row from the build, and this one takes its place under the same key. The
    // new row shows its 42 at once, without counting as an edit.
    object->addSheetProp(count, std::make_unique<Row>(browser.get(), nullptr, count, count,
                                                      std::make_unique<Watched>(&firstGone),
                                                      std::make_unique<PropertyBrowserObject::SheetPropReader<int>>()));
    EXPECT_EQ(browser->intManager()->value(count), 42);
    EXPECT_FALSE(firstGone);
    bool secondGone = false;
    object->addSheetProp(count, std::make_unique<Row>(browser.get(), nullptr, count, count,
                                                      std::make_unique<Watched>(&secondGone),
                                                      std::make_unique<PropertyBrowserObject::SheetPropReader<int>>()));
    // Only the replaced row is destroyed, and its changer with it; the new one lives on as the row
    // of count.
    EXPECT_TRUE(firstGone);
    EXPECT_FALSE(secondGone);
    EXPECT_EQ(object->edits, 0);
    // Drops the row while its flag still exists. The fixture's own detaching runs after this
    // function has ended, when the flag would be gone.
    browser->setObject(nullptr);
    EXPECT_TRUE(secondGone);
}

TEST_F(Sheet, DeletingAGroupDropsItsRowAndTheRowsOfItsComponents)
{
    show();
    // Fetched before the group is deleted, since afterwards the path leads nowhere. Reporting a
    // change for it then finds no row, so nothing is written.
    QtProperty* x = property("color/x");
    object->deleteProp(property("color"));
    EXPECT_EQ(property("color"), nullptr);
    object->onPropertyChanged(x);
    EXPECT_EQ(object->edits, 0);
    EXPECT_EQ(props.writes, 0);

    // removeRowsOf takes the components out of their group and drops their rows.
    QtProperty* origin = property("origin");
    QtProperty* originX = property("origin/x");
    // The group itself stays in the tree, now empty. A change reported for its former component
    // and a click on its link cell both lead to no edit.
    object->removeRowsOf(origin);
    EXPECT_TRUE(origin->subProperties().isEmpty());
    object->onPropertyChanged(originX);
    PropertiesTesting::clickCell(*view, row("origin"), LinkColumn);
    EXPECT_EQ(object->edits, 0);
}

TEST_F(Sheet, DeletingNoPropertyOnlyDropsTheRowsNoLongerShown)
{
    show();
    QtProperty* count = property("count");
    // Takes the property out through the browser, behind the object's back, so the object still
    // has a row for it. The call with null makes the object drop such rows and keep the others.
    browser->removeProperty(count);
    object->deleteProp(nullptr);
    object->onPropertyChanged(count);
    EXPECT_EQ(object->edits, 0) << "the row of a property taken out of the browser is gone";
    EXPECT_EQ(props.writes, 0);
    type("size", 2.5);
    EXPECT_EQ(object->edits, 1) << "the shown rows stay";
}

TEST_F(Sheet, ACustomRowShowsItsValueThroughTheEditorsCallbacks)
{
    int applied = 0;
    int updated = 0;
    props.size.setOverride(3.0f);
    object->build = [&](TestObject& o) {
        // The sheet does not know how to show this value. It calls the second callback to show it
        // and the first to write it, and handles the override and its mark itself.
        o.addCustomProp(nullptr, "area", props.changer(props.size), [&] { ++applied; }, [&] { ++updated; });
    };
    show();
    // Building the row shows its value once through the callback.
    EXPECT_EQ(updated, 1);
    EXPECT_TRUE(property("area")->isModified());
    EXPECT_FALSE(property("area")->hasValue());

    // A change of the row made outside the guard is an edit: the apply callback writes it.
    property("area")->setStatusTip("painted in the preview");
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(object->edits, 1);

    PropertiesTesting::clickCell(*view, row("area"), ActionColumn);
    EXPECT_FALSE(props.size.hasOverride());
    EXPECT_EQ(object->edits, 2);
    // A lower bound only: the revert has to show the value again, and the refresh after the edit
    // may do so once more.
    EXPECT_GE(updated, 2);
}

TEST_F(Sheet, WithoutAProjectThePreviewUsesNeitherRenderer)
{
    show();
    EXPECT_FALSE(object->previewUsesGpu33());
    EXPECT_FALSE(object->previewUsesPsbin());
}

TEST_F(Sheet, DetachingDropsTheRowsAndStopsListeningToTheManagers)
{
    show();
    QtProperty* count = property("count");
    // Called on the object directly instead of through the browser. From here on a change in the
    // manager no longer reaches the object, so the 50 set below is not an edit.
    object->deinitProperties();
    EXPECT_EQ(object->browser(), nullptr);
    browser->intManager()->setValue(count, 50);
    EXPECT_EQ(object->edits, 0);
    object->deinitProperties(); // not attached: nothing
    // The second call returns without doing the work again, so the log holds a single "deinit".
    EXPECT_EQ(std::count(object->calls.begin(), object->calls.end(), "deinit"), 1);
    browser->setObject(nullptr);
}

} // namespace SheetTests

} // namespace

/*
 * Drives a shown property tree with clicks, keys, resizes and focus changes and checks what comes
 * of it: cell texts, icons, pixels, open editors and emitted signals. The fixture builds the same
 * small tree anew for every test, so a test may remove, disable or recolour rows without affecting
 * the next. Properties are changed through their managers and setters and read back from the rows
 * of the view, which covers the path from property to cell. An editor closed by the view is gone
 * only once deferred deletes are delivered, so tests that expect this flush them first.
 */
#include "common/properties/testing/properties_testing.h"
#include "common/properties/tree/qtpropertyeditordelegate.h"
#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/properties/tree/qtreftreepropertybrowser.h"
#include "common/widgets/testing/widget_testing.h"

#include "property_browser/qtbrowseritem.h"
#include "property_browser/qtgrouppropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtspinboxfactory.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidgetItem>

namespace {

using PropertiesTesting::clickCell;
using PropertiesTesting::rowNamed;
using PropertiesTesting::viewOf;
using IconState = QtRefTreePropertyBrowser::IconState;

constexpr int NameColumn = 0;
using PropertiesTesting::ActionColumn;
using PropertiesTesting::LinkColumn;
using PropertiesTesting::ValueColumn;

// The image of an icon as the tree shows it, for comparing icons.
QImage imageOf(const QIcon& icon)
{
    // A null icon becomes a null image, and two null images compare equal, so an empty QImage in a
    // test table means that the cell must show no icon. QIcon has no comparison of its own, hence
    // the detour through pixels at a fixed size.
    return icon.isNull() ? QImage() : icon.pixmap(16, 16).toImage();
}

// A missing resource gives a null image, which would match a cell without an icon. The tests
// therefore assert that the result is not null before they compare with it.
QImage resourceImage(const char* name)
{
    return imageOf(QIcon(QStringLiteral(":/editor/images/") + name));
}

void deleteLaterObjects()
{
    // Processing events outside an event loop leaves deferred deletes pending; they have to be
    // asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A shown tree: a group "group" over the int rows "a" and "b", then the int row "c"; int rows
// get spin boxes.
class TreeBrowser : public ::testing::Test {
protected:
    // The application must exist before the first widget, so the browser is created here and not
    // as a plain member. The group manager gets no factory, so "group" can have no editor.
    void SetUp() override
    {
        WidgetTesting::ensureTestApp();
        browser = std::make_unique<QtRefTreePropertyBrowser>();
        browser->setFactoryForManager(&ints, &spinBoxes);
        group = groups.addProperty("group");
        a = ints.addProperty("a");
        b = ints.addProperty("b");
        c = ints.addProperty("c");
        // Differs from the manager's default of 0, so a cell or spin box that shows 5 must have
        // read the property.
        ints.setValue(a, 5);
        group->addSubProperty(a);
        group->addSubProperty(b);
        browser->addProperty(group);
        browser->addProperty(c);
        browser->resize(400, 300);
        browser->show();
        // Delivers the pending show and resize events, so that tests read the column widths and
        // row rectangles of the laid-out window.
        QApplication::processEvents();
        view = viewOf(*browser);
    }

    QTreeWidgetItem* row(const char* path) const { return rowNamed(*browser, path); }
    // Gives null for a property without a row, where indexing the empty list would not be allowed.
    QtBrowserItem* itemOf(QtProperty* property) const { return browser->items(property).value(0); }
    // The open spin box, if any.
    QSpinBox* openSpinBox() const { return view->findChild<QSpinBox*>(); }

    // Members are destroyed in reverse order, so the browser goes before the factory and before
    // the managers, which own the properties its rows refer to.
    QtIntPropertyManager ints;
    QtGroupPropertyManager groups;
    QtSpinBoxFactory spinBoxes;
    std::unique_ptr<QtRefTreePropertyBrowser> browser;
    QtRefPropertyEditorView* view = nullptr;
    QtProperty* group = nullptr;
    QtProperty* a = nullptr;
    QtProperty* b = nullptr;
    QtProperty* c = nullptr;
};

TEST_F(TreeBrowser, RowsShowNameValueAndTextsOfTheirProperty)
{
    ASSERT_EQ(view->objectName(), "PropertyEditorView");
    EXPECT_EQ(view->columnCount(), 4);
    EXPECT_EQ(view->headerItem()->text(NameColumn), "Property");
    EXPECT_EQ(view->headerItem()->text(ValueColumn), "Value");
    EXPECT_TRUE(view->headerItem()->text(ActionColumn).isEmpty());
    EXPECT_TRUE(view->headerItem()->text(LinkColumn).isEmpty());

    ASSERT_NE(row("group/a"), nullptr);
    EXPECT_EQ(row("group/a")->text(ValueColumn), "5");
    EXPECT_EQ(row("group/a")->toolTip(NameColumn), "a");
    EXPECT_TRUE(row("group")->text(ValueColumn).isEmpty());
    EXPECT_TRUE(row("group")->isExpanded());

    // The name's tool tip is the property name until a description is set; the tool tip of the
    // value cell follows the value text.
    a->setDescriptionToolTip("The a value");
    ints.setValue(a, 7);
    EXPECT_EQ(row("group/a")->toolTip(NameColumn), "The a value");
    EXPECT_EQ(row("group/a")->text(ValueColumn), "7");
    EXPECT_EQ(row("group/a")->toolTip(ValueColumn), "7");

    // Without an item to follow, an inserted row comes first.
    QtProperty* first = ints.addProperty("first");
    group->insertSubProperty(first, nullptr);
    EXPECT_EQ(row("group")->child(0)->text(NameColumn), "first");
}

// The action cell follows an order of precedence: an action icon or text wins, otherwise a
// modified property shows the revert icon, otherwise the cell is empty. Each case uses a fresh
// property named after it, so nothing carries over from the case before.
TEST_F(TreeBrowser, ButtonColumnShowsTheActionElseTheRevertIconOfAModifiedProperty)
{
    const QImage revert = resourceImage("prop_browser_revert.png");
    ASSERT_FALSE(revert.isNull());
    const QIcon action = QApplication::style()->standardIcon(QStyle::SP_DialogOkButton);

    struct Case {
        const char* name;
        std::function<void(QtRefTreePropertyBrowser&, QtProperty*)> set;
        bool modified;
        QString text;
        QImage icon;
    };
    const Case cases[] = {
        {"plain", [](auto&, auto*) {}, false, {}, {}},
        {"modified", [](auto&, auto*) {}, true, {}, revert},
        {"action text beats revert", [](auto& br, auto* p) { br.setPropertyActionText(p, "🖉"); }, true, "🖉", {}},
        {"clearing the icon keeps the text",
         [](auto& br, auto* p) {
             // Only the icon is cleared, so the text "go" must survive. The property is not
             // modified, so no revert icon may step in either.
             br.setPropertyActionText(p, "go");
             br.clearPropertyActionIcon(p);
         },
         false, "go", {}},
        {"empty text drops the action",
         [action](auto& br, auto* p) {
             // The empty text takes the icon set just before with it, and as the property is
             // modified, the revert icon comes back.
             br.setPropertyActionIcon(p, action);
             br.setPropertyActionText(p, QString());
         },
         true, {}, revert},
        {"action icon beats revert", [action](auto& br, auto* p) { br.setPropertyActionIcon(p, action); }, true, {},
         imageOf(action)},
    };
    for (const Case& test : cases) {
        QtProperty* property = ints.addProperty(test.name);
        browser->addProperty(property);
        // In the modified cases the revert icon would show if the action did not replace it.
        property->setModified(test.modified);
        test.set(*browser, property);
        QTreeWidgetItem* r = row(test.name);
        ASSERT_NE(r, nullptr) << test.name;
        EXPECT_EQ(r->text(ActionColumn), test.text) << test.name;
        EXPECT_EQ(imageOf(r->icon(ActionColumn)), test.icon) << test.name;
    }
}

TEST_F(TreeBrowser, LinkColumnShowsTheIconOfTheStateAndTheStateIsKeptAsSet)
{
    const QImage enabled = resourceImage("prop_browser_conn_enabled.png");
    const QImage disabled = resourceImage("prop_browser_conn_disabled.png");
    ASSERT_FALSE(enabled.isNull());
    ASSERT_FALSE(disabled.isNull());
    // If both pictures were the same, the cases below could not tell enabled from disabled.
    ASSERT_NE(enabled, disabled);

    EXPECT_FALSE(browser->iconState(c).visible);
    // Only the values 1 and 0 have a picture. {true, 2} shows nothing yet must read back as 2, and
    // {false, 1} hides the icon but keeps the 1.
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
    browser->setIconState(hidden, {true, 1});
    EXPECT_FALSE(browser->iconState(hidden).visible);
    // A property shown again starts without decorations.
    browser->setIconState(c, {true, 1});
    // Removing and adding makes a new item, so the state stored for the old one must not reappear.
    browser->removeProperty(c);
    browser->addProperty(c);
    EXPECT_FALSE(browser->iconState(c).visible);
}

TEST_F(TreeBrowser, LeftClicksOnTheButtonColumnsBecomeTheirSignalsWhateverTheyShow)
{
    QSignalSpy revert(browser.get(), &QtRefTreePropertyBrowser::propertyIconClicked);
    QSignalSpy link(browser.get(), &QtRefTreePropertyBrowser::propertyIcon2Clicked);
    QSignalSpy action(browser.get(), &QtRefTreePropertyBrowser::propertyActionIconClicked);

    // Neither modified nor with a link icon.
    clickCell(*view, row("c"), ActionColumn);
    clickCell(*view, row("c"), LinkColumn);
    ASSERT_EQ(revert.count(), 1);
    EXPECT_EQ(revert.at(0).at(0).value<QtProperty*>(), c);
    ASSERT_EQ(link.count(), 1);
    EXPECT_EQ(link.at(0).at(0).value<QtProperty*>(), c);

    // With an action text the same column reports the action signal instead, so the revert count
    // must stay at the 1 from the click on "c".
    browser->setPropertyActionText(a, "🖉");
    clickCell(*view, row("group/a"), ActionColumn);
    ASSERT_EQ(action.count(), 1);
    EXPECT_EQ(action.at(0).at(0).value<QtProperty*>(), a);
    EXPECT_EQ(revert.count(), 1);

    // The view's mousePressEvent handles the button columns for the left button only, so the
    // counts stay as they were.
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

    // openValueEditor refuses a row without the enabled flag before the delegate is asked for a
    // widget.
    c->setEnabled(false);
    clickCell(*view, row("c"), ValueColumn);
    EXPECT_EQ(openSpinBox(), nullptr) << "a disabled row opens nothing";

    clickCell(*view, row("group/a"), ValueColumn);
    QSpinBox* editor = openSpinBox();
    ASSERT_NE(editor, nullptr);
    // The value has come from the factory: the delegate's setEditorData is empty, so the model
    // plays no part in filling the spin box.
    EXPECT_EQ(editor->value(), 5);
    EXPECT_TRUE(editor->autoFillBackground());
    // The grid line under the row stays visible.
    EXPECT_EQ(editor->geometry().bottom(), view->visualItemRect(row("group/a")).bottom() - 1);

    // Clicking the edited cell again opens no second editor.
    clickCell(*view, row("group/a"), ValueColumn);
    // The press hits the row that editedRow() names, so mousePressEvent does not go on to
    // openValueEditor.
    EXPECT_EQ(view->findChildren<QSpinBox*>().size(), 1);
}

TEST_F(TreeBrowser, ReturnEnterAndSpaceOpenTheEditorOfTheCurrentRowMovingToItsValue)
{
    for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        view->setFocus();
        // Each round starts from the name cell, so the move to the value cell has to come from the
        // key.
        view->setCurrentItem(row("c"), NameColumn);
        QTest::keyClick(view, static_cast<Qt::Key>(key));
        EXPECT_EQ(view->currentColumn(), ValueColumn) << key;
        QPointer<QSpinBox> editor = openSpinBox();
        ASSERT_NE(editor, nullptr) << key;

        // While the editor is open the keys go to the tree's own handling: no second editor.
        QTest::keyClick(view, Qt::Key_Space);
        EXPECT_EQ(view->findChildren<QSpinBox*>().size(), 1) << key;

        // Destroying the spin box makes the delegate forget it, so editedRow() is null again and
        // the key of the next round can open an editor.
        delete editor;
        deleteLaterObjects();
    }
}

TEST_F(TreeBrowser, NameAndValueColumnsShareTheWidthBesideTwoButtonColumns)
{
    // The columns follow the width of the view's viewport.
    const auto resizeViewport = [&](int width) {
        // Adds whatever the browser needs around the viewport, so that the viewport and not the
        // window gets the wanted width. With a browser of 400 and a viewport of 398, asking for
        // 246 resizes the browser to 248.
        browser->resize(width + browser->width() - view->viewport()->width(), browser->height());
        QApplication::processEvents();
        ASSERT_EQ(view->viewport()->width(), width);
    };
    // The buttons take 23 each, so name and value get (width - 46) / 2, rounded down and at least
    // 50. A width of 247 gives 201 / 2 = 100, while 100 gives 27, which is raised to 50.
    const struct {
        int width;
        int column;
    } cases[] = {{100, 50}, {146, 50}, {147, 50}, {246, 100}, {247, 100}, {446, 200}};
    for (const auto& test : cases) {
        resizeViewport(test.width);
        EXPECT_EQ(view->columnWidth(NameColumn), test.column) << test.width;
        EXPECT_EQ(view->columnWidth(ValueColumn), test.column) << test.width;
        EXPECT_EQ(view->columnWidth(ActionColumn), 23) << test.width;
        // From 50 + 50 + 23 + 23 = 146 on, the columns fit into the viewport. An odd rest leaves
        // one pixel to the last column, so 147 gives it 23 + 1 = 24. Below 146 the columns are
        // wider than the viewport and the last width is not checked.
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
    // The resize computes the columns anew, (346 - 46) / 2 = 150, and so discards the 70.
    resizeViewport(346);
    EXPECT_EQ(browser->splitterPosition(), 150);
}

TEST_F(TreeBrowser, ResizeModeStoredStretchLeavesTheFixedSectionsUntilAnotherModeWasSet)
{
    EXPECT_EQ(browser->resizeMode(), QtRefTreePropertyBrowser::Stretch);
    // Stretch is already the stored mode, so this call changes nothing and the header keeps its
    // fixed sections.
    browser->setResizeMode(QtRefTreePropertyBrowser::Stretch);
    EXPECT_EQ(view->header()->sectionResizeMode(0), QHeaderView::Fixed);
    browser->setResizeMode(QtRefTreePropertyBrowser::Interactive);
    EXPECT_EQ(view->header()->sectionResizeMode(0), QHeaderView::Interactive);
    // The stored mode is Interactive by now, so the same call is a real change and reaches the
    // header.
    browser->setResizeMode(QtRefTreePropertyBrowser::Stretch);
    EXPECT_EQ(view->header()->sectionResizeMode(0), QHeaderView::Stretch);
}

TEST_F(TreeBrowser, GridLineIsDrawnInItsColourAndAChangeIsAnnouncedOnce)
{
    EXPECT_EQ(view->gridLineColor(), QColor(Qt::red));
    QSignalSpy changed(view, &QtRefPropertyEditorView::stylePropertyChanged);
    view->setGridLineColor(Qt::red);
    EXPECT_EQ(changed.count(), 0);
    const QColor line(0x32, 0x41, 0x4B);
    // Sets the colour by name through the property system. The getter shows it only if the name
    // belongs to a declared property with a setter, since an unknown name would merely create a
    // dynamic property.
    view->setProperty("gridLineColor", line);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(view->gridLineColor(), line);

    const QImage image = view->viewport()->grab().toImage();
    const QRect rect = view->visualItemRect(row("c"));
    // The line runs along the last pixel row of the item, so any x inside the row would do.
    EXPECT_EQ(image.pixelColor(rect.center().x(), rect.bottom()), line);
}

TEST_F(TreeBrowser, DisablingARowDisablesTheRowsBelowAndClosesTheirEditors)
{
    clickCell(*view, row("group/a"), ValueColumn);
    QPointer<QSpinBox> editor = openSpinBox();
    ASSERT_NE(editor, nullptr);
    // Disabled on its own beforehand, to tell a row's own state from the one it takes over from
    // its group.
    b->setEnabled(false);

    group->setEnabled(false);
    // Closing the editor only schedules its deletion, and the QPointer turns null when that has
    // run.
    deleteLaterObjects();
    EXPECT_TRUE(editor.isNull());
    for (const char* path : {"group", "group/a", "group/b"}) {
        EXPECT_FALSE(row(path)->flags() & Qt::ItemIsEnabled) << path;
    }

    // Enabling again enables only the rows whose own property is enabled.
    group->setEnabled(true);
    EXPECT_TRUE(row("group")->flags() & Qt::ItemIsEnabled);
    EXPECT_TRUE(row("group/a")->flags() & Qt::ItemIsEnabled);
    EXPECT_FALSE(row("group/b")->flags() & Qt::ItemIsEnabled);

    // A property disabled while its parent was disabled stays disabled.
    group->setEnabled(false);
    // Has no visible effect while the group is disabled. Enabling the group must then use this
    // newer state and not one remembered from before.
    a->setEnabled(false);
    group->setEnabled(true);
    EXPECT_FALSE(row("group/a")->flags() & Qt::ItemIsEnabled);
    a->setEnabled(true);
    EXPECT_TRUE(row("group/a")->flags() & Qt::ItemIsEnabled);
}

TEST_F(TreeBrowser, CurrentItemAndCurrentRowFollowEachOther)
{
    QSignalSpy current(browser.get(), &QtAbstractPropertyBrowser::currentItemChanged);
    // This call and the row change below make two signals in all, so passing the change on to the
    // other side must not emit a second time.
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

TEST_F(TreeBrowser, BackgroundColoursAreInheritedUntilARowHasItsOwn)
{
    const QColor colour(0x40, 0x10, 0x10);
    browser->setBackgroundColor(itemOf(group), colour);
    EXPECT_EQ(browser->backgroundColor(itemOf(group)), colour);
    // backgroundColor gives the row's own colour alone, while effectiveBackgroundColor also takes
    // that of a parent. "c" stands beside the group and not in it, so it has neither.
    EXPECT_FALSE(browser->backgroundColor(itemOf(a)).isValid());
    EXPECT_EQ(browser->effectiveBackgroundColor(itemOf(a)), colour);
    EXPECT_FALSE(browser->effectiveBackgroundColor(itemOf(c)).isValid());

    // Painted: of two neighbouring rows the alternate one is lighter.
    const QImage image = view->viewport()->grab().toImage();
    // Samples the link cell, which is empty in these rows, two pixels in from its left and top
    // edges, so that neither text nor the grid line is hit.
    const int x = view->header()->sectionViewportPosition(LinkColumn) + 2;
    const QRgb plain = colour.rgb();
    // The 112 has to agree with the factor by which the view and the delegate lighten alternate
    // rows.
    const QRgb lighter = colour.lighter(112).rgb();
    const QRgb first = image.pixel(x, view->visualItemRect(row("group/a")).top() + 2);
    const QRgb second = image.pixel(x, view->visualItemRect(row("group/b")).top() + 2);
    // Which of the two is the alternate row depends on their position in the view, so either order
    // passes.
    EXPECT_TRUE((first == plain && second == lighter) || (first == lighter && second == plain))
        << std::hex << first << " " << second;
    EXPECT_NE(image.pixel(x, view->visualItemRect(row("c")).top() + 2), plain);

    // An invalid colour takes away the group's own one, and the child loses what it inherited.
    browser->setBackgroundColor(itemOf(group), QColor());
    EXPECT_FALSE(browser->effectiveBackgroundColor(itemOf(a)).isValid());
}

TEST_F(TreeBrowser, TheNameOfAModifiedPropertyIsBoldUntilItIsNoLongerModified)
{
    const QRect name = view->visualRect(view->indexFromItem(row("c"), NameColumn));
    // Grabs the name cell alone, so that a change elsewhere in the row, such as the revert icon,
    // cannot make the images differ.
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
    // The browser has to be the active window, so that the spin box gets the focus and then loses
    // it through the change of window.
    QApplication::setActiveWindow(browser.get());
    clickCell(*view, row("c"), ValueColumn);
    QPointer<QSpinBox> editor = openSpinBox();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();

    QWidget other;
    other.show();
    // The spin box loses the focus with ActiveWindowFocusReason, which the delegate's eventFilter
    // lets pass without closing the editor.
    QApplication::setActiveWindow(&other);
    deleteLaterObjects();
    EXPECT_FALSE(editor.isNull());

    QApplication::setActiveWindow(browser.get());
    // The spin box must have the focus again before it can lose it. With a mouse reason the event
    // goes on to the base delegate, which closes the editor.
    editor->setFocus();
    view->setFocus(Qt::MouseFocusReason);
    deleteLaterObjects();
    EXPECT_TRUE(editor.isNull());
}

TEST_F(TreeBrowser, MarkedValuelessRowsShowTheBranchIconAndToggleFromTheirLeftEdge)
{
    EXPECT_TRUE(row("group")->icon(NameColumn).isNull());
    // The toggle at the left edge needs both settings, no root decoration and the marks switched
    // on, before the clicks.
    browser->setRootIsDecorated(false);
    browser->setPropertiesWithoutValueMarked(true);
    EXPECT_FALSE(row("group")->icon(NameColumn).isNull());
    EXPECT_TRUE(row("c")->icon(NameColumn).isNull());

    const QPoint leftEdge(5, view->visualItemRect(row("group")).center().y());
    // Neither the value branch nor the button branch of mousePressEvent takes a press on the name,
    // so the toggle is reached with either button: the right one folds the group, the left one
    // opens it again.
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, leftEdge);
    EXPECT_FALSE(row("group")->isExpanded());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, leftEdge);
    EXPECT_TRUE(row("group")->isExpanded());

    // A row with a value does not toggle.
    const bool expanded = row("c")->isExpanded();
    const QPoint valueRowEdge(5, view->visualItemRect(row("c")).center().y());
    // The property has a value, so mousePressEvent returns before it looks at the toggle zone.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, valueRowEdge);
    EXPECT_EQ(row("c")->isExpanded(), expanded);

    browser->setPropertiesWithoutValueMarked(false);
    EXPECT_TRUE(row("group")->icon(NameColumn).isNull());
}

TEST_F(TreeBrowser, RowsOfItemsCanBeHiddenCollapsedAndEdited)
{
    QSignalSpy collapsed(browser.get(), &QtRefTreePropertyBrowser::collapsed);
    browser->setExpanded(itemOf(group), false);
    EXPECT_FALSE(browser->isExpanded(itemOf(group)));
    ASSERT_EQ(collapsed.count(), 1);
    EXPECT_EQ(collapsed.at(0).at(0).value<QtBrowserItem*>(), itemOf(group));

    browser->setItemVisible(itemOf(c), false);
    EXPECT_FALSE(browser->isItemVisible(itemOf(c)));
    // Shown again, because this row is edited next.
    browser->setItemVisible(itemOf(c), true);

    // Needs no click: the call makes the value cell current and opens its editor.
    browser->editItem(itemOf(c));
    EXPECT_EQ(view->currentItem(), row("c"));
    EXPECT_EQ(view->currentColumn(), ValueColumn);
    EXPECT_NE(openSpinBox(), nullptr);
}

} // namespace

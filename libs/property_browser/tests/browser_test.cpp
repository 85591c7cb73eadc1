/*
 * Exercises the item tree of a property browser through the text reports that a RecordingBrowser
 * collects. A test builds properties with the fixture's managers, shows them, calls take() to drop
 * the reports of the setup, then acts and compares the new reports with literal lists. A report
 * names an item by its path from the top level, such as P/A, and an insertion also names the
 * sibling it follows, or - when it comes first.
 */
#include "fixtures.h"
#include "test_app.h"

#include "property_browser/qtbrowseritem.h"
#include "property_browser/qtgrouppropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"


#include <gtest/gtest.h>

#include <memory>

namespace {

QStringList paths(const QList<QtBrowserItem*>& items)
{
    QStringList result;
    for (const QtBrowserItem* item : items) {
        result.append(pathOf(item));
    }
    return result;
}

// A browser over a group manager and an int manager; properties are made by name.
struct BrowserFixture : ::testing::Test {
    TestApp app;

    QtProperty* group(const QString& name, const QList<QtProperty*>& children = {})
    {
        // The new group is not shown anywhere yet, so attaching the children causes no reports
        // until the group itself is added to the browser.
        QtProperty* property = groups.addProperty(name);
        for (QtProperty* child : children) {
            property->addSubProperty(child);
        }
        return property;
    }
    QtProperty* number(const QString& name) { return ints.addProperty(name); }

    QtGroupPropertyManager groups;
    QtIntPropertyManager ints;
    // Declared last and therefore destroyed first, while the managers of the shown properties
    // still exist.
    RecordingBrowser browser;
};

} // namespace

TEST_F(BrowserFixture, AddingATreeReportsParentsBeforeChildrenInDisplayOrder)
{
    QtProperty* a = number("A");
    QtProperty* b = number("B");
    QtProperty* p = group("P", {a, b});
    QtBrowserItem* item = browser.addProperty(p);
    EXPECT_EQ(browser.take(), QStringList({"insert P after -", "insert P/A after -", "insert P/B after A"}));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->property(), p);
    EXPECT_EQ(item->parent(), nullptr);
    EXPECT_EQ(browser.topLevelItem(p), item);
    EXPECT_EQ(paths(browser.items(b)), QStringList({"P/B"}));
    EXPECT_EQ(browser.items(b).first()->parent(), item);
}

TEST_F(BrowserFixture, TopLevelPropertiesTakeThePlaceTheyAreGiven)
{
    QtProperty* p = group("P");
    QtProperty* q = group("Q");
    QtProperty* r = group("R");
    QtProperty* s = group("S");
    QtProperty* child = number("C");
    QtProperty* stranger = number("X");
    p->addSubProperty(child);
    browser.addProperty(p);
    browser.take();

    // A property can be top-level only once: a second add returns null and reports nothing, and so
    // does a null property.
    EXPECT_EQ(browser.addProperty(p), nullptr);
    EXPECT_EQ(browser.addProperty(nullptr), nullptr);
    EXPECT_TRUE(browser.take().isEmpty());

    // Inserting after P gives P, Q; a null predecessor means the front, giving R, P, Q. S names a
    // predecessor that is not top-level and also goes to the front, as does X, which names itself
    // before it is shown, so the final order is X, S, R, P, Q.
    browser.insertProperty(q, p);
    browser.insertProperty(r, nullptr);
    EXPECT_EQ(browser.take(), QStringList({"insert Q after P", "insert R after -"}));
    QtBrowserItem* sItem = browser.insertProperty(s, child); // shown only as a sub-property
    EXPECT_NE(browser.insertProperty(stranger, stranger), nullptr); // not shown yet: first
    EXPECT_EQ(browser.insertProperty(stranger, nullptr), nullptr) << "already top-level";
    EXPECT_EQ(browser.take(), QStringList({"insert S after -", "insert X after -"}));
    EXPECT_EQ(sItem, browser.topLevelItem(s));
    EXPECT_EQ(namesOf(browser.properties()), QStringList({"X", "S", "R", "P", "Q"}));
    EXPECT_EQ(paths(browser.topLevelItems()), QStringList({"X", "S", "R", "P", "Q"}));
}

TEST_F(BrowserFixture, APropertyShownInSeveralPlacesHasOneItemPerPlace)
{
    QtProperty* c = number("C");
    QtProperty* p1 = group("P1", {c});
    QtProperty* p2 = group("P2", {c});
    QtProperty* shared = group("S", {p1});
    browser.addProperty(shared);
    browser.addProperty(p1);
    browser.addProperty(p2);
    browser.take();
    EXPECT_EQ(paths(browser.items(c)), QStringList({"S/P1/C", "P1/C", "P2/C"}));

    c->setPropertyName("C2");
    EXPECT_EQ(browser.take(), QStringList({"change S/P1/C2", "change P1/C2", "change P2/C2"}));
    // Only the top-level place of P1 goes away. Its item under S stays, which is why the next
    // rename is reported for two places instead of three.
    browser.removeProperty(p1);
    EXPECT_EQ(browser.take(), QStringList({"remove P1/C2", "remove P1"}));
    c->setPropertyName("C3");
    EXPECT_EQ(browser.take(), QStringList({"change S/P1/C3", "change P2/C3"}));
}

TEST_F(BrowserFixture, ASubPropertyInsertedUnderAShownParentAppearsInEveryPlace)
{
    QtProperty* a = number("A");
    QtProperty* b = number("B");
    QtProperty* n = number("N");
    QtProperty* grandchild = number("G");
    QtProperty* p = group("P", {a, b});
    browser.addProperty(group("Q", {p}));
    browser.addProperty(p);
    browser.take();

    // N receives its child while the browser does not show it yet, so the later insertion has to
    // bring in the whole subtree. P is shown twice, and two places times two properties gives four
    // reports.
    n->addSubProperty(grandchild);
    p->insertSubProperty(n, a);
    QStringList reports = browser.take();
    // The places are served in an order of no meaning; within each the child follows its parent.
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, QStringList({"insert P/N after A", "insert P/N/G after -", "insert Q/P/N after A",
                                    "insert Q/P/N/G after -"}));
    EXPECT_EQ(paths(browser.items(n)).size(), 2);

    grandchild->setPropertyName("G2");
    EXPECT_EQ(browser.take().size(), 2) << "a newly registered sub-property is followed";
}

TEST_F(BrowserFixture, RemovingASubPropertyRemovesItsItemsChildrenFirst)
{
    QtProperty* x = number("X");
    QtProperty* y = number("Y");
    QtProperty* c = group("C", {x, y});
    QtProperty* p = group("P", {c});
    browser.addProperty(p);
    browser.take();

    p->removeSubProperty(c);
    // The subtree goes from the last leaf upwards: Y, then X, then C itself, so no item is removed
    // while it still has children.
    EXPECT_EQ(browser.take(), QStringList({"remove P/C/Y", "remove P/C/X", "remove P/C"}));
    EXPECT_TRUE(browser.items(c).isEmpty());
    EXPECT_TRUE(browser.items(x).isEmpty());
    x->setPropertyName("X2");
    EXPECT_TRUE(browser.take().isEmpty()) << "no longer registered";
}

TEST_F(BrowserFixture, DeletingShownPropertiesRemovesTheirItems)
{
    QtProperty* c = number("C");
    QtProperty* p1 = group("P1", {c});
    QtProperty* p2 = group("P2", {c});
    QtProperty* top = number("T");
    browser.addProperty(p1);
    browser.addProperty(p2);
    browser.addProperty(top);
    browser.take();

    delete c;
    QStringList reports = browser.take();
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, QStringList({"remove P1/C", "remove P2/C"}));

    delete top;
    EXPECT_EQ(browser.take(), QStringList({"remove T"}));
    EXPECT_EQ(namesOf(browser.properties()), QStringList({"P1", "P2"}));
}

TEST_F(BrowserFixture, ClearRemovesTheTopLevelFromTheLastAndKeepsThePropertiesAlive)
{
    QtProperty* a = number("A");
    QtProperty* b = group("B", {number("B1")});
    browser.addProperty(a);
    browser.addProperty(b);
    browser.take();

    browser.clear();
    // The reverse of the insertion order: B goes first, with its child ahead of it, then A. Both
    // properties are still listed by their managers afterwards.
    EXPECT_EQ(browser.take(), QStringList({"remove B/B1", "remove B", "remove A"}));
    EXPECT_TRUE(browser.properties().isEmpty());
    EXPECT_TRUE(browser.topLevelItems().isEmpty());
    EXPECT_TRUE(ints.properties().contains(a));
    EXPECT_TRUE(groups.properties().contains(b));
}

TEST_F(BrowserFixture, AManagerIsFollowedWhileOneOfItsPropertiesIsShown)
{
    QtProperty* a = number("A");
    QtProperty* b = number("B");
    browser.addProperty(a);
    browser.addProperty(b);
    browser.removeProperty(a);
    browser.take();
    // A shares its manager with B, which is still shown, so the manager is still followed; the
    // change to A gives no report because A has no item.
    ints.setValue(a, 5);
    ints.setValue(b, 5);
    EXPECT_EQ(browser.take(), QStringList({"change B"}));

    browser.removeProperty(b);
    browser.take();
    ints.setValue(b, 6);
    EXPECT_TRUE(browser.take().isEmpty());

    browser.addProperty(a);
    browser.addProperty(b);
    browser.take();
    // Two properties of one manager are shown again; a second connection made for the second
    // property would report this single change twice.
    ints.setValue(b, 7);
    EXPECT_EQ(browser.take(), QStringList({"change B"})) << "connected once";
}

TEST_F(BrowserFixture, CurrentItemIsAnnouncedOnlyWhenItChanges)
{
    browser.addProperty(number("A"));
    QtBrowserItem* item = browser.topLevelItems().first();
    QList<QtBrowserItem*> spy;
    QObject::connect(&browser, &QtAbstractPropertyBrowser::currentItemChanged,
                     [&](QtBrowserItem* current) { spy.append(current); });
    browser.setCurrentItem(item);
    browser.setCurrentItem(item);
    browser.setCurrentItem(nullptr);
    browser.setCurrentItem(nullptr);
    // Four calls, two announcements: setting the same item again, or null when there is already no
    // current item, is silent.
    EXPECT_EQ(spy, QList<QtBrowserItem*>({item, nullptr}));
}

TEST_F(BrowserFixture, ARemovedCurrentItemIsNotKept)
{
    QtProperty* a = number("A");
    QtProperty* p = group("P", {a});
    browser.addProperty(p);
    browser.setCurrentItem(browser.items(a).first());
    QList<QtBrowserItem*> spy;
    QObject::connect(&browser, &QtAbstractPropertyBrowser::currentItemChanged,
                     [&](QtBrowserItem* current) { spy.append(current); });
    // Removing the current item resets the current item to null and announces that once, so
    // listeners are not left holding a pointer to an item that is gone.
    p->removeSubProperty(a);
    EXPECT_EQ(browser.currentItem(), nullptr);
    EXPECT_EQ(spy, QList<QtBrowserItem*>({nullptr}));
}

TEST_F(BrowserFixture, ADestroyedBrowserReportsNothingAndHearsNoMore)
{
    QStringList log;
    // The log lives outside the browser so that it can still be read after the browser is
    // destroyed.
    auto doomed = std::make_unique<RecordingBrowser>(&log);
    QtProperty* a = number("A");
    QtProperty* p = group("P", {a});
    doomed->addProperty(p);
    log.clear();
    doomed.reset();
    EXPECT_TRUE(log.isEmpty());
    // Managers whose properties it showed carry on without reaching it.
    a->setPropertyName("A2");
    ints.setValue(a, 3);
    p->removeSubProperty(a);
    delete p;
    EXPECT_TRUE(log.isEmpty());
}

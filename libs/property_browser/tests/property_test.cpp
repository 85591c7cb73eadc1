/*
 * Checks property objects and their managers by comparing a text log of events with the lines
 * expected. Nearly every test builds a fresh Sheet, makes properties under M1 or M2, drains the
 * log with take(), acts, and compares what was logged since. Lines start with the manager's label,
 * so giving parent and child different managers shows which one announced the event. The last test
 * reads the static meta-object instead and needs no Sheet.
 */
#include "fixtures.h"

#include "property_browser/qtproperty.h"

#include <QMetaMethod>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Two managers M1 and M2 in one log; properties are made quietly.
struct Sheet {
    // Declared first and so destroyed last: the managers keep a pointer to the log, and deleting
    // them still produces lines.
    SignalLog log;
    std::unique_ptr<LoggingManager> m1 = std::make_unique<LoggingManager>(&log, "M1");
    std::unique_ptr<LoggingManager> m2 = std::make_unique<LoggingManager>(&log, "M2");

    Sheet()
    {
        // Watching starts before any property exists, so creation events are logged too.
        log.watch(m1.get(), "M1");
        log.watch(m2.get(), "M2");
    }
    QtProperty* make(LoggingManager* manager, const QString& name)
    {
        QtProperty* property = manager->addProperty(name);
        // Drops the "changed" and "init" lines of the creation, and with them anything else still
        // pending, so call make() before the step under test.
        log.take();
        return property;
    }
};

} // namespace

TEST(QtProperty, AddingAPropertyNamesItBeforeInitialisingIt)
{
    Sheet sheet;
    sheet.m1->addProperty();
    // Without a name there is no "changed" line, and the name part after "init" is empty.
    EXPECT_EQ(sheet.log.take(), QStringList({"M1 init "}));
    QtProperty* named = sheet.m1->addProperty("A");
    // The order matters: the name is already set when initialisation runs, so "init" can print A.
    EXPECT_EQ(sheet.log.take(), QStringList({"M1 changed A", "M1 init A"}));
    EXPECT_EQ(named->propertyManager(), sheet.m1.get());
    EXPECT_TRUE(sheet.m1->properties().contains(named));
    EXPECT_TRUE(named->isEnabled());
    EXPECT_FALSE(named->isModified());
}

TEST(QtProperty, SettersAnnounceOnlyChanges)
{
    struct Case {
        const char* name;
        std::function<void(QtProperty*)> set;
        // Number of log lines the setter call must produce on a new property named "A".
        int count;
    };
    // A setter logs only if the stored value differs. Marking modified twice gives 1 line: false
    // to true is logged, true to true is not. Names compare case-sensitively, so "a" replaces "A".
    const Case cases[] = {
        {"enable a new property", [](QtProperty* p) { p->setEnabled(true); }, 0},
        {"disable", [](QtProperty* p) { p->setEnabled(false); }, 1},
        {"mark modified twice", [](QtProperty* p) { p->setModified(true); p->setModified(true); }, 1},
        {"same name", [](QtProperty* p) { p->setPropertyName("A"); }, 0},
        {"name differing in case", [](QtProperty* p) { p->setPropertyName("a"); }, 1},
        {"tool tips, status tip, what's this",
         [](QtProperty* p) {
             // Four separate texts, each going from empty to non-empty, give one line each.
             p->setValueToolTip("v");
             p->setDescriptionToolTip("d");
             p->setStatusTip("s");
             p->setWhatsThis("w");
         },
         4},
        {"empty texts on a new property",
         [](QtProperty* p) {
             // A null QString equals an empty one, so clearing texts that were never set changes
             // nothing.
             p->setValueToolTip({});
             p->setDescriptionToolTip({});
             p->setStatusTip({});
             p->setWhatsThis({});
         },
         0},
    };
    for (const Case& c : cases) {
        // A new Sheet per case keeps the starting state the same: named "A", enabled, unmodified.
        Sheet sheet;
        QtProperty* property = sheet.make(sheet.m1.get(), "A");
        c.set(property);
        EXPECT_EQ(sheet.log.take().size(), c.count) << c.name;
    }
}

TEST(QtProperty, InsertionsThatWouldDuplicateOrCloseACycleAreRefused)
{
    Sheet sheet;
    QtProperty* a = sheet.make(sheet.m1.get(), "A");
    QtProperty* b = sheet.make(sheet.m1.get(), "B");
    QtProperty* c = sheet.make(sheet.m2.get(), "C");
    // Builds the chain A > B > C. In the log, "-" means no preceding sibling.
    a->addSubProperty(b);
    b->addSubProperty(c);
    EXPECT_EQ(sheet.log.take(), QStringList({"M1 inserted B A after -", "M1 inserted C B after -"}));

    struct Case {
        const char* name;
        QtProperty* parent;
        QtProperty* child;
    };
    // Putting A under C would close the loop A > B > C > A, so looking at direct children alone is
    // not enough. "Twice" concerns the same parent; a property may have several different parents.
    const Case refused[] = {
        {"under itself", a, a},
        {"null", a, nullptr},
        {"under its child", b, a},
        {"under its grandchild", c, a},
        {"twice", b, c},
    };
    // Refusals are silent and leave the tree as it was, so each case meets the same chain.
    for (const Case& r : refused) {
        r.parent->addSubProperty(r.child);
        EXPECT_TRUE(sheet.log.take().isEmpty()) << r.name;
    }
    EXPECT_EQ(namesOf(a->subProperties()), QStringList({"B"}));
    EXPECT_EQ(namesOf(b->subProperties()), QStringList({"C"}));
    EXPECT_TRUE(c->subProperties().isEmpty());
}

TEST(QtProperty, InsertionFollowsOnlyAChild)
{
    Sheet sheet;
    QtProperty* p = sheet.make(sheet.m1.get(), "P");
    QtProperty* x = sheet.make(sheet.m1.get(), "X");
    QtProperty* y = sheet.make(sheet.m1.get(), "Y");
    QtProperty* c = sheet.make(sheet.m2.get(), "C");
    QtProperty* d = sheet.make(sheet.m2.get(), "D");
    // The log is not drained between the four insertions, so the single comparison at the end also
    // fixes their order.
    p->addSubProperty(y);
    // A null predecessor means the front, turning Y into X, Y.
    p->insertSubProperty(x, nullptr);
    p->insertSubProperty(c, d); // D is no child: C goes first, announced after null
    EXPECT_EQ(namesOf(p->subProperties()), QStringList({"C", "X", "Y"}));
    // X is at index 1, so D lands at index 2, ahead of Y.
    p->insertSubProperty(d, x); // behind the second child
    EXPECT_EQ(namesOf(p->subProperties()), QStringList({"C", "X", "D", "Y"}));
    // Announced by the parent's manager, whoever owns the child.
    EXPECT_EQ(sheet.log.take(), QStringList({"M1 inserted Y P after -", "M1 inserted X P after -",
                                             "M1 inserted C P after -", "M1 inserted D P after X"}));
}

TEST(QtProperty, RemovalIsAnnouncedWhileTheLinkStillExists)
{
    Sheet sheet;
    QtProperty* p = sheet.make(sheet.m1.get(), "P");
    QtProperty* c = sheet.make(sheet.m2.get(), "C");
    QtProperty* other = sheet.make(sheet.m2.get(), "O");
    p->addSubProperty(c);
    sheet.log.take();

    bool linkedDuringSignal = false;
    // The slot runs inside removeSubProperty() and samples the child list at that moment; the list
    // is checked again after the call, when it must be empty.
    QObject::connect(sheet.m1.get(), &QtAbstractPropertyManager::propertyRemoved,
                     [&](QtProperty* property, QtProperty* parent) {
                         linkedDuringSignal = parent->subProperties().contains(property);
                     });
    p->removeSubProperty(other); // not a child: nothing to announce
    p->removeSubProperty(nullptr);
    EXPECT_TRUE(sheet.log.take().isEmpty());

    p->removeSubProperty(c);
    EXPECT_EQ(sheet.log.take(), QStringList({"M1 removed C P"}));
    EXPECT_TRUE(linkedDuringSignal);
    EXPECT_TRUE(p->subProperties().isEmpty());
    EXPECT_TRUE(sheet.m2->properties().contains(c)) << "a removed child stays with its manager";

    p->addSubProperty(c); // the parent set forgot P, so the link can be made again
    EXPECT_EQ(sheet.log.take(), QStringList({"M1 inserted C P after -"}));
}

TEST(QtProperty, DeletingAPropertyWithTwoParentsAnnouncesEachRemovalThenTheDestruction)
{
    Sheet sheet;
    QtProperty* p1 = sheet.make(sheet.m1.get(), "P1");
    QtProperty* p2 = sheet.make(sheet.m2.get(), "P2");
    QtProperty* c = sheet.make(sheet.m1.get(), "C");
    QtProperty* grandchild = sheet.make(sheet.m2.get(), "G");
    p1->addSubProperty(c);
    p2->addSubProperty(c);
    c->addSubProperty(grandchild);
    sheet.log.take();

    // Expected are two removals, one per parent, then "destroyed" and "uninit": 4 lines. The link
    // from C down to G ends without a line of its own.
    delete c;
    const QStringList lines = sheet.log.take();
    // Asserted, not just expected, because the iterator range below needs at least two entries.
    ASSERT_EQ(lines.size(), 4);
    // The parents come in no particular order; each through its own manager.
    EXPECT_EQ(QSet<QString>(lines.begin(), lines.begin() + 2), QSet<QString>({"M1 removed C P1", "M2 removed C P2"}));
    EXPECT_EQ(lines.mid(2), QStringList({"M1 destroyed C", "M1 uninit C"}));
    EXPECT_TRUE(p1->subProperties().isEmpty());
    EXPECT_TRUE(p2->subProperties().isEmpty());
    EXPECT_FALSE(sheet.m1->properties().contains(c));

    delete grandchild; // lost its parent: no removal to announce
    EXPECT_EQ(sheet.log.take(), QStringList({"M2 destroyed G", "M2 uninit G"}));
}

TEST(QtProperty, DeletingAParentLeavesItsChildrenAlive)
{
    Sheet sheet;
    QtProperty* p = sheet.make(sheet.m1.get(), "P");
    QtProperty* c = sheet.make(sheet.m2.get(), "C");
    p->addSubProperty(c);
    sheet.log.take();

    // Parents do not own their children: C survives, and its unlinking from P is not announced.
    delete p;
    EXPECT_EQ(sheet.log.take(), QStringList({"M1 destroyed P", "M1 uninit P"}));
    EXPECT_TRUE(sheet.m2->properties().contains(c));
    // Had C kept P as a parent, this would announce a removal from a property that no longer
    // exists.
    delete c;
    EXPECT_EQ(sheet.log.take(), QStringList({"M2 destroyed C", "M2 uninit C"})) << "P is gone from C's parents";
}

TEST(QtAbstractPropertyManager, DeletingTheManagerDeletesItsPropertiesWithTheirSignals)
{
    Sheet sheet;
    QtProperty* p = sheet.make(sheet.m1.get(), "P");
    QtProperty* a = sheet.make(sheet.m1.get(), "A");
    QtProperty* outside = sheet.make(sheet.m2.get(), "O");
    p->addSubProperty(a);
    outside->addSubProperty(a);
    sheet.log.take();

    sheet.m1.reset();
    // Checked with contains() because the deletion order is left open. It also decides whether "M1
    // removed A P" appears: it does if A goes first, but not if P does.
    const QStringList lines = sheet.log.take();
    EXPECT_TRUE(lines.contains("M1 destroyed P"));
    EXPECT_TRUE(lines.contains("M1 destroyed A"));
    EXPECT_TRUE(lines.contains("M1 uninit P"));
    EXPECT_TRUE(lines.contains("M1 uninit A"));
    // O belongs to M2, which is still alive and announces that it lost A.
    EXPECT_TRUE(lines.contains("M2 removed A O"));
    EXPECT_TRUE(outside->subProperties().isEmpty());

    // Empties the manager without destroying it.
    sheet.m2->clear();
    EXPECT_TRUE(sheet.m2->properties().isEmpty());
}

TEST(QtAbstractPropertyManager, SignalsAreRegisteredInOrderWithTheirParameterNames)
{
    const QMetaObject& meta = QtAbstractPropertyManager::staticMetaObject;
    struct Expected {
        // In Qt's normalised form, without spaces or parameter names, as methodSignature() returns
        // it.
        const char* signature;
        QList<QByteArray> parameters;
    };
    const Expected expected[] = {
        {"propertyInserted(QtProperty*,QtProperty*,QtProperty*)", {"property", "parent", "after"}},
        {"propertyChanged(QtProperty*)", {"property"}},
        {"propertyRemoved(QtProperty*,QtProperty*)", {"property", "parent"}},
        {"propertyDestroyed(QtProperty*)", {"property"}},
    };
    // methodOffset() skips the methods inherited from QObject. Adding a signal, slot or invokable
    // method to the class changes this count.
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), 4);
    // Equal values mean the class declares no Qt properties of its own.
    EXPECT_EQ(meta.propertyCount(), meta.propertyOffset());
    for (int i = 0; i < 4; ++i) {
        // Indices follow declaration order, so reordering the signals in the header fails here.
        const QMetaMethod method = meta.method(meta.methodOffset() + i);
        EXPECT_EQ(method.methodSignature(), expected[i].signature);
        EXPECT_EQ(method.methodType(), QMetaMethod::Signal);
        EXPECT_EQ(method.parameterNames(), expected[i].parameters);
    }
}

// The property managers, from the property up: properties and the manager base, the rules that
// update values, the plain value managers, then the date, time, rich and geometry managers.
//
// Sections and their suites:
//   1. Properties and the manager base  QtProperty, QtAbstractPropertyManager
//   2. Value update rules               ValueUpdateRules
//   3. Value managers                   QtIntPropertyManager, QtDoublePropertyManager, QtStringPropertyManager,
//                                       QtEnumPropertyManager, QtSimpleValueManagers, QtGroupPropertyManager,
//                                       QtBoolPropertyManager
//   4. Date and time managers           QtDatePropertyManager, QtTimeAndDateTimePropertyManagers, QtDateTimeManagers
//   5. Rich value managers              QtFlagPropertyManager, QtSizePolicyPropertyManager, QtLocalePropertyManager,
//                                       QtEnumListProvider, QtFontPropertyManager, QtColorPropertyManager,
//                                       QtCursorPropertyManager
//   6. Geometry managers                QtRectFPropertyManager, QtRectPropertyManager, QtSizePropertyManager,
//                                       QtSizeFPropertyManager, QtPointManagers, GeometryManagers

#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtcharpropertymanager.h"
#include "property_browser/qtcolorpropertymanager.h"
#include "property_browser/qtcursorpropertymanager.h"
#include "property_browser/qtdatepropertymanager.h"
#include "property_browser/qtdatetimepropertymanager.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtenumlistprovider.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtflagpropertymanager.h"
#include "property_browser/qtfontpropertymanager.h"
#include "property_browser/qtgrouppropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtkeysequencepropertymanager.h"
#include "property_browser/qtlocalepropertymanager.h"
#include "property_browser/qtpointfpropertymanager.h"
#include "property_browser/qtpointpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtpropertybrowserutils.h"
#include "property_browser/qtrectfpropertymanager.h"
#include "property_browser/qtrectpropertymanager.h"
#include "property_browser/qtsizefpropertymanager.h"
#include "property_browser/qtsizepolicypropertymanager.h"
#include "property_browser/qtsizepropertymanager.h"
#include "property_browser/qtstringpropertymanager.h"
#include "property_browser/qttimepropertymanager.h"
#include "property_browser/valueupdaterules.h"

#include "fixtures.h"
#include "test_app.h"

#include <QApplication>
#include <QBitmap>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStyleOption>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

// ---- Properties and the manager base ----

namespace PropertyTests {

// Two managers M1 and M2 in one log; properties are made quietly.
struct Sheet {
    // The log is declared first so that it is destroyed last: the managers keep a pointer to it
    // and are still watched while they delete their properties.
    SignalLog log;
    // Held by pointer so that a test can destroy one manager early with reset and then read what
    // was logged.
    std::unique_ptr<LoggingManager> m1 = std::make_unique<LoggingManager>(&log, "M1");
    std::unique_ptr<LoggingManager> m2 = std::make_unique<LoggingManager>(&log, "M2");

    Sheet()
    {
        // The prefix given to watch marks the manager that sent a signal. A line such as "M1
        // removed C P" therefore tells who announced the event, which need not be the manager that
        // owns the child.
        log.watch(m1.get(), "M1");
        log.watch(m2.get(), "M2");
    }
    // Properties belong to the manager that made them; the caller receives a plain pointer and may
    // delete it.
    QtProperty* make(LoggingManager* manager, const QString& name)
    {
        QtProperty* property = manager->addProperty(name);
        // Throws away the lines caused by the creation, and with them any line still waiting from
        // before. A test that wants earlier lines has to take them before it calls make.
        log.take();
        return property;
    }
};

// The order matters to managers whose initialisation looks at the name. Without a name there is no
// change to announce, so the first property leaves the init line alone.
TEST(QtProperty, AddingAPropertyNamesItBeforeInitialisingIt)
{
    Sheet sheet;
    sheet.m1->addProperty();
    EXPECT_EQ(sheet.log.take(), QStringList({"M1 init "}));
    QtProperty* named = sheet.m1->addProperty("A");
    EXPECT_EQ(sheet.log.take(), QStringList({"M1 changed A", "M1 init A"}));
    EXPECT_EQ(named->propertyManager(), sheet.m1.get());
    EXPECT_TRUE(sheet.m1->properties().contains(named));
    EXPECT_TRUE(named->isEnabled());
    EXPECT_FALSE(named->isModified());
}

// Each case counts log lines, not their text: a setter that changes something gives one "changed"
// line, and one that stores an equal value gives none.
TEST(QtProperty, SettersAnnounceOnlyChanges)
{
    // An operation on a fresh property named "A" and the number of lines it should leave in the
    // log.
    struct Case {
        const char* name;
        std::function<void(QtProperty*)> set;
        int count;
    };
    const Case cases[] = {
        {"enable a new property", [](QtProperty* p) { p->setEnabled(true); }, 0},
        {"disable", [](QtProperty* p) { p->setEnabled(false); }, 1},
        {"mark modified twice", [](QtProperty* p) { p->setModified(true); p->setModified(true); }, 1},
        {"same name", [](QtProperty* p) { p->setPropertyName("A"); }, 0},
        {"name differing in case", [](QtProperty* p) { p->setPropertyName("a"); }, 1},
        {"tool tips, status tip, what's this",
         [](QtProperty* p) {
             // Four different texts, each differing from the initial one, so each setter announces
             // once and the case expects 4.
             p->setValueToolTip("v");
             p->setDescriptionToolTip("d");
             p->setStatusTip("s");
             p->setWhatsThis("w");
         },
         4},
        {"empty texts on a new property",
         [](QtProperty* p) {
             // The same four setters with texts equal to what a new property already holds, hence
             // no lines.
             p->setValueToolTip({});
             p->setDescriptionToolTip({});
             p->setStatusTip({});
             p->setWhatsThis({});
         },
         0},
    };
    for (const Case& c : cases) {
        // A new sheet for each case keeps state such as the modified flag from leaking into the
        // next one.
        Sheet sheet;
        QtProperty* property = sheet.make(sheet.m1.get(), "A");
        c.set(property);
        EXPECT_EQ(sheet.log.take().size(), c.count) << c.name;
    }
}

// The check has to look at the whole chain of ancestors, not just at the direct parent. With A
// above B above C, adding A under C would close a loop of three.
TEST(QtProperty, InsertionsThatWouldDuplicateOrCloseACycleAreRefused)
{
    Sheet sheet;
    QtProperty* a = sheet.make(sheet.m1.get(), "A");
    QtProperty* b = sheet.make(sheet.m1.get(), "B");
    QtProperty* c = sheet.make(sheet.m2.get(), "C");
    a->addSubProperty(b);
    b->addSubProperty(c);
    // C belongs to M2 but its insertion is announced by M1, the manager of its parent B. The dash
    // stands for the null predecessor that addSubProperty passed here while each parent was still
    // empty.
    EXPECT_EQ(sheet.log.take(), QStringList({"M1 inserted B A after -", "M1 inserted C B after -"}));

    struct Case {
        const char* name;
        QtProperty* parent;
        QtProperty* child;
    };
    // Parent and child of each attempt, run against the chain A, B, C built above. Since a refused
    // attempt changes nothing, the cases do not depend on their order.
    const Case refused[] = {
        {"under itself", a, a},
        {"null", a, nullptr},
        {"under its child", b, a},
        {"under its grandchild", c, a},
        {"twice", b, c},
    };
    for (const Case& r : refused) {
        r.parent->addSubProperty(r.child);
        EXPECT_TRUE(sheet.log.take().isEmpty()) << r.name;
    }
    // A silent log would not show a link made without a signal, so the child lists are compared as
    // well.
    EXPECT_EQ(namesOf(a->subProperties()), QStringList({"B"}));
    EXPECT_EQ(namesOf(b->subProperties()), QStringList({"C"}));
    EXPECT_TRUE(c->subProperties().isEmpty());
}

// The second argument names the sibling to follow. Null, or a property that is not a child of this
// parent, means the front.
TEST(QtProperty, InsertionFollowsOnlyAChild)
{
    Sheet sheet;
    QtProperty* p = sheet.make(sheet.m1.get(), "P");
    QtProperty* x = sheet.make(sheet.m1.get(), "X");
    QtProperty* y = sheet.make(sheet.m1.get(), "Y");
    QtProperty* c = sheet.make(sheet.m2.get(), "C");
    QtProperty* d = sheet.make(sheet.m2.get(), "D");
    p->addSubProperty(y);
    // Y is already there, so a null predecessor puts X before it and the children read X, Y.
    p->insertSubProperty(x, nullptr);
    p->insertSubProperty(c, d); // D is no child: C goes first, announced after null
    EXPECT_EQ(namesOf(p->subProperties()), QStringList({"C", "X", "Y"}));
    // X stands at index 1 of C, X, Y, so D lands at index 2 and Y moves to the end.
    p->insertSubProperty(d, x); // behind the second child
    EXPECT_EQ(namesOf(p->subProperties()), QStringList({"C", "X", "D", "Y"}));
    // Announced by the parent's manager, whoever owns the child.
    EXPECT_EQ(sheet.log.take(), QStringList({"M1 inserted Y P after -", "M1 inserted X P after -",
                                             "M1 inserted C P after -", "M1 inserted D P after X"}));
}

// A listener on propertyRemoved can still find the child's position among its siblings, because
// the signal is sent before the lists are changed. Reversing that would leave such listeners with
// nothing to look up.
TEST(QtProperty, RemovalIsAnnouncedWhileTheLinkStillExists)
{
    Sheet sheet;
    QtProperty* p = sheet.make(sheet.m1.get(), "P");
    QtProperty* c = sheet.make(sheet.m2.get(), "C");
    QtProperty* other = sheet.make(sheet.m2.get(), "O");
    p->addSubProperty(c);
    sheet.log.take();

    // Starts as false, so the later check also fails if the signal never arrives. The lambda runs
    // synchronously inside removeSubProperty, while the captured local is alive.
    bool linkedDuringSignal = false;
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

// A property can hang under several parents at once. Its destructor detaches it from each of them
// first, so no parent keeps a dangling pointer when the destruction is announced.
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

    delete c;
    const QStringList lines = sheet.log.take();
    // Stops the test here on a wrong count, since the iterator range of two lines and mid(2) below
    // rely on there being four.
    ASSERT_EQ(lines.size(), 4);
    // The parents come in no particular order; each through its own manager.
    EXPECT_EQ(QSet<QString>(lines.begin(), lines.begin() + 2), QSet<QString>({"M1 removed C P1", "M2 removed C P2"}));
    // The destroyed signal precedes uninit, which leaves the manager's stored data readable to
    // listeners during the signal.
    EXPECT_EQ(lines.mid(2), QStringList({"M1 destroyed C", "M1 uninit C"}));
    EXPECT_TRUE(p1->subProperties().isEmpty());
    EXPECT_TRUE(p2->subProperties().isEmpty());
    EXPECT_FALSE(sheet.m1->properties().contains(c));

    // The deletion of C took it out of the grandchild's parents. If that link had survived, this
    // delete would reach through a dangling pointer.
    delete grandchild; // lost its parent: no removal to announce
    EXPECT_EQ(sheet.log.take(), QStringList({"M2 destroyed G", "M2 uninit G"}));
}

// Children are linked, not owned: ownership stays with the manager that created them. The parent's
// death is announced without removal lines for the children it still had.
TEST(QtProperty, DeletingAParentLeavesItsChildrenAlive)
{
    Sheet sheet;
    QtProperty* p = sheet.make(sheet.m1.get(), "P");
    QtProperty* c = sheet.make(sheet.m2.get(), "C");
    p->addSubProperty(c);
    sheet.log.take();

    delete p;
    EXPECT_EQ(sheet.log.take(), QStringList({"M1 destroyed P", "M1 uninit P"}));
    EXPECT_TRUE(sheet.m2->properties().contains(c));
    delete c;
    EXPECT_EQ(sheet.log.take(), QStringList({"M2 destroyed C", "M2 uninit C"})) << "P is gone from C's parents";
}

// Destroying a manager deletes what it made, even where such a property is a child under another
// manager's property; that other manager then announces the removal.
TEST(QtAbstractPropertyManager, DeletingTheManagerDeletesItsPropertiesWithTheirSignals)
{
    Sheet sheet;
    QtProperty* p = sheet.make(sheet.m1.get(), "P");
    QtProperty* a = sheet.make(sheet.m1.get(), "A");
    QtProperty* outside = sheet.make(sheet.m2.get(), "O");
    p->addSubProperty(a);
    outside->addSubProperty(a);
    sheet.log.take();

    // From here on p and a are dangling and must not be touched; just outside, which M2 owns, is
    // still alive.
    sheet.m1.reset();
    const QStringList lines = sheet.log.take();
    // Lines are looked up one by one because the deletion order decides what else is logged. If A
    // goes before P, its removal from P is announced too; if P goes first, it is not.
    EXPECT_TRUE(lines.contains("M1 destroyed P"));
    EXPECT_TRUE(lines.contains("M1 destroyed A"));
    EXPECT_TRUE(lines.contains("M1 uninit P"));
    EXPECT_TRUE(lines.contains("M1 uninit A"));
    EXPECT_TRUE(lines.contains("M2 removed A O"));
    EXPECT_TRUE(outside->subProperties().isEmpty());

    // clear deletes the manager's properties but leaves the manager itself usable, which is why it
    // can be asked for its properties right after.
    sheet.m2->clear();
    EXPECT_TRUE(sheet.m2->properties().isEmpty());
}

// Fixes the index order, the types and the parameter names of the four base signals. Swapping two
// declarations in the class would fail here even though the signatures are the same.
TEST(QtAbstractPropertyManager, SignalsAreRegisteredInOrderWithTheirParameterNames)
{
    const QMetaObject& meta = QtAbstractPropertyManager::staticMetaObject;
    struct Expected {
        const char* signature;
        QList<QByteArray> parameters;
    };
    const Expected expected[] = {
        {"propertyInserted(QtProperty*,QtProperty*,QtProperty*)", {"property", "parent", "after"}},
        {"propertyChanged(QtProperty*)", {"property"}},
        {"propertyRemoved(QtProperty*,QtProperty*)", {"property", "parent"}},
        {"propertyDestroyed(QtProperty*)", {"property"}},
    };
    // The loop below indexes exactly four methods from the offset, so a different count has to end
    // the test before it.
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), 4);
    EXPECT_EQ(meta.propertyCount(), meta.propertyOffset());
    for (int i = 0; i < 4; ++i) {
        const QMetaMethod method = meta.method(meta.methodOffset() + i);
        EXPECT_EQ(method.methodSignature(), expected[i].signature);
        EXPECT_EQ(method.methodType(), QMetaMethod::Signal);
        EXPECT_EQ(method.parameterNames(), expected[i].parameters);
    }
}

} // namespace PropertyTests

// ---- Value update rules ----

namespace UpdateRulesTests {

// A ranged manager with sub-property hooks, as compound managers build on the shared rules.
class HookedManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    // The log is borrowed and has to outlive the manager, since the hooks write to it.
    explicit HookedManager(SignalLog* log)
        : log_(log)
    {
    }
    // Properties have to be deleted while this class still exists. Once the base destructor runs,
    // records_ is gone and a virtual call no longer reaches the uninitializeProperty defined here.
    ~HookedManager() override { clear(); }

    // The value is bounded by the record's range before it is stored, and the hook receives the
    // stored number: 50 with a maximum of 10 logs "value hook 10".
    void setValue(QtProperty* property, int value)
    {
        const auto valueHook = [this](QtProperty*, int stored) { log_->add(QString("value hook %1").arg(stored)); };
        QtValueUpdate::updateBoundedValue(this, records_, property, value, &HookedManager::valueChanged, valueHook);
    }
    // Moves one border and leaves it to the shared rule to adjust the value and pick the signals.
    // The range signal is passed before the value signal, the order in which they are expected in
    // the log.
    void setMaximum(QtProperty* property, int maximum)
    {
        QtValueUpdate::updateBorder(this, records_, property, QtValueUpdate::Border::Maximum, maximum,
                                    &HookedManager::rangeChanged, &HookedManager::valueChanged, rangeHook());
    }
    // The borders may come in either order; the shared rule sorts them, so 3 and 1 are stored as 1
    // and 3.
    void setRange(QtProperty* property, int minimum, int maximum)
    {
        QtValueUpdate::updateBorders(this, records_, property, minimum, maximum, &HookedManager::rangeChanged,
                                     &HookedManager::valueChanged, rangeHook());
    }

Q_SIGNALS:
    void valueChanged(QtProperty* property, int val);
    void rangeChanged(QtProperty* property, int minVal, int maxVal);

protected:
    // Gives a new property its record. The setters find a property by looking it up here, so a
    // property without a record is unknown to this manager.
    void initializeProperty(QtProperty* property) override { records_[property] = Record(); }
    void uninitializeProperty(QtProperty* property) override { records_.remove(property); }

private:
    // The starting state that the numbers in the test below build on: value 5 in the range 0 to
    // 10.
    struct Record {
        int value = 5;
        int minimum = 0;
        int maximum = 10;
    };

    // The returned function captures this and is used within the setter call, so it does not
    // outlive the manager. It logs the range and the value as they stand after the update, for
    // instance "range hook 1 3 3".
    std::function<void(QtProperty*, int, int, int)> rangeHook()
    {
        return [this](QtProperty*, int minimum, int maximum, int value) {
            log_->add(QString("range hook %1 %2 %3").arg(minimum).arg(maximum).arg(value));
        };
    }

    SignalLog* log_;
    QMap<const QtProperty*, Record> records_;
};

// A compound manager uses its hook to bring its components up to date. Running it after the store
// and before the value signals means that listeners see the components and the value agree.
TEST(ValueUpdateRules, HooksRunAfterTheStoreAndBeforeTheValueIsAnnounced)
{
    SignalLog log;
    // The log is declared before the manager and so outlives it; the manager's destructor still
    // sends signals into the log.
    HookedManager manager(&log);
    log.watch(&manager, "M");
    QObject::connect(&manager, &HookedManager::valueChanged, [&](QtProperty*, int value) {
        log.add(QString("M valueChanged %1").arg(value));
    });
    QObject::connect(&manager, &HookedManager::rangeChanged, [&](QtProperty*, int minimum, int maximum) {
        log.add(QString("M rangeChanged %1 %2").arg(minimum).arg(maximum));
    });
    QtProperty* a = manager.addProperty("A");
    log.take();

    // Record value 5 with maximum 10: 50 is cut to 10, stored, passed to the hook and then
    // announced by the general signal and the typed one.
    manager.setValue(a, 50);
    EXPECT_EQ(log.take(), QStringList({"value hook 10", "M changed A", "M valueChanged 10"}));
    manager.setValue(a, 60);
    EXPECT_TRUE(log.take().isEmpty()) << "bounded to the stored value: no hook either";

    // The value 10 lies inside 0 to 20, so just the range is announced. The hook still runs, since
    // components must learn the new maximum even when the value stays.
    manager.setMaximum(a, 20);
    EXPECT_EQ(log.take(), QStringList({"M rangeChanged 0 20", "range hook 0 20 10"}));
    // Sorted to 1 and 3, which forces the value from 10 down to 3. The range signal comes before
    // the hook, the value signals after it.
    manager.setRange(a, 3, 1);
    EXPECT_EQ(log.take(), QStringList({"M rangeChanged 1 3", "range hook 1 3 3", "M changed A", "M valueChanged 3"}));
    // Equal to the stored range, so neither a signal nor the hook follows. Comparing after the
    // sort gives setRange(a, 3, 1) the same outcome at this point.
    manager.setRange(a, 1, 3);
    EXPECT_TRUE(log.take().isEmpty());
}

} // namespace UpdateRulesTests

// ---- Value managers ----

namespace ValueManagersTests {

// A property of a fresh manager of type Manager whose signals land in log as "M ...".
template <class Manager>
struct Fixture {
    // Members are set up in this order and destroyed in reverse: the log exists before the manager
    // and is still there when the manager deletes its property.
    SignalLog log;
    Manager manager;
    QtProperty* property = manager.addProperty("A");

    // The watch starts after the property was created in the member initialiser above, so the log
    // begins empty.
    Fixture() { log.watchValues(&manager, "M"); }
};

// The string manager's trace category.
constexpr const char* StringTraceRule = "corvane.propertybrowser.string.debug=true";

// Captures the debug lines written while it lives; with trace, the string manager's trace is
// switched on meanwhile.
class DebugCapture {
public:
    // Message handler and filter rules are global to the process. Two captures alive at once would
    // share the line list, and the second would empty it, so tests keep one at a time.
    explicit DebugCapture(bool trace = true)
        : trace_(trace)
    {
        if (trace_) {
            QLoggingCategory::setFilterRules(StringTraceRule);
        }
        // The list is static and still holds the lines of an earlier capture, so it is emptied
        // before the handler can add to it.
        lines().clear();
        // Qt takes a plain function pointer here, so the lambda cannot capture anything and
        // reaches its storage through the static lines().
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            // Warnings and other kinds of message are neither kept nor passed on to the previous
            // handler while a capture is active.
            if (type == QtDebugMsg) {
                lines().append(message);
            }
        });
    }
    ~DebugCapture()
    {
        // Puts the earlier handler back even when an ASSERT leaves the test early, because the
        // destructor runs on each way out of the scope.
        qInstallMessageHandler(previous_);
        if (trace_) {
            QLoggingCategory::setFilterRules(QString());
        }
    }

    // A function-local static gives the captureless handler a place to write. It returns a
    // reference, so a line logged later appears in a list that a test already holds.
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    // Remembered so that the destructor touches the filter rules just when the constructor did.
    bool trace_;
    QtMessageHandler previous_;
};

// A new property and an unknown one read differently: the first has the full range and step 1, the
// second gives 0 for all four getters.
TEST(QtIntPropertyManager, NewPropertiesAndForeignPropertiesReadTheirDefaults)
{
    QtIntPropertyManager manager;
    QtProperty* property = manager.addProperty("A");
    EXPECT_EQ(manager.value(property), 0);
    // This is the negated maximum, one more than the smallest int, so the default range is
    // symmetric.
    EXPECT_EQ(manager.minimum(property), -2147483647);
    EXPECT_EQ(manager.maximum(property), 2147483647);
    EXPECT_EQ(manager.singleStep(property), 1);

    QtIntPropertyManager other;
    QtProperty* foreign = other.addProperty("F");
    // The cast gives both list entries the same type; with a bare nullptr the element type of the
    // list could not be deduced.
    for (const QtProperty* p : {foreign, static_cast<QtProperty*>(nullptr)}) {
        EXPECT_EQ(manager.value(p), 0);
        EXPECT_EQ(manager.minimum(p), 0);
        EXPECT_EQ(manager.maximum(p), 0);
        EXPECT_EQ(manager.singleStep(p), 0);
    }
}

// The range signal precedes the value signals, and the general "changed" line precedes
// valueChanged. The getters are read as well, so a right log with a wrong stored state fails too.
TEST(QtIntPropertyManager, ValuesAndBordersEmitInTheirOrder)
{
    using Op = std::function<void(QtIntPropertyManager&, QtProperty*)>;
    // A border that crosses its opposite drags it along: setMinimum(20) on 0 to 10 gives 20 to 20
    // and pulls the value from 4 to 20. A negative step is stored as 0, and repeating it is no
    // further change.
    struct Case {
        const char* name;
        Op op;
        QStringList expected;
        int value;
        int minimum;
        int maximum;
    };
    // Each case starts from range [0, 10] with value 4.
    const Case cases[] = {
        {"value above the range is bounded", [](auto& m, auto* p) { m.setValue(p, 12); },
         {"M changed A", "M valueChanged A 10"}, 10, 0, 10},
        {"bounded twice to the same value", [](auto& m, auto* p) { m.setValue(p, 12); m.setValue(p, 15); },
         {"M changed A", "M valueChanged A 10"}, 10, 0, 10},
        {"value back inside", [](auto& m, auto* p) { m.setValue(p, 12); m.setValue(p, 4); },
         {"M changed A", "M valueChanged A 10", "M changed A", "M valueChanged A 4"}, 4, 0, 10},
        {"same value", [](auto& m, auto* p) { m.setValue(p, 4); }, {}, 4, 0, 10},
        {"maximum below the value", [](auto& m, auto* p) { m.setMaximum(p, 2); m.setMaximum(p, 2); },
         {"M rangeChanged A 0 2", "M changed A", "M valueChanged A 2"}, 2, 0, 2},
        {"minimum above the maximum", [](auto& m, auto* p) { m.setMinimum(p, 20); },
         {"M rangeChanged A 20 20", "M changed A", "M valueChanged A 20"}, 20, 20, 20},
        {"minimum below the value", [](auto& m, auto* p) { m.setMinimum(p, 3); }, {"M rangeChanged A 3 10"}, 4, 3, 10},
        {"range given upside down", [](auto& m, auto* p) { m.setRange(p, 8, 5); },
         {"M rangeChanged A 5 8", "M changed A", "M valueChanged A 5"}, 5, 5, 8},
        {"the stored range", [](auto& m, auto* p) { m.setRange(p, 10, 0); }, {}, 4, 0, 10},
        {"negative step", [](auto& m, auto* p) { m.setSingleStep(p, -3); m.setSingleStep(p, -3); },
         {"M singleStepChanged A 0"}, 4, 0, 10},
    };
    // The setup runs through the same setters as the cases, so its lines are taken out of the log
    // before the operation starts.
    for (const Case& c : cases) {
        Fixture<QtIntPropertyManager> f;
        f.manager.setRange(f.property, 0, 10);
        f.manager.setValue(f.property, 4);
        f.log.take();
        c.op(f.manager, f.property);
        EXPECT_EQ(f.log.take(), c.expected) << c.name;
        EXPECT_EQ(f.manager.value(f.property), c.value) << c.name;
        EXPECT_EQ(f.manager.minimum(f.property), c.minimum) << c.name;
        EXPECT_EQ(f.manager.maximum(f.property), c.maximum) << c.name;
    }
}

// A new property holds 0, which lies inside 0 to 10, so no value signal follows the range signal.
TEST(QtIntPropertyManager, ARangeAloneAnnouncesOnlyTheRange)
{
    Fixture<QtIntPropertyManager> f;
    f.manager.setRange(f.property, 10, 0);
    EXPECT_EQ(f.log.take(), QStringList({"M rangeChanged A 0 10"}));
    EXPECT_EQ(f.property->valueText(), "0");
    // Now 0 is above the range and the value moves to the nearer border: with -50 to -20 that is
    // -20.
    f.manager.setRange(f.property, -50, -20);
    EXPECT_EQ(f.property->valueText(), "-20");
}

// A property is known to a manager by its stored record, not by its type, so one from a second int
// manager is as foreign as null.
TEST(QtIntPropertyManager, SettersIgnorePropertiesOfOtherManagers)
{
    Fixture<QtIntPropertyManager> f;
    QtIntPropertyManager other;
    QtProperty* foreign = other.addProperty("F");
    for (QtProperty* p : {foreign, static_cast<QtProperty*>(nullptr)}) {
        f.manager.setValue(p, 3);
        f.manager.setMinimum(p, 1);
        f.manager.setMaximum(p, 2);
        f.manager.setRange(p, 1, 2);
        f.manager.setSingleStep(p, 2);
    }
    // The log watches f.manager alone; that the foreign property kept its value is checked through
    // its own manager.
    EXPECT_TRUE(f.log.take().isEmpty());
    EXPECT_EQ(other.value(foreign), 0);
}

// The typed value outlives the destroyed signal because the manager drops its record afterwards,
// when the property is uninitialised.
TEST(QtIntPropertyManager, ListenersStillReadTheValueWhileAPropertyIsDestroyed)
{
    Fixture<QtIntPropertyManager> f;
    f.manager.setValue(f.property, 7);
    // -1 is a value the property does not take here, so it would reveal a listener that was not
    // called.
    int valueOnDestroy = -1;
    QObject::connect(&f.manager, &QtAbstractPropertyManager::propertyDestroyed,
                     [&](QtProperty* property) { valueOnDestroy = f.manager.value(property); });
    delete f.property;
    EXPECT_EQ(valueOnDestroy, 7);
    EXPECT_TRUE(f.manager.properties().isEmpty());
}

// The smallest double is lowest(), not min(), which is the smallest positive normal number. As
// with int, unknown properties read 0 rather than the defaults of a new one.
TEST(QtDoublePropertyManager, NewPropertiesReadTheirDefaults)
{
    QtDoublePropertyManager manager;
    QtProperty* property = manager.addProperty("A");
    EXPECT_EQ(manager.value(property), 0.0);
    EXPECT_EQ(manager.minimum(property), std::numeric_limits<double>::lowest());
    EXPECT_EQ(manager.maximum(property), std::numeric_limits<double>::max());
    EXPECT_EQ(manager.singleStep(property), 1.0);
    EXPECT_EQ(manager.decimals(property), 2);
    EXPECT_EQ(manager.value(nullptr), 0.0);
    EXPECT_EQ(manager.decimals(nullptr), 0);
}

// No tolerance is applied when comparing: rounding to the shown decimals concerns the text, not
// the question whether a value changed.
TEST(QtDoublePropertyManager, ValuesCompareExactlyAndNotANumberGivesTheMinimum)
{
    Fixture<QtDoublePropertyManager> f;
    f.manager.setValue(f.property, 1.0);
    f.log.take();
    // The neighbour of 1.0 looks the same at two decimals, but both signals are sent for it.
    f.manager.setValue(f.property, std::nextafter(1.0, 2.0));
    EXPECT_EQ(f.log.take().size(), 2) << "one bit is a change";

    f.manager.setRange(f.property, -5.0, 5.0);
    f.log.take();
    // Each comparison with NaN is false, so an unchecked NaN would pass both bounds and then
    // differ from itself at each later set. Storing the minimum, here -5, keeps the value
    // comparable.
    f.manager.setValue(f.property, std::nan(""));
    EXPECT_EQ(f.manager.value(f.property), -5.0);
    EXPECT_EQ(f.log.take(), QStringList({"M changed A", "M valueChanged A -5"}));
}

// A NaN border would make the bounding of later values meaningless, so the whole call is dropped
// and the stored state stays as it was.
TEST(QtDoublePropertyManager, BordersAndStepsThatAreNotNumbersAreIgnored)
{
    Fixture<QtDoublePropertyManager> f;
    f.manager.setRange(f.property, 0.0, 10.0);
    f.manager.setValue(f.property, 4.0);
    f.log.take();
    const double nan = std::nan("");
    f.manager.setMinimum(f.property, nan);
    f.manager.setMaximum(f.property, nan);
    // One bad border spoils the pair: the valid 3.0 is not applied either, and the maximum remains
    // 10.
    f.manager.setRange(f.property, nan, 3.0);
    f.manager.setSingleStep(f.property, nan);
    EXPECT_TRUE(f.log.take().isEmpty());
    EXPECT_EQ(f.manager.minimum(f.property), 0.0);
    EXPECT_EQ(f.manager.maximum(f.property), 10.0);
    EXPECT_EQ(f.manager.singleStep(f.property), 1.0);
    // 7 lies above the 3.0 that was offered as a maximum, so this passes just when the range 0 to
    // 10 is still in force.
    f.manager.setValue(f.property, 7.0);
    EXPECT_EQ(f.manager.value(f.property), 7.0);
}

// Decimals stay within 0 to 13 and a step does not go below 0. Of the four setter calls three
// change something: 20 becomes 13, -1 becomes 0, 0 is already stored, and -0.5 becomes 0.
TEST(QtDoublePropertyManager, DecimalsAndStepsAreClampedAndAnnouncedAlone)
{
    Fixture<QtDoublePropertyManager> f;
    f.manager.setDecimals(f.property, 20);
    EXPECT_EQ(f.manager.decimals(f.property), 13);
    f.manager.setDecimals(f.property, -1);
    EXPECT_EQ(f.manager.decimals(f.property), 0);
    f.manager.setDecimals(f.property, 0);
    f.manager.setSingleStep(f.property, -0.5);
    EXPECT_EQ(f.manager.singleStep(f.property), 0.0);
    // Three lines and no "changed" among them: these attributes have signals of their own, and the
    // value itself did not move.
    EXPECT_EQ(f.log.take(), QStringList({"M decimalsChanged A 13", "M decimalsChanged A 0", "M singleStepChanged A 0"}));
}

// With a German default locale, text made through that locale would have a comma and grouping
// dots. The expected texts have neither, so 1234567.891 at one decimal reads 1234567.9.
TEST(QtDoublePropertyManager, ValueTextRoundsToTheDecimalsInTheCLocale)
{
    // The default locale is global to the process and decides what a default-made QLocale formats
    // with, which makes any use of it in valueText visible.
    QLocale::setDefault(QLocale(QLocale::German));
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {2.5, 2, "2.50"}, {-3.0, 2, "-3.00"}, {-3.0, 0, "-3"}, {1234567.891, 1, "1234567.9"}, {0.125, 13, "0.1250000000000"},
    };
    for (const Case& c : cases) {
        QtDoublePropertyManager manager;
        QtProperty* property = manager.addProperty("A");
        manager.setDecimals(property, c.decimals);
        manager.setValue(property, c.value);
        EXPECT_EQ(property->valueText(), c.text);
        EXPECT_EQ(manager.value(property), c.value) << "the stored value is never rounded";
    }
    // Later tests in the same process would otherwise format their texts in German.
    QLocale::setDefault(QLocale::c());
}

// Matching covers the text from start to end: "12a" and "a1" contain digits but are refused by
// [0-9]+. An expression that does not compile puts no limit on the text.
TEST(QtStringPropertyManager, TextsMustMatchTheExpressionAsAWhole)
{
    struct Case {
        const char* pattern;
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {".*", "anything", true},
        {".*", "", true},
        {".*", "two\nlines", true},
        {"[0-9]+", "123", true},
        {"[0-9]+", "12a", false},
        {"[0-9]+", "a1", false},
        {"[0-9]+", "", false},
        {"", "x", false},
        {"(", "invalid accepts", true},
    };
    for (const Case& c : cases) {
        Fixture<QtStringPropertyManager> f;
        // Set before the expression, since most patterns in the table differ in what they accept
        // and "start" would be refused by [0-9]+ afterwards.
        f.manager.setValue(f.property, "start");
        f.manager.setRegExp(f.property, QRegularExpression(c.pattern));
        // Clears the lines from the setup, so the count below belongs to the one call under test.
        f.log.take();
        // Started after the setup for the same reason: the setup's setValue would have left a
        // debug line too.
        DebugCapture capture;
        f.manager.setValue(f.property, c.text);
        const QString expected = c.accepted ? QString(c.text) : QStringLiteral("start");
        EXPECT_EQ(f.manager.value(f.property), expected) << c.pattern << " " << c.text;
        // None of the texts equals "start", so an accepted one is always a change and gives two
        // lines; a refused one gives none.
        EXPECT_EQ(f.log.take().size(), c.accepted ? 2 : 0) << c.pattern << " " << c.text;
        // Exactly one line per call is expected, and first() below needs at least one.
        ASSERT_EQ(DebugCapture::lines().size(), 1);
        EXPECT_EQ(DebugCapture::lines().first().startsWith("[QtStringPropertyManager::setValue] regExp REJECTED"),
                  !c.accepted);
    }
}

// The trace has a wording for a stored value, an unchanged one and an unknown property; the test
// runs through them in that order, with null and a foreign property as two forms of unknown.
TEST(QtStringPropertyManager, EveryOutcomeOfSetValueLeavesItsDebugLine)
{
    Fixture<QtStringPropertyManager> f;
    QtStringPropertyManager other;
    QtProperty* foreign = other.addProperty("F");
    DebugCapture capture;
    f.manager.setValue(f.property, "x");
    f.manager.setValue(f.property, "x");
    f.manager.setValue(nullptr, "y");
    f.manager.setValue(foreign, "z");
    // A reference to the capture's own list, not a copy, so it must be read before another capture
    // empties it.
    const QStringList& lines = DebugCapture::lines();
    ASSERT_EQ(lines.size(), 4);
    // Just the beginning is compared, because the line goes on with the manager's address, which
    // differs from run to run.
    EXPECT_TRUE(lines[0].startsWith("[QtStringPropertyManager::setValue] EMITTING propertyChanged for \"A\" val= \"x\" "
                                    "this= 0x"))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], "[QtStringPropertyManager::setValue] value UNCHANGED, skipping. property= \"A\" val= \"x\"");
    EXPECT_TRUE(lines[2].startsWith("[QtStringPropertyManager::setValue] property NOT FOUND in m_values! property= 0x"));
    // The name is written as "null" when there is no property to ask. The size 1 counts the one
    // property of f.manager.
    EXPECT_TRUE(lines[2].endsWith("name= \"null\" val= \"y\" m_values.size= 1")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith("name= \"F\" val= \"z\" m_values.size= 1")) << lines[3].toStdString();
    EXPECT_EQ(f.log.take(), QStringList({"M changed A", "M valueChanged A x"}));
}

// The properties panel sets every text row at each refresh: nothing reaches the message log
// unless the trace is switched on.
TEST(QtStringPropertyManager, SetValueWritesNoDebugLineUnlessItsTraceIsOn)
{
    Fixture<QtStringPropertyManager> f;
    f.manager.setRegExp(f.property, QRegularExpression("[a-z]*"));
    // The handler is installed but the category is left alone, so a line written in spite of the
    // disabled trace would be caught.
    DebugCapture capture(false);
    f.manager.setValue(f.property, "x");
    f.manager.setValue(f.property, "x");
    // A digit does not match [a-z]*, so this takes the rejection path. Together with the calls
    // around it, the stored, unchanged, rejected and unknown outcomes are all run silently.
    f.manager.setValue(f.property, "1");
    f.manager.setValue(nullptr, "y");
    EXPECT_EQ(f.manager.value(f.property), "x");
    EXPECT_TRUE(DebugCapture::lines().isEmpty()) << DebugCapture::lines().join('\n').toStdString();
}

// "abc" does not match [0-9]*, yet it stays: the expression is applied when a value is set, not to
// the one already stored.
TEST(QtStringPropertyManager, ANewExpressionKeepsTheValue)
{
    Fixture<QtStringPropertyManager> f;
    f.manager.setValue(f.property, "abc");
    f.log.take();
    f.manager.setRegExp(f.property, QRegularExpression("[0-9]*"));
    // An equal expression is no change, so the log below holds a single line.
    f.manager.setRegExp(f.property, QRegularExpression("[0-9]*"));
    EXPECT_EQ(f.log.take(), QStringList({"M regExpChanged A [0-9]*"}));
    EXPECT_EQ(f.manager.value(f.property), "abc");
    // An unknown property reads a default-made expression, just as its value reads an empty
    // string.
    EXPECT_EQ(f.manager.regExp(nullptr), QRegularExpression());
    EXPECT_EQ(f.manager.value(nullptr), QString());
}

// The index is -1 as long as there are no names and otherwise lies between 0 and the number of
// names minus one.
TEST(QtEnumPropertyManager, IndicesFollowTheNames)
{
    Fixture<QtEnumPropertyManager> f;
    EXPECT_EQ(f.manager.value(f.property), -1);
    EXPECT_EQ(f.manager.value(nullptr), -1);
    // Giving names selects the first one, so the index goes from -1 to 0 and the value is
    // announced after the names.
    f.manager.setEnumNames(f.property, {"A", "B", "C"});
    EXPECT_EQ(f.log.take(), QStringList({"M enumNamesChanged A A,B,C", "M changed A", "M valueChanged A 0"}));

    // The steps share one property and build on each other: value is the index expected after the
    // step, and the next step starts from it. Inserting or reordering steps changes what the later
    // ones see.
    struct Step {
        const char* name;
        std::function<void(QtEnumPropertyManager&, QtProperty*)> op;
        QStringList expected;
        int value;
    };
    const Step steps[] = {
        {"index past the names", [](auto& m, auto* p) { m.setValue(p, 3); }, {}, 0},
        {"negative index with names", [](auto& m, auto* p) { m.setValue(p, -1); }, {}, 0},
        {"valid index", [](auto& m, auto* p) { m.setValue(p, 2); }, {"M changed A", "M valueChanged A 2"}, 2},
        {"new names reset the index", [](auto& m, auto* p) { m.setEnumNames(p, {"X", "Y"}); },
         {"M enumNamesChanged A X,Y", "M changed A", "M valueChanged A 0"}, 0},
        {"same names again", [](auto& m, auto* p) { m.setEnumNames(p, {"X", "Y"}); }, {}, 0},
        {"names again while at 0", [](auto& m, auto* p) { m.setEnumNames(p, {"X"}); },
         {"M enumNamesChanged A X", "M changed A", "M valueChanged A 0"}, 0},
        {"no names", [](auto& m, auto* p) { m.setEnumNames(p, {}); },
         {"M enumNamesChanged A ", "M changed A", "M valueChanged A -1"}, -1},
        {"negative index without names", [](auto& m, auto* p) { m.setValue(p, -5); }, {}, -1},
        {"index 0 without names", [](auto& m, auto* p) { m.setValue(p, 0); }, {}, -1},
    };
    // The log is taken in each round, so a step's lines do not spill over into the next
    // comparison.
    for (const Step& s : steps) {
        s.op(f.manager, f.property);
        EXPECT_EQ(f.log.take(), s.expected) << s.name;
        EXPECT_EQ(f.manager.value(f.property), s.value) << s.name;
    }
}

// Icons are kept by index, apart from the names. An icon is shown when the current index has both
// a name and an entry in the icon map.
TEST(QtEnumPropertyManager, IconsAreAnnouncedEveryTimeAndShownOnlyForNamedIndices)
{
    // QPixmap needs a running GUI application, so this has to come before the first pixmap is
    // made.
    ensureTestApp();
    Fixture<QtEnumPropertyManager> f;
    QPixmap red(8, 8);
    red.fill(Qt::red);
    // The keys are chosen for the limits: -1 is the index without names, 0 gets a name later, and
    // 5 stays beyond the names.
    const QMap<int, QIcon> icons{{-1, QIcon(red)}, {0, QIcon(red)}, {5, QIcon(red)}};
    f.manager.setEnumIcons(f.property, icons);
    // QIcon has no equality operator, so the same map cannot be recognised as unchanged and is
    // announced again.
    f.manager.setEnumIcons(f.property, icons);
    EXPECT_EQ(f.log.take(), QStringList({"M enumIconsChanged A 3", "M changed A", "M enumIconsChanged A 3", "M changed A"}));
    EXPECT_TRUE(f.property->valueIcon().isNull()) << "index -1 has no name";
    EXPECT_EQ(f.property->valueText(), QString());

    f.manager.setEnumNames(f.property, {"zero", "one"});
    // The index moved from -1 to 0 with the new names, and 0 has an icon in the map.
    EXPECT_FALSE(f.property->valueIcon().isNull());
    EXPECT_EQ(f.property->valueText(), "zero");
    f.manager.setValue(f.property, 1);
    // Index 1 has a name but no entry in the map, so the icon disappears while the text would read
    // "one".
    EXPECT_TRUE(f.property->valueIcon().isNull());
    f.manager.setEnumNames(f.property, {});
    EXPECT_TRUE(f.property->valueIcon().isNull());
    EXPECT_EQ(f.manager.enumIcons(f.property).size(), 3) << "names leave the icons alone";
}

// Each block sets the same value twice and expects one pair of lines, then reads the text and what
// a null property gives.
TEST(QtSimpleValueManagers, OnlyChangesAreAnnouncedAndTextsFollowTheValue)
{
    // The boolean manager paints its check box icons through the application's style, so an
    // application has to exist.
    ensureTestApp();
    {
        Fixture<QtBoolPropertyManager> f;
        EXPECT_EQ(f.property->valueText(), "False");
        f.manager.setValue(f.property, true);
        f.manager.setValue(f.property, true);
        EXPECT_EQ(f.log.take(), QStringList({"M changed A", "M valueChanged A true"}));
        EXPECT_EQ(f.property->valueText(), "True");
        EXPECT_FALSE(f.manager.value(nullptr));
    }
    {
        Fixture<QtCharPropertyManager> f;
        EXPECT_EQ(f.property->valueText(), QString());
        f.manager.setValue(f.property, QChar('x'));
        f.manager.setValue(f.property, QChar('x'));
        EXPECT_EQ(f.log.take(), QStringList({"M changed A", "M valueChanged A x"}));
        EXPECT_EQ(f.property->valueText(), "x");
        EXPECT_TRUE(f.manager.value(nullptr).isNull());
    }
    {
        Fixture<QtKeySequencePropertyManager> f;
        EXPECT_EQ(f.property->valueText(), QString());
        const QKeySequence shortcut(Qt::CTRL | Qt::Key_S);
        f.manager.setValue(f.property, shortcut);
        f.manager.setValue(f.property, shortcut);
        EXPECT_EQ(f.log.take(), QStringList({"M changed A", "M valueChanged A Ctrl+S"}));
        // The log line is expected as Ctrl+S, while the shown text is compared with the platform's
        // own notation, which on macOS uses symbols instead.
        EXPECT_EQ(f.property->valueText(), shortcut.toString(QKeySequence::NativeText));
        EXPECT_TRUE(f.manager.value(nullptr).isEmpty());
    }
}

// hasValue lets a view tell a heading from a row with an empty text; the int property at the end
// shows the opposite answer.
TEST(QtGroupPropertyManager, GroupsHaveNoValue)
{
    QtGroupPropertyManager manager;
    QtProperty* group = manager.addProperty("G");
    EXPECT_FALSE(group->hasValue());
    EXPECT_EQ(group->valueText(), QString());
    EXPECT_TRUE(group->valueIcon().isNull());
    QtIntPropertyManager ints;
    EXPECT_TRUE(ints.addProperty("I")->hasValue());
}

// A style with a chosen indicator size that records where the indicator is drawn.
class IndicatorStyle : public QProxyStyle {
public:
    // The size is fixed at construction, so each case of the test below makes its own style.
    IndicatorStyle(int width, int height)
        : width_(width)
        , height_(height)
    {
    }

    // Answers the two indicator metrics itself and leaves the rest to the base style, which keeps
    // other drawing unaffected.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_IndicatorWidth) {
            return width_;
        }
        if (metric == PM_IndicatorHeight) {
            return height_;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_IndicatorCheckBox) {
            // The rectangle is in the painter's coordinates. Mapping it through the transform
            // gives the position on the pixmap, whether the caller moved the rectangle or
            // translated the painter.
            drawnAt.append(painter->transform().map(option->rect.topLeft()));
            drawnChecked.append(option->state.testFlag(State_On));
        }
        // Recording does not replace the drawing: the base style still paints the indicator.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    // Mutable because drawPrimitive is const in QStyle and the recording happens inside it. Both
    // lists grow together, so an index refers to the same call in each.
    mutable QList<QPoint> drawnAt;
    mutable QList<bool> drawnChecked;

private:
    int width_;
    int height_;
};

// The pixmap is as wide as the indicator and at least as high. For 16 x 12 it becomes 16 x 16, and
// the indicator sits (16 - 12) / 2 = 2 pixels down; for 10 x 14 there is nothing to centre.
TEST(QtBoolPropertyManager, CheckBoxIconsArePaintedOnceCentredVertically)
{
    ensureTestApp();
    struct Case {
        int width;
        int height;
        QSize pixmap;
        QPoint indicator;
    };
    const Case cases[] = {
        {13, 13, QSize(13, 13), QPoint(0, 0)},
        {16, 12, QSize(16, 16), QPoint(0, 2)},
        {10, 14, QSize(10, 14), QPoint(0, 0)},
    };
    for (const Case& c : cases) {
        auto* style = new IndicatorStyle(c.width, c.height);
        // Set before the manager is made, since its icons are painted with the style that is
        // current then. The pointer stays usable until the next round's setStyle deletes this
        // style.
        QApplication::setStyle(style); // the application owns it
        QtBoolPropertyManager manager;
        QtProperty* a = manager.addProperty("A");
        QtProperty* b = manager.addProperty("B");
        QtProperty* c2 = manager.addProperty("C");
        manager.setValue(b, true);
        manager.setValue(c2, true);
        // Three properties and two ticks still give two drawings, which shows that the icons are
        // shared and not painted per property.
        EXPECT_EQ(style->drawnChecked, QList<bool>({true, false})) << "checked first, once per manager";
        EXPECT_EQ(style->drawnAt, QList<QPoint>({c.indicator, c.indicator}));
        EXPECT_EQ(a->valueIcon().availableSizes(), QList<QSize>({c.pixmap}));
        // The cache key identifies the icon's data: two checked properties hand out the same icon,
        // and the unchecked one below differs.
        EXPECT_EQ(b->valueIcon().cacheKey(), c2->valueIcon().cacheKey());
        EXPECT_NE(a->valueIcon().cacheKey(), b->valueIcon().cacheKey());
    }
}

} // namespace ValueManagersTests

// ---- Date and time managers ----

namespace DateTimeManagersTests {

// As in the other fixtures, the log comes first so that it outlives the manager writing into it.
struct DateFixture {
    SignalLog log;
    QtDatePropertyManager manager;
    QtProperty* property = manager.addProperty("A");

    // The property already exists when the watching starts, so its creation is not in the log.
    DateFixture()
    {
        log.watch(&manager, "M");
        log.watchSignal(&manager, &QtDatePropertyManager::valueChanged, "M valueChanged");
        log.watchSignal(&manager, &QtDatePropertyManager::rangeChanged, "M rangeChanged");
    }
};

// Restores the default locale on the way out.
struct DefaultLocale {
    // Initialised before the constructor body runs, so it picks up the default locale that was in
    // force before the change.
    QLocale saved;
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    // Restores the saved locale even if the test has changed the default again in between.
    ~DefaultLocale() { QLocale::setDefault(saved); }
};

// A new property starts at the current day, while an unknown property or null reads an invalid
// date from the getters.
TEST(QtDatePropertyManager, NewPropertiesReadTodayWithinTheWidestRange)
{
    DateFixture f;
    EXPECT_EQ(f.manager.value(f.property), QDate::currentDate());
    EXPECT_EQ(f.manager.minimum(f.property), QDate(1752, 9, 14));
    EXPECT_EQ(f.manager.maximum(f.property), QDate(9999, 12, 31));

    QtIntPropertyManager other;
    QtProperty* foreign = other.addProperty("F");
    EXPECT_TRUE(f.manager.value(foreign).isNull());
    EXPECT_TRUE(f.manager.minimum(foreign).isNull());
    EXPECT_TRUE(f.manager.maximum(foreign).isNull());
    EXPECT_TRUE(f.manager.value(nullptr).isNull());
}

// Dates follow the same rules as the bounded numbers: clamp first, compare with the stored value,
// then announce.
TEST(QtDatePropertyManager, ValuesAreBoundedAndBordersMoveTheValue)
{
    DateFixture f;
    f.manager.setRange(f.property, QDate(2000, 1, 1), QDate(2000, 12, 31));
    f.manager.setValue(f.property, QDate(2000, 6, 1));
    f.log.take();

    f.manager.setValue(f.property, QDate(1990, 1, 1));
    EXPECT_EQ(f.log.take(), QStringList({"M changed A", "M valueChanged A QDate(2000-01-01)"}));
    // Also cut to 2000-01-01, which is already stored after the 1990 attempt, so nothing is
    // announced.
    f.manager.setValue(f.property, QDate(1980, 1, 1));
    EXPECT_EQ(f.log.take(), QStringList());

    // Moves the value back to the middle of the range, so that the lower maximum below has
    // something to push: June becomes 1 March.
    f.manager.setValue(f.property, QDate(2000, 6, 1));
    f.log.take();
    f.manager.setMaximum(f.property, QDate(2000, 3, 1));
    EXPECT_EQ(f.log.take(),
              QStringList({"M rangeChanged A QDate(2000-01-01) QDate(2000-03-01)", "M changed A",
                           "M valueChanged A QDate(2000-03-01)"}));
    // The same maximum again leaves both the range and the value as they are.
    f.manager.setMaximum(f.property, QDate(2000, 3, 1));
    EXPECT_EQ(f.log.take(), QStringList());

    // A reversed range is put in order; the value follows into it.
    f.manager.setRange(f.property, QDate(2001, 12, 31), QDate(2001, 1, 1));
    EXPECT_EQ(f.log.take(),
              QStringList({"M rangeChanged A QDate(2001-01-01) QDate(2001-12-31)", "M changed A",
                           "M valueChanged A QDate(2001-01-01)"}));

    // A minimum beyond the maximum collapses the range to one day.
    f.manager.setMinimum(f.property, QDate(2002, 5, 5));
    EXPECT_EQ(f.manager.maximum(f.property), QDate(2002, 5, 5));
    EXPECT_EQ(f.manager.value(f.property), QDate(2002, 5, 5));
}

// Neither type has a range, so a value is stored as given, and an invalid one is accepted as well.
TEST(QtTimeAndDateTimePropertyManagers, OnlyChangesAreAnnounced)
{
    SignalLog log;
    QtTimePropertyManager times;
    QtDateTimePropertyManager dateTimes;
    log.watch(&times, "T");
    log.watchSignal(&times, &QtTimePropertyManager::valueChanged, "T valueChanged");
    log.watch(&dateTimes, "D");
    log.watchSignal(&dateTimes, &QtDateTimePropertyManager::valueChanged, "D valueChanged");
    QtProperty* time = times.addProperty("T1");
    QtProperty* dateTime = dateTimes.addProperty("D1");
    // The starting values are not compared with the clock, just checked for being valid.
    EXPECT_TRUE(times.value(time).isValid());
    EXPECT_TRUE(dateTimes.value(dateTime).isValid());
    log.take();

    times.setValue(time, QTime(10, 20, 30));
    times.setValue(time, QTime(10, 20, 30));
    // The expected line is built with debugText, because Qt's debug form of a date-time depends on
    // the local time zone.
    const QDateTime moment(QDate(2020, 2, 29), QTime(23, 59, 0));
    dateTimes.setValue(dateTime, moment);
    dateTimes.setValue(dateTime, moment);
    EXPECT_EQ(log.take(),
              QStringList({"T changed T1", "T valueChanged T1 QTime(10:20:30.000)", "D changed D1",
                           "D valueChanged D1 " + debugText(moment)}));

    times.setValue(time, QTime());
    // The invalid time has replaced the earlier one, and the text is empty rather than a formatted
    // placeholder.
    EXPECT_EQ(time->valueText(), QString());
    dateTimes.setValue(dateTime, QDateTime());
    EXPECT_EQ(dateTime->valueText(), QString());
}

// The format is read when a manager is constructed. Changing the default locale later affects new
// managers but leaves the texts of existing ones alone.
TEST(QtDateTimeManagers, TextsKeepTheFormatOfTheLocaleAtConstruction)
{
    DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    // Fetched while the German locale is in force, so they describe the format the managers below
    // pick up.
    const QString dateFormat = QtPropertyBrowserUtils::dateFormat();
    const QString timeFormat = QtPropertyBrowserUtils::timeFormat();
    // Dates use the short form and times the long one; the combined format joins the two with a
    // space.
    EXPECT_EQ(dateFormat, QLocale().dateFormat(QLocale::ShortFormat));
    EXPECT_EQ(timeFormat, QLocale().timeFormat(QLocale::LongFormat));
    EXPECT_EQ(QtPropertyBrowserUtils::dateTimeFormat(), dateFormat + " " + timeFormat);

    // Constructed between the two locale changes, which is what ties them to the German formats.
    QtDatePropertyManager dates;
    QtTimePropertyManager times;
    QtDateTimePropertyManager dateTimes;
    QtProperty* date = dates.addProperty("D");
    QtProperty* time = times.addProperty("T");
    QtProperty* dateTime = dateTimes.addProperty("DT");
    dates.setValue(date, QDate(2021, 3, 4));
    times.setValue(time, QTime(5, 6, 7));
    dateTimes.setValue(dateTime, QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));

    // The values are not set again after this switch, so the texts below are formed under the new
    // default with the stored format.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(date->valueText(), QDate(2021, 3, 4).toString(dateFormat));
    EXPECT_EQ(time->valueText(), QTime(5, 6, 7).toString(timeFormat));
    EXPECT_EQ(dateTime->valueText(),
              QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)).toString(dateFormat + " " + timeFormat));

    QtIntPropertyManager other;
    QtProperty* foreign = other.addProperty("F");
    EXPECT_EQ(dates.value(foreign), QDate());
    EXPECT_EQ(times.value(foreign), QTime());
    EXPECT_EQ(dateTimes.value(foreign), QDateTime());
}

} // namespace DateTimeManagersTests

// ---- Rich value managers ----

namespace RichValueManagersTests {

// Gives a component by position. The index has to exist, so tests check the number of children
// first where it is in doubt.
QtProperty* child(const QtProperty* property, int index)
{
    return property->subProperties().at(index);
}

// Bit i of the value belongs to the name at index i. The value fits when it has no bits beyond the
// names; other values are ignored and the old one stays.
TEST(QtFlagPropertyManager, MasksFollowTheFlagsAndTheNames)
{
    ensureTestApp();
    SignalLog log;
    QtFlagPropertyManager manager;
    log.watch(&manager, "M");
    log.watchSignal(&manager, &QtFlagPropertyManager::valueChanged, "M valueChanged");
    log.watchSignal(&manager, &QtFlagPropertyManager::flagNamesChanged, "M flagNamesChanged");
    QtProperty* property = manager.addProperty("F");
    EXPECT_EQ(manager.value(property), -1);
    EXPECT_TRUE(property->subProperties().isEmpty());
    EXPECT_EQ(property->valueText(), QString());
    log.take();

    // Without names only 0 fits.
    manager.setValue(property, 1);
    EXPECT_EQ(log.take(), QStringList());
    manager.setValue(property, 0);
    EXPECT_EQ(log.take(), QStringList({"M changed F", "M valueChanged F 0"}));

    manager.setFlagNames(property, {"Left", "Right", "Top"});
    // Creating one boolean component per name logs lines of its own first, so just the last three
    // are compared.
    const QStringList afterNames = log.take();
    EXPECT_EQ(afterNames.mid(afterNames.size() - 3),
              QStringList({"M flagNamesChanged F QList(Left, Right, Top)", "M changed F", "M valueChanged F 0"}));
    ASSERT_EQ(property->subProperties().size(), 3);
    QtBoolPropertyManager* flags = manager.boolSubManager();

    // 5 is 1 + 4, the bits 0 and 2, which are Left and Top; Right stays off.
    manager.setValue(property, 5);
    EXPECT_TRUE(flags->value(child(property, 0)));
    EXPECT_FALSE(flags->value(child(property, 1)));
    EXPECT_TRUE(flags->value(child(property, 2)));
    EXPECT_EQ(property->valueText(), "Left|Top");
    // With three names the largest value is 7. 8 needs a fourth bit and -2 is negative, so both
    // are refused.
    manager.setValue(property, 8);
    manager.setValue(property, -2);
    EXPECT_EQ(manager.value(property), 5);

    // An edit of a component folds back into the mask: bit 1 is added to 5, which gives 7.
    flags->setValue(child(property, 1), true);
    EXPECT_EQ(manager.value(property), 7);
    // Clearing bit 0 takes 1 from 7 and leaves 6.
    flags->setValue(child(property, 0), false);
    EXPECT_EQ(manager.value(property), 6);

    // A flag deleted from outside keeps the positions of the others.
    delete child(property, 1);
    manager.setValue(property, 7);
    EXPECT_EQ(manager.value(property), 7);
    EXPECT_TRUE(flags->value(child(property, 0)));
    // The children have moved up, so position 1 is now the third flag, Top. Its being ticked by 7
    // shows that it still stands for bit 2, and the text still lists the deleted flag's name.
    EXPECT_TRUE(flags->value(child(property, 1)));
    EXPECT_EQ(property->valueText(), "Left|Right|Top");
}

// A non-negative int has 31 usable bits, so the names at index 31 and 32 have no bit to stand for.
TEST(QtFlagPropertyManager, NamesBeyondTheMaskCannotBeSet)
{
    ensureTestApp();
    QtFlagPropertyManager manager;
    QtProperty* property = manager.addProperty("F");
    QStringList names;
    for (int i = 0; i < 33; ++i) {
        names.append(QString::number(i));
    }
    manager.setFlagNames(property, names);
    // The largest int has the bits 0 to 30 set, so it ticks as many flags as can be represented.
    manager.setValue(property, std::numeric_limits<int>::max());
    EXPECT_EQ(manager.value(property), std::numeric_limits<int>::max());
    // The tick has no bit to go to. It is taken back in the component, so the display does not
    // disagree with the unchanged value.
    manager.boolSubManager()->setValue(child(property, 32), true);
    EXPECT_FALSE(manager.boolSubManager()->value(child(property, 32)));
    EXPECT_EQ(manager.value(property), std::numeric_limits<int>::max());
}

// The components are, in order, horizontal policy, vertical policy, horizontal stretch and
// vertical stretch.
TEST(QtSizePolicyPropertyManager, ComponentsAndTextFollowThePolicy)
{
    QtSizePolicyPropertyManager manager;
    QtProperty* property = manager.addProperty("P");
    const QtEnumListProvider& lists = QtEnumListProvider::instance();
    // The numeric values of QSizePolicy::Policy have gaps, so a policy has to be translated to its
    // position in the name list before it is used as an enum index.
    const QString fixed = lists.policyNames().at(lists.policyIndex(QSizePolicy::Fixed));
    EXPECT_EQ(fixed, "Fixed");
    EXPECT_EQ(property->valueText(), QString("[%1, %1, 0, 0]").arg(fixed));
    ASSERT_EQ(property->subProperties().size(), 4);

    // The stretch component is bounded at 255, the largest stretch that QSizePolicy holds, so 300
    // is cut before it reaches the policy.
    manager.intSubManager()->setValue(child(property, 2), 300);
    EXPECT_EQ(manager.value(property).horizontalStretch(), 255);
    manager.enumSubManager()->setValue(child(property, 1), lists.policyIndex(QSizePolicy::Expanding));
    EXPECT_EQ(manager.value(property).verticalPolicy(), QSizePolicy::Expanding);

    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setVerticalStretch(3);
    // The other direction: setting the whole policy updates the components, with the horizontal
    // policy converted to its list index.
    manager.setValue(property, policy);
    EXPECT_EQ(manager.enumSubManager()->value(child(property, 0)), lists.policyIndex(QSizePolicy::Preferred));
    EXPECT_EQ(manager.intSubManager()->value(child(property, 3)), 3);
    EXPECT_EQ(property->valueText(), "[Preferred, Minimum, 0, 3]");
}

// The country list depends on the language, so the index in the second component has a meaning
// just together with the first.
TEST(QtLocalePropertyManager, LanguageChoicesReplaceTheCountries)
{
    QtLocalePropertyManager manager;
    QtProperty* property = manager.addProperty("L");
    QtEnumPropertyManager* enums = manager.enumSubManager();
    const QtEnumListProvider& lists = QtEnumListProvider::instance();

    manager.setValue(property, QLocale(QLocale::German, QLocale::Austria));
    // Gives the positions of the language in the language list and of the country in that
    // language's own list. -1 marks a pair that is not listed, which the asserts below exclude.
    const auto [german, austria] = lists.localeIndices(QLocale::German, QLocale::Austria);
    ASSERT_GE(german, 0);
    ASSERT_GE(austria, 0);
    EXPECT_EQ(enums->value(child(property, 0)), german);
    EXPECT_EQ(enums->value(child(property, 1)), austria);
    EXPECT_EQ(property->valueText(), "German, Austria");
    // localeAt is the inverse of localeIndices for listed pairs.
    EXPECT_EQ(lists.localeAt(german, austria), std::make_pair(QLocale::German, QLocale::Austria));

    // Choosing French keeps the country where French is spoken there, else takes French's own.
    const int french = lists.localeIndices(QLocale::French, QLocale::France).first;
    enums->setValue(child(property, 0), french);
    // Read back rather than fixed in the test, because the country that goes with French follows
    // from the list and not from the edit.
    const QLocale chosen = manager.value(property);
    EXPECT_EQ(chosen.language(), QLocale::French);
    EXPECT_EQ(enums->enumNames(child(property, 1)), lists.countryNames(QLocale::French));
    // Whichever country was taken, the component must point at it in the new French list; the old
    // Austrian index would have no meaning there.
    EXPECT_EQ(enums->value(child(property, 1)), lists.localeIndices(QLocale::French, chosen.territory()).second);

    // An index into French's countries, so it is valid now that the component holds that list.
    const int belgium = lists.localeIndices(QLocale::French, QLocale::Belgium).second;
    enums->setValue(child(property, 1), belgium);
    EXPECT_EQ(manager.value(property), QLocale(QLocale::French, QLocale::Belgium));

    // Indices outside the lists fall back to the C locale, and an unlisted pair gives -1 for both
    // indices.
    EXPECT_EQ(lists.localeAt(-1, 0), std::make_pair(QLocale::C, QLocale::AnyCountry));
    EXPECT_EQ(lists.localeIndices(QLocale::AnyLanguage, QLocale::AnyCountry), std::make_pair(-1, -1));
}

TEST(QtEnumListProvider, LanguagesAreSortedByNameAndStayWithinTheLastLanguage)
{
    const QtEnumListProvider& lists = QtEnumListProvider::instance();
    const QStringList languages = lists.languageNames();
    // Keeps the checks in the loops from passing on a nearly empty list.
    ASSERT_GT(languages.size(), 100);
    for (int i = 1; i < languages.size(); ++i) {
        EXPECT_LE(languages.at(i - 1), languages.at(i));
    }
    for (int i = 0; i < languages.size(); ++i) {
        // Index 0 is asked for each language, which works because each one has at least one
        // country, as the next check confirms.
        EXPECT_LE(int(lists.localeAt(i, 0).first), int(QLocale::LastLanguage));
        EXPECT_FALSE(lists.countryNames(lists.localeAt(i, 0).first).isEmpty());
    }
}

// Components are addressed by position here: 1 is the size, 2 bold, 3 italic and 4 underline.
TEST(QtFontPropertyManager, ComponentsFollowTheFontAndFoldBack)
{
    ensureTestApp();
    QtFontPropertyManager manager;
    QtProperty* property = manager.addProperty("F");
    ASSERT_EQ(property->subProperties().size(), 7);
    QFont font = manager.value(property);
    font.setPointSize(17);
    // The component has two states, so a weight of DemiBold already shows as bold.
    font.setWeight(QFont::DemiBold);
    font.setUnderline(true);
    manager.setValue(property, font);
    EXPECT_EQ(manager.intSubManager()->value(child(property, 1)), 17);
    EXPECT_TRUE(manager.boolSubManager()->value(child(property, 2)));
    EXPECT_TRUE(manager.boolSubManager()->value(child(property, 4)));

    manager.boolSubManager()->setValue(child(property, 3), true);
    EXPECT_EQ(manager.value(property).style(), QFont::StyleItalic);
    // Unticking bold sets the weight to Normal; the earlier DemiBold is not remembered.
    manager.boolSubManager()->setValue(child(property, 2), false);
    EXPECT_EQ(manager.value(property).weight(), QFont::Normal);
    // The text names the family and the size alone, so the italic and underline settings do not
    // appear in it.
    EXPECT_EQ(property->valueText(), QString("[%1, 17]").arg(manager.value(property).family()));
    EXPECT_FALSE(property->valueIcon().isNull());
}

// A font sized in pixels reports a point size of -1. The size component cannot go below 1 and
// shows that instead.
TEST(QtFontPropertyManager, APixelSizedFontKeepsItsSizeWhileItsComponentShowsOne)
{
    ensureTestApp();
    QtFontPropertyManager manager;
    QtProperty* property = manager.addProperty("F");
    QFont font = manager.value(property);
    font.setPixelSize(12);
    manager.setValue(property, font);
    EXPECT_EQ(manager.intSubManager()->value(child(property, 1)), 1);
    // The bounded 1 must not fold back into the font; if it did, the font would turn into one of 1
    // point and lose its pixel size.
    EXPECT_EQ(manager.value(property).pixelSize(), 12);
    EXPECT_EQ(manager.value(property), font);
}

// The refresh is delayed to the event loop, so several notifications that arrive before it are
// answered together.
TEST(QtFontPropertyManager, DatabaseChangesOfOneTurnCauseOneRefresh)
{
    ensureTestApp();
    const QStringList families = QFontDatabase::families();
    if (families.size() < 2) {
        GTEST_SKIP() << "needs two font families";
    }
    SignalLog log;
    QtFontPropertyManager manager;
    QtProperty* property = manager.addProperty("F");
    QFont font = manager.value(property);
    // The second family is used because a refresh that reset the choice would select the first,
    // and the check would then notice.
    font.setFamily(families.at(1));
    manager.setValue(property, font);
    // Watches the enum sub-manager, since a refresh shows itself there as a new list of family
    // names.
    log.watchSignal(manager.enumSubManager(), &QtEnumPropertyManager::enumNamesChanged, "E enumNamesChanged");

    // A family that is still available stays.
    Q_EMIT qGuiApp->fontDatabaseChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(manager.value(property).family(), families.at(1));

    // A Family component with another list is given the database's list again, once.
    manager.enumSubManager()->setEnumNames(child(property, 0), {"Gone"});
    // Removes the line caused by the planted list above.
    log.take();
    Q_EMIT qGuiApp->fontDatabaseChanged();
    Q_EMIT qGuiApp->fontDatabaseChanged();
    // Nothing happens during the emits themselves; the work waits for processEvents.
    EXPECT_EQ(log.take(), QStringList());
    QCoreApplication::processEvents();
    EXPECT_EQ(log.take().size(), 1);
    EXPECT_EQ(manager.enumSubManager()->enumNames(child(property, 0)), families);
}

// The components are red, green, blue and alpha. The sub-manager bounds each edit before it is
// folded into the colour.
TEST(QtColorPropertyManager, ChannelsAreComponentsWithinAByte)
{
    SignalLog log;
    QtColorPropertyManager manager;
    log.watch(&manager, "M");
    log.watchSignal(&manager, &QtColorPropertyManager::valueChanged, "M valueChanged");
    QtProperty* property = manager.addProperty("C");
    manager.setValue(property, QColor(10, 20, 30));
    log.take();
    // Differs from the stored colour in alpha alone, which still counts as a change and gives both
    // lines.
    manager.setValue(property, QColor(10, 20, 30, 128));
    EXPECT_EQ(manager.intSubManager()->value(child(property, 3)), 128);
    EXPECT_EQ(log.take().size(), 2);
    EXPECT_EQ(property->valueText(), "[10, 20, 30] (128)");

    // 400 is cut to 255, and just the red channel changes; the alpha of 128 survives the edit.
    manager.intSubManager()->setValue(child(property, 0), 400);
    EXPECT_EQ(manager.value(property), QColor(255, 20, 30, 128));
    EXPECT_EQ(manager.intSubManager()->maximum(child(property, 2)), 255);
}

// Cursors with a standard shape can be compared by that shape. For bitmap cursors no such
// comparison is made, so setting the same one twice is announced twice.
TEST(QtCursorPropertyManager, BitmapCursorsAlwaysCountAsChanges)
{
    ensureTestApp();
    SignalLog log;
    QtCursorPropertyManager manager;
    log.watch(&manager, "M");
    QtProperty* property = manager.addProperty("C");
    EXPECT_EQ(property->valueText(), "Arrow");
    log.take();

    manager.setValue(property, QCursor(Qt::WaitCursor));
    manager.setValue(property, QCursor(Qt::WaitCursor));
    EXPECT_EQ(log.take(), QStringList({"M changed C"}));
    EXPECT_EQ(property->valueText(), "Wait");

    QBitmap bitmap(16, 16);
    // A new bitmap has undefined contents, so it is cleared before it serves as both picture and
    // mask.
    bitmap.clear();
    const QCursor bitmapCursor(bitmap, bitmap);
    manager.setValue(property, bitmapCursor);
    manager.setValue(property, bitmapCursor);
    EXPECT_EQ(log.take(), QStringList({"M changed C", "M changed C"}));
    // A bitmap cursor has no entry among the named shapes, so it has neither text nor icon.
    EXPECT_EQ(property->valueText(), QString());
    EXPECT_TRUE(property->valueIcon().isNull());
}

} // namespace RichValueManagersTests

// ---- Geometry managers ----

namespace GeometryManagersTests {

// The log is declared before the manager, and the property is created before the watching starts,
// so tests begin with an empty log.
struct RectFFixture {
    SignalLog log;
    QtRectFPropertyManager manager;
    QtProperty* property = manager.addProperty("R");

    RectFFixture()
    {
        log.watch(&manager, "M");
        log.watchSignal(&manager, &QtRectFPropertyManager::valueChanged, "M valueChanged");
        log.watchSignal(&manager, &QtRectFPropertyManager::constraintChanged, "M constraintChanged");
        log.watchSignal(&manager, &QtRectFPropertyManager::decimalsChanged, "M decimalsChanged");
    }
    // Looks the child up at each call, so the index follows the current list; the order is X, Y,
    // width, height.
    QtProperty* component(int index) const { return property->subProperties().at(index); }
    QtDoublePropertyManager* sub() const { return manager.doubleSubManager(); }
};

// Width and height start at 0 because a negative size is not offered, while X and Y reach far into
// the negative.
TEST(QtRectFPropertyManager, NewPropertiesHaveFourComponentsAndNoConstraint)
{
    RectFFixture f;
    EXPECT_EQ(f.manager.value(f.property), QRectF(0, 0, 0, 0));
    EXPECT_TRUE(f.manager.constraint(f.property).isNull());
    EXPECT_EQ(f.manager.decimals(f.property), 2);
    EXPECT_EQ(f.property->valueText(), "[(0.00, 0.00), 0.00 x 0.00]");
    EXPECT_EQ(namesOf(f.property->subProperties()), QStringList({"X", "Y", "Width", "Height"}));
    EXPECT_EQ(f.sub()->minimum(f.component(2)), 0.0);
    EXPECT_EQ(f.sub()->minimum(f.component(3)), 0.0);
    EXPECT_LT(f.sub()->minimum(f.component(0)), -1e300);
    EXPECT_EQ(f.sub()->decimals(f.component(0)), 2);
}

// 80 + 30 passes the right edge at 100, so X moves to 70; 40 + 20 passes the bottom at 50, so Y
// moves to 30. A rectangle larger than the constraint is first cut to its size, as 30 x 30 is to
// 20 x 10.
TEST(QtRectFPropertyManager, AConstraintKeepsTheSizeAndMovesTheValueInside)
{
    struct Case {
        QRectF value;
        QRectF constraint;
        QRectF expected;
    };
    const Case cases[] = {
        {{80, 40, 30, 20}, {0, 0, 100, 50}, {70, 30, 30, 20}},
        {{5, 5, 30, 30}, {0, 0, 20, 10}, {0, 0, 20, 10}},
        {{10, 10, 5, 5}, {0, 0, 100, 50}, {10, 10, 5, 5}},
    };
    for (const Case& c : cases) {
        RectFFixture f;
        f.manager.setValue(f.property, c.value);
        f.log.take();
        f.manager.setConstraint(f.property, c.constraint);
        EXPECT_EQ(f.manager.value(f.property), c.expected);
        QStringList expected = {"M constraintChanged R " + debugText(c.constraint)};
        // The third case already lies inside, so just the constraint is announced for it.
        if (c.expected != c.value) {
            expected += {"M changed R", "M valueChanged R " + debugText(c.expected)};
        }
        EXPECT_EQ(f.log.take(), expected);
        // X may go up to the right edge itself, and the width up to the full width of the
        // constraint. Keeping the sum inside is the manager's task, not that of the component
        // ranges.
        EXPECT_EQ(f.sub()->maximum(f.component(0)), c.constraint.right());
        EXPECT_EQ(f.sub()->maximum(f.component(2)), c.constraint.width());
        EXPECT_EQ(f.sub()->value(f.component(0)), c.expected.x());
    }
}

// Setting a value cuts it where setting a constraint moves it: 80, 40, 30 x 20 becomes 80, 40, 20
// x 10 here.
TEST(QtRectFPropertyManager, ValuesAreClippedToTheConstraintOrRefused)
{
    RectFFixture f;
    f.manager.setConstraint(f.property, QRectF(0, 0, 100, 50));
    f.manager.setValue(f.property, QRectF(80, 40, 30, 20));
    EXPECT_EQ(f.manager.value(f.property), QRectF(80, 40, 20, 10));
    f.log.take();
    // Has no area in common with the constraint, so there is nothing to cut to and the old value
    // stays without a signal.
    f.manager.setValue(f.property, QRectF(200, 200, 10, 10));
    EXPECT_EQ(f.manager.value(f.property), QRectF(80, 40, 20, 10));
    EXPECT_EQ(f.log.take(), QStringList());

    // A wider rectangle is pushed left so that its right edge stays inside.
    f.manager.setValue(f.property, QRectF(80, 40, 10, 10));
    // 80 + 40 would end at 120, so X becomes 100 - 40 = 60. An edit of one component thus changes
    // another, which the check on component 0 confirms.
    f.sub()->setValue(f.component(2), 40);
    EXPECT_EQ(f.manager.value(f.property), QRectF(60, 40, 40, 10));
    EXPECT_EQ(f.sub()->value(f.component(0)), 60.0);

    // Dropping the constraint keeps the value and opens the ranges to the largest float.
    f.log.take();
    f.manager.setConstraint(f.property, QRectF());
    EXPECT_EQ(f.log.take(), QStringList({"M constraintChanged R QRectF(0,0 0x0)"}));
    EXPECT_EQ(f.sub()->minimum(f.component(0)), -3.4028234663852886e38);
    EXPECT_EQ(f.sub()->maximum(f.component(3)), 3.4028234663852886e38);
}

// One call reaches all four components, yet just the manager's own signal is logged. The limits
// are 0 and 13, and the last call repeats the stored 0.
TEST(QtRectFPropertyManager, DecimalsAreClampedAndReachTheComponents)
{
    RectFFixture f;
    f.manager.setDecimals(f.property, 20);
    EXPECT_EQ(f.manager.decimals(f.property), 13);
    EXPECT_EQ(f.sub()->decimals(f.component(3)), 13);
    f.manager.setDecimals(f.property, -1);
    EXPECT_EQ(f.manager.decimals(f.property), 0);
    EXPECT_EQ(f.log.take(), QStringList({"M decimalsChanged R 13", "M decimalsChanged R 0"}));
    f.manager.setDecimals(f.property, 0);
    EXPECT_EQ(f.log.take(), QStringList());
}

// QRect counts its right edge as x + width - 1. The constraint ends at 99 and 49, and the moved
// rectangle at 70, 30 with 30 x 20 ends there too, so there is no gap of one.
TEST(QtRectPropertyManager, IntegerRectanglesFollowTheSameRules)
{
    QtRectPropertyManager manager;
    QtProperty* property = manager.addProperty("R");
    QtIntPropertyManager* sub = manager.intSubManager();
    const QList<QtProperty*> components = property->subProperties();
    manager.setValue(property, QRect(80, 40, 30, 20));
    manager.setConstraint(property, QRect(0, 0, 100, 50));
    EXPECT_EQ(manager.value(property), QRect(70, 30, 30, 20));
    // The same numbers as before the constraint, now cut instead of moved: from 80 to 99 there are
    // 20 columns, and from 40 to 49 there are 10 rows.
    manager.setValue(property, QRect(80, 40, 30, 20));
    EXPECT_EQ(manager.value(property), QRect(80, 40, 20, 10));
    EXPECT_EQ(property->valueText(), "[(80, 40), 20 x 10]");
    manager.setConstraint(property, QRect());
    // Without a constraint the position may use the whole int range, but the width keeps its lower
    // limit of 0.
    EXPECT_EQ(sub->minimum(components.at(0)), std::numeric_limits<int>::min());
    EXPECT_EQ(sub->maximum(components.at(2)), std::numeric_limits<int>::max());
    EXPECT_EQ(sub->minimum(components.at(2)), 0);
}

// Width and height are treated as two separate ranges, so the pair given as minimum may hold the
// larger number in one of them.
TEST(QtSizePropertyManager, BordersAreOrderedAndAppliedPerComponent)
{
    SignalLog log;
    QtSizePropertyManager manager;
    log.watch(&manager, "M");
    log.watchSignal(&manager, &QtSizePropertyManager::valueChanged, "M valueChanged");
    log.watchSignal(&manager, &QtSizePropertyManager::rangeChanged, "M rangeChanged");
    QtProperty* property = manager.addProperty("S");
    EXPECT_EQ(manager.maximum(property), QSize(2147483647, 2147483647));
    EXPECT_EQ(namesOf(property->subProperties()), QStringList({"Width", "Height"}));

    // Widths 10 and 20 are in order, heights 50 and 5 are swapped. The value 0 x 0 then moves up
    // to 10 x 5.
    manager.setRange(property, QSize(10, 50), QSize(20, 5));
    EXPECT_EQ(manager.minimum(property), QSize(10, 5));
    EXPECT_EQ(manager.maximum(property), QSize(20, 50));
    EXPECT_EQ(manager.value(property), QSize(10, 5));

    manager.setRange(property, QSize(0, 0), QSize(20, 40));
    manager.setValue(property, QSize(15, 10));
    log.take();
    // The width's maximum of 20 is below 30 and is raised to it; the height's 40 stays. The value
    // goes from 15 x 10 to 30 x 30 and is announced once, not per component.
    manager.setMinimum(property, QSize(30, 30));
    EXPECT_EQ(manager.maximum(property), QSize(30, 40));
    EXPECT_EQ(manager.value(property), QSize(30, 30));
    EXPECT_EQ(
        log.take(),
        QStringList({"M rangeChanged S QSize(30, 30) QSize(30, 40)", "M changed S", "M valueChanged S QSize(30, 30)"}));
    const QtProperty* height = property->subProperties().at(1);
    // The components carry the new range too, so an editor opened on one of them offers the right
    // limits.
    EXPECT_EQ(manager.intSubManager()->minimum(height), 30);
    EXPECT_EQ(manager.intSubManager()->maximum(height), 40);

    // A component edit folds back into the bounded value; the same number again emits nothing.
    manager.intSubManager()->setValue(property->subProperties().at(1), 35);
    EXPECT_EQ(manager.value(property), QSize(30, 35));
    log.take();
    manager.intSubManager()->setValue(property->subProperties().at(1), 35);
    EXPECT_EQ(log.take(), QStringList());
    EXPECT_EQ(property->valueText(), "30 x 35");
}

// 2.25 is exact in binary, so the expected 2.3 pins that a half is rounded up. The value is set
// before the decimals change, and the text follows without a new set.
TEST(QtSizeFPropertyManager, ValueTextUsesTheDecimals)
{
    QtSizeFPropertyManager manager;
    QtProperty* property = manager.addProperty("S");
    EXPECT_EQ(manager.maximum(property).width(), std::numeric_limits<double>::max());
    manager.setValue(property, QSizeF(1.5, 2.25));
    manager.setDecimals(property, 1);
    EXPECT_EQ(property->valueText(), "1.5 x 2.3");
    EXPECT_EQ(manager.doubleSubManager()->decimals(property->subProperties().at(0)), 1);
}

// Shows both directions for each type: setting the point updates the components, and editing a
// component replaces that coordinate and keeps the other.
TEST(QtPointManagers, ComponentsAndValuesFollowEachOther)
{
    QtPointPropertyManager points;
    QtProperty* point = points.addProperty("P");
    points.setValue(point, QPoint(3, -4));
    EXPECT_EQ(points.intSubManager()->value(point->subProperties().at(1)), -4);
    points.intSubManager()->setValue(point->subProperties().at(0), 7);
    EXPECT_EQ(points.value(point), QPoint(7, -4));
    EXPECT_EQ(point->valueText(), "(7, -4)");

    QtPointFPropertyManager pointFs;
    QtProperty* pointF = pointFs.addProperty("P");
    pointFs.setValue(pointF, QPointF(1.25, 2));
    EXPECT_EQ(pointF->valueText(), "(1.25, 2.00)");
    pointFs.doubleSubManager()->setValue(pointF->subProperties().at(1), 3.5);
    EXPECT_EQ(pointFs.value(pointF), QPointF(1.25, 3.5));
}

// The manager must forget a component that somebody else deletes; otherwise the next setValue
// would write through a dangling pointer.
TEST(GeometryManagers, AComponentDeletedFromOutsideLeavesTheValueWorking)
{
    SignalLog log;
    QtPointPropertyManager manager;
    log.watch(&manager, "M");
    QtProperty* property = manager.addProperty("P");
    delete property->subProperties().at(0);
    log.take();
    manager.setValue(property, QPoint(5, 6));
    EXPECT_EQ(manager.value(property), QPoint(5, 6));
    // One line, because just the general signals are watched here and the typed valueChanged is
    // not.
    EXPECT_EQ(log.take(), QStringList({"M changed P"}));
    EXPECT_EQ(namesOf(property->subProperties()), QStringList({"Y"}));
    // The sub-manager's remaining components go with the parent.
    delete property;
    // Deleting the parent leaves no orphan behind: Y was still alive and goes with it, although
    // the sub-manager is its owner.
    EXPECT_TRUE(manager.intSubManager()->properties().isEmpty());
}

// The default differs by type: a default QSize is invalid, a default rectangle is null, and
// decimals read 0.
TEST(GeometryManagers, ForeignPropertiesReadDefaultsAndChangeNothing)
{
    QtIntPropertyManager other;
    QtProperty* foreign = other.addProperty("F");
    QtSizePropertyManager sizes;
    QtRectFPropertyManager rects;
    QtPointFPropertyManager points;
    sizes.setValue(foreign, QSize(1, 1));
    rects.setConstraint(foreign, QRectF(0, 0, 1, 1));
    points.setDecimals(foreign, 4);
    EXPECT_FALSE(sizes.value(foreign).isValid());
    EXPECT_TRUE(rects.constraint(foreign).isNull());
    EXPECT_EQ(points.decimals(foreign), 0);
    EXPECT_EQ(points.value(foreign), QPointF());
    EXPECT_EQ(other.value(foreign), 0);
}

// The six geometry managers share one component implementation: a value reaches its components
// in order, and an edit of the last component changes that component alone.
template <class Manager, class Value, class Number>
void checkComponentsInOrder(const Value& value, const QStringList& names, const QList<Number>& numbers,
                            Number lastEdit, const Value& edited)
{
    // Names the manager in failure messages, since the same checks run for several types.
    const char* name = Manager::staticMetaObject.className();
    Manager manager;
    QtProperty* property = manager.addProperty("G");
    // Picks the int or the double sub-manager at compile time, depending on which one Manager
    // offers. The branch not taken is discarded, so it need not compile for that type, and the
    // lambda can return either pointer type.
    auto* sub = [&manager] {
        if constexpr (requires { manager.intSubManager(); }) {
            return manager.intSubManager();
        } else {
            return manager.doubleSubManager();
        }
    }();
    // Read once and used throughout; the components stay the same objects when the value changes.
    const QList<QtProperty*> components = property->subProperties();
    EXPECT_EQ(namesOf(components), names) << name;
    manager.setValue(property, value);
    QList<Number> shown;
    for (const QtProperty* component : components) {
        shown.append(sub->value(component));
    }
    EXPECT_EQ(shown, numbers) << name;
    // The last component is edited because nothing follows it. The expected result differs from
    // the value in that one number, for example 1, 2, 30 x 40 with 5 becomes 1, 2, 30 x 5.
    sub->setValue(components.last(), lastEdit);
    EXPECT_EQ(manager.value(property), edited) << name;
}

TEST(GeometryManagers, ComponentsFollowTheValueInOrder)
{
    // Names the manager and leaves the other types to deduction, which is why the numbers are
    // written as a typed QList: a plain brace list would not tell int from double. The edit must
    // have that same type, hence 5.0 and not 5 for the floating rectangle.
    checkComponentsInOrder<QtPointPropertyManager>(QPoint(3, -4), {"X", "Y"}, QList<int>{3, -4}, 7, QPoint(3, 7));
    checkComponentsInOrder<QtPointFPropertyManager>(QPointF(1.5, -2.5), {"X", "Y"}, QList<double>{1.5, -2.5}, 0.25,
                                                    QPointF(1.5, 0.25));
    checkComponentsInOrder<QtSizePropertyManager>(QSize(30, 40), {"Width", "Height"}, QList<int>{30, 40}, 5,
                                                  QSize(30, 5));
    checkComponentsInOrder<QtSizeFPropertyManager>(QSizeF(3.5, 4.5), {"Width", "Height"}, QList<double>{3.5, 4.5},
                                                   0.5, QSizeF(3.5, 0.5));
    checkComponentsInOrder<QtRectPropertyManager>(QRect(1, 2, 30, 40), {"X", "Y", "Width", "Height"},
                                                  QList<int>{1, 2, 30, 40}, 5, QRect(1, 2, 30, 5));
    checkComponentsInOrder<QtRectFPropertyManager>(QRectF(1.5, 2.5, 30, 40), {"X", "Y", "Width", "Height"},
                                                   QList<double>{1.5, 2.5, 30, 40}, 5.0, QRectF(1.5, 2.5, 30, 5));
}

} // namespace GeometryManagersTests

} // namespace

#include "property_browser_managers_test.moc"

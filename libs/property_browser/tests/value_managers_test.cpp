/*
 * Checks how the managers for numbers, texts, enums, flags, characters, key sequences and groups
 * store values, bound them and announce changes. A typical test logs a manager's signals through a
 * fixture, drops the set-up entries with take(), runs setters and compares the log with an exact
 * list, so a missing signal fails as surely as an extra one. Debug output is caught by a message
 * handler, and check box painting by a style that records its draw calls. The handler, logging
 * rules, default locale and application style are global to the process, so changes to them reach
 * beyond one test.
 */
#include "fixtures.h"
#include "test_app.h"

#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtcharpropertymanager.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtgrouppropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtkeysequencepropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtstringpropertymanager.h"

#include <QApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// A property of a fresh manager of type Manager whose signals land in log as "M ...".
template <class Manager>
struct Fixture {
    // The member order matters: log is built before the manager and destroyed after it, so a
    // signal sent during the manager's destruction still finds a live log. The property comes last
    // because its initializer calls the manager.
    SignalLog log;
    Manager manager;
    QtProperty* property = manager.addProperty("A");

    // Watching starts in the constructor body, after the property has been added, so nothing from
    // its creation reaches the log.
    Fixture() { log.watchValues(&manager, "M"); }
};

// The string manager's trace category.
constexpr const char* StringTraceRule = "corvane.propertybrowser.string.debug=true";

// Captures the debug lines written while it lives; with trace, the string manager's trace is
// switched on meanwhile.
class DebugCapture {
public:
    explicit DebugCapture(bool trace = true)
        : trace_(trace)
    {
        // With trace off the filter rules stay untouched, here and in the destructor, so a test
        // can observe what is written by default.
        if (trace_) {
            QLoggingCategory::setFilterRules(StringTraceRule);
        }
        // The list is static and outlives a capture, so lines left by an earlier one have to go
        // before the handler is installed.
        lines().clear();
        // Qt takes a plain function pointer here, so the lambda cannot capture this and writes to
        // the static list instead. Messages of other types are dropped while the handler is
        // installed.
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtDebugMsg) {
                lines().append(message);
            }
        });
    }
    ~DebugCapture()
    {
        // Puts back the handler that was active at construction, so overlapping captures have to
        // end in the reverse order of their start.
        qInstallMessageHandler(previous_);
        if (trace_) {
            QLoggingCategory::setFilterRules(QString());
        }
    }

    // One list serves every capture, so a nested capture would clear the lines of the outer one.
    // The function-local static is created on first use and handed out by reference, so a caller
    // that keeps the reference sees later lines too.
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    bool trace_;
    QtMessageHandler previous_;
};

} // namespace

TEST(QtIntPropertyManager, NewPropertiesAndForeignPropertiesReadTheirDefaults)
{
    QtIntPropertyManager manager;
    QtProperty* property = manager.addProperty("A");
    EXPECT_EQ(manager.value(property), 0);
    // The default minimum mirrors the maximum and is therefore one above the lowest 32-bit int.
    EXPECT_EQ(manager.minimum(property), -2147483647);
    EXPECT_EQ(manager.maximum(property), 2147483647);
    EXPECT_EQ(manager.singleStep(property), 1);

    QtIntPropertyManager other;
    QtProperty* foreign = other.addProperty("F");
    // A property the manager does not know reads 0 throughout, which differs from the defaults of
    // a known one: its step is 0, not 1. The cast gives both list entries the same type, without
    // which the loop would not compile.
    for (const QtProperty* p : {foreign, static_cast<QtProperty*>(nullptr)}) {
        EXPECT_EQ(manager.value(p), 0);
        EXPECT_EQ(manager.minimum(p), 0);
        EXPECT_EQ(manager.maximum(p), 0);
        EXPECT_EQ(manager.singleStep(p), 0);
    }
}

// A range signal comes before the value signals, and the general change signal comes before the
// one carrying the value. Raising the minimum to 20 above a maximum of 10 moves the maximum to 20
// as well, and the value 4 follows to 20. A range of 8 and 5 is stored as 5 to 8, which lifts 4 to
// 5. A step of -3 becomes 0, so the second identical call changes nothing.
TEST(QtIntPropertyManager, ValuesAndBordersEmitInTheirOrder)
{
    using Op = std::function<void(QtIntPropertyManager&, QtProperty*)>;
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
    for (const Case& c : cases) {
        // A new manager for each case keeps the outcome independent of the table order.
        Fixture<QtIntPropertyManager> f;
        f.manager.setRange(f.property, 0, 10);
        f.manager.setValue(f.property, 4);
        // Drops the signals of the set-up, so the expected list holds just what the operation
        // causes.
        f.log.take();
        c.op(f.manager, f.property);
        EXPECT_EQ(f.log.take(), c.expected) << c.name;
        EXPECT_EQ(f.manager.value(f.property), c.value) << c.name;
        EXPECT_EQ(f.manager.minimum(f.property), c.minimum) << c.name;
        EXPECT_EQ(f.manager.maximum(f.property), c.maximum) << c.name;
    }
}

// The general change signal belongs to the value, not the range: reversed borders 10 and 0 become
// 0 to 10, the value 0 still fits, and just the range is announced. With -50 to -20 the value no
// longer fits and moves to the nearer border, -20.
TEST(QtIntPropertyManager, ARangeAloneAnnouncesOnlyTheRange)
{
    Fixture<QtIntPropertyManager> f;
    f.manager.setRange(f.property, 10, 0);
    EXPECT_EQ(f.log.take(), QStringList({"M rangeChanged A 0 10"}));
    EXPECT_EQ(f.property->valueText(), "0");
    f.manager.setRange(f.property, -50, -20);
    EXPECT_EQ(f.property->valueText(), "-20");
}

TEST(QtIntPropertyManager, SettersIgnorePropertiesOfOtherManagers)
{
    Fixture<QtIntPropertyManager> f;
    QtIntPropertyManager other;
    QtProperty* foreign = other.addProperty("F");
    // Both a property owned by another manager and a null pointer must pass through each setter
    // without a signal or a crash.
    for (QtProperty* p : {foreign, static_cast<QtProperty*>(nullptr)}) {
        f.manager.setValue(p, 3);
        f.manager.setMinimum(p, 1);
        f.manager.setMaximum(p, 2);
        f.manager.setRange(p, 1, 2);
        f.manager.setSingleStep(p, 2);
    }
    EXPECT_TRUE(f.log.take().isEmpty());
    // The setters above were called on f.manager, so the owning manager's own value has to remain
    // 0.
    EXPECT_EQ(other.value(foreign), 0);
}

TEST(QtIntPropertyManager, ListenersStillReadTheValueWhileAPropertyIsDestroyed)
{
    Fixture<QtIntPropertyManager> f;
    f.manager.setValue(f.property, 7);
    // Starts at a value the property never holds, so the test also fails if the listener is not
    // called at all.
    int valueOnDestroy = -1;
    QObject::connect(&f.manager, &QtAbstractPropertyManager::propertyDestroyed,
                     [&](QtProperty* property) { valueOnDestroy = f.manager.value(property); });
    // The signal must go out before the manager drops its record, or the listener would read the
    // fallback 0 instead of 7. The fixture's pointer dangles from here on and must not be used
    // again.
    delete f.property;
    EXPECT_EQ(valueOnDestroy, 7);
    EXPECT_TRUE(f.manager.properties().isEmpty());
}

TEST(QtDoublePropertyManager, NewPropertiesReadTheirDefaults)
{
    QtDoublePropertyManager manager;
    QtProperty* property = manager.addProperty("A");
    EXPECT_EQ(manager.value(property), 0.0);
    // lowest() is the most negative double; min() would be the smallest positive normal one.
    EXPECT_EQ(manager.minimum(property), std::numeric_limits<double>::lowest());
    EXPECT_EQ(manager.maximum(property), std::numeric_limits<double>::max());
    EXPECT_EQ(manager.singleStep(property), 1.0);
    EXPECT_EQ(manager.decimals(property), 2);
    EXPECT_EQ(manager.value(nullptr), 0.0);
    // An unknown property reads 0 decimals, not the default of 2.
    EXPECT_EQ(manager.decimals(nullptr), 0);
}

TEST(QtDoublePropertyManager, ValuesCompareExactlyAndNotANumberGivesTheMinimum)
{
    Fixture<QtDoublePropertyManager> f;
    f.manager.setValue(f.property, 1.0);
    f.log.take();
    // nextafter() gives the closest double above 1.0. A fuzzy comparison would call the two equal
    // and emit nothing, so the two signals prove an exact one.
    f.manager.setValue(f.property, std::nextafter(1.0, 2.0));
    EXPECT_EQ(f.log.take().size(), 2) << "one bit is a change";

    // A finite range gives the minimum a recognizable value: storing a NaN then has to produce -5,
    // and the signals carry -5 rather than the NaN.
    f.manager.setRange(f.property, -5.0, 5.0);
    f.log.take();
    f.manager.setValue(f.property, std::nan(""));
    EXPECT_EQ(f.manager.value(f.property), -5.0);
    EXPECT_EQ(f.log.take(), QStringList({"M changed A", "M valueChanged A -5"}));
}

TEST(QtDoublePropertyManager, BordersAndStepsThatAreNotNumbersAreIgnored)
{
    Fixture<QtDoublePropertyManager> f;
    f.manager.setRange(f.property, 0.0, 10.0);
    f.manager.setValue(f.property, 4.0);
    f.log.take();
    const double nan = std::nan("");
    f.manager.setMinimum(f.property, nan);
    f.manager.setMaximum(f.property, nan);
    // One NaN border rejects the whole call: the valid 3.0 is not applied, and the maximum stays
    // 10.
    f.manager.setRange(f.property, nan, 3.0);
    f.manager.setSingleStep(f.property, nan);
    EXPECT_TRUE(f.log.take().isEmpty());
    EXPECT_EQ(f.manager.minimum(f.property), 0.0);
    EXPECT_EQ(f.manager.maximum(f.property), 10.0);
    EXPECT_EQ(f.manager.singleStep(f.property), 1.0);
    // Shows that the range still works after the rejected calls: 7 fits 0 to 10, but would have
    // been cut to 3 had the maximum above been taken.
    f.manager.setValue(f.property, 7.0);
    EXPECT_EQ(f.manager.value(f.property), 7.0);
}

// Decimals are held between 0 and 13, so 20 becomes 13 and -1 becomes 0; setting 0 again is no
// change. A step of -0.5 becomes 0. The log contains no general change signal, because neither
// setting counts as a change of the value.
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
    EXPECT_EQ(f.log.take(), QStringList({"M decimalsChanged A 13", "M decimalsChanged A 0", "M singleStepChanged A 0"}));
}

TEST(QtDoublePropertyManager, ValueTextRoundsToTheDecimalsInTheCLocale)
{
    // German writes a decimal comma, so a text formatted with the default locale would read 2,50
    // and fail the comparison.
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
        // Decimals affect the text alone: 1234567.891 with one decimal shows 1234567.9 but reads
        // back in full.
        EXPECT_EQ(manager.value(property), c.value) << "the stored value is never rounded";
    }
    // The default locale applies to the whole process, so it is set to C again for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
}

// A partial match is not enough: 12a and a1 both contain digits but fail the digits pattern. A
// text with a line break passes the dot pattern, although a dot does not match a newline by
// default. An invalid pattern such as a lone bracket accepts the text instead of blocking it.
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
        // The starting text is stored before the expression is set, since the digits pattern would
        // reject it afterwards.
        f.manager.setValue(f.property, "start");
        f.manager.setRegExp(f.property, QRegularExpression(c.pattern));
        f.log.take();
        // The capture begins after the set-up, so the single line counted below belongs to the
        // setValue() under test.
        DebugCapture capture;
        f.manager.setValue(f.property, c.text);
        const QString expected = c.accepted ? QString(c.text) : QStringLiteral("start");
        EXPECT_EQ(f.manager.value(f.property), expected) << c.pattern << " " << c.text;
        // An accepted text differs from the stored one and emits the general and the value signal;
        // a rejected one emits neither.
        EXPECT_EQ(f.log.take().size(), c.accepted ? 2 : 0) << c.pattern << " " << c.text;
        // This has to be an assertion that stops the test, because first() must not be called on
        // an empty list.
        ASSERT_EQ(DebugCapture::lines().size(), 1);
        EXPECT_EQ(DebugCapture::lines().first().startsWith("[QtStringPropertyManager::setValue] regExp REJECTED"),
                  !c.accepted);
    }
}

TEST(QtStringPropertyManager, EveryOutcomeOfSetValueLeavesItsDebugLine)
{
    Fixture<QtStringPropertyManager> f;
    QtStringPropertyManager other;
    QtProperty* foreign = other.addProperty("F");
    // Tracing is on by default here. The four calls below take four paths in turn: stored,
    // unchanged, null property and a property of another manager.
    DebugCapture capture;
    f.manager.setValue(f.property, "x");
    f.manager.setValue(f.property, "x");
    f.manager.setValue(nullptr, "y");
    f.manager.setValue(foreign, "z");
    const QStringList& lines = DebugCapture::lines();
    ASSERT_EQ(lines.size(), 4);
    // Only the beginning is compared, because the address at the end differs from run to run.
    EXPECT_TRUE(lines[0].startsWith("[QtStringPropertyManager::setValue] EMITTING propertyChanged for \"A\" val= \"x\" "
                                    "this= 0x"))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], "[QtStringPropertyManager::setValue] value UNCHANGED, skipping. property= \"A\" val= \"x\"");
    EXPECT_TRUE(lines[2].startsWith("[QtStringPropertyManager::setValue] property NOT FOUND in m_values! property= 0x"));
    // The size of 1 counts the fixture's own property, so failed calls have added no entry.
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
    // The handler is installed although the trace stays off, so a debug line written by setValue()
    // would still be caught. The calls cover a stored, an unchanged, a rejected and an
    // unknown-property outcome; the digit is rejected because the pattern allows lower-case
    // letters.
    DebugCapture capture(false);
    f.manager.setValue(f.property, "x");
    f.manager.setValue(f.property, "x");
    f.manager.setValue(f.property, "1");
    f.manager.setValue(nullptr, "y");
    EXPECT_EQ(f.manager.value(f.property), "x");
    EXPECT_TRUE(DebugCapture::lines().isEmpty()) << DebugCapture::lines().join('\n').toStdString();
}

TEST(QtStringPropertyManager, ANewExpressionKeepsTheValue)
{
    Fixture<QtStringPropertyManager> f;
    f.manager.setValue(f.property, "abc");
    f.log.take();
    // The stored text abc does not match the new expression but is kept, as the expression is
    // applied when a value is set. Setting an equal expression again emits nothing, which leaves
    // one signal for two calls.
    f.manager.setRegExp(f.property, QRegularExpression("[0-9]*"));
    f.manager.setRegExp(f.property, QRegularExpression("[0-9]*"));
    EXPECT_EQ(f.log.take(), QStringList({"M regExpChanged A [0-9]*"}));
    EXPECT_EQ(f.manager.value(f.property), "abc");
    EXPECT_EQ(f.manager.regExp(nullptr), QRegularExpression());
    EXPECT_EQ(f.manager.value(nullptr), QString());
}

// An index is accepted only if it has a name, and stays -1 while there are no names. A changed
// list of names resets the index to 0 and announces the value even if the index was 0 already,
// since the name behind it may differ. Setting an equal list does nothing.
TEST(QtEnumPropertyManager, IndicesFollowTheNames)
{
    Fixture<QtEnumPropertyManager> f;
    EXPECT_EQ(f.manager.value(f.property), -1);
    EXPECT_EQ(f.manager.value(nullptr), -1);
    f.manager.setEnumNames(f.property, {"A", "B", "C"});
    EXPECT_EQ(f.log.take(), QStringList({"M enumNamesChanged A A,B,C", "M changed A", "M valueChanged A 0"}));

    struct Step {
        const char* name;
        std::function<void(QtEnumPropertyManager&, QtProperty*)> op;
        QStringList expected;
        int value;
    };
    // The steps share one fixture, and each starts from the state its predecessor left, so
    // reordering or removing one changes what the later ones should expect.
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
    for (const Step& s : steps) {
        s.op(f.manager, f.property);
        EXPECT_EQ(f.log.take(), s.expected) << s.name;
        EXPECT_EQ(f.manager.value(f.property), s.value) << s.name;
    }
}

TEST(QtEnumPropertyManager, IconsAreAnnouncedEveryTimeAndShownOnlyForNamedIndices)
{
    ensureTestApp();
    Fixture<QtEnumPropertyManager> f;
    QPixmap red(8, 8);
    red.fill(Qt::red);
    // The keys cover an index that means no selection, a named one and one past the names set
    // below.
    const QMap<int, QIcon> icons{{-1, QIcon(red)}, {0, QIcon(red)}, {5, QIcon(red)}};
    f.manager.setEnumIcons(f.property, icons);
    // The same icons are announced again, unlike the same names, so callers cannot rely on an
    // equal map being ignored.
    f.manager.setEnumIcons(f.property, icons);
    EXPECT_EQ(f.log.take(), QStringList({"M enumIconsChanged A 3", "M changed A", "M enumIconsChanged A 3", "M changed A"}));
    EXPECT_TRUE(f.property->valueIcon().isNull()) << "index -1 has no name";
    EXPECT_EQ(f.property->valueText(), QString());

    f.manager.setEnumNames(f.property, {"zero", "one"});
    // Setting the names moved the index from -1 to 0, which has both a name and an icon.
    EXPECT_FALSE(f.property->valueIcon().isNull());
    EXPECT_EQ(f.property->valueText(), "zero");
    f.manager.setValue(f.property, 1);
    // Index 1 is named but has no entry in the icon map, so the icon is null while the index is
    // valid.
    EXPECT_TRUE(f.property->valueIcon().isNull());
    f.manager.setEnumNames(f.property, {});
    EXPECT_TRUE(f.property->valueIcon().isNull());
    EXPECT_EQ(f.manager.enumIcons(f.property).size(), 3) << "names leave the icons alone";
}

TEST(QtSimpleValueManagers, OnlyChangesAreAnnouncedAndTextsFollowTheValue)
{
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
        // The log expects the portable form Ctrl+S, while the shown text uses the native form,
        // which looks different on macOS.
        EXPECT_EQ(f.property->valueText(), shortcut.toString(QKeySequence::NativeText));
        EXPECT_TRUE(f.manager.value(nullptr).isEmpty());
    }
}

TEST(QtGroupPropertyManager, GroupsHaveNoValue)
{
    QtGroupPropertyManager manager;
    QtProperty* group = manager.addProperty("G");
    EXPECT_FALSE(group->hasValue());
    EXPECT_EQ(group->valueText(), QString());
    EXPECT_TRUE(group->valueIcon().isNull());
    QtIntPropertyManager ints;
    // An integer property serves as the counterexample, so the test would notice if hasValue()
    // were false for everything.
    EXPECT_TRUE(ints.addProperty("I")->hasValue());
}

namespace {

// A style with a chosen indicator size that records where the indicator is drawn.
class IndicatorStyle : public QProxyStyle {
public:
    IndicatorStyle(int width, int height)
        : width_(width)
        , height_(height)
    {
    }

    // Just the two indicator sizes are overridden; other metrics come from the base style, so the
    // rest of the drawing keeps its usual sizes.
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
            // Mapping through the painter's transform gives the position in the pixmap, whether
            // the caller moved the painter or the rectangle.
            drawnAt.append(painter->transform().map(option->rect.topLeft()));
            drawnChecked.append(option->state.testFlag(State_On));
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    // Mutable because drawPrimitive() is const in QStyle and still has to record its calls.
    mutable QList<QPoint> drawnAt;
    mutable QList<bool> drawnChecked;

private:
    int width_;
    int height_;
};

} // namespace

// An indicator wider than tall gets a square pixmap and is centred in it: 16 by 12 is drawn in 16
// by 16, (16 - 12) / 2 = 2 pixels down. One of 10 by 14 fills its pixmap and starts at the top.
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
        // The style has to be in place before the manager paints its icons. The pointer stays
        // usable for this pass, as the style is replaced by the next setStyle() call.
        QApplication::setStyle(style); // the application owns it
        QtBoolPropertyManager manager;
        QtProperty* a = manager.addProperty("A");
        QtProperty* b = manager.addProperty("B");
        // Two checked properties and one unchecked give three properties for two states, so
        // painting per property would show up as extra draw calls.
        QtProperty* c2 = manager.addProperty("C");
        manager.setValue(b, true);
        manager.setValue(c2, true);
        EXPECT_EQ(style->drawnChecked, QList<bool>({true, false})) << "checked first, once per manager";
        EXPECT_EQ(style->drawnAt, QList<QPoint>({c.indicator, c.indicator}));
        EXPECT_EQ(a->valueIcon().availableSizes(), QList<QSize>({c.pixmap}));
        // Equal cache keys mean that both checked properties hand out the same icon data instead
        // of painting their own copies.
        EXPECT_EQ(b->valueIcon().cacheKey(), c2->valueIcon().cacheKey());
        EXPECT_NE(a->valueIcon().cacheKey(), b->valueIcon().cacheKey());
    }
}

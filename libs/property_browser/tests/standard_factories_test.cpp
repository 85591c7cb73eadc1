/*
 * Tests the standard editor factories against real managers and widgets. The Served fixture ties a
 * manager, one property, a factory and a log together, and opens editors the way a browser would.
 * The tests then change a value on one side, look for it on the other, and count the manager's
 * announcements to catch values written back by an editor. Shared templates run the same steps
 * over many factories, and separate tests cover what is particular to line edits, enums, cursors,
 * colours and doubles.
 */
#include "fixtures.h"
#include "test_app.h"

#include "property_browser/qtbooledit.h"
#include "property_browser/qtcharedit.h"
#include "property_browser/qtcheckboxfactory.h"
#include "property_browser/qtchareditorfactory.h"
#include "property_browser/qtcoloreditorfactory.h"
#include "property_browser/qtcoloreditwidget.h"
#include "property_browser/qtcursordatabase.h"
#include "property_browser/qtcursoreditorfactory.h"
#include "property_browser/qtdateeditfactory.h"
#include "property_browser/qtdatetimeeditfactory.h"
#include "property_browser/qtdoublespinboxfactory.h"
#include "property_browser/qtenumeditorfactory.h"
#include "property_browser/qtfonteditorfactory.h"
#include "property_browser/qtfonteditwidget.h"
#include "property_browser/qtkeysequenceeditorfactory.h"
#include "property_browser/qtlineeditfactory.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtpropertybrowserutils.h"
#include "property_browser/qtscrollbarfactory.h"
#include "property_browser/qtsliderfactory.h"
#include "property_browser/qtspinboxfactory.h"
#include "property_browser/qttimeeditfactory.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// A manager, one of its properties and a factory serving it; editors are children of parent.
template <class Factory, class Manager>
struct Served : TestApp {
    // The order of the members matters. The TestApp base is constructed before this widget, the
    // property needs the manager above it, and destruction runs from the bottom up: the factory
    // goes before the manager it serves, and the parent goes last with any editors still open.
    QWidget parent;
    Manager manager;
    QtProperty* property = manager.addProperty("A");
    Factory factory;
    SignalLog log;

    Served()
    {
        factory.addPropertyManager(&manager);
        // Watching begins after the property was added, so a test starts with no entry for the
        // addition.
        log.watch(&manager, "M");
    }
    template <class Editor>
    Editor* open(QtProperty* shown = nullptr)
    {
        // The call goes through the base class to reach the createEditor that takes just a
        // property and a parent and lets the factory find the manager itself.
        QtAbstractEditorFactoryBase& base = factory;
        QWidget* editor = base.createEditor(shown ? shown : property, &parent);
        auto* typed = qobject_cast<Editor*>(editor);
        // An editor of another type is reported as a failure here, and the caller gets null.
        EXPECT_NE(typed, nullptr);
        return typed;
    }
    // The number of changes the manager announced since the last call.
    qsizetype changes() { return log.take().size(); }
};

// Two editors of one property: a change made by the user in either reaches the manager once and
// shows in both; a change in the manager shows in both.
template <class Factory, class Manager, class Editor, class Value>
void checkTwoEditorsFollow(const std::function<void(Editor*, const Value&)>& userSets,
                           const std::function<Value(Editor*)>& shown, const Value& first, const Value& second,
                           const std::function<void(Manager&, QtProperty*)>& setUp = {})
{
    // The first value must differ from the property's starting value and the second from the
    // first. Otherwise nothing is announced and the counts of 1 below fail. The bool case
    // therefore runs true then false, and the enum case 2 then 1.
    Served<Factory, Manager> f;
    if (setUp) {
        setUp(f.manager, f.property);
    }
    Editor* one = f.template open<Editor>();
    Editor* two = f.template open<Editor>();
    // Forgets what the set-up and the opening of the editors logged.
    f.changes();

    userSets(one, first);
    EXPECT_EQ(f.manager.value(f.property), first) << Factory::staticMetaObject.className();
    // Exactly one change is expected. Updating the second editor must not send the value round to
    // the manager as a further change.
    EXPECT_EQ(f.changes(), 1) << Factory::staticMetaObject.className();
    EXPECT_EQ(shown(two), first) << Factory::staticMetaObject.className();

    userSets(two, second);
    EXPECT_EQ(shown(one), second) << Factory::staticMetaObject.className();
    EXPECT_EQ(f.changes(), 1) << Factory::staticMetaObject.className();

    // The property holds the second value at this point, so going back to the first is a real
    // change.
    f.manager.setValue(f.property, first);
    EXPECT_EQ(shown(one), first) << Factory::staticMetaObject.className();
    EXPECT_EQ(shown(two), first) << Factory::staticMetaObject.className();
    EXPECT_EQ(f.changes(), 1) << Factory::staticMetaObject.className();
}

} // namespace

TEST(StandardFactories, TwoEditorsOfOnePropertyFollowEachOther)
{
    // A generic lambda, so one definition serves spin boxes, sliders, scroll bars and double spin
    // boxes, all of which have value().
    const auto intShown = [](auto* editor) { return editor->value(); };
    checkTwoEditorsFollow<QtSpinBoxFactory, QtIntPropertyManager, QSpinBox, int>(
        [](QSpinBox* e, const int& v) { e->setValue(v); }, intShown, 5, 9);
    checkTwoEditorsFollow<QtSliderFactory, QtIntPropertyManager, QSlider, int>(
        [](QSlider* e, const int& v) { e->setValue(v); }, intShown, 5, 9,
        [](QtIntPropertyManager& m, QtProperty* p) { m.setRange(p, 0, 10); });
    checkTwoEditorsFollow<QtScrollBarFactory, QtIntPropertyManager, QScrollBar, int>(
        [](QScrollBar* e, const int& v) { e->setValue(v); }, intShown, 5, 9,
        [](QtIntPropertyManager& m, QtProperty* p) { m.setRange(p, 0, 10); });
    // 1.5 and -2.25 have exact binary forms, so plain equality is enough to compare them.
    checkTwoEditorsFollow<QtDoubleSpinBoxFactory, QtDoublePropertyManager, QDoubleSpinBox, double>(
        [](QDoubleSpinBox* e, const double& v) { e->setValue(v); }, intShown, 1.5, -2.25);
    checkTwoEditorsFollow<QtCheckBoxFactory, QtBoolPropertyManager, QtBoolEdit, bool>(
        [](QtBoolEdit* e, const bool& v) { e->setChecked(v); }, [](QtBoolEdit* e) { return e->isChecked(); }, true,
        false);
    checkTwoEditorsFollow<QtLineEditFactory, QtStringPropertyManager, QLineEdit, QString>(
        [](QLineEdit* e, const QString& v) {
            // Setting the text does not count as a finished edit in QLineEdit, so the signal that
            // Enter or a loss of focus would send is emitted by hand.
            e->setText(v);
            Q_EMIT e->editingFinished();
        },
        [](QLineEdit* e) { return e->text(); }, QString("one"), QString("two"));
    checkTwoEditorsFollow<QtDateEditFactory, QtDatePropertyManager, QDateEdit, QDate>(
        [](QDateEdit* e, const QDate& v) { e->setDate(v); }, [](QDateEdit* e) { return e->date(); }, QDate(2001, 2, 3),
        QDate(2004, 5, 6));
    checkTwoEditorsFollow<QtTimeEditFactory, QtTimePropertyManager, QTimeEdit, QTime>(
        [](QTimeEdit* e, const QTime& v) { e->setTime(v); }, [](QTimeEdit* e) { return e->time(); }, QTime(1, 2, 3),
        QTime(4, 5, 6));
    checkTwoEditorsFollow<QtDateTimeEditFactory, QtDateTimePropertyManager, QDateTimeEdit, QDateTime>(
        [](QDateTimeEdit* e, const QDateTime& v) { e->setDateTime(v); }, [](QDateTimeEdit* e) { return e->dateTime(); },
        QDateTime(QDate(2001, 2, 3), QTime(1, 2, 3)), QDateTime(QDate(2004, 5, 6), QTime(4, 5, 6)));
    checkTwoEditorsFollow<QtKeySequenceEditorFactory, QtKeySequencePropertyManager, QKeySequenceEdit, QKeySequence>(
        [](QKeySequenceEdit* e, const QKeySequence& v) { e->setKeySequence(v); },
        [](QKeySequenceEdit* e) { return e->keySequence(); }, QKeySequence("Ctrl+K"), QKeySequence("Alt+X"));
    checkTwoEditorsFollow<QtEnumEditorFactory, QtEnumPropertyManager, QComboBox, int>(
        [](QComboBox* e, const int& v) { e->setCurrentIndex(v); }, [](QComboBox* e) { return e->currentIndex(); }, 2, 1,
        [](QtEnumPropertyManager& m, QtProperty* p) {
            m.setEnumNames(p, {"a", "b", "c"});
        });
    // The character is typed as a key event, so the widget's own key handling is part of the test.
    checkTwoEditorsFollow<QtCharEditorFactory, QtCharPropertyManager, QtCharEdit, QChar>(
        [](QtCharEdit* e, const QChar& v) { QTest::keyClicks(e, QString(v)); },
        [](QtCharEdit* e) { return e->value(); }, QChar('x'), QChar('y'));
    // Emitting the editor's signal takes the place of a choice in its dialog. It does not set the
    // editor's value, so the value shown afterwards has to come from the factory. The font case
    // below works the same way.
    checkTwoEditorsFollow<QtColorEditorFactory, QtColorPropertyManager, QtColorEditWidget, QColor>(
        [](QtColorEditWidget* e, const QColor& v) { Q_EMIT e->valueChanged(v); },
        [](QtColorEditWidget* e) { return e->value(); }, QColor(Qt::red), QColor(0, 0, 255, 100));
    checkTwoEditorsFollow<QtFontEditorFactory, QtFontPropertyManager, QtFontEditWidget, QFont>(
        [](QtFontEditWidget* e, const QFont& v) { Q_EMIT e->valueChanged(v); },
        [](QtFontEditWidget* e) { return e->value(); }, QFont("Serif", 20), QFont("Sans", 9));
}

TEST(StandardFactories, EditorsStartFromTheManager)
{
    Served<QtSpinBoxFactory, QtIntPropertyManager> ints;
    // Everything is set before the editor is opened, so the values seen in it must come from its
    // creation and not from a later change signal.
    ints.manager.setRange(ints.property, -5, 50);
    ints.manager.setSingleStep(ints.property, 5);
    ints.manager.setValue(ints.property, 20);
    auto* spinBox = ints.open<QSpinBox>();
    EXPECT_EQ(spinBox->minimum(), -5);
    EXPECT_EQ(spinBox->maximum(), 50);
    EXPECT_EQ(spinBox->singleStep(), 5);
    EXPECT_EQ(spinBox->value(), 20);
    // With keyboard tracking off, a spin box reports a typed number when the edit is finished and
    // not after every digit.
    EXPECT_FALSE(spinBox->keyboardTracking());

    Served<QtSliderFactory, QtIntPropertyManager> sliders;
    // A plain QSlider is vertical, so the factory has to turn it.
    EXPECT_EQ(sliders.open<QSlider>()->orientation(), Qt::Horizontal);

    Served<QtDoubleSpinBoxFactory, QtDoublePropertyManager> doubles;
    doubles.manager.setDecimals(doubles.property, 3);
    doubles.manager.setValue(doubles.property, 1.25);
    // Under a German default locale 1.25 with three decimals would read "1,250". The dot expected
    // below shows that the editor does not follow the default locale. The default is set to C
    // before the checks, so that the following tests do not run with the German one.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto* doubleSpinBox = doubles.open<QDoubleSpinBox>();
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(doubleSpinBox->decimals(), 3);
    EXPECT_EQ(doubleSpinBox->text(), "1.250");

    Served<QtDateEditFactory, QtDatePropertyManager> dates;
    dates.manager.setRange(dates.property, QDate(2000, 1, 1), QDate(2000, 12, 31));
    auto* dateEdit = dates.open<QDateEdit>();
    EXPECT_TRUE(dateEdit->calendarPopup());
    EXPECT_EQ(dateEdit->minimumDate(), QDate(2000, 1, 1));
    EXPECT_EQ(dateEdit->maximumDate(), QDate(2000, 12, 31));
    EXPECT_EQ(dateEdit->displayFormat(), QtPropertyBrowserUtils::dateFormat());

    Served<QtEnumEditorFactory, QtEnumPropertyManager> enums;
    QPixmap red(8, 8);
    red.fill(Qt::red);
    enums.manager.setEnumNames(enums.property, {"a", "b", "c"});
    // Only index 1 has an icon. Item 0 must stay without one instead of failing on the missing
    // entry.
    enums.manager.setEnumIcons(enums.property, {{1, QIcon(red)}});
    enums.manager.setValue(enums.property, 2);
    auto* combo = enums.open<QComboBox>();
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(1), "b");
    EXPECT_TRUE(combo->itemIcon(0).isNull());
    EXPECT_FALSE(combo->itemIcon(1).isNull());
    EXPECT_EQ(combo->currentIndex(), 2);
}

TEST(StandardFactories, RangeAndDecimalChangesReachTheEditorsWithoutWritingBack)
{
    Served<QtSpinBoxFactory, QtIntPropertyManager> ints;
    ints.manager.setValue(ints.property, 40);
    auto* one = ints.open<QSpinBox>();
    auto* two = ints.open<QSpinBox>();
    ints.changes();
    // The value 40 lies above the new maximum and drops to 10, and both editors must show that
    // along with the new limit.
    ints.manager.setRange(ints.property, 0, 10);
    EXPECT_EQ(ints.changes(), 1); // the clamp alone; nothing written back
    for (QSpinBox* editor : {one, two}) {
        EXPECT_EQ(editor->maximum(), 10);
        EXPECT_EQ(editor->value(), 10);
    }
    ints.manager.setSingleStep(ints.property, 3);
    EXPECT_EQ(two->singleStep(), 3);

    Served<QtDoubleSpinBoxFactory, QtDoublePropertyManager> doubles;
    // A third has no finite decimal form, which shows where the text comes from. After the change
    // to four decimals the editor must read the manager's value again, giving "0.3333"; widening a
    // rounded value of its own, such as 0.33, would give "0.3300".
    doubles.manager.setValue(doubles.property, 1.0 / 3.0);
    auto* spin = doubles.open<QDoubleSpinBox>();
    doubles.manager.setDecimals(doubles.property, 4);
    EXPECT_EQ(spin->decimals(), 4);
    EXPECT_EQ(spin->text(), "0.3333");
    doubles.manager.setSingleStep(doubles.property, 0.5);
    EXPECT_EQ(spin->singleStep(), 0.5);
    doubles.changes();
    // A third lies below the new minimum, so the value is raised to 0.5 in the manager and in the
    // editor.
    doubles.manager.setRange(doubles.property, 0.5, 2);
    EXPECT_EQ(spin->value(), 0.5);
    EXPECT_EQ(doubles.manager.value(doubles.property), 0.5);

    Served<QtDateEditFactory, QtDatePropertyManager> dates;
    auto* dateEdit = dates.open<QDateEdit>();
    // The date ends on the upper bound, which means that the property's starting date must be
    // later than 1990.
    dates.manager.setRange(dates.property, QDate(1990, 1, 1), QDate(1990, 12, 31));
    EXPECT_EQ(dateEdit->date(), QDate(1990, 12, 31));
    EXPECT_EQ(dateEdit->maximumDate(), QDate(1990, 12, 31));
}

namespace {

// Range and step changes reach every open editor of an int range factory with the clamped value
// and write nothing back; once the factory stops serving the manager, editors keep what they show.
template <class Factory, class Editor>
void checkIntEditorsFollowRangeAndStep()
{
    const char* name = Factory::staticMetaObject.className();
    Served<Factory, QtIntPropertyManager> f;
    // The range comes first, so that 40 is inside it when it is set.
    f.manager.setRange(f.property, 0, 100);
    f.manager.setValue(f.property, 40);
    Editor* one = f.template open<Editor>();
    Editor* two = f.template open<Editor>();
    f.changes();

    // Cuts the value from 40 to 10. The step is changed afterwards and separately, so the count
    // above it belongs to the range alone.
    f.manager.setRange(f.property, 0, 10);
    EXPECT_EQ(f.changes(), 1) << name; // the clamp alone
    f.manager.setSingleStep(f.property, 3);
    for (Editor* editor : {one, two}) {
        EXPECT_EQ(editor->maximum(), 10) << name;
        EXPECT_EQ(editor->value(), 10) << name;
        EXPECT_EQ(editor->singleStep(), 3) << name;
    }

    // From here on the manager moves to a range of 0 to 5 and a value of 2, while the editor must
    // keep its maximum and value of 10. An editor that still listened would show 5 and 2.
    f.factory.removePropertyManager(&f.manager);
    f.manager.setRange(f.property, 0, 5);
    f.manager.setValue(f.property, 2);
    EXPECT_EQ(one->maximum(), 10) << name;
    EXPECT_EQ(one->value(), 10) << name;
}

} // namespace

TEST(StandardFactories, IntEditorsFollowRangeAndStepUntilTheServiceStops)
{
    checkIntEditorsFollowRangeAndStep<QtSpinBoxFactory, QSpinBox>();
    checkIntEditorsFollowRangeAndStep<QtSliderFactory, QSlider>();
    checkIntEditorsFollowRangeAndStep<QtScrollBarFactory, QScrollBar>();
}

TEST(QtLineEditFactory, TheExpressionHoldsFromTheStartAndRefusedTextsDoNotStay)
{
    Served<QtLineEditFactory, QtStringPropertyManager> f;
    // Set before the editors are opened, so the validator must be in place from their creation.
    f.manager.setRegExp(f.property, QRegularExpression("[a-z]*"));
    f.manager.setValue(f.property, "abc");
    auto* one = f.open<QLineEdit>();
    auto* two = f.open<QLineEdit>();
    ASSERT_NE(one->validator(), nullptr);

    // Typing validates against the expression; only a finished edit writes.
    one->setFocus();
    // The validator lets d through and refuses 9, so "abc" becomes "abcd".
    QTest::keyClicks(one, "d9");
    EXPECT_EQ(one->text(), "abcd");
    EXPECT_EQ(f.manager.value(f.property), "abc");
    Q_EMIT one->editingFinished();
    EXPECT_EQ(f.manager.value(f.property), "abcd");
    EXPECT_EQ(two->text(), "abcd");

    // A text the manager refuses is replaced by the property's value.
    one->setText("ABC");
    Q_EMIT one->editingFinished();
    EXPECT_EQ(f.manager.value(f.property), "abcd");
    EXPECT_EQ(one->text(), "abcd");

    const QValidator* old = two->validator();
    // The guard turns null when the validator is deleted, which shows that a replaced validator
    // does not pile up for as long as its editor lives.
    QPointer<const QValidator> oldGuard(old);
    // An unclosed bracket is not a valid pattern. The editors then have no validator at all, and
    // the next valid pattern gives them one again.
    f.manager.setRegExp(f.property, QRegularExpression("("));
    EXPECT_EQ(one->validator(), nullptr);
    EXPECT_EQ(two->validator(), nullptr);
    EXPECT_TRUE(oldGuard.isNull());
    f.manager.setRegExp(f.property, QRegularExpression("[a-d]+"));
    ASSERT_NE(two->validator(), nullptr);
    EXPECT_EQ(qobject_cast<const QRegularExpressionValidator*>(two->validator())->regularExpression().pattern(),
              "[a-d]+");
}

TEST(QtEnumEditorFactory, NamesRebuildEveryComboBoxAndIconsAloneDoNot)
{
    Served<QtEnumEditorFactory, QtEnumPropertyManager> f;
    f.manager.setEnumNames(f.property, {"a", "b"});
    f.manager.setValue(f.property, 1);
    auto* one = f.open<QComboBox>();
    auto* two = f.open<QComboBox>();
    f.changes();

    // The new list puts the value back from 1 to 0, and both combo boxes must follow with the new
    // items and index 0.
    f.manager.setEnumNames(f.property, {"x", "y", "z"});
    for (QComboBox* combo : {one, two}) {
        EXPECT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->itemText(2), "z");
        EXPECT_EQ(combo->currentIndex(), 0);
    }
    EXPECT_EQ(f.manager.value(f.property), 0);
    EXPECT_EQ(f.changes(), 1); // the new list alone; nothing written back

    QPixmap red(8, 8);
    red.fill(Qt::red);
    // Icons given to open combo boxes do not appear in their items. In EditorsStartFromTheManager
    // they do, because there they are set before the combo box is opened.
    f.manager.setEnumIcons(f.property, {{0, QIcon(red)}});
    EXPECT_TRUE(one->itemIcon(0).isNull());

    // An empty list leaves nothing to select, which a combo box expresses as index -1.
    f.manager.setEnumNames(f.property, {});
    EXPECT_EQ(one->count(), 0);
    EXPECT_EQ(two->currentIndex(), -1);
}

TEST(QtCursorEditorFactory, EditorsOfOneCursorShareAHiddenChoice)
{
    Served<QtCursorEditorFactory, QtCursorPropertyManager> f;
    f.manager.setValue(f.property, QCursor(Qt::IBeamCursor));
    // The factory keeps an enum manager of its own as a child object. For a cursor property being
    // edited it holds one hidden enum property, which the combo boxes actually edit.
    auto* inner = f.factory.findChild<QtEnumPropertyManager*>();
    ASSERT_NE(inner, nullptr);

    auto* one = f.open<QComboBox>();
    auto* two = f.open<QComboBox>();
    // Two editors are open, but they share one hidden property, which is how a choice in one
    // reaches the other.
    EXPECT_EQ(inner->properties().size(), 1);
    EXPECT_EQ(one->count(), 19);
    EXPECT_EQ(one->currentText(), "IBeam");
    EXPECT_FALSE(one->itemIcon(0).isNull());
    f.changes();

    // The index in the combo box is the cursor's value in the cursor database. The choice passes
    // through the hidden property to the cursor manager and must be announced there once, although
    // it also returns to both combo boxes.
    one->setCurrentIndex(QtCursorDatabase::shared()->cursorToValue(QCursor(Qt::OpenHandCursor)));
    EXPECT_EQ(f.manager.value(f.property).shape(), Qt::OpenHandCursor);
    EXPECT_EQ(two->currentText(), "Open Hand");
    EXPECT_EQ(f.changes(), 1);

    f.manager.setValue(f.property, QCursor(Qt::WaitCursor));
    EXPECT_EQ(one->currentText(), "Wait");
    EXPECT_EQ(two->currentText(), "Wait");
    EXPECT_EQ(f.changes(), 1);

    // The hidden property lives as long as at least one editor uses it: it survives the first
    // deletion and goes with the second.
    delete one;
    EXPECT_EQ(inner->properties().size(), 1);
    delete two;
    EXPECT_TRUE(inner->properties().isEmpty());

    // Changed while no editor is open. The next editor needs a fresh hidden property, and it has
    // to start from the manager's current cursor.
    f.manager.setValue(f.property, QCursor(Qt::CrossCursor));
    EXPECT_EQ(f.open<QComboBox>()->currentText(), "Cross");
}

TEST(StandardFactories, StoppedServiceAndDestroyedEditorsAreForgotten)
{
    Served<QtSpinBoxFactory, QtIntPropertyManager> f;
    auto* kept = f.open<QSpinBox>();
    auto* closed = f.open<QSpinBox>();
    // The factory must forget this editor at once, because the change on the next line goes to
    // every editor it still has on record for the property.
    delete closed;
    f.manager.setValue(f.property, 7);
    EXPECT_EQ(kept->value(), 7);

    // Ending the service cuts both directions: the manager's 8 does not reach the editor, and the
    // editor's 3 does not reach the manager.
    f.factory.removePropertyManager(&f.manager);
    f.manager.setValue(f.property, 8);
    EXPECT_EQ(kept->value(), 7);
    kept->setValue(3);
    EXPECT_EQ(f.manager.value(f.property), 8);

    QPointer<QSpinBox> guard(kept);
    {
        // This second factory lives only within the block. Its editor belongs to a parent widget
        // that outlives the block, so the null guard afterwards shows that the factory's
        // destructor deleted the editor.
        QtSpinBoxFactory factory;
        factory.addPropertyManager(&f.manager);
        QtAbstractEditorFactoryBase& base = factory;
        guard = qobject_cast<QSpinBox*>(base.createEditor(f.property, &f.parent));
        // Checks that there was an editor to begin with, as the final check would also pass if
        // none had been created.
        ASSERT_FALSE(guard.isNull());
    }
    EXPECT_TRUE(guard.isNull());
}

TEST(QtColorEditorFactory, TheDialogsChoiceReachesTheManagerAndEveryEditor)
{
    Served<QtColorEditorFactory, QtColorPropertyManager> f;
    f.manager.setValue(f.property, QColor(1, 2, 3));
    auto* one = f.open<QtColorEditWidget>();
    auto* two = f.open<QtColorEditWidget>();
    EXPECT_EQ(one->value(), QColor(1, 2, 3));
    f.changes();
    // The click below opens a modal dialog and does not return until that is closed, so the code
    // that operates the dialog must be queued beforehand. It then runs inside the dialog's own
    // event loop.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentColor(QColor(9, 8, 7, 6));
        dialog->accept();
    });
    // When this returns, the dialog has been accepted. The alpha of 6 has to arrive as well as the
    // three colour channels, both in the manager and in the editor that was not clicked.
    one->findChild<QToolButton*>()->click();
    EXPECT_EQ(f.manager.value(f.property), QColor(9, 8, 7, 6));
    EXPECT_EQ(two->value(), QColor(9, 8, 7, 6));
    EXPECT_EQ(f.changes(), 1);
}

TEST(QtDoubleSpinBoxFactory, NotANumberAlwaysReachesTheEditors)
{
    Served<QtDoubleSpinBoxFactory, QtDoublePropertyManager> f;
    auto* editor = f.open<QDoubleSpinBox>();
    // Not-a-number is unequal to every number and to itself, so a check for whether the editor
    // already shows a value must still let 2.0 through.
    editor->setValue(std::numeric_limits<double>::quiet_NaN());
    // Signals are blocked beforehand so that finding them unblocked afterwards shows that the slot
    // worked on this editor and did not skip it.
    editor->blockSignals(true);
    // The slot is called by name through the meta-object, which needs no access to it in C++ and
    // leaves the manager's value alone.
    QMetaObject::invokeMethod(&f.factory, "slotPropertyChanged", Q_ARG(QtProperty*, f.property), Q_ARG(double, 2.0));
    EXPECT_FALSE(editor->signalsBlocked());
    EXPECT_EQ(editor->value(), 2.0);
}

// The property browser's widgets, from the utilities up: the cursor database and browser utilities,
// the editor widgets, the browser, the editor factories, and the signatures they connect by.
//
// Sections and their suites:
//   1. Cursor database and browser utilities        QtCursorDatabase, QtPropertyBrowserUtils
//   2. Editor widgets                               QtCharEdit, QtBoolEdit, EditWidgets, QtColorEditWidget,
//                                                   ValueEditWidgets, QtFontEditWidget
//   3. The browser and its items                    BrowserFixture
//   4. Editor factories                             FactoryFixture, QtAbstractEditorFactoryBase
//   5. Standard factories                           StandardFactories, QtLineEditFactory, QtEnumEditorFactory,
//                                                   QtCursorEditorFactory, QtColorEditorFactory,
//                                                   QtDoubleSpinBoxFactory
//   6. Signals and slots of managers and factories  MetaObjects

#include "property_browser/qtabstracteditorfactorybase.h"
#include "property_browser/qtabstractpropertybrowser.h"
#include "property_browser/qtbooledit.h"
#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtbrowseritem.h"
#include "property_browser/qtcharedit.h"
#include "property_browser/qtchareditorfactory.h"
#include "property_browser/qtcharpropertymanager.h"
#include "property_browser/qtcheckboxfactory.h"
#include "property_browser/qtcoloreditorfactory.h"
#include "property_browser/qtcoloreditwidget.h"
#include "property_browser/qtcolorpropertymanager.h"
#include "property_browser/qtcursordatabase.h"
#include "property_browser/qtcursoreditorfactory.h"
#include "property_browser/qtcursorpropertymanager.h"
#include "property_browser/qtdateeditfactory.h"
#include "property_browser/qtdatepropertymanager.h"
#include "property_browser/qtdatetimeeditfactory.h"
#include "property_browser/qtdatetimepropertymanager.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtdoublespinboxfactory.h"
#include "property_browser/qtenumeditorfactory.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtflagpropertymanager.h"
#include "property_browser/qtfonteditorfactory.h"
#include "property_browser/qtfonteditwidget.h"
#include "property_browser/qtfontpropertymanager.h"
#include "property_browser/qtgrouppropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtkeysequenceeditorfactory.h"
#include "property_browser/qtkeysequencepropertymanager.h"
#include "property_browser/qtlineeditfactory.h"
#include "property_browser/qtlocalepropertymanager.h"
#include "property_browser/qtpointfpropertymanager.h"
#include "property_browser/qtpointpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtpropertybrowserutils.h"
#include "property_browser/qtrectfpropertymanager.h"
#include "property_browser/qtrectpropertymanager.h"
#include "property_browser/qtscrollbarfactory.h"
#include "property_browser/qtsizefpropertymanager.h"
#include "property_browser/qtsizepolicypropertymanager.h"
#include "property_browser/qtsizepropertymanager.h"
#include "property_browser/qtsliderfactory.h"
#include "property_browser/qtspinboxfactory.h"
#include "property_browser/qtstringpropertymanager.h"
#include "property_browser/qttimeeditfactory.h"
#include "property_browser/qttimepropertymanager.h"

#include "fixtures.h"
#include "spin_box_factory.h"
#include "test_app.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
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
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// ---- Cursor database and browser utilities ----

namespace UtilsTests {

// A shape's position in the table is its value, and it differs from Qt's own enum: Qt numbers
// SizeBDiagCursor 7 and SizeFDiagCursor 8, while the table has them at 8 and 7. Casting a shape to
// int would therefore name the wrong cursor, so the cases fix position and name together.
TEST(QtCursorDatabase, ShapesHaveTheirTablePositions)
{
    // Comes before the first cursor, pixmap or icon is made, because Qt needs an application
    // object for them.
    ensureTestApp();
    const QtCursorDatabase* database = QtCursorDatabase::shared();
    const QStringList names = database->cursorShapeNames();
    // Fatal, since the next line reads position 10 and a shorter list would stop the whole program
    // there.
    ASSERT_EQ(names.size(), 19);
    EXPECT_EQ(names.at(10), "Blank");

    // A value of -1 with an empty name marks a cursor that the table does not hold.
    struct Case {
        Qt::CursorShape shape;
        int value;
        const char* name;
    };
    const Case cases[] = {
        {Qt::ArrowCursor, 0, "Arrow"},
        {Qt::SizeFDiagCursor, 7, "Size Backslash"},
        {Qt::SizeBDiagCursor, 8, "Size Slash"},
        {Qt::OpenHandCursor, 15, "Open Hand"},
        {Qt::WhatsThisCursor, 17, "What's This"},
        {Qt::BusyCursor, 18, "Busy"},
        {Qt::DragCopyCursor, -1, ""},
        {Qt::BitmapCursor, -1, ""},
    };
    for (const Case& c : cases) {
        // A bitmap cursor cannot be made from its shape alone; built from a pixmap, it reports
        // Qt::BitmapCursor as its shape.
        const QCursor cursor = c.shape == Qt::BitmapCursor ? QCursor(QPixmap(8, 8)) : QCursor(c.shape);
        EXPECT_EQ(database->cursorToValue(cursor), c.value) << c.name;
        EXPECT_EQ(database->cursorToShapeName(cursor), QString(c.name));
        // The way back is checked for table shapes alone: -1 turns into the arrow, so
        // DragCopyCursor would not survive the round trip.
        if (c.value >= 0) {
            EXPECT_EQ(database->valueToCursor(c.value).shape(), c.shape) << c.name;
        }
    }
    // A null icon has two causes: DragCopyCursor is not in the table, while BlankCursor is there
    // at position 10 and has no picture. Callers therefore cannot take a null icon to mean an
    // unknown shape.
    EXPECT_TRUE(database->cursorToShapeIcon(QCursor(Qt::DragCopyCursor)).isNull());
    EXPECT_TRUE(database->cursorToShapeIcon(QCursor(Qt::BlankCursor)).isNull());
    EXPECT_FALSE(database->cursorToShapeIcon(QCursor(Qt::IBeamCursor)).pixmap(16, 16).isNull());
    // Values outside 0 to 18 fall back to the arrow; -1 and 19 are the nearest ones on either
    // side.
    EXPECT_EQ(database->valueToCursor(-1).shape(), Qt::ArrowCursor);
    EXPECT_EQ(database->valueToCursor(19).shape(), Qt::ArrowCursor);
    EXPECT_EQ(database->cursorShapeIcons().size(), 19);
}

// The swatch is 16 by 16 pixels, painted with the brush as it is, with a square of the same colour
// at full opacity over the middle. The square covers pixels 4 to 11 both ways, so the samples sit
// on its edges: (4, 4) and (11, 11) are the last ones inside, (3, 12) and (12, 12) the first ones
// outside.
TEST(QtPropertyBrowserUtils, ColourSwatchesShowTranslucencyAroundAnOpaqueCentre)
{
    ensureTestApp();
    const QColor translucent(200, 100, 50, 128);
    EXPECT_EQ(QtPropertyBrowserUtils::colorValueText(translucent), "[200, 100, 50] (128)");
    EXPECT_EQ(QtPropertyBrowserUtils::colorValueText(Qt::red), "[255, 0, 0] (255)");

    const QImage swatch = QtPropertyBrowserUtils::brushValuePixmap(QBrush(translucent)).toImage();
    ASSERT_EQ(swatch.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(swatch.pixel(0, 0)), 128);
    EXPECT_EQ(qAlpha(swatch.pixel(3, 12)), 128);
    // pixelColor() carries alpha too, so equality with a three-part QColor, whose alpha is 255,
    // also proves the centre opaque.
    EXPECT_EQ(swatch.pixelColor(4, 4), QColor(200, 100, 50));
    EXPECT_EQ(swatch.pixelColor(11, 11), QColor(200, 100, 50));
    EXPECT_EQ(qAlpha(swatch.pixel(12, 12)), 128);

    // For an opaque colour the square and its surroundings are the same, so corner and centre
    // agree.
    const QImage opaque = QtPropertyBrowserUtils::brushValuePixmap(QBrush(Qt::blue)).toImage();
    EXPECT_EQ(opaque.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(opaque.pixelColor(8, 8), QColor(Qt::blue));
}

// The text uses the point size alone. A font sized in pixels has no point size and QFont then
// reports -1, which is why the second text ends in -1 and not in 12.
TEST(QtPropertyBrowserUtils, FontTextsGiveFamilyAndPointSize)
{
    ensureTestApp();
    QFont font("Arial");
    font.setPointSize(10);
    EXPECT_EQ(QtPropertyBrowserUtils::fontValueText(font), "[Arial, 10]");
    font.setPixelSize(12);
    EXPECT_EQ(QtPropertyBrowserUtils::fontValueText(font), "[Arial, -1]");

    // Which pixels the sample glyph covers depends on the fonts installed, so it is enough that
    // one of the 256 pixels is not fully transparent.
    const QImage sample = QtPropertyBrowserUtils::fontValuePixmap(font).toImage();
    ASSERT_EQ(sample.size(), QSize(16, 16));
    bool drawn = false;
    // Both loops stop at the first hit. drawn is assigned anew for each pixel, so running on would
    // let a later blank pixel overwrite it.
    for (int y = 0; y < 16 && !drawn; ++y) {
        for (int x = 0; x < 16 && !drawn; ++x) {
            drawn = qAlpha(sample.pixel(x, y)) > 0;
        }
    }
    EXPECT_TRUE(drawn);
}

} // namespace UtilsTests

// ---- Editor widgets ----

namespace EditorWidgetsTests {

// Runs action on the modal dialog or the popup menu that the next call opens.
template <class Widget>
void onNextModal(std::function<void(Widget*)> action)
{
    // A modal dialog or a popup menu blocks its caller in a nested event loop, and a zero timer
    // set beforehand fires inside that loop. So this has to be called before the click or event
    // that opens the window, and the action has to close the window, or the blocked call does not
    // return. The action is captured by value because this function has returned long before it
    // runs.
    QTimer::singleShot(0, [action] {
        // A popup menu is not a modal widget, so it is looked for when there is no modal dialog.
        QWidget* widget = QApplication::activeModalWidget();
        if (!widget) {
            widget = QApplication::activePopupWidget();
        }
        // The cast gives null both when nothing is open and when the window is of another type.
        // The assertion leaves the lambda alone, not the test that queued it.
        auto* typed = qobject_cast<Widget*>(widget);
        ASSERT_NE(typed, nullptr);
        action(typed);
    });
}

// Records the keys that reach it.
class KeyRecorder : public QWidget {
public:
    // In order of arrival. An entry means that the child with the key press ignored it, since Qt
    // hands an unaccepted key press on to the parent widget.
    QList<int> keys;

protected:
    // The base class is not called, so the event stays accepted and travels no further up.
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

// The order of the members matters: the window comes before the editor it owns, and the spy and
// the search for the line edit need the finished editor. On the way out the spy goes first and the
// window then deletes the editor.
struct CharEditFixture : TestApp {
    QWidget window;
    QtCharEdit* edit = new QtCharEdit(&window);
    QSignalSpy changes{edit, &QtCharEdit::valueChanged};
    // The line edit inside the editor, reached by type; it belongs to the editor.
    QLineEdit* line = edit->findChild<QLineEdit*>();

    // Gives the values announced since the last call and forgets them, so a test can check one
    // step at a time. A null character is spelled out as "null", because a string made from it
    // would hold one zero character and read badly in a failure.
    QStringList emitted()
    {
        QStringList values;
        for (const QList<QVariant>& args : std::as_const(changes)) {
            const QChar c = args.at(0).value<QChar>();
            values.append(c.isNull() ? QStringLiteral("null") : QString(c));
        }
        // Without this the next call would report the same signals again.
        changes.clear();
        return values;
    }
};

// Values set from code stay silent and only keys announce a change. The same key twice is
// announced once, because the second press brings the value the editor already has.
TEST(QtCharEdit, PrintableKeysBecomeTheValueOnce)
{
    CharEditFixture f;
    EXPECT_TRUE(f.edit->value().isNull());
    EXPECT_EQ(f.line->text(), QString());
    EXPECT_TRUE(f.line->isReadOnly());

    // Two silent cases: null over null, which changes nothing, and 'x', which changes the value
    // and the text but is not a user's edit.
    f.edit->setValue(QChar());
    f.edit->setValue(QChar('x'));
    EXPECT_EQ(f.line->text(), "x");
    EXPECT_EQ(f.emitted(), QStringList());

    // The key is sent to the editor itself, since the inner line edit is read-only and takes no
    // typing of its own.
    QTest::keyClick(f.edit, Qt::Key_A, Qt::NoModifier);
    EXPECT_EQ(f.line->text(), "a");
    QTest::keyClick(f.edit, Qt::Key_A, Qt::NoModifier);
    QTest::keyClick(f.edit, Qt::Key_Space, Qt::NoModifier);
    // Three presses, two signals: the second A finds 'a' already set. Space counts as a printable
    // character.
    EXPECT_EQ(f.emitted(), QStringList({"a", " "}));
    EXPECT_EQ(f.edit->value(), QChar(' '));
}

// Keys that give no single printable character leave the value alone, and the editor still accepts
// them. If it ignored them, a surrounding view could act on Delete or Escape while the user is
// choosing a character.
TEST(QtCharEdit, OtherKeysChangeNothingAndStayInTheEditor)
{
    CharEditFixture f;
    // The recorder is the parent of a second editor, so any key this editor passes on ends up in
    // its list. The fixture serves for its application here.
    auto* parent = new KeyRecorder;
    auto* edit = new QtCharEdit(parent);
    QSignalSpy changes(edit, &QtCharEdit::valueChanged);
    // A value to lose: with an empty editor, a key that cleared the character would go unnoticed.
    edit->setValue(QChar('q'));
    const Qt::Key keys[] = {Qt::Key_Return,  Qt::Key_Shift,     Qt::Key_Control, Qt::Key_Meta,   Qt::Key_Alt,
                            Qt::Key_Super_L, Qt::Key_Backspace, Qt::Key_Delete,  Qt::Key_Escape, Qt::Key_Left};
    for (Qt::Key key : keys) {
        QTest::keyClick(edit, key);
    }
    // Two UTF-16 units: a character outside the basic multilingual plane.
    QKeyEvent surrogate(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUcs4(U"\U0001F600"));
    // One QChar holds one UTF-16 unit, so taking either half of the pair would leave a broken
    // character. The event must be accepted all the same, as with the other keys.
    QApplication::sendEvent(edit, &surrogate);
    EXPECT_TRUE(surrogate.isAccepted());
    EXPECT_EQ(edit->value(), QChar('q'));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(parent->keys.isEmpty());
    // Deletes the editor along with its parent, after the last look at either.
    delete parent;
}

// The menu is the line edit's own with "Clear Char" and a separator put in front. The entry can be
// used only while there is a character to clear.
TEST(QtCharEdit, ClearCharLeadsTheContextMenuWithoutShortcutHints)
{
    CharEditFixture f;
    // Queues the action first and then sends the event. Sending it blocks while the menu is open,
    // so the action has run by the time this returns. The event goes to the inner line edit, where
    // a right click would land.
    const auto openMenu = [&](std::function<void(QMenu*)> action) {
        onNextModal<QMenu>(action);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), f.line->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(f.line, &event);
    };

    // Shows that the action ran; without it, a menu that did not open would leave the checks
    // inside the lambda unmade.
    bool seen = false;
    openMenu([&](QMenu* menu) {
        const QList<QAction*> actions = menu->actions();
        EXPECT_EQ(actions.at(0)->text(), "Clear Char");
        EXPECT_FALSE(actions.at(0)->isEnabled());
        menu->close();
        seen = true;
    });
    EXPECT_TRUE(seen);

    f.edit->setValue(QChar('z'));
    seen = false;
    openMenu([&](QMenu* menu) {
        const QList<QAction*> actions = menu->actions();
        // The clear entry, the separator and at least one entry of the line edit. Fewer would make
        // the reads below run past the end or leave the loop with nothing to check.
        ASSERT_GE(actions.size(), 3);
        EXPECT_TRUE(actions.at(0)->isEnabled());
        EXPECT_TRUE(actions.at(1)->isSeparator());
        // Qt writes the shortcut hint of a line edit's menu entry into its text after a tab, so
        // the text and the shortcut property are checked separately.
        for (const QAction* action : actions.mid(2)) {
            EXPECT_FALSE(action->text().contains('\t')) << action->text().toStdString();
            EXPECT_TRUE(action->shortcut().isEmpty());
        }
        // Triggered while the menu is open, as a click would do; the menu is closed afterwards to
        // end the nested loop.
        actions.at(0)->trigger();
        menu->close();
        seen = true;
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(f.line->text(), QString());
    // Clearing is a user's edit, so it is announced, once, with a null character. The 'z' set from
    // code above is missing from the list, as it should be.
    EXPECT_EQ(f.emitted(), QStringList({"null"}));

    // Clearing an empty editor emits nothing.
    QMetaObject::invokeMethod(f.edit, "slotClearChar");
    EXPECT_EQ(f.emitted(), QStringList());
}

// Qt first offers a key to the widget as a ShortcutOverride event, and a widget that accepts it
// gets the key in place of the shortcut. The editor does so, which leaves an application-wide
// Ctrl+K silent while it has the focus.
TEST(QtCharEdit, FocusSelectsTheCharacterAndShortcutsDoNotFire)
{
    CharEditFixture f;
    int fired = 0;
    auto* shortcut = new QShortcut(QKeySequence("Ctrl+K"), &f.window);
    // The widest context, so that the shortcut's silence is due to the editor and not to where the
    // focus is.
    shortcut->setContext(Qt::ApplicationShortcut);
    QObject::connect(shortcut, &QShortcut::activated, [&fired] { ++fired; });
    f.edit->setValue(QChar('k'));
    f.window.show();
    // Focus and shortcuts work within the active window, so the window is activated before the
    // editor asks for the focus.
    QApplication::setActiveWindow(&f.window);
    f.edit->setFocus(Qt::OtherFocusReason);
    // Taking the focus selects the character, which shows that the next key will replace it.
    EXPECT_EQ(f.line->selectedText(), "k");
    QTest::keyClick(f.edit, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(fired, 0);

    // The same key reaches the shortcut once the editor no longer has the focus.
    auto* other = new QLineEdit(&f.window);
    other->show();
    other->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(other, Qt::Key_K, Qt::ControlModifier);
    // The counter-check: the shortcut does work in this window, so the zero above was the editor's
    // doing.
    EXPECT_EQ(fired, 1);
}

// The text is brought up to date by setChecked() and setTextVisible(), not by the constructor: a
// new editor is unchecked and reads "True" until one of them is called.
TEST(QtBoolEdit, TextFollowsTheStateAndALeftClickAnywhereToggles)
{
    ensureTestApp();
    QtBoolEdit edit;
    auto* box = edit.findChild<QCheckBox*>();
    QSignalSpy toggles(&edit, &QtBoolEdit::toggled);
    EXPECT_EQ(box->text(), "True");
    EXPECT_FALSE(edit.isChecked());
    // Four pixels on the leading side, which is the left in a left-to-right layout.
    EXPECT_EQ(edit.layout()->contentsMargins(), QMargins(4, 0, 0, 0));

    // The state does not change, so there is no signal, but the text is corrected to "False".
    edit.setChecked(false);
    EXPECT_EQ(box->text(), "False");
    edit.setChecked(true);
    EXPECT_EQ(box->text(), "True");
    // One signal from two calls: false over false is silent, false to true is not.
    EXPECT_EQ(toggles.count(), 1);

    // While the text is hidden, a change of state must not bring it back. Showing it again takes
    // the state of that moment, here "False", and not the text that was hidden.
    edit.setTextVisible(false);
    EXPECT_EQ(box->text(), QString());
    edit.setChecked(false);
    EXPECT_EQ(box->text(), QString());
    edit.setTextVisible(true);
    EXPECT_EQ(box->text(), "False");

    // Wide enough for a press at x = 190 to fall on the editor's empty part, away from the check
    // mark.
    edit.resize(200, 30);
    toggles.clear();
    // The press alone toggles; no release is sent.
    QTest::mousePress(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(190, 15));
    EXPECT_TRUE(edit.isChecked());
    QTest::mousePress(&edit, Qt::RightButton, Qt::NoModifier, QPoint(190, 15));
    EXPECT_TRUE(edit.isChecked());
    // The left press made this one signal, and the right press added none.
    EXPECT_EQ(toggles.count(), 1);

    // Blocking acts on the inner check box, whose signal is the source of toggled(). The state
    // does change from true to false here, yet the count stays at 1.
    edit.blockCheckBoxSignals(true);
    edit.setChecked(false);
    edit.blockCheckBoxSignals(false);
    EXPECT_EQ(toggles.count(), 1);
}

// The margin is chosen while the widget is built, from the application's direction at that moment:
// right-to-left puts the four pixels on the right, and they stay there when the direction changes
// back.
TEST(EditWidgets, TheLeadingMarginFollowsTheLayoutDirection)
{
    ensureTestApp();
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    QtBoolEdit boolEdit;
    QWidget parent;
    QtColorEditWidget colorEdit(&parent);
    // Set back before the checks, because the direction belongs to the whole application and would
    // carry over to later tests.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(boolEdit.layout()->contentsMargins(), QMargins(0, 0, 4, 0));
    EXPECT_EQ(colorEdit.layout()->contentsMargins(), QMargins(0, 0, 4, 0));
}

// Three runs of the dialog: changed and cancelled, accepted unchanged, and accepted with a new
// colour. The last alone changes the value and sends a signal; setValue() is silent as well.
TEST(QtColorEditWidget, TheDialogChoosesAndCancelChangesNothing)
{
    ensureTestApp();
    QWidget parent;
    auto* edit = new QtColorEditWidget(&parent);
    QSignalSpy changes(edit, &QtColorEditWidget::valueChanged);
    auto* button = edit->findChild<QToolButton*>();
    // In the order they were made: first the swatch, then the text.
    const QList<QLabel*> labels = edit->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(button->text(), "...");
    EXPECT_EQ(button->width(), 20);

    edit->setValue(QColor(10, 20, 30));
    EXPECT_EQ(labels.at(1)->text(), "[10, 20, 30] (255)");
    EXPECT_EQ(changes.count(), 0);

    onNextModal<QColorDialog>([](QColorDialog* dialog) {
        EXPECT_TRUE(dialog->testOption(QColorDialog::ShowAlphaChannel));
        EXPECT_EQ(dialog->currentColor(), QColor(10, 20, 30));
        // The colour is changed before the dialog is cancelled, so an editor that read the dialog
        // without asking how it was closed would show up.
        dialog->setCurrentColor(QColor(200, 0, 0, 128));
        dialog->reject();
    });
    // Returns when the dialog has closed, so the checks below see the outcome.
    button->click();
    EXPECT_EQ(edit->value(), QColor(10, 20, 30));
    EXPECT_EQ(changes.count(), 0);

    // Accepting the colour the editor already has is no change and is not announced.
    onNextModal<QColorDialog>([](QColorDialog* dialog) { dialog->accept(); });
    button->click();
    EXPECT_EQ(changes.count(), 0);

    onNextModal<QColorDialog>([](QColorDialog* dialog) {
        dialog->setCurrentColor(QColor(200, 0, 0, 128));
        dialog->accept();
    });
    button->click();
    EXPECT_EQ(edit->value(), QColor(200, 0, 0, 128));
    // Fatal, because the next line reads the first signal's argument.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<QColor>(), QColor(200, 0, 0, 128));
    EXPECT_EQ(labels.at(1)->text(), "[200, 0, 0] (128)");
    const QImage swatch = labels.at(0)->pixmap().toImage();
    // The translucent edge and opaque centre of a swatch: the new colour has reached the picture
    // as well as the text.
    EXPECT_EQ(qAlpha(swatch.pixel(0, 0)), 128);
    EXPECT_EQ(qAlpha(swatch.pixel(8, 8)), 255);
}

// Escape, Return and Enter sent to the button do not click it. They go unaccepted from the button
// through the editor to its parent, where a view can use them to cancel or confirm the edit.
TEST(ValueEditWidgets, ConfirmAndCancelKeysPassTheButtonToTheParent)
{
    ensureTestApp();
    KeyRecorder parent;
    auto* edit = new QtFontEditWidget(&parent);
    auto* button = edit->findChild<QToolButton*>();
    QSignalSpy clicks(button, &QToolButton::clicked);
    // Giving the editor the focus gives it to the button, so keys arrive there first.
    EXPECT_EQ(edit->focusProxy(), button);
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(button, key);
    }
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(parent.keys, QList<int>({Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}));

    // Other keys reach the button as usual.
    parent.keys.clear();
    // Space clicks the button and opens the font dialog, so the step that closes it is queued
    // beforehand; otherwise the key click would not return.
    onNextModal<QFontDialog>([](QFontDialog* dialog) { dialog->reject(); });
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 1);
}

// The dialog's result is merged into the old font: size, underline and strike-out come from the
// dialog, while kerning and letter spacing keep the values they had. Taking the dialog's font
// whole could lose settings it gives no control over.
TEST(QtFontEditWidget, TheDialogHandsOverOnlyWhatItEdits)
{
    ensureTestApp();
    QWidget parent;
    auto* edit = new QtFontEditWidget(&parent);
    QSignalSpy changes(edit, &QtFontEditWidget::valueChanged);
    auto* button = edit->findChild<QToolButton*>();
    QFont current = edit->value();
    current.setPointSize(10);
    // Two settings away from their defaults, so that losing them in the merge would be seen at the
    // end.
    current.setKerning(false);
    current.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    edit->setValue(current);
    // The family is whatever the system gave the new editor, so the expected text is built by the
    // same helper and not written out.
    EXPECT_EQ(edit->findChildren<QLabel*>().at(1)->text(), QtPropertyBrowserUtils::fontValueText(current));

    onNextModal<QFontDialog>([](QFontDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Select Font");
        dialog->reject();
    });
    button->click();
    EXPECT_EQ(changes.count(), 0);

    onNextModal<QFontDialog>([](QFontDialog* dialog) {
        // Starts from the font the dialog was opened with, so the three settings below are the
        // only differences.
        QFont chosen = dialog->currentFont();
        chosen.setPointSize(14);
        chosen.setUnderline(true);
        chosen.setStrikeOut(true);
        dialog->setCurrentFont(chosen);
        dialog->accept();
    });
    button->click();
    ASSERT_EQ(changes.count(), 1);
    const QFont result = edit->value();
    EXPECT_EQ(result.pointSize(), 14);
    EXPECT_TRUE(result.underline());
    EXPECT_TRUE(result.strikeOut());
    EXPECT_FALSE(result.kerning());
    EXPECT_EQ(result.letterSpacing(), 2);
    // The signal carries the merged font, not the one the dialog returned.
    EXPECT_EQ(changes.at(0).at(0).value<QFont>(), result);
}

// The dialog's nested loop lets other code run, and that code may delete the editor. After the
// loop the editor must find out that it is gone before it stores or announces anything.
TEST(ValueEditWidgets, AnEditorDeletedWhileItsDialogRunsIsNotTouched)
{
    ensureTestApp();
    // On the heap, because the timer deletes it while the click is still running.
    auto* parent = new QWidget;
    auto* edit = new QtColorEditWidget(parent);
    int changes = 0;
    QObject::connect(edit, &QtColorEditWidget::valueChanged, [&changes] { ++changes; });
    // Fires inside the dialog's loop and takes the editor with its parent, in the middle of the
    // editor's own click handler.
    QTimer::singleShot(0, [parent] { delete parent; });
    edit->findChild<QToolButton*>()->click();
    EXPECT_EQ(changes, 0);

    auto* fontParent = new QWidget;
    auto* fontEdit = new QtFontEditWidget(fontParent);
    QTimer::singleShot(0, [fontParent] { delete fontParent; });
    // Here the check is that the call returns at all; after it there is nothing left to ask.
    fontEdit->findChild<QToolButton*>()->click();
}

} // namespace EditorWidgetsTests

// ---- The browser and its items ----

namespace BrowserTests {

// Keeps the order of the items, so a comparison also fixes the order in which the browser lists
// them.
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
    // Declared first, so it is made before the managers and the browser and outlives them.
    TestApp app;

    // Adds the children in the order given, which is the order in which the browser shows them.
    QtProperty* group(const QString& name, const QList<QtProperty*>& children = {})
    {
        QtProperty* property = groups.addProperty(name);
        for (QtProperty* child : children) {
            property->addSubProperty(child);
        }
        return property;
    }
    QtProperty* number(const QString& name) { return ints.addProperty(name); }

    // The managers come before the browser, so the browser is destroyed first, while the
    // properties it shows still exist.
    QtGroupPropertyManager groups;
    QtIntPropertyManager ints;
    RecordingBrowser browser;
};

// A report names the action, the path of the item from the top level down, and for an insertion
// the sibling before it; "-" means that there is none. take() hands over the reports so far and
// starts a new list.
TEST_F(BrowserFixture, AddingATreeReportsParentsBeforeChildrenInDisplayOrder)
{
    QtProperty* a = number("A");
    QtProperty* b = number("B");
    QtProperty* p = group("P", {a, b});
    QtBrowserItem* item = browser.addProperty(p);
    // Parent first, then the children in order, so whoever draws the tree finds both the parent
    // and the previous sibling in place: P, then P/A as its first child, then P/B after A.
    EXPECT_EQ(browser.take(), QStringList({"insert P after -", "insert P/A after -", "insert P/B after A"}));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->property(), p);
    EXPECT_EQ(item->parent(), nullptr);
    EXPECT_EQ(browser.topLevelItem(p), item);
    EXPECT_EQ(paths(browser.items(b)), QStringList({"P/B"}));
    // The child's item hangs below the item that addProperty() returned, not below a second one.
    EXPECT_EQ(browser.items(b).first()->parent(), item);
}

// The predecessor counts only if it is itself at the top level; a null, unknown or merely nested
// one puts the property first. A property can be at the top level once.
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

    // A property already at the top level and a null one are both refused with null and without a
    // report.
    EXPECT_EQ(browser.addProperty(p), nullptr);
    EXPECT_EQ(browser.addProperty(nullptr), nullptr);
    EXPECT_TRUE(browser.take().isEmpty());

    browser.insertProperty(q, p);
    browser.insertProperty(r, nullptr);
    EXPECT_EQ(browser.take(), QStringList({"insert Q after P", "insert R after -"}));
    // C is visible, but below P, so it cannot fix a place at the top level and S goes to the
    // front.
    QtBrowserItem* sItem = browser.insertProperty(s, child); // shown only as a sub-property
    // Naming a property as its own predecessor is the same case: at that moment it is not at the
    // top level.
    EXPECT_NE(browser.insertProperty(stranger, stranger), nullptr); // not shown yet: first
    EXPECT_EQ(browser.insertProperty(stranger, nullptr), nullptr) << "already top-level";
    EXPECT_EQ(browser.take(), QStringList({"insert S after -", "insert X after -"}));
    EXPECT_EQ(sItem, browser.topLevelItem(s));
    // Step by step: P; P, Q; R, P, Q; S, R, P, Q; X, S, R, P, Q. Properties and items must give
    // the same order.
    EXPECT_EQ(namesOf(browser.properties()), QStringList({"X", "S", "R", "P", "Q"}));
    EXPECT_EQ(paths(browser.topLevelItems()), QStringList({"X", "S", "R", "P", "Q"}));
}

// C hangs below P1 and P2, and P1 also below S. With S, P1 and P2 at the top level that makes
// three places for C, each with its own item and its own change report.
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
    // Takes P1 from the top level alone; its place below S stays, so C still has two items
    // afterwards.
    browser.removeProperty(p1);
    EXPECT_EQ(browser.take(), QStringList({"remove P1/C2", "remove P1"}));
    c->setPropertyName("C3");
    EXPECT_EQ(browser.take(), QStringList({"change S/P1/C3", "change P2/C3"}));
}

// P is shown twice, at the top level and below Q. A child inserted into it, with a child of its
// own, gives two items per place and four reports in all.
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

    // Done while N is not shown anywhere, so it causes no report; G arrives later as part of N.
    n->addSubProperty(grandchild);
    p->insertSubProperty(n, a);
    QStringList reports = browser.take();
    // The places are served in an order of no meaning; within each the child follows its parent.
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, QStringList({"insert P/N after A", "insert P/N/G after -", "insert Q/P/N after A",
                                    "insert Q/P/N/G after -"}));
    EXPECT_EQ(paths(browser.items(n)).size(), 2);

    // G became visible only through N, so two reports, one per place, prove that the browser began
    // to follow it then.
    grandchild->setPropertyName("G2");
    EXPECT_EQ(browser.take().size(), 2) << "a newly registered sub-property is followed";
}

// Removal runs opposite to insertion: the last child first, the parent at the end, so an item is
// reported while its parent still exists.
TEST_F(BrowserFixture, RemovingASubPropertyRemovesItsItemsChildrenFirst)
{
    QtProperty* x = number("X");
    QtProperty* y = number("Y");
    QtProperty* c = group("C", {x, y});
    QtProperty* p = group("P", {c});
    browser.addProperty(p);
    browser.take();

    p->removeSubProperty(c);
    EXPECT_EQ(browser.take(), QStringList({"remove P/C/Y", "remove P/C/X", "remove P/C"}));
    EXPECT_TRUE(browser.items(c).isEmpty());
    EXPECT_TRUE(browser.items(x).isEmpty());
    // X lives on in its manager. It is shown nowhere any more, so its changes must not reach the
    // browser.
    x->setPropertyName("X2");
    EXPECT_TRUE(browser.take().isEmpty()) << "no longer registered";
}

// Deleting a property has the effect of removing it from every place, below other properties as
// well as at the top level. Its parents stay.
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
    // Sorted, so the test does not depend on which parent loses the child first.
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, QStringList({"remove P1/C", "remove P2/C"}));

    delete top;
    EXPECT_EQ(browser.take(), QStringList({"remove T"}));
    EXPECT_EQ(namesOf(browser.properties()), QStringList({"P1", "P2"}));
}

// Clearing the browser ends the display and not the properties: they belong to their managers,
// which still list them afterwards.
TEST_F(BrowserFixture, ClearRemovesTheTopLevelFromTheLastAndKeepsThePropertiesAlive)
{
    QtProperty* a = number("A");
    QtProperty* b = group("B", {number("B1")});
    browser.addProperty(a);
    browser.addProperty(b);
    browser.take();

    browser.clear();
    // From the last top-level property back, and children before parents: B1, then B, then A.
    EXPECT_EQ(browser.take(), QStringList({"remove B/B1", "remove B", "remove A"}));
    EXPECT_TRUE(browser.properties().isEmpty());
    EXPECT_TRUE(browser.topLevelItems().isEmpty());
    EXPECT_TRUE(ints.properties().contains(a));
    EXPECT_TRUE(groups.properties().contains(b));
}

// The browser is connected to a manager as long as at least one of its properties is shown.
// Dropping the connection with the first removal would lose B's changes; keeping it after the last
// would bring reports for hidden properties.
TEST_F(BrowserFixture, AManagerIsFollowedWhileOneOfItsPropertiesIsShown)
{
    QtProperty* a = number("A");
    QtProperty* b = number("B");
    browser.addProperty(a);
    browser.addProperty(b);
    browser.removeProperty(a);
    browser.take();
    // A is no longer shown but its manager is still connected through B, so this change arrives
    // and must be left out.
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
    // Both properties share a manager. Connecting once per property would report this single
    // change twice.
    ints.setValue(b, 7);
    EXPECT_EQ(browser.take(), QStringList({"change B"})) << "connected once";
}

// Setting the same item again, or null over null, is silent: four calls give two announcements.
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
    EXPECT_EQ(spy, QList<QtBrowserItem*>({item, nullptr}));
}

// When the current item is removed, the browser forgets it and announces null once, so no listener
// goes on holding a deleted item.
TEST_F(BrowserFixture, ARemovedCurrentItemIsNotKept)
{
    QtProperty* a = number("A");
    QtProperty* p = group("P", {a});
    browser.addProperty(p);
    browser.setCurrentItem(browser.items(a).first());
    QList<QtBrowserItem*> spy;
    QObject::connect(&browser, &QtAbstractPropertyBrowser::currentItemChanged,
                     [&](QtBrowserItem* current) { spy.append(current); });
    p->removeSubProperty(a);
    EXPECT_EQ(browser.currentItem(), nullptr);
    EXPECT_EQ(spy, QList<QtBrowserItem*>({nullptr}));
}

// Going down, the browser sends no removal reports, and afterwards the properties and managers it
// watched can change or be deleted without anything reaching it.
TEST_F(BrowserFixture, ADestroyedBrowserReportsNothingAndHearsNoMore)
{
    QStringList log;
    // Writes to a list outside the browser, so the reports can still be read when it is gone.
    auto doomed = std::make_unique<RecordingBrowser>(&log);
    QtProperty* a = number("A");
    QtProperty* p = group("P", {a});
    doomed->addProperty(p);
    // Drops the insertion reports, so anything found later stems from the destruction or from the
    // time after it.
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

} // namespace BrowserTests

// ---- Editor factories ----

namespace FactoryTests {

struct FactoryFixture : ::testing::Test {
    TestApp app;

    // The names appear in the factories' logs, for instance as "connect M", and tell the two
    // managers apart.
    void SetUp() override
    {
        manager.setObjectName("M");
        other.setObjectName("N");
    }

    QtIntPropertyManager manager;
    QtIntPropertyManager other;
    // Parent of the editors. As the last member it is destroyed first, so editors still open go
    // before the managers they show.
    QWidget host;
};

// Asks through the interface a browser uses.
QWidget* editorFor(QtAbstractEditorFactoryBase& factory, QtProperty* property, QWidget* parent)
{
    return factory.createEditor(property, parent);
}

// Storage in which objects are made and remade at one address.
template <class T>
struct Slot {
    // The caller keeps the pairs: destroy() before the next make() and before the Slot goes out of
    // scope. Slot has no destructor that would do it, so a forgotten object would not have its own
    // destructor run.
    template <class... Args>
    T* make(Args&&... args)
    {
        // Placement new builds the object in the storage and allocates nothing, so two objects
        // made one after the other share an address.
        return new (storage) T(std::forward<Args>(args)...);
    }
    // Ends the object and leaves the memory in place; the old pointer is then good for comparing
    // addresses and nothing more.
    void destroy(T* object) { object->~T(); }

    // A plain array of bytes could start at any address, so the alignment of T is asked for
    // explicitly.
    alignas(T) unsigned char storage[sizeof(T)];
};

// A browser pairs managers with factories for itself. Without a pairing for the property's manager
// in this very browser, or without a property, there is no editor.
TEST_F(FactoryFixture, EditorsComeOnlyFromTheFactorySetForTheManagerInThisBrowser)
{
    QtProperty* a = manager.addProperty("A");
    manager.setValue(a, 5);
    RecordingBrowser browser;
    RecordingBrowser otherBrowser;
    SpinBoxFactory factory;
    EXPECT_EQ(browser.createEditor(a, &host), nullptr);
    EXPECT_EQ(browser.createEditor(nullptr, &host), nullptr);

    browser.setFactoryForManager(&manager, &factory);
    // The factory already serves the manager, but this other browser has not been told, so it
    // offers no editor.
    EXPECT_EQ(otherBrowser.createEditor(a, &host), nullptr);
    EXPECT_EQ(browser.createEditor(other.addProperty("B"), &host), nullptr);
    auto* editor = qobject_cast<QSpinBox*>(browser.createEditor(a, &host));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parent(), &host);
    EXPECT_EQ(editor->focusPolicy(), Qt::WheelFocus);
    EXPECT_EQ(editor->value(), 5);
}

// An edit takes the path from the editor to the factory, on to the manager, and from the manager's
// signal back to every open editor of that property. Editors of other properties stay as they are.
TEST_F(FactoryFixture, EveryOpenEditorFollowsTheManagerAndWritesBack)
{
    QtProperty* a = manager.addProperty("A");
    QtProperty* b = manager.addProperty("B");
    manager.setRange(a, 0, 10);
    RecordingBrowser browser;
    SpinBoxFactory factory;
    browser.setFactoryForManager(&manager, &factory);
    auto* first = static_cast<QSpinBox*>(browser.createEditor(a, &host));
    auto* second = static_cast<QSpinBox*>(browser.createEditor(a, &host));
    auto* ofB = static_cast<QSpinBox*>(browser.createEditor(b, &host));
    // In the order they were opened.
    EXPECT_EQ(factory.editors().createdEditors.value(a), QList<QSpinBox*>({first, second}));

    manager.setValue(a, 7);
    EXPECT_EQ(first->value(), 7);
    EXPECT_EQ(second->value(), 7);
    EXPECT_EQ(ofB->value(), 0);

    first->setValue(3); // as the user would
    EXPECT_EQ(manager.value(a), 3);
    // Reached by way of the manager: the two editors do not know each other.
    EXPECT_EQ(second->value(), 3);

    // A destroyed editor has to leave the factory's lists at once, or the next change would be
    // written to a deleted widget.
    delete first;
    EXPECT_EQ(factory.editors().createdEditors.value(a), QList<QSpinBox*>({second}));
    manager.setValue(a, 9);
    EXPECT_EQ(second->value(), 9);
    delete second;
    // The property's entry goes with its last editor and does not stay behind as an empty list.
    EXPECT_FALSE(factory.editors().createdEditors.contains(a));
    // The one left is the editor of B.
    EXPECT_EQ(factory.editors().editorToProperty.size(), 1);
}

// Adding a manager again, breaking a connection twice and breaking one that does not exist have no
// effect. A second connection would make each change arrive twice.
TEST_F(FactoryFixture, ServingAManagerTwiceConnectsItOnce)
{
    QStringList log;
    SpinBoxFactory factory(&log);
    factory.addPropertyManager(&manager);
    factory.addPropertyManager(&manager);
    EXPECT_EQ(log, QStringList({"connect M"}));
    log.clear();
    QtProperty* a = manager.addProperty("A");
    manager.setValue(a, 2);
    // One change, one call: the second addPropertyManager() made no further connection.
    EXPECT_EQ(log, QStringList({"slotPropertyChanged A 2"}));
    log.clear();

    factory.breakConnection(&other); // not served
    EXPECT_TRUE(log.isEmpty());
    // Of the three calls only the first has something to break; removePropertyManager() comes to
    // the same end and finds it done.
    factory.breakConnection(&manager);
    factory.breakConnection(&manager);
    factory.removePropertyManager(&manager);
    EXPECT_EQ(log, QStringList({"disconnect M"}));
    EXPECT_TRUE(factory.propertyManagers().isEmpty());
}

// Open editors outlive the service but are cut off both ways: they neither write to the manager
// nor follow it. Another manager served by the same factory is not affected.
TEST_F(FactoryFixture, AfterTheConnectionIsBrokenOpenEditorsWriteNothing)
{
    QtProperty* a = manager.addProperty("A");
    SpinBoxFactory factory;
    factory.addPropertyManager(&manager);
    factory.addPropertyManager(&other);
    QtProperty* b = other.addProperty("B");
    auto* editor = static_cast<QSpinBox*>(editorFor(factory, a, &host));
    auto* editorOfB = static_cast<QSpinBox*>(editorFor(factory, b, &host));

    factory.breakConnection(&manager);
    EXPECT_EQ(factory.propertyManager(a), nullptr);
    EXPECT_EQ(editorFor(factory, a, &host), nullptr);
    // The editor's own signal still reaches the factory, which finds no manager for the property
    // and drops the value. So A stays at 0 while the editor shows 4.
    editor->setValue(4);
    EXPECT_EQ(manager.value(a), 0);
    manager.setValue(a, 8);
    EXPECT_EQ(editor->value(), 4) << "the manager no longer reaches the factory";

    editorOfB->setValue(6);
    EXPECT_EQ(other.value(b), 6) << "the other served manager keeps working";
    other.setValue(b, 1);
    EXPECT_EQ(editorOfB->value(), 1);
}

// The factories hear of the manager's end by themselves and strike it from their sets. Three of
// them serve it, so one factory's tidying up must not stand in for the others'.
TEST_F(FactoryFixture, ADestroyedManagerLeavesEveryFactoryThatServedIt)
{
    QStringList log;
    SpinBoxFactory spinBoxes(&log);
    SpinBoxFactory sliders(&log);
    SpinBoxFactory scrollBars(&log);
    auto doomed = std::make_unique<QtIntPropertyManager>();
    doomed->setObjectName("D");
    // Each factory serves both managers, so there is one to lose and one that has to go on
    // working.
    for (SpinBoxFactory* factory : {&spinBoxes, &sliders, &scrollBars}) {
        factory->addPropertyManager(doomed.get());
        factory->addPropertyManager(&manager);
    }
    QtProperty* a = doomed->addProperty("A");
    auto* editor = static_cast<QSpinBox*>(editorFor(spinBoxes, a, &host));
    log.clear();

    doomed.reset();
    EXPECT_TRUE(log.isEmpty()) << "nothing is disconnected by hand";
    for (SpinBoxFactory* factory : {&spinBoxes, &sliders, &scrollBars}) {
        EXPECT_EQ(factory->propertyManagers(), QSet<QtIntPropertyManager*>({&manager}));
    }
    editor->setValue(5); // its property died with its manager: dropped without reaching it
    // The entry belongs to the editor, which is still open; it ends with the editor and not with
    // the property.
    EXPECT_EQ(spinBoxes.editors().editorToProperty.size(), 1) << "open editors stay registered";

    manager.setValue(manager.addProperty("B"), 1);
    // Three factories, one change from 0 to 1, one entry each.
    EXPECT_EQ(log.size(), 3) << "each factory still hears the other manager once";
}

// The editors are children of host, yet the factory deletes them when it goes, since nothing would
// pass their values on any more. host stays.
TEST_F(FactoryFixture, ADestroyedFactoryTakesItsEditorsWithIt)
{
    QtProperty* a = manager.addProperty("A");
    auto factory = std::make_unique<SpinBoxFactory>();
    factory->addPropertyManager(&manager);
    editorFor(*factory, a, &host);
    editorFor(*factory, a, &host);
    ASSERT_EQ(host.findChildren<QSpinBox*>().size(), 2);
    factory.reset();
    EXPECT_TRUE(host.findChildren<QSpinBox*>().isEmpty());
    manager.setValue(a, 3); // reaches no factory
}

// A factory serves a manager while at least one browser pairs the two: it connects with the first
// browser and disconnects with the last. The two logs show at which step that happens.
TEST_F(FactoryFixture, ReplacingAFactoryInOneBrowserKeepsItForTheOthers)
{
    QStringList log1;
    QStringList log2;
    SpinBoxFactory f1(&log1);
    SpinBoxFactory f2(&log2);
    RecordingBrowser b1;
    RecordingBrowser b2;
    QtProperty* a = manager.addProperty("A");

    b1.setFactoryForManager(&manager, &f1);
    b2.setFactoryForManager(&manager, &f1);
    // The same pairing again must not count as a further browser, or the factory would still be
    // connected after both have let go.
    b1.setFactoryForManager(&manager, &f1);
    EXPECT_EQ(f1.take(), QStringList({"connect M"})) << "the first browser makes the factory serve";

    // Replacing the factory undoes B1's old pairing first. F1 keeps its connection because B2
    // still uses it.
    b1.setFactoryForManager(&manager, &f2);
    EXPECT_TRUE(f1.take().isEmpty()) << "F1 still serves B2";
    EXPECT_EQ(f2.take(), QStringList({"connect M"}));
    auto* editor = qobject_cast<QSpinBox*>(b1.createEditor(a, &host));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(f2.editors().editorToProperty.contains(editor));

    b2.setFactoryForManager(&manager, &f2);
    EXPECT_EQ(f1.take(), QStringList({"disconnect M"})) << "F1 lost its last browser";
    EXPECT_TRUE(f2.take().isEmpty()) << "F2 serves already";
    EXPECT_TRUE(f1.propertyManagers().isEmpty());

    b1.unsetFactoryForManager(&manager);
    EXPECT_TRUE(f2.take().isEmpty()) << "F2 still serves B2";
    EXPECT_EQ(b1.createEditor(a, &host), nullptr);
    // B1 has no pairing left, so this call must not take away the one that B2 holds; the
    // disconnect comes with the next line.
    b1.unsetFactoryForManager(&manager);
    b2.unsetFactoryForManager(&manager);
    // One entry for the two calls above, from the last browser's.
    EXPECT_EQ(f2.take(), QStringList({"disconnect M"}));
}

// Pairings are looked up by the manager's address. One that outlived its manager would apply to
// the next manager created at the same place, so destruction has to clear it in the browser and in
// the factory.
TEST_F(FactoryFixture, ADestroyedManagerLeavesNoPairingForANewOneAtItsAddress)
{
    QStringList log;
    SpinBoxFactory factory(&log);
    RecordingBrowser browser;
    Slot<QtIntPropertyManager> slot;

    QtIntPropertyManager* first = slot.make();
    first->setObjectName("first");
    browser.setFactoryForManager(first, &factory);
    // Destroyed while paired, without unsetting anything first.
    slot.destroy(first);
    EXPECT_TRUE(factory.propertyManagers().isEmpty());

    QtIntPropertyManager* second = slot.make();
    // The rest has no meaning unless the address really is the same, so this is fatal.
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    second->setObjectName("second");
    EXPECT_EQ(browser.createEditor(second->addProperty("A"), &host), nullptr) << "no inherited pairing";
    browser.setFactoryForManager(second, &factory);
    // The second entry shows that the factory did not take the newcomer for a manager it serves
    // already.
    EXPECT_EQ(log, QStringList({"connect first", "connect second"})) << "the new manager is served";
    // By hand, while the factory and the browser are still there to be told.
    slot.destroy(second);
}

// The same question for a factory: two browsers are paired with it when it is destroyed, and
// neither may call it again or mistake a new factory at its address for the old one.
TEST_F(FactoryFixture, ADestroyedFactoryIsNeverReachedAgain)
{
    RecordingBrowser browser;
    RecordingBrowser otherBrowser;
    QtProperty* a = manager.addProperty("A");
    Slot<SpinBoxFactory> slot;

    SpinBoxFactory* first = slot.make();
    browser.setFactoryForManager(&manager, first);
    otherBrowser.setFactoryForManager(&manager, first);
    slot.destroy(first);
    EXPECT_EQ(browser.createEditor(a, &host), nullptr);
    // The pairing ended with the factory, so unsetting it must not reach for the deleted object.
    otherBrowser.unsetFactoryForManager(&manager); // nothing left to break

    QStringList log;
    SpinBoxFactory* second = slot.make(&log);
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    otherBrowser.setFactoryForManager(&manager, second);
    // Had the old pairing been kept, the new factory would look as if it served already and would
    // not be connected.
    EXPECT_EQ(log, QStringList({"connect M"})) << "the new factory starts serving";
    EXPECT_NE(otherBrowser.createEditor(a, &host), nullptr);
    slot.destroy(second);
}

// A browser that is destroyed gives up its pairings as if it had unset them. As the only user of
// the factory it thereby ends the factory's service for the manager.
TEST_F(FactoryFixture, ADestroyedBrowserUnsetsItsPairs)
{
    QStringList log;
    SpinBoxFactory factory(&log);
    QtProperty* a = manager.addProperty("A");
    Slot<RecordingBrowser> slot;

    RecordingBrowser* first = slot.make();
    first->setFactoryForManager(&manager, &factory);
    slot.destroy(first);
    EXPECT_EQ(log, QStringList({"connect M", "disconnect M"})) << "its last browser is gone";

    RecordingBrowser* second = slot.make();
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    // A browser made at the same address starts without pairings.
    EXPECT_EQ(second->createEditor(a, &host), nullptr);
    slot.destroy(second);
}

// The class template between this base and the concrete factories has no meta-object, so signals
// and slots are declared in the base or in the concrete class. The base contributes this single
// slot.
TEST(QtAbstractEditorFactoryBase, MetaObjectHoldsOnlyTheProtectedManagerDestroyedSlot)
{
    ensureTestApp();
    const QMetaObject& base = QtAbstractEditorFactoryBase::staticMetaObject;
    EXPECT_STREQ(base.className(), "QtAbstractEditorFactoryBase");
    EXPECT_EQ(base.superClass(), &QObject::staticMetaObject);
    // methodCount() includes inherited methods and methodOffset() is their number, so the
    // difference is what the class declares itself.
    ASSERT_EQ(base.methodCount() - base.methodOffset(), 1);
    const QMetaMethod method = base.method(base.methodOffset());
    EXPECT_EQ(method.methodSignature(), "managerDestroyed(QObject*)");
    EXPECT_EQ(method.access(), QMetaMethod::Protected);
    EXPECT_EQ(method.methodType(), QMetaMethod::Slot);
    EXPECT_EQ(method.parameterNames(), QList<QByteArray>({"manager"}));

    SpinBoxFactory factory;
    EXPECT_EQ(factory.metaObject()->superClass(), &base) << "the template has no meta-object of its own";
    EXPECT_EQ(factory.qt_metacast("QtAbstractEditorFactoryBase"), &factory);
    EXPECT_EQ(factory.qt_metacast("SpinBoxFactory"), &factory);
    // The template is a real base class, but without a meta-object it has no name that a cast by
    // text could find.
    EXPECT_EQ(factory.qt_metacast("QtAbstractEditorFactory<QtIntPropertyManager>"), nullptr);
    EXPECT_EQ(factory.qt_metacast(nullptr), nullptr);
}

} // namespace FactoryTests

// ---- Standard factories ----

namespace StandardFactoriesTests {

// A manager, one of its properties and a factory serving it; editors are children of parent.
template <class Factory, class Manager>
struct Served : TestApp {
    // Members are destroyed from the last to the first: the log and the factory go before the
    // manager, and parent goes last, by which time the factory has taken its editors along.
    QWidget parent;
    Manager manager;
    // Made by the manager declared just above, so the two must stay in this order.
    QtProperty* property = manager.addProperty("A");
    Factory factory;
    SignalLog log;

    // Both connections are made before a test opens an editor or changes a value, so no change
    // slips past the factory or the log.
    Served()
    {
        factory.addPropertyManager(&manager);
        log.watch(&manager, "M");
    }
    // Opens an editor for the property given, or for the fixture's own if there is none. The
    // caller names the widget type it expects; another type fails the test and gives null.
    template <class Editor>
    Editor* open(QtProperty* shown = nullptr)
    {
        QtAbstractEditorFactoryBase& base = factory;
        QWidget* editor = base.createEditor(shown ? shown : property, &parent);
        auto* typed = qobject_cast<Editor*>(editor);
        // Not an assertion that returns, because those work only in functions without a result.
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
    // first has to differ from the property's starting value and second from first. Setting an
    // equal value is no change, and the counts of 1 below would not be reached.
    Served<Factory, Manager> f;
    // An empty function tests as false, so managers that need no preparation leave the argument
    // out. Ranges and names have to be set before the editors open.
    if (setUp) {
        setUp(f.manager, f.property);
    }
    Editor* one = f.template open<Editor>();
    Editor* two = f.template open<Editor>();
    // Throws away what the set-up announced, so the counts below start at zero.
    f.changes();

    // The value goes from editor one to the factory and the manager, and the manager's signal then
    // brings it to editor two.
    userSets(one, first);
    EXPECT_EQ(f.manager.value(f.property), first) << Factory::staticMetaObject.className();
    // Exactly one change. If updating the other editor were taken for a user's edit, it would
    // write the value back and could be counted again.
    EXPECT_EQ(f.changes(), 1) << Factory::staticMetaObject.className();
    EXPECT_EQ(shown(two), first) << Factory::staticMetaObject.className();

    userSets(two, second);
    // The same way in the opposite direction, so neither editor has a special role.
    EXPECT_EQ(shown(one), second) << Factory::staticMetaObject.className();
    EXPECT_EQ(f.changes(), 1) << Factory::staticMetaObject.className();

    // second is the current value at this point, so going back to first is a real change, made
    // this time without any editor.
    f.manager.setValue(f.property, first);
    EXPECT_EQ(shown(one), first) << Factory::staticMetaObject.className();
    EXPECT_EQ(shown(two), first) << Factory::staticMetaObject.className();
    EXPECT_EQ(f.changes(), 1) << Factory::staticMetaObject.className();
}

TEST(StandardFactories, TwoEditorsOfOnePropertyFollowEachOther)
{
    // Generic, so the same reader serves every widget with a value(), from QSpinBox to
    // QDoubleSpinBox.
    const auto intShown = [](auto* editor) { return editor->value(); };
    checkTwoEditorsFollow<QtSpinBoxFactory, QtIntPropertyManager, QSpinBox, int>(
        [](QSpinBox* e, const int& v) { e->setValue(v); }, intShown, 5, 9);
    // The range 0 to 10 is set beforehand and holds both 5 and 9, so neither value is clamped on
    // its way.
    checkTwoEditorsFollow<QtSliderFactory, QtIntPropertyManager, QSlider, int>(
        [](QSlider* e, const int& v) { e->setValue(v); }, intShown, 5, 9,
        [](QtIntPropertyManager& m, QtProperty* p) { m.setRange(p, 0, 10); });
    checkTwoEditorsFollow<QtScrollBarFactory, QtIntPropertyManager, QScrollBar, int>(
        [](QScrollBar* e, const int& v) { e->setValue(v); }, intShown, 5, 9,
        [](QtIntPropertyManager& m, QtProperty* p) { m.setRange(p, 0, 10); });
    // 1.5 and -2.25 are exact in binary and have at most two decimals, so rounding to two places
    // would leave them equal.
    checkTwoEditorsFollow<QtDoubleSpinBoxFactory, QtDoublePropertyManager, QDoubleSpinBox, double>(
        [](QDoubleSpinBox* e, const double& v) { e->setValue(v); }, intShown, 1.5, -2.25);
    // true comes first because an unchecked start makes it the one that is a change.
    checkTwoEditorsFollow<QtCheckBoxFactory, QtBoolPropertyManager, QtBoolEdit, bool>(
        [](QtBoolEdit* e, const bool& v) { e->setChecked(v); }, [](QtBoolEdit* e) { return e->isChecked(); }, true,
        false);
    checkTwoEditorsFollow<QtLineEditFactory, QtStringPropertyManager, QLineEdit, QString>(
        [](QLineEdit* e, const QString& v) {
            // Setting the text writes nothing to the manager; the factory waits for the end of the
            // edit, which is signalled by hand in the next line.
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
    // The choice starts at 0, so 2 and then 1 are both changes, and both lie within the three
    // names.
    checkTwoEditorsFollow<QtEnumEditorFactory, QtEnumPropertyManager, QComboBox, int>(
        [](QComboBox* e, const int& v) { e->setCurrentIndex(v); }, [](QComboBox* e) { return e->currentIndex(); }, 2, 1,
        [](QtEnumPropertyManager& m, QtProperty* p) {
            m.setEnumNames(p, {"a", "b", "c"});
        });
    checkTwoEditorsFollow<QtCharEditorFactory, QtCharPropertyManager, QtCharEdit, QChar>(
        [](QtCharEdit* e, const QChar& v) { QTest::keyClicks(e, QString(v)); },
        [](QtCharEdit* e) { return e->value(); }, QChar('x'), QChar('y'));
    // setValue() of this widget is silent and would not reach the factory, so its signal is sent
    // directly, as after a colour has been chosen in the dialog.
    checkTwoEditorsFollow<QtColorEditorFactory, QtColorPropertyManager, QtColorEditWidget, QColor>(
        [](QtColorEditWidget* e, const QColor& v) { Q_EMIT e->valueChanged(v); },
        [](QtColorEditWidget* e) { return e->value(); }, QColor(Qt::red), QColor(0, 0, 255, 100));
    checkTwoEditorsFollow<QtFontEditorFactory, QtFontPropertyManager, QtFontEditWidget, QFont>(
        [](QtFontEditWidget* e, const QFont& v) { Q_EMIT e->valueChanged(v); },
        [](QtFontEditWidget* e) { return e->value(); }, QFont("Serif", 20), QFont("Sans", 9));
}

// An editor takes over everything the manager knows about the property when it opens: value,
// limits, step, decimals, names and icons. Nothing has to change first for it to be right.
TEST(StandardFactories, EditorsStartFromTheManager)
{
    Served<QtSpinBoxFactory, QtIntPropertyManager> ints;
    ints.manager.setRange(ints.property, -5, 50);
    ints.manager.setSingleStep(ints.property, 5);
    ints.manager.setValue(ints.property, 20);
    auto* spinBox = ints.open<QSpinBox>();
    EXPECT_EQ(spinBox->minimum(), -5);
    EXPECT_EQ(spinBox->maximum(), 50);
    EXPECT_EQ(spinBox->singleStep(), 5);
    EXPECT_EQ(spinBox->value(), 20);
    // Without keyboard tracking a spin box does not report each digit, so typing 20 does not send
    // a 2 on the way.
    EXPECT_FALSE(spinBox->keyboardTracking());

    Served<QtSliderFactory, QtIntPropertyManager> sliders;
    EXPECT_EQ(sliders.open<QSlider>()->orientation(), Qt::Horizontal);

    Served<QtDoubleSpinBoxFactory, QtDoublePropertyManager> doubles;
    doubles.manager.setDecimals(doubles.property, 3);
    doubles.manager.setValue(doubles.property, 1.25);
    // Widgets take the default locale when they are made, and a German one would show "1,250". The
    // text with a point proves that the editor uses a locale of its own choosing. The default is
    // set again straight after opening, so later widgets are not affected.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto* doubleSpinBox = doubles.open<QDoubleSpinBox>();
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(doubleSpinBox->decimals(), 3);
    // Three decimals, so 1.25 is filled up to 1.250.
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
    // An icon for position 1 alone: positions without one stay without.
    enums.manager.setEnumIcons(enums.property, {{1, QIcon(red)}});
    enums.manager.setValue(enums.property, 2);
    auto* combo = enums.open<QComboBox>();
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(1), "b");
    EXPECT_TRUE(combo->itemIcon(0).isNull());
    EXPECT_FALSE(combo->itemIcon(1).isNull());
    EXPECT_EQ(combo->currentIndex(), 2);
}

// A narrower range moves both the manager's value and the editors' limits. A widget clamps itself
// when its limits change and would announce that, so the factory has to keep such changes from
// being written back.
TEST(StandardFactories, RangeAndDecimalChangesReachTheEditorsWithoutWritingBack)
{
    Served<QtSpinBoxFactory, QtIntPropertyManager> ints;
    ints.manager.setValue(ints.property, 40);
    auto* one = ints.open<QSpinBox>();
    auto* two = ints.open<QSpinBox>();
    ints.changes();
    // 40 lies above the new maximum, so the value becomes 10 in the manager and in both editors.
    ints.manager.setRange(ints.property, 0, 10);
    EXPECT_EQ(ints.changes(), 1); // the clamp alone; nothing written back
    for (QSpinBox* editor : {one, two}) {
        EXPECT_EQ(editor->maximum(), 10);
        EXPECT_EQ(editor->value(), 10);
    }
    ints.manager.setSingleStep(ints.property, 3);
    EXPECT_EQ(two->singleStep(), 3);

    Served<QtDoubleSpinBoxFactory, QtDoublePropertyManager> doubles;
    // A value with endless decimals, to tell the stored number from a rounded one.
    doubles.manager.setValue(doubles.property, 1.0 / 3.0);
    auto* spin = doubles.open<QDoubleSpinBox>();
    doubles.manager.setDecimals(doubles.property, 4);
    EXPECT_EQ(spin->decimals(), 4);
    // Read again from the manager when the decimals change; an editor that merely widened a
    // rounded 0.33 would show 0.3300.
    EXPECT_EQ(spin->text(), "0.3333");
    doubles.manager.setSingleStep(doubles.property, 0.5);
    EXPECT_EQ(spin->singleStep(), 0.5);
    doubles.changes();
    // A third lies below the new minimum, so manager and editor both move up to 0.5.
    doubles.manager.setRange(doubles.property, 0.5, 2);
    EXPECT_EQ(spin->value(), 0.5);
    EXPECT_EQ(doubles.manager.value(doubles.property), 0.5);

    Served<QtDateEditFactory, QtDatePropertyManager> dates;
    auto* dateEdit = dates.open<QDateEdit>();
    // The property's date is later than the whole new range, so it is drawn back to the last day,
    // 31 December 1990.
    dates.manager.setRange(dates.property, QDate(1990, 1, 1), QDate(1990, 12, 31));
    EXPECT_EQ(dateEdit->date(), QDate(1990, 12, 31));
    EXPECT_EQ(dateEdit->maximumDate(), QDate(1990, 12, 31));
}

// Range and step changes reach every open editor of an int range factory with the clamped value
// and write nothing back; once the factory stops serving the manager, editors keep what they show.
template <class Factory, class Editor>
void checkIntEditorsFollowRangeAndStep()
{
    // Tells in a failure which of the factories was being checked.
    const char* name = Factory::staticMetaObject.className();
    Served<Factory, QtIntPropertyManager> f;
    // Wide enough for 40, so that the later cut to 10 is the first clamp.
    f.manager.setRange(f.property, 0, 100);
    f.manager.setValue(f.property, 40);
    Editor* one = f.template open<Editor>();
    Editor* two = f.template open<Editor>();
    f.changes();

    f.manager.setRange(f.property, 0, 10);
    EXPECT_EQ(f.changes(), 1) << name; // the clamp alone
    f.manager.setSingleStep(f.property, 3);
    for (Editor* editor : {one, two}) {
        EXPECT_EQ(editor->maximum(), 10) << name;
        EXPECT_EQ(editor->value(), 10) << name;
        EXPECT_EQ(editor->singleStep(), 3) << name;
    }

    // From here on, new limits and values no longer reach the editors: the range 0 to 5 and the
    // value 2 leave them at 10 and 10.
    f.factory.removePropertyManager(&f.manager);
    f.manager.setRange(f.property, 0, 5);
    f.manager.setValue(f.property, 2);
    EXPECT_EQ(one->maximum(), 10) << name;
    EXPECT_EQ(one->value(), 10) << name;
}

TEST(StandardFactories, IntEditorsFollowRangeAndStepUntilTheServiceStops)
{
    checkIntEditorsFollowRangeAndStep<QtSpinBoxFactory, QSpinBox>();
    checkIntEditorsFollowRangeAndStep<QtSliderFactory, QSlider>();
    checkIntEditorsFollowRangeAndStep<QtScrollBarFactory, QScrollBar>();
}

// The expression is guarded twice: a validator in the editor refuses characters while they are
// typed, and the manager refuses a finished text that does not match.
TEST(QtLineEditFactory, TheExpressionHoldsFromTheStartAndRefusedTextsDoNotStay)
{
    Served<QtLineEditFactory, QtStringPropertyManager> f;
    // Set before the value and before the editors open, so that they get their validator from the
    // start.
    f.manager.setRegExp(f.property, QRegularExpression("[a-z]*"));
    f.manager.setValue(f.property, "abc");
    auto* one = f.open<QLineEdit>();
    auto* two = f.open<QLineEdit>();
    ASSERT_NE(one->validator(), nullptr);

    // Typing validates against the expression; only a finished edit writes.
    one->setFocus();
    // The d is added to "abc", and the 9 is refused by the validator because [a-z]* has no digits.
    // The manager keeps "abc" until the edit is finished.
    QTest::keyClicks(one, "d9");
    EXPECT_EQ(one->text(), "abcd");
    EXPECT_EQ(f.manager.value(f.property), "abc");
    Q_EMIT one->editingFinished();
    EXPECT_EQ(f.manager.value(f.property), "abcd");
    EXPECT_EQ(two->text(), "abcd");

    // A text the manager refuses is replaced by the property's value.
    one->setText("ABC");
    // setText() goes past the validator, so "ABC" gets as far as the manager. It refuses the text,
    // and the factory puts "abcd" back into the editor.
    Q_EMIT one->editingFinished();
    EXPECT_EQ(f.manager.value(f.property), "abcd");
    EXPECT_EQ(one->text(), "abcd");

    const QValidator* old = two->validator();
    // Turns null when the validator is deleted. The plain pointer beside it could not tell that.
    QPointer<const QValidator> oldGuard(old);
    // An open bracket alone is not a valid expression. The editors then have no validator at all,
    // and the old one is deleted and not just put aside.
    f.manager.setRegExp(f.property, QRegularExpression("("));
    EXPECT_EQ(one->validator(), nullptr);
    EXPECT_EQ(two->validator(), nullptr);
    EXPECT_TRUE(oldGuard.isNull());
    f.manager.setRegExp(f.property, QRegularExpression("[a-d]+"));
    ASSERT_NE(two->validator(), nullptr);
    EXPECT_EQ(qobject_cast<const QRegularExpressionValidator*>(two->validator())->regularExpression().pattern(),
              "[a-d]+");
}

// New names empty and refill the combo boxes of the property; new icons by themselves leave open
// boxes as they are.
TEST(QtEnumEditorFactory, NamesRebuildEveryComboBoxAndIconsAloneDoNot)
{
    Served<QtEnumEditorFactory, QtEnumPropertyManager> f;
    f.manager.setEnumNames(f.property, {"a", "b"});
    f.manager.setValue(f.property, 1);
    auto* one = f.open<QComboBox>();
    auto* two = f.open<QComboBox>();
    f.changes();

    // The selection goes from 1 to 0 with the new list. Refilling a combo box moves its current
    // index by itself, and those moves must not be taken for a user's choice.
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
    f.manager.setEnumIcons(f.property, {{0, QIcon(red)}});
    // The icon is stored in the manager, but the open box was not refilled and still shows none.
    EXPECT_TRUE(one->itemIcon(0).isNull());

    f.manager.setEnumNames(f.property, {});
    EXPECT_EQ(one->count(), 0);
    // A combo box without items has the index -1.
    EXPECT_EQ(two->currentIndex(), -1);
}

// For each cursor property with open editors the factory keeps one property in an enum manager of
// its own, and the combo boxes are editors of that one. A choice goes from the box to the hidden
// enum property, and from there as a cursor to the real manager; changes of the cursor take the
// way back.
TEST(QtCursorEditorFactory, EditorsOfOneCursorShareAHiddenChoice)
{
    Served<QtCursorEditorFactory, QtCursorPropertyManager> f;
    f.manager.setValue(f.property, QCursor(Qt::IBeamCursor));
    // The hidden manager is a child of the factory, so it can be found by type.
    auto* inner = f.factory.findChild<QtEnumPropertyManager*>();
    ASSERT_NE(inner, nullptr);

    auto* one = f.open<QComboBox>();
    auto* two = f.open<QComboBox>();
    // Two editors, one hidden property: that is what keeps them in step.
    EXPECT_EQ(inner->properties().size(), 1);
    EXPECT_EQ(one->count(), 19);
    EXPECT_EQ(one->currentText(), "IBeam");
    EXPECT_FALSE(one->itemIcon(0).isNull());
    f.changes();

    // Positions in the box are the positions of the cursor table, so "Open Hand" is chosen as 15.
    one->setCurrentIndex(QtCursorDatabase::shared()->cursorToValue(QCursor(Qt::OpenHandCursor)));
    EXPECT_EQ(f.manager.value(f.property).shape(), Qt::OpenHandCursor);
    EXPECT_EQ(two->currentText(), "Open Hand");
    // One change in the real manager, although the choice passed through two managers.
    EXPECT_EQ(f.changes(), 1);

    f.manager.setValue(f.property, QCursor(Qt::WaitCursor));
    EXPECT_EQ(one->currentText(), "Wait");
    EXPECT_EQ(two->currentText(), "Wait");
    EXPECT_EQ(f.changes(), 1);

    delete one;
    // The second editor still needs the hidden property. It goes with the last editor.
    EXPECT_EQ(inner->properties().size(), 1);
    delete two;
    EXPECT_TRUE(inner->properties().isEmpty());

    // Changed while no editor is open and no hidden property exists; the next editor must start
    // from this value and not from an earlier one.
    f.manager.setValue(f.property, QCursor(Qt::CrossCursor));
    EXPECT_EQ(f.open<QComboBox>()->currentText(), "Cross");
}

// Three endings: an editor is closed, the service stops, and a factory is destroyed. In each case
// nothing may go on reaching what is gone.
TEST(StandardFactories, StoppedServiceAndDestroyedEditorsAreForgotten)
{
    Served<QtSpinBoxFactory, QtIntPropertyManager> f;
    auto* kept = f.open<QSpinBox>();
    auto* closed = f.open<QSpinBox>();
    // Its entry must be gone before the next line, where the manager's signal makes the factory
    // visit every editor it knows.
    delete closed;
    f.manager.setValue(f.property, 7);
    EXPECT_EQ(kept->value(), 7);

    f.factory.removePropertyManager(&f.manager);
    f.manager.setValue(f.property, 8);
    EXPECT_EQ(kept->value(), 7);
    // The editor still works as a widget, but its value is dropped and the manager stays at 8.
    kept->setValue(3);
    EXPECT_EQ(f.manager.value(f.property), 8);

    QPointer<QSpinBox> guard(kept);
    {
        // A second factory for the same manager, in a block of its own so that it ends first. The
        // editor is a child of the fixture's widget, which lives on, so the guard turning null
        // shows that the factory deleted it.
        QtSpinBoxFactory factory;
        factory.addPropertyManager(&f.manager);
        QtAbstractEditorFactoryBase& base = factory;
        guard = qobject_cast<QSpinBox*>(base.createEditor(f.property, &f.parent));
        ASSERT_FALSE(guard.isNull());
    }
    EXPECT_TRUE(guard.isNull());
}

// The whole way from the dialog: the chosen colour goes to the first editor, its signal to the
// factory and the manager, and from there to the second editor. The alpha of 6 has to survive it,
// and the manager announces one change.
TEST(QtColorEditorFactory, TheDialogsChoiceReachesTheManagerAndEveryEditor)
{
    Served<QtColorEditorFactory, QtColorPropertyManager> f;
    f.manager.setValue(f.property, QColor(1, 2, 3));
    auto* one = f.open<QtColorEditWidget>();
    auto* two = f.open<QtColorEditWidget>();
    EXPECT_EQ(one->value(), QColor(1, 2, 3));
    f.changes();
    // Queued before the click, because the click blocks until the dialog has been accepted.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentColor(QColor(9, 8, 7, 6));
        dialog->accept();
    });
    one->findChild<QToolButton*>()->click();
    EXPECT_EQ(f.manager.value(f.property), QColor(9, 8, 7, 6));
    EXPECT_EQ(two->value(), QColor(9, 8, 7, 6));
    EXPECT_EQ(f.changes(), 1);
}

TEST(QtDoubleSpinBoxFactory, NotANumberAlwaysReachesTheEditors)
{
    Served<QtDoubleSpinBoxFactory, QtDoublePropertyManager> f;
    auto* editor = f.open<QDoubleSpinBox>();
    // Not-a-number equals no value, itself included, so a check whether the editor already shows
    // the new value cannot hold back the update.
    editor->setValue(std::numeric_limits<double>::quiet_NaN());
    // Blocked here by hand as a marker. The slot ends by unblocking the editor's signals, so
    // finding them unblocked afterwards proves that it carried out its update and did not skip it.
    editor->blockSignals(true);
    // Called by name, since the slot is private. The argument types have to match the declared
    // signature, hence 2.0 as a double.
    QMetaObject::invokeMethod(&f.factory, "slotPropertyChanged", Q_ARG(QtProperty*, f.property), Q_ARG(double, 2.0));
    EXPECT_FALSE(editor->signalsBlocked());
    EXPECT_EQ(editor->value(), 2.0);
}

} // namespace StandardFactoriesTests

// ---- Signals and slots of managers and factories ----

namespace MetaObjectTests {

// "signal valueChanged(QtProperty*,int) property,val": kind, normalised signature, parameter names.
std::vector<std::string> ownMethods(const QMetaObject& meta)
{
    std::vector<std::string> methods;
    // Starts behind the inherited methods. The meta-object keeps signals before slots and each in
    // order of declaration, so the lists below fix the order too.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        std::string kind = "signal";
        if (method.methodType() == QMetaMethod::Slot) {
            // Every slot that is not public is called private here, so a protected one would read
            // the same.
            kind = method.access() == QMetaMethod::Public ? "public slot" : "private slot";
        }
        // Names are joined by commas, and an unnamed parameter gives an empty name. Two unnamed
        // ones therefore leave a lone comma, as in "slotPropertyChanged(QtProperty*,int) ,", while
        // one unnamed parameter or none leaves just the blank at the end.
        methods.push_back(kind + " " + method.methodSignature().toStdString() + " " +
                          method.parameterNames().join(',').toStdString());
    }
    return methods;
}

// Factories and browsers connect to these by signature text: the texts are the interface.
TEST(MetaObjects, SignalsComeFirstThenSlotsUnderTheirNormalisedSignatures)
{
    // The lists are compared entry by entry, so a missing, additional or moved method fails as
    // surely as a renamed one. An empty list means that the class adds nothing of its own.
    struct Case {
        const QMetaObject* meta;
        std::vector<std::string> methods;
    };
    const Case cases[] = {
        {&QtGroupPropertyManager::staticMetaObject, {}},
        {&QtIntPropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,int) property,val",
          "signal rangeChanged(QtProperty*,int,int) property,minVal,maxVal",
          "signal singleStepChanged(QtProperty*,int) property,step",
          "public slot setValue(QtProperty*,int) property,val",
          "public slot setMinimum(QtProperty*,int) property,minVal",
          "public slot setMaximum(QtProperty*,int) property,maxVal",
          "public slot setRange(QtProperty*,int,int) property,minVal,maxVal",
          "public slot setSingleStep(QtProperty*,int) property,step"}},
        {&QtDoublePropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,double) property,val",
          "signal rangeChanged(QtProperty*,double,double) property,minVal,maxVal",
          "signal singleStepChanged(QtProperty*,double) property,step",
          "signal decimalsChanged(QtProperty*,int) property,prec",
          "public slot setValue(QtProperty*,double) property,val",
          "public slot setMinimum(QtProperty*,double) property,minVal",
          "public slot setMaximum(QtProperty*,double) property,maxVal",
          "public slot setRange(QtProperty*,double,double) property,minVal,maxVal",
          "public slot setSingleStep(QtProperty*,double) property,step",
          "public slot setDecimals(QtProperty*,int) property,prec"}},
        {&QtStringPropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,QString) property,val",
          "signal regExpChanged(QtProperty*,QRegularExpression) property,regExp",
          "public slot setValue(QtProperty*,QString) property,val",
          "public slot setRegExp(QtProperty*,QRegularExpression) property,regExp"}},
        {&QtBoolPropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,bool) property,val", "public slot setValue(QtProperty*,bool) property,val"}},
        {&QtCharPropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,QChar) property,val", "public slot setValue(QtProperty*,QChar) property,val"}},
        {&QtKeySequencePropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,QKeySequence) property,val",
          "public slot setValue(QtProperty*,QKeySequence) property,val"}},
        {&QtEnumPropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,int) property,val",
          "signal enumNamesChanged(QtProperty*,QStringList) property,names",
          "signal enumIconsChanged(QtProperty*,QMap<int,QIcon>) property,icons",
          "public slot setValue(QtProperty*,int) property,val",
          "public slot setEnumNames(QtProperty*,QStringList) property,names",
          "public slot setEnumIcons(QtProperty*,QMap<int,QIcon>) property,icons"}},
        {&QtAbstractPropertyBrowser::staticMetaObject,
         {"signal currentItemChanged(QtBrowserItem*) current",
          "public slot addProperty(QtProperty*) property",
          "public slot insertProperty(QtProperty*,QtProperty*) property,afterProperty",
          "public slot removeProperty(QtProperty*) property",
          "private slot slotPropertyInserted(QtProperty*,QtProperty*,QtProperty*) property,parent,after",
          "private slot slotPropertyRemoved(QtProperty*,QtProperty*) property,parent",
          "private slot slotPropertyDestroyed(QtProperty*) property",
          "private slot slotPropertyDataChanged(QtProperty*) property"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ownMethods(*c.meta), c.methods) << c.meta->className();
        // A count equal to the offset means that the class declares no properties of its own; the
        // next line asks the same of enumerations.
        EXPECT_EQ(c.meta->propertyCount(), c.meta->propertyOffset()) << c.meta->className();
        EXPECT_EQ(c.meta->enumeratorCount(), c.meta->enumeratorOffset()) << c.meta->className();
    }
}

// The signatures that factories, widgets and compound managers are connected by.
TEST(MetaObjects, FactoriesWidgetsAndCompoundManagersDeclareTheirSignatures)
{
    struct Case {
        const QMetaObject* meta;
        std::vector<std::string> methods;
    };
    // The parameters have no names in these factories, so only the commas between them remain. The
    // three factories for int editors share the list.
    const std::vector<std::string> intFactory = {
        "private slot slotPropertyChanged(QtProperty*,int) ,", "private slot slotRangeChanged(QtProperty*,int,int) ,,",
        "private slot slotSingleStepChanged(QtProperty*,int) ,", "private slot slotSetValue(int) ",
        "private slot slotEditorDestroyed(QObject*) "};
    // For factories that follow the value alone: there is no slot for ranges or steps.
    const auto simpleFactory = [](const std::string& type) {
        return std::vector<std::string>{"private slot slotPropertyChanged(QtProperty*," + type + ") ,",
                                        "private slot slotSetValue(" + type + ") ",
                                        "private slot slotEditorDestroyed(QObject*) "};
    };
    // The same slots as above with the last two exchanged. The order is part of the comparison, so
    // the colour and font factories need a list of their own.
    const auto dialogFactory = [](const std::string& type) {
        return std::vector<std::string>{"private slot slotPropertyChanged(QtProperty*," + type + ") ,",
                                        "private slot slotEditorDestroyed(QObject*) ",
                                        "private slot slotSetValue(" + type + ") "};
    };
    // last names the widget's one private slot: the clearing of the character, or the click on the
    // button that opens the dialog.
    const auto valueWidget = [](const std::string& type, const std::string& last) {
        return std::vector<std::string>{"signal valueChanged(" + type + ") value", "public slot setValue(" + type + ") value",
                                        "private slot " + last + "() "};
    };
    const Case cases[] = {
        {&QtSpinBoxFactory::staticMetaObject, intFactory},
        {&QtSliderFactory::staticMetaObject, intFactory},
        {&QtScrollBarFactory::staticMetaObject, intFactory},
        {&QtDoubleSpinBoxFactory::staticMetaObject,
         {"private slot slotPropertyChanged(QtProperty*,double) ,",
          "private slot slotRangeChanged(QtProperty*,double,double) ,,",
          "private slot slotSingleStepChanged(QtProperty*,double) ,",
          "private slot slotDecimalsChanged(QtProperty*,int) ,", "private slot slotSetValue(double) ",
          "private slot slotEditorDestroyed(QObject*) "}},
        {&QtCheckBoxFactory::staticMetaObject, simpleFactory("bool")},
        {&QtLineEditFactory::staticMetaObject,
         {"private slot slotPropertyChanged(QtProperty*,QString) ,",
          "private slot slotRegExpChanged(QtProperty*,QRegularExpression) ,", "private slot slotSetValue(QString) ",
          "private slot slotSetValueFromEditor() ", "private slot slotEditorDestroyed(QObject*) "}},
        {&QtDateEditFactory::staticMetaObject,
         {"private slot slotPropertyChanged(QtProperty*,QDate) ,",
          "private slot slotRangeChanged(QtProperty*,QDate,QDate) ,,", "private slot slotSetValue(QDate) ",
          "private slot slotEditorDestroyed(QObject*) "}},
        {&QtTimeEditFactory::staticMetaObject, simpleFactory("QTime")},
        {&QtDateTimeEditFactory::staticMetaObject, simpleFactory("QDateTime")},
        {&QtKeySequenceEditorFactory::staticMetaObject, simpleFactory("QKeySequence")},
        {&QtCharEditorFactory::staticMetaObject, simpleFactory("QChar")},
        {&QtEnumEditorFactory::staticMetaObject,
         {"private slot slotPropertyChanged(QtProperty*,int) ,",
          "private slot slotEnumNamesChanged(QtProperty*,QStringList) ,",
          "private slot slotEnumIconsChanged(QtProperty*,QMap<int,QIcon>) ,", "private slot slotSetValue(int) ",
          "private slot slotEditorDestroyed(QObject*) "}},
        {&QtCursorEditorFactory::staticMetaObject,
         {"private slot slotPropertyChanged(QtProperty*,QCursor) ,", "private slot slotEnumChanged(QtProperty*,int) ,",
          "private slot slotEditorDestroyed(QObject*) "}},
        {&QtColorEditorFactory::staticMetaObject, dialogFactory("QColor")},
        {&QtFontEditorFactory::staticMetaObject, dialogFactory("QFont")},
        {&QtCharEdit::staticMetaObject, valueWidget("QChar", "slotClearChar")},
        {&QtColorEditWidget::staticMetaObject, valueWidget("QColor", "buttonClicked")},
        {&QtFontEditWidget::staticMetaObject, valueWidget("QFont", "buttonClicked")},
        {&QtBoolEdit::staticMetaObject, {"signal toggled(bool) "}},
        {&QtDatePropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,QDate) property,val",
          "signal rangeChanged(QtProperty*,QDate,QDate) property,minVal,maxVal",
          "public slot setValue(QtProperty*,QDate) property,val", "public slot setMinimum(QtProperty*,QDate) property,minVal",
          "public slot setMaximum(QtProperty*,QDate) property,maxVal",
          "public slot setRange(QtProperty*,QDate,QDate) property,minVal,maxVal"}},
        {&QtTimePropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,QTime) property,val", "public slot setValue(QtProperty*,QTime) property,val"}},
        {&QtDateTimePropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,QDateTime) property,val",
          "public slot setValue(QtProperty*,QDateTime) property,val"}},
        {&QtRectFPropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,QRectF) property,val",
          "signal constraintChanged(QtProperty*,QRectF) property,constraint",
          "signal decimalsChanged(QtProperty*,int) property,prec", "public slot setValue(QtProperty*,QRectF) property,val",
          "public slot setConstraint(QtProperty*,QRectF) property,constraint",
          "public slot setDecimals(QtProperty*,int) property,prec",
          "private slot slotDoubleChanged(QtProperty*,double) property,value",
          "private slot slotPropertyDestroyed(QtProperty*) property"}},
        {&QtSizePropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,QSize) property,val",
          "signal rangeChanged(QtProperty*,QSize,QSize) property,minVal,maxVal",
          "public slot setValue(QtProperty*,QSize) property,val", "public slot setMinimum(QtProperty*,QSize) property,minVal",
          "public slot setMaximum(QtProperty*,QSize) property,maxVal",
          "public slot setRange(QtProperty*,QSize,QSize) property,minVal,maxVal",
          "private slot slotIntChanged(QtProperty*,int) property,value",
          "private slot slotPropertyDestroyed(QtProperty*) property"}},
        {&QtFlagPropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,int) property,val",
          "signal flagNamesChanged(QtProperty*,QStringList) property,names",
          "public slot setValue(QtProperty*,int) property,val",
          "public slot setFlagNames(QtProperty*,QStringList) property,names",
          "private slot slotBoolChanged(QtProperty*,bool) property,value",
          "private slot slotPropertyDestroyed(QtProperty*) property"}},
        {&QtFontPropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,QFont) property,val", "public slot setValue(QtProperty*,QFont) property,val",
          "private slot slotIntChanged(QtProperty*,int) property,value",
          "private slot slotEnumChanged(QtProperty*,int) property,value",
          "private slot slotBoolChanged(QtProperty*,bool) property,value",
          "private slot slotPropertyDestroyed(QtProperty*) property", "private slot slotFontDatabaseChanged() ",
          "private slot slotFontDatabaseDelayedChange() "}},
        {&QtCursorPropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,QCursor) property,val", "public slot setValue(QtProperty*,QCursor) property,val"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ownMethods(*c.meta), c.methods) << c.meta->className();
    }
    // The template between the two leaves no trace in the meta-objects, so the base follows
    // directly on the concrete factory.
    for (const QMetaObject* factory : {&QtSpinBoxFactory::staticMetaObject, &QtCursorEditorFactory::staticMetaObject}) {
        EXPECT_STREQ(factory->superClass()->className(), "QtAbstractEditorFactoryBase");
    }
    QtColorEditorFactory factory;
    // Casts by name find the class itself and its base with a meta-object, and give null for the
    // template between them.
    EXPECT_EQ(factory.qt_metacast("QtColorEditorFactory"), &factory);
    EXPECT_NE(factory.qt_metacast("QtAbstractEditorFactoryBase"), nullptr);
    EXPECT_EQ(factory.qt_metacast("QtAbstractEditorFactory<QtColorPropertyManager>"), nullptr);
}

} // namespace MetaObjectTests

} // namespace

/*
 * Drives the inline editors for characters, booleans, colours and fonts with synthetic keys,
 * clicks and menu events, and counts the signals they send. Dialogs and popup menus block the call
 * that opens them, so a test first queues an action with onNextModal and then opens the modal; the
 * action has to close it for the test to go on. KeyRecorder serves as a parent that shows which
 * keys an editor let through. Calling setValue on the character, colour and font editors stays
 * silent, while a change made by the user is announced.
 */
#include "fixtures.h"
#include "test_app.h"

#include "property_browser/qtbooledit.h"
#include "property_browser/qtcharedit.h"
#include "property_browser/qtcoloreditwidget.h"
#include "property_browser/qtfonteditwidget.h"
#include "property_browser/qtpropertybrowserutils.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs action on the modal dialog or the popup menu that the next call opens.
template <class Widget>
void onNextModal(std::function<void(Widget*)> action)
{
    // A zero timer fires once an event loop runs, here the one the modal starts, so the modal is
    // open by then. The lambda copies the action because this function returns first.
    QTimer::singleShot(0, [action] {
        QWidget* widget = QApplication::activeModalWidget();
        if (!widget) {
            widget = QApplication::activePopupWidget();
        }
        auto* typed = qobject_cast<Widget*>(widget);
        ASSERT_NE(typed, nullptr);
        action(typed);
    });
}

// Records the keys that reach it.
class KeyRecorder : public QWidget {
public:
    QList<int> keys;

protected:
    // Qt hands a key press on to the parent when the child ignores it, so a key in this list is
    // one that the child let go. Handling it here also ends the propagation.
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

// Deriving from TestApp sets up the application before the widgets below are built. The order of
// the members matters too: the editor needs its window, and the spy and the line edit lookup need
// the editor.
struct CharEditFixture : TestApp {
    QWidget window;
    QtCharEdit* edit = new QtCharEdit(&window);
    QSignalSpy changes{edit, &QtCharEdit::valueChanged};
    QLineEdit* line = edit->findChild<QLineEdit*>();

    // Returns the values sent since the last call and forgets them. A null character becomes the
    // word null, so that clearing shows up readably in the comparisons.
    QStringList emitted()
    {
        QStringList values;
        for (const QList<QVariant>& args : std::as_const(changes)) {
            const QChar c = args.at(0).value<QChar>();
            values.append(c.isNull() ? QStringLiteral("null") : QString(c));
        }
        changes.clear();
        return values;
    }
};

} // namespace

TEST(QtCharEdit, PrintableKeysBecomeTheValueOnce)
{
    CharEditFixture f;
    EXPECT_TRUE(f.edit->value().isNull());
    EXPECT_EQ(f.line->text(), QString());
    EXPECT_TRUE(f.line->isReadOnly());

    f.edit->setValue(QChar());
    f.edit->setValue(QChar('x'));
    EXPECT_EQ(f.line->text(), "x");
    EXPECT_EQ(f.emitted(), QStringList());

    QTest::keyClick(f.edit, Qt::Key_A, Qt::NoModifier);
    EXPECT_EQ(f.line->text(), "a");
    QTest::keyClick(f.edit, Qt::Key_A, Qt::NoModifier);
    QTest::keyClick(f.edit, Qt::Key_Space, Qt::NoModifier);
    EXPECT_EQ(f.emitted(), QStringList({"a", " "}));
    EXPECT_EQ(f.edit->value(), QChar(' '));
}

TEST(QtCharEdit, OtherKeysChangeNothingAndStayInTheEditor)
{
    CharEditFixture f;
    auto* parent = new KeyRecorder;
    auto* edit = new QtCharEdit(parent);
    QSignalSpy changes(edit, &QtCharEdit::valueChanged);
    edit->setValue(QChar('q'));
    const Qt::Key keys[] = {Qt::Key_Return,  Qt::Key_Shift,     Qt::Key_Control, Qt::Key_Meta,   Qt::Key_Alt,
                            Qt::Key_Super_L, Qt::Key_Backspace, Qt::Key_Delete,  Qt::Key_Escape, Qt::Key_Left};
    for (Qt::Key key : keys) {
        QTest::keyClick(edit, key);
    }
    // Two UTF-16 units: a character outside the basic multilingual plane.
    QKeyEvent surrogate(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUcs4(U"\U0001F600"));
    QApplication::sendEvent(edit, &surrogate);
    EXPECT_TRUE(surrogate.isAccepted());
    EXPECT_EQ(edit->value(), QChar('q'));
    EXPECT_EQ(changes.count(), 0);
    // KeyRecorder collects what its child ignores, so the empty list shows that the editor kept
    // even the keys it had no use for.
    EXPECT_TRUE(parent->keys.isEmpty());
    delete parent;
}

TEST(QtCharEdit, ClearCharLeadsTheContextMenuWithoutShortcutHints)
{
    CharEditFixture f;
    const auto openMenu = [&](std::function<void(QMenu*)> action) {
        onNextModal<QMenu>(action);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), f.line->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(f.line, &event);
    };

    // Checks inside the action count only if it runs, so the flag proves that the menu did open.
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
        // Clear Char, the separator and at least one further action, so that the loop below has
        // something to check. Menu texts carry a shortcut hint after a tab, hence the search for
        // that character.
        ASSERT_GE(actions.size(), 3);
        EXPECT_TRUE(actions.at(0)->isEnabled());
        EXPECT_TRUE(actions.at(1)->isSeparator());
        for (const QAction* action : actions.mid(2)) {
            EXPECT_FALSE(action->text().contains('\t')) << action->text().toStdString();
            EXPECT_TRUE(action->shortcut().isEmpty());
        }
        actions.at(0)->trigger();
        menu->close();
        seen = true;
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(f.line->text(), QString());
    EXPECT_EQ(f.emitted(), QStringList({"null"}));

    // Clearing an empty editor emits nothing.
    QMetaObject::invokeMethod(f.edit, "slotClearChar");
    EXPECT_EQ(f.emitted(), QStringList());
}

TEST(QtCharEdit, FocusSelectsTheCharacterAndShortcutsDoNotFire)
{
    CharEditFixture f;
    int fired = 0;
    auto* shortcut = new QShortcut(QKeySequence("Ctrl+K"), &f.window);
    // With application context the shortcut would fire for any focused widget of the application,
    // so its silence comes from the focused editor keeping the key.
    shortcut->setContext(Qt::ApplicationShortcut);
    QObject::connect(shortcut, &QShortcut::activated, [&fired] { ++fired; });
    f.edit->setValue(QChar('k'));
    f.window.show();
    QApplication::setActiveWindow(&f.window);
    f.edit->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(f.line->selectedText(), "k");
    QTest::keyClick(f.edit, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(fired, 0);

    // The same key reaches the shortcut once the editor no longer has the focus.
    auto* other = new QLineEdit(&f.window);
    other->show();
    other->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(other, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(fired, 1);
}

TEST(QtBoolEdit, TextFollowsTheStateAndALeftClickAnywhereToggles)
{
    ensureTestApp();
    QtBoolEdit edit;
    auto* box = edit.findChild<QCheckBox*>();
    QSignalSpy toggles(&edit, &QtBoolEdit::toggled);
    // The text starts as True although the box is unchecked; it follows the state from the first
    // setChecked call on, even one that does not change the state.
    EXPECT_EQ(box->text(), "True");
    EXPECT_FALSE(edit.isChecked());
    EXPECT_EQ(edit.layout()->contentsMargins(), QMargins(4, 0, 0, 0));

    edit.setChecked(false);
    EXPECT_EQ(box->text(), "False");
    edit.setChecked(true);
    EXPECT_EQ(box->text(), "True");
    EXPECT_EQ(toggles.count(), 1);

    edit.setTextVisible(false);
    EXPECT_EQ(box->text(), QString());
    // The state changes while the text is hidden, so the text shown again must be taken from the
    // current state, False, not from the True it had before.
    edit.setChecked(false);
    EXPECT_EQ(box->text(), QString());
    edit.setTextVisible(true);
    EXPECT_EQ(box->text(), "False");

    edit.resize(200, 30);
    toggles.clear();
    // The point is near the right end of a 200 pixel wide editor, and the press goes to the editor
    // itself, not to the check box. Only the left button toggles, which leaves one signal for the
    // two presses.
    QTest::mousePress(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(190, 15));
    EXPECT_TRUE(edit.isChecked());
    QTest::mousePress(&edit, Qt::RightButton, Qt::NoModifier, QPoint(190, 15));
    EXPECT_TRUE(edit.isChecked());
    EXPECT_EQ(toggles.count(), 1);

    edit.blockCheckBoxSignals(true);
    edit.setChecked(false);
    edit.blockCheckBoxSignals(false);
    EXPECT_EQ(toggles.count(), 1);
}

TEST(EditWidgets, TheLeadingMarginFollowsTheLayoutDirection)
{
    ensureTestApp();
    // The direction is set only while the editors are built. Restoring it before the checks keeps
    // it from affecting later tests and shows that the margin is picked at construction: the 4
    // pixels sit on the right instead of the left.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    QtBoolEdit boolEdit;
    QWidget parent;
    QtColorEditWidget colorEdit(&parent);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(boolEdit.layout()->contentsMargins(), QMargins(0, 0, 4, 0));
    EXPECT_EQ(colorEdit.layout()->contentsMargins(), QMargins(0, 0, 4, 0));
}

TEST(QtColorEditWidget, TheDialogChoosesAndCancelChangesNothing)
{
    ensureTestApp();
    QWidget parent;
    auto* edit = new QtColorEditWidget(&parent);
    QSignalSpy changes(edit, &QtColorEditWidget::valueChanged);
    auto* button = edit->findChild<QToolButton*>();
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
        // A colour picked before cancelling must be dropped. The next dialog, accepted without a
        // new choice, must not announce the unchanged colour either.
        dialog->setCurrentColor(QColor(200, 0, 0, 128));
        dialog->reject();
    });
    button->click();
    EXPECT_EQ(edit->value(), QColor(10, 20, 30));
    EXPECT_EQ(changes.count(), 0);

    onNextModal<QColorDialog>([](QColorDialog* dialog) { dialog->accept(); });
    button->click();
    EXPECT_EQ(changes.count(), 0);

    onNextModal<QColorDialog>([](QColorDialog* dialog) {
        dialog->setCurrentColor(QColor(200, 0, 0, 128));
        dialog->accept();
    });
    button->click();
    EXPECT_EQ(edit->value(), QColor(200, 0, 0, 128));
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<QColor>(), QColor(200, 0, 0, 128));
    EXPECT_EQ(labels.at(1)->text(), "[200, 0, 0] (128)");
    const QImage swatch = labels.at(0)->pixmap().toImage();
    // The swatch keeps the alpha of 128 at its corner, while the pixel further in, at (8, 8), is
    // fully opaque.
    EXPECT_EQ(qAlpha(swatch.pixel(0, 0)), 128);
    EXPECT_EQ(qAlpha(swatch.pixel(8, 8)), 255);
}

TEST(ValueEditWidgets, ConfirmAndCancelKeysPassTheButtonToTheParent)
{
    ensureTestApp();
    KeyRecorder parent;
    auto* edit = new QtFontEditWidget(&parent);
    auto* button = edit->findChild<QToolButton*>();
    QSignalSpy clicks(button, &QToolButton::clicked);
    EXPECT_EQ(edit->focusProxy(), button);
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(button, key);
    }
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(parent.keys, QList<int>({Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}));

    // Other keys reach the button as usual.
    parent.keys.clear();
    // Space clicks the button and so opens the font dialog, which must be dismissed for keyClick
    // to return.
    onNextModal<QFontDialog>([](QFontDialog* dialog) { dialog->reject(); });
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(QtFontEditWidget, TheDialogHandsOverOnlyWhatItEdits)
{
    ensureTestApp();
    QWidget parent;
    auto* edit = new QtFontEditWidget(&parent);
    QSignalSpy changes(edit, &QtFontEditWidget::valueChanged);
    auto* button = edit->findChild<QToolButton*>();
    QFont current = edit->value();
    current.setPointSize(10);
    // Kerning and letter spacing are not offered by the font dialog, so they show that accepting
    // it merges the edited attributes into the old font instead of replacing it.
    current.setKerning(false);
    current.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    edit->setValue(current);
    EXPECT_EQ(edit->findChildren<QLabel*>().at(1)->text(), QtPropertyBrowserUtils::fontValueText(current));

    onNextModal<QFontDialog>([](QFontDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Select Font");
        dialog->reject();
    });
    button->click();
    EXPECT_EQ(changes.count(), 0);

    onNextModal<QFontDialog>([](QFontDialog* dialog) {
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
    EXPECT_EQ(changes.at(0).at(0).value<QFont>(), result);
}

TEST(ValueEditWidgets, AnEditorDeletedWhileItsDialogRunsIsNotTouched)
{
    ensureTestApp();
    auto* parent = new QWidget;
    auto* edit = new QtColorEditWidget(parent);
    int changes = 0;
    QObject::connect(edit, &QtColorEditWidget::valueChanged, [&changes] { ++changes; });
    // The timer fires inside the dialog's event loop, so the editor is gone before click()
    // returns. The counter lives outside the editor and stays readable; neither edit nor parent
    // may be used after this call.
    QTimer::singleShot(0, [parent] { delete parent; });
    edit->findChild<QToolButton*>()->click();
    EXPECT_EQ(changes, 0);

    auto* fontParent = new QWidget;
    auto* fontEdit = new QtFontEditWidget(fontParent);
    QTimer::singleShot(0, [fontParent] { delete fontParent; });
    fontEdit->findChild<QToolButton*>()->click();
}

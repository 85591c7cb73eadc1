// The program by keys, window by window: from one table of every dock and every dialog the program
// opens, each control that takes the focus is heard by a real name, looks otherwise with the focus,
// takes typing however the focus came (a field), leaves Return and Escape to its dialog (or, a
// drag field with an edit, puts the value back on Escape first), and no section, group, view or
// dock around it takes a key it leaves; and no key is answered by two actions in one place.
//
// Sections and their suites:
//   1. Every dock and dialog by keys  KeyWalk

#include "common/block_editors/construct/origin_picker_dialog.h"
#include "common/documents/project.h"
#include "common/export/export_dialog.h"
#include "common/export/login_password.h"
#include "common/notifications/notification_history_dialog.h"
#include "common/notifications/notifier.h"
#include "common/project_dialogs/dialog_create_project.h"
#include "common/project_dialogs/dialog_project_settings.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/edit/link_connectors_dialog.h"
#include "common/scheme/emitter.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/shell/dock_manager.h"
#include "common/shell/keyboard_navigation.h"
#include "common/shell/main_wnd.h"
#include "common/shell/testing/main_window_fixture.h"
#include "common/shell/tool_docks.h"
#include "common/shell/welcome_dialog.h"
#include "common/widgets/drag_spin_box.h"
#include "common/widgets/testing/accessible_walk.h"
#include "common/widgets/testing/shortcut_scan.h"
#include "curve_editor/plot_ed_widget.h"
#include "preview/editors/path_ed.h"
#include "preview/editors/path_generate.h"
#include "preview/window/testing/fake_view_provider.h"

#include "road_fixture.h"

#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project.h"

#include "utils/curves/plot.h"
#include "utils/curves/plot_key.h"
#include "utils/curves/plot_segment.h"
#include "utils/testing/hang_guard.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- Every dock and dialog by keys ----
// The editor a user starts, with a new effect open in every window; each row of the table is a
// dock brought up by its key or a dialog the program opens, walked control by control.

namespace KeyWalkTests {

namespace fs = boost::filesystem;

using ShellTesting::processEvents;

// Pixels that must change around a control when it takes the focus.
constexpr int FocusLookPixels = 8;

// The keys a container must leave to the control inside it that has the focus.
const Qt::Key ContainerKeys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Left,
                                 Qt::Key_Right,  Qt::Key_Up,    Qt::Key_Down};

QString describe(const QWidget* w)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(w));
    const QString name = iface ? iface->text(QAccessible::Name) : QString();
    return QStringLiteral("%1 %2 \"%3\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), name);
}

// A control a user reaches: it takes the focus itself, and shows (a tab bar with tabs to show).
bool takesFocus(const QWidget* w)
{
    const auto* bar = qobject_cast<const QTabBar*>(w);
    return w->focusPolicy() != Qt::NoFocus && !w->focusProxy() && w->isVisible() && w->isEnabled()
           && (!bar || bar->count() > 0);
}

// What typing does to a control that takes it.
enum class Field { None, Line, Spin, DragSpin, EditableCombo, Text };

Field fieldOf(QWidget* w)
{
    if (auto* drag = qobject_cast<Ple::QDoubleSpinBoxExt*>(w)) {
        return drag->isReadOnly() ? Field::None : Field::DragSpin;
    }
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
        return spin->isReadOnly() ? Field::None : Field::Spin;
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        return combo->isEditable() && combo->lineEdit() && !combo->lineEdit()->isReadOnly() ? Field::EditableCombo
                                                                                           : Field::None;
    }
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        return line->isReadOnly() ? Field::None : Field::Line;
    }
    if (auto* text = qobject_cast<QTextEdit*>(w)) {
        return text->isReadOnly() ? Field::None : Field::Text;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        return plain->isReadOnly() ? Field::None : Field::Text;
    }
    return Field::None;
}

QString textOf(QWidget* w)
{
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
        return spin->text();
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        return combo->currentText();
    }
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        return line->text();
    }
    if (auto* text = qobject_cast<QTextEdit*>(w)) {
        return text->toPlainText();
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        return plain->toPlainText();
    }
    return {};
}

// Puts back, without a key, what typing is about to change.
std::function<void()> putBack(QWidget* w)
{
    if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        return [spin, value = spin->value()] { spin->setValue(value); };
    }
    if (auto* real = qobject_cast<QDoubleSpinBox*>(w)) {
        return [real, value = real->value()] { real->setValue(value); };
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        return [combo, text = combo->currentText()] { combo->setEditText(text); };
    }
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        return [line, text = line->text()] { line->setText(text); };
    }
    if (auto* edit = qobject_cast<QTextEdit*>(w)) {
        return [edit] { edit->undo(); };
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        return [plain] { plain->undo(); };
    }
    return [] {};
}

// A key as the keyboard sends it to the focus widget.
void press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(w, key, modifiers);
}

// Counts the Return, Enter and Escape presses that reach a window, and keeps them from it: the
// dialog stays open while its controls are walked.
class LeavingKeys : public QObject {
public:
    explicit LeavingKeys(QWidget* window)
        : window_(window)
    {
        window->installEventFilter(this);
    }
    ~LeavingKeys() override
    {
        if (window_) {
            window_->removeEventFilter(this);
        }
    }

    int returns = 0;
    int escapes = 0;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                (key == Qt::Key_Escape ? escapes : returns) += 1;
                event->accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window_;
};

// Follows one key event on its way up from a control's parent: the widgets that see it, and
// whether it reached the window (where it is kept from the window's own handling).
class KeyTrail : public QObject {
public:
    explicit KeyTrail(QWidget* window)
        : window_(window)
    {
        qApp->installEventFilter(this);
    }
    ~KeyTrail() override { qApp->removeEventFilter(this); }

    bool reachedWindow = false;
    QPointer<QWidget> last;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWidgetType()) {
            last = static_cast<QWidget*>(watched);
            if (watched == window_) {
                reachedWindow = true;
                event->accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window_;
};

// What one row of the table expects of its window.
struct Expect {
    // A dialog: Return and Escape in its fields are its own.
    bool dialog = false;
    // Return in a field presses a default button.
    bool returnPresses = false;
    // Escape leaves it.
    bool escapeLeaves = false;
};

class KeyWalk : public EditorTesting::Road {
protected:
    void SetUp() override
    {
        Road::SetUp();
        ASSERT_NO_FATAL_FAILURE(startWithNewEffect());
        activate(wnd.get());
    }

    static void activate(QWidget* window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        // A bare X server may leave a new window inactive: the focus is set within it anyway.
        static_cast<void>(QTest::qWaitForWindowActive(window, 2000));
        processEvents();
    }

    void fault(const QString& row, const QWidget* control, const QString& what)
    {
        faults << QStringLiteral("%1: %2: %3").arg(row, control ? describe(control) : QStringLiteral("-"), what);
    }

    // The pixels of the control that differ between its look without the focus and with it (drawn
    // whole, wherever a scroll leaves it).
    static int focusLookPixels(QWidget* control)
    {
        {
            // Holds the focus meanwhile: a window left without one gives it back to a control.
            QWidget sink(control->window());
            sink.setFocusPolicy(Qt::StrongFocus);
            sink.setGeometry(0, 0, 1, 1);
            sink.show();
            sink.setFocus(Qt::OtherFocusReason);
            processEvents();
        }
        const QImage without = control->grab().toImage();
        control->setFocus(Qt::ShortcutFocusReason);
        processEvents();
        const QImage with = control->grab().toImage();
        if (without.size() != with.size()) {
            return with.width() * with.height();
        }
        int changed = 0;
        for (int y = 0; y < with.height(); ++y) {
            for (int x = 0; x < with.width(); ++x) {
                changed += without.pixel(x, y) != with.pixel(x, y);
            }
        }
        return changed;
    }

    // Each key a container must leave, sent as if the focused control left it unused: it must
    // reach the window.
    void checkContainers(const QString& row, QWidget* control)
    {
        control->setFocus(Qt::ShortcutFocusReason);
        // A parent whose focus proxy the control is takes the control's keys as its own (the
        // Graph Editor's canvas): the containers start above it.
        QWidget* parent = control->isWindow() ? nullptr : control->parentWidget();
        while (parent && !parent->isWindow() && parent->hasFocus()) {
            parent = parent->parentWidget();
        }
        if (!parent || control->isWindow()) {
            return;
        }
        for (const Qt::Key key : ContainerKeys) {
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QPointer<QWidget> alive(control);
                KeyTrail trail(control->window());
                QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
                QSpontaneKeyEvent::setSpontaneous(&event);
                qApp->notify(parent, &event);
                if (!trail.reachedWindow) {
                    fault(row, alive, QStringLiteral("%1 left by it was taken by %2")
                                          .arg(QKeySequence(key).toString(),
                                               trail.last ? describe(trail.last) : QStringLiteral("nothing")));
                    return;
                }
                if (!alive) {
                    return;
                }
            }
        }
    }

    // Typing after a focus by a shortcut (a label's letter, a dock's key); Escape, then, in a
    // drag field with an edit, puts the value back and leaves the field taking typing.
    void checkTyping(const QString& row, QWidget* control, LeavingKeys* leaving)
    {
        const Field field = fieldOf(control);
        if (field == Field::None) {
            return;
        }
        ++fields;
        QPointer<QWidget> alive(control);
        control->setFocus(Qt::ShortcutFocusReason);
        processEvents();
        const QString before = textOf(control);
        // A digit that changes the value, shown again as it reads.
        const QString digit = before.startsWith(QLatin1Char('1')) ? QStringLiteral("0") : QStringLiteral("1");
        const std::function<void()> restore = putBack(control);
        QTest::keyClicks(control, digit);
        processEvents();
        if (!alive) {
            return;
        }
        if (textOf(control) == before) {
            fault(row, control, QStringLiteral("typing after a focus by a shortcut changes nothing"));
        }
        if (field == Field::DragSpin) {
            const int escapes = leaving ? leaving->escapes : 0;
            press(control, Qt::Key_Escape);
            if (textOf(control) != before) {
                fault(row, control, QStringLiteral("Escape leaves the edit (%1)").arg(textOf(control)));
            }
            if (leaving && leaving->escapes != escapes) {
                fault(row, control, QStringLiteral("Escape with an edit went on to the dialog"));
            }
            QTest::keyClicks(control, digit);
            if (textOf(control) == before) {
                fault(row, control, QStringLiteral("typing after Escape changes nothing"));
            }
            press(control, Qt::Key_Escape);
        } else {
            restore();
        }
        processEvents();
    }

    // Return and Escape in a control of a dialog that is not a button reach the dialog.
    void checkLeavingKeys(const QString& row, QWidget* control, LeavingKeys& leaving)
    {
        if (qobject_cast<QAbstractButton*>(control) && !qobject_cast<QCheckBox*>(control)
            && !qobject_cast<QRadioButton*>(control)) {
            return; // Return presses a focused button in a dialog
        }
        const Field field = fieldOf(control);
        const bool choice = qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control)
                            || qobject_cast<QComboBox*>(control);
        if (field == Field::None && !choice) {
            return;
        }
        control->setFocus(Qt::ShortcutFocusReason);
        const int escapes = leaving.escapes;
        press(control, Qt::Key_Escape);
        if (leaving.escapes != escapes + 1) {
            fault(row, control, QStringLiteral("Escape never reaches the dialog"));
        }
        if (field != Field::Text) {
            const int returns = leaving.returns;
            press(control, Qt::Key_Return);
            if (leaving.returns != returns + 1) {
                fault(row, control, QStringLiteral("Return never reaches the dialog"));
            }
        }
    }

    // Walks the controls under the root (only those the filter keeps, when given).
    void walk(const QString& row, QWidget* root, const Expect& expect, const std::function<bool(QWidget*)>& keep = {})
    {
        SCOPED_TRACE(row.toStdString());
        ++rows;
        const WidgetTesting::AccessibleWalk names = WidgetTesting::walkAccessibleTree(
            QAccessible::queryAccessibleInterface(root), row);
        faults += names.faults;
        std::unique_ptr<LeavingKeys> leaving = expect.dialog ? std::make_unique<LeavingKeys>(root->window()) : nullptr;
        std::vector<QPointer<QWidget>> controls;
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (takesFocus(w) && w->window() == root->window() && (!keep || keep(w))) {
                controls.emplace_back(w);
            }
        }
        int walked = 0;
        for (const QPointer<QWidget>& control : controls) {
            if (!control || !takesFocus(control)) {
                continue;
            }
            ++walked;
            ++this->controls;
            if (qobject_cast<QTabBar*>(control.data())
                && QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name).isEmpty()) {
                fault(row, control, QStringLiteral("a tab bar without a name"));
            }
            const int look = focusLookPixels(control);
            if (look < FocusLookPixels) {
                fault(row, control, QStringLiteral("the focus changes %1 pixels around it").arg(look));
            }
            if (control) {
                checkTyping(row, control, leaving.get());
            }
            if (control && leaving) {
                checkLeavingKeys(row, control, *leaving);
            }
            if (control) {
                checkContainers(row, control);
            }
        }
        EXPECT_GT(walked, 0) << "controls to walk";
        leaving.reset();
        if (expect.returnPresses) {
            bool found = false;
            for (QPushButton* button : root->window()->findChildren<QPushButton*>()) {
                found = found || (button->isDefault() && button->isVisible() && button->isEnabled());
            }
            if (!found) {
                fault(row, nullptr, QStringLiteral("Return in a field presses no default button"));
            }
        }
        if (expect.dialog) {
            scanShortcuts(row, root->window());
        }
    }

    // No key two actions answer, wherever the focus is in the window.
    void scanShortcuts(const QString& row, QWidget* window)
    {
        const WidgetTesting::ShortcutScan scan = WidgetTesting::scanShortcuts(window);
        EXPECT_GT(scan.controls, 0) << row.toStdString();
        for (const QString& line : scan.faults) {
            faults << row + QStringLiteral(": ") + line;
        }
    }

    // Walks a shown dialog, then checks that Escape from its first control closes it.
    void walkDialog(const QString& row, QDialog* shown, const Expect& expect)
    {
        const QPointer<QDialog> dialog(shown);
        activate(dialog);
        walk(row, dialog, expect);
        if (!dialog || !dialog->isVisible()) {
            fault(row, nullptr, QStringLiteral("the walk closed it"));
            return;
        }
        if (!expect.escapeLeaves) {
            return;
        }
        activate(dialog);
        QWidget* first = nullptr;
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            if (!first && takesFocus(w) && w->window() == dialog && !qobject_cast<QAbstractButton*>(w)) {
                first = w;
            }
        }
        QWidget* target = first ? first : dialog;
        target->setFocus(Qt::ShortcutFocusReason);
        press(target, Qt::Key_Escape);
        processEvents();
        if (dialog && dialog->isVisible()) {
            fault(row, target, QStringLiteral("Escape leaves the dialog open"));
        }
    }

    // Walks the next modal window once it shows, from the event loop the trigger starts; Escape
    // then closes it (or it is closed).
    void walkNextModal(const QString& row, const Expect& expect, const std::function<void()>& trigger)
    {
        bool& seen = modalSeen;
        seen = false;
        QWidget* const before = QApplication::activeModalWidget();
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == before || !modal->isVisible() || seen) {
                return;
            }
            seen = true;
            poll.stop();
            auto* dialog = qobject_cast<QDialog*>(modal);
            if (!dialog) {
                fault(row, modal, QStringLiteral("not a dialog"));
                modal->close();
                return;
            }
            const QPointer<QDialog> alive(dialog);
            walkDialog(row, dialog, expect);
            if (alive && alive->isVisible()) {
                alive->reject();
            }
        });
        poll.start();
        trigger();
        processEvents();
        EXPECT_TRUE(seen) << row.toStdString() << " shows";
    }

    // The dock a key of the table shows and puts the focus in.
    void walkDock(const Ple::ToolDock& entry)
    {
        const QString row = Ple::dockTitle(entry.id);
        activate(wnd.get());
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : wnd.get();
        press(focus, Qt::Key(entry.key), Qt::AltModifier);
        processEvents();
        Ple::DockWidget* dock = wnd->keyboard()->focusedDock();
        if (!dock) {
            fault(row, nullptr, QStringLiteral("its key puts the focus in no dock"));
            return;
        }
        walk(row, dock, Expect{}, [dock](QWidget* w) { return dock->isOnScreen() && w->isVisible(); });
    }

    QStringList faults;
    // Whether the modal window walkNextModal waits for has shown.
    bool modalSeen = false;
    int rows = 0;
    int controls = 0;
    int fields = 0;
};

// The docks, each brought up by its key, the tab bars of docks that share a place, and the main
// window's shortcuts.
TEST_F(KeyWalk, EveryControlOfEveryDockIsNamedShowsTheFocusTakesTypingAndKeepsItsKeys)
{
    // A curves block, for the Graph Editor to show.
    ASSERT_TRUE(palette()->insertIntoScheme(
        *Ple::Br::palettePresets().at(EditorTesting::paletteEntryOf<Plm::BlockFuncCurves>())));
    processEvents();
    // The docks, each brought up by its key (the project's dock by Alt+1 too).
    for (const Ple::ToolDock& entry : Ple::ToolDocks) {
        walkDock(entry);
    }
    // The window's tab bars of docks that share a place.
    walk(QStringLiteral("Dock tabs"), wnd.get(), Expect{},
         [this](QWidget* w) { return qobject_cast<QTabBar*>(w) && w->parentWidget() == wnd.get(); });
    scanShortcuts(QStringLiteral("Main window"), wnd.get());

    // Every dock, its tabs and the window's shortcuts.
    EXPECT_GE(rows, static_cast<int>(std::size(Ple::ToolDocks)) + 1);
    EXPECT_GT(controls, 150);
    EXPECT_GT(fields, 10);
    EXPECT_EQ(faults.join("\n").toStdString(), "");
}

// The dialogs, each shown as the program shows it (a modal one by what opens it).
TEST_F(KeyWalk, EveryControlOfEveryDialogIsNamedShowsTheFocusTakesTypingAndKeepsItsKeys)
{
    const Expect dialog{true, true, true};
    // The project's settings, tab by tab.
    {
        Ple::DialogProjectSettings settings(project(), wnd.get());
        settings.show();
        auto* tabs = settings.findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            processEvents();
            walkDialog("Settings/" + tabs->tabText(i), &settings, {true, true, i + 1 == tabs->count()});
        }
    }
    // The new-project wizard, page by page.
    {
        Ple::DialogCreateProject wizard(wnd.get());
        wizard.show();
        for (int i = 0; i < Ple::DialogCreateProject::PageCount; ++i) {
            // Until the page has slid in and the one before it out.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    for (int j = 0; j < Ple::DialogCreateProject::PageCount; ++j) {
                        if (wizard.page(j)->isVisible() != (j == i)) {
                            return false;
                        }
                    }
                    return wizard.currentPage() == i;
                },
                utils::testing::HangGuardMs))
                << i;
            processEvents();
            walkDialog("Wizard/" + QString::number(i + 1), &wizard,
                       {true, true, i + 1 == Ple::DialogCreateProject::PageCount});
            if (i + 1 < Ple::DialogCreateProject::PageCount) {
                wizard.onNext();
            }
        }
    }
    // The export dialog over nothing to export, and the export service's login.
    {
        Ple::ExportDialog exporting(wnd.get(), nullptr, *project()->projectModel(), {});
        exporting.show();
        walkDialog(QStringLiteral("Export"), &exporting, {true, false, true});
    }
    {
        Ple::ModalDialog::LoginPassword login(wnd.get(), boost::none, boost::none, false,
                                              QStringLiteral("Wrong login or password."));
        login.show();
        walkDialog(QStringLiteral("Login"), &login, dialog);
    }
    // About, the welcome dialog and the notices' history.
    {
        wnd->showAboutDialog();
        processEvents();
        auto* about = wnd->findChild<QDialog*>(QStringLiteral("About"));
        ASSERT_NE(about, nullptr);
        walkDialog(QStringLiteral("About"), about, {true, false, true});
    }
    {
        Ple::WelcomeDialog welcome(wnd.get(), wnd->recents());
        welcome.show();
        walkDialog(QStringLiteral("Welcome"), &welcome, {true, false, false});
    }
    {
        auto* notifier = dynamic_cast<Ple::Notifier*>(wnd->notifier());
        ASSERT_NE(notifier, nullptr);
        Ple::NotificationHistoryDialog history(notifier->history(), wnd.get());
        history.show();
        walkDialog(QStringLiteral("Notices"), &history, {true, false, true});
    }
    // The quads' origin picker over a grid.
    {
        Ple::OriginPickerDialog picker(wnd.get(), project(), "missing.png", glm::vec2(0.5f), 2, 2);
        picker.show();
        walkDialog(QStringLiteral("Origin picker"), &picker, {true, false, true});
    }
    // The scheme's link dialog for the block the scheme shows first.
    {
        Ple::EditableEmitter* editable = scheme()->editableEmitter();
        ASSERT_NE(editable, nullptr);
        const std::shared_ptr<Ple::Emitter> scene = editable->scene();
        ASSERT_NE(scene, nullptr);
        const Ple::Es::Block* block = scene->findBlock(sizeBlockId());
        ASSERT_NE(block, nullptr);
        Ple::LinkConnectorsDialog link(wnd.get(), *scene, *block);
        link.show();
        walkDialog(QStringLiteral("Link connectors"), &link, dialog);
    }
    // The Graph Editor's key dialog.
    {
        PlotEdWidget curves(nullptr);
        auto plot = std::make_shared<Plot>();
        plot->addKey(PlotKeySmooth(0.0f, 0.0f));
        plot->addKey(PlotKeySmooth(1.0f, 1.0f), PlotSegment::linear());
        curves.addPlot(plot, "curve", Qt::red);
        curves.resize(300, 200);
        curves.show();
        walkNextModal(QStringLiteral("Key Value"), dialog, [&curves] { curves.execKeyEditDialog(0, {1, PlotKeySide::Whole}); });
    }
    // The path editor's Generate dialogs, one per shape.
    {
        WindowTesting::FakeViewProvider view;
        Ple::Preview::PathEd path(nullptr, &view);
        Ple::Preview::PathEd::Path2 line;
        line.pushBackLinear({false, {0, 0}});
        line.pushBackLinear({false, {10, 0}});
        path.setPath(line, true);
        using Session = Ple::Preview::PathEdGenerateSession;
        for (int shape = 0; shape < Session::ShapeCount; ++shape) {
            Session session(&path, shape, wnd.get());
            session.dialog()->show();
            walkDialog("Generate " + Session::menuText(shape), session.dialog(),
                       {true, shape != Session::Rectangle, true});
            session.finish(false);
        }
    }
    // The question before a delete, and the one after another program rewrote the effect.
    walkNextModal(QStringLiteral("Delete"), dialog, [this] { project()->del(effect); });
    ASSERT_TRUE(fs::exists(effect));
    {
        waitForTheDiskWatch();
        std::stringstream bytes;
        bytes << std::ifstream(effect.string(), std::ios::binary).rdbuf();
        // Escape answers No: the editor keeps what it shows and reads nothing.
        walkNextModal(QStringLiteral("Changed on disk"), dialog, [&] {
            EditorTesting::writeBytes(effect, bytes.str() + "rewritten");
            static_cast<void>(QTest::qWaitFor([this] { return modalSeen; }, utils::testing::HangGuardMs)); // seen or not, told below
        });
    }

    EXPECT_GE(rows, 28);
    EXPECT_GT(controls, 180);
    EXPECT_GT(fields, 60);
    EXPECT_EQ(faults.join("\n").toStdString(), "");
}

} // namespace KeyWalkTests

} // namespace

// The program by keys, window by window: from the table of every dock and the program's own list of
// every dialog and question it shows (read from its sources), each control that takes the focus is
// heard by a real name, looks otherwise with the focus, takes typing however the focus came (a
// field), leaves Return and Escape to its dialog (or, a drag field with an edit, puts the value
// back on Escape first), and no section, group, view or dock around it takes a key it leaves; no key
// is answered by two actions in one place, and every tool-bar action is in a menu or has a key.
//
// Sections and their suites:
//   1. Every dock and dialog by keys  DialogSites, KeyWalk, KeyWalkDock

#include "common/block_editors/construct/origin_picker_dialog.h"
#include "common/documents/model_settings.h"
#include "common/documents/project.h"
#include "common/documents/project_steps.h"
#include "common/export/export_dialog.h"
#include "common/export/export_queue.h"
#include "common/export/login_password.h"
#include "common/guide/values/value_color.h"
#include "common/notifications/notification_history_dialog.h"
#include "common/notifications/notification_status_widget.h"
#include "common/notifications/notifier.h"
#include "common/project_dialogs/dialog_create_project.h"
#include "common/project_dialogs/dialog_project_settings.h"
#include "common/project_window/testing/project_window_testing.h"
#include "common/project_window/tree.h"
#include "common/project_window/tree_widget_system.h"
#include "common/resource_window/resource_wnd.h"
#include "common/resource_window/tree.h"
#include "common/properties/paths/file_edit.h"
#include "common/properties/property_browser.h"
#include "common/properties/testing/properties_testing.h"
#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/edit/link_connectors_dialog.h"
#include "common/scheme/emitter.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/shell/dock_manager.h"
#include "common/shell/keyboard_navigation.h"
#include "common/shell/main_wnd.h"
#include "common/shell/process_save_projects.h"
#include "common/shell/testing/main_window_fixture.h"
#include "common/shell/tool_docks.h"
#include "common/shell/welcome_dialog.h"
#include "common/widgets/drag_spin_box.h"
#include "common/widgets/editable_label.h"
#include "common/widgets/testing/accessible_walk.h"
#include "common/widgets/testing/dialog_list.h"
#include "common/widgets/testing/shortcut_scan.h"
#include "common/widgets/testing/tool_bar_scan.h"
#include "common/widgets/text_edit.h"
#include "curve_editor/plot_ed_widget.h"
#include "exporters/registry/standard_exporters.h"
#include "main/main_wnd_windows.h"
#include "main/testing/real_keys.h"
#include "preview/editors/area_ed.h"
#include "preview/editors/path_ed.h"
#include "preview/editors/path_ed_key_dialog.h"
#include "preview/editors/path_generate.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/testing/fake_view_provider.h"

#include "road_fixture.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "property_browser/qtcoloreditwidget.h"
#include "property_browser/qtfonteditwidget.h"
#include "qt_ext/mnemonic.h"
#include "qt_ext/path_prompts.h"
#include "qt_ext/testing/accessibility_bus.h"
#include "qt_ext/testing/box_fence.h"
#include "qt_ext/testing/dialog_classes.h"
#include "qt_ext/testing/qt_test_files.h"

#include "utils/curves/plot.h"
#include "utils/curves/plot_key.h"
#include "utils/curves/plot_segment.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QImage>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QMetaEnum>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QShortcutEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QtTest/qtestspontaneevent.h>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- Every dock and dialog by keys ----
// The editor a user starts, with a new effect open in every window; each row of the table is a
// dock brought up by its key or a dialog the program opens, walked control by control.

namespace KeyWalkTests {

namespace fs = boost::filesystem;

using ShellTesting::processEvents;

// ---- The program's list of dialogs ----
// Every place of the sources that shows a dialog (WidgetTesting::dialogSites: a dialog class, a
// dialog of Qt's made in place, a question asked through the asking path), named as the walk's rows
// name it, and every dialog class the running program holds.

using WidgetTesting::DialogSite;

// The class of a dialog as the rows' sites name what they show: the telling path's box is a
// QMessageBox.
std::string shownAs(const QtExtTesting::ShownDialog& shown)
{
    const std::string last = QtExtTesting::lastPartOf(shown.className);
    return last == "TellingBox" ? "QMessageBox" : last;
}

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
    // One of Qt's own pickers (of files, colours, fonts): only its title and its Escape are the
    // program's.
    bool qtsOwn = false;
};

class KeyWalk : public EditorTesting::Road {
protected:
    void SetUp() override
    {
        Road::SetUp();
        // The export targets the program registers, for the settings and the exports they show.
        Plm::registerStandardExportFactories();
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

    // The controls under the root that a walk goes through (only those the filter keeps, when given).
    static std::vector<QPointer<QWidget>> controlsUnder(QWidget* root, const std::function<bool(QWidget*)>& keep)
    {
        std::vector<QPointer<QWidget>> controls;
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (takesFocus(w) && w->window() == root->window() && (!keep || keep(w))) {
                controls.emplace_back(w);
            }
        }
        return controls;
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
        const std::vector<QPointer<QWidget>> controls = controlsUnder(root, keep);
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
        for (const QString& line : WidgetTesting::scanToolBars(root).faults) {
            faults << row + QStringLiteral(": ") + line;
        }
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
        // A notice's box may go without a title (a screen reader hears it by its gravity); a
        // question or a window has one.
        auto* box = qobject_cast<QMessageBox*>(dialog.data());
        if (dialog->windowTitle().isEmpty() && !(box && box->buttons().size() == 1)) {
            fault(row, nullptr, QStringLiteral("a dialog without a title"));
        }
        if (expect.qtsOwn) {
            ++rows;
        } else {
            walk(row, dialog, expect);
        }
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

    // One modal dialog a walk waits for, after the one before it: its row, what the row expects,
    // the title it has (any but none, when not given) and how it is answered once walked (it is
    // rejected, when not given).
    struct ModalStep {
        QString row;
        Expect expect;
        QString title = {};
        std::function<void(QDialog&)> answer = {};
    };

    // Walks the modal dialogs that show one after another from the event loops the trigger starts
    // (a dialog's answer may show the next), each as it shows, and answers it. A dialog is the step
    // of its title not yet seen, else the next step: questions of one moment (a project's opening)
    // may come in either order.
    void walkModals(const std::vector<ModalStep>& steps, const std::function<void()>& trigger)
    {
        std::vector<bool> seen(steps.size(), false);
        std::vector<std::unique_ptr<QTimer>> polls;
        QList<QPointer<QWidget>> handled;
        if (QWidget* before = QApplication::activeModalWidget()) {
            handled << before;
        }
        const auto stepOf = [&](const QWidget& modal) {
            for (size_t i = 0; i < steps.size(); ++i) {
                if (!seen[i] && !steps[i].title.isEmpty() && steps[i].title == modal.windowTitle()) {
                    return i;
                }
            }
            return static_cast<size_t>(std::find(seen.begin(), seen.end(), false) - seen.begin());
        };
        // A poll of its own for each dialog: the one before it may still be running its timer's
        // slot (the answer of a dialog whose loop shows the next).
        std::function<void()> await = [&] {
            polls.push_back(std::make_unique<QTimer>());
            QTimer* poll = polls.back().get();
            poll->setInterval(0);
            QObject::connect(poll, &QTimer::timeout, [&, poll] {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal || handled.contains(modal) || !modal->isVisible()) {
                    return;
                }
                const size_t i = stepOf(*modal);
                if (i == steps.size()) {
                    return;
                }
                seen[i] = true;
                poll->stop();
                handled << modal;
                const ModalStep& step = steps[i];
                if (std::find(seen.begin(), seen.end(), false) != seen.end()) {
                    await();
                }
                auto* dialog = qobject_cast<QDialog*>(modal);
                if (!dialog) {
                    fault(step.row, modal, QStringLiteral("not a dialog"));
                    modal->close();
                    return;
                }
                if (!step.title.isEmpty() && dialog->windowTitle() != step.title) {
                    fault(step.row, nullptr, QStringLiteral("titled \"%1\"").arg(dialog->windowTitle()));
                }
                const QPointer<QDialog> alive(dialog);
                // A dialog the step answers stays open for the answer.
                Expect expect = step.expect;
                expect.escapeLeaves = expect.escapeLeaves && !step.answer;
                walkDialog(step.row, dialog, expect);
                if (alive && alive->isVisible()) {
                    if (step.answer) {
                        step.answer(*alive);
                    } else {
                        alive->reject();
                    }
                }
            });
            poll->start();
        };
        await();
        trigger();
        // Seen or not: told below.
        static_cast<void>(QTest::qWaitFor([&] { return std::find(seen.begin(), seen.end(), false) == seen.end(); },
                                          utils::testing::HangGuardMs));
        processEvents();
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_TRUE(seen[i]) << steps[i].row.toStdString() << " shows";
        }
    }

    void walkNextModal(const QString& row, const Expect& expect, const std::function<void()>& trigger)
    {
        walkModals({{row, expect}}, trigger);
    }

    // Answers a question's box with its button, as a click does.
    static std::function<void(QDialog&)> answerWith(QMessageBox::StandardButton button)
    {
        return [button](QDialog& shown) {
            if (auto* box = qobject_cast<QMessageBox*>(&shown); box && box->button(button)) {
                box->button(button)->click();
            } else {
                shown.reject();
            }
        };
    }

    // Chooses the path in a file dialog and accepts it.
    static std::function<void(QDialog&)> choose(const fs::path& path)
    {
        return [path](QDialog& shown) {
            auto* files = qobject_cast<QFileDialog*>(&shown);
            if (!files) {
                shown.reject();
                return;
            }
            // A folder is chosen by going into it.
            if (fs::is_directory(path)) {
                files->setDirectory(QString::fromStdString(path.string()));
            } else {
                files->selectFile(QString::fromStdString(path.string()));
            }
            // As chosen: the file dialog's own Accept would open a folder rather than take it.
            static_cast<QDialog*>(files)->done(QDialog::Accepted);
        };
    }

    // Picks the menu's entry by keys once the menu shows, from the event loop that shows it.
    static void pickNextMenuEntry(const QString& text)
    {
        QTimer::singleShot(0, [text] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                pickNextMenuEntry(text);
                return;
            }
            if (QAction* entry = ShellTesting::actionNamed(*menu, text)) {
                menu->setActiveAction(entry);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
    }

    // The dock a key of the table shows and puts the focus in; null, told, when the key puts the
    // focus in none.
    Ple::DockWidget* showDock(const Ple::ToolDock& entry)
    {
        activate(wnd.get());
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : wnd.get();
        press(focus, Qt::Key(entry.key), Qt::AltModifier);
        processEvents();
        Ple::DockWidget* dock = wnd->keyboard()->focusedDock();
        if (!dock) {
            fault(Ple::dockTitle(entry.id), nullptr, QStringLiteral("its key puts the focus in no dock"));
        }
        return dock;
    }

    // What a dock's walk goes through: its controls that show while it is on screen.
    static std::function<bool(QWidget*)> shownIn(Ple::DockWidget* dock)
    {
        return [dock](QWidget* w) { return dock->isOnScreen() && w->isVisible(); };
    }

    void walkDock(const Ple::ToolDock& entry)
    {
        if (Ple::DockWidget* dock = showDock(entry)) {
            walk(Ple::dockTitle(entry.id), dock, Expect{}, shownIn(dock));
        }
    }

    // A curves block, for the Graph Editor to show.
    void addCurvesBlock()
    {
        ASSERT_TRUE(palette()->insertIntoScheme(
            *Ple::Br::palettePresets().at(EditorTesting::paletteEntryOf<Plm::BlockFuncCurves>())));
        processEvents();
    }

    // The emitter's quads block, whose rows hold the texture's field.
    boost::uuids::uuid quadsBlockId() const
    {
        for (Plm::Block& block : emitter().allBlocks()) {
            if (dynamic_cast<Plm::BlockConstructQuads*>(&block)) {
                return block.id();
            }
        }
        return {};
    }

    // A folder outside the project's folder.
    fs::path outsideFolder() const
    {
        const fs::path folder = fs::path(dir.path().toStdString()) / "outside";
        TestFiles::makeFolders(folder);
        return folder;
    }

public:
    // The rows of the dialogs: each walks what its sites of the program's list of dialogs show, as
    // the program shows them. The rows of a group run in one test, in the table's order.
    enum class Group { Windows, Questions, Pickers };
    struct DialogRow {
        std::vector<std::string> sites;
        Group group;
        void (KeyWalk::*walk)();
    };
    static const std::vector<DialogRow>& dialogRows();

protected:
    // Walks the rows of the group. What each row shows as it runs is its sites' due: a dialog of
    // each class its sites name, and no dialog that no site of the program's list names.
    void walkRows(Group group)
    {
        std::map<std::string, std::string> shows;
        std::set<std::string> listed;
        for (const DialogSite& site : WidgetTesting::programDialogSites()) {
            shows[site.key] = site.shows;
            listed.insert(site.shows);
        }
        for (const DialogRow& row : dialogRows()) {
            if (row.group == group) {
                SCOPED_TRACE(row.sites.front());
                const QtExtTesting::ShownDialogs shown;
                (this->*row.walk)();
                activate(wnd.get());
                const QString name = QString::fromStdString(row.sites.front());
                std::set<std::string> classes;
                for (const QtExtTesting::ShownDialog& dialog : shown.shown()) {
                    classes.insert(shownAs(dialog));
                    if (!listed.count(shownAs(dialog))) {
                        fault(name, nullptr, QStringLiteral("shows %1 \"%2\", which the program's list of dialogs does not name")
                                                 .arg(QString::fromStdString(dialog.className), dialog.title));
                    }
                }
                for (const std::string& site : row.sites) {
                    if (!classes.count(shows[site])) {
                        fault(name, nullptr, QStringLiteral("shows no %1 of its site %2")
                                                 .arg(QString::fromStdString(shows[site]), QString::fromStdString(site)));
                    }
                }
            }
        }
    }

    // ---- The windows ----

    void walkProjectSettings()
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

    void walkWizard()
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

    // The export dialog over nothing to export.
    void walkExport()
    {
        Ple::ExportDialog exporting(wnd.get(), nullptr, *project()->projectModel(), {});
        exporting.show();
        walkDialog(QStringLiteral("Export"), &exporting, {true, false, true});
    }

    void walkLogin()
    {
        Ple::ModalDialog::LoginPassword login(wnd.get(), boost::none, boost::none, false,
                                              QStringLiteral("Wrong login or password."));
        login.show();
        walkDialog(QStringLiteral("Login"), &login, Dialog);
    }

    void walkAbout()
    {
        wnd->showAboutDialog();
        processEvents();
        auto* about = wnd->findChild<QDialog*>(QStringLiteral("About"));
        ASSERT_NE(about, nullptr);
        walkDialog(QStringLiteral("About"), about, {true, false, true});
    }

    // The agreement a main window asks for while it has none for this version: Escape declines it,
    // which closes that window.
    void walkAgreement()
    {
        const std::unique_ptr<QSettings> fresh = QtTestFiles::iniSettings(dir.filePath("fresh/config_1_1_0.ini"));
        // The window asks once it has started.
        std::unique_ptr<Ple::MainWnd> second;
        walkNextModal(QStringLiteral("Agreement"), {true, false, true}, [&] {
            second = std::make_unique<Ple::MainWnd>(
                "1.4.11-linux", "", *fresh, Ple::makeProjectBackend(Ple::makeExportServerConnection(*fresh, "")),
                Ple::makeToolWindows());
        });
        processEvents();
    }

    void walkWelcome()
    {
        Ple::WelcomeDialog welcome(wnd.get(), wnd->recents());
        welcome.show();
        walkDialog(QStringLiteral("Welcome"), &welcome, {true, false, false});
    }

    void walkNotices()
    {
        auto* notifier = dynamic_cast<Ple::Notifier*>(wnd->notifier());
        ASSERT_NE(notifier, nullptr);
        Ple::NotificationHistoryDialog history(notifier->history(), wnd.get());
        history.show();
        walkDialog(QStringLiteral("Notices"), &history, {true, false, true});
    }

    // The quads' origin picker over a grid.
    void walkOriginPicker()
    {
        Ple::OriginPickerDialog picker(wnd.get(), project(), "missing.png", glm::vec2(0.5f), 2, 2);
        picker.show();
        walkDialog(QStringLiteral("Origin picker"), &picker, {true, false, true});
    }

    // The scheme's link dialog for the block the scheme shows first.
    void walkLinkConnectors()
    {
        Ple::EditableEmitter* editable = scheme()->editableEmitter();
        ASSERT_NE(editable, nullptr);
        const std::shared_ptr<Ple::Emitter> scene = editable->scene();
        ASSERT_NE(scene, nullptr);
        const Ple::Es::Block* block = scene->findBlock(sizeBlockId());
        ASSERT_NE(block, nullptr);
        Ple::LinkConnectorsDialog link(wnd.get(), *scene, *block);
        link.show();
        walkDialog(QStringLiteral("Link connectors"), &link, Dialog);
    }

    // The Graph Editor's widget showing the count of curves, each of two keys.
    static std::unique_ptr<PlotEdWidget> curvesOf(int count)
    {
        auto curves = std::make_unique<PlotEdWidget>(nullptr);
        const Qt::GlobalColor colours[] = {Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < count; ++i) {
            auto plot = std::make_shared<Plot>();
            plot->addKey(PlotKeySmooth(0.0f, 0.0f));
            plot->addKey(PlotKeySmooth(1.0f, 1.0f), PlotSegment::linear());
            curves->addPlot(plot, QStringLiteral("curve") + QString::number(i), colours[i % std::size(colours)]);
        }
        curves->resize(300, 200);
        curves->show();
        return curves;
    }

    // The Graph Editor's key dialog.
    void walkKeyValue()
    {
        const std::unique_ptr<PlotEdWidget> curves = curvesOf(1);
        PlotEdWidget* shown = curves.get();
        walkNextModal(QStringLiteral("Key Value"), Dialog, [shown] {
            shown->execKeyEditDialog(0, {1, PlotKeySide::Whole});
        });
    }

    // The path editor's dialog of a key's position.
    void walkKeyPosition()
    {
        walkNextModal(QStringLiteral("Key Position"), Dialog, [this] {
            static_cast<void>(Ple::Preview::askPathKeyPosition(wnd.get(), glm::vec2(1.0f, 2.0f)));
        });
    }

    // The path editor's Generate dialogs, one per shape.
    void walkGenerate()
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

    // The guide's name of a new custom value, asked when one is added.
    void walkCustomValueName()
    {
        QPushButton* add = guideButton(QStringLiteral("customValues"), QStringLiteral("add"));
        ASSERT_NE(add, nullptr);
        walkNextModal(QStringLiteral("Custom value name"), Dialog, [add] { add->click(); });
    }

    // The guide's button of the section.
    QPushButton* guideButton(const QString& section, const QString& name) const
    {
        auto* holder = wnd->findChild<QWidget*>(section);
        return holder ? holder->findChild<QPushButton*>(name) : nullptr;
    }

    // The progress of a copy of effects, which Escape stops as its Stop does.
    void walkCopyProgress()
    {
        bool stopped = false;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())) {
                watch.stop();
                QObject::connect(progress, &QProgressDialog::canceled, [&stopped] { stopped = true; });
            }
        });
        watch.start();
        walkNextModal(QStringLiteral("Copying effects"), {true, false, true},
                      [this] { project()->copyResources(effect.parent_path(), projectFile, {effect}); });
        processEvents();
        EXPECT_TRUE(stopped) << "Escape stops the copy";
    }

    // ---- The questions ----

    void walkDelete()
    {
        walkModals({{QStringLiteral("Delete"), Dialog, QStringLiteral("Delete")}}, [this] { project()->del(effect); });
        ASSERT_TRUE(fs::exists(effect));
    }

    void walkOverwrite()
    {
        walkModals({{QStringLiteral("File changed on disk"), Dialog, QStringLiteral("File changed on disk")}}, [this] {
            static_cast<void>(Ple::ProjectSteps::askToOverwrite(wnd.get(), QStringLiteral("fx.cved changed on disk."),
                                                                QStringLiteral("Replace it with your changes?")));
        });
    }

    void walkFolderOutside()
    {
        const fs::path folder = outsideFolder();
        walkModals({{QStringLiteral("Folder outside"), Dialog, QStringLiteral("Textures folder")}}, [this, folder] {
            static_cast<void>(
                project()->approveFolder(folder, QStringLiteral("Textures folder"),
                                         [](const QString& resolved) { return "Use " + resolved + "?"; }));
        });
    }

    // Adding a second life time to the guide's termination asks first.
    void walkTermination()
    {
        QPushButton* add = wnd->findChild<QPushButton*>(QStringLiteral("termination_AddTerminator"));
        ASSERT_NE(add, nullptr);
        pickNextMenuEntry(QStringLiteral("Max Life Time"));
        walkModals({{QStringLiteral("Operation confirmation"), Dialog, QStringLiteral("Operation confirmation")}},
                   [add] { add->click(); });
    }

    // The wizard's folder, chosen in its dialog, holds the project: the wizard asks before it is
    // replaced.
    void walkFileExists()
    {
        Ple::DialogCreateProject wizard(wnd.get());
        wizard.show();
        auto* folder = wizard.findChild<QToolButton*>(QStringLiteral("folderButton"));
        ASSERT_NE(folder, nullptr);
        walkModals({{QStringLiteral("New project's folder"), Picker, QStringLiteral("New project's folder"),
                     choose(projectFile.parent_path())}},
                   [folder] { folder->click(); });
        auto* name = wizard.findChild<QLineEdit*>(QStringLiteral("name"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(projectFile.stem().string()));
        walkModals({{QStringLiteral("File exists"), Dialog, QStringLiteral("File exists")}},
                   [&wizard] { wizard.onNext(); });
    }

    // Another version of an export target in the settings asks first.
    void walkExporterVersion()
    {
        Ple::DialogProjectSettings settings(project(), wnd.get());
        settings.show();
        auto* version = settings.findChild<QComboBox*>(QStringLiteral("csVersionCombo_"));
        ASSERT_NE(version, nullptr);
        ASSERT_GT(version->count(), 1);
        walkModals({{QStringLiteral("Exporter Version"), Dialog, QStringLiteral("Exporter Version")}},
                   [version] { version->setCurrentIndex(version->currentIndex() == 0 ? 1 : 0); });
    }

    // A rename in the project tree onto another effect's name asks first.
    void walkReplaceInTree()
    {
        Ple::Pw::Tree& tree = ProjectWindowTesting::TreeFixture::tree(*project());
        ProjectWindowTesting::TreeFixture::addEffect(*project(), "other", effect.parent_path());
        wnd->updateAllWindows();
        ProjectWindowTesting::TreeFixture::build(tree);
        auto* row = dynamic_cast<Ple::Pw::TreeWidgetSystem*>(ProjectWindowTesting::rowOf(tree, effect));
        ASSERT_NE(row, nullptr);
        row->startRename();
        Ple::EditableLabel* label = row->nameLabel();
        ASSERT_TRUE(label->isEditing());
        label->editor()->setText(QStringLiteral("other"));
        walkModals({{QStringLiteral("File exists in the tree"), Dialog, QStringLiteral("File exists"),
                     answerWith(QMessageBox::No)}},
                   [label] { QTest::keyClick(label->editor(), Qt::Key_Return); });
        if (label->isEditing()) {
            QTest::keyClick(label->editor(), Qt::Key_Escape);
        }
        processEvents();
    }

    // A texture row's "Choose ..." without a textures folder asks to make one, then opens the file
    // dialog in it.
    void walkTexturePicker()
    {
        clickBlock(quadsBlockId());
        QtRefPropertyEditorView& view = *PropertiesTesting::viewOf(browser());
        QTreeWidgetItem* row = PropertiesTesting::rowNamed(browser(), QStringLiteral("Texture"));
        ASSERT_NE(row, nullptr);
        view.scrollToItem(row);
        processEvents();
        PropertiesTesting::clickCell(view, row, EditorTesting::ValueColumn);
        processEvents();
        Ple::FileEdit* texture = view.viewport()->findChild<Ple::FileEdit*>();
        ASSERT_NE(texture, nullptr);
        TestFiles::removeAll(project()->projectModel()->settings().texturesDir());
        walkModals({{QStringLiteral("Textures folder missing"), Dialog, QStringLiteral("Textures folder"),
                     answerWith(QMessageBox::Yes)},
                    {QStringLiteral("Open texture"), Picker, QStringLiteral("Open texture")}},
                   [texture] { texture->button()->click(); });
    }

    // The folder and file prompts of the settings' paths, and the question of the path's form.
    void walkPathPrompts()
    {
        const fs::path base = projectFile.parent_path();
        walkModals(
            {{QStringLiteral("Choose a folder"), Picker, QStringLiteral("Choose a folder"), choose(outsideFolder())},
             {QStringLiteral("Path type"), Dialog, QStringLiteral("Path type")}},
            [this, base] {
                static_cast<void>(utils::askDirectoryPath(wnd.get(), QStringLiteral("Choose a folder"), base, base));
            });
        walkModals({{QStringLiteral("Choose a file"), Picker, QStringLiteral("Choose a file")}}, [this, base] {
            static_cast<void>(
                utils::askFilePath(wnd.get(), QStringLiteral("Choose a file"), projectFile, QString(), base));
        });
    }

    // Export settings that name a folder outside the project ask about it, and so does an export
    // into it; once it is written there, a renamed copy of it is an obsolete export, which cleaning
    // that folder asks about.
    void walkExportOutside()
    {
        const fs::path folder = outsideFolder() / "exports";
        const std::unique_ptr<Ple::IProjectSettings> changed = project()->settings().clone();
        auto* gpu33 = dynamic_cast<Plm::GPU33::V1_0::ExportSettings*>(
            dynamic_cast<Ple::ModelSettings&>(*changed).model().findExportSettings(Gpu33Target));
        ASSERT_NE(gpu33, nullptr);
        gpu33->setEnabled(true);
        gpu33->setExportPath(folder);
        // The settings that name a folder outside ask about it; No leaves it to the export.
        walkModals({{QStringLiteral("Folder outside the project"), Dialog, QStringLiteral("Folder outside the project"),
                     answerWith(QMessageBox::No)}},
                   [&] { project()->applyProjectSettings(*changed); });
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                const Plm::ExportSettings* applied = project()->projectModel()->settings().findExportSettings(
                    Gpu33Target);
                return applied && dynamic_cast<const Plm::GPU33::V1_0::ExportSettings&>(*applied).isEnabled();
            },
            utils::testing::HangGuardMs));
        ASSERT_TRUE(ShellTesting::waitForListings(*wnd));
        processEvents();
        std::unique_ptr<Ple::ExportDialog> exporting;
        walkModals({{QStringLiteral("Export outside the project"), Dialog, QStringLiteral("Export outside the project"),
                     answerWith(QMessageBox::Yes)}},
                   [&] {
                       exporting = std::make_unique<Ple::ExportDialog>(
                           wnd.get(), nullptr, *project()->projectModel(),
                           std::vector<Ple::ExportQueueItem>{{Gpu33Target, effect}},
                           Ple::ExporterPrograms(
                               QString::fromStdString(fs::path(CORVANE_GPU33_EXPORTER).parent_path().string())));
                       exporting->show();
                   });
        // Until the export is written.
        fs::path written;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                boost::system::error_code error;
                for (fs::directory_iterator it(folder, error), end; !error && it != end; ++it) {
                    written = it->path();
                }
                return !written.empty();
            },
            utils::testing::HangGuardMs));
        exporting.reset();
        TestFiles::copyFile(written, written.parent_path() / ("old" + written.extension().string()));
        walkModals({{QStringLiteral("Clean obsolete export files"), Dialog,
                     QStringLiteral("Clean obsolete export files"), answerWith(QMessageBox::No)},
                    {QStringLiteral("Cleaned"), Dialog}},
                   [this] { static_cast<void>(project()->cleanExportFiles()); });
    }

    // The effect rewritten by another program while it is open: Escape answers No, and the editor
    // keeps what it shows and reads nothing.
    void walkChangedOnDisk()
    {
        waitForTheDiskWatch();
        std::stringstream bytes;
        bytes << std::ifstream(effect.string(), std::ios::binary).rdbuf();
        walkModals({{QStringLiteral("Changed on disk"), Dialog, QStringLiteral("Changed on disk")}},
                   [&] { EditorTesting::writeBytes(effect, bytes.str() + "rewritten"); });
    }

    // Closing with unsaved settings and changes asks about each; the project opened again finds
    // what an editor that ended left (an auto-save copy, one of a file it cannot read) and no
    // textures folder, and asks about each; then files changed by another program are asked about.
    void walkClosingAndOpening()
    {
        // An effect's file cut short: listed, it cannot be read.
        std::stringstream effectBytes;
        effectBytes << std::ifstream(effect.string(), std::ios::binary).rdbuf();
        // Unsaved settings, and an unsaved change auto-saved.
        project()->applyProjectSettings(*project()->settings().clone());
        ASSERT_TRUE(QTest::qWaitFor([this] { return project()->hasUnsavedSettings(); }, utils::testing::HangGuardMs));
        ASSERT_TRUE(ShellTesting::waitForListings(*wnd));
        processEvents();
        ASSERT_TRUE(palette()->insertIntoScheme(
            *Ple::Br::palettePresets().at(EditorTesting::paletteEntryOf<Plm::BlockFuncCurves>())));
        processEvents();
        project()->autoSaveResource(effect);
        const fs::path copy = fs::path(effect).replace_extension(".autosave");
        std::stringstream copyBytes;
        copyBytes << std::ifstream(copy.string(), std::ios::binary).rdbuf();
        ASSERT_FALSE(copyBytes.str().empty());

        // The window's close asks about the settings first; Cancel keeps everything.
        Ple::ProcessSaveProjects closing(nullptr, wnd.get());
        walkModals({{QStringLiteral("Unsaved settings of the window"), Dialog, QStringLiteral("Unsaved settings"),
                     answerWith(QMessageBox::Cancel)}},
                   [&] { closing.start({project()}); });
        // The project's close: No to both, and it closes.
        walkModals({{QStringLiteral("Unsaved settings"), Dialog, QStringLiteral("Unsaved settings"),
                     answerWith(QMessageBox::No)},
                    {QStringLiteral("Unsaved changes"), Dialog, QStringLiteral("Unsaved changes"),
                     answerWith(QMessageBox::No)}},
                   [this] { project()->saveWithConfirmation({}, {}); });
        ASSERT_TRUE(QTest::qWaitFor([this] { return wnd->openProjects().empty(); }, utils::testing::HangGuardMs));
        ShellTesting::closeWelcomeDialogs();

        // What an editor that ended left, and no textures folder.
        TestFiles::writeFile(copy, copyBytes.str());
        const fs::path unreadable = effect.parent_path() / ("unreadable" + effect.extension().string());
        TestFiles::writeFile(unreadable, effectBytes.str().substr(0, effectBytes.str().size() / 2));
        TestFiles::writeFile(fs::path(unreadable).replace_extension(".autosave"), copyBytes.str());
        TestFiles::removeAll(projectFile.parent_path() / "textures");
        walkModals(
            {{QStringLiteral("Auto-save copy"), Dialog, QStringLiteral("Auto-save copy"), answerWith(QMessageBox::No)},
             {QStringLiteral("Recovered unsaved changes"), Dialog, QStringLiteral("Recovered unsaved changes")},
             {QStringLiteral("Textures folder"), Dialog, QStringLiteral("Textures folder"),
              answerWith(QMessageBox::No)}},
            [this] { wnd->openProject(projectFile, false); });
        ASSERT_NE(project(), nullptr);
        ASSERT_TRUE(ShellTesting::waitForListings(*wnd));

        // Another program rewrites the effect the editor holds changes of, then the project file.
        waitForTheDiskWatch();
        std::stringstream bytes;
        bytes << std::ifstream(effect.string(), std::ios::binary).rdbuf();
        walkModals({{QStringLiteral("Changed on disk with changes"), Dialog, QStringLiteral("Changed on disk"),
                     answerWith(QMessageBox::Yes)}},
                   [&] { EditorTesting::writeBytes(effect, bytes.str() + "rewritten"); });
        waitForTheDiskWatch();
        std::stringstream projectBytes;
        projectBytes << std::ifstream(projectFile.string(), std::ios::binary).rdbuf();
        walkModals({{QStringLiteral("Project file changed"), Dialog, QStringLiteral("Project file changed"),
                     answerWith(QMessageBox::No)}},
                   [&] { EditorTesting::writeBytes(projectFile, projectBytes.str() + "\n"); });
    }

    // The project's folder moved away while the effect has unsaved changes: a save asks what to do;
    // "Save copies..." opens the folder picker, the copies written are told, and the question comes
    // back, which Escape answers by keeping the project open. Then the folder comes back.
    void walkFolderGone()
    {
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = project()->projectModel()->findHandler(effect);
        ASSERT_TRUE(handler && handler->isLoaded() && handler->isModified());
        const fs::path folder = projectFile.parent_path();
        const fs::path away = folder.parent_path() / "away";
        const fs::path copies = outsideFolder() / "copies";
        TestFiles::makeFolders(copies);
        walkModals({{QStringLiteral("Project folder gone"), Dialog, QStringLiteral("Project folder gone"),
                     answerWith(QMessageBox::Save)},
                    {QStringLiteral("Save copies"), Picker, QStringLiteral("Save copies of the unsaved effects"),
                     choose(copies)},
                    {QStringLiteral("Copies saved"), Dialog, QStringLiteral("Save copies")},
                    {QStringLiteral("Project folder gone again"), Dialog, QStringLiteral("Project folder gone")}},
                   [&] {
                       TestFiles::rename(folder, away);
                       EXPECT_FALSE(project()->saveResource(effect));
                   });
        EXPECT_TRUE(fs::exists(copies / effect.filename()));
        EXPECT_NE(project(), nullptr) << "Escape keeps the project open";
        TestFiles::rename(away, folder);
    }

    // An edited effect and the project file removed outside: a save asks before writing either
    // again, writes neither when the user leaves them removed (Escape), and writes each when asked
    // again and told to, so that what is on disk again is the editor's own write. The project file
    // renamed outside is asked about before it is followed.
    void walkGoneFiles()
    {
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = project()->projectModel()->findHandler(effect);
        ASSERT_TRUE(handler && handler->isLoaded() && handler->isModified());
        walkModals({{QStringLiteral("Deleted from disk"), Dialog, QStringLiteral("Deleted from disk")}}, [&] {
            TestFiles::remove(effect);
            EXPECT_FALSE(project()->saveResource(effect));
            EXPECT_FALSE(fs::exists(effect)) << "Escape leaves the effect removed";
        });
        walkModals({{QStringLiteral("Deleted from disk, written again"), Dialog, QStringLiteral("Deleted from disk"),
                     answerWith(QMessageBox::Yes)}},
                   [&] { EXPECT_TRUE(project()->saveResource(effect)); });
        EXPECT_TRUE(fs::exists(effect)) << "Yes writes the effect again";
        walkModals({{QStringLiteral("Project file removed"), Dialog, QStringLiteral("Project file removed")}}, [&] {
            TestFiles::remove(projectFile);
            static_cast<void>(project()->saveProjectFile());
            EXPECT_FALSE(fs::exists(projectFile)) << "Escape leaves the project file removed";
        });
        walkModals({{QStringLiteral("Project file removed, written again"), Dialog,
                     QStringLiteral("Project file removed"), answerWith(QMessageBox::Save)}},
                   [&] { static_cast<void>(project()->saveProjectFile()); });
        EXPECT_TRUE(fs::exists(projectFile)) << "\"Write it again\" writes the project file";
        waitForTheDiskWatch();
        // Renamed outside: Escape leaves the project where it is, written under neither name.
        const fs::path renamed = projectFile.parent_path() / "renamed.cvproj";
        walkModals({{QStringLiteral("Project file renamed"), Dialog, QStringLiteral("Project file renamed")}}, [&] {
            TestFiles::rename(projectFile, renamed);
            static_cast<void>(project()->saveProjectFile());
            EXPECT_FALSE(fs::exists(projectFile)) << "Escape does not write it again under the old name";
        });
        TestFiles::rename(renamed, projectFile);
        waitForTheDiskWatch();
    }

    // ---- Qt's pickers ----

    void walkOpenProjectPicker()
    {
        walkNextModal(QStringLiteral("Open project file"), Picker, [this] { wnd->showOpenProjectDialog(); });
    }

    // The colour dialogs: of the guide's colour swatch, the rich-text editor, the Graph Editor's
    // colour strip, the preview's background and the properties' colour field.
    void walkColourPickers()
    {
        Ple::TextEdit text(nullptr);
        walkNextModal(QStringLiteral("Text colour"), Picker, [&text] { text.actionColor()->trigger(); });

        const std::unique_ptr<PlotEdWidget> curves = curvesOf(3);
        curves->actionColorGradient()->trigger();
        processEvents();
        QWidget* strip = curves->colorStrip();
        ASSERT_TRUE(strip->isVisible());
        walkNextModal(QStringLiteral("Key colour"), Picker,
                      [strip] { QTest::mousePress(strip, Qt::LeftButton, Qt::ShiftModifier, strip->rect().center()); });

        QAction* background = nullptr;
        for (QAction* action : preview()->findChildren<QAction*>()) {
            background = action->text() == QStringLiteral("Background color") ? action : background;
        }
        ASSERT_NE(background, nullptr);
        walkNextModal(QStringLiteral("Background colour"), Picker, [background] { background->trigger(); });

        QtColorEditWidget field(nullptr);
        field.show();
        auto* button = field.findChild<QToolButton*>();
        ASSERT_NE(button, nullptr);
        walkNextModal(QStringLiteral("Colour field"), Picker, [button] { button->click(); });

        // Space on a colour's swatch in the guide.
        auto* swatch = wnd->findChild<Ple::Eg::ColorSwatch*>();
        ASSERT_NE(swatch, nullptr);
        walkNextModal(QStringLiteral("Guide colour"), Picker, [swatch] {
            swatch->setFocus(Qt::TabFocusReason);
            QTest::keyClick(swatch, Qt::Key_Space);
        });
    }

    void walkFontPicker()
    {
        QtFontEditWidget field(nullptr);
        field.show();
        auto* button = field.findChild<QToolButton*>();
        ASSERT_NE(button, nullptr);
        walkNextModal(QStringLiteral("Font field"), Picker, [button] { button->click(); });
    }

    // The painted-area editor's picture to load.
    void walkPictureLoader()
    {
        WindowTesting::FakeViewProvider view;
        Ple::Preview::AreaEd area(nullptr, &view, 64);
        walkNextModal(QStringLiteral("Open image file"), Picker, [&area] { area.loadPictureAction()->trigger(); });
    }

    // What the rows of dialogs expect: a dialog whose fields leave Return and Escape to it, where
    // Return presses a default button and Escape closes it; Qt's pickers alike.
    static constexpr Expect Dialog{true, true, true};
    static constexpr Expect Picker{true, false, true, true};
    static constexpr const char* Gpu33Target = "GPU33.v1_0";

    QStringList faults;
    int rows = 0;
    int controls = 0;
    int fields = 0;
};

const std::vector<KeyWalk::DialogRow>& KeyWalk::dialogRows()
{
    using G = Group;
    static const std::vector<DialogRow> table = {
        {{"class DialogProjectSettings"}, G::Windows, &KeyWalk::walkProjectSettings},
        {{"class DialogCreateProject"}, G::Windows, &KeyWalk::walkWizard},
        {{"class ExportDialog"}, G::Windows, &KeyWalk::walkExport},
        {{"class LoginPassword"}, G::Windows, &KeyWalk::walkLogin},
        {{"editor/common/shell/main_wnd_menus.cpp MainWnd::showAboutDialog: QDialog"}, G::Windows, &KeyWalk::walkAbout},
        {{"editor/common/shell/main_wnd_menus.cpp MainWnd::checkAgreement: QDialog"},
         G::Windows,
         &KeyWalk::walkAgreement},
        {{"class WelcomeDialog"}, G::Windows, &KeyWalk::walkWelcome},
        {{"class NotificationHistoryDialog"}, G::Windows, &KeyWalk::walkNotices},
        {{"class OriginPickerDialog"}, G::Windows, &KeyWalk::walkOriginPicker},
        {{"class LinkConnectorsDialog"}, G::Windows, &KeyWalk::walkLinkConnectors},
        {{"editor/curve_editor/plot_ed_widget.cpp PlotEdWidget::execKeyEditDialog: QDialog"},
         G::Windows,
         &KeyWalk::walkKeyValue},
        {{"editor/preview/editors/path_ed_key_dialog.cpp askPathKeyPosition: QDialog"},
         G::Windows,
         &KeyWalk::walkKeyPosition},
        {{"editor/preview/editors/path_generate.cpp PathEdGenerateSession::PathEdGenerateSession: QDialog"},
         G::Windows,
         &KeyWalk::walkGenerate},
        {{"editor/common/guide/sections/custom_values.cpp CustomValues::askName: QInputDialog"},
         G::Windows,
         &KeyWalk::walkCustomValueName},
        {{"editor/common/documents/project_copy.cpp Project::copyResources: QProgressDialog"},
         G::Windows,
         &KeyWalk::walkCopyProgress},

        {{"editor/common/documents/project_files.cpp Project::del: question"}, G::Questions, &KeyWalk::walkDelete},
        {{"editor/common/documents/project_steps.cpp askToOverwrite: question"}, G::Questions, &KeyWalk::walkOverwrite},
        {{"editor/common/documents/project_outside.cpp Project::approveFolder: question"},
         G::Questions,
         &KeyWalk::walkFolderOutside},
        {{"editor/common/guide/sections/termination.cpp Termination::confirmLifeChange: question"},
         G::Questions,
         &KeyWalk::walkTermination},
        {{"editor/common/project_dialogs/create_project_location.cpp CreateProjectLocation::onFolderButton: "
          "QFileDialog",
          "editor/common/project_dialogs/dialog_create_project.cpp DialogCreateProject::confirmTarget: question"},
         G::Questions,
         &KeyWalk::walkFileExists},
        {{"editor/common/project_dialogs/project_settings_export.cpp ProjectSettingsExport::confirmVersionSwitch: "
          "question"},
         G::Questions,
         &KeyWalk::walkExporterVersion},
        {{"editor/common/project_window/tree_widget_base.cpp TreeWidgetBase::askToReplace: question"},
         G::Questions,
         &KeyWalk::walkReplaceInTree},
        {{"editor/common/properties/paths/file_edit.cpp FileEdit::browse: question",
          "libs/utils/qt_ext/path_prompts.cpp askExistingFile: QFileDialog"},
         G::Questions,
         &KeyWalk::walkTexturePicker},
        {{"libs/utils/qt_ext/path_prompts.cpp askDirectoryPath: QFileDialog",
          "libs/utils/qt_ext/path_prompts.cpp askExistingFile: QFileDialog",
          "libs/utils/qt_ext/path_prompts.cpp choosePathForm: question"},
         G::Questions,
         &KeyWalk::walkPathPrompts},
        {{"editor/common/export/export_dialog.cpp ask: question",
          "editor/common/documents/project.cpp Project::askToCleanOutside: question"},
         G::Questions,
         &KeyWalk::walkExportOutside},
        {{"editor/common/documents/process_project_refresh.cpp ProcessProjectRefresh::askYes: question"},
         G::Questions,
         &KeyWalk::walkChangedOnDisk},
        {{"editor/common/shell/process_save_projects.cpp ProcessSaveProjects::askNextSettings: question",
          "editor/common/documents/process_save_projects_with_resources.cpp "
          "ProcessSaveProjectsWithResources::askSettings: question",
          "editor/common/documents/process_save_resources.cpp ProcessSaveResources::run: question",
          "editor/common/documents/project.cpp Project::offerCopiesOfUnreadableResources: question",
          "editor/common/documents/project.cpp Project::tellRestoredCopies: question",
          "editor/common/documents/project.cpp Project::afterOpening: question",
          "editor/common/documents/process_project_refresh.cpp ProcessProjectRefresh::askToKeep: question",
          "editor/common/documents/project_refresh.cpp Project::checkProjectFile: question"},
         G::Questions,
         &KeyWalk::walkClosingAndOpening},
        {{"editor/common/documents/project_folder_gone.cpp Project::askGoneQuestion: question",
          "editor/common/documents/project_folder_gone.cpp Project::saveCopiesElsewhere: QFileDialog"},
         G::Questions,
         &KeyWalk::walkFolderGone},
        {{"editor/common/documents/project_scan.cpp Project::settleGoneFile: question",
          "editor/common/documents/project_history.cpp Project::askToWriteRemovedProjectFile: question",
          "editor/common/documents/project_refresh.cpp Project::settleRenamedProjectFile: question"},
         G::Questions,
         &KeyWalk::walkGoneFiles},

        {{"editor/common/shell/main_wnd_menus.cpp MainWnd::showOpenProjectDialog: QFileDialog"},
         G::Pickers,
         &KeyWalk::walkOpenProjectPicker},
        {{"editor/common/widgets/text_edit.cpp TextEdit::textColor: QColorDialog",
          "editor/curve_editor/plot_ed_states.cpp Idle::pickColor: QColorDialog",
          "editor/preview/window/editors/view_ed.cpp ViewEd::onToolbarBackColor: QColorDialog",
          "libs/property_browser/qtcoloreditwidget.cpp QtColorEditWidget::buttonClicked: QColorDialog",
          "editor/common/guide/values/value_color.cpp ColorSwatch::runDialog: QColorDialog"},
         G::Pickers,
         &KeyWalk::walkColourPickers},
        {{"libs/property_browser/qtfonteditwidget.cpp QtFontEditWidget::buttonClicked: QFontDialog"},
         G::Pickers,
         &KeyWalk::walkFontPicker},
        {{"libs/utils/qt_ext/path_prompts.cpp askExistingFile: QFileDialog"},
         G::Pickers,
         &KeyWalk::walkPictureLoader},
    };
    return table;
}

// The docks, each brought up by its key: a case of its own each, far from the time-out.
class KeyWalkDock : public KeyWalk, public ::testing::WithParamInterface<size_t> {
public:
    // The dock's title without its mnemonic and spaces.
    static std::string nameOf(const ::testing::TestParamInfo<size_t>& info)
    {
        std::string name;
        for (const char c : std::string(Ple::ToolDocks[info.param].text)) {
            if (std::isalnum(static_cast<unsigned char>(c))) {
                name += c;
            }
        }
        return name;
    }
};

TEST_P(KeyWalkDock, EveryControlIsNamedShowsTheFocusTakesTypingAndKeepsItsKeys)
{
    ASSERT_NO_FATAL_FAILURE(addCurvesBlock());
    walkDock(Ple::ToolDocks[GetParam()]);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(faults.join("\n").toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(KeyWalk, KeyWalkDock, ::testing::Range<size_t>(0, std::size(Ple::ToolDocks)),
                         &KeyWalkDock::nameOf);

// The tab bars of docks that share a place, and the main window's shortcuts; the docks' cases
// together walk every dock's controls.
TEST_F(KeyWalk, EveryDockTabBarIsNamedShowsTheFocusAndKeepsItsKeysAndTheWindowsKeysAreOneActionEach)
{
    ASSERT_NO_FATAL_FAILURE(addCurvesBlock());
    walk(QStringLiteral("Dock tabs"), wnd.get(), Expect{},
         [this](QWidget* w) { return qobject_cast<QTabBar*>(w) && w->parentWidget() == wnd.get(); });
    scanShortcuts(QStringLiteral("Main window"), wnd.get());
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(faults.join("\n").toStdString(), "");

    // What the docks' cases walk, each dock brought up by its key.
    int docks = 0;
    for (const Ple::ToolDock& entry : Ple::ToolDocks) {
        if (Ple::DockWidget* dock = showDock(entry)) {
            ++docks;
            for (const QPointer<QWidget>& control : controlsUnder(dock, shownIn(dock))) {
                ++controls;
                fields += fieldOf(control) != Field::None;
            }
        }
    }
    EXPECT_EQ(docks, static_cast<int>(std::size(Ple::ToolDocks)));
    EXPECT_GT(controls, 150);
    EXPECT_GT(fields, 10);
}

// The tool bars of the main window with every dock, and of the editors the preview shows for a
// block (the painted area's, the path's) and the Graph Editor's for a curves block: every action is
// in a menu or has a key, and every More actions takes the focus.
TEST_F(KeyWalk, EveryToolBarActionIsInAMenuOrHasAKey)
{
    QStringList found;
    int actions = 0;
    const auto scan = [&](const QString& shown) {
        const WidgetTesting::ToolBarScan bars = WidgetTesting::scanToolBars(wnd.get());
        actions += bars.actions;
        for (const QString& line : bars.faults) {
            found << shown + QStringLiteral(": ") + line;
        }
    };
    scan(QStringLiteral("The window"));
    const auto select = [&](const QString& shown, size_t preset, const std::function<bool(Plm::Block&)>& isKind) {
        ASSERT_TRUE(palette()->insertIntoScheme(*Ple::Br::palettePresets().at(preset)));
        processEvents();
        for (Plm::Block& block : emitter().allBlocks()) {
            if (isKind(block)) {
                clickBlock(block.id());
                break;
            }
        }
        scan(shown);
    };
    select(QStringLiteral("A curves block"), EditorTesting::paletteEntryOf<Plm::BlockFuncCurves>(),
           [](Plm::Block& block) { return dynamic_cast<Plm::BlockFuncCurves*>(&block) != nullptr; });
    select(QStringLiteral("A painted area"), EditorTesting::paletteEntryOf<Plm::BlockFuncArea>(),
           [](Plm::Block& block) { return dynamic_cast<Plm::BlockFuncArea*>(&block) != nullptr; });
    select(QStringLiteral("A path"), EditorTesting::paletteEntryOf<Plm::BlockFuncPath>(),
           [](Plm::Block& block) { return dynamic_cast<Plm::BlockFuncPath*>(&block) != nullptr; });
    EXPECT_GT(actions, 60);
    EXPECT_EQ(found.join("\n").toStdString(), "");
}

// Every dialog and question the program's sources show has its row, and every row its dialog: a
// dialog added without a row fails here, and so does a row left over.
TEST(DialogSites, EveryDialogAndQuestionOfTheProgramHasItsRow)
{
    std::set<std::string> rowed;
    for (const KeyWalk::DialogRow& row : KeyWalk::dialogRows()) {
        rowed.insert(row.sites.begin(), row.sites.end());
    }
    std::set<std::string> listed;
    QStringList faults;
    for (const DialogSite& site : WidgetTesting::programDialogSites()) {
        listed.insert(site.key);
        if (rowed.count(site.key) == 0) {
            faults << QString::fromStdString(site.where + ": " + site.key + ": no row of the key walk");
        }
    }
    for (const std::string& key : rowed) {
        if (listed.count(key) == 0) {
            faults << QString::fromStdString(key + ": a row of a dialog the program no longer shows");
        }
    }
    EXPECT_GT(listed.size(), 40u);
    EXPECT_EQ(faults.join("\n").toStdString(), "");
}

// Every dialog class compiled into the running program has its row, whatever its sources spell: the
// program's own symbols name them (the telling path's box is the rows of its questions).
TEST(DialogSites, EveryDialogClassOfTheRunningProgramHasItsRow)
{
    std::set<std::string> rowed;
    for (const KeyWalk::DialogRow& row : KeyWalk::dialogRows()) {
        rowed.insert(row.sites.begin(), row.sites.end());
    }
    QStringList faults;
    const std::vector<std::string> classes = QtExtTesting::dialogClassesOfThisProgram();
    for (const std::string& qualified : classes) {
        if (qualified != "QtExt::(anonymous namespace)::TellingBox"
            && rowed.count("class " + QtExtTesting::lastPartOf(qualified)) == 0) {
            faults << QString::fromStdString(qualified + ": a dialog class of the program without a row of the key walk");
        }
    }
    EXPECT_GT(classes.size(), 5u);
    EXPECT_EQ(faults.join("\n").toStdString(), "");
}

// The program's windows: its dialogs, each shown as the program shows it.
TEST_F(KeyWalk, EveryControlOfEveryDialogIsNamedShowsTheFocusTakesTypingAndKeepsItsKeys)
{
    walkRows(Group::Windows);
    EXPECT_GT(controls, 150);
    EXPECT_GT(fields, 60);
    EXPECT_EQ(faults.join("\n").toStdString(), "");
}

// Every question, asked as the program asks it.
TEST_F(KeyWalk, EveryQuestionIsTitledNamedAndAnsweredByKeys)
{
    walkRows(Group::Questions);
    EXPECT_EQ(faults.join("\n").toStdString(), "");
}

// Qt's pickers of files, colours and fonts, as the program opens them.
TEST_F(KeyWalk, EveryPickerIsWalkedByKeys)
{
    walkRows(Group::Pickers);
    EXPECT_EQ(faults.join("\n").toStdString(), "");
}

// ---- By real keys ----
// Keys pressed through the X server as a keyboard sends them, each modifier down and up on its own,
// on an accessibility bus where a screen reader listens to the keys (Qt's bridge then holds each key
// back and hands it on once the reader has seen it).

// A screen reader's ears: it listens to every key and lets each go on, and reads each focus it
// hears (a call back into the program while the program waits for its answer about a key).
constexpr const char* ReaderOfKeys = R"(
import json
import sys
import dbus
import pyatspi

program = int(sys.argv[1])
session = dbus.SessionBus()
status = dbus.Interface(session.get_object("org.a11y.Bus", "/org/a11y/bus"), "org.freedesktop.DBus.Properties")
status.Set("org.a11y.Status", "IsEnabled", True)

def on_key(event):
    return False

def on_focus(event):
    try:
        if event.detail1 == 1 and event.host_application.get_process_id() == program:
            print(json.dumps({"type": "focus", "role": event.source.getRoleName(), "name": event.source.name}), flush=True)
    except Exception as error:
        print(json.dumps({"type": "error", "error": str(error)}), flush=True)

pyatspi.Registry.registerKeystrokeListener(on_key, mask=pyatspi.allModifiers(),
                                           kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT))
pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
print(json.dumps({"type": "listening"}), flush=True)
pyatspi.Registry.start()
)";

// Sees the keys a screen reader's bridge hands on once the reader has seen them: the key events
// that reach the program's widgets from the program itself rather than from the window system.
class HandedOnKeys : public QObject {
public:
    explicit HandedOnKeys(Qt::Key key)
        : key_(key)
    {
        qApp->installEventFilter(this);
    }
    ~HandedOnKeys() override { qApp->removeEventFilter(this); }
    HandedOnKeys(const HandedOnKeys&) = delete;
    HandedOnKeys& operator=(const HandedOnKeys&) = delete;

    // Until the key's release has been handed on the count of times (within the hang guard).
    bool waitForReleases(int count)
    {
        return QTest::qWaitFor([this, count] { return releases_ >= count; }, utils::testing::HangGuardMs);
    }
    int releases() const { return releases_; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Handed on to the widget that had the focus, and on up its parents: counted at the
        // first (a parent of the widget that saw it last is the same event going up).
        if (event->type() == QEvent::KeyRelease && !event->spontaneous() && watched->isWidgetType()
            && static_cast<QKeyEvent*>(event)->key() == key_) {
            auto* widget = static_cast<QWidget*>(watched);
            if (event != last_ || !lastReceiver_ || !widget->isAncestorOf(lastReceiver_)) {
                ++releases_;
            }
            last_ = event;
            lastReceiver_ = widget;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Qt::Key key_;
    const QEvent* last_ = nullptr;
    QPointer<QWidget> lastReceiver_;
    int releases_ = 0;
};

// The keys and shortcuts the program saw, in order, each where it went and whether it came from
// the window system (or from a screen reader's bridge), told where a key test fails.
class KeyLog : public QObject {
public:
    KeyLog() { qApp->installEventFilter(this); }
    ~KeyLog() override { qApp->removeEventFilter(this); }
    KeyLog(const KeyLog&) = delete;
    KeyLog& operator=(const KeyLog&) = delete;

    QString text() const
    {
        const QWidget* focus = QApplication::focusWidget();
        return trail_.join(QStringLiteral("\n")) + QStringLiteral("\nfocus: ")
               + (focus ? QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char(' ') + focus->objectName()
                        : QStringLiteral("none"));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride
            || type == QEvent::Shortcut) {
            // Each event once, at the first object it reaches.
            if (event != last_) {
                last_ = event;
                QString key;
                if (type == QEvent::Shortcut) {
                    key = static_cast<QShortcutEvent*>(event)->key().toString();
                } else {
                    const auto* press = static_cast<QKeyEvent*>(event);
                    key = QKeySequence(press->keyCombination()).toString();
                }
                trail_ << QStringLiteral("%1 %2 %3 to %4 %5")
                              .arg(QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(type)), key,
                                   event->spontaneous() ? QStringLiteral("(window system)") : QStringLiteral("(handed on)"),
                                   QString::fromLatin1(watched->metaObject()->className()), watched->objectName());
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QStringList trail_;
    const QEvent* last_ = nullptr;
};

// Alt and a digit, Alt down, the digit down and up, Alt up: the focus goes into the dock and stays
// there, and the menu bar takes no Alt of the dock's key, however late a screen reader hands it on.
TEST_F(KeyWalk, AltAndADigitPutTheFocusInItsDockNeverInTheMenuBar)
{
    if (!QtExtTesting::onAccessibilityBus()) {
        QtExtTesting::runCurrentTestOnAccessibilityBus();
        return;
    }
    QtExtTesting::BusClient reader(ReaderOfKeys);
    ASSERT_TRUE(reader.listening()) << "the reader started";
    EditorTesting::RealKeys keys;
    ASSERT_EQ(keys.fault().toStdString(), "");
    HandedOnKeys handedOn(Qt::Key_Alt);
    int taps = 0;
    // The reader's answers come late or early by its own work: each key a few times over.
    constexpr int Rounds = 3;
    for (int round = 0; round < Rounds; ++round) {
        for (const Ple::ToolDock& entry : Ple::ToolDocks) {
            const QString row = Ple::dockTitle(entry.id);
            SCOPED_TRACE(row.toStdString());
            activate(wnd.get());
            ASSERT_TRUE(keys.tap(Qt::Key(entry.key), Qt::AltModifier));
            ASSERT_TRUE(handedOn.waitForReleases(++taps)) << "the reader's bridge handed Alt on";
            processEvents();
            QWidget* focus = QApplication::focusWidget();
            Ple::DockWidget* dock = wnd->keyboard()->focusedDock();
            EXPECT_TRUE(dock
                        && (entry.id == Ple::DockId::Project ? dock->objectName().endsWith(QStringLiteral(".cvproj"))
                                                             : dock->objectName() == Ple::dockObjectName(entry.id)))
                << "the focus is in " << (focus ? describe(focus).toStdString() : "nothing");
            EXPECT_EQ(qobject_cast<QMenuBar*>(focus), nullptr) << "the menu bar took the focus";
            EXPECT_EQ(wnd->menuBar()->activeAction(), nullptr) << "a menu title is highlighted";
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu opened";
        }
    }
}

// Taps the key; on an accessibility bus, until the bridge has handed the key on to the program
// (it holds every key until the bus's registry has seen it), so that the key has acted when this
// returns.
bool tapActed(EditorTesting::RealKeys& keys, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (!QtExtTesting::onAccessibilityBus()) {
        return keys.tap(key, modifiers);
    }
    // The last release of a tap is its modifier's.
    const Qt::Key last = modifiers & Qt::AltModifier       ? Qt::Key_Alt
                         : modifiers & Qt::ControlModifier ? Qt::Key_Control
                         : modifiers & Qt::ShiftModifier   ? Qt::Key_Shift
                                                           : key;
    HandedOnKeys handedOn(last);
    return keys.tap(key, modifiers) && handedOn.waitForReleases(1);
}

// A Tab walk by real keys from where the focus is: Tab until the focus comes back, then Shift+Tab
// as many times. Each stop must be a control of the window that takes the focus, every control of
// the root that Tab should reach must be reached once, within a page in reading order, and
// Shift+Tab must go back the same way.
class TabWalk {
public:
    TabWalk(EditorTesting::RealKeys& keys, QWidget& window)
        : keys_(keys)
        , window_(window)
    {
    }

    QStringList faults;
    QList<QPointer<QWidget>> stops;
    // What the reader heard wrong, a line a stop, each naming the control (not the walk: a control
    // of the window is heard alike in every walk round it).
    QStringList heardFaults;

    // Each stop Tab reaches is also heard by the reader: the focus it hears last must be on the
    // stop, with a role that fits the control and the name it shows (heardFault).
    void hear(QtExtTesting::FocusEars& ears) { ears_ = &ears; }

    // The controls of the root that take the focus by Tab and show.
    static QList<QWidget*> tabStopsOf(QWidget& root)
    {
        QList<QWidget*> found;
        for (QWidget* w : root.findChildren<QWidget*>()) {
            // Of a group of exclusive radio buttons Tab reaches the checked one; the arrows go on.
            auto* radio = qobject_cast<QRadioButton*>(w);
            if (takesFocus(w) && (w->focusPolicy() & Qt::TabFocus) && w->window() == root.window()
                && w->isVisibleTo(root.window()) && !(radio && radio->autoExclusive() && !radio->isChecked())) {
                found << w;
            }
        }
        return found;
    }

    void walk(const QString& row, QWidget& root, int bound)
    {
        QWidget* start = QApplication::focusWidget();
        if (!start || start->window() != &window_) {
            faults << row + QStringLiteral(": the focus is not in the window to start from");
            return;
        }
        stops = {start};
        if (ears_) {
            // What was heard before the walk is no stop of it.
            static_cast<void>(ears_->focusSince());
        }
        for (int i = 0; i < bound; ++i) {
            if (!tapActed(keys_, Qt::Key_Tab)) {
                faults << row + QStringLiteral(": Tab never reached the program");
                return;
            }
            QWidget* now = QApplication::focusWidget();
            if (!now || now->window() != &window_) {
                faults << row + QStringLiteral(": Tab left the window for %1").arg(now ? describe(now) : QStringLiteral("nothing"));
                return;
            }
            if (!takesFocus(now) || qobject_cast<QMenuBar*>(now)) {
                faults << row + QStringLiteral(": Tab stopped on %1, which is no control").arg(describe(now));
            }
            if (ears_) {
                const QString fault = heardFault(*now, ears_->focusSince());
                if (!fault.isEmpty()) {
                    heardFaults << fault;
                }
                if (ears_->lost) {
                    return;
                }
            }
            if (now == start) {
                break;
            }
            stops << now;
        }
        if (QApplication::focusWidget() != start) {
            faults << row + QStringLiteral(": Tab never came back after %1 stops").arg(stops.size());
        }
        for (QWidget* control : tabStopsOf(root)) {
            const qsizetype times = stops.count(control);
            if (times != 1) {
                faults << row + QStringLiteral(": %1 reached by Tab %2 times").arg(describe(control)).arg(times);
            }
        }
        checkReadingOrder(row);
        checkArrows(row);
        // Back by Shift+Tab, stop by stop.
        for (qsizetype i = stops.size(); i > 0; --i) {
            static_cast<void>(tapActed(keys_, Qt::Key_Backtab));
            QWidget* expected = stops[(i - 1 + stops.size()) % stops.size()];
            QWidget* now = QApplication::focusWidget();
            if (now != expected) {
                faults << row + QStringLiteral(": Shift+Tab went to %1, not back to %2")
                                    .arg(now ? describe(now) : QStringLiteral("nothing"),
                                         expected ? describe(expected) : QStringLiteral("-"));
                return;
            }
        }
    }

private:
    // What the reader heard of the focus on the stop, as a fault naming the stop; empty when it
    // heard the stop last, by a role that fits it and by what the screen shows for it.
    QString heardFault(QWidget& stop, const QList<QJsonObject>& heard) const
    {
        if (ears_->lost) {
            return QStringLiteral("the reader never heard the program after %1").arg(describe(&stop));
        }
        if (heard.isEmpty()) {
            return QStringLiteral("the reader heard nothing of %1").arg(describe(&stop));
        }
        const QJsonObject& last = heard.back();
        const QString role = last["role"].toString();
        const QString name = last["name"].toString();
        QStringList labels;
        for (const QJsonValue& label : last["labels"].toArray()) {
            labels << label.toString();
        }
        const QString said = QStringLiteral("%1 \"%2\"%3")
                                 .arg(role, name,
                                      labels.isEmpty() ? QString()
                                                       : QStringLiteral(" labelled \"%1\"").arg(labels.join(QLatin1Char(' '))));
        if (last["type"].toString() == QStringLiteral("error")) {
            return QStringLiteral("the reader failed on %1: %2").arg(describe(&stop), last["error"].toString());
        }
        const QJsonArray box = last["box"].toArray();
        const QRect place = box.size() == 4 ? QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt()) : QRect();
        if (!placeOf(&stop).adjusted(-1, -1, 1, 1).contains(place)) {
            return QStringLiteral("the reader heard %1 at (%2, %3, %4x%5), not %6 where it shows")
                .arg(said)
                .arg(place.x())
                .arg(place.y())
                .arg(place.width())
                .arg(place.height())
                .arg(describe(&stop));
        }
        const Heard expected = heardOf(stop);
        if (expected.anyRoleBut.isEmpty() ? !expected.roles.contains(role) : expected.anyRoleBut.contains(role)) {
            return QStringLiteral("the reader heard %1 as %2, which is no role of it (%3)")
                .arg(describe(&stop), said,
                     expected.anyRoleBut.isEmpty() ? expected.roles.join(QStringLiteral(", "))
                                                   : QStringLiteral("any but ") + expected.anyRoleBut.join(QStringLiteral(", ")));
        }
        if (name.trimmed().isEmpty()) {
            return QStringLiteral("the reader heard %1 with no name").arg(describe(&stop));
        }
        const bool named = expected.nameWithin
                               ? QStringLiteral(" %1 ").arg(name.toLower()).contains(QStringLiteral(" %1 ").arg(expected.name.toLower()))
                               : name == expected.name;
        if (!expected.name.isNull() && !named) {
            return QStringLiteral("the reader heard %1 as %2, not by the %3 \"%4\"")
                .arg(describe(&stop), said, expected.nameFrom, expected.name);
        }
        if (!expected.label.isNull() && !labels.contains(expected.label)) {
            return QStringLiteral("the reader heard %1 as %2, not labelled by the %3 \"%4\"")
                .arg(describe(&stop), said, expected.labelFrom, expected.label);
        }
        // A field or button that shows no text of its own is known on the screen by the title of
        // the group it lies in, which its name says.
        if (const QString title = groupTitleOf(stop); expected.name.isNull() && expected.label.isNull() && !title.isEmpty()
                                                        && !name.toLower().contains(title.toLower())) {
            return QStringLiteral("the reader heard %1 as %2, which does not say the title \"%3\" it shows under")
                .arg(describe(&stop), said, title);
        }
        return {};
    }

    // The title of the nearest titled group around a control that is no group itself.
    static QString groupTitleOf(QWidget& control)
    {
        if (qobject_cast<QGroupBox*>(&control)) {
            return {};
        }
        for (QWidget* p = control.parentWidget(); p && p != control.window(); p = p->parentWidget()) {
            if (auto* group = qobject_cast<QGroupBox*>(p); group && !spoken(group->title()).isEmpty()) {
                return spoken(group->title());
            }
        }
        return {};
    }

    // What a reader should hear of a control: the roles that fit it, and its name and label as
    // the screen shows them (null where the screen shows none of its own).
    struct Heard {
        QStringList roles;
        // Where any role but these fits (a control of the program's own).
        QStringList anyRoleBut;
        QString name;
        QString nameFrom;
        // The name holds the text among other words (a button saying more of what it does).
        bool nameWithin = false;
        QString label;
        QString labelFrom;
    };

    // A label's text as a reader says it: without its mark and its closing colon.
    static QString spoken(const QString& text)
    {
        QString shown = QtExt::shownText(text).trimmed();
        if (shown.endsWith(QLatin1Char(':'))) {
            shown.chop(1);
        }
        return shown.trimmed();
    }

    // The label of a control: the label whose buddy it is, or its row's in a form.
    static QLabel* labelOf(QWidget& control)
    {
        for (QLabel* label : control.window()->findChildren<QLabel*>()) {
            if (label->buddy() == &control && label->isVisible()) {
                return label;
            }
        }
        for (QWidget* p = control.parentWidget(); p; p = p->parentWidget()) {
            for (QFormLayout* form : p->findChildren<QFormLayout*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (auto* label = qobject_cast<QLabel*>(form->labelForField(&control)); label && label->isVisible()) {
                    return label;
                }
            }
            if (p->layout()) {
                if (auto* form = qobject_cast<QFormLayout*>(p->layout())) {
                    if (auto* label = qobject_cast<QLabel*>(form->labelForField(&control)); label && label->isVisible()) {
                        return label;
                    }
                }
            }
        }
        return nullptr;
    }

    static Heard heardOf(QWidget& stop)
    {
        Heard heard;
        QLabel* label = labelOf(stop);
        if (auto* box = qobject_cast<QComboBox*>(&stop)) {
            heard.roles = {QStringLiteral("combo box")};
            heard.name = box->isEditable() && box->lineEdit() ? box->lineEdit()->text() : box->currentText();
            heard.nameFrom = QStringLiteral("value it shows");
            if (label) {
                heard.label = spoken(label->text());
                heard.labelFrom = QStringLiteral("label");
            }
            return heard;
        }
        if (auto* bar = qobject_cast<QTabBar*>(&stop)) {
            heard.roles = {QStringLiteral("page tab")};
            if (bar->currentIndex() >= 0) {
                heard.name = QtExt::shownText(bar->tabText(bar->currentIndex()));
                heard.nameFrom = QStringLiteral("current tab's text");
            }
            return heard;
        }
        if (auto* group = qobject_cast<QGroupBox*>(&stop)) {
            // By its check, or, a box that folds, as a button.
            heard.roles = group->isCheckable() ? QStringList{QStringLiteral("check box")}
                                               : QStringList{QStringLiteral("push button"), QStringLiteral("toggle button")};
            heard.name = spoken(group->title());
            heard.nameFrom = QStringLiteral("title it shows");
            return heard;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(&stop)) {
            if (qobject_cast<QCheckBox*>(button)) {
                heard.roles = {QStringLiteral("check box")};
            } else if (qobject_cast<QRadioButton*>(button)) {
                heard.roles = {QStringLiteral("radio button")};
            } else if (button->isCheckable()) {
                heard.roles = {QStringLiteral("toggle button"), QStringLiteral("check box"), QStringLiteral("push button")};
            } else {
                heard.roles = {QStringLiteral("push button"), QStringLiteral("push button menu")};
            }
            const QString text = spoken(button->text());
            const auto* tool = qobject_cast<QToolButton*>(button);
            const Qt::ToolButtonStyle style =
                tool ? (tool->toolButtonStyle() == Qt::ToolButtonFollowStyle
                            ? Qt::ToolButtonStyle(tool->style()->styleHint(QStyle::SH_ToolButtonStyle, nullptr, tool))
                            : tool->toolButtonStyle())
                     : Qt::ToolButtonTextOnly;
            const bool shown = style != Qt::ToolButtonIconOnly || button->icon().isNull();
            if (shown && WidgetTesting::namelessReason(text).isEmpty()) {
                // A check box is heard by its text; a button may say more of what it does.
                heard.name = text;
                heard.nameFrom = QStringLiteral("text it shows");
                heard.nameWithin = !qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button);
            }
            return heard;
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(&stop)) {
            // Heard at its current item, by the item's text.
            if (const QModelIndex current = view->currentIndex(); current.isValid()) {
                heard.roles = {QStringLiteral("table cell"), QStringLiteral("tree item"), QStringLiteral("list item")};
                const QString text = current.data(Qt::DisplayRole).toString().trimmed();
                if (!text.isEmpty()) {
                    heard.name = text;
                    heard.nameFrom = QStringLiteral("current item's text");
                    heard.nameWithin = true;
                }
                return heard;
            }
            heard.roles = {QStringLiteral("tree table"), QStringLiteral("tree"), QStringLiteral("list"), QStringLiteral("table")};
            return heard;
        }
        if (qobject_cast<QAbstractSpinBox*>(&stop)) {
            heard.roles = {QStringLiteral("spin button")};
        } else if (auto* line = qobject_cast<QLineEdit*>(&stop)) {
            heard.roles = {line->echoMode() == QLineEdit::Normal ? QStringLiteral("text") : QStringLiteral("password text")};
        } else if (qobject_cast<QTextEdit*>(&stop) || qobject_cast<QPlainTextEdit*>(&stop)) {
            heard.roles = {QStringLiteral("text")};
        } else {
            // A control of the program's own: any role that says what it is, never a mere filler;
            // heard at the part of it that holds the focus (a block, a curve's key), where its
            // interface has one.
            heard.anyRoleBut = {QStringLiteral("filler"), QStringLiteral("unknown"), QStringLiteral("invalid"),
                                QStringLiteral("redundant object"), QStringLiteral("panel")};
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&stop);
            QAccessibleInterface* part = iface ? iface->focusChild() : nullptr;
            if (part && part != iface && !(part->object() && part->object()->isWidgetType())
                && !part->text(QAccessible::Name).isEmpty()) {
                heard.name = part->text(QAccessible::Name);
                heard.nameFrom = QStringLiteral("part that holds the focus");
                return heard;
            }
        }
        if (label) {
            heard.name = spoken(label->text());
            heard.nameFrom = QStringLiteral("label");
        }
        return heard;
    }

    // The page a control lies on: the current page of a tab widget or stack around it, else the
    // window.
    static QWidget* pageOf(QWidget* w)
    {
        for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
            if ((p->parentWidget() && qobject_cast<QStackedWidget*>(p->parentWidget())) || qobject_cast<QDockWidget*>(p)) {
                return p;
            }
        }
        return w ? w->window() : nullptr;
    }

    static QRect placeOf(QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

    // An arrow on a check box leaves the focus on it or moves it within its page, never to the
    // dialog's buttons or another page.
    void checkArrows(const QString& row)
    {
        QWidget* back = QApplication::focusWidget();
        for (const QPointer<QWidget>& stop : stops) {
            auto* box = qobject_cast<QCheckBox*>(stop.data());
            if (!box) {
                continue;
            }
            for (const Qt::Key arrow : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left}) {
                box->setFocus(Qt::TabFocusReason);
                static_cast<void>(tapActed(keys_, arrow));
                QWidget* now = QApplication::focusWidget();
                const bool buttons = now && now->parentWidget() && qobject_cast<QDialogButtonBox*>(now->parentWidget());
                if (!now || pageOf(now) != pageOf(box) || buttons) {
                    faults << row + QStringLiteral(": %1 on %2 took the focus to %3")
                                        .arg(QKeySequence(arrow).toString(), describe(box),
                                             now ? describe(now) : QStringLiteral("nothing"));
                }
            }
        }
        if (back) {
            back->setFocus(Qt::OtherFocusReason);
        }
    }

    // Within one page, the next stop never lies wholly above the one before, nor left of it on its
    // row.
    void checkReadingOrder(const QString& row)
    {
        for (qsizetype i = 1; i < stops.size(); ++i) {
            QWidget* from = stops[i - 1];
            QWidget* to = stops[i];
            if (!from || !to || pageOf(from) != pageOf(to) || pageOf(to) == to->window()) {
                continue;
            }
            const QRect a = placeOf(from);
            const QRect b = placeOf(to);
            const bool above = b.bottom() < a.top();
            const bool sameRow = b.top() <= a.bottom() && a.top() <= b.bottom();
            if (above || (sameRow && b.right() < a.left())) {
                faults << row + QStringLiteral(": Tab from %1 went back to %2, before it in reading order")
                                    .arg(describe(from), describe(to));
            }
        }
    }

    EditorTesting::RealKeys& keys_;
    QWidget& window_;
    QtExtTesting::FocusEars* ears_ = nullptr;
};

// Walks every page of the settings by Tab, from the page list (heard by the ears, where given);
// the faults.
QStringList walkSettingsPages(EditorTesting::RealKeys& keys, Ple::DialogProjectSettings& settings,
                              QtExtTesting::FocusEars* ears)
{
    auto* tabs = settings.findChild<QTabWidget*>();
    EXPECT_NE(tabs, nullptr);
    QStringList faults;
    for (int page = 0; tabs && page < tabs->count(); ++page) {
        const QString row = "Settings/" + tabs->tabText(page);
        SCOPED_TRACE(row.toStdString());
        tabs->tabBar()->setFocus(Qt::OtherFocusReason);
        if (page > 0) {
            EXPECT_TRUE(tapActed(keys, Qt::Key_Right));
        }
        EXPECT_EQ(tabs->currentIndex(), page) << "the arrow shows the next page";
        if (tabs->currentIndex() != page) {
            break;
        }
        TabWalk walk(keys, settings);
        if (ears) {
            walk.hear(*ears);
        }
        walk.walk(row, *tabs->currentWidget(), 200);
        faults += walk.faults;
        for (const QString& fault : walk.heardFaults) {
            faults << row + QStringLiteral(": ") + fault;
        }
        EXPECT_GT(walk.stops.size(), 4) << "the page's controls, the tab list, OK and Cancel";
    }
    return faults;
}

// The settings' pages by Tab alone, from where the dialog opens: each page's controls in reading
// order between the page's tab list and OK and Cancel, Shift+Tab back the same way; Ctrl+Tab shows
// the next page.
TEST_F(KeyWalk, TabWalksEveryPageOfTheSettingsInReadingOrder)
{
    EditorTesting::RealKeys keys;
    ASSERT_EQ(keys.fault().toStdString(), "");
    Ple::DialogProjectSettings settings(project(), wnd.get());
    settings.show();
    activate(&settings);
    EXPECT_EQ(walkSettingsPages(keys, settings, nullptr).join("\n").toStdString(), "");
}

// The same walk while a screen reader listens: at every stop it hears the focus land on the
// control, by a role that fits it and by what the screen shows for it (its text, its label, a
// combo box's value labelled by its label).
TEST_F(KeyWalk, TabWalksEveryPageOfTheSettingsAsAScreenReaderHearsIt)
{
    if (!QtExtTesting::goOnOnAccessibilityBus()) {
        return;
    }
    EditorTesting::RealKeys keys;
    ASSERT_EQ(keys.fault().toStdString(), "");
    Ple::DialogProjectSettings settings(project(), wnd.get());
    settings.show();
    activate(&settings);
    QtExtTesting::FocusEars ears(settings);
    ASSERT_TRUE(ears.listening()) << "the reader heard the program";
    EXPECT_EQ(walkSettingsPages(keys, settings, &ears).join("\n").toStdString(), "");
}

// Shows every dock once and then the notices so far in the menu bar's status field, where each
// goes once its pop-up fades: a field that appeared in the midst of a walk would be a stop the walk
// had not counted.
void settleDocksAndNotices(EditorTesting::RealKeys& keys, Ple::MainWnd& window)
{
    for (const Ple::ToolDock& entry : Ple::ToolDocks) {
        EXPECT_TRUE(tapActed(keys, Qt::Key(entry.key), Qt::AltModifier));
    }
    QCoreApplication::processEvents();
    if (Ple::NotificationStatusWidget* status = window.notificationStatus()) {
        status->onPopupClosing();
    }
    QCoreApplication::processEvents();
}

// Walks every dock by Tab, from where its key puts the focus (heard by the ears, where given); the
// faults.
QStringList walkDocks(EditorTesting::RealKeys& keys, Ple::MainWnd& window, void (*activate)(QWidget*),
                      QtExtTesting::FocusEars* ears)
{
    QStringList faults;
    QSet<QString> heardBefore;
    for (const Ple::ToolDock& entry : Ple::ToolDocks) {
        const QString row = Ple::dockTitle(entry.id);
        SCOPED_TRACE(row.toStdString());
        activate(&window);
        EXPECT_TRUE(tapActed(keys, Qt::Key(entry.key), Qt::AltModifier));
        Ple::DockWidget* dock = window.keyboard()->focusedDock();
        if (!dock) {
            faults << row + QStringLiteral(": the dock's key put the focus in it");
            continue;
        }
        TabWalk walk(keys, window);
        if (ears) {
            walk.hear(*ears);
        }
        walk.walk(row, *dock, 300);
        faults += walk.faults;
        for (const QString& fault : walk.heardFaults) {
            if (!heardBefore.contains(fault)) {
                heardBefore.insert(fault);
                faults << row + QStringLiteral(": ") + fault;
            }
        }
        EXPECT_GT(std::count_if(walk.stops.begin(), walk.stops.end(),
                                [dock](const QPointer<QWidget>& stop) { return stop && dock->isAncestorOf(stop); }),
                  0);
    }
    return faults;
}

// Every dock by Tab alone, from where its key puts the focus: each control of the dock once, in
// reading order within the dock, round the window back to where it started, Shift+Tab back the
// same way.
TEST_F(KeyWalk, TabWalksEveryDockInReadingOrder)
{
    // A block with curves gives the Graph Editor its keys and the Guide its sections.
    ASSERT_TRUE(palette()->insertIntoScheme(
        *Ple::Br::palettePresets().at(EditorTesting::paletteEntryOf<Plm::BlockFuncCurves>())));
    EditorTesting::RealKeys keys;
    ASSERT_EQ(keys.fault().toStdString(), "");
    activate(wnd.get());
    settleDocksAndNotices(keys, *wnd);
    EXPECT_EQ(walkDocks(keys, *wnd, &activate, nullptr).join("\n").toStdString(), "");
}

// The same walk while a screen reader listens: at every stop it hears the focus land on the
// control (a view's current item, a tab bar's current tab), by a role that fits it and by what the
// screen shows for it.
TEST_F(KeyWalk, TabWalksEveryDockAsAScreenReaderHearsIt)
{
    if (!QtExtTesting::goOnOnAccessibilityBus()) {
        return;
    }
    ASSERT_TRUE(palette()->insertIntoScheme(
        *Ple::Br::palettePresets().at(EditorTesting::paletteEntryOf<Plm::BlockFuncCurves>())));
    EditorTesting::RealKeys keys;
    ASSERT_EQ(keys.fault().toStdString(), "");
    activate(wnd.get());
    // Heard before the first key: the bridge, which may come up late, holds every key it is up for.
    QtExtTesting::FocusEars ears(*wnd);
    ASSERT_TRUE(ears.listening()) << "the reader heard the program";
    settleDocksAndNotices(keys, *wnd);
    EXPECT_EQ(walkDocks(keys, *wnd, &activate, &ears).join("\n").toStdString(), "");
}

// A screen reader's ears for what it says: each focus the program's controls take, and each new
// name or current item of the control it last heard take the focus (what came before that focus
// is not said).
constexpr const char* ReaderOfFocus = R"(
locus = [None]

def on_event(event):
    try:
        if not ours(event):
            return
        if event.type.startswith("object:state-changed:focused"):
            if event.detail1 == 1:
                locus[0] = event.source
                say("focus", event.source)
        elif locus[0] is not None and event.source == locus[0]:
            if event.type.startswith("object:property-change:accessible-name"):
                say("name", event.source)
            elif event.type.startswith("object:active-descendant-changed"):
                say("item", event.any_data)
            elif event.type.startswith("object:value-changed"):
                say("value", event.source)
    except Exception as error:
        print(json.dumps({"type": "error", "error": str(error)}), flush=True)

# As a screen reader listens: to values too, which the program tells only to those who do.
for kind in ("object:state-changed:focused", "object:property-change:accessible-name",
             "object:property-change:accessible-value", "object:value-changed",
             "object:active-descendant-changed", "object:selection-changed"):
    pyatspi.Registry.registerEventListener(on_event, kind)
)";

// What the reader says, one line each, from the line numbered `from` on.
QStringList saidFrom(const QtExtTesting::BusClient& reader, qsizetype from)
{
    QStringList said;
    for (qsizetype i = from; i < reader.heard.size(); ++i) {
        const QJsonObject line = QJsonDocument::fromJson(reader.heard[i].toUtf8()).object();
        if (line["type"].toString() != QStringLiteral("listening")) {
            said << line["type"].toString() + QLatin1Char(' ') + line["role"].toString() + QStringLiteral(": ")
                        + line["name"].toString() + line["error"].toString();
        }
    }
    return said;
}

// The property browser's choice of a row opened by Return is heard once, by the value it holds:
// never first by its first item.
TEST_F(KeyWalk, AnEnumEditorOpenedByReturnIsHeardOnceByItsValue)
{
    if (!QtExtTesting::onAccessibilityBus()) {
        QtExtTesting::runCurrentTestOnAccessibilityBus();
        return;
    }
    QtExtTesting::BusClient reader(QtExtTesting::readerScript(ReaderOfFocus));
    ASSERT_TRUE(reader.listening()) << "the reader started";
    EditorTesting::RealKeys keys;
    ASSERT_EQ(keys.fault().toStdString(), "");
    ASSERT_TRUE(palette()->insertIntoScheme(
        *Ple::Br::palettePresets().at(EditorTesting::paletteEntryOf<Plm::BlockFuncNoise>())));
    processEvents();
    Plm::BlockFuncNoise* noise = nullptr;
    for (Plm::Block& block : emitter().allBlocks()) {
        noise = noise ? noise : dynamic_cast<Plm::BlockFuncNoise*>(&block);
    }
    ASSERT_NE(noise, nullptr);
    // Its second choice, so that the box's first item is not its value.
    noise->setType(Plm::EnumFuncNoise3Type::Cubic);
    clickBlock(noise->id());
    processEvents();
    activate(wnd.get());
    ASSERT_TRUE(keys.tap(Ple::toolDock(Ple::DockId::Properties).key, Qt::AltModifier));
    QtRefPropertyEditorView& view = *PropertiesTesting::viewOf(browser());
    QTreeWidgetItem* row = PropertiesTesting::rowNamed(browser(), QStringLiteral("Type"));
    ASSERT_NE(row, nullptr);
    view.setCurrentItem(row, EditorTesting::ValueColumn);
    view.setFocus(Qt::OtherFocusReason);
    // Heard from Return on the row, once the row is heard with its value, until Escape puts the
    // focus back on the row: the program tells that after everything it told before.
    const auto isFocus = [](const QJsonObject& read, const QString& role) {
        return read["type"].toString() == QStringLiteral("focus") && read["role"].toString() == role;
    };
    const auto rowWithCubic = [&](const QJsonObject& read) {
        return isFocus(read, QStringLiteral("table cell")) && read["name"].toString().startsWith(QStringLiteral("Type"))
               && read["name"].toString().contains(QStringLiteral("Cubic"));
    };
    // The row's focus told again while the reader has not heard it: on a loaded machine the bridge
    // may tell the reader of the program before it hears the program's events. The rows may have
    // been made anew meanwhile (a late refresh of the Properties), so the row is found again and
    // made current before its focus is told.
    QElapsedTimer quiet;
    quiet.start();
    ASSERT_TRUE(reader.waitFor(rowWithCubic, [&] {
        if (quiet.elapsed() > 3000) {
            if (QTreeWidgetItem* now = PropertiesTesting::rowNamed(browser(), QStringLiteral("Type"))) {
                view.setCurrentItem(now, EditorTesting::ValueColumn);
            }
            view.clearFocus();
            view.setFocus(Qt::OtherFocusReason);
            quiet.restart();
        }
    })) << "heard: " << saidFrom(reader, 0).join(" | ").toStdString();
    qsizetype from = reader.heard.size();
    while (from > 0 && !rowWithCubic(QJsonDocument::fromJson(reader.heard[from - 1].toUtf8()).object())) {
        --from;
    }
    ASSERT_TRUE(keys.tap(Qt::Key_Return));
    ASSERT_TRUE(reader.waitFor([&](const QJsonObject& read) { return isFocus(read, QStringLiteral("combo box")); }))
        << "heard: " << saidFrom(reader, from).join(" | ").toStdString();
    ASSERT_TRUE(keys.tap(Qt::Key_Escape));
    ASSERT_TRUE(reader.waitFor([&](const QJsonObject& read) {
        return read["type"].toString() == QStringLiteral("focus") && read["role"].toString() != QStringLiteral("combo box");
    })) << "heard: " << saidFrom(reader, from).join(" | ").toStdString();
    // The row's own focus may be told late, around the box; the box is said once, by its value,
    // and its first item never.
    const QStringList said = saidFrom(reader, from);
    const QStringList box = said.filter(QStringLiteral("combo box"));
    EXPECT_EQ(box.join(QStringLiteral(" | ")).toStdString(), "focus combo box: Cubic");
    EXPECT_TRUE(said.filter(QStringLiteral("Linear")).isEmpty()) << said.join(QStringLiteral(" | ")).toStdString();
}

// Alt+2, then Ctrl+A, Ctrl+C and Ctrl+V, one by one or as one burst (a fast typist's): the count
// of emitters once the pasted ones are in the effect, as the user waits to see them (or, without
// them, when the hang guard ends the wait).
size_t emittersAfterAltTwoAndPaste(EditorTesting::RealKeys& keys, bool burst, const std::function<size_t()>& emitters)
{
    const size_t before = emitters();
    const KeyLog trail;
    EXPECT_TRUE(keys.tap(Ple::toolDock(Ple::DockId::Emitters).key, Qt::AltModifier));
    const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> paste = {
        {Qt::Key_A, Qt::ControlModifier}, {Qt::Key_C, Qt::ControlModifier}, {Qt::Key_V, Qt::ControlModifier}};
    if (burst) {
        EXPECT_TRUE(keys.tapAll(paste));
    } else {
        for (const auto& [key, modifiers] : paste) {
            EXPECT_TRUE(keys.tap(key, modifiers));
        }
    }
    static_cast<void>(QTest::qWaitFor([&] { return emitters() == 2 * before; }, utils::testing::HangGuardMs));
    EXPECT_EQ(emitters(), 2 * before) << "the keys the program saw:\n"
                                      << trail.text().toStdString() << "\nclipboard: "
                                      << QApplication::clipboard()->text().size() << " characters";
    return emitters();
}

// The keys of the Emitters dock after a real Alt+2: every emitter selected, copied and pasted.
TEST_F(KeyWalk, CtrlACAndVAfterAltTwoPasteTheEmitters)
{
    EditorTesting::RealKeys keys;
    ASSERT_EQ(keys.fault().toStdString(), "");
    const auto emitters = [this] { return handler()->resource()->asSystemResource()->system().emitters().size(); };
    const size_t before = emitters();
    activate(wnd.get());
    EXPECT_EQ(emittersAfterAltTwoAndPaste(keys, false, emitters), 2 * before)
        << "Ctrl+A, Ctrl+C and Ctrl+V after Alt+2 paste the emitters";
}

// The same keys, Ctrl+A, Ctrl+C and Ctrl+V as one burst, while a screen reader listens: its bridge
// holds each key until the reader has seen it, and the keys a shortcut takes (Ctrl+C, Ctrl+V) act
// after the one before them (Ctrl+A, which the list takes).
TEST_F(KeyWalk, CtrlACAndVAfterAltTwoPasteTheEmittersWhileAScreenReaderListens)
{
    if (!QtExtTesting::onAccessibilityBus()) {
        QtExtTesting::runCurrentTestOnAccessibilityBus();
        return;
    }
    QtExtTesting::BusClient reader(ReaderOfKeys);
    ASSERT_TRUE(reader.listening()) << "the reader started";
    EditorTesting::RealKeys keys;
    ASSERT_EQ(keys.fault().toStdString(), "");
    const auto emitters = [this] { return handler()->resource()->asSystemResource()->system().emitters().size(); };
    // A second emitter, the one selected: Ctrl+C before Ctrl+A would copy it alone.
    QAction* create = nullptr;
    for (QAction* action : resourceWnd()->findChild<Ple::Sw::Tree*>()->actions()) {
        create = action->text() == QStringLiteral("Add new emitter") ? action : create;
    }
    ASSERT_NE(create, nullptr);
    create->trigger();
    processEvents();
    // Its name, which it offers to rename, kept as it is.
    if (QApplication::focusWidget()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    processEvents();
    const size_t before = emitters();
    ASSERT_EQ(before, 2u);
    activate(wnd.get());
    {
        // Shift, until the reader hears the keys (its bridge, which starts a while after the reader,
        // hands a key on once the reader has seen it).
        HandedOnKeys handedOn(Qt::Key_Shift);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return handedOn.releases() > 0 || !(keys.hold(Qt::Key_Shift) && keys.letGo(Qt::Key_Shift)); },
            utils::testing::HangGuardMs));
        ASSERT_GT(handedOn.releases(), 0) << "the reader's bridge handed the keys on";
    }
    EXPECT_EQ(emittersAfterAltTwoAndPaste(keys, true, emitters), 2 * before)
        << "Ctrl+A, Ctrl+C and Ctrl+V after Alt+2 paste the emitters";
}

// A rename opened by F2 in the project tree, typed and committed by keys alone: its name field
// holds the keys of the program, not the keyboard of the desktop, whose own keys (and a screen
// reader's) keep working meanwhile, and whose other programs keep theirs.
TEST_F(KeyWalk, ARenameByF2HoldsNoKeyboardOfTheDesktop)
{
    EditorTesting::RealKeys keys;
    ASSERT_EQ(keys.fault().toStdString(), "");
    ASSERT_FALSE(keys.keyboardHeld()) << "the keyboard was held before the rename";
    Ple::Pw::Tree& tree = ProjectWindowTesting::TreeFixture::tree(*project());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree.isLoading() && tree.itemOf(effect); }, utils::testing::HangGuardMs));
    activate(wnd.get());
    ASSERT_TRUE(keys.tap(Ple::toolDock(Ple::DockId::Project).key, Qt::AltModifier));
    ASSERT_TRUE(tree.hasFocus());
    for (int i = 0; i < 10 && tree.currentItem() != tree.itemOf(effect); ++i) {
        ASSERT_TRUE(keys.tap(Qt::Key_Down));
    }
    ASSERT_EQ(tree.currentItem(), tree.itemOf(effect));
    ASSERT_TRUE(keys.tap(Qt::Key_F2));
    ASSERT_TRUE(QTest::qWaitFor([&tree] { return tree.isEditing(); }, utils::testing::HangGuardMs));
    EXPECT_FALSE(keys.keyboardHeld()) << "the name field holds the keyboard: the desktop's keys reach only it";
    ASSERT_TRUE(keys.tap(Qt::Key_A, Qt::ControlModifier));
    ASSERT_TRUE(keys.type(QStringLiteral("Renamed")));
    ASSERT_TRUE(keys.tap(Qt::Key_Return));
    const boost::filesystem::path renamed = effect.parent_path() / "Renamed.cved";
    EXPECT_TRUE(QTest::qWaitFor([&renamed] { return boost::filesystem::exists(renamed); }, utils::testing::HangGuardMs))
        << "Return renamed the effect";
    EXPECT_TRUE(QTest::qWaitFor([&tree] { return !tree.isEditing(); }, utils::testing::HangGuardMs));
    EXPECT_FALSE(keys.keyboardHeld());
}

} // namespace KeyWalkTests

} // namespace

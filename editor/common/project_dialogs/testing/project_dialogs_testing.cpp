/*
 * Drives dialogs from a test and checks their layout and accessibility. A modal window runs an
 * event loop of its own that holds up the test, so answers are queued beforehand and a timer,
 * which keeps firing inside such loops, hands the front one to the visible window of the matching
 * kind. What a window showed is recorded before it is answered, for the test to compare
 * afterwards. The remaining helpers send synthetic events straight to a widget or report
 * mismatches as test failures.
 */
#include "common/project_dialogs/testing/project_dialogs_testing.h"

#include "common/widgets/drag_spin_box.h"
#include "qt_ext/mnemonic.h"
#include "utils/testing/hang_guard.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace DialogsTesting {

namespace {

// Polls of the event loop before a modal window nobody answers is closed.
constexpr int PatiencePolls = 500;
// Inside the indicator of a check box or radio button, which a click always hits.
constexpr int IndicatorX = 6;

// Keeps other modal windows, such as a dialog under test that is itself modal, from using up
// answers or patience.
bool isScriptedModal(QWidget* widget)
{
    return qobject_cast<QMessageBox*>(widget) || qobject_cast<QFileDialog*>(widget);
}

} // namespace

ModalAnswers::ModalAnswers()
    : timer_(new QTimer())
{
    // A zero interval fires on each pass of the event loop, so patience is counted in passes and
    // not in time.
    timer_->setInterval(0);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { poll(); });
    timer_->start();
}

ModalAnswers::~ModalAnswers()
{
    // Deleting the timer also drops its connection, so no poll can reach a destroyed object.
    // Answers left over are not reported here; a test has to ask done().
    delete timer_;
}

void ModalAnswers::answer(QMessageBox::StandardButton button)
{
    steps_.push_back({true, button, {}});
}

void ModalAnswers::chooseFolder(const boost::filesystem::path& folder)
{
    steps_.push_back({false, QMessageBox::NoButton, folder});
}

void ModalAnswers::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    // The count covers only consecutive polls that find a window waiting; one poll without such a
    // window starts it again.
    if (!modal || !modal->isVisible() || !isScriptedModal(modal)) {
        unanswered_ = 0;
        return;
    }
    auto* box = qobject_cast<QMessageBox*>(modal);
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    // Answered already and still open, or not the kind the next answer is for.
    if (modal->property("answered").toBool() || steps_.empty() || steps_.front().box != (box != nullptr)) {
        // With a patience of 500 the 501st waiting poll reports the failure. The count then
        // restarts, so a window that survives Escape is reported again. An answer of the wrong
        // kind stays at the front of the queue.
        if (++unanswered_ > PatiencePolls) {
            unanswered_ = 0;
            ADD_FAILURE() << "a modal window nobody answers: " << modal->windowTitle().toStdString() << " "
                          << (box ? box->text().toStdString() : std::string());
            // The window is the context object, so the posted key press is dropped if the window
            // is destroyed first.
            QMetaObject::invokeMethod(modal, [modal] { QTest::keyClick(modal, Qt::Key_Escape); }, Qt::QueuedConnection);
        }
        return;
    }
    unanswered_ = 0;
    // Copied, because pop_front() destroys the element.
    const Step step = steps_.front();
    steps_.pop_front();
    // The window stays open until the posted answer runs; without the mark the next poll would
    // spend another answer on it.
    modal->setProperty("answered", true);
    // Answered from a posted event: the answer may open further modal windows with event loops
    // of their own, in which this timer must fire again.
    if (box) {
        boxes.push_back({box->windowTitle(), box->text(), box->defaultButton() != nullptr,
                         box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton});
        if (QAbstractButton* button = box->button(step.button)) {
            QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        } else {
            // The step is spent and the box is marked, so it stays open until patience runs out
            // and Escape is sent.
            ADD_FAILURE() << "the box has no such button: " << box->text().toStdString();
        }
        return;
    }
    // Recorded before setDirectory() below, so this keeps the folder the dialog opened in.
    dialogs.push_back({dialog->windowTitle(), dialog->directory().absolutePath(),
                       dialog->testOption(QFileDialog::ShowDirsOnly)});
    if (step.folder.empty()) {
        QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    dialog->setDirectory(QString::fromStdString(step.folder.string()));
    // No name typed: the dialog answers its directory.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        name->clear();
    }
    // Called by name because QFileDialog::accept() is protected.
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
}

void clickGroupCheckBox(QGroupBox* group)
{
    // The option is filled by hand because QGroupBox::initStyleOption() is protected. The style
    // needs the title and sub-controls to work out where the check box lies.
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.subControls = QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.text = group->title();
    option.lineWidth = 1;
    option.features = QStyleOptionFrame::None;
    const QRect box = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, group);
    QTest::mouseClick(group, Qt::LeftButton, Qt::NoModifier, box.center());
}

void clickButton(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(IndicatorX, button->height() / 2));
}

void typeIntoSpinBox(Ple::QDoubleSpinBoxExt* spin, const QString& text, Commit commit)
{
    // The editor is used unchecked, so the spin box must have a QLineEdit child.
    QLineEdit* edit = spin->findChild<QLineEdit*>();
    // A click without a drag starts editing; the typed text replaces the whole value.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, edit->height() / 2));
    spin->selectAll();
    QTest::keyClicks(spin, text);
    if (commit == Commit::Enter) {
        QTest::keyClick(spin, Qt::Key_Return);
    } else {
        // The event is sent directly, so no real focus moves, and it has been handled by the time
        // sendEvent() returns.
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(spin, &leave);
    }
}

void expectRoomForEveryRow(QWidget* tab, const char* wrappedLabel)
{
    // A fatal assertion only leaves this function; the calling test runs on.
    ASSERT_NE(tab, nullptr);
    // Groups nested in other groups are not checked. Heights count only once the layout has run,
    // so the tab should be shown first.
    for (QGroupBox* group : tab->findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        EXPECT_GE(group->height(), group->minimumSizeHint().height()) << group->objectName().toStdString();
    }
    auto* label = child<QLabel>(tab, wrappedLabel);
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
}

bool showAndWait(QWidget* window)
{
    window->show();
    // False when the time limit passes first, so the caller has to check the result.
    return QTest::qWaitForWindowExposed(window, utils::testing::HangGuardMs);
}

QString comboLabelOf(const QComboBox& combo)
{
    if (!combo.accessibleName().isEmpty()) {
        return combo.accessibleName();
    }
    // Searches the whole top-level window, since a label need not share the combo box's parent.
    // The first match wins, and no match gives an empty string.
    for (const QLabel* label : combo.window()->findChildren<QLabel*>()) {
        if (label->buddy() == &combo) {
            return QtExt::shownText(label->text());
        }
    }
    return {};
}

bool expectCombosHeardByLabelAndValue(const QWidget& window)
{
    const QList<QComboBox*> combos = window.findChildren<QComboBox*>();
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    // The list follows the choice once the event loop runs.
    QCoreApplication::processEvents();
    for (QComboBox* combo : combos) {
        SCOPED_TRACE(combo->objectName().toStdString());
        // A buddy label is required even when the combo box has an accessible name of its own.
        if (std::none_of(labels.begin(), labels.end(), [combo](QLabel* l) { return l->buddy() == combo; })) {
            ADD_FAILURE() << "no label names it";
            continue;
        }
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(combo);
        QStringList labelled;
        for (const auto& [label, relation] : heard->relations(QAccessible::Label)) {
            labelled << label->text(QAccessible::Name);
        }
        // value(0) gives an empty string when there is no Label relation, so a missing one shows
        // up as a mismatch and not as an index out of range.
        EXPECT_EQ(labelled.value(0), comboLabelOf(*combo));
        EXPECT_EQ(heard->text(QAccessible::Name), combo->currentText());
        EXPECT_EQ(heard->text(QAccessible::Value), combo->currentText());
        QAccessibleInterface* list = heard->child(0);
        if (!list) {
            ADD_FAILURE() << "no list";
            continue;
        }
        QStringList selected;
        for (int i = 0; i < list->childCount(); ++i) {
            if (list->child(i)->state().selected) {
                selected << list->child(i)->text(QAccessible::Name);
            }
        }
        // With three items and the second current, only the second's text may be in the list; a
        // further selected item fails. An empty combo box must have nothing selected.
        EXPECT_EQ(selected, combo->count() > 0 ? QStringList{combo->currentText()} : QStringList{});
    }
    // Tells only whether there was anything to check; mismatches are reported as test failures and
    // do not change the result.
    return !combos.isEmpty();
}

} // namespace DialogsTesting

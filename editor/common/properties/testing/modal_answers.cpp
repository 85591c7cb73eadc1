#include "common/properties/testing/modal_answers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace PropertiesTesting {

namespace {

constexpr int PollMs = 5;
// About two seconds of a modal widget without an answer.
constexpr int MaxIdlePolls = 400;

QString describe(QWidget* modal)
{
    auto* box = qobject_cast<QMessageBox*>(modal);
    return QString::fromLatin1(modal->metaObject()->className()) + ": " + modal->windowTitle() +
           (box ? " " + box->text() : QString());
}

} // namespace

ModalAnswers::ModalAnswers()
    : timer_(new QTimer())
{
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { poll(); });
    timer_->start(PollMs);
}

ModalAnswers::~ModalAnswers()
{
    delete timer_;
}

ModalAnswers::Answer ModalAnswers::chooseFile(const boost::filesystem::path& file)
{
    const QString path = QString::fromStdString(file.string());
    return [path](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            // Typed as a user would: selectFile leaves a focused name field alone. Typing into the
            // focused field unselects the file the dialog opened at, and the dialog answers a
            // selected file before the typed name; the field may lack the focus yet (the window
            // system has not activated the dialog), so the selection goes first.
            if (auto* files = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"))) {
                files->selectionModel()->clearSelection();
            }
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                name->setText(path);
            }
            static_cast<QDialog*>(dialog)->accept();
        }
    };
}

ModalAnswers::Answer ModalAnswers::reject()
{
    return [](QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        }
    };
}

ModalAnswers::Answer ModalAnswers::press(QMessageBox::StandardButton button)
{
    return [button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (QAbstractButton* b = box ? box->button(button) : nullptr) {
            b->click();
        }
    };
}

void ModalAnswers::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
        idlePolls_ = 0;
        return;
    }
    if (modal->property("answered").toBool() || answers_.empty()) {
        if (++idlePolls_ > MaxIdlePolls) {
            idlePolls_ = 0;
            unanswered.append(describe(modal));
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            } else {
                modal->close();
            }
        }
        return;
    }
    idlePolls_ = 0;
    Seen s;
    s.kind = QString::fromLatin1(modal->metaObject()->className());
    s.title = modal->windowTitle();
    s.parent = modal->parentWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        s.text = box->text();
        s.icon = box->icon();
        s.buttons = box->standardButtons();
        s.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
    }
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        s.directory = dialog->directory().absolutePath();
        s.filters = dialog->nameFilters();
    }
    seen.push_back(s);
    modal->setProperty("answered", true);
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    // From a posted call: the answer may open further dialogs with event loops of their own.
    QPointer<QWidget> target(modal);
    QMetaObject::invokeMethod(
        timer_,
        [target, answer] {
            if (target) {
                answer(target);
            }
        },
        Qt::QueuedConnection);
}

} // namespace PropertiesTesting

#include "common/export/export_dialog.h"

#include "common/export/export_console_text.h"

#include "ui_export_dialog.h"

#include "utils/qt_ext/notice.h"
#include "utils/qt_ext/qt_ext_signals.h"

#include <QCloseEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace fs = boost::filesystem;

namespace Ple {

namespace {

using QtExt::Answer;

// Asks the question in a warning box whose default and Escape answer is No.
Answer ask(QWidget* parent, const QString& title, const QString& question, std::vector<QtExt::Choice> choices)
{
    return QtExt::ask(parent, {.title = title,
                               .text = question,
                               .choices = std::move(choices),
                               .defaultAnswer = Answer::No,
                               .escapeAnswer = Answer::No,
                               .gravity = QtExt::Gravity::Warning});
}

} // namespace

void ExportDialog::run(QWidget* parent, ExportServerConnection* connection, Plm::Project& project,
                       std::vector<ExportQueueItem> queue, const ExporterPrograms& programs,
                       CommandConfirmations* confirmations)
{
    ExportDialog dialog(parent, connection, project, std::move(queue), programs, confirmations);
    dialog.exec();
}

void ExportDialog::runForPaths(QWidget* parent, ExportServerConnection* connection, Plm::Project& project,
                               const std::vector<std::string>& targetIds, const fs::path& resourcePath,
                               const ExporterPrograms& programs, CommandConfirmations* confirmations)
{
    std::vector<ExportQueueItem> queue;
    for (const std::string& id : targetIds) {
        queue.push_back({id, resourcePath});
    }
    run(parent, connection, project, std::move(queue), programs, confirmations);
}

ExportDialog::ExportDialog(QWidget* parent, ExportServerConnection* connection, Plm::Project& project,
                           std::vector<ExportQueueItem> queue, const ExporterPrograms& programs,
                           CommandConfirmations* confirmations)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::ExportDialog>())
{
    ui_->setupUi(this);
    setWindowTitle(tr("Exporting files..."));
    // The form's placeholder texts never show: the status starts empty, the button closes.
    ui_->labelStatus->setTextFormat(Qt::PlainText);
    ui_->labelStatus->clear();
    ui_->buttonCancel->setText(tr("Close"));

    ui_->verticalLayout_2->setAlignment(ui_->buttonCancel, Qt::AlignHCenter | Qt::AlignVCenter);
    ui_->console->hide();
    ui_->console->setAccessibleName(tr("Export messages"));
    // Read-only, the console still takes the focus and moves its caret by keys.
    ui_->console->setFocusPolicy(Qt::StrongFocus);
    ui_->console->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ui_->progress->setAccessibleName(tr("Export progress"));
    adjustSize();

    QT_CHECKED_CONNECT(ui_->buttonCancel, SIGNAL(pressed()), this, SLOT(onClose()));
    QT_CHECKED_CONNECT(this, SIGNAL(closeQueued()), this, SLOT(accept()), Qt::QueuedConnection);

    // The dialog's child: its timers and requests are found among the dialog's.
    ExportQueueHost& host = *this;
    queue_ = std::make_unique<ExportQueue>(host, connection, project, std::move(queue), programs, confirmations, this);
    queue_->start();
}

ExportDialog::~ExportDialog() = default;

QString ExportDialog::commandQuestion(const QString& command)
{
    return tr("This project runs a command after each export:\n\n%1\n\nA project can come from anyone, and the "
              "command can start any program. Run it for this project?")
        .arg(command);
}

QString ExportDialog::folderQuestion(const QString& folder)
{
    return tr("This project exports into a folder outside its own folder:\n\n%1\n\nA project can come from anyone, "
              "and files there may be replaced. Write into this folder for this project?")
        .arg(folder);
}

QString ExportDialog::replaceQuestion(const QString& file)
{
    return tr("The export would replace a file that it did not write:\n\n%1\n\nReplace it?").arg(file);
}

void ExportDialog::showStatus(const QString& text)
{
    ui_->labelStatus->setText(text);
}

void ExportDialog::showProgress(int written, int failed, int total)
{
    // A bar of no steps would show as busy: an empty run is a full bar.
    ui_->progress->setRange(0, std::max(total, 1));
    ui_->progress->setValue(total == 0 ? 1 : written);
    QString text = tr("%1 of %2 written").arg(written).arg(total);
    if (failed > 0) {
        text += tr(", %1 failed").arg(failed);
    }
    ui_->progress->setFormat(text);
    // The bar's text is painted; screen readers read the description, told when it changes.
    ui_->progress->setAccessibleDescription(text);
}

void ExportDialog::showMessage(const QString& fileName, const QString& message)
{
    QTextEdit* console = ui_->console;
    console->show();
    // Where the message's block will start: append() fills an empty console's first block.
    const int start = console->document()->isEmpty() ? 0 : console->document()->characterCount();
    console->append("<b>" + richTextOf(fileName) + ":</b><br>" + richTextOf(message) + "<br>");
    ui_->buttonCancel->setText(tr("Close"));
    adjustSize();
    // A reader in the console stays where it reads; otherwise the caret goes to the new message.
    if (!console->hasFocus()) {
        QTextCursor caret(console->document());
        caret.setPosition(std::min(start, console->document()->characterCount() - 1));
        console->setTextCursor(caret);
        console->ensureCursorVisible();
        console->setFocus(Qt::OtherFocusReason);
    }
    QtExt::announce(console, fileName + ": " + message);
}

bool ExportDialog::askCommand(const QString& command)
{
    return ask(this, tr("Post-export command"), commandQuestion(command), {Answer::Yes, Answer::No}) == Answer::Yes;
}

bool ExportDialog::askFolder(const QString& folder)
{
    return ask(this, tr("Export outside the project"), folderQuestion(folder), {Answer::Yes, Answer::No})
           == Answer::Yes;
}

ExportQueueHost::Replace ExportDialog::askReplace(const QString& file)
{
    switch (ask(this, tr("Replace file"), replaceQuestion(file), {Answer::Yes, Answer::YesToAll, Answer::No})) {
    case Answer::Yes:
        return Replace::Yes;
    case Answer::YesToAll:
        return Replace::YesToAll;
    default:
        return Replace::No;
    }
}

void ExportDialog::resultHandled()
{
    if (closeRequested_) {
        close();
    }
}

void ExportDialog::runFinished()
{
    ui_->labelStatus->clear();
    ui_->buttonCancel->setText(tr("Close"));
    if (queue_->hadNothingToExport()) {
        // A run over nothing says so and waits to be closed: closing by itself, it would look
        // like a run that wrote everything.
        const QString nothing = tr("Nothing to export: the exports of every effect are up to date, or no export "
                                   "target is enabled in the project's settings.");
        ui_->labelStatus->setText(nothing);
        setAccessibleDescription(nothing);
        ui_->buttonCancel->setDefault(true);
        ui_->buttonCancel->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!queue_->hadErrors() && !queue_->hadNotes() && !closeScheduled_) {
        closeScheduled_ = true;
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(CloseDelayMs);
        // A failure shown after the last item (a hold that could not be released) keeps it open.
        connect(timer, &QTimer::timeout, this, [this] {
            if (!queue_->hadErrors() && !queue_->hadNotes()) {
                Q_EMIT closeQueued();
            }
        });
        timer->start();
    }
}

void ExportDialog::showWaiting()
{
    ui_->labelStatus->setText("Waiting for " + ui_->labelStatus->text() + " finished.");
    ui_->buttonCancel->setText(tr("Close anyway"));
}

void ExportDialog::noteCloseRequest()
{
    if (closeRequested_) {
        queue_->stopLongWork();
    }
}

void ExportDialog::onClose()
{
    noteCloseRequest();
    if (queue_->isFinished() || closeRequested_) {
        accept();
        return;
    }
    closeRequested_ = true;
    showWaiting();
}

void ExportDialog::reject()
{
    // Escape counts as a close request.
    noteCloseRequest();
    if (queue_->isFinished() || closeRequested_) {
        QDialog::reject();
        return;
    }
    closeRequested_ = true;
    showWaiting();
}

void ExportDialog::closeEvent(QCloseEvent* event)
{
    noteCloseRequest();
    if (queue_->isFinished() || closeRequested_) {
        QDialog::closeEvent(event);
        return;
    }
    closeRequested_ = true;
    showWaiting();
    event->ignore();
}

} // namespace Ple

#include "moc_export_dialog.cpp"

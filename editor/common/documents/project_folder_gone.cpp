/*
 * Deals with a project whose folder has disappeared while effects may still hold unsaved changes.
 * Saving and auto-saving call isFolderGone() before they write; when asked to, it runs a question
 * loop that ends in closing the project or keeping it open, with saving copies into another folder
 * as a step in between. The model can go away while a dialog is up, so model_ is tested again
 * after the questions. goneAsked_ and closing_ carry the state from one call to the next.
 */
#include "common/documents/project.h"

#include "common/documents/project_steps.h"

#include "particle_layout_model/project/path_gate.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "utils/qt_ext/notice.h"

#include <boost/filesystem/operations.hpp>

#include <QFileDialog>
#include <QStringList>
#include <QTimer>

#include <string>
#include <utility>
#include <vector>

namespace fs = boost::filesystem;

namespace Ple {

using ProjectSteps::toText;
using QtExt::Answer;

namespace {

// "<stem>.cved" in the folder, else "<stem> (N).cved" for the first N free there.
fs::path freeFileName(const fs::path& folder, const std::string& stem)
{
    const std::string extension = Plm::ProjectResourceHandler::fileExtension();
    fs::path candidate = folder / (stem + extension);
    // With "fire.cved" and "fire (1).cved" both present, the first two tries are taken and "fire
    // (2).cved" is returned.
    for (int number = 1;; ++number) {
        boost::system::error_code error;
        // The status is that of the link itself, so a link whose target is missing still counts as
        // a taken name.
        if (fs::symlink_status(candidate, error).type() == fs::file_not_found) {
            return candidate;
        }
        candidate = folder / (stem + " (" + std::to_string(number) + ")" + extension);
    }
}

} // namespace

// Returns true while the folder is gone, whatever the user answered, so a caller must not write
// then. With ask set a dialog may have run, and model_ may be null afterwards.
bool Project::isFolderGone(bool ask)
{
    if (!model_) {
        return false;
    }
    const boost::optional<std::string> gone = folderGoneText();
    if (!gone) {
        // The folder is there, so a later loss counts as new and auto-saving asks about it again.
        goneAsked_ = false;
        return false;
    }
    if (ask && askAboutGoneFolder(*gone) && !closing_) {
        closing_ = true;
        // Closing waits for the event loop, so that the callers up the stack, which still use the
        // project, return first. closing_ keeps a second close from being queued.
        QTimer::singleShot(0, this, [this] { closeSteps(); });
    }
    return true;
}

// Returns copies of the paths, so the list stays usable when the handlers change while a caller
// works through it.
std::vector<fs::path> Project::unsavedResources() const
{
    std::vector<fs::path> unsaved;
    if (model_) {
        for (const auto& [path, entry] : model_->handlers()) {
            if (entry.handler && entry.handler->isLoaded() && entry.handler->isModified()) {
                unsaved.push_back(path);
            }
        }
    }
    return unsaved;
}

boost::optional<std::string> Project::folderGoneText() const
{
    const boost::optional<Plm::PathGate::Gone> gone = model_ ? model_->gate().folderGone() : boost::none;
    if (!gone) {
        return boost::none;
    }
    return Plm::PathGate::goneText(model_->gate().folder(), *gone);
}

// Returns true when the user chose to close. Keeping the project open gives false, and so does a
// model that went away during a dialog.
bool Project::askAboutGoneFolder(const std::string& goneText)
{
    // Set before the dialog opens, so that an auto-save running while it is up does not open a
    // second one.
    goneAsked_ = true;
    const QString text = QString::fromStdString(goneText) + '.';
    // After copies are saved the question comes back, until the project is closed or kept open.
    for (;;) {
        const Answer answer = askGoneQuestion(text);
        if (!model_) {
            return false;
        }
        if (answer != Answer::Save) {
            return answer == Answer::Close;
        }
        saveCopiesElsewhere();
        if (!model_) {
            return false;
        }
    }
}

Answer Project::askGoneQuestion(const QString& goneText)
{
    const size_t unsaved = unsavedResources().size();
    std::vector<QtExt::Choice> choices;
    // With no unsaved effect there is no Save choice, so the default answer below has to fall to
    // Ignore as well.
    if (unsaved) {
        choices.emplace_back(Answer::Save, tr("Save copies..."));
    }
    choices.emplace_back(Answer::Close, tr("Close project"));
    choices.emplace_back(Answer::Ignore, tr("Keep open"));
    // Return saves what would be lost; Escape loses nothing.
    return QtExt::ask(
        dialogParent_,
        {.title = tr("Project folder gone"),
         .text = goneText,
         .informative =
             unsaved == 0 ? tr("Close the project, or keep it open to read it.")
             : unsaved == 1
                 ? tr("An effect with unsaved changes is neither saved nor auto-saved any longer. Save a copy of it "
                      "into a folder you choose, or close the project, which drops its changes.")
                 : tr("%1 effects with unsaved changes are neither saved nor auto-saved any longer. Save copies of "
                      "them into a folder you choose, or close the project, which drops their changes.")
                       .arg(unsaved),
         .choices = std::move(choices),
         .defaultAnswer = unsaved ? Answer::Save : Answer::Ignore,
         .escapeAnswer = Answer::Ignore,
         .gravity = QtExt::Gravity::Warning});
}

void Project::saveCopiesElsewhere()
{
    QFileDialog dialog(dialogParent_, tr("Save copies of the unsaved effects"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    QtExt::makeQuestion(dialog);
    if (execModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty() || !model_) {
        return;
    }
    const fs::path folder = dialog.selectedFiles().front().toStdString();
    // The copies go into the folder the user picked, the gate's own, and nowhere else.
    const Plm::PathGate gate(folder);
    QStringList written;
    FileFailures failed;
    for (const fs::path& path : unsavedResources()) {
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = model_->findHandler(path);
        if (!handler) {
            continue;
        }
        const std::vector<uint8_t> bytes = handler->fileBytes();
        // The name is chosen just before each write, so copies made earlier in this loop count as
        // taken: "a/fire" and "b/fire" become "fire.cved" and "fire (1).cved".
        const fs::path copy = freeFileName(folder, path.stem().string());
        std::string reason;
        if (gate.writeFile(copy, bytes.data(), bytes.size(), &reason)) {
            written.append(toText(path) + " \u2192 " + toText(copy));
        } else {
            failed.emplace_back(copy, reason);
        }
    }
    if (!written.isEmpty()) {
        QtExt::tell(dialogParent_, QtExt::Gravity::Information, tr("Save copies"),
                    tr("Copies of the unsaved effects were written into %1.").arg(toText(folder)),
                    written.join(QLatin1Char('\n')));
    }
    showFileFailures(tr("Save copies"), failed);
}

} // namespace Ple

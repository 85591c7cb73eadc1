/*
 * Asks about unsaved work in two passes: a chain of question boxes about settings, then a loop
 * over resources once the last settings answer is in. The position in the list is a member,
 * because each box is answered in a callback that resumes the walk. The first cancel or failed
 * save ends the run, and later projects are not asked.
 */
#include "common/shell/process_save_projects.h"

#include "common/project_api/i_project.h"

#include "utils/qt_ext/notice.h"

#include <QPointer>

namespace Ple {

ProcessSaveProjects::ProcessSaveProjects(QObject* parent, QWidget* dialogParent)
    : QObject(parent)
    , dialogParent_(dialogParent)
{
}

void ProcessSaveProjects::start(const std::vector<IProject*>& projects)
{
    // Held as QPointers: a project deleted while a box is open turns null here, and both passes
    // skip null entries.
    projects_.assign(projects.begin(), projects.end());
    next_ = 0;
    askNextSettings();
}

void ProcessSaveProjects::askNextSettings()
{
    while (next_ < projects_.size() && (!projects_[next_] || !projects_[next_]->hasUnsavedSettings())) {
        ++next_;
    }
    if (next_ == projects_.size()) {
        saveResources();
        return;
    }
    IProject* project = projects_[next_];
    using QtExt::Answer;
    const QtExt::Question question{
        .title = tr("Unsaved settings"),
        .text = tr("Project \"%1\" has unsaved settings.").arg(QString::fromStdString(project->path().stem().string())),
        .informative = tr("Do you want to save them?"),
        .choices = {Answer::Yes, Answer::No, Answer::Cancel},
        .escapeAnswer = Answer::Cancel};
    QtExt::openQuestion(dialogParent_, question, this, [this, project = QPointer<IProject>(project)](Answer answer) {
        if (answer == Answer::Yes && project) {
            // Settings that could not be written stop the close.
            if (!project->saveSettings()) {
                Q_EMIT failed();
                return;
            }
        } else if (answer != Answer::No) {
            Q_EMIT failed();
            return;
        }
        // After a No the settings stay unsaved, so without this step the same project would be
        // asked about again.
        ++next_;
        askNextSettings();
    });
}

void ProcessSaveProjects::saveResources()
{
    for (const auto& project : projects_) {
        if (project && !project->askToSaveResources(dialogParent_)) {
            Q_EMIT failed();
            return;
        }
    }
    Q_EMIT succeeded();
}

} // namespace Ple

#include "moc_process_save_projects.cpp"

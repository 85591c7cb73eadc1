/*
 * Walks a list of projects twice by index: the first pass asks about settings, the second hands
 * each project's resource tree to a ProcessSaveResourcesInFolders. No loop waits for the user; the
 * answer to one step starts the next, and the index captured in the callback holds the progress. A
 * cancel or a failed write in either pass emits failed and leaves the remaining projects unasked,
 * while what was saved before it stays saved. Reaching the end of the second pass emits succeeded.
 */
#include "common/documents/process_save_projects_with_resources.h"

#include "common/documents/process_save_resources_in_folders.h"
#include "common/documents/project.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"

#include "utils/qt_ext/notice.h"

#include <QPointer>

namespace Ple {

ProcessSaveProjectsWithResources::ProcessSaveProjectsWithResources(QObject* parent, QWidget* widget)
    : QObject(parent)
    , widget_(widget)
{
}

void ProcessSaveProjectsWithResources::start(std::vector<Project*> projects)
{
    projects_.assign(projects.begin(), projects.end());
    askSettings(0);
}

// With project 1 of 0 to 2 as the only modified one, askSettings(0) asks about 1, the answer calls
// askSettings(2), and that reaches 3, the size, and starts the resource pass.
void ProcessSaveProjectsWithResources::askSettings(size_t from)
{
    size_t i = from;
    while (i < projects_.size() && (!projects_[i] || !projects_[i]->projectModel()
                                    || !projects_[i]->projectModel()->isModified())) {
        ++i;
    }
    if (i == projects_.size()) {
        askResources(0);
        return;
    }
    Project* project = projects_[i];
    using QtExt::Answer;
    const QtExt::Question question{
        .title = tr("Unsaved settings"),
        .text = tr("Project \"%1\" has unsaved settings.")
                    .arg(QString::fromStdString(project->projectModel()->path().stem().string())),
        .informative = tr("Do you want to save them?"),
        .choices = {Answer::Yes, Answer::No, Answer::Cancel},
        .escapeAnswer = Answer::Cancel};
    // The box does not block, so the project may be gone by the time of the answer; there is
    // nothing to write then and the pass moves on.
    QPointer<Project> target(project);
    QtExt::openQuestion(widget_, question, this, [this, target, i](Answer answer) {
        if (answer == Answer::Yes) {
            // A project file that cannot be written is not counted as saved: the close stops.
            if (target && target->projectModel() && !target->saveProjectFile()) {
                Q_EMIT failed();
                return;
            }
        } else if (answer != Answer::No) {
            Q_EMIT failed();
            return;
        }
        askSettings(i + 1);
    });
}

void ProcessSaveProjectsWithResources::askResources(size_t from)
{
    size_t i = from;
    while (i < projects_.size() && (!projects_[i] || !projects_[i]->projectModel())) {
        ++i;
    }
    if (i == projects_.size()) {
        Q_EMIT succeeded();
        return;
    }
    Project* project = projects_[i];
    auto* folders = new ProcessSaveResourcesInFolders(this, widget_, project, true);
    connect(folders, &ProcessSaveResourcesInFolders::updateViewRequested, this,
            &ProcessSaveProjectsWithResources::updateViewRequested);
    connect(folders, &ProcessSaveResourcesInFolders::discardRequested, this,
            &ProcessSaveProjectsWithResources::discardRequested);
    // Connected before start, because the child may succeed inside it; the next project is then
    // begun from within that call.
    connect(folders, &ProcessSaveResourcesInFolders::succeeded, this, [this, i] { askResources(i + 1); });
    connect(folders, &ProcessSaveResourcesInFolders::failed, this, &ProcessSaveProjectsWithResources::failed);
    folders->start({project->projectModel()->rootFolder().path()});
}

} // namespace Ple

#include "moc_process_save_projects_with_resources.cpp"

/*
 * Flattens folder and file paths of one project into a list of resource paths, lets a
 * ProcessSaveResources ask about them and turns its callbacks into signals. A path that names a
 * folder of the model brings in what that folder collects; another path is taken as a resource
 * itself. Entries without unsaved changes are passed over later, while the questions run.
 */
#include "common/documents/process_save_resources_in_folders.h"

#include "common/documents/process_save_resources.h"
#include "common/documents/project.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"

#include <QPointer>

namespace Ple {

ProcessSaveResourcesInFolders::ProcessSaveResourcesInFolders(QObject* parent, QWidget* widget, Project* project,
                                                             bool deleteWhenDone)
    : QObject(parent)
    , project_(project)
    , widget_(widget)
    , deleteWhenDone_(deleteWhenDone)
{
}

ProcessSaveResourcesInFolders::~ProcessSaveResourcesInFolders() = default;

void ProcessSaveResourcesInFolders::start(const std::vector<boost::filesystem::path>& paths)
{
    Plm::Project* model = project_->projectModel();
    std::vector<boost::filesystem::path> collected;
    if (model) {
        for (const boost::filesystem::path& path : paths) {
            if (Plm::ProjectFolder* folder = model->rootFolder().findFolder(path)) {
                folder->collectPaths(collected);
            } else {
                collected.push_back(path);
            }
        }
    }
    collected.erase(std::unique(collected.begin(), collected.end()), collected.end());
    // A closed project or an empty list counts as success, so a caller that is closing can go on.
    if (collected.empty()) {
        end(true);
        return;
    }
    questions_ = std::make_shared<ProcessSaveResources>(widget_, model, std::move(collected));
    questions_->setWatchHooks(project_->autoRefreshHandler());
    // The questions keep themselves alive and run nested event loops, in which this object may be
    // deleted; the guard turns the callbacks that come afterwards into no-ops.
    QPointer<ProcessSaveResourcesInFolders> self(this);
    questions_->setOnDiscarded([self](const boost::filesystem::path& path) {
        if (self) {
            Q_EMIT self->discardRequested(path);
        }
    });
    questions_->start(
        [self] {
            if (self) {
                Q_EMIT self->updateViewRequested();
            }
        },
        [self] {
            if (self) {
                self->end(true);
            }
        },
        [self] {
            if (self) {
                self->end(false);
            }
        });
}

void ProcessSaveResourcesInFolders::end(bool success)
{
    if (success) {
        Q_EMIT succeeded();
    } else {
        Q_EMIT failed();
    }
    Q_EMIT finished();
    // Not deleted at once: start and the questions may still be on the call stack.
    if (deleteWhenDone_) {
        deleteLater();
    }
}

} // namespace Ple

#include "moc_process_save_resources_in_folders.cpp"

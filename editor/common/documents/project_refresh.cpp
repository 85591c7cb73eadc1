#include "common/documents/project.h"

#include "common/documents/auto_refresh_handler.h"
#include "common/documents/model_settings.h"
#include "common/documents/process_project_refresh.h"
#include "common/documents/process_save_resources_in_folders.h"
#include "common/documents/project_steps.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"
#include "serializer/exceptions.h"
#include "utils/qt_ext/notice.h"

#include <boost/filesystem/operations.hpp>

#include <QTimer>

namespace Ple {

// ---------------------------------------------------------------------------------------------
// Refresh from disk

bool Project::isRefreshing() const
{
    const std::shared_ptr<ProcessProjectRefresh> running = runningRefresh_.lock();
    return !pendingRefreshes_.empty() || !deferredRefreshes_.empty() || (running && running->isRunning());
}

void Project::refreshProject()
{
    // A project whose folder is gone lists nothing and asks nothing about its files: the user is
    // asked once what to do.
    if (!model_ || isFolderGone(!goneAsked_)) {
        return;
    }
    if (isRefreshing()) {
        // One refresh at a time: this one follows the watch's next quiet period.
        autoRefreshHandler_->deferRefresh();
        return;
    }
    refreshProjectImpl([this] { checkProjectFile(); }, false);
}

void Project::refreshFromDisk()
{
    boundTold_ = false;
    refreshProject();
}

void Project::refreshProjectImpl(std::function<void()> continuation, bool ignoreOpenEffect)
{
    if (!model_) {
        return;
    }
    const IProjectWnd* wnd = projectWindow();
    PendingRefresh refresh;
    refresh.openEffect = !ignoreOpenEffect && wnd ? wnd->activeResource() : boost::none;
    refresh.continuation = std::move(continuation);
    pendingRefreshes_.push_back(std::move(refresh));
    // The folder is listed again in the background, from its start: a listing that runs gives way
    // to it, and what waited for that one waits for this one.
    startResourcesScan();
}

void Project::applyOpenEffectAnswer(int answer, const boost::optional<boost::filesystem::path>& openEffect)
{
    // Handlers are looked up after the windows let go of the effect: closing may change them.
    const auto handler = [this, &openEffect] {
        return openEffect && model_ ? model_->findHandler(*openEffect) : nullptr;
    };
    switch (answer) {
    case ProcessProjectRefresh::Reload:
        closeAllResources();
        if (const std::shared_ptr<Plm::ProjectResourceHandler> h = handler(); h && !ProjectSteps::reloadFromDisk(*h)) {
            ProjectSteps::showUnreadableChange(dialogParent_, h->path());
        }
        updateAllWindows();
        if (IProjectWnd* wnd = projectWindow()) {
            wnd->activateResource(*openEffect);
        }
        break;
    case ProcessProjectRefresh::CloseDeleted:
        closeAllResources();
        if (const std::shared_ptr<Plm::ProjectResourceHandler> h = handler(); h && h->folder()) {
            model_->removeHandler(*h->folder(), *h);
        }
        updateAllWindows();
        break;
    case ProcessProjectRefresh::ContinueDeleted:
        if (const std::shared_ptr<Plm::ProjectResourceHandler> h = handler(); h && h->isLoaded()) {
            // Modified from now on: the next save writes the file again.
            h->forgetSavedRevision();
        }
        updateAllWindows();
        break;
    default:
        updateAllWindows();
        break;
    }
}

void Project::checkProjectFile()
{
    if (!model_ || isFolderGone(!goneAsked_)) {
        return;
    }
    model_->resolveOutdatedReferences();
    updateAllWindows();
    if (!model_->isChangedOnDisk()) {
        return;
    }
    boost::system::error_code missing;
    if (boost::filesystem::symlink_status(model_->path(), missing).type() == boost::filesystem::file_not_found) {
        settleRemovedProjectFile();
        return;
    }
    const QtExt::Answer answer = QtExt::ask(dialogParent_, {.title = tr("Project file changed"),
                                                            .text = tr("Project file changed on disk."),
                                                            .informative = tr("Do you want to reload it?"),
                                                            .choices = {QtExt::Answer::Yes, QtExt::Answer::No}});
    Q_EMIT projectSaveStatusChanged();
    if (answer != QtExt::Answer::Yes || !model_) {
        return;
    }
    saveResourcesInFolders(
        {model_->rootFolder().path()},
        [this] {
            QTimer::singleShot(0, this, [this] {
                if (!model_) {
                    return;
                }
                closeAllResources();
                if (reloadProjectFile()) {
                    rescanTree();
                    if (!model_) {
                        return;
                    }
                    // The watch follows a resources folder that the file names anew.
                    autoRefreshHandler_->rebuildWatchList();
                }
                Q_EMIT projectSaveStatusChanged();
            });
        },
        {});
}

void Project::settleRemovedProjectFile()
{
    // Told once while it stays removed; the answer to leave it so holds until it comes back.
    const boost::filesystem::path file = model_->path();
    if (isAnswered(file)) {
        return;
    }
    if (const boost::optional<bool> follows = settleRenamedProjectFile()) {
        if (!*follows && model_) {
            noteAnswered(file);
        }
        return;
    }
    if (!askToWriteRemovedProjectFile()) {
        if (model_) {
            noteAnswered(file);
        }
        return;
    }
    std::string reason;
    bool saved = false;
    {
        const auto suspended = autoRefreshHandler_->scopedSuspension();
        saved = model_->save(&reason);
    }
    Q_EMIT projectSaveStatusChanged();
    if (!saved) {
        showSaveFailure(dialogParent_, file, reason);
    }
}

boost::optional<bool> Project::settleRenamedProjectFile()
{
    const boost::filesystem::path from = model_->path();
    const boost::optional<boost::filesystem::path> to = model_->findRenamedFile();
    if (!to) {
        return boost::none;
    }
    // Written again under the old name, the folder would hold two project files.
    const QtExt::Answer answer = QtExt::ask(
        dialogParent_,
        {.title = tr("Project file renamed"),
         .text = tr("The project file \"%1\" was renamed to \"%2\" outside this editor.")
                     .arg(ProjectSteps::toText(from), ProjectSteps::toText(*to)),
         .informative = tr("Follow it there? The project is that file from now on. Until it is followed, the "
                           "project's settings are not written."),
         .choices = {{QtExt::Answer::Yes, tr("Follow it")}, {QtExt::Answer::Ignore, tr("Not now")}},
         .defaultAnswer = QtExt::Answer::Yes,
         .escapeAnswer = QtExt::Answer::Ignore,
         .gravity = QtExt::Gravity::Information});
    if (answer != QtExt::Answer::Yes || !model_ || !model_->followRenamedFile(*to)) {
        return false;
    }
    path_ = model_->path();
    // The watch looks at the file under its new name.
    autoRefreshHandler_->rebuildWatchList();
    Q_EMIT pathChanged();
    Q_EMIT projectSaveStatusChanged();
    return true;
}

bool Project::reloadProjectFile()
{
    QString reason;
    try {
        if (model_->load()) {
            return true;
        }
    } catch (const Sl::Exception&) {
        // The settings stay as they were.
        reason = serializerFailureText(std::current_exception());
    }
    showProjectFileFailure(dialogParent_, model_->path(), reason);
    return false;
}

void Project::rescanTree(std::function<void()> then)
{
    // A resources folder that the settings name anew gets a tree of its own, listed in the
    // background; one held outside is asked about first. What follows waits for the listing.
    boundTold_ = false;
    pendingRefreshes_.push_back({boost::none, std::move(then)});
    if (model_->isResourcesFolderHeld()) {
        askForHeldResourcesFolder(); // a yes lists it
    }
    if (model_ && !isScanningResources()) {
        startResourcesScan(); // settles at once a folder still held
    }
}

// ---------------------------------------------------------------------------------------------
// Settings changes

void Project::applyProjectSettings(const IProjectSettings& settings)
{
    if (model_) {
        applyProjectSettings(*ModelSettings::toModel(&settings, model_->dir()));
    }
}

void Project::applyProjectSettings(const Plm::ProjectSettings& settings)
{
    const std::shared_ptr<const Plm::ProjectSettings> copy = settings.clone();
    // A folder outside that the settings name anew is asked about, named as it resolves; the
    // folders that did not change are neither asked about nor confirmed.
    makeProjectSettingsChanges([this, copy](Plm::Project* model) {
        askForNamedFolders(*copy, model->settings());
        if (model_) {
            model->applySettings(*copy);
        }
    });
}

void Project::discardProjectFileChanges()
{
    makeProjectSettingsChanges([this](Plm::Project*) { reloadProjectFile(); });
}

void Project::makeProjectSettingsChanges(SettingsChange change)
{
    if (!model_) {
        return;
    }
    const IProjectWnd* wnd = projectWindow();
    const boost::optional<boost::filesystem::path> active = wnd ? wnd->activeResource() : boost::none;
    // Cancel drops the change.
    saveResourcesInFolders(
        {model_->rootFolder().path()},
        [this, change = std::move(change), active] {
            QTimer::singleShot(0, this, [this, change, active] { applySettingsChange(change, active); });
        },
        {});
}

void Project::applySettingsChange(const SettingsChange& change, const boost::optional<boost::filesystem::path>& active)
{
    if (!model_) {
        return;
    }
    closeAllResources();
    change(model_.get());
    if (!model_) {
        return;
    }
    Q_EMIT projectSaveStatusChanged();
    // The compile cache notices a changed renderer here and rebuilds what it shows.
    updateAllWindows();
    autoRefreshHandler_->rebuildWatchList();
    // The open effect opens again once the tree is listed.
    rescanTree([this, active] {
        if (IProjectWnd* wnd = active ? projectWindow() : nullptr) {
            wnd->activateResource(*active);
        }
    });
}

void Project::saveResourcesInFolders(const std::vector<boost::filesystem::path>& folders, Continuation onSucceeded,
                                     Continuation onFailed)
{
    if (!model_) {
        return;
    }
    auto* process = new ProcessSaveResourcesInFolders(this, dialogParent_, this, true);
    connect(process, &ProcessSaveResourcesInFolders::updateViewRequested, this, [this] { updateAllWindows(); });
    if (onSucceeded) {
        connect(process, &ProcessSaveResourcesInFolders::succeeded, this, [onSucceeded] { onSucceeded(); });
    }
    if (onFailed) {
        connect(process, &ProcessSaveResourcesInFolders::failed, this, [onFailed] { onFailed(); });
    }
    process->start(folders);
}

} // namespace Ple

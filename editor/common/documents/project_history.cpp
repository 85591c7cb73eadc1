/*
 * Holds resources in the loaded state for editing or preview, writes auto-save copies, steps
 * through undo history and saves effects and the project file. Writes run with auto-refresh
 * suspended, so that a refresh does not step in between checking a file and writing it. Saving
 * first asks isFolderGone(), and the project file must also pass mayWriteProjectFile(). These
 * steps can open dialogs during which the project closes, which is why model_ is tested again
 * after them. Failures are collected and shown after the suspension has ended.
 */
#include "common/documents/project.h"

#include "common/documents/auto_refresh_handler.h"
#include "common/documents/project_steps.h"
#include "common/notifications/i_notifier.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "utils/io/file_io.h"
#include "utils/qt_ext/notice.h"

#include <boost/filesystem/operations.hpp>

#include <string>
#include <utility>

namespace Ple {

using ProjectSteps::withHoldBit;

// ---------------------------------------------------------------------------------------------
// Hold bits

void Project::holdResource(const boost::filesystem::path& path)
{
    if (!model_ || !model_->findHandler(path)) {
        return;
    }
    // Editing and preview have a bit each, so releasing one leaves a hold of the other kind in
    // place. The flags are set first, as syncHandlerStates() then brings the handlers in line with
    // them.
    model_->setPathFlags(path, editHoldBit_);
    model_->syncHandlerStates();
    syncReflections(path);
}

void Project::releaseHeldResources()
{
    if (!model_) {
        return;
    }
    // Clears the edit bit on all paths at once; resources held for preview keep their own bit.
    model_->clearPathFlagsEverywhere(editHoldBit_);
    model_->syncHandlerStates();
}

void Project::releaseResource(const boost::filesystem::path& path)
{
    if (!model_) {
        return;
    }
    // The handler may be gone by now, in which case there is no flag to clear, but the states are
    // still synced.
    if (model_->findHandler(path)) {
        model_->clearPathFlags(path, editHoldBit_);
    }
    model_->syncHandlerStates();
    updateAllWindowsThen({});
}

void Project::holdPreviewResource(const boost::filesystem::path& path)
{
    if (!model_ || !model_->findHandler(path)) {
        return;
    }
    model_->setPathFlags(path, previewHoldBit_);
    model_->syncHandlerStates();
}

void Project::releasePreviewResource(const boost::filesystem::path& path)
{
    if (!model_) {
        return;
    }
    if (model_->findHandler(path)) {
        model_->clearPathFlags(path, previewHoldBit_);
    }
    model_->syncHandlerStates();
}

void Project::autoSaveResource(const boost::filesystem::path& path)
{
    // Without the project's folder nothing is auto-saved: the user is asked once what to do.
    if (!model_ || isFolderGone(!goneAsked_)) {
        return;
    }
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model_->findHandler(path);
    if (!handler) {
        return;
    }
    std::string reason;
    bool gone = false;
    // The lambda bounds the suspension: it ends on return, before triggerRefresh() is called
    // below.
    const bool written = [&] {
        const auto suspended = autoRefreshHandler_->scopedSuspension();
        // No copy beside a file another editor moved, removed or replaced (unless the user chose
        // to go on editing it there): the refresh follows the file, or asks, and the copy goes
        // with it; nothing is written beside another editor's new file or into its new folder. A
        // copy refused because the file went with its folder as the copy was put in place is no
        // failure either.
        const auto fileGone = [&] {
            // A handler without a recorded identity never counts as gone, and neither does a path
            // the user has already answered for.
            return handler->fileIdentity() && !isAnswered(path)
                   && utils::fileIdentity(path) != handler->fileIdentity();
        };
        gone = fileGone();
        // A file found gone also returns true, without a write, so the caller must look at gone
        // before it looks at written.
        if (gone || handler->writeAutosave(&reason)) {
            return true;
        }
        // Looked at again after a failed write, because the file may have gone between the first
        // check and the write.
        gone = fileGone();
        return gone;
    }();
    if (gone) {
        autoRefreshHandler_->triggerRefresh();
        return;
    }
    if (written) {
        // Forgetting the failure lets the next one be told, even when its reason is the same as
        // before.
        autosaveFailures_.erase(path);
        return;
    }
    // Told once per failure, until an auto-save of the resource succeeds again.
    const auto [told, added] = autosaveFailures_.emplace(path, reason);
    // For example, a first "disk full" is added and told, a second "disk full" is dropped here,
    // and a following "access denied" replaces the stored reason and is told.
    if (!added && told->second == reason) {
        return;
    }
    told->second = reason;
    if (notifier_) {
        // The message is rich text, so paths and reason are escaped. The three values go into one
        // arg() call, which keeps a "%2" within a path from being taken for a placeholder.
        notifier_->notify(INotifier::Error, INotifier::Long,
                          tr("The auto-save copy <b>%1</b> was not written: %2. Until an auto-save succeeds, the "
                             "unsaved changes of <b>%3</b> are lost if the editor ends.")
                              .arg(ProjectSteps::toText(handler->autosavePath()).toHtmlEscaped(),
                                   QString::fromLocal8Bit(reason.c_str()).toHtmlEscaped(),
                                   ProjectSteps::toText(path).toHtmlEscaped()));
    }
}

// ---------------------------------------------------------------------------------------------
// History and saving

bool Project::canUndo(const boost::filesystem::path& path) const
{
    if (!model_) {
        return false;
    }
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model_->findHandler(path);
    // A resource that is not loaded has no history to step through, so the answer is false.
    return handler && handler->resource() && handler->resource()->canUndo();
}

bool Project::canRedo(const boost::filesystem::path& path) const
{
    if (!model_) {
        return false;
    }
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model_->findHandler(path);
    return handler && handler->resource() && handler->resource()->canRedo();
}

void Project::undo(const boost::filesystem::path& path)
{
    if (!canUndo(path)) {
        return;
    }
    // canUndo() has just found the model, the handler and the resource, so the chain needs no
    // further null checks.
    model_->findHandler(path)->resource()->undo();
    showHistoryStep(path);
}

void Project::redo(const boost::filesystem::path& path)
{
    if (!canRedo(path)) {
        return;
    }
    model_->findHandler(path)->resource()->redo();
    showHistoryStep(path);
}

void Project::showHistoryStep(const boost::filesystem::path& path)
{
    syncReflections(path);
    // The update pass runs in every case, also when the resource window shows nothing: the
    // windows must show the changed resource.
    showStoredViewData(path);
    updateAllWindowsThen({});
}

void Project::showStoredViewData(const boost::filesystem::path& path)
{
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model_ ? model_->findHandler(path) : nullptr;
    Plm::ProjectResource* resource = handler ? handler->resource() : nullptr;
    // The view is loaded into the windows when they show this very resource; otherwise it would
    // replace the view of another one.
    if (resource && resource->viewData() && services_.windows && services_.windows->currentResourcePath() == path) {
        services_.windows->loadViewData(resource->viewData(), resource->viewDataSize());
    }
}

void Project::pushHistoryState(const boost::filesystem::path& path)
{
    if (!model_) {
        return;
    }
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model_->findHandler(path);
    Plm::ProjectResource* resource = handler ? handler->resource() : nullptr;
    if (!resource) {
        return;
    }
    const bool current = services_.windows && services_.windows->currentResourcePath() == path;
    if (current) {
        const std::vector<uint8_t> view = services_.windows->saveViewData();
        // The view goes into the resource before commit(), so that the committed state has the
        // view showStoredViewData() loads after an undo or redo. A resource not on display keeps
        // the view data it has.
        resource->setViewData(view.data(), view.size());
    }
    resource->commit();
    if (current) {
        services_.windows->updateActions();
    }
}

// Returns true when nothing is left to save, which includes an unknown path, an effect that is not
// loaded and one without changes. False means declined, failed or without a folder; a failed write
// is also shown to the user.
bool Project::saveResource(const boost::filesystem::path& path)
{
    if (!model_) {
        return false;
    }
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model_->findHandler(path);
    if (!handler || !handler->isLoaded()) {
        return true;
    }
    bool saved = true;
    std::string reason;
    if (handler->isModified()) {
        if (isFolderGone(true) || !model_) {
            return false;
        }
        {
            // The file is looked at within the write: another editor's move or removal until then
            // is settled before anything is written.
            const auto suspended = autoRefreshHandler_->scopedSuspension();
            const SaveOutcome outcome = saveChecked(dialogParent_, *handler, &reason);
            if (outcome == SaveOutcome::Declined || !model_) {
                return false;
            }
            saved = outcome == SaveOutcome::Saved;
        }
        if (saved) {
            // Dependents are updated after a successful write, outside the suspension; a failed
            // save leaves them as they are.
            model_->updateAndSaveDependents(handler->path());
        }
        model_->syncHandlerStates();
    }
    updateAllWindowsThen({});
    if (!saved) {
        showSaveFailure(dialogParent_, handler->path(), reason);
    }
    return saved;
}

// Goes on after a failure or a refusal, so that one file does not keep the others from being
// saved. Returns true when no write failed and nothing was declined.
bool Project::saveAllResources()
{
    // Without the project's folder nothing is written, and the user is asked what to do instead.
    if (!model_ || isFolderGone(true)) {
        return false;
    }
    // The files that could not be written, each with why.
    std::vector<std::pair<boost::filesystem::path, std::string>> failed;
    bool declined = false;
    {
        const auto suspended = autoRefreshHandler_->scopedSuspension();
        std::string reason;
        const bool mayWrite = mayWriteProjectFile();
        if (!model_) {
            return false;
        }
        if (mayWrite) {
            if (!model_->save(&reason)) {
                failed.emplace_back(model_->path(), reason);
            }
        } else {
            // Settings left unsaved, or a removed project file left removed.
            boost::system::error_code missing;
            // A refused project file is no refusal by itself: if it changed on disk while the
            // settings here have no unsaved changes, nothing is lost and declined stays false.
            declined = model_->isModified()
                       || boost::filesystem::symlink_status(model_->path(), missing).type()
                              == boost::filesystem::file_not_found;
        }
        // The handlers are collected before saving, since saveChecked() can ask the user and the
        // model's map may change meanwhile. The shared pointers keep each handler alive until its
        // turn.
        std::vector<std::shared_ptr<Plm::ProjectResourceHandler>> modified;
        for (const auto& [entryPath, entry] : model_->handlers()) {
            if (entry.handler && entry.handler->isLoaded() && entry.handler->isModified()) {
                modified.push_back(entry.handler);
            }
        }
        for (const std::shared_ptr<Plm::ProjectResourceHandler>& handler : modified) {
            if (!model_) {
                return false;
            }
            switch (saveChecked(dialogParent_, *handler, &reason)) {
            case SaveOutcome::Saved: break;
            case SaveOutcome::Declined: declined = true; break;
            case SaveOutcome::Failed: failed.emplace_back(handler->path(), reason); break;
            }
        }
    }
    model_->syncHandlerStates();
    Q_EMIT projectSaveStatusChanged();
    updateAllWindows();
    for (const auto& [file, reason] : failed) {
        showSaveFailure(dialogParent_, file, reason);
    }
    return failed.empty() && !declined;
}

bool Project::saveProjectFile()
{
    if (!model_ || isFolderGone(true)) {
        return false;
    }
    std::string reason;
    bool saved = true;
    // Tells a write that failed from one that was not made, so that a failure message appears for
    // the former alone.
    bool written = false;
    {
        const auto suspended = autoRefreshHandler_->scopedSuspension();
        if (mayWriteProjectFile()) {
            written = true;
            saved = model_->save(&reason);
        } else {
            // Without a write the result is still true if there are no unsaved settings; a model
            // closed during the questions gives false.
            saved = model_ && !model_->isModified();
        }
    }
    Q_EMIT projectSaveStatusChanged();
    updateAllWindows();
    if (written && !saved) {
        showSaveFailure(dialogParent_, model_ ? model_->path() : path_, reason);
    }
    return saved;
}

// Needs a model on entry. Returns true when the project file may be written now, with model_ still
// set; it may open dialogs on the way, and it writes nothing when the user declines.
bool Project::mayWriteProjectFile()
{
    boost::system::error_code error;
    if (boost::filesystem::symlink_status(model_->path(), error).type() == boost::filesystem::file_not_found) {
        // Renamed outside: written only once followed, under its new name.
        if (const boost::optional<bool> follows = settleRenamedProjectFile(); follows && !*follows) {
            return false;
        }
        if (!model_) {
            return false;
        }
        // Removed outside while the project was open: written again only when the user says so.
        if (boost::filesystem::symlink_status(model_->path(), error).type() == boost::filesystem::file_not_found) {
            return askToWriteRemovedProjectFile();
        }
    }
    if (!model_->isChangedOnDisk()) {
        return true;
    }
    // Settings without unsaved changes would only take back what changed on disk.
    if (!model_->isModified()) {
        return false;
    }
    const bool agreed = ProjectSteps::askToOverwrite(
        dialogParent_, tr("Project file was changed on disk since it was read\n") + ProjectSteps::toText(model_->path()),
        tr("Saving replaces the settings on disk with your unsaved settings. Do you want to overwrite it?"));
    return agreed && model_;
}

bool Project::askToWriteRemovedProjectFile()
{
    // Return and Escape both leave the file removed, so writing it again takes a deliberate
    // choice.
    const QtExt::Answer answer = QtExt::ask(
        dialogParent_,
        {.title = tr("Project file removed"),
         .text =
             tr("The project file \"%1\" was removed outside this editor.").arg(ProjectSteps::toText(model_->path())),
         .informative = tr("Write it again with the project's settings? Without it the project cannot be opened "
                           "again; the effects stay where they are either way."),
         .choices = {{QtExt::Answer::Save, tr("Write it again")}, {QtExt::Answer::Ignore, tr("Leave it removed")}},
         .defaultAnswer = QtExt::Answer::Ignore,
         .escapeAnswer = QtExt::Answer::Ignore,
         .gravity = QtExt::Gravity::Warning});
    // The model may have gone while the question was open, and then there is nothing to write.
    return answer == QtExt::Answer::Save && model_;
}

void Project::discardResources(const std::vector<boost::filesystem::path>& paths)
{
    if (!model_) {
        return;
    }
    Plm::Project& model = *model_;
    withHoldBit(model, [&](uint32_t bit) {
        for (const boost::filesystem::path& path : paths) {
            if (!model.findHandler(path)) {
                continue;
            }
            // Keeps the path held until the end of this round, across both the revert and the
            // syncing of reflections.
            const Plm::HeldPath hold(model, path, bit);
            model.revertResource(path);
            syncReflections(path);
        }
    });
}

} // namespace Ple

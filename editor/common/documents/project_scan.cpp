#include "common/documents/project.h"

#include "common/documents/auto_refresh_handler.h"
#include "common/documents/process_project_refresh.h"
#include "common/documents/project_steps.h"
#include "common/notifications/i_notifier.h"

#include "particle_layout_model/project/folder_scan.h"
#include "particle_layout_model/project/path_gate.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"
#include "utils/io/file_io.h"
#include "utils/io/path_helpers.h"
#include "utils/qt_ext/notice.h"

#include <boost/filesystem/operations.hpp>

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace Ple {

namespace {

// The open effect of the first of the refreshes that asks about one.
template <typename Refreshes>
boost::optional<boost::filesystem::path> openEffectOf(const Refreshes& refreshes)
{
    for (const auto& refresh : refreshes) {
        if (refresh.openEffect) {
            return refresh.openEffect;
        }
    }
    return boost::none;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The resources folder listed in the background

void Project::startResourcesScan()
{
    cancelResourcesScan();
    if (!model_) {
        return;
    }
    if (model_->isResourcesFolderHeld()) {
        // Nothing is listed: the refreshes that wait go on without changes.
        if (!pendingRefreshes_.empty()) {
            settleRefreshes(std::exchange(pendingRefreshes_, {}), {});
        }
        return;
    }
    const uint64_t generation = ++scanGeneration_;
    // The scan hands its batches over on its own thread, never once cancelled: cancelResourcesScan
    // runs before this project goes. It enters the folders the project's gate allows now.
    Project* self = this;
    Plm::FolderScan::Options options;
    options.gate = std::make_shared<const Plm::PathGate>(model_->gate());
    model_->beginScanned();
    resourcesScan_ = std::make_unique<Plm::FolderScan>(
        model_->rootFolder().path(),
        [self, generation](Plm::FolderScan::Batch batch) {
            auto taken = std::make_shared<Plm::FolderScan::Batch>(std::move(batch));
            QMetaObject::invokeMethod(
                self,
                [self, generation, taken] {
                    self->takeScannedBatch(generation, taken->entries, taken->extras, taken->last, taken->bounded);
                },
                Qt::QueuedConnection);
        },
        options);
}

void Project::cancelResourcesScan()
{
    // A batch already on its way is dropped by its generation.
    ++scanGeneration_;
    resourcesScan_.reset();
}

void Project::takeScannedBatch(uint64_t generation, const std::vector<Plm::ScannedEntry>& entries,
                               const Plm::ScannedExtras& extras, bool last, bool bounded)
{
    if (generation != scanGeneration_ || !model_ || !resourcesScan_) {
        return; // of a listing cancelled since
    }
    const bool added = model_->addScanned(entries, extras);
    if (last) {
        finishResourcesScan(bounded);
        return;
    }
    if (added) {
        updateAllWindows();
    }
    Q_EMIT resourcesScanProgressed();
}

void Project::finishResourcesScan(bool bounded)
{
    resourcesScan_.reset();
    std::vector<PendingRefresh> refreshes = std::exchange(pendingRefreshes_, {});
    Plm::ProjectFolder::ScanReport changes;
    // A refresh after the first listing settles what changed; the others bring back auto-save copies.
    const bool restore = !firstListingDone_ || refreshes.empty();
    {
        // Temporary files of the editor's own writes go, and auto-save copies come back.
        const auto suspended = autoRefreshHandler_->scopedSuspension();
        // The open effect the refreshes ask about is kept, as an effect with unsaved changes is.
        model_->finishScanned(bounded, &changes, openEffectOf(refreshes));
        if (restore) {
            const std::vector<boost::filesystem::path> unreadable = model_->restoreAutosaves(restoredCopies_.get());
            unreadableWithCopies_.insert(unreadableWithCopies_.end(), unreadable.begin(), unreadable.end());
        }
    }
    // What was moved outside is followed: the refreshes ask about the open effect where it is now.
    followMovedResources(changes, refreshes);
    // The tree is whole now: reflections come in line as at an opening that listed at once.
    const bool inLine = model_->resolveOutdatedReferences();
    const bool first = !std::exchange(firstListingDone_, true);
    tellBoundedListing(bounded);
    forgetStaleAnswers();
    autoRefreshHandler_->rebuildWatchList();
    updateAllWindows();
    tellRefusedResources();
    Q_EMIT resourcesScanFinished(bounded);
    if (model_ && first && !inLine) {
        tellSyncedReflections();
    }
    if (model_) {
        offerCopiesOfUnreadableResources();
    }
    if (model_) {
        tellRestoredCopies();
    }
    if (model_ && !refreshes.empty()) {
        settleRefreshes(std::move(refreshes), changes);
    }
    askForHeldFolders();
}

void Project::followMovedResources(const Plm::ProjectFolder::ScanReport& changes,
                                   std::vector<PendingRefresh>& refreshes)
{
    const auto movedWithFolder = [&changes](const boost::filesystem::path& from) {
        return std::any_of(changes.movedFolders.begin(), changes.movedFolders.end(),
                           [&from](const auto& folder) { return ProjectSteps::isWithin(from, folder.first); });
    };
    for (const auto& [from, to] : changes.movedFolders) {
        tellMovedFolder(from, to);
    }
    for (const auto& [from, to] : changes.movedResources) {
        for (PendingRefresh& refresh : refreshes) {
            if (refresh.openEffect == from) {
                refresh.openEffect = to;
            }
        }
        if (!movedWithFolder(from)) {
            tellMovedResource(from, to);
        } else if (IProjectWnd* wnd = projectWindow(); wnd && wnd->activeResource() == from) {
            wnd->activateResource(to);
        }
    }
}

void Project::tellMovedResource(const boost::filesystem::path& from, const boost::filesystem::path& to)
{
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model_ ? model_->findHandler(to) : nullptr;
    const QString text = (from.parent_path() == to.parent_path()
                              ? tr("<b>%1</b> was renamed to <b>%2</b> outside this editor, which follows it there.")
                              : tr("<b>%1</b> was moved to <b>%2</b> outside this editor, which follows it there."))
                             .arg(ProjectSteps::toText(from).toHtmlEscaped(), ProjectSteps::toText(to).toHtmlEscaped())
                         + (handler && handler->isLoaded() && handler->isModified()
                                ? tr(" Its unsaved changes are kept and are saved under its new name.")
                                : QString())
                         + (model_ && model_->findHandler(from)
                                ? tr(" The new file under its old name is another effect of the project.")
                                : QString());
    if (notifier_) {
        notifier_->notify(INotifier::Info, INotifier::Long, text);
    }
    IProjectWnd* wnd = projectWindow();
    if (wnd && wnd->activeResource() == from) {
        wnd->activateResource(to);
    }
}

void Project::tellMovedFolder(const boost::filesystem::path& from, const boost::filesystem::path& to)
{
    IProjectWnd* wnd = projectWindow();
    const boost::optional<boost::filesystem::path> active = wnd ? wnd->activeResource() : boost::none;
    if (active && ProjectSteps::isWithin(*active, from)) {
        if (const boost::optional<boost::filesystem::path> below = utils::makeRelativePath(from, *active)) {
            wnd->activateResource(to / *below);
        }
    }
    const std::pair<boost::filesystem::path, boost::filesystem::path> move(from, to);
    if (!model_ || lastFolderMoveTold_ == move) {
        return;
    }
    lastFolderMoveTold_ = move;
    boost::system::error_code code;
    bool unsaved = false;
    for (const auto& [path, entry] : model_->handlers()) {
        unsaved = unsaved
                  || (ProjectSteps::isWithin(path, to) && entry.handler && entry.handler->isLoaded()
                      && entry.handler->isModified());
    }
    const QString text =
        (from.parent_path() == to.parent_path()
             ? tr("The folder <b>%1</b> was renamed to <b>%2</b> outside this editor, which follows the effects in it "
                  "there.")
             : tr("The folder <b>%1</b> was moved to <b>%2</b> outside this editor, which follows the effects in it "
                  "there."))
            .arg(ProjectSteps::toText(from).toHtmlEscaped(), ProjectSteps::toText(to).toHtmlEscaped())
        + (unsaved ? tr(" Their unsaved changes are kept and are saved there.") : QString())
        + (model_->rootFolder().findFolder(from) && boost::filesystem::is_directory(from, code)
               ? tr(" The new folder under its old name is another folder of the project.")
               : QString());
    if (notifier_) {
        notifier_->notify(INotifier::Info, INotifier::Long, text);
    }
}

boost::optional<std::pair<boost::filesystem::path, boost::filesystem::path>> Project::folderMovedWith(
    const boost::filesystem::path& from, const boost::filesystem::path& to) const
{
    if (!model_) {
        return boost::none;
    }
    // Up both paths while their names agree: the last pair of folders reached moved as a whole.
    const boost::filesystem::path& root = model_->rootFolder().path();
    boost::filesystem::path oldFolder = from;
    boost::filesystem::path newFolder = to;
    boost::optional<std::pair<boost::filesystem::path, boost::filesystem::path>> moved;
    while (oldFolder.filename() == newFolder.filename() && oldFolder.has_parent_path() && newFolder.has_parent_path()) {
        oldFolder = oldFolder.parent_path();
        newFolder = newFolder.parent_path();
        if (oldFolder == root || !ProjectSteps::isWithin(oldFolder, root)) {
            break;
        }
        // Gone from its place, or another folder took its name.
        const Plm::ProjectFolder* node = model_->rootFolder().findFolder(oldFolder);
        if (node && node->identity() && utils::fileIdentity(oldFolder) != node->identity()
            && utils::fileIdentity(newFolder) == node->identity()) {
            moved.emplace(oldFolder, newFolder);
        }
    }
    return moved;
}

bool Project::settleGoneFile(Plm::ProjectResourceHandler& handler)
{
    if (!model_ || !handler.fileIdentity() || utils::fileIdentity(handler.path()) == handler.fileIdentity()) {
        return true;
    }
    boost::system::error_code code;
    const bool gone =
        boost::filesystem::symlink_status(handler.path(), code).type() == boost::filesystem::file_not_found;
    const boost::filesystem::path from = handler.path();
    // Its own file first, wherever it went, whatever took its name.
    const boost::optional<boost::filesystem::path> to = model_->findMovedFile(handler);
    if (to && model_->followMovedFile(handler.shared_from_this(), *to)) {
        // Another editor's new file under the old name is another resource of the project.
        if (!gone) {
            model_->addScanned({{from, false}});
        }
        // A listing that began before the move would miss the file where it is now.
        if (isScanningResources()) {
            startResourcesScan();
        }
        // The open effect follows before the windows are updated: the update pass closes an
        // effect whose path the model no longer knows.
        if (const auto folder = folderMovedWith(from, *to)) {
            tellMovedFolder(folder->first, folder->second);
        } else {
            tellMovedResource(from, *to);
        }
        if (model_) {
            updateAllWindows();
        }
        return model_ != nullptr;
    }
    // Another file at its name, its own nowhere to be found: judged as a change of the file.
    if (!gone) {
        return true;
    }
    // Gone: the user chose before to go on editing it, or says now whether to write it again.
    if (isAnswered(from)) {
        return true;
    }
    const bool agreed =
        QtExt::ask(dialogParent_,
                   {.title = tr("Deleted from disk"),
                    .text = tr("Resource was deleted from disk since it was read\n") + ProjectSteps::toText(from),
                    .informative = tr("Saving writes it again under its name. Do you want to write it again?"),
                    .choices = {QtExt::Answer::Yes, QtExt::Answer::No},
                    .defaultAnswer = QtExt::Answer::No,
                    .escapeAnswer = QtExt::Answer::No,
                    .gravity = QtExt::Gravity::Warning})
        == QtExt::Answer::Yes;
    return agreed && model_;
}

void Project::settleRefreshes(std::vector<PendingRefresh> refreshes, const Plm::ProjectFolder::ScanReport& changes)
{
    // One refresh asks at a time: these follow the one asking now, once it has ended.
    if (const std::shared_ptr<ProcessProjectRefresh> running = runningRefresh_.lock(); running && running->isRunning()) {
        deferredRefreshes_.emplace_back(std::move(refreshes), changes);
        return;
    }
    if (isFolderGone(!goneAsked_)) {
        // What the listing found gone went with the project's folder: nothing is asked about it.
        for (const PendingRefresh& refresh : refreshes) {
            if (model_ && refresh.continuation) {
                refresh.continuation();
            }
        }
        return;
    }
    for (const boost::filesystem::path& path : changes.unreadableResources) {
        ProjectSteps::showUnreadableChange(dialogParent_, path);
    }
    if (!model_) {
        return;
    }
    const boost::optional<boost::filesystem::path> openEffect = openEffectOf(refreshes);
    auto process = std::make_shared<ProcessProjectRefresh>(dialogParent_, this, changes, openEffect);
    runningRefresh_ = process;
    // Each continuation acts on the answers of its own process.
    std::weak_ptr<ProcessProjectRefresh> own = process;
    QPointer<Project> self(this);
    process->start([self, own, openEffect, refreshes = std::move(refreshes)] {
        if (!self || !self->model_) {
            return;
        }
        const std::shared_ptr<ProcessProjectRefresh> answered = own.lock();
        self->applyOpenEffectAnswer(answered ? answered->openEffectAnswer() : ProcessProjectRefresh::None, openEffect);
        for (const PendingRefresh& refresh : refreshes) {
            if (!self || !self->model_) {
                return;
            }
            if (refresh.continuation) {
                refresh.continuation();
            }
        }
        if (self && !self->deferredRefreshes_.empty()) {
            // Once this process has ended.
            QTimer::singleShot(0, self, [self] {
                if (self && !self->deferredRefreshes_.empty()) {
                    auto [next, changed] = std::move(self->deferredRefreshes_.front());
                    self->deferredRefreshes_.erase(self->deferredRefreshes_.begin());
                    self->settleRefreshes(std::move(next), changed);
                }
            });
        }
    });
}

} // namespace Ple

/*
 * Settles with the user what a disk scan found changed or deleted. start works through everything
 * in one call: the open effect first, then deleted resources, vanished folders and changed
 * resources, and at last the continuation. Paths leave the deleted and changed lists as they are
 * taken up, so an earlier step keeps a later one from asking again. Other code may run while a
 * question is open, so the model and its handlers are looked up anew afterwards, and each path is
 * checked again just before its turn.
 */
#include "common/documents/process_project_refresh.h"

#include "common/documents/project.h"
#include "common/documents/project_steps.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "utils/qt_ext/notice.h"
#include "utils/scope/scope_guard.h"

#include <boost/filesystem/operations.hpp>


#include <algorithm>
#include <cassert>

namespace Ple {

namespace {

using QtExt::Answer;

QString withPath(const QString& text, const boost::filesystem::path& path)
{
    // The texts passed in end with a line break, which puts the path on a line of its own.
    return text + ProjectSteps::toText(path);
}

// Takes the path out of the list; whether it was there.
bool takeOut(std::deque<boost::filesystem::path>& list, const boost::filesystem::path& path)
{
    const auto found = std::find(list.begin(), list.end(), path);
    if (found == list.end()) {
        return false;
    }
    list.erase(found);
    return true;
}

} // namespace

ProcessProjectRefresh::ProcessProjectRefresh(QWidget* widget, Project* project,
                                             const Plm::ProjectFolder::ScanReport& changes,
                                             boost::optional<boost::filesystem::path> openEffect)
    : widget_(widget)
    , project_(project)
    , vanishedFolders_(changes.missingFolders)
    , deleted_(changes.missingResources.begin(), changes.missingResources.end())
    , changed_(changes.changedResources.begin(), changes.changedResources.end())
    , openEffect_(std::move(openEffect))
{
}

// The object must already be owned by a shared_ptr, as shared_from_this needs one. self_ keeps the
// process alive until run takes the reference over. The call returns only after the continuation
// has run, and the assert guards against an empty one in debug builds only.
void ProcessProjectRefresh::start(std::function<void()> continuation)
{
    assert(continuation && "ProcessProjectRefresh needs a continuation");
    self_ = shared_from_this();
    continuation_ = std::move(continuation);
    running_ = true;
    run();
}

// Null once the project is gone or while it has no model. Callers ask again after a question
// instead of keeping the pointer across it.
Plm::Project* ProcessProjectRefresh::model() const
{
    return project_ ? project_->projectModel() : nullptr;
}

void ProcessProjectRefresh::run()
{
    // Dropped when the process ends; the project keeps only a weak reference.
    const std::shared_ptr<ProcessProjectRefresh> keep = std::move(self_);
    // Declared after keep and so destroyed before it: running_ is written while the object still
    // exists. The flag stays true during the continuation and is also cleared if a step throws.
    const auto stopped = utils::onScopeExit([this] { running_ = false; });
    askAboutOpenEffect();
    settleDeleted();
    settleVanishedFolders();
    settleChanged();
    continuation_();
}

void ProcessProjectRefresh::askAboutOpenEffect()
{
    if (!openEffect_) {
        return;
    }
    // A question answered about this version of the file is not asked again: the answer holds.
    const bool answered = project_ && project_->isAnswered(*openEffect_);
    // The path leaves the list whatever the outcome, so settleChanged does not ask about the open
    // effect a second time.
    if (takeOut(changed_, *openEffect_)) {
        if (!stillChanged(*openEffect_)) {
            return;
        }
        if (answered) {
            openEffectAnswer_ = KeepChanged;
            return;
        }
        // Reloading an effect with unsaved changes drops them: the question says so. A file of
        // another effect in its place is told as such.
        const std::shared_ptr<Plm::ProjectResourceHandler> handler =
            model() ? model()->findHandler(*openEffect_) : nullptr;
        const bool modified = handler && handler->isModified();
        const bool replaced = handler && ProjectSteps::holdsAnotherResource(*handler);
        // Both questions pass false for escapeKeeps: Escape then means No, which keeps the effect
        // as it is open now.
        const bool reload =
            replaced ? askYes(QObject::tr("Replaced on disk"),
                              withPath(QObject::tr("Effect was replaced on disk by another effect.\n"), *openEffect_),
                              modified ? QObject::tr("Do you want to open that effect in its place?\nIt drops your "
                                                     "unsaved changes.")
                                       : QObject::tr("Do you want to open that effect in its place?"),
                              false)
                     : askYes(QObject::tr("Changed on disk"),
                              withPath(QObject::tr("Effect was changed on disk.\n"), *openEffect_),
                              modified ? QObject::tr("Do you want to reload it?\nReloading drops your unsaved changes.")
                                       : QObject::tr("Do you want to reload it?"),
                              false);
        openEffectAnswer_ = reload ? Reload : KeepChanged;
        // Only a refusal to reload is noted, so that the next refresh does not repeat the question
        // for the same version of the file. project_ is tested again because it may have gone
        // while the box was open.
        if (openEffectAnswer_ == KeepChanged && project_) {
            project_->noteAnswered(*openEffect_);
        }
    } else if (takeOut(deleted_, *openEffect_) && stillDeleted(*openEffect_)) {
        // Escape keeps the effect open: the answer that loses nothing.
        const bool continued = answered
                               || askYes(QObject::tr("Deleted from disk"),
                                         withPath(QObject::tr("Effect was deleted from disk.\n"), *openEffect_),
                                         QObject::tr("Do you want to continue editing?"), true);
        if (continued) {
            openEffectAnswer_ = ContinueDeleted;
            // Also protects the folders above the effect from settleVanishedFolders.
            keptPaths_.push_back(*openEffect_);
            if (project_) {
                project_->noteAnswered(*openEffect_);
            }
        } else {
            // Only the answer is recorded. The path has left deleted_, so settleDeleted does not
            // remove the handler, but settleVanishedFolders can still remove a vanished folder
            // around it.
            openEffectAnswer_ = CloseDeleted;
        }
    }
}

bool ProcessProjectRefresh::stillChanged(const boost::filesystem::path& path) const
{
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model() ? model()->findHandler(path) : nullptr;
    return handler && handler->isChangedOnDisk();
}

bool ProcessProjectRefresh::stillDeleted(const boost::filesystem::path& path) const
{
    // symlink_status looks at the link itself, so a link whose target is gone does not count as
    // deleted. Neither does a path that cannot be examined, for instance for lack of access: its
    // type is an error, not file_not_found.
    boost::system::error_code error;
    return model() && model()->findHandler(path)
           && boost::filesystem::symlink_status(path, error).type() == boost::filesystem::file_not_found;
}

// Empties the list from the front and calls settle with the keep decision for each path that still
// applies. With three paths and "No to all" at the second, the first follows its own answer and
// the third is settled with keep = false without a box, unless it was kept before.
void ProcessProjectRefresh::askAboutEach(std::deque<boost::filesystem::path>& list, const QString& title,
                                         const QString& question, ToAll& toAll, const std::function<bool(const boost::filesystem::path&)>& applies,
                                         const std::function<void(const boost::filesystem::path&, bool)>& settle)
{
    while (!list.empty()) {
        // Copied, since pop_front destroys the element, and popped before the question, so no
        // reference into the list has to survive it.
        const boost::filesystem::path path = list.front();
        list.pop_front();
        // Settled meanwhile (an earlier answer, another refresh, another window): not asked about.
        if (!applies(path)) {
            continue;
        }
        // Kept before for this version of the file: kept again, unasked.
        if (project_ && project_->isAnswered(path)) {
            // Decided before toAll is looked at: an earlier keep outweighs a later "No to all".
            settle(path, true);
            continue;
        }
        const bool keep = askToKeep(title, withPath(question, path), toAll);
        // A keep that comes from "Yes to all" is noted for each path as well.
        if (keep && project_) {
            project_->noteAnswered(path);
        }
        settle(path, keep);
    }
}

void ProcessProjectRefresh::settleDeleted()
{
    askAboutEach(deleted_, QObject::tr("Deleted from disk"), QObject::tr("Unsaved resource was deleted on a disk\n"),
                 deletedToAll_,
                 [this](const boost::filesystem::path& path) { return stillDeleted(path); },
                 [this](const boost::filesystem::path& path, bool keep) {
                     // Fetched here, after the question, not before the loop. The local shared_ptr
                     // keeps the handler alive through its own removal from the model.
                     Plm::Project* project = model();
                     const std::shared_ptr<Plm::ProjectResourceHandler> handler =
                         project ? project->findHandler(path) : nullptr;
                     if (keep) {
                         keptPaths_.push_back(path);
                     } else if (handler && handler->folder()) {
                         project->removeHandler(*handler->folder(), *handler);
                     }
                 });
}

void ProcessProjectRefresh::settleVanishedFolders()
{
    // No question is asked in this step, so one model pointer serves the whole loop. It has to
    // follow the steps that fill keptPaths_.
    Plm::Project* project = model();
    if (!project) {
        return;
    }
    for (const boost::filesystem::path& path : vanishedFolders_) {
        // A kept resource holds on to the folders around it: with a/b/x.cved kept, both a and a/b
        // stay in the model although the disk no longer has them.
        const bool kept = std::any_of(keptPaths_.begin(), keptPaths_.end(), [&path](const boost::filesystem::path& p) {
            return ProjectSteps::isWithin(p, path);
        });
        Plm::ProjectFolder* folder = kept ? nullptr : project->rootFolder().findFolder(path);
        // The root folder has no parent and is never removed. Each folder is looked up just before
        // its removal, because removing a may already have taken a/b with it.
        if (folder && folder->parent()) {
            project->removeFolder(*folder->parent(), *folder);
        }
    }
}

void ProcessProjectRefresh::settleChanged()
{
    // Files that now hold another resource get a round of their own with a separate to-all answer,
    // so "No to all" for ordinary changes does not also replace effects by different ones.
    std::deque<boost::filesystem::path> replaced;
    for (auto it = changed_.begin(); it != changed_.end();) {
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = model() ? model()->findHandler(*it) : nullptr;
        if (handler && ProjectSteps::holdsAnotherResource(*handler)) {
            replaced.push_back(*it);
            it = changed_.erase(it);
        } else {
            ++it;
        }
    }
    const auto settle = [this](const boost::filesystem::path& path, bool keep) {
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = model() ? model()->findHandler(path) : nullptr;
        // Keeping needs no action here. A reload that fails is reported, and the loop goes on with
        // the next path.
        if (!keep && handler && !ProjectSteps::reloadFromDisk(*handler)) {
            ProjectSteps::showUnreadableChange(widget_, path);
        }
    };
    const auto applies = [this](const boost::filesystem::path& path) { return stillChanged(path); };
    askAboutEach(changed_, QObject::tr("Changed on disk"), QObject::tr("Unsaved resource was changed on a disk\n"),
                 changedToAll_, applies, settle);
    askAboutEach(replaced, QObject::tr("Replaced on disk"),
                 QObject::tr("Unsaved resource was replaced on disk by another effect\n"), replacedToAll_, applies,
                 settle);
}

bool ProcessProjectRefresh::askToKeep(const QString& title, const QString& text, ToAll& toAll)
{
    // An earlier to-all answer from the same round replaces the box.
    if (toAll.set) {
        return toAll.keep;
    }
    // No escape answer: only an answer leaves the box.
    switch (QtExt::ask(widget_, {.title = title,
                                 .text = text,
                                 .informative = QObject::tr("Do you want to keep your changes?"),
                                 .choices = {Answer::Yes, Answer::YesToAll, Answer::No, Answer::NoToAll}})) {
    case Answer::No: return false;
    // The first value marks that a to-all answer exists, the second is that answer.
    case Answer::NoToAll: toAll = {true, false}; return false;
    case Answer::YesToAll: toAll = {true, true}; return true;
    default: return true; // Yes, or a box gone without an answer: nothing is lost
    }
}

// escapeKeeps chooses the button that Escape stands for. Callers pass the value that loses
// nothing: false where Yes would reload, true where Yes continues editing.
bool ProcessProjectRefresh::askYes(const QString& title, const QString& text, const QString& informative,
                                   bool escapeKeeps)
{
    return QtExt::ask(widget_, {.title = title,
                                .text = text,
                                .informative = informative,
                                .choices = {Answer::Yes, Answer::No},
                                .escapeAnswer = escapeKeeps ? Answer::Yes : Answer::No})
           == Answer::Yes;
}

} // namespace Ple

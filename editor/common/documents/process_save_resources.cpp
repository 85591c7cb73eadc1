/*
 * Works through a queue of resource paths, asks about each modified one and then saves it or
 * reloads it from its file. start stores the callbacks and calls run, which hands each answer to
 * settleFront and ends with either the finished or the cancelled callback. A cancel, a declined
 * overwrite or a failed save leaves the rest of the queue unasked, while entries settled earlier
 * stay settled. The hooks and the discard callback have to be set before start, since the whole
 * run happens inside it.
 */
#include "common/documents/process_save_resources.h"

#include "common/documents/auto_refresh_handler.h"
#include "common/documents/project.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "utils/qt_ext/notice.h"
#include "utils/scope/scope_guard.h"

#include <QPointer>

#include <cassert>
#include <string>

namespace Ple {

ProcessSaveResources::ProcessSaveResources(QWidget* widget, Plm::Project* model,
                                           std::vector<boost::filesystem::path> paths)
    : widget_(widget)
    , model_(model)
    , queue_(paths.begin(), paths.end())
{
}

void ProcessSaveResources::setSaveHooks(Callback beforeSave, Callback afterSave)
{
    beforeSave_ = std::move(beforeSave);
    afterSave_ = std::move(afterSave);
}

void ProcessSaveResources::setWatchHooks(AutoRefreshHandler* watcher)
{
    QPointer<AutoRefreshHandler> watch(watcher);
    setSaveHooks(
        [watch] {
            if (watch) {
                watch->suspend();
            }
        },
        [watch] {
            if (watch) {
                watch->resumeLater();
            }
        });
}

void ProcessSaveResources::start(Callback onEach, Callback onFinished, Callback onCancelled)
{
    assert(onEach && "ProcessSaveResources needs onEach");
    // The object must already be owned by a shared_ptr; otherwise shared_from_this throws
    // std::bad_weak_ptr.
    self_ = shared_from_this();
    onEach_ = std::move(onEach);
    onFinished_ = std::move(onFinished);
    onCancelled_ = std::move(onCancelled);
    run();
}

void ProcessSaveResources::run()
{
    // Dropped when the process ends; the caller may have let go of its own reference.
    const std::shared_ptr<ProcessSaveResources> keep = std::move(self_);
    while (!queue_.empty()) {
        // An earlier prompt ran a nested event loop: a resource may have left the project or
        // been saved meanwhile; nothing is asked about it then.
        const std::shared_ptr<Plm::ProjectResourceHandler> front = model_ ? model_->findHandler(queue_.front()) : nullptr;
        // Entries dropped here do not reach onEach. With a null model the whole queue drains this
        // way and the run ends as finished, not as cancelled.
        if (!front || !front->isModified()) {
            queue_.pop_front();
            continue;
        }
        // After a "to All" answer the stored one is used: with three modified files and Yes to All
        // on the first, the other two are saved without this question, though saveChecked may
        // still ask about a file changed on disk.
        Answer answer = toAllAnswer_;
        if (!toAll_) {
            const QtExt::Answer result = QtExt::ask(
                widget_, {.title = QObject::tr("Unsaved changes"),
                          .text = QObject::tr("You have unsaved resource\n") + QString::fromStdString(queue_.front().string()),
                          .informative = QObject::tr("Do you want to save it?"),
                          .choices = {QtExt::Answer::Yes, QtExt::Answer::YesToAll, QtExt::Answer::No,
                                      QtExt::Answer::NoToAll, QtExt::Answer::Cancel},
                          .escapeAnswer = QtExt::Answer::Cancel});
            switch (result) {
            case QtExt::Answer::Yes: answer = Answer::Save; break;
            case QtExt::Answer::YesToAll:
                answer = Answer::Save;
                toAll_ = true;
                toAllAnswer_ = answer;
                break;
            case QtExt::Answer::No: answer = Answer::Discard; break;
            case QtExt::Answer::NoToAll:
                answer = Answer::Discard;
                toAll_ = true;
                toAllAnswer_ = answer;
                break;
            default: cancel(); return;
            }
        }
        if (!settleFront(answer)) {
            cancel();
            return;
        }
    }
    if (onFinished_) {
        onFinished_();
    }
}

// Applies one answer to the front entry and then removes it. A resource that has left the project
// is removed without a call to onEach; on false the entry stays in the queue and run turns the
// result into a cancel.
bool ProcessSaveResources::settleFront(Answer answer)
{
    const boost::filesystem::path path = queue_.front();
    // The prompt ran a nested event loop: the resource may have left the project meanwhile.
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model_->findHandler(path);
    if (handler) {
        if (answer == Answer::Discard) {
            // Reloaded before the callback, so that whoever is told of the discard finds the
            // stored state in the model.
            handler->reload();
            if (onDiscarded_) {
                onDiscarded_(path);
            }
        } else {
            std::string reason;
            // The hooks' guard ends with this lambda, so the after-save hook has run before a
            // failure box opens and waits for the user.
            const Project::SaveOutcome outcome = [&] {
                const auto hooks = utils::scoped(
                    [this] {
                        if (beforeSave_) {
                            beforeSave_();
                        }
                    },
                    [this] {
                        if (afterSave_) {
                            afterSave_();
                        }
                    });
                // Looked at within the write. Declining to replace a file changed on disk, or to
                // write one deleted again, stops the operation, as a failed save does.
                return Project::saveChecked(widget_, *handler, &reason);
            }();
            // No box here: the user has just said no, or the project closed under the question.
            // Only a failed write still has to be explained.
            if (outcome == Project::SaveOutcome::Declined) {
                return false;
            }
            if (outcome == Project::SaveOutcome::Failed) {
                Project::showSaveFailure(widget_, handler->path(), reason);
                return false;
            }
        }
        onEach_();
    }
    queue_.pop_front();
    return true;
}

void ProcessSaveResources::cancel()
{
    if (onCancelled_) {
        onCancelled_();
    }
}

} // namespace Ple

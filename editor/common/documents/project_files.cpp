/*
 * Creates, deletes, duplicates, renames and moves a project's files and folders, on disk and in
 * the project model's tree. The short operations run in one go: change the disk while the
 * auto-refresh watch is suspended, bring the tree up to date, update the windows, then hand the
 * new path to the caller. A move takes several steps joined by callbacks: moveRename prompts for
 * unsaved resources, moveFiles moves pair by pair and starts a refresh, and finishMove rewrites
 * references and reports. A shared Move carries the pairs, results and watch suspension between
 * these steps. Failures are gathered per path and shown together at the end, so one bad entry does
 * not stop the rest.
 */
#include "common/documents/project.h"

#include "common/documents/auto_refresh_handler.h"
#include "common/documents/process_save_resources.h"
#include "common/documents/project_steps.h"

#include "particle_layout_model/project/path_gate.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "utils/io/path_helpers.h"
#include "utils/qt_ext/notice.h"

#include <boost/filesystem/operations.hpp>

#include <QStringList>

#include <algorithm>
#include <optional>
#include <string>

namespace fs = boost::filesystem;

namespace Ple {

// One move from its start to its end; the last step or the cancel ends the watch's suspension.
struct Project::Move {
    MovePairs pairs;
    MoveCallback callback;
    bool replaceExisting = false;
    // Optional so that it can be ended by a reset while callbacks still share the Move.
    std::optional<AutoRefreshHandler::Suspension> suspension;
    // Old path to new path, for the moves that succeeded; it drives the reference updates and is
    // what the caller's callback receives.
    PathMap moved;
    FileFailures failed;
};

// ---------------------------------------------------------------------------------------------
// Files and folders

bool Project::isTakenByOther(const fs::path& destination, const fs::path& source)
{
    // symlink_status does not follow links, so a dangling link still counts as something at the
    // destination. The type is tested before the error because a missing path can set the error
    // code too.
    boost::system::error_code error;
    const fs::file_status status = fs::symlink_status(destination, error);
    if (status.type() == fs::file_not_found) {
        return false;
    }
    // A destination that can't be examined counts as taken, so doubt never leads to a replacement.
    if (error) {
        return true;
    }
    // Two spellings can name one file: on a file system that ignores case, renaming "Smoke" to
    // "smoke" finds the source itself at the destination, and that must not block the rename.
    const bool same = fs::equivalent(source, destination, error);
    return error || !same;
}

void Project::createFolderClicked(Plm::ProjectFolder& folder, const PathCallback& callback)
{
    if (!model_) {
        return;
    }
    const fs::path created = folder.path() / folder.makeUniqueName("Folder", "");
    bool made = false;
    std::string reason;
    {
        // The inner scope ends the suspension before the failure box or the caller's callback can
        // run.
        const auto suspended = autoRefreshHandler_->scopedSuspension();
        made = model_->gate().createFolder(created, &reason);
    }
    if (!made) {
        QtExt::tell(dialogParent_, QtExt::Gravity::Critical, tr("Create folder"), tr("Can't complete operation"),
                    QString::fromLocal8Bit(reason.c_str()));
        return;
    }
    // The new folder is empty: the tree takes it without listing anything again.
    model_->addScanned({{created, true}});
    updateAllWindows();
    if (callback) {
        callback(created);
    }
}

void Project::createSystem(const std::string& name, const fs::path& folderPath, const PathCallback& callback)
{
    if (!model_) {
        return;
    }
    const auto suspended = autoRefreshHandler_->scopedSuspension();
    std::string reason;
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model_->createSystemResource(name, folderPath, &reason);
    if (!handler) {
        // A folder the project does not hold makes nothing; a write that fails says why.
        if (const Plm::ProjectFolder* folder = model_->rootFolder().findFolder(folderPath)) {
            // No handler exists to ask for a path, so the file name is put together again here,
            // just for the message.
            const std::string extension = Plm::ProjectResourceHandler::fileExtension();
            showSaveFailure(dialogParent_, folderPath / (folder->makeUniqueName(name, extension) + extension), reason);
        }
        return;
    }
    updateAllWindows();
    if (callback) {
        callback(handler->path());
    }
}

void Project::del(const fs::path& path)
{
    // Goes through the list overload so that a single path gets the same question and failure
    // report.
    del(std::vector<fs::path>{path});
}

void Project::del(const std::vector<fs::path>& paths)
{
    if (!model_ || paths.empty()) {
        return;
    }
    // The box names what goes, and Return keeps it.
    QStringList names;
    for (const fs::path& path : paths) {
        // A trailing slash marks folders: a folder "fx" is listed as "fx/".
        names.append(QString::fromStdString(path.filename().string()) + (utils::isDirectory(path) ? "/" : ""));
    }
    const QtExt::Answer answer = QtExt::ask(dialogParent_, {.title = tr("Delete"),
                                                            .text = tr("Do you really want to delete selected resources?"),
                                                            .informative = names.join(QLatin1Char('\n')),
                                                            .choices = {QtExt::Answer::Yes, QtExt::Answer::No},
                                                            .defaultAnswer = QtExt::Answer::No,
                                                            .escapeAnswer = QtExt::Answer::No});
    // The model is tested again because the project may have been closed while the question was
    // open.
    if (answer != QtExt::Answer::Yes || !model_) {
        return;
    }
    FileFailures failed;
    {
        const auto suspended = autoRefreshHandler_->scopedSuspension();
        for (const fs::path& path : paths) {
            // What cannot be deleted stays as it is; the other entries go on. A path the tree does
            // not hold, or the resources folder, is skipped without a word.
            std::string reason;
            if (!model_->remove(path, &reason) && !reason.empty()) {
                failed.emplace_back(path, reason);
            }
        }
    }
    model_->syncHandlerStates();
    updateAllWindows();
    tellCopiesLeftToOthers();
    showFileFailures(tr("Delete"), failed);
}

void Project::duplicateResource(const fs::path& path, const PathCallback& callback)
{
    // Only a path with a handler is duplicated; a folder or an unknown path does nothing.
    if (!model_ || !model_->findHandler(path)) {
        return;
    }
    const Plm::ProjectFolder* folder = model_->rootFolder().findFolder(path.parent_path());
    if (!folder) {
        return;
    }
    const std::string extension = Plm::ProjectResourceHandler::fileExtension();
    const fs::path target = folder->path() / (folder->makeUniqueName(path.stem().string(), extension) + extension);
    bool copied = false;
    std::string reason;
    {
        const auto suspended = autoRefreshHandler_->scopedSuspension();
        // Only a regular file: a FIFO would hold the editor.
        copied = model_->gate().copyFile(path, target, false, &reason);
    }
    if (!copied) {
        QtExt::tell(dialogParent_, QtExt::Gravity::Warning, tr("Duplicate"),
                    tr("Can't duplicate\n%1").arg(ProjectSteps::toText(path)), QString::fromLocal8Bit(reason.c_str()));
        return;
    }
    // The copy alone joins the tree: nothing else is listed again.
    model_->addScanned({{target, false}});
    updateAllWindows();
    if (callback) {
        callback(target);
    }
}

void Project::moveRename(const MovePairs& pairs, MoveCallback callback, bool replaceExisting)
{
    if (!model_) {
        return;
    }
    // Shared because the prompt and the refresh may finish after this function has returned; their
    // callbacks keep the Move alive.
    auto move = std::make_shared<Move>();
    move->pairs = pairs;
    move->callback = std::move(callback);
    move->replaceExisting = replaceExisting;
    // Taken before the prompt, so the watch stays quiet from the first save until finishMove has
    // updated the references.
    move->suspension.emplace(autoRefreshHandler_->scopedSuspension());

    // The unsaved resources that the move takes along are saved or discarded first.
    std::vector<fs::path> unsaved;
    for (const auto& [from, to] : pairs) {
        if (const std::shared_ptr<Plm::ProjectResourceHandler> handler = model_->findHandler(from)) {
            if (handler->isLoaded() && handler->isModified()) {
                unsaved.push_back(from);
            }
        } else if (const Plm::ProjectFolder* folder = model_->rootFolder().findFolder(from)) {
            folder->collectPaths(unsaved);
        }
    }
    auto prompt = std::make_shared<ProcessSaveResources>(dialogParent_, model_.get(), std::move(unsaved));
    prompt->setWatchHooks(autoRefreshHandler_);
    // Becomes null when the Project is destroyed, which the callbacks test before touching it.
    QPointer<Project> self(this);
    prompt->start(
        [self] {
            if (self) {
                self->updateAllWindows();
            }
        },
        [self, move] {
            if (self) {
                self->moveFiles(move);
            }
        },
        [move] { move->suspension.reset(); });
}

void Project::moveFiles(const std::shared_ptr<Move>& move)
{
    if (!model_) {
        return;
    }
    Plm::ProjectFolder& root = model_->rootFolder();
    for (const auto& [from, to] : move->pairs) {
        if (from == to) {
            continue;
        }
        // Checked just before each pair's own move, not for all pairs up front, because earlier
        // pairs change what the tree and the disk hold.
        if (std::string refused = moveRefusal(*move, from, to); !refused.empty()) {
            move->failed.emplace_back(from, std::move(refused));
            continue;
        }
        if (root.findFolder(from)) {
            std::string reason;
            if (const auto inside = model_->moveFolder(from, to, &reason)) {
                move->moved.insert(inside->begin(), inside->end()); // a path moved already keeps its first move
            } else {
                move->failed.emplace_back(from, reason);
            }
        } else if (model_->findHandler(from)) {
            std::string reason;
            if (model_->moveFile(from, to, &reason)) {
                move->moved.emplace(from, to);
            } else {
                move->failed.emplace_back(from, reason);
            }
        }
    }
    // Read before the refresh, while the window still knows the resource by its old path, which is
    // the key finishMove looks up.
    const IProjectWnd* wnd = projectWindow();
    const boost::optional<fs::path> active = wnd ? wnd->activeResource() : boost::none;
    QPointer<Project> self(this);
    // A listing the user started: a bound that cuts it is told.
    boundTold_ = false;
    // Runs even when every pair failed, since finishMove is what reports the failures and ends the
    // suspension.
    refreshProjectImpl(
        [self, move, active] {
            if (self) {
                self->finishMove(*move, active);
            }
        },
        true);
}

std::string Project::nameRefusal(const std::string& name)
{
    // An empty result means the name is accepted. A slash would turn one name into two path parts,
    // and a NUL would cut the name short in system calls.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos
        || name.find('\0') != std::string::npos) {
        return tr("\"%1\" is no name of a file or folder: a name is not empty, \".\" or \"..\", and holds no \"/\"")
            .arg(QString::fromStdString(name))
            .toStdString();
    }
    return {};
}

std::string Project::moveRefusal(const Move& move, const fs::path& from, const fs::path& to)
{
    Plm::ProjectFolder& root = model_->rootFolder();
    const Plm::ProjectFolder* folder = root.findFolder(from);
    if (!folder && !model_->findHandler(from)) {
        // With the pairs "a" and "a/b", moving "a" takes "a/b" along. The empty result lets
        // moveFiles go on, where neither lookup finds the path and the pair is passed over.
        return {}; // gone with an earlier pair of the move: nothing left to move
    }
    if (folder == &root) {
        return tr("The resources folder itself is not moved").toStdString();
    }
    // A path of a name of its own, in a folder of the tree, and not into the moved folder itself.
    if (std::string refused = nameRefusal(to.filename().string()); !refused.empty()) {
        return refused;
    }
    // The receiving folder must already be in the tree; a move does not create it.
    const Plm::ProjectFolder* target = root.findFolder(to.parent_path());
    if (!target) {
        return tr("The destination %1 is outside the project's tree").arg(ProjectSteps::toText(to)).toStdString();
    }
    // Moving "a" to "a/a" has the folder itself as target, and "a" to "a/b/a" has one of its
    // descendants; both are refused.
    if (folder && (target == folder || folder->isAncestorOf(*target))) {
        return tr("A folder does not move into itself").toStdString();
    }
    // A rename replaces a file or an empty folder at its destination: only with consent.
    if (!move.replaceExisting && isTakenByOther(to, from)) {
        return tr("Something of that name is at %1 already, and it was not to be replaced")
            .arg(ProjectSteps::toText(to))
            .toStdString();
    }
    return {};
}

void Project::finishMove(Move& move, const boost::optional<fs::path>& active)
{
    if (!model_) {
        return;
    }
    // Needs the refreshed tree, so it waits for the refresh. If nothing moved, the map is empty.
    model_->renameReferences(move.moved);
    model_->resolveOutdatedReferences();
    move.suspension.reset();
    if (active) {
        const auto found = move.moved.find(*active);
        // Asked for again, as the window may have changed or closed during the refresh.
        IProjectWnd* wnd = projectWindow();
        if (found != move.moved.end() && wnd) {
            wnd->activateResource(found->second);
        }
    }
    updateAllWindows();
    // A rename keeps each entry in its folder.
    const bool renamed = std::all_of(move.pairs.begin(), move.pairs.end(), [](const auto& pair) {
        // "a/x" to "a/y" keeps the parent "a" and is a rename; "a/x" to "b/x" is a move. One pair
        // that changes folder titles the whole report as a move.
        return pair.first.parent_path() == pair.second.parent_path();
    });
    // The callback below may destroy the Project, so what is needed afterwards is held in locals
    // and self is tested before any member is used.
    const FileFailures failed = std::move(move.failed);
    QPointer<Project> self(this);
    if (move.callback) {
        const PathMap moved = move.moved;
        // Called even when every pair failed, then with an empty map.
        move.callback(moved);
    }
    if (self) {
        tellCopiesLeftToOthers();
        showFileFailures(renamed ? tr("Rename") : tr("Move"), failed);
    }
}

void Project::showFileFailures(const QString& title, const FileFailures& failures)
{
    if (failures.empty()) {
        return;
    }
    QStringList lines;
    for (const auto& [path, reason] : failures) {
        // Reasons can carry system error texts, which come in the locale's encoding, hence
        // fromLocal8Bit.
        lines.append(ProjectSteps::toText(path) + ": " + QString::fromLocal8Bit(reason.c_str()));
    }
    QtExt::tell(dialogParent_, QtExt::Gravity::Warning, title, tr("Can't complete operation"),
                lines.join(QLatin1Char('\n')));
}

} // namespace Ple

// The project tree's commands: its context menu and the slots behind it, the clipboard and drag
// and drop, inside one project and between the trees of two open projects.
#include "common/project_window/tree.h"

#include "common/documents/project.h"
#include "common/notifications/i_notifier.h"
#include "common/project_window/project_wnd.h"
#include "common/project_window/tree_widget_folder_base.h"
#include "common/project_window/tree_widget_resource.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/path_list.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "qt_ext/file_manager.h"
#include "utils/scope/scope_guard.h"

#include <boost/filesystem/operations.hpp>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace fs = boost::filesystem;

namespace Ple::Pw {

namespace {

// Gives the path as text with the platform's own separators: on Windows "C:/fx/smoke" becomes
// "C:\fx\smoke", elsewhere it stays as it is.
QString nativeText(const fs::path& path)
{
    return QDir::toNativeSeparators(QString::fromStdString(path.string()));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Context menu

void Tree::contextMenuEvent(QContextMenuEvent* event)
{
    // The flag stays set for as long as the menu is open. Its aboutToHide handler below is what
    // clears it again.
    keepSelection_ = true;
    const QList<QTreeWidgetItem*> selection = selectedItems();
    if (contextMenu_) {
        // Deferred, because a handler of the old menu may still be on the stack; the menu goes
        // once control is back in the event loop.
        contextMenu_->deleteLater();
    }
    auto* menu = new QMenu(this);
    contextMenu_ = menu;
    connect(menu, &QMenu::aboutToHide, this, [this] { keepSelection_ = false; });
    buildContextMenu(*menu, selection);
    // popup() returns at once, unlike exec(), so the flag cannot simply be cleared after this
    // line.
    menu->popup(event->globalPos());
    QTreeWidget::contextMenuEvent(event);
}

// Fills the menu from the state of the selection at this moment. Handlers that need a path hold a
// copy of it, since they run later, when the selection and the rows may have changed. Entries made
// here belong to the menu and go with it; the member actions such as renameAction_ are only added
// to it.
void Tree::buildContextMenu(QMenu& menu, const QList<QTreeWidgetItem*>& selection)
{
    Project* owner = project();
    const bool single = selection.size() == 1;
    const bool rootSelected = std::any_of(selection.begin(), selection.end(), [this](auto* i) { return isRootItem(i); });
    bool singleFolder = false;
    // Null unless exactly one item is selected and it has a path. singleFolder tells something
    // only when this is set.
    const Path* singlePath = single ? pathOf(selection.front(), &singleFolder) : nullptr;
    const bool singleResource = singlePath && !singleFolder;
    const std::shared_ptr<Plm::ProjectResourceHandler> handler =
        singleResource && model_ ? model_->findHandler(*singlePath) : nullptr;
    // For the handlers that may run after the tree is gone, such as the callback of Duplicate.
    QPointer<Tree> self(this);

    // Undo to Export: one block, only for a single loaded resource.
    if (handler && handler->isLoaded() && owner) {
        const Path path = *singlePath;
        QAction* undo = menu.addAction(tr("Undo"));
        undo->setEnabled(owner->canUndo(path));
        // The project is the context object of the connection, so the raw pointer in the handler
        // is not used after the project is destroyed.
        connect(undo, &QAction::triggered, owner, [owner, path] { owner->undo(path); });
        QAction* redo = menu.addAction(tr("Redo"));
        redo->setEnabled(owner->canRedo(path));
        connect(redo, &QAction::triggered, owner, [owner, path] { owner->redo(path); });
        menu.addSeparator();
        if (handler->isModified()) {
            connect(menu.addAction(tr("Save")), &QAction::triggered, owner, [owner, path] { owner->saveResource(path); });
        }
        const boost::optional<std::vector<std::string>> outdated = model_->outdatedExporters(*handler);
        // No value and an empty list both leave Export out.
        if (outdated && !outdated->empty()) {
            connect(menu.addAction(tr("Export")), &QAction::triggered, owner, [owner, path] { owner->exportResource(path); });
        }
        menu.addSeparator();
    }
    if (!selection.isEmpty()) {
        QAction* copy = menu.addAction(tr("Copy"));
        // One row with a path is enough: createMimeData skips the items that have none.
        const bool anyRow = std::any_of(selection.begin(), selection.end(), [this](auto* i) { return pathOf(i); });
        copy->setEnabled(model_ && anyRow);
        connect(copy, &QAction::triggered, this, &Tree::copySelection);
    }
    QAction* paste = menu.addAction(tr("Paste"));
    // Decided once, when the menu is built. pasteClipboard tests the clipboard again, as its
    // content can change while the menu is open.
    paste->setEnabled(canPaste());
    connect(paste, &QAction::triggered, this, &Tree::pasteClipboard);
    if (singleResource && owner) {
        const Path path = *singlePath;
        connect(menu.addAction(tr("Duplicate")), &QAction::triggered, owner, [owner, self, path] {
            // The callback gets the path of the copy. It makes the copy the active resource first
            // and then opens its name editor, provided the tree has a row for it by then.
            owner->duplicateResource(path, [self](const fs::path& copy) {
                if (!self) {
                    return;
                }
                if (self->owner_) {
                    self->owner_->activateResource(copy);
                }
                if (TreeWidgetBase* row = self->rowWidget(copy)) {
                    row->startRename();
                }
            });
        });
    }
    if (single && !rootSelected && singlePath) {
        menu.addAction(renameAction_);
    }
    // all_of is true for an empty list, so that case is excluded first. Every selected item must
    // have something to discard: a modified project for the root, a loaded and modified handler
    // for a resource. The root and one modified effect pass; with a folder added the result is
    // false, because a folder gets no handler here.
    const bool allDiscardable = !selection.isEmpty() && std::all_of(selection.begin(), selection.end(), [this](auto* i) {
        if (isRootItem(i)) {
            return model_ && model_->isModified();
        }
        bool folder = false;
        const Path* path = pathOf(i, &folder);
        const auto h = path && !folder && model_ ? model_->findHandler(*path) : nullptr;
        return h && h->isLoaded() && h->isModified();
    });
    if (allDiscardable) {
        menu.addAction(discardChangesAction_);
    }
    if (single && !rootSelected && singlePath) {
        const QString text = nativeText(*singlePath);
        if (singleFolder) {
            connect(menu.addAction(tr("Reveal in file manager")), &QAction::triggered, this,
                    [this, text] { QtExt::openInFileManager(this, text); });
        } else if (QtExt::isFilePath(text)) {
            connect(menu.addAction(tr("Reveal in file manager")), &QAction::triggered, this,
                    [this, text] { QtExt::showInExplorer(this, text); });
        } else {
            connect(menu.addAction(tr("Reveal directory in file manager")), &QAction::triggered, this,
                    [this, text] { QtExt::openInFileManager(this, text); });
        }
    }
    // Offered for the active resource only, though the command itself closes all resources.
    if (singleResource && owner_ && owner_->isActiveResource(*singlePath)) {
        connect(menu.addAction(tr("Close")), &QAction::triggered, this, [self] {
            if (self && self->owner_) {
                self->owner_->closeAllResources();
            }
        });
    }
    if (owner && createTarget()) {
        if (!menu.isEmpty()) {
            menu.addSeparator();
        }
        menu.addAction(createEffectAction_);
        menu.addAction(createFolderAction_);
    }
    // The same condition as in actionDelete, so the entry is not shown where the command would do
    // nothing.
    if (!selection.isEmpty() && !rootSelected) {
        if (!menu.isEmpty()) {
            menu.addSeparator();
        }
        menu.addAction(deleteAction_);
    }
}

// Finds the row of the folder in which a new effect or folder is to be made. It starts from the
// root folder and narrows this down: a folder's row gives that folder, a resource's row the folder
// its handler is in. With several rows selected the current one decides. The result is null
// without a model, or when the tree has no folder row for the path.
TreeWidgetFolderBase* Tree::createTarget() const
{
    if (!model_) {
        return nullptr;
    }
    const QList<QTreeWidgetItem*> selection = selectedItems();
    // Without a selection (the focus left the tree) the current row still tells where the user was.
    const QTreeWidgetItem* item = selection.size() == 1 ? selection.front() : currentItem();
    Path folderPath = model_->rootFolder().path();
    bool folder = false;
    if (const Path* path = item ? pathOf(item, &folder) : nullptr) {
        if (folder) {
            folderPath = *path;
        } else if (const auto handler = model_->findHandler(*path); handler && handler->folder()) {
            folderPath = handler->folder()->path();
        }
    }
    return dynamic_cast<TreeWidgetFolderBase*>(rowWidget(folderPath));
}

// ---------------------------------------------------------------------------------------------
// Commands

void Tree::actionDiscardChanges()
{
    Project* owner = project();
    if (!owner) {
        return;
    }
    // The selection is read to its end before anything is discarded, since discarding may change
    // the rows. Folders are passed over; the root stands for the project file's own settings.
    std::vector<Path> paths;
    bool settings = false;
    for (QTreeWidgetItem* item : selectedItems()) {
        bool folder = false;
        const Path* path = pathOf(item, &folder);
        if (isRootItem(item)) {
            settings = true;
        } else if (path && !folder) {
            paths.push_back(*path);
        }
    }
    // The list may be empty here, for instance when only the root is selected.
    owner->discardResources(paths);
    // In a main window the update goes through that window; elsewhere the project does it itself,
    // with nothing to run afterwards.
    if (auto* wnd = qobject_cast<MainWnd*>(owner_->parentWindow())) {
        wnd->updateAllWindows();
    } else {
        owner->updateAllWindowsThen({});
    }
    if (settings) {
        owner->discardProjectFileChanges();
    }
}

void Tree::actionDelete()
{
    Project* owner = project();
    const QList<QTreeWidgetItem*> selection = selectedItems();
    // The project's root is never deleted.
    if (!owner || std::any_of(selection.begin(), selection.end(), [this](auto* i) { return isRootItem(i); })) {
        return;
    }
    // The paths are copied out of the rows first, as deleting can remove the rows they come from.
    // A folder and an effect inside it, both selected, are both passed on.
    std::vector<Path> paths;
    for (QTreeWidgetItem* item : selection) {
        if (const Path* path = pathOf(item)) {
            paths.push_back(*path);
        }
    }
    owner->del(paths);
}

void Tree::actionCreateEffect()
{
    // While the tree is marked as editing a name the target counts as null, so the command does
    // nothing and no second name editor is opened over the first.
    if (TreeWidgetFolderBase* row = editing_ ? nullptr : createTarget()) {
        row->createSystemClicked();
    }
}

void Tree::actionCreateFolder()
{
    if (TreeWidgetFolderBase* row = editing_ ? nullptr : createTarget()) {
        row->createFolderClicked();
    }
}

void Tree::actionRename()
{
    const QList<QTreeWidgetItem*> selection = selectedItems();
    if (selection.size() != 1) {
        return;
    }
    const Path* path = pathOf(selection.front());
    TreeWidgetBase* row = path ? rowWidget(*path) : nullptr;
    if (!row) {
        return;
    }
    // Held only while the editor is being opened. The guard clears the flag on every way out of
    // this function, an exception included.
    keepSelection_ = true;
    const auto restore = utils::onScopeExit([this] { keepSelection_ = false; });
    row->startRename();
}

// Hands the selected resources to the project in one call; folders are left out.
void Tree::actionSeparate()
{
    Project* owner = project();
    if (!owner) {
        return;
    }
    std::vector<Path> paths;
    for (QTreeWidgetItem* item : selectedItems()) {
        bool folder = false;
        if (const Path* path = pathOf(item, &folder); path && !folder) {
            paths.push_back(*path);
        }
    }
    owner->separateResources(paths);
}

void Tree::actionReflect()
{
    Project* owner = project();
    if (!owner) {
        return;
    }
    for (QTreeWidgetItem* item : selectedItems()) {
        bool folder = false;
        if (const Path* path = pathOf(item, &folder); path && !folder) {
            // The destination is the directory the resource itself is in, so resources selected in
            // different folders are each reflected to their own one.
            owner->reflectSystemToFolder(*path, path->parent_path());
        }
    }
}

void Tree::actionCleanExport()
{
    if (Project* owner = project()) {
        owner->cleanExportFiles();
    }
}

void Tree::saveAll()
{
    // Both are needed: there can be a project object while the tree has no model.
    if (Project* owner = project(); owner && model_) {
        owner->saveAllResources();
    }
}

void Tree::refreshProject()
{
    if (Project* owner = project(); owner && model_) {
        owner->refreshFromDisk();
    }
}

void Tree::closeProject()
{
    if (Project* owner = project(); owner && model_) {
        owner->saveWithConfirmation({}, {});
    }
}

// ---------------------------------------------------------------------------------------------
// Clipboard

QMimeData* Tree::createMimeData(const QList<QTreeWidgetItem*>& items, size_t* resources, size_t* folders) const
{
    // Null only without a model. With one, the caller gets and owns a data object even if none of
    // the items had a path, and has to look at the counts to tell.
    if (!model_) {
        return nullptr;
    }
    std::vector<Path> paths;
    size_t resourceCount = 0;
    size_t folderCount = 0;
    for (QTreeWidgetItem* item : items) {
        bool folder = false;
        if (const Path* path = pathOf(item, &folder)) {
            paths.push_back(*path);
            // The conditional yields one of the two counters itself, not a copy of it, so the
            // increment reaches the right one.
            ++(folder ? folderCount : resourceCount);
        }
    }
    if (resources) {
        *resources = resourceCount;
    }
    if (folders) {
        *folders = folderCount;
    }
    auto* data = new QMimeData();
    // The project's path travels with the list. The receiving tree compares it with its own to
    // tell a move inside one project from a copy between two.
    data->setData(PathListMimeType, encodePathList(model_->path(), paths));
    return data;
}

void Tree::copySelection()
{
    if (!model_) {
        return;
    }
    size_t resources = 0;
    size_t folders = 0;
    // Held here until the clipboard takes it, so the early return below frees it.
    std::unique_ptr<QMimeData> data(createMimeData(selectedItems(), &resources, &folders));
    // Without a selected row it copies nothing, as the other commands do nothing: the clipboard
    // keeps what the user put there.
    if (!data || resources + folders == 0) {
        return;
    }
    // The clipboard becomes the owner of the data, hence the release().
    QApplication::clipboard()->setMimeData(data.release(), QClipboard::Clipboard);
    if (!notifier_) {
        return;
    }
    QString text;
    // Both counts cannot be zero at this point. 0 effects and 2 folders give the first text, 3 and
    // 2 the second, 3 and 0 the last.
    if (resources == 0) {
        text = tr("%1 folders copied to clipboard.").arg(folders);
    } else if (folders > 0) {
        text = tr("%1 effects and %2 folders copied to clipboard.").arg(resources).arg(folders);
    } else {
        text = tr("%1 effects copied to clipboard.").arg(resources);
    }
    notifier_->notify(INotifier::Info, INotifier::Short, text);
}

// Where a paste goes: the root without a selection, otherwise the one selected row. Several
// selected rows give null, and with it no paste, because they name no single destination.
QTreeWidgetItem* Tree::pasteTarget() const
{
    const QList<QTreeWidgetItem*> selection = selectedItems();
    if (selection.isEmpty()) {
        return rootItem();
    }
    return selection.size() == 1 ? selection.front() : nullptr;
}

// Runs the same resolution as pasteClipboard and drops its results, so the menu entry and the
// command follow one rule.
bool Tree::canPaste() const
{
    const QTreeWidgetItem* target = pasteTarget();
    const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    Path source;
    Path folder;
    std::vector<Path> paths;
    return target && data && resolveDrop(target, data, source, folder, paths);
}

void Tree::pasteClipboard()
{
    const QTreeWidgetItem* target = pasteTarget();
    const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    Path source;
    Path folder;
    std::vector<Path> paths;
    Project* owner = project();
    if (!owner || !target || !data || !resolveDrop(target, data, source, folder, paths)) {
        return;
    }
    // A paste copies inside the same project as well, whereas a drop there moves.
    owner->copyResources(folder, source, paths);
}

// Shared by paste, drag and drop: turns a row and the data into the source project, the
// destination folder and the paths. A folder's row is itself the destination, a resource's row
// stands for the folder that holds it, so a drop on an effect lands beside it. When the result is
// false none of the three outputs has been touched.
bool Tree::resolveDrop(const QTreeWidgetItem* target, const QMimeData* data, Path& sourceProject, Path& targetFolder,
                       std::vector<Path>& paths) const
{
    if (!data || !data->hasFormat(PathListMimeType)) {
        return false;
    }
    bool folder = false;
    const Path* path = pathOf(target, &folder);
    if (!path) {
        return false;
    }
    if (folder) {
        targetFolder = *path;
    } else {
        // The folder comes from the model and not from the path's parent. A resource the model
        // does not have, or one without a folder, cannot be a target.
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = model_ ? model_->findHandler(*path) : nullptr;
        if (!handler || !handler->folder()) {
            return false;
        }
        targetFolder = handler->folder()->path();
    }
    decodePathList(data->data(PathListMimeType), sourceProject, paths);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

QStringList Tree::mimeTypes() const
{
    // Qt's item view looks at this list to decide whether a drag entering the tree is of interest
    // at all.
    return {QString::fromLatin1(PathListMimeType)};
}

QMimeData* Tree::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    // The same data as Copy puts on the clipboard, so resolveDrop reads both.
    return createMimeData(items);
}

Qt::DropActions Tree::supportedDropActions() const
{
    // Move is left out: after a drag that ends as a move, Qt's view removes the dragged rows by
    // itself. Here a move inside the project runs as a copy action, and moveInto does the
    // renaming.
    return Qt::CopyAction | Qt::LinkAction;
}

// The empty area below the rows counts as the root.
QTreeWidgetItem* Tree::dropTarget(const QPoint& position) const
{
    QTreeWidgetItem* item = itemAt(position);
    return item ? item : rootItem();
}

// All or nothing: one path that cannot go into the folder refuses the whole drag.
bool Tree::canMoveInto(const std::vector<Path>& paths, const Path& targetFolder) const
{
    Plm::ProjectFolder* target = model_ ? model_->rootFolder().findFolder(targetFolder) : nullptr;
    if (!target) {
        return false;
    }
    for (const Path& path : paths) {
        if (model_->findHandler(path)) {
            // A resource that is already directly in the target has nowhere to move.
            if (target->findOwnHandler(path)) {
                return false;
            }
        } else {
            const Plm::ProjectFolder* folder = model_->rootFolder().findFolder(path);
            // Refused are an unknown path, the root, the target itself, a folder already in the
            // target and one that contains it. So "a" cannot go into "a/b", nor "a/b" into "a",
            // where it already is.
            if (!folder || !folder->parent() || folder == target || target->hasChildFolder(*folder)
                || folder->isAncestorOf(*target)) {
                return false;
            }
        }
        // A move never replaces what stands at its destination.
        boost::system::error_code error;
        // Moving "x/fire" into "y" looks at "y/fire". The link itself is examined, not what it
        // points to, so a dangling link counts as taken. An error while looking is not "not found"
        // either and refuses the move too.
        if (fs::symlink_status(targetFolder / path.filename(), error).type() != fs::file_not_found) {
            return false;
        }
    }
    return true;
}

void Tree::dragMoveEvent(QDragMoveEvent* event)
{
    // The base class goes first, for its scrolling and drop marking. Its verdict on the event does
    // not last: each way out below sets its own.
    QTreeWidget::dragMoveEvent(event);
    QTreeWidgetItem* target = dropTarget(event->position().toPoint());
    const QMimeData* data = event->mimeData();
    Path source;
    Path folder;
    std::vector<Path> paths;
    if (!target || !data || !resolveDrop(target, data, source, folder, paths) || !model_
        || !model_->rootFolder().findFolder(folder)) {
        event->ignore();
        return;
    }
    // An answer given with a rectangle holds for all of it, so Qt need not ask again while the
    // pointer stays on this row.
    const QRect answer = visualItemRect(target);
    if (source != model_->path()) {
        event->accept(answer);
        return;
    }
    // Inside one project only the copy action is taken, and it means a move; a link is refused.
    if (event->dropAction() != Qt::CopyAction || !canMoveInto(paths, folder)) {
        event->ignore(answer.adjusted(1, 1, -1, -1));
        return;
    }
    event->accept(answer);
}

void Tree::dropEvent(QDropEvent* event)
{
    // The base class's dropEvent is not called, as it would change the items itself. Its tidying
    // up after a drag is therefore done here by hand.
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    viewport()->update();
    QTreeWidgetItem* target = dropTarget(event->position().toPoint());
    const QMimeData* data = event->mimeData();
    Path source;
    Path folder;
    std::vector<Path> paths;
    if (!target || !data || !resolveDrop(target, data, source, folder, paths) || !model_) {
        event->ignore();
        return;
    }
    const bool sameProject = source == model_->path();
    // The same test as during the drag, made again with the state at the moment of the drop.
    if (sameProject && (event->dropAction() != Qt::CopyAction || !canMoveInto(paths, folder))) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The operations may ask questions: they run once the drop has returned.
    QTimer::singleShot(0, this, [this, sameProject, source, folder, paths] {
        // Looked up anew, since the project can be closed between the drop and this call. The
        // captured values are copies, because the event and its data no longer exist by now.
        Project* owner = project();
        if (!owner || !model_) {
            return;
        }
        if (sameProject) {
            moveInto(paths, folder);
        } else {
            owner->copyResources(folder, source, paths);
        }
    });
}

// Keeps each entry's name and changes its folder: "x/fire" moved into "y" becomes the pair
// "x/fire", "y/fire". All pairs go to the project in one call. The caller has to make sure that
// there is a project.
void Tree::moveInto(const std::vector<Path>& paths, const Path& targetFolder)
{
    Project::MovePairs pairs;
    for (const Path& path : paths) {
        pairs.emplace_back(path, targetFolder / path.filename());
    }
    project()->moveRename(pairs);
}

} // namespace Ple::Pw

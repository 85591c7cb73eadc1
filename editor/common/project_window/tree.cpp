/*
 * Keeps a tree widget's rows in step with a project model, with one custom widget per folder and
 * per resource. A load starts from the model's root folder, queues a task for each row still to
 * create and works through the queue in small batches on the event loop, then refreshes the placed
 * rows. Three maps share the bookkeeping: two go from path to row and one from item to path, and
 * they must change together. A row's widget goes into its item only once the parent is expanded.
 * Activation, clicks, selection and keys all find their row through the item map.
 */
#include "common/project_window/tree.h"

#include "common/documents/project.h"
#include "common/project_window/project_wnd.h"
#include "common/project_window/tree_widget_folder.h"
#include "common/project_window/tree_widget_plain_resource.h"
#include "common/project_window/tree_widget_root.h"
#include "common/project_window/tree_widget_system.h"
#include "common/properties/object_props_editor.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/tree_item_widget.h"

#include "particle_layout_model/project/enum_resource_type.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "qt_ext/qt_ext_signals.h"
#include "qt_ext/repolish.h"

#include <QAction>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QSet>
#include <QTimer>

namespace Ple::Pw {

// Expanding an item leads to placeChildren, which is how rows created under a collapsed folder get
// their widgets. The selection signal leads to onSelectionChanged, which passes the selected state
// on to the row widgets.
Tree::Tree(ProjectWnd* owner, INotifier* notifier)
    : QTreeWidget(owner)
    , owner_(owner)
    , notifier_(notifier)
    , rowHolder_(new QWidget(this))
{
    rowHolder_->hide();
    setAccessibleName(tr("Project tree"));
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    setDefaultDropAction(Qt::CopyAction);

    connect(this, SIGNAL(itemActivated(QTreeWidgetItem*, int)), this, SLOT(itemActivatedImpl(QTreeWidgetItem*, int)));
    connect(this, SIGNAL(itemClicked(QTreeWidgetItem*, int)), this, SLOT(itemClickedImpl(QTreeWidgetItem*, int)));
    connect(this, &QTreeWidget::itemSelectionChanged, this, &Tree::onSelectionChanged);
    connect(this, &QTreeWidget::itemExpanded, this, &Tree::placeChildren);
    createActions();
}

Tree::~Tree() = default;

void Tree::createActions()
{
    const auto make = [this](const QString& text, const QKeySequence& keys, bool added) {
        auto* action = new QAction(text, this);
        // A shortcut answers only when its action belongs to a widget, so actions with keys are
        // added to the tree. The discard action has no key and is not added; it is reached through
        // its getter.
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        if (added) {
            addAction(action);
        }
        return action;
    };
    discardChangesAction_ = make(tr("Discard changes"), QKeySequence(), false);
    deleteAction_ = make(tr("Delete"), QKeySequence(QKeySequence::Delete), true);
    renameAction_ = make(tr("Rename"), QKeySequence(Qt::Key_F2), true);
    copyAction_ = make(tr("Copy"), QKeySequence(QKeySequence::Copy), true);
    pasteAction_ = make(tr("Paste"), QKeySequence(QKeySequence::Paste), true);
    createEffectAction_ = make(tr("Create &effect"), QKeySequence(Qt::CTRL | Qt::Key_N), true);
    createFolderAction_ = make(tr("Create fo&lder"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), true);
    QT_CHECKED_CONNECT(discardChangesAction_, SIGNAL(triggered()), this, SLOT(actionDiscardChanges()));
    QT_CHECKED_CONNECT(deleteAction_, SIGNAL(triggered()), this, SLOT(actionDelete()));
    QT_CHECKED_CONNECT(renameAction_, SIGNAL(triggered()), this, SLOT(actionRename()));
    connect(copyAction_, &QAction::triggered, this, &Tree::copySelection);
    connect(pasteAction_, &QAction::triggered, this, &Tree::pasteClipboard);
    connect(createEffectAction_, &QAction::triggered, this, &Tree::actionCreateEffect);
    connect(createFolderAction_, &QAction::triggered, this, &Tree::actionCreateFolder);
}

Project* Tree::project() const
{
    return owner_ ? owner_->project() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Rows

TreeWidgetBase* Tree::rowWidget(const Path& path) const
{
    if (const auto found = resourceRows_.find(path); found != resourceRows_.end()) {
        return found->second.widget;
    }
    const auto found = folderRows_.find(path);
    return found != folderRows_.end() ? found->second.widget : nullptr;
}

// Searches in the same order as rowWidget, so for one path both functions speak of the same row.
QTreeWidgetItem* Tree::itemOf(const Path& path) const
{
    if (const auto found = resourceRows_.find(path); found != resourceRows_.end()) {
        return found->second.item;
    }
    const auto found = folderRows_.find(path);
    return found != folderRows_.end() ? found->second.item : nullptr;
}

// The returned pointer points into itemRows_ and dies with the row. A caller that defers work must
// copy the path first, as itemActivatedImpl does. isFolder is written only when a row is found.
const Tree::Path* Tree::pathOf(const QTreeWidgetItem* item, bool* isFolder) const
{
    const auto found = itemRows_.find(item);
    if (found == itemRows_.end()) {
        return nullptr;
    }
    if (isFolder) {
        *isFolder = found->second.folder;
    }
    return &found->second.path;
}

QTreeWidgetItem* Tree::rootItem() const
{
    return topLevelItemCount() > 0 ? topLevelItem(0) : nullptr;
}

// The null test matters: in an empty tree rootItem() is null too, and a null item must not pass
// for the root.
bool Tree::isRootItem(const QTreeWidgetItem* item) const
{
    return item && item == rootItem();
}

// Writes both directions of the look-up, path to row and item to path. Code such as
// onSelectionChanged uses at() on a path taken from itemRows_ and would throw if one map had an
// entry the other lacks.
void Tree::recordRow(Rows& rows, const Path& path, QTreeWidgetItem* item, TreeWidgetBase* widget, bool folder)
{
    rows[path] = TreeRow{item, widget, false};
    itemRows_[item] = ItemRow{folder, path};
}

// The pointer leads into a std::map, so it stays valid while other rows come and go, until this
// row itself is erased.
Tree::TreeRow* Tree::rowOfItem(const QTreeWidgetItem* item)
{
    const auto found = itemRows_.find(item);
    if (found == itemRows_.end()) {
        return nullptr;
    }
    Rows& rows = found->second.folder ? folderRows_ : resourceRows_;
    const auto row = rows.find(found->second.path);
    return row != rows.end() ? &row->second : nullptr;
}

// Call this only after the item is inserted: an item not yet in the tree has no parent either and
// would be taken for a top-level one.
void Tree::placeWhenShown(TreeRow& row)
{
    QTreeWidgetItem* parent = row.item->parent();
    if (!parent || parent->isExpanded()) {
        place(row);
    }
}

void Tree::place(TreeRow& row)
{
    // The view deletes an item widget that is replaced by a later setItemWidget call, so the flag
    // makes sure that a row is handed over only once.
    if (row.placed) {
        return;
    }
    row.placed = true;
    setItemWidget(row.item, 0, row.widget);
}

// Runs when an item is expanded and goes down only into children that are expanded themselves;
// rows below a collapsed child wait for that child's own expansion. One layout is requested at the
// end instead of one per row.
void Tree::placeChildren(QTreeWidgetItem* item)
{
    bool changed = false;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        TreeRow* row = rowOfItem(child);
        if (row && !row->placed) {
            // What changed while the row was out of sight shows now.
            row->widget->refresh();
            place(*row);
            changed = true;
        }
        if (child->isExpanded()) {
            placeChildren(child);
        }
    }
    if (changed) {
        scheduleDelayedItemsLayout();
    }
}

void Tree::removeRow(QTreeWidgetItem* item)
{
    // The item's descendants go with it: their rows are forgotten before anything is deleted.
    std::vector<QTreeWidgetItem*> subtree{item};
    // The vector grows while it is walked, so the loop goes by index; push_back would invalidate
    // iterators.
    for (size_t i = 0; i < subtree.size(); ++i) {
        for (int c = 0; c < subtree[i]->childCount(); ++c) {
            subtree.push_back(subtree[i]->child(c));
        }
    }
    for (QTreeWidgetItem* gone : subtree) {
        // onSelectionChanged compares against previousSelection_ later, so a deleted item must not
        // stay in it.
        previousSelection_.removeAll(gone);
        const auto found = itemRows_.find(gone);
        if (found == itemRows_.end()) {
            continue;
        }
        (found->second.folder ? folderRows_ : resourceRows_).erase(found->second.path);
        // The item's entry goes last, because the path used to erase the row just above lives
        // inside it.
        itemRows_.erase(found);
    }
    // Taking a selected item out can raise a selection change. By then its row is forgotten, so
    // pathOf returns null and no widget of the row is touched. Deleting the item deletes its child
    // items as well.
    if (QTreeWidgetItem* parent = item->parent()) {
        parent->removeChild(item);
    } else {
        takeTopLevelItem(indexOfTopLevelItem(item));
    }
    delete item;
}

// The maps are emptied before the items are deleted, so that a selection signal sent during
// clear() finds no rows and no old items to compare with.
void Tree::clearRows()
{
    previousSelection_.clear();
    itemRows_.clear();
    resourceRows_.clear();
    folderRows_.clear();
    clear();
}

// ---------------------------------------------------------------------------------------------
// Building

void Tree::abandonBuild()
{
    if (!loading_) {
        return;
    }
    loading_ = false;
    loadQueue_.clear();
    Q_EMIT progressiveLoadingFinished();
}

// The model is kept as a plain pointer and read again in later passes of the event loop, so it
// must outlive its use here: pass null or another model before it is destroyed. The old queue is
// dropped first, so none of its tasks run against the new model.
void Tree::setProjectModel(Plm::Project* model)
{
    abandonBuild();
    clearRows();
    model_ = model;
    if (model_) {
        startBuild();
    }
}

void Tree::syncWithModel()
{
    if (!model_) {
        return;
    }
    abandonBuild();
    // One walk over the model serves the removal of stale rows and the refresh of the others.
    indexModel();
    // Stale rows must go before startBuild, which judges a folder complete by its child count. If
    // a folder with 5 children lost one resource and gained another, the item would still hold 5
    // rows and the new resource would never be queued.
    removeStaleRows();
    startBuild();
    index_.reset();
}

// Called with a model set. The first batch runs inside this call and later ones from the event
// loop. With nothing to create there are no loading signals, just a refresh, which uses the index
// syncWithModel left in place.
void Tree::startBuild()
{
    loadQueue_.clear();
    loadDone_ = 0;
    loadTotal_ = 0;
    enqueueMissing(model_->rootFolder());
    loadTotal_ = loadQueue_.size();
    if (loadTotal_ > 0) {
        // The build runs over several turns of the event loop: the model may change meanwhile.
        index_.reset();
    }
    if (loadTotal_ == 0) {
        if (refreshRows()) {
            scheduleDelayedItemsLayout();
        }
        return;
    }
    loading_ = true;
    Q_EMIT progressiveLoadingStarted();
    loadNextBatch();
}

// Walks the folders level by level and queues a level's folders before its resources, so a
// parent's task always comes before those of its children. For a complete folder, say 2
// sub-folders, 3 resources and 5 child items, the look-ups of its direct children are skipped, but
// its sub-folders are still visited because something deeper may be missing.
void Tree::enqueueMissing(const Plm::ProjectFolder& from)
{
    // Once the stale rows are gone, a folder item with as many children as the folder has
    // sub-folders and resources holds a row for each of them: its children need no look-up.
    const auto isComplete = [this](const Plm::ProjectFolder& folder) {
        const auto row = folderRows_.find(folder.path());
        return row != folderRows_.end()
            && static_cast<size_t>(row->second.item->childCount()) == folder.numFolders() + folder.numHandlers();
    };
    struct Entry {
        const Plm::ProjectFolder* folder;
        int index;          // among the parent's sub-folders
        bool knownPresent;  // the parent's item holds all its children
    };
    std::vector<Entry> level{{&from, 0, false}};
    std::vector<bool> complete;
    while (!level.empty()) {
        std::vector<Entry> next;
        complete.assign(level.size(), false);
        for (size_t l = 0; l < level.size(); ++l) {
            const Plm::ProjectFolder& folder = *level[l].folder;
            if (!level[l].knownPresent && !folderRows_.count(folder.path())) {
                const Plm::ProjectFolder* parent = folder.parent();
                loadQueue_.push_back({LoadTask::Folder, parent ? parent->path() : Path(), level[l].index, folder.path(), {}});
            }
            complete[l] = isComplete(folder);
            for (size_t i = 0; i < folder.numFolders(); ++i) {
                next.push_back({&folder.folder(i), static_cast<int>(i), complete[l]});
            }
        }
        for (size_t l = 0; l < level.size(); ++l) {
            if (complete[l]) {
                continue;
            }
            const Plm::ProjectFolder& folder = *level[l].folder;
            // Resources come after the sub-folders, so their index starts at the folder count:
            // with 2 sub-folders the first resource gets index 2.
            const int folders = static_cast<int>(folder.numFolders());
            for (size_t i = 0; i < folder.numHandlers(); ++i) {
                const Path& path = folder.handler(i)->path();
                if (!resourceRows_.count(path)) {
                    loadQueue_.push_back({LoadTask::Resource, folder.path(), folders + static_cast<int>(i), {}, path});
                }
            }
        }
        level = std::move(next);
    }
}

// With 5 tasks and 2 rows per pass the progress reads 2, 4 and 5 of 5. A timer left over from an
// abandoned build finds loading_ false and ends in finishLoading, which returns at once; if a new
// build has begun, it simply takes a batch of that one.
void Tree::loadNextBatch()
{
    if (loading_ && !loadQueue_.empty() && model_) {
        for (size_t n = 0; n < RowsPerPass && !loadQueue_.empty(); ++n) {
            const LoadTask task = std::move(loadQueue_.front());
            loadQueue_.pop_front();
            if (task.kind == LoadTask::Folder) {
                addFolderRow(task);
            } else {
                addResourceRow(task);
            }
            // Counted even when the task added no row, so that the progress still reaches the
            // total.
            ++loadDone_;
        }
        Q_EMIT progressiveLoadingProgress(loadDone_, loadTotal_);
        if (!loadQueue_.empty()) {
            QTimer::singleShot(0, this, &Tree::loadNextBatch);
            return;
        }
    }
    finishLoading();
}

void Tree::finishLoading()
{
    if (!loading_) {
        return;
    }
    loading_ = false;
    loadQueue_.clear();
    // Rows already placed before this build were not touched by it, so they are brought up to date
    // here. refreshRows makes its own index, since startBuild dropped the earlier one.
    refreshRows();
    QTimer::singleShot(0, this, [this] { updateGeometries(); });
    Q_EMIT progressiveLoadingFinished();
}

void Tree::addFolderRow(const LoadTask& task)
{
    // Tasks carry paths, not pointers, because the model may change between passes. A folder that
    // has since gone, or that already has a row, is skipped without an error.
    if (!model_ || folderRows_.count(task.folderPath)) {
        return;
    }
    Plm::ProjectFolder& root = model_->rootFolder();
    Plm::ProjectFolder* folder = root.findFolder(task.folderPath);
    if (!folder && task.folderPath == root.path()) {
        folder = &root;
    }
    if (!folder) {
        return;
    }
    TreeWidgetBase* widget = nullptr;
    if (folder->parent()) {
        widget = new TreeWidgetFolder(this, *folder);
    } else {
        widget = new TreeWidgetRoot(this);
    }
    auto* item = new WidgetRowItem();
    recordRow(folderRows_, task.folderPath, item, widget, true);
    const auto parent = task.parentPath.empty() ? folderRows_.end() : folderRows_.find(task.parentPath);
    if (parent != folderRows_.end()) {
        parent->second.item->insertChild(std::min(task.index, parent->second.item->childCount()), item);
    } else {
        insertTopLevelItem(task.parentPath.empty() ? topLevelItemCount() : 0, item);
        // Expansion is stored by the view, so the item has to be inserted first. With the
        // top-level item open, its children are placed as soon as they are added.
        item->setExpanded(true);
    }
    placeWhenShown(folderRows_.at(task.folderPath));
}

// Needs the parent's folder row to exist already, which the queue order provides; otherwise the
// task is dropped, as it is when the model no longer has the resource.
void Tree::addResourceRow(const LoadTask& task)
{
    if (!model_ || resourceRows_.count(task.resourcePath)) {
        return;
    }
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model_->findHandler(task.resourcePath);
    const auto parent = folderRows_.find(task.parentPath);
    if (!handler || parent == folderRows_.end()) {
        return;
    }
    TreeWidgetBase* widget = nullptr;
    switch (Plm::EnumResourceType(handler->type())) {
    case Plm::EnumResourceType::Emitter:
        widget = new TreeWidgetEmitter(this, *handler);
        break;
    case Plm::EnumResourceType::System:
        widget = new TreeWidgetSystem(this, *handler);
        break;
    default:
        widget = new TreeWidgetBlock(this, *handler);
        break;
    }
    auto* item = new WidgetRowItem();
    recordRow(resourceRows_, task.resourcePath, item, widget, false);
    // The index is clamped because sub-folder rows may not exist yet. In a fresh folder with 2
    // sub-folders and 2 resources, the resources arrive first with indexes 2 and 3 and land at 0
    // and 1; the folders then go in at 0 and 1 and push them to 2 and 3.
    parent->second.item->insertChild(std::min(task.index, parent->second.item->childCount()), item);
    placeWhenShown(resourceRows_.at(task.resourcePath));
}

void Tree::rowsInserted(const QModelIndex& parent, int start, int end)
{
    // The row count already includes the new rows, so a larger count means the folder had children
    // before. Adding 1 row to 3 gives 4 > 1 and returns; the first child gives 1 > 1, which is
    // false, and reaches the view. The view reads the skipped rows from the model when the folder
    // is expanded.
    if (parent.isValid() && !isExpanded(parent) && model()->rowCount(parent) > end - start + 1) {
        return;
    }
    QTreeWidget::rowsInserted(parent, start, end);
}

// Requires index_ to be filled by indexModel. The stale items are gathered first because removeRow
// erases from the very maps being walked.
void Tree::removeStaleRows()
{
    std::vector<QTreeWidgetItem*> stale;
    for (const auto& [path, row] : resourceRows_) {
        if (!index_->handlers.count(path.native())) {
            stale.push_back(row.item);
        }
    }
    for (QTreeWidgetItem* item : stale) {
        removeRow(item);
    }
    // A folder row goes with its descendants, so the outermost stale folder is removed first and
    // the rows below it are gone by the time the walk would reach them.
    stale.clear();
    for (const auto& [path, row] : folderRows_) {
        if (!index_->folders.count(path.native())) {
            stale.push_back(row.item);
        }
    }
    for (QTreeWidgetItem* item : stale) {
        // The item may have been deleted along with a parent by now, so only its address is looked
        // up; it must not be dereferenced before this test.
        if (itemRows_.count(item)) {
            removeRow(item);
        }
    }
}

void Tree::indexModel()
{
    index_ = std::make_unique<ModelIndex>();
    if (!model_) {
        return;
    }
    index_->handlers.reserve(resourceRows_.size() + 16);
    index_->folders.reserve(folderRows_.size() + 16);
    std::vector<Plm::ProjectFolder*> folders{&model_->rootFolder()};
    while (!folders.empty()) {
        Plm::ProjectFolder* folder = folders.back();
        folders.pop_back();
        index_->folders.emplace(folder->path().native(), folder);
        for (size_t i = 0; i < folder->numHandlers(); ++i) {
            index_->handlers.emplace(folder->handler(i)->path().native(), folder->handler(i));
        }
        for (size_t i = 0; i < folder->numFolders(); ++i) {
            folders.push_back(&folder->folder(i));
        }
    }
}

// While the index is set it alone answers: a path it lacks gives null without asking the model.
std::shared_ptr<Plm::ProjectResourceHandler> Tree::handlerOf(const Path& path) const
{
    if (index_) {
        const auto found = index_->handlers.find(path.native());
        return found != index_->handlers.end() ? found->second : nullptr;
    }
    return model_ ? model_->findHandlerByPath(path) : nullptr;
}

Plm::ProjectFolder* Tree::folderOf(const Path& path) const
{
    if (index_) {
        const auto found = index_->folders.find(path.native());
        return found != index_->folders.end() ? found->second : nullptr;
    }
    return model_ ? model_->rootFolder().findFolder(path) : nullptr;
}

bool Tree::refreshRows()
{
    // Only an index made here is dropped again; one set by syncWithModel stays for its caller to
    // reset.
    const bool ownIndex = !index_;
    if (ownIndex) {
        indexModel();
    }
    bool changed = false;
    for (const auto& [path, row] : resourceRows_) {
        // The refresh stands on the left of the or, so it runs even when an earlier row has
        // already reported a change. With changed first, the remaining rows would be skipped.
        changed = (row.placed && row.widget->refresh()) || changed;
    }
    for (const auto& [path, row] : folderRows_) {
        changed = (row.placed && row.widget->refresh()) || changed;
    }
    if (ownIndex) {
        index_.reset();
    }
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Operations of the project window

void Tree::scrollToPath(const Path& path)
{
    if (QTreeWidgetItem* item = itemOf(path)) {
        scrollToItem(item);
    }
}

void Tree::revealPath(const Path& path)
{
    if (TreeWidgetBase* row = rowWidget(path)) {
        // The row comes into sight first, so that its name editor can be seen.
        scrollToItem(itemOf(path));
        row->startRename();
    }
}

void Tree::showSystemIssues(const Path& path, const Compilers& compilers)
{
    const auto found = resourceRows_.find(path);
    if (found == resourceRows_.end()) {
        return;
    }
    // A resource of another type fails the cast, and the results are then ignored.
    if (auto* row = qobject_cast<TreeWidgetSystem*>(found->second.widget)) {
        row->setExportCompilers(compilers);
    }
}

// ---------------------------------------------------------------------------------------------
// Activation, clicks, selection, keys and focus

void Tree::itemActivatedImpl(QTreeWidgetItem* item, int)
{
    if (editing_) {
        return;
    }
    bool folder = false;
    const Path* path = pathOf(item, &folder);
    if (!path || folder) {
        return;
    }
    // The activation runs after the current event has been dealt with. The path is copied because
    // the row may be gone by then, and the timer is dropped if the tree is destroyed first.
    QTimer::singleShot(0, this, [this, path = *path] {
        if (owner_) {
            owner_->activateResource(path);
        }
    });
}

void Tree::itemClickedImpl(QTreeWidgetItem* item, int)
{
    bool folder = false;
    const Path* path = pathOf(item, &folder);
    // A click on a folder leaves the current properties editor as it is.
    if (!path || folder) {
        return;
    }
    auto* row = qobject_cast<TreeWidgetResource*>(resourceRows_.at(*path).widget);
    auto* wnd = qobject_cast<MainWnd*>(owner_ ? owner_->parentWindow() : nullptr);
    if (!row || !wnd) {
        return;
    }
    wnd->setCurrentObjectPropsEditor(row->propsEditor());
    wnd->updateAllWindows();
}

// Updates only the difference between the two selections: going from A, B to B, C clears the
// property on A, sets it on C and leaves B alone. Folder rows are not marked.
void Tree::onSelectionChanged()
{
    const QList<QTreeWidgetItem*> selection = selectedItems();
    const QSet<QTreeWidgetItem*> now(selection.begin(), selection.end());
    const QSet<QTreeWidgetItem*> before(previousSelection_.begin(), previousSelection_.end());
    const auto mark = [this](QTreeWidgetItem* item, bool selected) {
        bool folder = false;
        const Path* path = pathOf(item, &folder);
        if (path && !folder) {
            QtExt::setPropertyIfChanged(resourceRows_.at(*path).widget, "selected", selected);
        }
    };
    for (QTreeWidgetItem* item : before) {
        if (!now.contains(item)) {
            mark(item, false);
        }
    }
    for (QTreeWidgetItem* item : now) {
        if (!before.contains(item)) {
            mark(item, true);
        }
    }
    previousSelection_ = selection;
}

void Tree::keyPressEvent(QKeyEvent* event)
{
    // Returning without ignoring the event leaves it accepted, so the key does not travel on to
    // the parent widget while a name is being edited.
    if (editing_) {
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void Tree::keyReleaseEvent(QKeyEvent* event)
{
    if (editing_) {
        return;
    }
    QWidget::keyReleaseEvent(event);
}

// Clearing the selection also runs onSelectionChanged, which takes the selected mark off the
// resource rows. Set keepSelection_ around anything that takes the focus away while the selection
// is still needed.
void Tree::focusOutEvent(QFocusEvent*)
{
    if (!keepSelection_) {
        clearSelection();
    }
}

} // namespace Ple::Pw

#include "moc_tree.cpp"

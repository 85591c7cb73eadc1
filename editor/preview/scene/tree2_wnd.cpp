/*
 * Shows a preview scene as a list under one header row, its children following the scene's draw
 * order, and turns clicks, keys, menu entries and drops into edits of that scene. The scene is the
 * source of truth: an edit changes it first, then commitSequence commits the resource, syncs the
 * layout and updates the windows. syncWithScene and removeStaleItems bring the list back in line
 * with the scene. All lookups go through rows_, which ties an object's id to its item and widget.
 * setScene has to supply an accessor first; without one scene() is null and edits do nothing.
 */
#include "preview/scene/tree2_wnd.h"

#include "common/documents/project.h"
#include "common/properties/object_props_editor.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/path_list.h"
#include "common/widgets/tree_item_widget.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/scene_object.h"
#include "preview/editors/scene_object_editors.h"
#include "preview/scene/scene_object_ids.h"
#include "preview/scene/tree_widget_rows.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/scene_accessor.h"
#include "utils/io/path_helpers.h"
#include "utils/qt_ext/notice.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

#include <algorithm>

namespace Ple::Preview {

namespace {

// The resource type of effects in a project.
constexpr int32_t EffectResourceType = 2;

} // namespace

// Sets up the view and its actions only. The header appears in setScene and the object rows in
// syncWithScene.
Tree2Wnd::Tree2Wnd(QWidget* parent, Layout2Wnd* layout)
    : QTreeWidget(parent)
    , layout_(layout)
{
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHeaderHidden(true);
    setIndentation(10);
    // Tab and the dock's key reach the list; the arrows select a row as a click does.
    setFocusPolicy(Qt::StrongFocus);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    // With a copy action the view does not remove the dragged rows itself when a drag ends.
    // Reordering happens in the scene, and the rows follow from there.
    setDefaultDropAction(Qt::CopyAction);
    setObjectName(QStringLiteral("SceneTree"));
    setAccessibleName(tr("Preview Scene"));

    connect(this, &QTreeWidget::itemSelectionChanged, this, &Tree2Wnd::itemSelectionChangedImpl);
    connect(this, &QTreeWidget::itemClicked, this, &Tree2Wnd::itemClickedImpl);

    // The order of this table matters: contextMenuActions takes 0 as Delete, 1 and 2 as the
    // visibility entries and everything from 3 on as the header's add entries.
    const std::pair<QString, void (Tree2Wnd::*)()> actions[] = {
        {tr("Delete"), &Tree2Wnd::actionDelete},
        {tr("Make visible"), &Tree2Wnd::actionMakeVisible},
        {tr("Make invisible"), &Tree2Wnd::actionMakeInvisible},
        {tr("Add picture"), &Tree2Wnd::actionAddPicture},
        {tr("Add video"), &Tree2Wnd::actionAddVideo},
        {tr("Add image sequence"), &Tree2Wnd::actionAddSequence},
        {tr("Add particles from project"), &Tree2Wnd::actionAddParticles},
        {tr("Add current particles"), &Tree2Wnd::actionAddEditingParticles},
    };
    for (const auto& [text, slot] : actions) {
        auto* action = new QAction(text, this);
        // A shortcut works only once its action belongs to a widget, so the actions are added to
        // the tree and not just to the menu.
        addAction(action);
        connect(action, &QAction::triggered, this, slot);
        actions_.push_back(action);
    }
    actions_[0]->setShortcut(QKeySequence::Delete);
    // Delete acts only while the tree or one of its children has the focus, so the key keeps its
    // meaning in other windows.
    actions_[0]->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The draw order by keys, as a drag of the row does.
    const std::pair<QString, int> moves[] = {{tr("Move up"), -1}, {tr("Move down"), 1}};
    for (const auto& [text, step] : moves) {
        auto* action = new QAction(text, this);
        // A step of -1 gets Ctrl+Up and +1 gets Ctrl+Down.
        action->setShortcut(QKeySequence(Qt::CTRL | (step < 0 ? Qt::Key_Up : Qt::Key_Down)));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        // The step is copied into the lambda by name because a structured binding cannot be
        // captured directly before C++20.
        connect(action, &QAction::triggered, this, [this, step = step] { moveSelected(step); });
        moveActions_.push_back(action);
    }

    rows_.clear();
    clear();
}

Tree2Wnd::~Tree2Wnd() = default;

// The factory given to Layout2Wnd::setSceneTreeMaker. The tree starts without a parent widget, so
// the receiver has to take ownership of it.
SceneTree* Tree2Wnd::make(Layout2Wnd* layout)
{
    return new Tree2Wnd(nullptr, layout);
}

// Null before setScene, after clearScene, and whenever the accessor has no scene. Callers ask for
// it anew in each operation and check the result.
Plm::Preview2::Scene* Tree2Wnd::scene() const
{
    return sceneAccessor_ ? sceneAccessor_->scene() : nullptr;
}

// Builds just the header; the object rows come with the next syncWithScene. A null accessor leaves
// the tree empty.
void Tree2Wnd::setScene(Project* project, std::shared_ptr<Preview2SceneAccessor> accessor)
{
    // Emptied before clear(), which deletes the items that the rows point to. The header pointers
    // are reset for the same reason.
    rows_.clear();
    clear();
    headerItem_ = nullptr;
    headerWidget_ = nullptr;
    project_ = project;
    sceneAccessor_ = std::move(accessor);
    if (sceneAccessor_) {
        headerItem_ = new WidgetRowItem(this);
        headerItem_->setExpanded(true);
        headerWidget_ = new TreeWidgetHeader(this);
        // The view owns the widget from here on and deletes it together with the item.
        setItemWidget(headerItem_, 0, headerWidget_);
    }
}

// Unlike setScene with a null accessor, this also lets go of the project, so path lists are
// refused as well.
void Tree2Wnd::clearScene()
{
    rows_.clear();
    clear();
    headerItem_ = nullptr;
    headerWidget_ = nullptr;
    project_ = nullptr;
    sceneAccessor_.reset();
}

// The result points into rows_ and is valid only until a row is added or erased, which any sync
// may do. Copy the id and look it up again after a commit.
const Tree2Wnd::ObjectRow* Tree2Wnd::findRow(const boost::uuids::uuid& id) const
{
    const auto it = std::find_if(rows_.begin(), rows_.end(), [&id](const ObjectRow& row) { return row.objectId == id; });
    return it == rows_.end() ? nullptr : &*it;
}

// Gives null for the header and for a null item, which is how callers tell object rows from
// everything else.
const Tree2Wnd::ObjectRow* Tree2Wnd::findRow(const QTreeWidgetItem* item) const
{
    const auto it = std::find_if(rows_.begin(), rows_.end(), [item](const ObjectRow& row) { return row.item == item; });
    return it == rows_.end() ? nullptr : &*it;
}

// ---------------------------------------------------------------------------------------------
// Rows

TreeWidgetBase* Tree2Wnd::createRowWidget(const boost::uuids::uuid& id)
{
    // Null if the scene or the object is gone; syncWithScene then keeps a row without a widget, so
    // users of a row check its widget.
    Plm::Preview2::Scene* s = scene();
    Plm::Preview2::SceneObject* object = s ? s->order().findObject(id) : nullptr;
    if (!object) {
        return nullptr;
    }
    if (object->asPicture()) {
        return new TreeWidgetPicture(this, sceneAccessor_, id);
    }
    if (object->asVideo()) {
        return new TreeWidgetVideo(this, sceneAccessor_, id);
    }
    if (object->asSequence()) {
        return new TreeWidgetSequence(this, sceneAccessor_, id);
    }
    if (object->asParticles()) {
        return new TreeWidgetParticles(this, sceneAccessor_, id);
    }
    // The kinds are tested one by one, and whatever matches none of them is shown as a
    // current-effect row. A new kind of object needs its own test above.
    return new TreeWidgetCurrentParticles(this, sceneAccessor_, id);
}

// Walks the draw order and makes the child at each index the right one, so everything before the
// index is already in place. With rows A B C and the order C A B, moving C to index 0 is enough,
// since A and B then match. Rows of removed objects are not dropped here. Returns whether a row
// was added or moved.
bool Tree2Wnd::syncWithScene()
{
    Plm::Preview2::Scene* s = scene();
    if (!s || !headerItem_) {
        return false;
    }
    bool changed = false;
    const std::vector<boost::uuids::uuid>& order = s->order().ids();
    for (size_t i = 0; i < order.size(); ++i) {
        const int index = static_cast<int>(i);
        const auto it =
            std::find_if(rows_.begin(), rows_.end(), [&](const ObjectRow& row) { return row.objectId == order[i]; });
        if (it == rows_.end()) {
            TreeWidgetBase* widget = createRowWidget(order[i]);
            auto* item = new WidgetRowItem;
            // The item must be in the tree before it can be given a widget.
            headerItem_->insertChild(index, item);
            if (widget) {
                setItemWidget(item, 0, widget);
            }
            rows_.push_back({order[i], item, widget});
            changed = true;
        } else if (headerItem_->indexOfChild(it->item) != index) {
            // The view drops the widget of an item that leaves the model: a new one is made.
            headerItem_->removeChild(it->item);
            headerItem_->insertChild(index, it->item);
            it->widget = createRowWidget(order[i]);
            if (it->widget) {
                setItemWidget(it->item, 0, it->widget);
            }
            changed = true;
        }
    }
    return changed;
}

// Runs in three steps: drop the rows whose objects are gone, add or move rows to match the order,
// then refresh the widgets. Dropping first lets the remaining items close up, so kept rows are not
// moved, and their widgets not remade, without need.
void Tree2Wnd::removeStaleItems()
{
    Plm::Preview2::Scene* s = scene();
    if (!s) {
        return;
    }
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (!s->order().findObject(it->objectId)) {
            // Deleting the item also takes it out of the header, and the view lets go of its
            // widget. The entry is erased right after, so that no row points to a dead item.
            delete it->item;
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    bool changed = syncWithScene();
    for (const ObjectRow& row : rows_) {
        // Refreshes every row that has a widget, whatever changed already is; the flag only
        // gathers the results.
        if (row.widget && row.widget->refresh()) {
            changed = true;
        }
    }
    if (changed) {
        updateGeometries();
    }
}

// ---------------------------------------------------------------------------------------------
// Edits

void Tree2Wnd::commitSequence()
{
    // Call this once, after the scene has been changed. The commit comes first, then the layout
    // sync, and the windows are updated last, when both are current. The sync may replace rows, so
    // ObjectRow pointers from before the call must not be used after it.
    MainWnd* wnd = layout_ ? layout_->mainWnd() : nullptr;
    if (wnd) {
        wnd->commitCurrentResource();
    }
    if (layout_) {
        layout_->syncScene();
    }
    if (wnd) {
        wnd->updateAllWindows();
    }
}

// Commits only if the scene really removed something, so an unknown id leaves no undo step.
void Tree2Wnd::deleteObject(const boost::uuids::uuid& id)
{
    Plm::Preview2::Scene* s = scene();
    if (s && s->removeObject(id)) {
        commitSequence();
    }
}

// An id that is not in the scene changes and commits nothing.
void Tree2Wnd::setObjectVisible(const boost::uuids::uuid& id, bool visible)
{
    Plm::Preview2::Scene* s = scene();
    Plm::Preview2::SceneObject* object = s ? s->findObject(id) : nullptr;
    if (object) {
        object->setVisible(visible);
        commitSequence();
    }
}

// Shared by picture, video and sequence: puts the object at the front, commits it, then activates
// its row.
void Tree2Wnd::addMediaObject(std::unique_ptr<Plm::Preview2::SceneObject> object)
{
    Plm::Preview2::Scene* s = scene();
    if (!s) {
        return;
    }
    // Read before the move below, after which object is empty.
    const boost::uuids::uuid id = object->id();
    if (!s->addObject(std::move(object))) {
        return;
    }
    // The new object is the last one, at size - 1. Without an anchor it moves to the front, so one
    // added to three others goes from index 3 to 0.
    s->setObjectOrder(s->order().size() - 1, boost::none);
    commitSequence();
    // Put off until the caller's event has been handled, because activating the row can open a
    // modal file picker. The id is captured, not the row, as rows may change meanwhile; with this
    // as context the call is dropped if the tree is destroyed.
    QTimer::singleShot(0, this, [this, id] { activateAndFocus(id); });
}

// Syncs first so that the object's row exists. By the time this runs the object may have been
// removed, and then nothing happens.
void Tree2Wnd::activateAndFocus(const boost::uuids::uuid& id)
{
    if (layout_) {
        layout_->syncScene();
    }
    const ObjectRow* row = findRow(id);
    if (!row || !activateRow(*row)) {
        return;
    }
    // Rows whose widget has no object editor are activated but have no property to focus.
    if (auto* widget = dynamic_cast<TreeWidgetObject*>(row->widget); widget && widget->objectEditor()) {
        widget->objectEditor()->focusProperty();
    }
}

// The path stays empty until the user picks a file, which the activation of the new row leads to.
void Tree2Wnd::addPicture()
{
    auto picture = std::make_unique<Plm::Preview2::ScenePicture>(boost::filesystem::path(),
                                                                  glm::vec2(PictureSide, PictureSide));
    picture->setRectOnly(false);
    addMediaObject(std::move(picture));
}

void Tree2Wnd::addVideo()
{
    addMediaObject(std::make_unique<Plm::Preview2::SceneVideo>(boost::filesystem::path(), glm::vec2(MediaSide, MediaSide)));
}

void Tree2Wnd::addSequence()
{
    addMediaObject(std::make_unique<Plm::Preview2::SceneSequence>(boost::filesystem::path(),
                                                                   glm::vec2(MediaSide, MediaSide), SequenceFps));
}

// Unlike addMediaObject this leaves the object at the end of the order and activates its row at
// once, without a timer.
void Tree2Wnd::addCurrentParticles()
{
    Plm::Preview2::Scene* s = scene();
    if (!s || !layout_) {
        return;
    }
    auto object = std::make_unique<Plm::Preview2::SceneCurrentParticles>();
    const boost::uuids::uuid id = object->id();
    if (!s->addObject(std::move(object))) {
        return;
    }
    MainWnd* wnd = layout_->mainWnd();
    if (wnd) {
        wnd->commitCurrentResource();
    }
    // The row has to be made before findRow can return it.
    layout_->syncScene();
    if (const ObjectRow* row = findRow(id)) {
        activateRow(*row);
    }
    layout_->syncScene();
    if (wnd) {
        wnd->updateAllWindows();
    }
}

// Changes nothing in the scene: effects of the project come in through dropEvent, and the menu
// entry only says so.
void Tree2Wnd::showAddParticlesHint()
{
    QWidget* parent = layout_ ? static_cast<QWidget*>(layout_->previewWnd()) : this;
    QtExt::tell(parent, QtExt::Gravity::Information, QString(),
                tr("Drag one or more particles from project window to scene"));
}

// Makes the row's editor the current one in the main window. Returns null, and leaves the
// selection alone, if the row has no widget or editor or there is no layout.
ObjectPropsEditor* Tree2Wnd::activateRow(const ObjectRow& row)
{
    if (!sceneAccessor_ || !row.widget || !layout_) {
        return nullptr;
    }
    ObjectPropsEditor* editor = row.widget->propsEditor();
    if (!editor) {
        return nullptr;
    }
    // The edited row is the selected one too, also when it was not clicked (a new object).
    if (currentItem() != row.item || !row.item->isSelected()) {
        // In single selection mode this selects the item as well. It does not come back here,
        // because activation hangs on clicks and keys and the selection slot is empty.
        setCurrentItem(row.item);
    }
    if (MainWnd* wnd = layout_->mainWnd()) {
        wnd->setCurrentObjectPropsEditor(editor);
        wnd->updateAllWindows();
    }
    return editor;
}

// ---------------------------------------------------------------------------------------------
// Slots

void Tree2Wnd::itemSelectionChangedImpl() {}

// A click on the header finds no row and activates nothing.
void Tree2Wnd::itemClickedImpl(QTreeWidgetItem* item, int)
{
    if (const ObjectRow* row = findRow(item)) {
        activateRow(*row);
    }
}

// Removes all selected objects and commits once, so they come back with one undo. The rows stay
// until the commit, which keeps the lookups in the loop valid.
void Tree2Wnd::actionDelete()
{
    Plm::Preview2::Scene* s = scene();
    if (!s) {
        return;
    }
    bool removed = false;
    for (QTreeWidgetItem* item : selectedItems()) {
        if (const ObjectRow* row = findRow(item)) {
            // The removal stands left of the or, so it runs for each item even after one has
            // succeeded.
            removed = s->removeObject(row->objectId) || removed;
        }
    }
    if (removed) {
        commitSequence();
    }
}

// Moves the one selected object a place up (-1) or down (+1) in the draw order. Does nothing for
// the header, for no selection or at either end of the list.
void Tree2Wnd::moveSelected(int step)
{
    Plm::Preview2::Scene* s = scene();
    const QList<QTreeWidgetItem*> selected = selectedItems();
    const ObjectRow* row = s && selected.size() == 1 ? findRow(selected.front()) : nullptr;
    const boost::optional<uint32_t> index = row ? s->order().find(row->objectId) : boost::none;
    if (!index) {
        return;
    }
    const std::vector<boost::uuids::uuid>& order = s->order().ids();
    // Signed and wide, so that index 0 with step -1 gives -1 and is turned away instead of
    // wrapping round.
    const auto target = static_cast<int64_t>(*index) + step;
    if (target < 0 || target >= static_cast<int64_t>(order.size())) {
        return;
    }
    // Placed after the object that will be before it, or first.
    boost::optional<boost::uuids::uuid> anchor;
    // With A B C, moving B down has target 2 and anchor C, giving A C B. Moving C up has target 1
    // and anchor A, with the same result. Moving B up has target 0 and no anchor, so B goes first.
    if (step > 0) {
        anchor = order[static_cast<size_t>(target)];
    } else if (target > 0) {
        anchor = order[static_cast<size_t>(target) - 1];
    }
    // Copied because the commit can replace the entry that row points to.
    const boost::uuids::uuid moved = row->objectId;
    s->setObjectOrder(*index, anchor);
    commitSequence();
    // Moving a row takes its item out of the tree for a moment, so it is made current again and
    // the next key press moves the same object on.
    if (const ObjectRow* again = findRow(moved)) {
        setCurrentItem(again->item);
    }
}

// Sets all selected objects and commits once; without an object row in the selection there is no
// commit.
void Tree2Wnd::setSelectedVisible(bool visible)
{
    Plm::Preview2::Scene* s = scene();
    if (!s) {
        return;
    }
    bool found = false;
    for (QTreeWidgetItem* item : selectedItems()) {
        const ObjectRow* row = findRow(item);
        if (Plm::Preview2::SceneObject* object = row ? s->findObject(row->objectId) : nullptr) {
            object->setVisible(visible);
            found = true;
        }
    }
    if (found) {
        commitSequence();
    }
}

void Tree2Wnd::actionMakeVisible()
{
    setSelectedVisible(true);
}

void Tree2Wnd::actionMakeInvisible()
{
    setSelectedVisible(false);
}

void Tree2Wnd::actionAddPicture()
{
    addPicture();
}

void Tree2Wnd::actionAddVideo()
{
    addVideo();
}

void Tree2Wnd::actionAddSequence()
{
    addSequence();
}

void Tree2Wnd::actionAddParticles()
{
    showAddParticlesHint();
}

void Tree2Wnd::actionAddEditingParticles()
{
    addCurrentParticles();
}

// ---------------------------------------------------------------------------------------------
// Context menu

std::vector<QAction*> Tree2Wnd::contextMenuActions() const
{
    // An empty result means no menu, and a null entry stands for a separator.
    std::vector<QAction*> entries;
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) {
        return entries;
    }
    if (selected.size() == 1 && selected.front() == headerItem_) {
        // From index 3 on the table holds the add actions, which are offered for the header alone.
        entries.insert(entries.end(), actions_.begin() + 3, actions_.end());
    }
    Plm::Preview2::Scene* s = scene();
    for (QTreeWidgetItem* item : selected) {
        if (const ObjectRow* row = findRow(item)) {
            if (const Plm::Preview2::SceneObject* object = s ? s->findObject(row->objectId) : nullptr) {
                // Offers the opposite of the object's present state. The first object row in the
                // selection decides, and the break below keeps it to one such entry.
                entries.push_back(object->isVisible() ? actions_[2] : actions_[1]);
            }
            break;
        }
    }
    // Delete is offered only if each selected item is an object row, so the header rules it out.
    const bool allRows = std::all_of(selected.begin(), selected.end(), [this](QTreeWidgetItem* item) { return findRow(item); });
    if (allRows) {
        if (!entries.empty()) {
            // The separator is added only if an entry stands above it.
            entries.push_back(nullptr);
        }
        entries.push_back(actions_[0]);
    }
    return entries;
}

void Tree2Wnd::showContextMenu(const QPoint& globalPos)
{
    const std::vector<QAction*> entries = contextMenuActions();
    if (entries.empty()) {
        return;
    }
    QMenu menu(this);
    for (QAction* action : entries) {
        if (action) {
            menu.addAction(action);
        } else {
            menu.addSeparator();
        }
    }
    // Blocks in its own event loop until the menu closes; a chosen action runs through its
    // triggered signal.
    menu.exec(globalPos);
}

void Tree2Wnd::keyPressEvent(QKeyEvent* event)
{
    // A row the keys move to is activated as a click activates it.
    QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(event);
    QTreeWidgetItem* now = currentItem();
    if (now != before) {
        if (const ObjectRow* row = findRow(now)) {
            activateRow(*row);
        }
    }
}

void Tree2Wnd::contextMenuEvent(QContextMenuEvent* event)
{
    // The Menu key and Shift+F10 act on the row the keys reached, selected or not.
    if (event->reason() == QContextMenuEvent::Keyboard && currentItem() && !currentItem()->isSelected()) {
        setCurrentItem(currentItem());
    }
    // Copied because the event is gone by the time the timer fires. The timer lets this handler
    // finish before the menu starts its own event loop.
    const QPoint pos = event->globalPos();
    QTimer::singleShot(0, this, [this, pos] { showContextMenu(pos); });
    QTreeWidget::contextMenuEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

QStringList Tree2Wnd::mimeTypes() const
{
    // Qt's item view checks a drag entering the tree against these formats; acceptsDrop then looks
    // at the content.
    return {QString::fromLatin1(PathListMimeType), QString::fromLatin1(SceneIdsMimeType)};
}

// Only object rows are written, so dragging the header gives a list without ids. The caller takes
// ownership of the data.
QMimeData* Tree2Wnd::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    std::vector<boost::uuids::uuid> ids;
    for (QTreeWidgetItem* item : items) {
        if (const ObjectRow* row = findRow(item)) {
            ids.push_back(row->objectId);
        }
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(SceneIdsMimeType), encodeSceneObjectIds(ids));
    return data;
}

Qt::DropActions Tree2Wnd::supportedDropActions() const
{
    return Qt::CopyAction;
}

// Decides by content. Scene ids must decode as a whole. A path list must come from the open
// project and name nothing but effects, so one folder among them refuses the entire drag. Scene
// ids win if both formats are present.
bool Tree2Wnd::acceptsDrop(const QMimeData* data) const
{
    if (data->hasFormat(QString::fromLatin1(SceneIdsMimeType))) {
        return decodeSceneObjectIds(data->data(QString::fromLatin1(SceneIdsMimeType))).has_value();
    }
    if (!data->hasFormat(QString::fromLatin1(PathListMimeType)) || !project_ || !project_->projectModel()) {
        return false;
    }
    boost::filesystem::path sourceProject;
    std::vector<boost::filesystem::path> paths;
    decodePathList(data->data(QString::fromLatin1(PathListMimeType)), sourceProject, paths);
    const Plm::Project* model = project_->projectModel();
    // Both paths are normalized, so different spellings of the same project file still match.
    if (utils::normalizePath(sourceProject) != utils::normalizePath(model->path())) {
        return false;
    }
    return std::all_of(paths.begin(), paths.end(), [model](const boost::filesystem::path& path) {
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = model->findHandler(path);
        return handler && handler->type() == EffectResourceType;
    });
}

void Tree2Wnd::dragMoveEvent(QDragMoveEvent* event)
{
    if (!scene()) {
        event->ignore();
        return;
    }
    // Called first for the view's own drag handling, such as scrolling at the edges; its answer is
    // replaced below.
    QTreeWidget::dragMoveEvent(event);
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(pos);
    const bool accept = acceptsDrop(event->mimeData());
    if (item) {
        // Qt may skip further move events while the pointer stays in the answered rectangle. It is
        // a pixel smaller than the row on each side, so crossing to the next row asks again.
        const QRect answer = visualItemRect(item).adjusted(1, 1, -1, -1);
        accept ? event->accept(answer) : event->ignore(answer);
    } else if (accept) {
        event->accept();
    } else {
        event->ignore();
    }
}

// Finds the anchor from the position, then either moves the scene's own objects or adds effects
// after it. The base class is not called, so the view changes no items itself.
void Tree2Wnd::dropEvent(QDropEvent* event)
{
    Plm::Preview2::Scene* s = scene();
    if (!s || !layout_) {
        return;
    }
    boost::optional<boost::uuids::uuid> target;
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (const ObjectRow* row = item ? findRow(item) : nullptr) {
        // Dropped things go directly after this row's object. Over the header target stays empty,
        // which means first; below all rows the last object becomes the anchor.
        target = row->objectId;
    } else if (!item && !s->order().empty() && findRow(s->order().ids().back())) {
        target = s->order().ids().back();
    }

    const QMimeData* data = event->mimeData();
    bool changed = false;
    if (data->hasFormat(QString::fromLatin1(SceneIdsMimeType))) {
        // A payload that does not read as a whole moves nothing.
        const boost::optional<std::vector<boost::uuids::uuid>> ids =
            decodeSceneObjectIds(data->data(QString::fromLatin1(SceneIdsMimeType)));
        if (!ids) {
            return;
        }
        // A copy, so that a drop which leaves everything in place, such as a row onto itself, is
        // told from a real move.
        const std::vector<boost::uuids::uuid> before = s->order().ids();
        // Goes backwards because each object is put directly after the target, pushing the earlier
        // ones down. For A B dropped on T, B gives T B and then A gives T A B.
        for (auto it = ids->rbegin(); it != ids->rend(); ++it) {
            // Looked up in every pass, as the move before may have shifted the indexes. Ids that
            // are not in this scene are skipped.
            if (const boost::optional<uint32_t> index = s->order().find(*it)) {
                s->setObjectOrder(*index, target);
            }
        }
        changed = s->order().ids() != before;
    } else if (data->hasFormat(QString::fromLatin1(PathListMimeType))) {
        // Checked again because a drop event can arrive without an accepted move before it.
        if (!acceptsDrop(data)) {
            return;
        }
        boost::filesystem::path sourceProject;
        std::vector<boost::filesystem::path> paths;
        decodePathList(data->data(QString::fromLatin1(PathListMimeType)), sourceProject, paths);
        const boost::filesystem::path base = layout_->sceneFolder();
        boost::optional<boost::uuids::uuid> firstAdded;
        for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
            // The scene stores effects relative to its own folder; a path that cannot be expressed
            // that way is left out and the others still go in.
            const boost::optional<boost::filesystem::path> relative = utils::makeRelativePath(base, *it);
            if (!relative) {
                continue;
            }
            auto object = std::make_unique<Plm::Preview2::SceneParticles>(*relative);
            const boost::uuids::uuid id = object->id();
            if (s->addObject(std::move(object))) {
                // The new object stands at the end, at size - 1, and moves from there to its place
                // after the target.
                s->setObjectOrder(s->order().size() - 1, target);
                // Overwritten in each pass. As the loop runs backwards, it ends up with the
                // topmost of the added effects.
                firstAdded = id;
                changed = true;
            }
        }
        if (firstAdded) {
            // One undo step like every other edit of the tree; then the first dropped effect is
            // the edited object.
            commitSequence();
            if (const ObjectRow* row = findRow(*firstAdded)) {
                activateRow(*row);
            }
            return;
        }
    }
    // A drop that changed the scene is one undo step like every other edit of the tree.
    if (changed) {
        commitSequence();
    } else {
        // Nothing changed, so there is no commit and no empty undo step, but the layout and the
        // windows are still brought up to date.
        layout_->syncScene();
        if (MainWnd* wnd = layout_->mainWnd()) {
            wnd->updateAllWindows();
        }
    }
}

} // namespace Ple::Preview

#include "moc_tree2_wnd.cpp"

#pragma once

#include "particle_layout_model/graph/link.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <QObject>
#include <QPoint>
#include <QPointF>

#include <map>
#include <memory>
#include <vector>

class QAction;
class QDrag;
class QMenu;
class QMouseEvent;
class QTimer;

namespace Sl {
class Loader;
class Saver;
} // namespace Sl

namespace Ple {

class EditableBlock;
class Emitter;
class EmitterWnd;
class IObjectPropsEditor;
class MainWnd;
class Project;

namespace Es::Fsm {
class EmitterFsmHolder;
}

// The editing layer over the emitter that the scheme view shows. It offers the view's mouse events
// to the blocks' pop-ups first and hands the rest to the scheme's state machine; keeps the ordered
// selection of block ids with their marks and makes the single selected block's property editor
// the main window's current one; keeps one pop-up per block in step with the model; carries out
// the context actions "Reflect", "Separate", "Create updater" and "Delete" through the open
// project, and the block menu's moves in the parameters column and removals of links; makes the
// keys' edits of the selection and of the link chosen by keys; and, while its blocks may move and
// the scheme can be seen, every 100 ms brings the scene in line with the model and runs one step
// of its floating layout, until a step moves nothing. It holds the scene weakly: a scene that its
// owner dropped is never used.
//
// The view lets an editable emitter go by detaching it (no timer, no main window, no actions, no
// input) and deleting it later, as one of its handlers may be running a nested event loop.
class EditableEmitter : public QObject {
    Q_OBJECT

public:
    using Uuid = boost::uuids::uuid;
    // Ordered by the 16 id bytes, first byte most significant.
    using EditableBlocks = std::map<Uuid, EditableBlock*>;

    // Throws std::bad_weak_ptr when the scene is not held by a std::shared_ptr.
    EditableEmitter(EmitterWnd& view, Emitter& scene);
    ~EditableEmitter() override;
    EditableEmitter(const EditableEmitter&) = delete;
    EditableEmitter& operator=(const EditableEmitter&) = delete;

    // The scene while its owner keeps it; null afterwards.
    std::shared_ptr<Emitter> scene() const { return scene_.lock(); }
    EmitterWnd* view() const { return view_; }
    MainWnd* mainWnd() const { return mainWnd_; }
    // The path of the resource that holds the emitter; its project (null without a scene).
    const boost::filesystem::path& resourcePath() const { return resourcePath_; }
    Project* project() const;
    bool hasEditableBlock(const Uuid& id) const { return editableBlocks_.count(id) != 0; }
    // Null for an id without a pop-up.
    EditableBlock* editableBlock(const Uuid& id) const;
    const EditableBlocks& editableBlocks() const { return editableBlocks_; }

    // The selection: ids that have a pop-up, each at most once, in selection order.
    size_t selectionSize() const { return selection_.size(); }
    const Uuid& selectedId(size_t index) const { return selection_[index]; }
    EditableBlock* selectedEditableBlock(size_t index) const { return editableBlock(selection_[index]); }
    const std::vector<Uuid>& selection() const { return selection_; }
    bool isSelected(const Uuid& id) const;
    // The editor is one of this emitter's block editors.
    bool ownsEditor(const IObjectPropsEditor* editor) const;
    // Whether the body of a selected block holds the scene point.
    bool selectionContains(const QPointF& scenePoint) const;
    // Appends the id and marks its block; nothing for an id without a pop-up or one selected.
    void addToSelection(const Uuid& id);
    // Removes the id and its mark; nothing for an id not selected.
    void removeFromSelection(const Uuid& id);
    // Removes every mark, last id first, and empties the selection.
    void clearSelection();
    // Makes the property editor of the only selected block the main window's current editor and
    // tells its id; with none or several selected, no editor is current.
    void updateCurrentEditor();

    // Brings the pop-ups in line with the scene after a model change and lets each follow its block;
    // the blocks float again.
    void refresh();

    // The floating layout: its timer runs while the blocks may move and the view can be seen
    // (EmitterWnd::inSight), and stops at the first step that moves none. Whether they may move:
    // from the start, after a change of the model or the pointer (the mouse's events on the view,
    // its leaving the view) until a step moves none.
    bool isFloating() const { return floating_; }
    // The blocks may move: the timer runs again while the view can be seen.
    void wake();
    // The view came in or out of sight: the timer follows.
    void followSight();

    // The keys' edits (editable_emitter_keys.cpp): each is one undo step, told on the
    // accessibility bus as the last selected block's place (in its description) or as the focus.
    // A step of the arrows is a tenth of KeyGridStep scene units, with Shift (wholeStep) the whole.
    static constexpr float KeyGridStep = 50.0f;
    // An arrow (right and up on the screen, each -1, 0 or 1): the selected function blocks move
    // and are pinned where they land; the selected parameter blocks move a place up or down their
    // column; the blocks of one row move their row. False when the selection cannot move so
    // (none, mixed kinds, a reflected block that stays put).
    bool moveSelectionByKey(int right, int up, bool wholeStep);
    // The row or column of the last selected block moves by its layout anchor; false for a
    // function block or none.
    bool moveRowByKey(int right, int up, bool wholeStep);
    // The links at the last selected block's connectors, in the connectors' order, own and
    // reflected.
    std::vector<Plm::Link> linksAtFocus() const;
    // Chooses the next (step 1) or the previous (step -1) link of linksAtFocus after the chosen
    // one and tells it as the focus; false without a link there.
    bool chooseLink(int step);
    // The link chosen by keys; none once the selection changes or the link is gone.
    const boost::optional<Plm::Link>& chosenLink() const { return chosenLink_; }
    // Back to the blocks: no link chosen, the last selected block told as the focus.
    void clearChosenLink();
    // Takes the emitter's own link off its input as one undo step, the last selected block told
    // as the focus; false for a reflected link, which stays with its source, or none.
    bool removeLink(const Plm::Link& link);
    // The group "editable_emitter" with the selection.
    void saveUiState(Sl::Saver& saver) const;
    // Reads what saveUiState wrote; a failing read leaves the selection as it was.
    void loadUiState(Sl::Loader& loader);
    // The block context menu at the screen point, run modally; nothing without a selection, a
    // model emitter or a selected block that it has.
    void showContextMenu(const QPoint& globalPoint);
    // The drag of block ids out of the view, run modally; it takes the drag.
    void runDrag(QDrag* drag);

    // Entry points of the view's mouse events.
    virtual bool onMouseMove(QMouseEvent* event);
    virtual bool onMousePress(QMouseEvent* event);
    virtual bool onMouseDoubleClick(QMouseEvent* event);
    virtual bool onMouseRelease(QMouseEvent* event);

    // The main window's operations after an edit, as the states and actions ask for them; nothing
    // once detached. commitEdit commits the current resource, then updates all windows; the
    // halves keep the main window's names.
    void commitEdit();
    void commitCurrentResource();
    void updateAllWindows();

    void detach();
    bool isDetached() const { return detached_; }
    // Whether a context menu or a drag runs its nested loop; the mouse goes nowhere meanwhile.
    bool isInNestedLoop() const { return nestedLoops_ > 0; }

    Es::Fsm::EmitterFsmHolder& fsmHolder() const { return *fsmHolder_; }
    QAction* reflectAction() const { return reflectAction_; }
    QAction* separateAction() const { return separateAction_; }
    QAction* createUpdaterAction() const { return createUpdaterAction_; }
    QAction* deleteAction() const { return deleteAction_; }
    QAction* moveUpAction() const { return moveUpAction_; }
    QAction* moveDownAction() const { return moveDownAction_; }
    QAction* pinAction() const { return pinAction_; }
    QTimer* timer() const { return timer_; }

    // The floating layout's step per tick, in seconds.
    static constexpr float TimeStep = 0.1f;
    static constexpr int TimerIntervalMs = 100;

Q_SIGNALS:
    void selectedBlockChanged(const boost::uuids::uuid& blockId);

public Q_SLOTS:
    void actionReflect();
    void actionSeparate();
    void actionCreateUpdater();
    void actionDelete();
    // Pins the selected function blocks, or unpins them when every one is pinned, as their pop-up's
    // pin button and a double click do: one undo step, the last selected block's place told.
    void actionPin();
    void onTimer();
    // Another window made an editor current that belongs to no pop-up: the selection goes.
    void onCurrentEditorChanged(Ple::IObjectPropsEditor* editor);

private:
    // The pop-ups in line with the scene, the chosen link and the current editor with them.
    void syncPopups();
    void syncEditableBlocks();
    // Runs the timer while the blocks float, with a scene, and the view can be seen; stops it
    // otherwise.
    void updateTimer();
    // Attached, with a scene, and no menu or drag running.
    bool takesMouse() const;
    // The scene point of a view event, rounded to whole view pixels.
    QPointF scenePointOf(const QMouseEvent& event) const;
    // Offers the event's point to the state machine as the given type.
    bool toMachine(const QMouseEvent& event, int type, bool doubleClick = false);
    void setMark(const Uuid& id, bool selected) const;
    // The ids of the selection that the model emitter has, and the model blocks.
    std::vector<Uuid> selectionInModel() const;
    // The selected parameter blocks a place up (-1) or down (1) their column, when each can go.
    bool moveParamsByKey(Emitter& scene, int places);
    // After a key's edit: the undo step, the last selected block in view and its place told.
    void finishKeyEdit();
    // Marks the chosen link's item, drops a link that is gone.
    void setChosenLink(const boost::optional<Plm::Link>& link);
    // The block menu's entries that take a link off the last selected block, one per own link.
    void addLinkRemovals(QMenu& menu);

    EmitterWnd* view_;
    MainWnd* mainWnd_;
    std::weak_ptr<Emitter> scene_;
    boost::filesystem::path resourcePath_;
    boost::optional<Uuid> syncedStamp_;
    std::unique_ptr<Es::Fsm::EmitterFsmHolder> fsmHolder_;
    EditableBlocks editableBlocks_;
    std::vector<Uuid> selection_;
    boost::optional<Plm::Link> chosenLink_;
    QAction* reflectAction_ = nullptr;
    QAction* separateAction_ = nullptr;
    QAction* createUpdaterAction_ = nullptr;
    QAction* deleteAction_ = nullptr;
    QAction* moveUpAction_ = nullptr;
    QAction* moveDownAction_ = nullptr;
    QAction* pinAction_ = nullptr;
    QTimer* timer_ = nullptr;
    bool floating_ = true;
    bool updatingEditor_ = false;
    bool detached_ = false;
    bool destroying_ = false;
    int nestedLoops_ = 0;
};

} // namespace Ple

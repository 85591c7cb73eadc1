#pragma once

#include "common/block_editors/create_editor.h"
#include "common/shell/i_emitter_scheme_wnd.h"

#include <boost/uuid/uuid.hpp>

#include <glm/vec2.hpp>

#include <QGraphicsView>
#include <QPointer>

#include <functional>
#include <memory>
#include <span>
#include <vector>

class QAction;
class QDialog;
class QDrag;
class QKeyEvent;
class QMenu;
class QMimeData;

namespace Plm {
class Block;
class Emitter;
class EmitterGuide;
} // namespace Plm

namespace Sl {
class Loader;
class Saver;
} // namespace Sl

namespace Ple {

class BlockAccessor;
class BlockPropsEditor;
class EditableEmitter;
class Emitter;
class IGuideWnd;
class MainWnd;
class Project;
class Sight;

namespace Es {
class Block;
}

// The view of the emitter scheme, the content of the "Emitter Scheme" dock: it shows one scheme
// scene at a time with the editing layer over it (Ple::EditableEmitter), to which it hands its
// mouse input; zooms with the wheel; accepts a block dragged from the block palette and the ids of
// blocks dragged out of a scheme with Alt held, which become reflections; keeps the emitter guide
// panel on the shown emitter's guide; and stores its zoom and the selection in the resource's UI
// state. The view always shows a 20 × 20 scene rectangle around the scene's view point, so moving
// the view means moving the view point.
class EmitterWnd : public QGraphicsView, public IEmitterSchemeWnd {
    Q_OBJECT

public:
    // The nested loops that the scheme runs from its handlers, replaceable for tests.
    using MenuRunner = std::function<void(QMenu& menu, const QPoint& globalPoint)>;
    using DragRunner = std::function<void(QDrag& drag)>;
    // Runs a dialog of the view and gives its result.
    using DialogRunner = std::function<int(QDialog& dialog)>;
    using EditorFactory = std::function<BlockPropsEditor*(QObject* parent, MainWnd* mainWnd, Project* project,
                                                          const std::shared_ptr<BlockAccessor>& accessor)>;

    static constexpr float MinZoom = 1e-3f;
    static constexpr float MaxZoom = 1e3f;

    // The blocks' property editors come from a copy of editorRows, the block editor table: the
    // program's holds the editors built above the scheme, over the preview.
    EmitterWnd(QWidget* parent, MainWnd* mainWnd, std::span<const Be::EditorRow> editorRows = Be::editorRows());
    ~EmitterWnd() override;

    QWidget* widget() override { return this; }
    // After every model change: the pop-ups, the view point and the emitter guide panel.
    void refresh() override;

    // Shows the scene, which must be held by a std::shared_ptr, or none; every call starts a new
    // editing layer.
    void setEmitter(Emitter* scene);
    // Null while no emitter is shown.
    EditableEmitter* editableEmitter() const { return editableEmitter_; }
    MainWnd* mainWnd() const { return mainWnd_; }
    // Whether the view can be seen: shown with its dock's tab in front, its window neither
    // minimized nor unexposed; the editing layer's floating runs only meanwhile.
    bool inSight() const;
    float zoom() const { return zoom_; }
    // The guide last handed to the emitter guide panel.
    std::shared_ptr<Plm::EmitterGuide> shownGuide() const { return shownGuide_.lock(); }

    // The scene rectangle becomes the 20 × 20 square around the scene's view point.
    void centerOnViewPoint();
    // Opens the block picker at the cursor's scene point, closing one that is open; nothing more
    // when the main window's palette has no entries.
    void showBlockPicker();
    void closeBlockPicker();
    // The open block picker; null when none is open.
    QWidget* blockPicker() const { return blockPicker_; }
    // The shown scene's model emitter; null while none is shown or it cannot be reached.
    Plm::Emitter* shownModelEmitter() const;
    // Adds the block to the shown emitter at the scene point (a function block pinned) through
    // the project, which commits, and makes it the selection; a second generator or constructor
    // is refused with a message box. False when the block was refused or nothing is shown.
    bool insertBlock(std::unique_ptr<Plm::Block> block, const glm::vec2& position);
    // Where a block picked by keys lands: the scene point under the pointer while the pointer is
    // over the view, else the view's middle.
    glm::vec2 insertionPoint() const;

    // The keys (with the editing layer's edits): Ctrl+arrows select the nearest block in their
    // direction (the one nearest the view's middle when none is selected; with Shift it joins the
    // selection) and bring it into view; false when nothing was selected. Without a selection the
    // plain arrows select as Ctrl+arrows do; with one they move it (Shift: a grid step), and
    // Alt+arrows move the row of the last selected block. Page Down and Page Up choose the next or
    // previous link at the last selected block, Delete removes the chosen link, Escape goes back to
    // the block.
    bool selectNeighbour(int dx, int dy, bool extend = false);
    // Centres the view on the block when its middle lies outside.
    void revealBlock(const Es::Block& block);
    // The selected blocks' menu beside the last selected block, as the Menu key opens it.
    void showKeyboardMenu();
    // The help of the last selected block, its links included, in a box that does not wait, as F1
    // shows it (its tool tip shows it to the pointer); false without a selected block.
    bool showSelectedBlockHelp();
    // "Link connectors..." (Ctrl+L): the dialog that links a connector of the only selected block
    // to a compatible one of another block, committed as one edit.
    void showLinkDialog();
    QAction* linkAction() const { return linkAction_; }

    // The group "emitter_wnd" with the editing layer's selection and the zoom.
    void saveUiState(Sl::Saver& saver) const;
    // Reads what saveUiState wrote; a zoom that is not finite or not positive reads as 1.
    void loadUiState(Sl::Loader& loader);

    void setMenuRunner(MenuRunner runner) { menuRunner_ = std::move(runner); }
    void setDragRunner(DragRunner runner) { dragRunner_ = std::move(runner); }
    void setEditorFactory(EditorFactory factory) { editorFactory_ = std::move(factory); }
    void setDialogRunner(DialogRunner runner) { dialogRunner_ = std::move(runner); }
    void execMenu(QMenu& menu, const QPoint& globalPoint);
    // Runs the drag with the link action alone and deletes it.
    void execDrag(QDrag* drag);
    // The property editor of the block item's block, or null.
    BlockPropsEditor* makePropsEditor(QObject* parent, const Es::Block& block) const;

Q_SIGNALS:
    void selectedBlockChanged(const boost::uuids::uuid& blockId);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The arrows, Page Down, Page Up, Delete and Escape of the scheme's keys (see selectNeighbour),
    // with an editing layer; false for other keys.
    bool schemeKey(const QKeyEvent& event);
    // Hands the view's mouse event, which it takes, to the editing layer when there is one.
    void forwardMouse(QMouseEvent* event, bool (EditableEmitter::*handler)(QMouseEvent*));
    // Detaches the editing layer and deletes it once control is back in the event loop.
    void retireEditableEmitter();
    void applyZoom();
    void dropBlock(QDropEvent& event, const QMimeData& data);
    // The parent of the view's message boxes: the main window, or the view without one.
    QWidget* boxParent();
    void dropIds(QDropEvent& event, const QMimeData& data);
    // The emitter guide panel follows the shown emitter's guide.
    void showGuide(const std::shared_ptr<Plm::EmitterGuide>& guide);
    // Null while the main window has no guide panel.
    IGuideWnd* guidePanel() const;
    std::shared_ptr<Plm::EmitterGuide> currentGuide() const;

    MainWnd* mainWnd_;
    Sight* sight_ = nullptr;
    EditableEmitter* editableEmitter_ = nullptr;
    std::weak_ptr<Plm::EmitterGuide> shownGuide_;
    float zoom_ = 1.0f;
    QPointer<QWidget> blockPicker_;
    std::vector<QPointer<EditableEmitter>> retired_;
    MenuRunner menuRunner_;
    DragRunner dragRunner_;
    EditorFactory editorFactory_;
    DialogRunner dialogRunner_;
    QAction* linkAction_ = nullptr;
};

} // namespace Ple

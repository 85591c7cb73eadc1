#pragma once

#include "common/scheme/edit/graphics_button.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>
#include <vector>

namespace Ple {

class BlockPropsEditor;
class EditableEmitter;
class Emitter;
class GraphicsItemEmpty;
class Project;

namespace Es {
class Block;
}

// The editing side of one block of the edited emitter: it owns the block's property editor, which
// the editable emitter shows while the block is the only one selected, and the row of image
// buttons that appears beside the block while the cursor is over it: delete, create updater (user
// parameters), pin (function blocks) and separate from the reflection source. Each button edits
// the model and commits. It keeps the block's id and finds the block item in the scene at each
// use; it holds the scene weakly.
class EditableBlock : public QObject {
    Q_OBJECT

public:
    struct ButtonSlot {
        bool hidden = false;
        GraphicsButton* button = nullptr;
    };

    // Throws std::bad_weak_ptr when the editable emitter's scene is not held by a std::shared_ptr.
    EditableBlock(EditableEmitter& editableEmitter, Es::Block& block);
    ~EditableBlock() override;
    EditableBlock(const EditableBlock&) = delete;
    EditableBlock& operator=(const EditableBlock&) = delete;

    const boost::uuids::uuid& blockId() const { return blockId_; }
    // The block's item; null once the scene or the item is gone.
    Es::Block* block() const;
    // Null for kinds without an editor.
    BlockPropsEditor* propsEditor() const { return propsEditor_; }
    // Whether the model rebuilt the block as a new object, so that the editor no longer edits it.
    bool isPropsEditorStale() const;
    // Makes a new property editor for a stale one; true when it did. The old editor is deleted
    // once control returns to the event loop.
    bool renewPropsEditor();

    // Places the buttons and decides which are hidden after a model change or a move; nothing
    // while the block's revision and position are those of the last call.
    void refresh();
    // Hover: shows the buttons when the point enters the block's body, hides them when it leaves
    // the body and the buttons. True when a button is under the point.
    bool mouseMove(const QPointF& scenePoint);
    // True when a button took the press.
    bool mousePress(const QPointF& scenePoint);
    // True when a pressed button fired; fired then holds its action, which the caller runs once
    // it is done with the event.
    bool mouseRelease(GraphicsButton::Action& fired);

    bool isShown() const { return shown_; }
    // Hides the buttons and returns the labels to normal, as when the cursor leaves.
    void hideButtons() { setShown(false); }
    const std::vector<ButtonSlot>& buttons() const { return buttons_; }
    GraphicsButton* deleteButton() const { return deleteSlot_->button; }
    GraphicsButton* separateButton() const { return separateSlot_->button; }
    // Null when the block has no such button.
    GraphicsButton* updaterButton() const { return updaterSlot_ ? updaterSlot_->button : nullptr; }
    GraphicsButton* pinButton() const { return pinSlot_ ? pinSlot_->button : nullptr; }
    GraphicsItemEmpty* buttonGroup() const { return buttonGroup_; }

    // Image strips of the buttons: three 20 × 20 frames side by side (normal, hover, pressed).
    static constexpr const char* DeleteStrip = ":/editor/images/popup_but_del.png";
    static constexpr const char* UpdaterStrip = ":/editor/images/popup_but_block_updater.png";
    static constexpr const char* PinStrip = ":/editor/images/popup_but_pin.png";
    static constexpr const char* SeparateStrip = ":/editor/images/popup_but_separate.png";
    // The buttons of a row lie this far apart, the first this far off the block.
    static constexpr float ButtonStep = 22.0f;
    static constexpr float ButtonOffset = 15.0f;

private:
    ButtonSlot* addButton(const char* strip, GraphicsButton::Action action, const QString& toolTip);
    void updateButtonStates();
    void layoutButtons();
    void setShown(bool shown);

    using ProjectEdit = std::function<void(Project& project, const boost::filesystem::path& path,
                                           const std::vector<boost::uuids::uuid>& ids)>;
    // Runs the edit on the block's project with its file and its id.
    void editThroughProject(const ProjectEdit& edit) const;
    // The actions look the block up when they run and do nothing when it is gone or no longer fits.
    void deleteBlock();
    void separateBlock();
    void createUpdater();
    void togglePinned();

    EditableEmitter* editableEmitter_;
    std::weak_ptr<Emitter> scene_;
    boost::uuids::uuid blockId_;
    boost::optional<boost::uuids::uuid> cachedRevision_;
    boost::optional<QPointF> cachedPosition_;
    BlockPropsEditor* propsEditor_ = nullptr;
    GraphicsItemEmpty* buttonGroup_ = nullptr;
    std::vector<ButtonSlot> buttons_;
    bool shown_ = false;
    // Into buttons_, which has room for every button from the start.
    ButtonSlot* deleteSlot_ = nullptr;
    ButtonSlot* updaterSlot_ = nullptr;
    ButtonSlot* pinSlot_ = nullptr;
    ButtonSlot* separateSlot_ = nullptr;
};

} // namespace Ple

#pragma once

// The path editor's states: one class per gesture, and the machine that holds them.
#include "preview/editors/path_ed.h"

#include "preview/editors/path_clipboard.h"
#include "utils/fsm/editor_fsm.h"

#include <QPointF>
#include <QString>

#include <glm/vec2.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Ple::Preview::PathEdStates {

// What the path editor's states reach.
struct BaseState {
    PathEd* editor;
};

// The base of the path editor's states: a state that pastes names its target; the resting state
// starts a paste.
class State : public EditorFsm::State<BaseState> {
public:
    virtual std::optional<PasteTarget> pasteTarget() const { return std::nullopt; }
    // The keys a paste holds; none outside a paste.
    virtual size_t pastedKeyCount() const { return 0; }
    virtual bool startPaste(const QString&, const QPointF&) { return false; }
};

class Idle final : public State {
public:
    explicit Idle(std::optional<QPointF> pos = std::nullopt);
    ~Idle() override;
    bool eventMouse(const EditorFsm::EventMouse& event) override;
    bool eventKey(const EditorFsm::EventKey& event) override;

private:
    bool startPaste(const QString& text, const QPointF& pos) override;

private:
    bool shiftPress(const QPointF& pos);
    bool doubleClick(const QPointF& pos);
    // What the keyed items' keys (QtExt::itemKeyOf) do to the path, as the mouse does it: choose
    // the previous, next, first or last key; move the selected keys on the screen (none selected:
    // the key is left to the view); add a key after the selected one (halfway to the next, or a
    // grid step on from the last); open the dialog of the selected key's position; remove the
    // selected keys. Each edit is told on the bus.
    bool keyboardEdit(int key);
    void selectOnly(QtExt::ItemIndex key);
    void insertKeyAfter(QtExt::FocusedItem key);
    void moveSelected(const glm::vec2& delta);
    void editKeyPosition(QtExt::ItemIndex key);
    void removeSelected();
};

class BeforeKeyMove final : public State {
public:
    BeforeKeyMove(uint32_t index, bool isSegment, const QPointF& pressPos, bool additive);
    bool eventMouse(const EditorFsm::EventMouse& event) override;

private:
    bool selected() const;

    uint32_t index_;
    bool isSegment_;
    QPointF pressPos_;
    bool additive_;
    bool selectedByPress_ = false;
};

// The states that change the path live from a copy taken on entry: a left release commits, a
// right press restores the copy.
class PathDrag : public State {
public:
    PathDrag();

protected:
    // Handles the release and the cancel; false for other events.
    bool finish(const EditorFsm::EventMouse& event, bool resetSelectionOnCancel);

    PathEd::Path2 startPath_;
};

class KeyMove final : public PathDrag {
public:
    explicit KeyMove(const QPointF& startPos)
        : startPos_(startPos)
    {
    }
    bool eventMouse(const EditorFsm::EventMouse& event) override;

private:
    QPointF startPos_;
};

class BezierMove final : public PathDrag {
public:
    BezierMove(uint32_t segment, int handle, const QPointF& pressPos);
    bool eventMouse(const EditorFsm::EventMouse& event) override;

private:
    uint32_t segment_;
    int handle_;
    QPointF offset_;
};

// Rotation and scaling of a multi-key selection about a pivot shown in the overlay.
class PivotDrag : public PathDrag {
public:
    PivotDrag();
    ~PivotDrag() override;

protected:
    void showPivot();
    // Places the selected keys and their handles by the linear map m about the pivot.
    void applyAboutPivot(const std::function<glm::vec2(const glm::vec2&)>& m);

    glm::vec2 pivot_;
};

class KeyRotate final : public PivotDrag {
public:
    explicit KeyRotate(const QPointF& pressPos);
    bool eventMouse(const EditorFsm::EventMouse& event) override;

private:
    glm::vec2 startPos_;
};

class KeyScale final : public PivotDrag {
public:
    KeyScale() { showPivot(); }
    bool eventMouse(const EditorFsm::EventMouse& event) override;

private:
    std::optional<glm::vec2> reference_;
};

class RectSelect final : public State {
public:
    explicit RectSelect(const QPointF& startPos);
    bool eventMouse(const EditorFsm::EventMouse& event) override;

private:
    QPointF startPos_;
};

// Choosing where the clipboard's keys go; the path changes only when they are placed. The pointer
// places them with a left press; by keys, Return or Enter place them where they stand (started at
// the selected key), Home and End take them to the start or the end of the path; Escape or a right
// press cancels.
class KeyPaste final : public State {
public:
    KeyPaste(std::vector<PastedKey> keys, const QPointF& pos);
    KeyPaste(std::vector<PastedKey> keys, std::optional<PastePlacement> placement);
    ~KeyPaste() override;
    bool eventMouse(const EditorFsm::EventMouse& event) override;
    bool eventKey(const EditorFsm::EventKey& event) override;
    std::optional<PasteTarget> pasteTarget() const override;
    size_t pastedKeyCount() const override { return keys_.size(); }

private:
    void start();
    // Puts the keys into the path and selects them; the index of the first.
    uint32_t place();

    PathEd::Path2 basePath_;
    std::vector<PastedKey> keys_;
    std::optional<PastePlacement> placement_;
};

// Where keys pasted by the keyboard go: before the first key when it is the selected one, into
// the segment after a selected inner key, else after the last key (an empty path: at the view's
// centre).
std::optional<PastePlacement> keyboardPastePlacement(const PathEd& editor);

using Machine = EditorFsm::Fsm<BaseState, Idle, BeforeKeyMove, BezierMove, KeyMove, KeyPaste, KeyRotate, KeyScale,
                               RectSelect>;

} // namespace Ple::Preview::PathEdStates

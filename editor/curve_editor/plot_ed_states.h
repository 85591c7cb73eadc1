#pragma once

#include "curve_editor/plot_clipboard.h"
#include "curve_editor/plot_ed_types.h"
#include "utils/qt_ext/keyed_items.h"
#include "utils/curves/plot.h"
#include "utils/fsm/plain_fsm.h"

#include <boost/optional.hpp>
#include <glm/vec2.hpp>

#include <vector>

class PlotEdWidget;

namespace PlotEdEvents {

enum MouseType : int {
    Move = 0,
    LeftPress = 1,
    LeftDoubleClick = 2,
    LeftRelease = 3,
    RightPress = 4,
    RightRelease = 5,
    MiddlePress = 6,
    MiddleRelease = 7,
};

// x is time and y value, in curve units.
struct Mouse {
    int type = Move;
    double x = 0.0;
    double y = 0.0;
    bool ctrl = false;
    bool shift = false;
};

struct Key {
    int action = 0; // 1 press, 0 release
    int key = 0;    // Qt key code
};

struct Wheel {
    double x = 0.0;
    double y = 0.0;
    int delta = 0; // vertical angle delta
    bool ctrl = false;
    bool shift = false;
};

} // namespace PlotEdEvents

namespace PlotEdStates {

// The root of the curve editor's states; every handler returns true when it handled the event.
class BaseState : public PlainFsm::StateWithContext<PlotEdWidget*> {
public:
    virtual bool eventKey(const PlotEdEvents::Key&) { return false; }
    virtual bool eventMouse(const PlotEdEvents::Mouse&) { return false; }
    virtual bool eventWheel(const PlotEdEvents::Wheel&) { return false; }
    virtual bool eventColorStripMouse(const PlotEdEvents::Mouse&) { return false; }
    virtual bool eventColorStripWheel(const PlotEdEvents::Wheel&) { return false; }

    // Replaces this state by Idle; the caller touches this state no more.
    void resetToIdle();

protected:
    PlotEdWidget* widget() const { return *context; }
    // Pixels per curve unit with the current canvas size.
    glm::vec2 scale() const;
};

class Idle : public BaseState {
public:
    explicit Idle(boost::optional<glm::vec2> point = boost::none);
    ~Idle() override;

    bool eventKey(const PlotEdEvents::Key& event) override;
    bool eventMouse(const PlotEdEvents::Mouse& event) override;
    bool eventWheel(const PlotEdEvents::Wheel& event) override;
    bool eventColorStripMouse(const PlotEdEvents::Mouse& event) override;

    void updateHover(const glm::vec2& p);
    static QString keyToolTip(const PlotKey& key, PlotKeySide side);
    void copyKeys();
    bool pasteKeys(const glm::vec2& p);
    // Where Ctrl+V starts a paste: at the selected key of the active curve, else under the pointer
    // while it is over the canvas, else at the view's centre.
    glm::vec2 pasteStart() const;

private:
    // What the keys do besides copy and paste, as the mouse does it: Ctrl+Up and Ctrl+Down make
    // the previous or next curve active; Plus and Minus zoom; the keyed items' keys
    // (QtExt::itemKeyOf) act on the keys of the active curve: the arrows move the selected keys,
    // or the chosen handle as a drag does, or pan the view when neither is chosen; Insert adds a key after the selected one (halfway to
    // the next, or a grid step after the last); Return opens the key dialog; Delete removes.
    bool keyboardEdit(int key);
    // Selects only the key, the side of a broken key, or the handle of the active curve and brings
    // it into view.
    void selectOnly(PlotKeyRef part);
    // Centres the view on the key of the active curve, or on a point, when it lies outside.
    void revealKey(size_t key);
    void revealPoint(const glm::vec2& at);
    void insertKeyAfter(QtExt::FocusedItem key);
    // Makes plot i active and starts a key or segment press under p, as a press without an active
    // plot does.
    bool activateAndPress(size_t i, const glm::vec2& p);
    bool insertKeyAt(const glm::vec2& p, bool thenMove);
    void pickColor(const glm::vec2& p);
};

class BeforeKeyMove : public BaseState {
public:
    BeforeKeyMove(PlotKeyRef target, bool isSegment, glm::dvec2 press, bool additive, bool notifyOnRelease);
    ~BeforeKeyMove() override = default;
    bool eventMouse(const PlotEdEvents::Mouse& event) override;

private:
    void selectTarget();
    bool isTargetSelected() const;

    PlotKeyRef target_;
    bool isSegment_;
    glm::dvec2 press_;
    bool additive_;
    bool addedOnPress_ = false;
    bool notifyOnRelease_;
};

class KeyMove : public BaseState {
public:
    explicit KeyMove(glm::dvec2 press);
    ~KeyMove() override = default;
    bool eventMouse(const PlotEdEvents::Mouse& event) override;

private:
    Plot saved_;
    glm::dvec2 press_;
};

class BezierMove : public BaseState {
public:
    BezierMove(size_t segment, int side, glm::dvec2 press);
    ~BezierMove() override = default;
    bool eventMouse(const PlotEdEvents::Mouse& event) override;

private:
    size_t segment_;
    int side_;
    glm::dvec2 offset_;
};

class RectSelect : public BaseState {
public:
    explicit RectSelect(glm::dvec2 start);
    ~RectSelect() override = default;
    bool eventMouse(const PlotEdEvents::Mouse& event) override;

private:
    glm::dvec2 start_;
};

class ViewMove : public BaseState {
public:
    explicit ViewMove(glm::dvec2 press);
    ~ViewMove() override = default;
    bool eventMouse(const PlotEdEvents::Mouse& event) override;

private:
    glm::dvec2 press_;
};

class ViewScale : public BaseState {
public:
    explicit ViewScale(glm::dvec2 press);
    ~ViewScale() override = default;
    bool eventMouse(const PlotEdEvents::Mouse& event) override;

private:
    glm::vec2 startPos_;
    glm::vec2 anchor_;
    glm::vec2 startSize_;
    glm::dvec2 pressPixels_;
};

// The paste preview: the pasted keys follow the cursor until a left click places them. By keys,
// Return, Enter or Space place them where the preview stands (with Shift replacing), Ctrl+Left,
// Ctrl+Right, Home and End move it to the time of the previous, next, first or last key of the
// active curve, Left and Right by a grid step; Escape cancels.
class KeyPaste : public BaseState {
public:
    KeyPaste(std::vector<PlotClipboardKey> keys, glm::vec2 point);
    ~KeyPaste() override;

    bool eventKey(const PlotEdEvents::Key& event) override;
    bool eventMouse(const PlotEdEvents::Mouse& event) override;
    bool eventWheel(const PlotEdEvents::Wheel& event) override;

    float position() const { return static_cast<float>(position_.x); }
    float duration() const { return duration_; }
    size_t keyCount() const { return keys_.size(); }
    bool isReplaceMode() const { return replace_; }

    void apply(float x, bool replace);
    void insertKeys(float x, size_t start);
    void replaceKeys(float x);
    void restorePlot();

private:
    void placeKeys(float x, size_t start);
    // Moves the preview by a key of the keyboard; false for other keys.
    bool moveByKey(int key);

    Plot saved_;
    std::vector<PlotClipboardKey> keys_;
    float duration_ = 0.0f;
    glm::dvec2 position_;
    bool panning_ = false;
    glm::dvec2 panStart_{0.0, 0.0};
    bool replace_ = false;
};

// Zooms the view by factor f about the point c, keeping the view size finite and positive.
void zoomView(PlotEdWidget& widget, float f, const glm::vec2& c);

} // namespace PlotEdStates

// The curve editor's state machine: exactly one current state, built in place. Events that
// arrive while a handler runs (from inside a modal dialog) are not dispatched; a reset asked for
// meanwhile happens when the handler has returned.
class PlotEdStateMachine {
public:
    explicit PlotEdStateMachine(PlotEdWidget* widget);
    ~PlotEdStateMachine();

    PlotEdStates::BaseState* current() const;
    template <typename State>
    State* currentAs() const
    {
        return dynamic_cast<State*>(current());
    }

    bool eventKey(const PlotEdEvents::Key& event);
    bool eventMouse(const PlotEdEvents::Mouse& event);
    bool eventWheel(const PlotEdEvents::Wheel& event);
    bool eventColorStripMouse(const PlotEdEvents::Mouse& event);
    bool eventColorStripWheel(const PlotEdEvents::Wheel& event);

    // Returns to Idle (at once, or after the running handler).
    void reset();
    bool isDispatching() const { return depth_ > 0; }

private:
    template <typename Event>
    bool dispatch(bool (PlotEdStates::BaseState::*handler)(const Event&), const Event& event);
    void resetNow();

    using Holder = PlainFsm::StateHolder<PlotEdWidget*, PlotEdStates::Idle, PlotEdStates::KeyPaste, PlotEdStates::KeyMove,
                                         PlotEdStates::BeforeKeyMove, PlotEdStates::BezierMove, PlotEdStates::RectSelect,
                                         PlotEdStates::ViewMove, PlotEdStates::ViewScale>;
    std::unique_ptr<Holder> holder_;
    int depth_ = 0;
    bool resetPending_ = false;
};

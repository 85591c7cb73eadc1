#pragma once

#include "utils/fsm/plain_fsm.h"

#include <cstdint>

class QPointF;

namespace EditorFsm {

enum EnumMouseEvent : int32_t {
    MouseMove = 0,
    MouseLeftPress = 1,
    MouseLeftRelease = 2,
    MouseRightPress = 3,
    MouseRightRelease = 4,
    MouseMiddlePress = 5,
    MouseMiddleRelease = 6,
};

enum EnumKeyAction : int32_t {
    KeyRelease = 0,
    KeyPress = 1,
};

// Event records live on the caller's stack for the duration of the call.
struct EventMouse {
    const QPointF* pos; // scene coordinates
    bool shift;
    bool ctrl;
    int32_t type; // EnumMouseEvent
};

struct EventWheel {
    const QPointF* pos;
    bool shift;
    bool ctrl;
    int32_t delta; // vertical angle delta; the sign gives the direction
};

struct EventKey {
    int32_t action; // EnumKeyAction
    int32_t key;    // Qt key code
};

// A machine of a pointer-driven editor. Each event operation returns true when the event was
// consumed, false when the caller may pass it on.
class BaseFsm {
public:
    BaseFsm() = default;
    virtual ~BaseFsm() = default;

    BaseFsm(const BaseFsm&) = delete;
    BaseFsm& operator=(const BaseFsm&) = delete;

    virtual bool eventMouse(const EventMouse& event) = 0;
    virtual bool eventMouseDoubleClick(const EventMouse& event) = 0;
    virtual bool eventWheel(const EventWheel& event) = 0;
    virtual bool eventKey(const EventKey& event) = 0;
};

// A state of an editor machine; every event is left unhandled unless a state overrides it.
template <typename Context>
class State : public PlainFsm::StateWithContext<Context> {
public:
    virtual bool eventMouse(const EventMouse&) { return false; }
    virtual bool eventMouseDoubleClick(const EventMouse&) { return false; }
    virtual bool eventWheel(const EventWheel&) { return false; }
    virtual bool eventKey(const EventKey&) { return false; }
};

// Holds a copy of the context and one state of States (the first is the initial state) and
// forwards every event to the current state.
template <typename Context, typename... States>
class Fsm : public BaseFsm {
    static_assert((std::is_base_of_v<State<Context>, States> && ...), "every state derives from EditorFsm::State<Context>");

public:
    explicit Fsm(const Context& context)
        : holder_(context)
    {
    }

    bool eventMouse(const EventMouse& event) override { return currentState()->eventMouse(event); }
    bool eventMouseDoubleClick(const EventMouse& event) override { return currentState()->eventMouseDoubleClick(event); }
    bool eventWheel(const EventWheel& event) override { return currentState()->eventWheel(event); }
    bool eventKey(const EventKey& event) override { return currentState()->eventKey(event); }

    State<Context>* currentState() const { return static_cast<State<Context>*>(holder_.current()); }
    Context& context() { return holder_.context(); }
    const Context& context() const { return holder_.context(); }

    static constexpr size_t storageSize = PlainFsm::StateHolder<Context, States...>::storageSize;

private:
    PlainFsm::StateHolder<Context, States...> holder_;
};

} // namespace EditorFsm

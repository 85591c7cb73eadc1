/*
 * Runs state machines whose states are objects: a constructor is the entry action, a destructor
 * the exit action, and transitTo replaces the current state. The states append to a log in an
 * Editor reached through the shared context, so tests can compare the exact order of leaving and
 * entering. The Editor has to outlive its machine, because destructors still write to it. A
 * second, smaller machine at the end uses PlainFsm directly with an operation of its own.
 */
#include "utils/fsm/editor_fsm.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A small editor: Init passes straight on to Idle; Idle marks the editor idle while it lives.
struct Editor {
    // Entry actions append a name with "+", exit actions one with "-". Tests clear the log first
    // to look at a single transition.
    std::vector<std::string> log;
    bool busy = true;
    bool throwOnEnter = false;
};

struct Context {
    Editor* editor;
    int presses = 0;
};

class Base : public EditorFsm::State<Context> {
public:
    // Only declared here, since transitTo<Init> needs the complete Init, which itself derives from
    // Base.
    virtual bool reset();
    const Context* contextOfState() const { return context; }
};

class Idle : public Base {
public:
    explicit Idle(int hint = 0)
    {
        // The context can already be used inside a state's constructor.
        context->editor->log.push_back("Idle+" + std::to_string(hint));
        context->editor->busy = false;
    }
    ~Idle() override
    {
        context->editor->log.push_back("Idle-");
        context->editor->busy = true;
    }
    bool eventMouse(const EditorFsm::EventMouse& e) override;
};

class Init : public Base {
public:
    Init()
    {
        context->editor->log.push_back("Init+");
        // Moves on from within the constructor, so a caller never finds Init as the current state.
        // The log still shows Init being left before Idle is entered.
        transitTo<Idle>();
    }
    ~Init() override { context->editor->log.push_back("Init-"); }
};

class Drag : public Base {
public:
    explicit Drag(int start)
        : start_(start)
    {
        context->editor->log.push_back("Drag+" + std::to_string(start));
    }
    ~Drag() override
    {
        context->editor->log.push_back("Drag-");
        // Overwrites the member so that an argument read only after destruction would show up as
        // "Idle+-1" in the log.
        start_ = -1; // gone once the state is left
    }
    bool eventMouse(const EditorFsm::EventMouse& e) override
    {
        if (e.type == EditorFsm::MouseLeftRelease) {
            return transitTo<Idle>(start_); // a member, passed by reference
        }
        return true;
    }

private:
    int start_;
    // Makes Drag the largest listed state, which the storage size test depends on.
    char bulk_[64] = {};
};

class Broken : public Base {
public:
    Broken() { throw std::runtime_error("cannot enter"); }
};

class Stranger : public Base { // not listed in the machine
    // Larger than the storage sized for Drag, so a transition here has to be refused.
    char bulk_[256] = {};
};

bool Base::reset()
{
    return transitTo<Init>();
}

bool Idle::eventMouse(const EditorFsm::EventMouse& e)
{
    // Defined after the other states because transitTo needs their complete types. Each handled
    // press leads to a different outcome: a normal move, an entry that throws, and a state that is
    // refused.
    switch (e.type) {
    case EditorFsm::MouseLeftPress:
        ++context->presses;
        return transitTo<Drag>(7);
    case EditorFsm::MouseRightPress:
        return transitTo<Broken>();
    case EditorFsm::MouseMiddlePress:
        return transitTo<Stranger>();
    default:
        return false;
    }
}

using Machine = EditorFsm::Fsm<Context, Init, Idle, Drag, Broken>;

EditorFsm::EventMouse mouse(int32_t type)
{
    return {nullptr, false, false, type};
}

} // namespace

TEST(EditorFsm, StartsInTheStateThatInitEnters)
{
    Editor editor;
    auto fsm = std::make_unique<Machine>(Context{&editor});
    EXPECT_NE(dynamic_cast<Idle*>(fsm->currentState()), nullptr);
    // Init comes first in the machine's list and is therefore the initial state. Its log entries
    // end before Idle begins.
    EXPECT_EQ(editor.log, (std::vector<std::string>{"Init+", "Init-", "Idle+0"}));
    EXPECT_FALSE(editor.busy);
    // States point at the machine's own context rather than at a copy, so changes made by one
    // state are seen by the next and through context().
    EXPECT_EQ(static_cast<Base*>(fsm->currentState())->contextOfState(), &fsm->context());
    EXPECT_EQ(fsm->context().editor, &editor);
}

TEST(EditorFsm, UnhandledEventsReturnFalse)
{
    Editor editor;
    Machine fsm(Context{&editor});
    const EditorFsm::EventWheel wheel{nullptr, false, true, -120};
    const EditorFsm::EventKey key{EditorFsm::KeyPress, 0x20};
    EXPECT_FALSE(fsm.eventMouse(mouse(EditorFsm::MouseMove)));
    // A double click carrying MouseLeftPress does not fall back to eventMouse, which would have
    // started a drag.
    EXPECT_FALSE(fsm.eventMouseDoubleClick(mouse(EditorFsm::MouseLeftPress)));
    EXPECT_FALSE(fsm.eventWheel(wheel));
    EXPECT_FALSE(fsm.eventKey(key));
    // Through the state directly, as some editors deliver events.
    EXPECT_FALSE(fsm.currentState()->eventKey(key));
    EditorFsm::BaseFsm& base = fsm;
    EXPECT_FALSE(base.eventWheel(wheel));
}

TEST(EditorFsm, TransitionLeavesBeforeEntering)
{
    Editor editor;
    Machine fsm(Context{&editor});
    editor.log.clear();

    EXPECT_TRUE(fsm.eventMouse(mouse(EditorFsm::MouseLeftPress)));
    EXPECT_EQ(editor.log, (std::vector<std::string>{"Idle-", "Drag+7"}));
    EXPECT_TRUE(editor.busy);
    EXPECT_EQ(fsm.context().presses, 1);
    // Drag reports the move as handled, whereas Idle returns false for it.
    EXPECT_TRUE(fsm.eventMouse(mouse(EditorFsm::MouseMove)));

    editor.log.clear();
    EXPECT_TRUE(fsm.eventMouse(mouse(EditorFsm::MouseLeftRelease)));
    // Idle got the value that Drag held, although Drag's destructor ran first.
    EXPECT_EQ(editor.log, (std::vector<std::string>{"Drag-", "Idle+7"}));
    EXPECT_FALSE(editor.busy);
}

TEST(EditorFsm, ResetFromAnyStateEndsInIdle)
{
    Editor editor;
    Machine fsm(Context{&editor});
    // The second round can start with a press because the first reset left the machine in Idle.
    for (bool dragging : {false, true}) {
        if (dragging) {
            fsm.eventMouse(mouse(EditorFsm::MouseLeftPress));
        }
        editor.log.clear();
        EXPECT_TRUE(static_cast<Base*>(fsm.currentState())->reset());
        EXPECT_NE(dynamic_cast<Idle*>(fsm.currentState()), nullptr);
        EXPECT_EQ(editor.log.back(), "Idle+0");
        EXPECT_EQ(editor.log.size(), 4u); // leave, Init+, Init-, Idle+
    }
}

TEST(EditorFsm, DestructionDestroysTheCurrentStateOnce)
{
    Editor editor;
    {
        Machine fsm(Context{&editor});
        fsm.eventMouse(mouse(EditorFsm::MouseLeftPress));
        editor.log.clear();
    }
    // Comparing the whole log shows that the exit action ran exactly once.
    EXPECT_EQ(editor.log, std::vector<std::string>{"Drag-"});

    {
        Machine fsm(Context{&editor});
        editor.log.clear();
    }
    EXPECT_EQ(editor.log, std::vector<std::string>{"Idle-"});
    EXPECT_TRUE(editor.busy); // Idle's exit action ran one last time
}

TEST(EditorFsm, StorageFitsTheLargestState)
{
    EXPECT_EQ(Machine::storageSize, sizeof(Drag));
    // The storage is the maximum over the listed states, whatever their order.
    EXPECT_EQ((PlainFsm::StateHolder<Context, Idle, Init>::storageSize), std::max(sizeof(Idle), sizeof(Init)));
    // The state lives inside the machine object, with less than 128 bytes on top of it.
    EXPECT_LT(sizeof(Machine), sizeof(Drag) + 128);
}

TEST(EditorFsm, FailedTransitionsLeaveALiveState)
{
    Editor editor;
    Machine fsm(Context{&editor});

    // A state that does not fit is refused before anything is left.
    editor.log.clear();
    EXPECT_THROW(fsm.eventMouse(mouse(EditorFsm::MouseMiddlePress)), std::logic_error);
    EXPECT_TRUE(editor.log.empty());
    EXPECT_NE(dynamic_cast<Idle*>(fsm.currentState()), nullptr);

    // An entry action that throws: the machine starts over from its initial state.
    EXPECT_THROW(fsm.eventMouse(mouse(EditorFsm::MouseRightPress)), std::runtime_error);
    // Idle had already been left when Broken threw, so the machine enters Init again to have a
    // live state, and the exception still reaches the caller.
    EXPECT_EQ(editor.log, (std::vector<std::string>{"Idle-", "Init+", "Init-", "Idle+0"}));
    EXPECT_TRUE(fsm.eventMouse(mouse(EditorFsm::MouseLeftPress)));
    EXPECT_NE(dynamic_cast<Drag*>(fsm.currentState()), nullptr);
}

TEST(EditorFsm, InitialStateFailureReachesTheCreator)
{
    Editor editor;
    using BrokenMachine = EditorFsm::Fsm<Context, Broken, Idle>;
    // When the initial state itself throws, there is nothing to start over from, so the exception
    // leaves the machine's constructor.
    EXPECT_THROW(BrokenMachine(Context{&editor}), std::runtime_error);
}

namespace {

// A plain machine with event operations of its own, as the curve editor keeps one.
struct Counter {
    int value = 0;
};

class CountState : public PlainFsm::StateWithContext<Counter> {
public:
    virtual void step() = 0;
};

class Odd;
class Even : public CountState {
public:
    void step() override;
};
class Odd : public CountState {
public:
    void step() override
    {
        ++context->value;
        transitTo<Even>();
    }
};
void Even::step()
{
    // Works on the context before the transition, because transitTo replaces this very object.
    context->value += 10;
    transitTo<Odd>();
}

} // namespace

TEST(PlainFsm, HolderAlternatesStates)
{
    auto holder = std::make_unique<PlainFsm::StateHolder<Counter, Even, Odd>>(Counter{5});
    for (int i = 0; i < 3; ++i) {
        // Asks for the current state on each pass, as a pointer from the previous pass refers to a
        // state that has been replaced.
        static_cast<CountState*>(holder->current())->step();
    }
    // Starting from 5 in Even, the steps add 10, 1 and 10, giving 26 and ending in Odd.
    EXPECT_EQ(holder->context().value, 5 + 10 + 1 + 10);
    EXPECT_NE(dynamic_cast<Odd*>(holder->current()), nullptr);
}

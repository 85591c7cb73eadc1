#pragma once

#include "utils/fsm/editor_fsm.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <Qt>

#include <memory>

class QPointF;

namespace Ple {

class EditableEmitter;
class Emitter;
class EmitterWnd;
class MainWnd;

namespace Es::Fsm {

class EmitterFsmHolder;

// What every state of the scheme's machine reaches. The scene is not among it: the states reach
// it through the editable emitter at each use, as it may be dropped while a drag runs.
struct EmitterStateContext {
    EmitterFsmHolder* holder;
    EditableEmitter* editableEmitter;
    EmitterWnd* view;
    MainWnd* mainWnd;
};

// The base of the scheme's states. A state that leaves builds its successor in its own storage
// and touches none of its members afterwards.
class EmitterState : public EditorFsm::State<EmitterStateContext> {
public:
    // Replaces the state by Init, and so by Idle; the caller touches this state no more.
    virtual bool reset();
    // The state's class name, for logs and tests.
    virtual const char* name() const = 0;

    // More than 7 scene units apart.
    static bool pastThreshold(const QPointF& a, const QPointF& b);

protected:
    EditableEmitter& editable() const { return *context->editableEmitter; }
    EmitterWnd& view() const { return *context->view; }
    // The scene while it lives; null once it was dropped.
    std::shared_ptr<Emitter> scene() const;
    void setCursor(Qt::CursorShape shape) const;
    // The editable emitter's operations after an edit (commitEdit: commit, then update all
    // windows) and their halves; nothing once the editable emitter was let go.
    void commitEdit() const;
    void commitCurrentResource() const;
    void updateAllWindows() const;
    static bool ctrlHeld();
    static bool altHeld();
    // Holds the block of the id still against the floating layout, or lets it go; nothing for
    // none or an id without an item.
    static void setHeld(const Emitter& scene, const boost::optional<boost::uuids::uuid>& id, bool held);
};

// The machine of one editable emitter, which owns it; it starts in Idle.
class EmitterFsmHolder {
public:
    EmitterFsmHolder(EditableEmitter& editableEmitter, EmitterWnd& view, MainWnd* mainWnd);
    // Runs the current state's exit.
    ~EmitterFsmHolder();
    EmitterFsmHolder(const EmitterFsmHolder&) = delete;
    EmitterFsmHolder& operator=(const EmitterFsmHolder&) = delete;

    bool eventMouse(const EditorFsm::EventMouse& event);
    bool eventMouseDoubleClick(const EditorFsm::EventMouse& event);
    EmitterState* currentState() const;

private:
    struct Machine;
    std::unique_ptr<Machine> machine_;
};

} // namespace Es::Fsm
} // namespace Ple

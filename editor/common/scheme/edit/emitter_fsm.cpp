/*
 * Gives the scheme's states their shared helpers and puts their machine together. The helpers
 * forward to the view and the editable emitter named in the context, and so fetch the scene afresh
 * at each call. The holder owns the machine through a type defined only here, which keeps the list
 * of states out of the header, and hands it the mouse events.
 */
#include "common/scheme/edit/emitter_fsm.h"

#include "common/scheme/block.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_states.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/emitter.h"

#include <QCursor>
#include <QGuiApplication>

namespace Ple::Es::Fsm {

namespace {

// Squared scene distance a press must be left by before it becomes a drag.
constexpr double ThresholdSquared = 7.0 * 7.0;

} // namespace

bool EmitterState::reset()
{
    return transitTo<Init>();
}

bool EmitterState::pastThreshold(const QPointF& a, const QPointF& b)
{
    const QPointF d = a - b;
    // Comparing squares saves the root. The bound itself does not count as past: an offset of (7,
    // 0) gives 49 and is still a click, (5, 5) gives 50 and is a drag.
    return QPointF::dotProduct(d, d) > ThresholdSquared;
}

std::shared_ptr<Emitter> EmitterState::scene() const
{
    return editable().scene();
}

void EmitterState::setCursor(Qt::CursorShape shape) const
{
    view().setCursor(shape);
}

void EmitterState::commitEdit() const
{
    editable().commitEdit();
}

void EmitterState::commitCurrentResource() const
{
    editable().commitCurrentResource();
}

void EmitterState::updateAllWindows() const
{
    editable().updateAllWindows();
}

bool EmitterState::ctrlHeld()
{
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
}

bool EmitterState::altHeld()
{
    return QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier);
}

void EmitterState::setHeld(const Emitter& scene, const boost::optional<boost::uuids::uuid>& id, bool held)
{
    if (Es::Block* item = id ? scene.tryFindBlock(*id) : nullptr) {
        item->setHeld(held);
    }
}

struct EmitterFsmHolder::Machine {
    explicit Machine(const EmitterStateContext& context)
        : fsm(context)
    {
    }

    EditorFsm::Fsm<EmitterStateContext, Init, AnchorMove, BeforeMove, BeforeViewMove, BlockMove, BlockParamMove,
                   ConnMove, Idle, SelectionRect, ViewMove>
        fsm;
};

EmitterFsmHolder::EmitterFsmHolder(EditableEmitter& editableEmitter, EmitterWnd& view, MainWnd* mainWnd)
    : machine_(std::make_unique<Machine>(EmitterStateContext{this, &editableEmitter, &view, mainWnd}))
{
}

// Defaulted here because unique_ptr can delete a Machine only where the type is complete.
EmitterFsmHolder::~EmitterFsmHolder() = default;

bool EmitterFsmHolder::eventMouse(const EditorFsm::EventMouse& event)
{
    return machine_->fsm.eventMouse(event);
}

bool EmitterFsmHolder::eventMouseDoubleClick(const EditorFsm::EventMouse& event)
{
    return machine_->fsm.eventMouseDoubleClick(event);
}

EmitterState* EmitterFsmHolder::currentState() const
{
    // The cast relies on every state in the machine's list deriving from EmitterState; keep to
    // that when adding one.
    return static_cast<EmitterState*>(machine_->fsm.currentState());
}

} // namespace Ple::Es::Fsm

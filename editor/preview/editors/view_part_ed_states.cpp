// The particles editor's states: hovering, and the drags that move, turn and pull the effect.
#include "preview/editors/view_part_ed.h"

#include "preview/editors/view_ed_geometry.h"
#include "preview/window/layout2_wnd.h"

#include "particle_layout_model/project/scene_object.h"
#include "utils/fsm/editor_fsm.h"

#include <cmath>
#include <optional>
#include <utility>

namespace Ple::Preview {

namespace {

using ViewEdGeometry::DegreesPerRadian;
using ViewEdGeometry::length;
using ViewEdGeometry::toPoint;

} // namespace

namespace ViewPartEdStates {

using Object = Plm::Preview2::SceneObject;

// The resting state, whose lifetime drives the editor's busy flag: entering clears it and leaving
// sets it, so the other states count as busy without doing anything themselves.
class Idle final : public EditorFsm::State<BaseState> {
public:
    explicit Idle(std::optional<QPointF> pos = std::nullopt)
    {
        // With a position, as after a gesture, the cursor is corrected at once instead of at the
        // next mouse move; without one it is left alone.
        if (pos) {
            updateCursor(*pos);
        }
        context->editor->setBusy(false);
    }
    ~Idle() override { context->editor->setBusy(true); }

    bool eventMouse(const EditorFsm::EventMouse& event) override;

private:
    void updateCursor(const QPointF& p)
    {
        const ViewPartEd* ed = context->editor;
        // The hit tests are false once the object is gone, so the arrow comes back then.
        const bool onGizmo = ed->hitMoveCross(p) || ed->hitRotateRing(p) || ed->hitDragEnds(p);
        context->editor->setCursor(onGizmo ? Qt::OpenHandCursor : Qt::ArrowCursor);
    }
};

// Waits for the mouse to move far enough to start the chosen gesture.
class BeforeMove final : public EditorFsm::State<BaseState> {
public:
    // Chosen by the part that was pressed and kept until the drag starts.
    enum Mode { ModeMove = 0, ModeRotate = 1, ModeDrag = 2 };

    BeforeMove(int mode, QPointF pressPos)
        : mode_(mode)
        , pressPos_(pressPos)
    {
    }

    bool eventMouse(const EditorFsm::EventMouse& event) override;

private:
    int mode_;
    QPointF pressPos_;
};

// Common to the three gestures: a move shows the new place through the layout's overrides, the
// left release writes it (unless the location is locked) and commits once, a right press cancels.
// A gesture whose object left the scene ends without writing.
class Gesture : public EditorFsm::State<BaseState> {
public:
    bool eventMouse(const EditorFsm::EventMouse& event) override
    {
        // The event must carry a position, as it is read without a test.
        const QPointF p = *event.pos;
        Object* o = object();
        if (!o) {
            // Without the object, moves are swallowed, and the first other mouse event leads back
            // to Idle.
            return event.type == EditorFsm::MouseMove || transitTo<Idle>(p);
        }
        switch (event.type) {
        case EditorFsm::MouseMove:
            show(*o, p);
            context->editor->setDirty(true);
            context->layout->syncScene();
            return true;
        case EditorFsm::MouseLeftRelease: {
            ViewPartEd* ed = context->editor;
            // Worked out before the transition, because Drag reads its result from the overrides
            // that the destructor clears.
            const Placement placement = placementFor(*o, p);
            // The state and its overrides go first; the commit may rebuild the editors.
            transitTo<Idle>(p);
            // A locked object still follows the mouse during the drag, but returns to its stored
            // place on release, with no commit.
            if (!o->isLocked()) {
                if (placement.rotation) {
                    o->setRotation(*placement.rotation);
                }
                if (placement.position) {
                    o->setPosition(*placement.position);
                }
                ed->notifyAndCommitEdit();
            }
            return true;
        }
        // Nothing has been written to the model yet, so dropping the overrides is the whole
        // cancel.
        case EditorFsm::MouseRightPress:
            return transitTo<Idle>(p);
        default:
            return false;
        }
    }

protected:
    // An empty member leaves that property alone: Move fills the position, Rotate the rotation and
    // Drag both.
    struct Placement {
        std::optional<glm::vec3> position;
        std::optional<float> rotation;
    };

    Gesture() { context->editor->setCursor(Qt::ClosedHandCursor); }
    // Runs on every way out, be it release, cancel or a vanished object, so no override outlives
    // its gesture. The sync then shows the model's values again.
    ~Gesture() override
    {
        context->layout->setRotationOverride(id(), boost::none);
        context->layout->setPositionOverride(id(), boost::none);
        context->editor->setDirty(true);
        context->layout->syncScene();
    }

    // Sets the overrides for the mouse at p.
    virtual void show(const Object& o, const QPointF& p) = 0;
    // What the release at p writes.
    virtual Placement placementFor(const Object& o, const QPointF& p) const = 0;

    Object* object() const { return context->editor->sceneObject(); }
    const boost::uuids::uuid& id() const { return context->editor->objectId(); }
    // The mouse's direction seen from the point, in degrees.
    static float angleFrom(const glm::vec3& c, const QPointF& p)
    {
        // The result lies between -180 and 180; a mouse straight above the centre in scene axes
        // gives 90.
        return std::atan2(static_cast<float>(p.y()) - c.y, static_cast<float>(p.x()) - c.x) * DegreesPerRadian;
    }
};

class Move final : public Gesture {
public:
    explicit Move(QPointF pressPos)
        : pressPos_(pressPos)
    {
        // If the object is already gone the start stays zero, which is never shown, since
        // eventMouse checks for the object first.
        if (const Object* o = object()) {
            start_ = o->position();
        }
    }

private:
    void show(const Object& o, const QPointF& p) override { context->layout->setPositionOverride(id(), *placementFor(o, p).position); }
    Placement placementFor(const Object& o, const QPointF& p) const override
    {
        // The whole offset since the press is added to the start, and the resulting position is
        // snapped, not the offset. Start (10, 20), press (12, 20) and mouse (42, 25) give (40, 25)
        // before snapping.
        const glm::vec2 moved = context->editor->snapPoint(
            glm::vec2(start_.x + static_cast<float>(p.x() - pressPos_.x()), start_.y + static_cast<float>(p.y() - pressPos_.y())));
        // The stored z stays.
        return {glm::vec3(moved, o.position().z), std::nullopt};
    }

    QPointF pressPos_;
    glm::vec3 start_{0.0f};
};

class Rotate final : public Gesture {
public:
    explicit Rotate(QPointF pressPos)
        : startRotation_(context->layout->objectRotation(id()))
        , startAngle_(angleFrom(storedPosition(), pressPos))
    {
    }

private:
    void show(const Object& o, const QPointF& p) override { context->layout->setRotationOverride(id(), *placementFor(o, p).rotation); }
    Placement placementFor(const Object& o, const QPointF& p) const override
    {
        // Adds the angle swept since the press, so the object doesn't jump to face the mouse: a
        // start rotation of 30, pressed at 0 degrees and moved to 90, gives 120.
        return {std::nullopt, angleFrom(o.position(), p) - startAngle_ + startRotation_};
    }
    glm::vec3 storedPosition() const
    {
        const Object* o = object();
        return o ? o->position() : glm::vec3(0.0f);
    }

    float startRotation_;
    float startAngle_;
};

// The object trails behind the mouse at the distance it was grabbed at, turning with the
// mouse's direction.
class Drag final : public Gesture {
public:
    // Both the angle and the distance are taken from the place the layout shows, the same source
    // that show() reads later.
    explicit Drag(QPointF pressPos)
        : lastAngle_(angleFrom(context->layout->objectPosition(id()), pressPos))
    {
        grabDistance_ = length(pressPos - toPoint(context->layout->objectPosition(id())));
    }

private:
    void show(const Object& o, const QPointF& p) override
    {
        Layout2Wnd* layout = context->layout;
        const QPointF centre = toPoint(layout->objectPosition(id()));
        const float angle = angleFrom(layout->objectPosition(id()), p);
        // Works step by step: the change of direction since the last move is added to the rotation
        // already shown, so lastAngle_ has to be updated on each call.
        layout->setRotationOverride(id(), angle - lastAngle_ + layout->objectRotation(id()));
        // A mouse right on the centre gives no direction: the object stays where it is.
        const QPointF away = centre - p;
        const float distance = length(away);
        QPointF position = centre;
        if (distance > 0.0f && std::isfinite(distance)) {
            // Puts the centre on the line from the mouse through the old centre, at the grab
            // distance. Grabbed at 50 from a centre at (0, 0), a mouse at (80, 0) pulls the centre
            // to (30, 0). The direction to the mouse stays the same, so the angle stored below
            // still fits the new centre.
            position = p + away / distance * grabDistance_;
        }
        layout->setPositionOverride(id(), glm::vec3(position.x(), position.y(), o.position().z));
        lastAngle_ = angle;
    }
    Placement placementFor(const Object& o, const QPointF&) const override
    {
        // Writes what the last move showed and ignores the release point, so it needs the
        // overrides still in place.
        const glm::vec3 shown = context->layout->objectPosition(id());
        return {glm::vec3(shown.x, shown.y, o.position().z), context->layout->objectRotation(id())};
    }

    float grabDistance_ = 0.0f;
    float lastAngle_;
};

bool Idle::eventMouse(const EditorFsm::EventMouse& event)
{
    const QPointF p = *event.pos;
    const ViewPartEd* ed = context->editor;
    if (event.type == EditorFsm::MouseMove) {
        updateCursor(p);
        return false;
    }
    if (event.type != EditorFsm::MouseLeftPress) {
        return false;
    }
    // The parts overlap, so the order decides. Straight along an arm, the cross takes up to 40
    // pixels, the ring from there to 45, and the arm end the rest to just under 60.
    if (ed->hitMoveCross(p)) {
        return transitTo<BeforeMove>(BeforeMove::ModeMove, p);
    }
    if (ed->hitRotateRing(p)) {
        return transitTo<BeforeMove>(BeforeMove::ModeRotate, p);
    }
    if (ed->hitDragEnds(p)) {
        return transitTo<BeforeMove>(BeforeMove::ModeDrag, p);
    }
    return false;
}

bool BeforeMove::eventMouse(const EditorFsm::EventMouse& event)
{
    const QPointF p = *event.pos;
    switch (event.type) {
    case EditorFsm::MouseMove:
        // Measured in view pixels, so the same hand movement starts a drag at any zoom.
        if (context->editor->lengthFromScene(length(p - pressPos_)) >= ViewPartEd::DragStartPixels) {
            // A copy is passed on, so the argument doesn't live in the state being left. The
            // gesture counts from the press, so the distance moved while waiting isn't lost.
            const QPointF q = pressPos_;
            if (mode_ == ModeMove) {
                return transitTo<Move>(q);
            }
            if (mode_ == ModeRotate) {
                return transitTo<Rotate>(q);
            }
            return transitTo<Drag>(q);
        }
        return true;
    // A click that never became a drag writes and commits nothing.
    case EditorFsm::MouseLeftRelease:
        return transitTo<Idle>(p);
    default:
        return false;
    }
}

} // namespace ViewPartEdStates

namespace {

using PartMachine = EditorFsm::Fsm<ViewPartEdStates::BaseState, ViewPartEdStates::Idle, ViewPartEdStates::BeforeMove,
                               ViewPartEdStates::Move, ViewPartEdStates::Rotate, ViewPartEdStates::Drag>;

} // namespace

std::unique_ptr<EditorFsm::BaseFsm> ViewPartEdStates::makeMachine(const BaseState& context)
{
    // The states call the editor and the layout even from their destructors, so both pointers must
    // stay valid until the machine is destroyed.
    return std::make_unique<PartMachine>(context);
}

} // namespace Ple::Preview

// The picture editor's states: hovering, and the drags that move, resize and turn the object.
#include "preview/editors/view_pic_ed.h"

#include "preview/editors/view_ed_geometry.h"
#include "preview/painting/rotate_cursor.h"
#include "preview/window/layout2_wnd.h"

#include "particle_layout_model/project/scene_object.h"
#include "utils/fsm/editor_fsm.h"

#include <QCursor>
#include <QGuiApplication>

#include <cmath>
#include <functional>
#include <utility>

namespace Ple::Preview {

namespace {

using ViewEdGeometry::directionDegrees;
using ViewEdGeometry::length;
using ViewEdGeometry::rotated;

bool shiftHeld()
{
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}

} // namespace

namespace ViewPicEdStates {

// The editor counts as not busy exactly while this state is active: entering clears the flag and
// the destructor sets it for whichever state follows.
class Idle final : public EditorFsm::State<BaseState> {
public:
    explicit Idle(std::optional<QPointF> pos = std::nullopt)
    {
        // The drags pass their last mouse point, so the cursor is right at once without waiting
        // for another move. With no point known, the cursor is left alone.
        if (pos) {
            context->editor->updateCursor(*pos);
        }
        context->editor->setBusy(false);
    }
    ~Idle() override { context->editor->setBusy(true); }

    bool eventMouse(const EditorFsm::EventMouse& event) override;
};

// A left press inside the object that may still turn out to be a click. It sets no override and
// writes nothing, so releasing before the threshold leaves the object unchanged.
class BeforeMove final : public EditorFsm::State<BaseState> {
public:
    explicit BeforeMove(QPointF pressPos)
        : pressPos_(pressPos)
    {
    }

    bool eventMouse(const EditorFsm::EventMouse& event) override;

private:
    QPointF pressPos_;
};

// Common to the three drags: a move shows the result through the layout's overrides, the left
// release writes it and commits once (nothing when it changed nothing), a right press cancels.
// Leaving the state always drops the overrides.
class Gesture : public EditorFsm::State<BaseState> {
public:
    bool eventMouse(const EditorFsm::EventMouse& event) override
    {
        ViewPicEd* ed = context->editor;
        const QPointF p = *event.pos;
        switch (event.type) {
        case EditorFsm::MouseMove:
            show(p, event.shift);
            ed->setDirty(true);
            context->layout->syncScene();
            return true;
        case EditorFsm::MouseLeftRelease: {
            // The result must be fetched before the transition, because Resize reads it back from
            // the overrides that the destructor drops. The returned function captures its values
            // and the editor pointer, not the state, so it can run after the state is gone.
            const std::function<void()> write = release(p, event.shift);
            // The state and its overrides go first; the commit may rebuild the editors.
            transitTo<Idle>(p);
            // An empty function means that nothing changed. The object is looked up again because
            // the setters would silently ignore a missing one while the commit would still be
            // sent.
            if (write && ed->sceneObject()) {
                write();
                ed->notifyAndCommitEdit();
            }
            return true;
        }
        case EditorFsm::MouseRightPress:
            ed->setDirty(true);
            // Called while this state still exists; the transition ends it.
            cancel();
            return transitTo<Idle>(p);
        default:
            return false;
        }
    }

    // Shift pressed or released shows the drag again at once, with or without its constraint.
    bool eventKey(const EditorFsm::EventKey& event) override
    {
        if (reshows()) {
            // For Shift itself the event tells whether it is now down; for other keys the
            // application's current modifiers do. The drag is shown again at the last mouse
            // position, as a key event brings none.
            show(mousePos_, event.key == Qt::Key_Shift ? event.action == EditorFsm::KeyPress : shiftHeld());
            context->editor->setDirty(true);
            context->layout->syncScene();
        }
        return false;
    }

protected:
    explicit Gesture(QPointF pressPos)
        : pressPos_(pressPos)
        , mousePos_(pressPos)
    {
    }
    // Runs after a release and a cancel alike. All three overrides are cleared whichever drag it
    // was, so a derived class needs no clean-up of its own for them.
    ~Gesture() override
    {
        const boost::uuids::uuid& id = context->editor->objectId();
        context->layout->setSizeOverride(id, boost::none);
        context->layout->setPositionOverride(id, boost::none);
        context->layout->setRotationOverride(id, boost::none);
        context->editor->setDirty(true);
        context->layout->syncScene();
    }

    // Sets the overrides for the mouse at p.
    virtual void show(const QPointF& p, bool shift) = 0;
    // What the release at p writes into the object; empty when nothing changed.
    virtual std::function<void()> release(const QPointF& p, bool shift) = 0;
    virtual void cancel() {}
    // A drag that returns true must keep mousePos_ current in show, since eventKey draws from it.
    // Move ignores Shift, so it leaves both as they are.
    virtual bool reshows() const { return false; }

    QPointF pressPos_;
    QPointF mousePos_;
};

class Move final : public Gesture {
public:
    explicit Move(QPointF pressPos)
        : Gesture(pressPos)
        , startPosition_(context->editor->objectPosition())
    {
        context->editor->setCursor(Qt::ClosedHandCursor);
    }

private:
    // The unrotated rectangle snaps, whatever the object's rotation.
    glm::vec3 positionFor(const QPointF& p) const
    {
        const glm::vec2 size = context->editor->objectSize();
        // Computed from the start position and the whole mouse travel, not step by step, so
        // snapping never accumulates. Start (100, 50), press (110, 55) and mouse (130, 60) give
        // the centre (120, 55); a 40 x 20 object is then offered to snapRect with its corner at
        // (100, 45).
        const QPointF centre = QPointF(startPosition_.x, startPosition_.y) + (p - pressPos_);
        const QRectF snapped =
            context->editor->snapRect(QRectF(centre.x() - size.x / 2.0, centre.y() - size.y / 2.0, size.x, size.y));
        return {snapped.center().x(), snapped.center().y(), startPosition_.z};
    }
    void show(const QPointF& p, bool) override
    {
        context->layout->setPositionOverride(context->editor->objectId(), positionFor(p));
    }
    std::function<void()> release(const QPointF& p, bool) override
    {
        const glm::vec3 position = positionFor(p);
        // An exact comparison: a drag that ends, perhaps by snapping, where it began makes no
        // commit.
        if (position == startPosition_) {
            return {};
        }
        ViewPicEd* ed = context->editor;
        return [ed, position] { ed->setObjectPosition(position); };
    }

    glm::vec3 startPosition_;
};

// Works from the geometry at the press throughout, so each mouse position gives a result
// independent of the ones shown before. Size and centre change together because the position is
// the centre.
class Resize final : public Gesture {
public:
    Resize(ResizeHandle handle, QPointF pressPos)
        : Gesture(pressPos)
        , handle_(handle)
        , startPosition_(context->editor->objectPosition())
        , startSize_(context->editor->objectSize())
        , startRotation_(context->editor->objectRotation())
        , aspect_(startSize_.x < 1.0f || startSize_.y < 1.0f ? 1.0f : startSize_.x / startSize_.y)
    {
    }

private:
    void show(const QPointF& p, bool keepAspect) override
    {
        mousePos_ = p;
        const float w = startSize_.x;
        const float h = startSize_.y;
        // The mouse travel in the object's own axes, so that dragging an edge of a rotated object
        // changes the side the handle belongs to.
        const QPointF local = rotated(mousePos_ - pressPos_, -startRotation_);
        const float lx = static_cast<float>(local.x());
        const float ly = static_cast<float>(local.y());
        const bool movesMinX = handle_ == MinX || handle_ == MinXMinY || handle_ == MinXMaxY;
        const bool movesMaxX = handle_ == MaxX || handle_ == MaxXMinY || handle_ == MaxXMaxY;
        const bool movesMinY = handle_ == MinY || handle_ == MinXMinY || handle_ == MaxXMinY;
        const bool movesMaxY = handle_ == MaxY || handle_ == MaxXMaxY || handle_ == MinXMaxY;
        float width = w;
        float height = h;
        if (movesMinX || movesMaxX) {
            // A minimum edge grows the object when it moves towards negative values: width 200 and
            // lx -30 give 230 for MinX, but 170 for MaxX.
            width = movesMinX ? w - lx : w + lx;
            height = movesMinY ? h - ly : (movesMaxY ? h + ly : h);
            if (keepAspect) {
                // The width leads for the X edges and all four corners, so with the aspect kept a
                // corner drag ignores its vertical travel. The height leads only for MinY and
                // MaxY.
                height = width / aspect_;
            }
        } else {
            height = movesMinY ? h - ly : h + ly;
            if (keepAspect) {
                width = height * aspect_;
            }
        }
        // The opposite edges stay where they were.
        const float ox = movesMinX ? (w - width) / 2.0f : (width - w) / 2.0f;
        // When an X edge changes the height through the aspect, the maximum Y edge is the one that
        // stays. Dragging MaxX of a 200 x 100 object by 40 gives 240 x 120 and the offset (20,
        // -10), so the Y edges go from -50 and 50 to -70 and 50.
        const float oy = movesMaxY ? (height - h) / 2.0f : (h - height) / 2.0f;
        // The offset was found in the object's axes and is turned back into scene axes before it
        // moves the centre.
        const QPointF offset = rotated(QPointF(ox, oy), startRotation_);
        const glm::vec3 position(startPosition_.x + static_cast<float>(offset.x()), startPosition_.y + static_cast<float>(offset.y()),
                                 startPosition_.z);
        const boost::uuids::uuid& id = context->editor->objectId();
        context->layout->setSizeOverride(id, glm::vec2(width, height));
        context->layout->setPositionOverride(id, position);
    }
    std::function<void()> release(const QPointF&, bool) override
    {
        // Takes what the layout last showed instead of computing from the release point, so the
        // written geometry is the one the user saw, including a change made by pressing Shift.
        const glm::vec3 position = context->layout->objectPosition(context->editor->objectId());
        const glm::vec2 size = context->layout->objectSize(context->editor->objectId());
        if (position == startPosition_ && size == startSize_) {
            return {};
        }
        ViewPicEd* ed = context->editor;
        return [ed, position, size] {
            ed->setObjectPosition(position);
            ed->setObjectSize(size);
        };
    }
    void cancel() override { context->editor->updateAllWindows(); }
    bool reshows() const override { return true; }

    ResizeHandle handle_;
    glm::vec3 startPosition_;
    glm::vec2 startSize_;
    float startRotation_;
    float aspect_;
};

// Turns the object about its stored centre, which stays fixed during the drag because only the
// rotation is overridden.
class Rotate final : public Gesture {
public:
    explicit Rotate(QPointF pressPos)
        : Gesture(pressPos)
        , startRotation_(context->layout->objectRotation(context->editor->objectId()))
        , grabAngle_(angleTo(pressPos))
    {
        context->editor->setRotateCursor(pressPos);
    }

private:
    float angleTo(const QPointF& p) const
    {
        const glm::vec3 c = context->editor->objectPosition();
        return directionDegrees(p - QPointF(c.x, c.y));
    }

    // The start rotation turned by the mouse's turn about the centre, folded into (-180, 180] so
    // that crossing the opposite direction does not jump a full turn.
    float rotation(bool snap) const
    {
        // Two directions can differ by nearly a full turn although the mouse moved little. Grabbed
        // at 170 and now at -170, the difference of -340 becomes 20.
        float delta = std::fmod(angleTo(mousePos_) - grabAngle_, 360.0f);
        if (delta > 180.0f) {
            delta -= 360.0f;
        } else if (delta < -180.0f) {
            delta += 360.0f;
        }
        const float value = startRotation_ + delta;
        // Snapping applies to the resulting rotation, not to the turn: a start of 7 turned by 12
        // gives 19, which snaps to 15. The sum is not folded again, so 350 turned by 20 is 370.
        return snap ? std::round(value / ViewPicEd::RotationStep) * ViewPicEd::RotationStep : value;
    }

    void show(const QPointF& p, bool snap) override
    {
        mousePos_ = p;
        context->layout->setRotationOverride(context->editor->objectId(), rotation(snap));
        context->editor->setRotateCursor(p);
    }
    std::function<void()> release(const QPointF& p, bool snap) override
    {
        // Unlike Resize, the result is computed anew from the release point and its Shift state,
        // so mousePos_ has to be updated first.
        mousePos_ = p;
        const float value = rotation(snap);
        if (value == startRotation_) {
            return {};
        }
        ViewPicEd* ed = context->editor;
        return [ed, value] { ed->setObjectRotation(value); };
    }
    bool reshows() const override { return true; }

    float startRotation_;
    float grabAngle_;
};

bool Idle::eventMouse(const EditorFsm::EventMouse& event)
{
    ViewPicEd* ed = context->editor;
    const QPointF p = *event.pos;
    if (event.type == EditorFsm::MouseMove) {
        ed->updateCursor(p);
        return false;
    }
    // Without an object the geometry getters return zeros, and the hit tests would still find a
    // handle around the scene's origin, so the press is refused here.
    if (event.type != EditorFsm::MouseLeftPress || !ed->sceneObject()) {
        return false;
    }
    // Handles come first because their band reaches inside the edges, where containsPoint is true
    // as well.
    if (const std::optional<ResizeHandle> handle = ed->resizeHandleAt(p)) {
        return transitTo<Resize>(*handle, p);
    }
    if (ed->isInRotateZone(p)) {
        return transitTo<Rotate>(p);
    }
    if (ed->containsPoint(p)) {
        return transitTo<BeforeMove>(p);
    }
    return false;
}

bool BeforeMove::eventMouse(const EditorFsm::EventMouse& event)
{
    const QPointF p = *event.pos;
    switch (event.type) {
    case EditorFsm::MouseMove:
        // Measured from the press, so slow movements add up until the threshold is reached.
        if (length(p - pressPos_) >= ViewPicEd::MoveStartUnits) {
            // Move receives the press point, not the current one, so the object catches up with
            // the distance already travelled. The local copy is passed because the member belongs
            // to the state being left.
            const QPointF q = pressPos_;
            return transitTo<Move>(q);
        }
        return true;
    case EditorFsm::MouseLeftRelease:
        return transitTo<Idle>(p);
    default:
        return false;
    }
}

} // namespace ViewPicEdStates

namespace {

using PicMachine = EditorFsm::Fsm<ViewPicEdStates::BaseState, ViewPicEdStates::Idle, ViewPicEdStates::BeforeMove,
                               ViewPicEdStates::Move, ViewPicEdStates::Resize, ViewPicEdStates::Rotate>;

} // namespace

// The states are defined only in this source file, so callers hold the machine through its base
// type.
std::unique_ptr<EditorFsm::BaseFsm> ViewPicEdStates::makeMachine(const BaseState& context)
{
    return std::make_unique<PicMachine>(context);
}

} // namespace Ple::Preview

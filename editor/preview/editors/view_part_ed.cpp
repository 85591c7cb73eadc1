#include "preview/editors/view_part_ed.h"

#include "preview/window/layout2_wnd.h"
#include "preview/window/scene_accessor.h"

#include "common/shell/main_wnd.h"
#include "common/widgets/double_tool_bar.h"
#include "common/widgets/pixmap_cache.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/scene_object.h"
#include "utils/fsm/editor_fsm.h"
#include "utils/qt_ext/qt_ext_signals.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QPainter>
#include <QPen>
#include <QToolBar>

#include <cmath>
#include <optional>
#include <utility>

namespace Ple::Preview {

namespace {

constexpr float DegreesPerRadian = 57.29578f;

QPointF toPoint(const glm::vec3& v)
{
    return {v.x, v.y};
}

float length(const QPointF& v)
{
    return static_cast<float>(std::hypot(v.x(), v.y()));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// States

namespace ViewPartEdStates {

using Object = Plm::Preview2::SceneObject;

class Idle final : public EditorFsm::State<BaseState> {
public:
    explicit Idle(std::optional<QPointF> pos = std::nullopt)
    {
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
        const bool onGizmo = ed->hitMoveCross(p) || ed->hitRotateRing(p) || ed->hitDragEnds(p);
        context->editor->setCursor(onGizmo ? Qt::OpenHandCursor : Qt::ArrowCursor);
    }
};

// Waits for the mouse to move far enough to start the chosen gesture.
class BeforeMove final : public EditorFsm::State<BaseState> {
public:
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
        const QPointF p = *event.pos;
        Object* o = object();
        if (!o) {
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
            const Placement placement = placementFor(*o, p);
            // The state and its overrides go first; the commit may rebuild the editors.
            transitTo<Idle>(p);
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
        case EditorFsm::MouseRightPress:
            return transitTo<Idle>(p);
        default:
            return false;
        }
    }

protected:
    struct Placement {
        std::optional<glm::vec3> position;
        std::optional<float> rotation;
    };

    Gesture() { context->editor->setCursor(Qt::ClosedHandCursor); }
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
        return std::atan2(static_cast<float>(p.y()) - c.y, static_cast<float>(p.x()) - c.x) * DegreesPerRadian;
    }
};

class Move final : public Gesture {
public:
    explicit Move(QPointF pressPos)
        : pressPos_(pressPos)
    {
        if (const Object* o = object()) {
            start_ = o->position();
        }
    }

private:
    void show(const Object& o, const QPointF& p) override { context->layout->setPositionOverride(id(), *placementFor(o, p).position); }
    Placement placementFor(const Object& o, const QPointF& p) const override
    {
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
        layout->setRotationOverride(id(), angle - lastAngle_ + layout->objectRotation(id()));
        // A mouse right on the centre gives no direction: the object stays where it is.
        const QPointF away = centre - p;
        const float distance = length(away);
        QPointF position = centre;
        if (distance > 0.0f && std::isfinite(distance)) {
            position = p + away / distance * grabDistance_;
        }
        layout->setPositionOverride(id(), glm::vec3(position.x(), position.y(), o.position().z));
        lastAngle_ = angle;
    }
    Placement placementFor(const Object& o, const QPointF&) const override
    {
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
        if (context->editor->lengthFromScene(length(p - pressPos_)) >= ViewPartEd::DragStartPixels) {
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
    case EditorFsm::MouseLeftRelease:
        return transitTo<Idle>(p);
    default:
        return false;
    }
}

} // namespace ViewPartEdStates

namespace {

using Machine = EditorFsm::Fsm<ViewPartEdStates::BaseState, ViewPartEdStates::Idle, ViewPartEdStates::BeforeMove,
                               ViewPartEdStates::Move, ViewPartEdStates::Rotate, ViewPartEdStates::Drag>;

} // namespace

// ---------------------------------------------------------------------------------------------
// Editor

ViewPartEd::ViewPartEd(QObject* parent, Layout2Wnd* layout, std::shared_ptr<Preview2SceneAccessor> accessor,
                       const boost::uuids::uuid& objectId)
    : SceneObjectEd(parent, layout, std::move(accessor), objectId)
{
    stateMachine_ = std::make_unique<Machine>(ViewPartEdStates::BaseState{this, layout});
    PixmapCache& pixmaps = PixmapCache::instance();
    magnetAction_ = new QAction(QIcon(pixmaps.get(":/editor/images/viewpart_ed_magnet_location.png")), tr("Magnet location"), this);
    magnetAction_->setCheckable(true);
    zeroPositionAction_ =
        new QAction(QIcon(pixmaps.get(":/editor/images/viewpart_ed_zero_position.png")), tr("Make zero position"), this);
    zeroRotationAction_ =
        new QAction(QIcon(pixmaps.get(":/editor/images/viewpart_ed_zero_rotation.png")), tr("Make zero rotation"), this);
    QT_CHECKED_CONNECT(magnetAction_, SIGNAL(triggered()), this, SLOT(magnetLocation()));
    QT_CHECKED_CONNECT(zeroPositionAction_, SIGNAL(triggered()), this, SLOT(makeZeroPosition()));
    QT_CHECKED_CONNECT(zeroRotationAction_, SIGNAL(triggered()), this, SLOT(makeZeroRotation()));
}

void ViewPartEd::onAttach()
{
    if (toolBars() && toolBars()->leftToolBar()) {
        QToolBar* row = toolBars()->leftToolBar();
        separator_ = row->addSeparator();
        separator_->setParent(this);
        row->addAction(magnetAction_);
        row->addAction(zeroPositionAction_);
        row->addAction(zeroRotationAction_);
    }
    updateMagnetAction();
}

void ViewPartEd::onDetach()
{
    if (!toolBars() || !toolBars()->leftToolBar()) {
        return;
    }
    if (separator_) {
        separator_->deleteLater();
        separator_ = nullptr;
    }
    QToolBar* row = toolBars()->leftToolBar();
    for (QAction* action : {magnetAction_, zeroPositionAction_, zeroRotationAction_}) {
        row->removeAction(action);
    }
}

QPointF ViewPartEd::localOffset(const Plm::Preview2::SceneObject& object, const QPointF& p) const
{
    const float r = object.rotation() / DegreesPerRadian;
    const float dx = static_cast<float>(p.x()) - object.position().x;
    const float dy = static_cast<float>(p.y()) - object.position().y;
    return {std::cos(r) * dx + std::sin(r) * dy, -std::sin(r) * dx + std::cos(r) * dy};
}

float ViewPartEd::distanceInPixels(const QPointF& a, const QPointF& b) const
{
    return lengthFromScene(length(a - b));
}

bool ViewPartEd::hitMoveCross(const QPointF& p) const
{
    const Plm::Preview2::SceneObject* object = sceneObject();
    if (!object) {
        return false;
    }
    const QPointF local = localOffset(*object, p);
    const float a = lengthFromScene(static_cast<float>(std::abs(local.x())));
    const float b = lengthFromScene(static_cast<float>(std::abs(local.y())));
    return (a <= CrossHalfWidth && b <= CrossHalfLength) || (a <= CrossHalfLength && b <= CrossHalfWidth);
}

bool ViewPartEd::hitRotateRing(const QPointF& p) const
{
    const Plm::Preview2::SceneObject* object = sceneObject();
    if (!object) {
        return false;
    }
    return std::abs(distanceInPixels(p, toPoint(object->position())) - RingRadius) <= RingTolerance;
}

bool ViewPartEd::hitDragEnds(const QPointF& p) const
{
    const Plm::Preview2::SceneObject* object = sceneObject();
    if (!object) {
        return false;
    }
    const QPointF local = localOffset(*object, p);
    const double h = lengthToScene(ArmEnd);
    for (const QPointF& end : {QPointF(h, 0), QPointF(-h, 0), QPointF(0, h), QPointF(0, -h)}) {
        if (distanceInPixels(local, end) < ArmEndTolerance) {
            return true;
        }
    }
    return false;
}

void ViewPartEd::updateMagnetAction()
{
    if (!toolBars()) {
        return;
    }
    const Plm::Preview2::SceneObject* object = sceneObject();
    magnetAction_->setChecked(object && object->isLocked());
}

void ViewPartEd::magnetLocation()
{
    if (Plm::Preview2::SceneObject* object = sceneObject()) {
        object->setLocked(!object->isLocked());
        notifyAndCommitEdit();
    }
    updateMagnetAction();
}

void ViewPartEd::makeZeroPosition()
{
    if (Plm::Preview2::SceneObject* object = sceneObject()) {
        object->setPosition(glm::vec3(0.0f));
        notifyAndCommitEdit();
        setDirty(true);
    }
    updateMagnetAction();
}

void ViewPartEd::makeZeroRotation()
{
    if (Plm::Preview2::SceneObject* object = sceneObject()) {
        object->setRotation(0.0f);
        notifyAndCommitEdit();
        setDirty(true);
    }
    updateMagnetAction();
}

// ---------------------------------------------------------------------------------------------
// Drawing

void ViewPartEd::drawGizmoArm(QPainter* painter, float length, float size) const
{
    const float half = length / 2.0f;
    const float tip = half + size;
    const float dot = size / 4.0f;
    painter->drawLine(QPointF(-half, 0), QPointF(tip, 0));
    painter->drawEllipse(QPointF(-half - dot, 0), dot, dot);
    painter->drawLine(QPointF(half, size * 0.4f), QPointF(tip, 0));
    painter->drawLine(QPointF(half, -size * 0.4f), QPointF(tip, 0));
}

void ViewPartEd::paint(QPainter* painter)
{
    if (!sceneObject() || !layout()) {
        return;
    }
    painter->save();
    const QColor colour = isBackgroundLight() ? QColor(Qt::black) : QColor(Qt::white);
    const glm::vec3 position = layout()->objectPosition(objectId());
    const float rotation = layout()->objectRotation(objectId());
    painter->translate(mapFromScene(position.x, position.y));
    painter->rotate(flippedY() ? rotation : -rotation);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    const auto drawGizmo = [&](const QPen& pen) {
        painter->setPen(pen);
        painter->save();
        drawGizmoArm(painter, 100.0f, 10.0f);
        painter->rotate(90.0);
        drawGizmoArm(painter, 100.0f, 10.0f);
        painter->drawEllipse(QPointF(0, 0), RingRadius, RingRadius);
        painter->restore();
    };
    drawGizmo(QPen(QBrush(colour), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    drawGizmo(QPen(QBrush(QColor(255, 0, 0)), 2.0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    painter->restore();
}

} // namespace Ple::Preview

/*
 * Draws a pixel-sized gizmo on a placed scene object, answers which part of it lies under a point,
 * and offers toolbar actions that toggle the object's lock or zero its position or rotation. The
 * state machine built in the constructor uses the hit tests to choose a gesture. Those tests read
 * the model, while painting reads the layout, whose overrides show a drag before it is written.
 * The object is looked up again on each use, because it can leave the scene while the editor
 * lives.
 */
#include "preview/editors/view_part_ed.h"

#include "preview/editors/view_ed_geometry.h"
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

using ViewEdGeometry::DegreesPerRadian;
using ViewEdGeometry::length;
using ViewEdGeometry::toPoint;

} // namespace

ViewPartEd::ViewPartEd(QObject* parent, Layout2Wnd* layout, std::shared_ptr<Preview2SceneAccessor> accessor,
                       const boost::uuids::uuid& objectId)
    : SceneObjectEd(parent, layout, std::move(accessor), objectId)
{
    // The machine is made before the actions, so a state entered here must not touch them yet.
    stateMachine_ = ViewPartEdStates::makeMachine(ViewPartEdStates::BaseState{this, layout});
    PixmapCache& pixmaps = PixmapCache::instance();
    magnetAction_ = new QAction(QIcon(pixmaps.get(":/editor/images/viewpart_ed_magnet_location.png")), tr("Magnet location"), this);
    magnetAction_->setCheckable(true);
    zeroPositionAction_ =
        new QAction(QIcon(pixmaps.get(":/editor/images/viewpart_ed_zero_position.png")), tr("Make zero position"), this);
    zeroRotationAction_ =
        new QAction(QIcon(pixmaps.get(":/editor/images/viewpart_ed_zero_rotation.png")), tr("Make zero rotation"), this);
    // QAction emits triggered for a user's click but not for setChecked, so updateMagnetAction can
    // set the check mark without toggling the lock again.
    QT_CHECKED_CONNECT(magnetAction_, SIGNAL(triggered()), this, SLOT(magnetLocation()));
    QT_CHECKED_CONNECT(zeroPositionAction_, SIGNAL(triggered()), this, SLOT(makeZeroPosition()));
    QT_CHECKED_CONNECT(zeroRotationAction_, SIGNAL(triggered()), this, SLOT(makeZeroRotation()));
}

void ViewPartEd::onAttach()
{
    if (toolBars() && toolBars()->leftToolBar()) {
        QToolBar* row = toolBars()->leftToolBar();
        separator_ = row->addSeparator();
        // The editor takes the separator over from the toolbar, so it also dies with the editor.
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
    // Clearing the pointer keeps a second detach from deleting the separator twice.
    if (separator_) {
        separator_->deleteLater();
        separator_ = nullptr;
    }
    QToolBar* row = toolBars()->leftToolBar();
    // The actions are only taken off the row; the editor still owns them and can add them again.
    for (QAction* action : {magnetAction_, zeroPositionAction_, zeroRotationAction_}) {
        row->removeAction(action);
    }
}

QPointF ViewPartEd::localOffset(const Plm::Preview2::SceneObject& object, const QPointF& p) const
{
    // Turns the offset back by the object's rotation. With the object at (10, 0) turned by 90
    // degrees, the point (10, 50) gives (50, 0), which is on its own x axis.
    const float r = object.rotation() / DegreesPerRadian;
    const float dx = static_cast<float>(p.x()) - object.position().x;
    const float dy = static_cast<float>(p.y()) - object.position().y;
    return {std::cos(r) * dx + std::sin(r) * dy, -std::sin(r) * dx + std::cos(r) * dy};
}

float ViewPartEd::distanceInPixels(const QPointF& a, const QPointF& b) const
{
    // Only the difference counts, so both points may equally be given in the object's axes, as
    // hitDragEnds does.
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
    // Two crossing bars, edges included: 30 pixels along and 4 across hits, 30 along and 6 across
    // does not.
    return (a <= CrossHalfWidth && b <= CrossHalfLength) || (a <= CrossHalfLength && b <= CrossHalfWidth);
}

bool ViewPartEd::hitRotateRing(const QPointF& p) const
{
    const Plm::Preview2::SceneObject* object = sceneObject();
    if (!object) {
        return false;
    }
    // Hits from 35 to 45 pixels from the centre, whatever the object's rotation.
    return std::abs(distanceInPixels(p, toPoint(object->position())) - RingRadius) <= RingTolerance;
}

bool ViewPartEd::hitDragEnds(const QPointF& p) const
{
    const Plm::Preview2::SceneObject* object = sceneObject();
    if (!object) {
        return false;
    }
    const QPointF local = localOffset(*object, p);
    // The arm length is converted to scene units, so the ends stay 50 pixels out at any zoom.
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
        // The model's lock is toggled, not the action's check mark, which the click has already
        // flipped; the update below brings the mark back in line, also when the object is gone.
        object->setLocked(!object->isLocked());
        notifyAndCommitEdit();
    }
    updateMagnetAction();
}

void ViewPartEd::makeZeroPosition()
{
    if (Plm::Preview2::SceneObject* object = sceneObject()) {
        // This clears z too, which the mouse gestures keep.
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

void ViewPartEd::drawGizmoArm(QPainter* painter, float length, float size) const
{
    // For length 100 and size 10 the shaft runs from -50 to 60, the dot of radius 2.5 touches its
    // start, and the head's strokes go from (50, 4) and (50, -4) to the tip.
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
    // QPainter turns clockwise on screen for positive angles, while scene angles run
    // counter-clockwise, hence the minus unless flippedY() holds.
    painter->rotate(flippedY() ? rotation : -rotation);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    const auto drawGizmo = [&](const QPen& pen) {
        painter->setPen(pen);
        painter->save();
        // Half of this 100 has to match ArmEnd, or hitDragEnds would look for the ends away from
        // where they are drawn.
        drawGizmoArm(painter, 100.0f, 10.0f);
        painter->rotate(90.0);
        drawGizmoArm(painter, 100.0f, 10.0f);
        painter->drawEllipse(QPointF(0, 0), RingRadius, RingRadius);
        painter->restore();
    };
    drawGizmo(QPen(QBrush(colour), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // Red dots go over the solid line, whose black or white shows in the gaps and contrasts with
    // the background.
    drawGizmo(QPen(QBrush(QColor(255, 0, 0)), 2.0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    painter->restore();
}

} // namespace Ple::Preview

#include "moc_view_part_ed.cpp"

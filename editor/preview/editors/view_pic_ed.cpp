/*
 * Hit-tests, draws and edits one scene object that has a size, and picks the mouse cursor for it.
 * Scene points are turned into the object's own axes, where its rectangle is upright and centred
 * on zero, and compared there with the edges and corners. The hit tests read the stored geometry,
 * while painting and the rotate cursor ask the layout, which also knows the overrides of a running
 * drag. The states of the machine made in the constructor call these methods to choose a drag and
 * to write its result.
 */
#include "preview/editors/view_pic_ed.h"

#include "preview/editors/view_ed_geometry.h"
#include "preview/painting/rotate_cursor.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/scene_accessor.h"

#include "common/shell/main_wnd.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/scene_object.h"
#include "utils/fsm/editor_fsm.h"

#include <QCursor>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <utility>

namespace Ple::Preview {

namespace {

using ViewEdGeometry::directionDegrees;
using ViewEdGeometry::length;
using ViewEdGeometry::rotated;

} // namespace

ViewPicEd::ViewPicEd(QObject* parent, Layout2Wnd* layout, std::shared_ptr<Preview2SceneAccessor> accessor,
                     const boost::uuids::uuid& objectId)
    : SceneObjectEd(parent, layout, std::move(accessor), objectId)
{
    // The states keep plain pointers to this editor and the layout and own neither, so both must
    // stay alive while the machine handles events.
    stateMachine_ = ViewPicEdStates::makeMachine(ViewPicEdStates::BaseState{this, layout});
}

void ViewPicEd::onAttach() {}

void ViewPicEd::onDetach() {}

glm::vec3 ViewPicEd::objectPosition() const
{
    const Plm::Preview2::SceneObject* object = sceneObject();
    return object ? object->position() : glm::vec3(0.0f);
}

float ViewPicEd::objectRotation() const
{
    const Plm::Preview2::SceneObject* object = sceneObject();
    return object ? object->rotation() : 0.0f;
}

// Only pictures, sequences and videos carry a size here. Any other kind of object gives zero, just
// as a missing one does, and setObjectSize ignores it.
glm::vec2 ViewPicEd::objectSize() const
{
    Plm::Preview2::SceneObject* object = sceneObject();
    if (!object) {
        return glm::vec2(0.0f);
    }
    if (const Plm::Preview2::ScenePicture* picture = object->asPicture()) {
        return picture->size();
    }
    if (const Plm::Preview2::SceneSequence* sequence = object->asSequence()) {
        return sequence->size();
    }
    if (const Plm::Preview2::SceneVideo* video = object->asVideo()) {
        return video->size();
    }
    return glm::vec2(0.0f);
}

void ViewPicEd::setObjectPosition(const glm::vec3& position)
{
    if (Plm::Preview2::SceneObject* object = sceneObject()) {
        object->setPosition(position);
    }
}

void ViewPicEd::setObjectRotation(float degrees)
{
    if (Plm::Preview2::SceneObject* object = sceneObject()) {
        object->setRotation(degrees);
    }
}

void ViewPicEd::setObjectSize(const glm::vec2& size)
{
    Plm::Preview2::SceneObject* object = sceneObject();
    if (!object) {
        return;
    }
    if (Plm::Preview2::ScenePicture* picture = object->asPicture()) {
        picture->setSize(size);
    } else if (Plm::Preview2::SceneSequence* sequence = object->asSequence()) {
        sequence->setSize(size);
    } else if (Plm::Preview2::SceneVideo* video = object->asVideo()) {
        video->setSize(size);
    }
}

// The stored position is the object's centre, so it is subtracted before the rotation is undone.
// With the object at (100, 50) turned by 180 degrees, the scene point (100, 60) becomes (0, -10).
QPointF ViewPicEd::toLocal(const QPointF& p) const
{
    const glm::vec3 position = objectPosition();
    return rotated(p - QPointF(position.x, position.y), -objectRotation());
}

bool ViewPicEd::containsPoint(const QPointF& p) const
{
    const QPointF q = toLocal(p);
    const glm::vec2 size = objectSize();
    return std::abs(q.x()) <= size.x / 2.0f && std::abs(q.y()) <= size.y / 2.0f;
}

std::optional<ViewPicEdStates::ResizeHandle> ViewPicEd::resizeHandleAt(const QPointF& p) const
{
    using namespace ViewPicEdStates;
    // The reach is fixed in view pixels and converted here, so the handles stay equally easy to
    // hit at every zoom.
    const float m = lengthToScene(HandlePixels);
    const QPointF q = toLocal(p);
    const glm::vec2 half = objectSize() / 2.0f;
    const float x = static_cast<float>(q.x());
    const float y = static_cast<float>(q.y());
    if (std::abs(x) > half.x + m || std::abs(y) > half.y + m) {
        return std::nullopt;
    }
    // Each flag covers a band on both sides of its edge. If m is 8 and the object 100 x 60, the
    // local point (45, 5) is 5 from the edge at 50 and far from the others, which gives MaxX.
    const bool nearMinX = std::abs(x + half.x) <= m;
    const bool nearMaxX = std::abs(x - half.x) <= m;
    const bool nearMinY = std::abs(y + half.y) <= m;
    const bool nearMaxY = std::abs(y - half.y) <= m;
    // On a small object whose handles overlap, the first rule wins.
    if (nearMinX && nearMinY) {
        return MinXMinY;
    }
    if (nearMaxX && nearMinY) {
        return MaxXMinY;
    }
    if (nearMaxX && nearMaxY) {
        return MaxXMaxY;
    }
    // MinXMaxY is found here, after MaxXMaxY. A point near both X edges and MaxY but not MinY, as
    // on a very narrow object, therefore gives MaxXMaxY.
    if (nearMinX) {
        return nearMaxY ? MinXMaxY : MinX;
    }
    if (nearMinY) {
        return MinY;
    }
    if (nearMaxY) {
        return MaxY;
    }
    if (nearMaxX) {
        return MaxX;
    }
    return std::nullopt;
}

bool ViewPicEd::isInRotateZone(const QPointF& p) const
{
    const float m = lengthToScene(HandlePixels);
    const QPointF q = toLocal(p);
    const glm::vec2 half = objectSize() / 2.0f;
    // The handles' band is excluded first, so a point never counts as both a handle and the rotate
    // zone. At a scale of 1, with a corner at (50, 30), the point (60, 35) is past the band's 58
    // and about 11.2 from the corner, so it rotates.
    if (std::abs(q.x()) <= half.x + m && std::abs(q.y()) <= half.y + m) {
        return false;
    }
    for (const QPointF corner : {QPointF(-half.x, -half.y), QPointF(half.x, -half.y), QPointF(half.x, half.y), QPointF(-half.x, half.y)}) {
        if (lengthFromScene(length(q - corner)) <= RotateZonePixels) {
            return true;
        }
    }
    return false;
}

void ViewPicEd::setRotateCursor(const QPointF& p)
{
    // The direction is measured in view coordinates, where the cursor is shown, and about the
    // centre the layout currently reports.
    const glm::vec3 c = layout() ? layout()->objectPosition(objectId()) : objectPosition();
    setCursor(rotateCursor(directionDegrees(mapFromScene(p) - mapFromScene(c.x, c.y))));
}

void ViewPicEd::updateCursor(const QPointF& p)
{
    using namespace ViewPicEdStates;
    if (!sceneObject()) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    // The order of the tests matches Idle::eventMouse, so the cursor announces what a left press
    // would start.
    if (const std::optional<ResizeHandle> handle = resizeHandleAt(p)) {
        float base = 0.0f;
        switch (*handle) {
        case MinX:
        case MaxX:
            base = 0.0f;
            break;
        case MinY:
        case MaxY:
            base = 90.0f;
            break;
        case MinXMinY:
        case MaxXMaxY:
            // Angles here run clockwise in the view. With flippedY the MinXMinY corner is at the
            // upper left and its diagonal falls to the right, 45 degrees; without it the corner is
            // at the lower left and the diagonal rises, 135.
            base = flippedY() ? 45.0f : 135.0f;
            break;
        case MaxXMinY:
        case MinXMaxY:
            base = flippedY() ? 135.0f : 45.0f;
            break;
        }
        // A two-headed arrow looks the same after half a turn, so the angle is folded into [0,
        // 180). fmod keeps the sign, hence the correction below: base 0 with rotation 30 and no
        // flip gives -30, then 150, which selects SizeBDiagCursor.
        float d = std::fmod(base + (flippedY() ? objectRotation() : -objectRotation()), 180.0f);
        if (d < 0.0f) {
            d += 180.0f;
        }
        Qt::CursorShape shape = Qt::SizeBDiagCursor;
        // Each shape covers 45 degrees. The horizontal one wraps around zero, which is why it
        // needs two comparisons; 112.5 to 157.5 keeps the initial shape.
        if (d < 22.5f || d >= 157.5f) {
            shape = Qt::SizeHorCursor;
        } else if (d < 67.5f) {
            shape = Qt::SizeFDiagCursor;
        } else if (d < 112.5f) {
            shape = Qt::SizeVerCursor;
        }
        setCursor(shape);
    } else if (isInRotateZone(p)) {
        setRotateCursor(p);
    } else if (containsPoint(p)) {
        setCursor(Qt::OpenHandCursor);
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

void ViewPicEd::paint(QPainter* painter)
{
    if (!sceneObject() || !layout()) {
        return;
    }
    // The layout's values are used instead of the stored ones so that the frame follows a drag
    // before anything is written.
    const glm::vec3 position = layout()->objectPosition(objectId());
    const glm::vec2 size = layout()->objectSize(objectId());
    const float rotation = layout()->objectRotation(objectId());
    const QPointF c = mapFromScene(position.x, position.y);
    const QPointF k = mapFromScene(position.x + size.x / 2.0f, position.y + size.y / 2.0f);
    // Half the diagonal in view pixels. A component may be negative when the view mirrors that
    // axis; the frame is symmetric about the centre, so its edges are the same.
    const QPointF d = k - c;
    painter->save();
    painter->translate(c);
    // QPainter turns clockwise for positive degrees, so the sign depends on which way the scene's
    // y axis points in the view.
    painter->rotate(flippedY() ? rotation : -rotation);
    painter->setBrush(Qt::NoBrush);
    const QColor first = isBackgroundLight() ? QColor(Qt::black) : QColor(Qt::white);
    const auto drawFrame = [&](const QColor& colour, Qt::PenStyle style) {
        painter->setPen(QPen(QBrush(colour), 2.0, style, Qt::SquareCap, Qt::BevelJoin));
        painter->drawRect(QRectF(-d.x(), -d.y(), 2.0 * d.x(), 2.0 * d.y()));
        painter->setPen(QPen(QBrush(colour), 1.0, style, Qt::SquareCap, Qt::BevelJoin));
        painter->drawLine(QPointF(0, -20), QPointF(0, 20));
        painter->drawLine(QPointF(-20, 0), QPointF(20, 0));
    };
    // The solid frame goes first and the red dots on top, so the contrasting colour shows in the
    // gaps between them.
    drawFrame(first, Qt::SolidLine);
    drawFrame(QColor(255, 0, 0), Qt::DotLine);
    painter->restore();
}

} // namespace Ple::Preview

#include "moc_view_pic_ed.cpp"

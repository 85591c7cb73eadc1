#pragma once

#include "preview/editors/scene_object_ed.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <optional>

namespace Ple::Preview {

class ViewPicEd;

namespace ViewPicEdStates {

// What the picture editor's states reach.
struct BaseState {
    ViewPicEd* editor;
    Layout2Wnd* layout;
};

// The object's edges and corners, in its own axes.
enum ResizeHandle : int {
    MinX = 0,
    MaxX = 1,
    MinY = 2,
    MaxY = 3,
    MinXMinY = 4,
    MaxXMinY = 5,
    MaxXMaxY = 6,
    MinXMaxY = 7,
};

// The machine of the picture editor's states, resting in Idle.
std::unique_ptr<EditorFsm::BaseFsm> makeMachine(const BaseState& context);

} // namespace ViewPicEdStates

// Moves, resizes and rotates a picture, sequence or video of the preview scene in the view: the
// eight handles resize it (Shift keeps the aspect), the zone just outside its corners rotates it
// (Shift snaps to 15 degrees), inside it moves it. During a drag only the layout's overrides
// change; the release writes the object and commits once; a right press cancels.
class ViewPicEd : public SceneObjectEd {
    Q_OBJECT

public:
    // In view pixels: the reach of a handle beyond and inside the edges, the rotate zone around
    // the corners.
    static constexpr float HandlePixels = 8.0f;
    static constexpr float RotateZonePixels = 20.0f;
    // In scene units: how far a press moves before the object follows.
    static constexpr float MoveStartUnits = 8.0f;
    // Shift snaps rotations to multiples of this.
    static constexpr float RotationStep = 15.0f;

    ViewPicEd(QObject* parent, Layout2Wnd* layout, std::shared_ptr<Preview2SceneAccessor> accessor,
              const boost::uuids::uuid& objectId);

    void paint(QPainter* painter) override;
    void onAttach() override;
    void onDetach() override;

    // The stored geometry; zero for an object that left the scene, whose writes are ignored.
    glm::vec3 objectPosition() const;
    float objectRotation() const;
    glm::vec2 objectSize() const;
    void setObjectPosition(const glm::vec3& position);
    void setObjectRotation(float degrees);
    void setObjectSize(const glm::vec2& size);
    // The scene point in the object's axes (stored geometry).
    QPointF toLocal(const QPointF& p) const;
    bool containsPoint(const QPointF& p) const;
    // The handle under a scene point, if any.
    std::optional<ViewPicEdStates::ResizeHandle> resizeHandleAt(const QPointF& p) const;
    bool isInRotateZone(const QPointF& p) const;
    // The cursor for the mouse at a scene point while nothing is dragged.
    void updateCursor(const QPointF& p);
    void setRotateCursor(const QPointF& p);
};

} // namespace Ple::Preview

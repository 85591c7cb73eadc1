#pragma once

#include "preview/editors/scene_object_ed.h"

#include <memory>

class QAction;

namespace Plm::Preview2 {
class SceneObject;
}

namespace Ple::Preview {

class ViewPartEd;

namespace ViewPartEdStates {

// What the particles editor's states reach.
struct BaseState {
    ViewPartEd* editor;
    Layout2Wnd* layout;
};

// The machine of the particles editor's states, resting in Idle.
std::unique_ptr<EditorFsm::BaseFsm> makeMachine(const BaseState& context);

} // namespace ViewPartEdStates

// Places a particle effect of the preview scene in the view: the cross moves it, the ring
// rotates it and the arm ends drag it behind the mouse. During a drag only the layout's overrides
// change; the release writes the object (unless its location is locked) and commits once.
// Once the object has left the scene (undo, reload) the editor draws and handles nothing.
class ViewPartEd : public SceneObjectEd {
    Q_OBJECT

public:
    // The gizmo, in view pixels: the ring's radius and the tolerances of its parts.
    static constexpr float CrossHalfWidth = 5.0f;
    static constexpr float CrossHalfLength = 40.0f;
    static constexpr float RingRadius = 40.0f;
    static constexpr float RingTolerance = 5.0f;
    static constexpr float ArmEnd = 50.0f;
    static constexpr float ArmEndTolerance = 10.0f;
    // A press becomes a drag once the mouse has moved this far.
    static constexpr float DragStartPixels = 2.0f;

    ViewPartEd(QObject* parent, Layout2Wnd* layout, std::shared_ptr<Preview2SceneAccessor> accessor,
               const boost::uuids::uuid& objectId);

    void paint(QPainter* painter) override;
    void onAttach() override;
    void onDetach() override;

    // The gizmo's parts under a scene point; false while the object is gone.
    bool hitMoveCross(const QPointF& p) const;
    bool hitRotateRing(const QPointF& p) const;
    bool hitDragEnds(const QPointF& p) const;
    float distanceInPixels(const QPointF& a, const QPointF& b) const;

    QAction* magnetAction() const { return magnetAction_; }
    QAction* zeroPositionAction() const { return zeroPositionAction_; }
    QAction* zeroRotationAction() const { return zeroRotationAction_; }

    // While attached, the magnet is checked when the object's location is locked.
    void updateMagnetAction();

public Q_SLOTS:
    void magnetLocation();
    void makeZeroPosition();
    void makeZeroRotation();

private:
    // The scene point in the object's axes, from the model's position and rotation.
    QPointF localOffset(const Plm::Preview2::SceneObject& object, const QPointF& p) const;
    void drawGizmoArm(QPainter* painter, float length, float size) const;

    QAction* separator_ = nullptr;
    QAction* magnetAction_ = nullptr;
    QAction* zeroPositionAction_ = nullptr;
    QAction* zeroRotationAction_ = nullptr;
};

} // namespace Ple::Preview

#pragma once

#include "preview/window/editors/base_ed.h"

#include <boost/uuid/uuid.hpp>

#include <memory>

class QAction;

namespace Plm::Preview2 {
class SceneObject;
}

namespace Ple {
class Preview2SceneAccessor;
}

namespace Ple::Preview {

class ViewPartEd;

namespace ViewPartEdStates {

// What the particles editor's states reach.
struct BaseState {
    ViewPartEd* editor;
    Layout2Wnd* layout;
};

} // namespace ViewPartEdStates

// Places a particle effect of the preview scene in the view: the cross moves it, the ring
// rotates it and the arm ends drag it behind the mouse. During a drag only the layout's overrides
// change; the release writes the object (unless its location is locked) and commits once.
class ViewPartEd : public BaseEd {
    Q_OBJECT

public:
    ViewPartEd(QObject* parent, Layout2Wnd* layout, std::shared_ptr<Preview2SceneAccessor> accessor,
               const boost::uuids::uuid& objectId);
    ~ViewPartEd() override;

    void paint(QPainter* painter) override;
    void onAttach() override;
    void onDetach() override;
    EditorFsm::BaseFsm* fsm() override;

    const boost::uuids::uuid& objectId() const { return objectId_; }
    // The edited object, looked up in the scene on every call; null once it left the scene.
    Plm::Preview2::SceneObject* sceneObject() const;

signals:
    void contentChanged();

private:
    std::unique_ptr<EditorFsm::BaseFsm> stateMachine_;
    std::shared_ptr<Preview2SceneAccessor> sceneAccessor_;
    boost::uuids::uuid objectId_;
};

} // namespace Ple::Preview

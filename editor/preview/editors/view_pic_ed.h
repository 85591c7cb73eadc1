#pragma once

#include "preview/window/editors/base_ed.h"

#include <boost/uuid/uuid.hpp>

#include <memory>

namespace Plm::Preview2 {
class SceneObject;
}

namespace Ple {
class Preview2SceneAccessor;
}

namespace Ple::Preview {

class ViewPicEd;

namespace ViewPicEdStates {

// What the picture editor's states reach.
struct BaseState {
    ViewPicEd* editor;
    Layout2Wnd* layout;
};

} // namespace ViewPicEdStates

// Moves, resizes and rotates a picture, sequence or video of the preview scene in the view.
// During a drag only the layout's overrides change; the release writes the object and commits once.
class ViewPicEd : public BaseEd {
    Q_OBJECT

public:
    ViewPicEd(QObject* parent, Layout2Wnd* layout, std::shared_ptr<Preview2SceneAccessor> accessor,
              const boost::uuids::uuid& objectId);
    ~ViewPicEd() override;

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

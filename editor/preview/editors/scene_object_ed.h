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

// Base of the view editors of one scene object: the object, looked up by id in the effect's scene
// on every call, and the state machine the editor runs.
class SceneObjectEd : public BaseEd {
    Q_OBJECT

public:
    SceneObjectEd(QObject* parent, Layout2Wnd* layout, std::shared_ptr<Preview2SceneAccessor> accessor,
                  const boost::uuids::uuid& objectId);
    // A gesture cut short drops its overrides and tells nobody.
    ~SceneObjectEd() override;

    EditorFsm::BaseFsm* fsm() override;

    const boost::uuids::uuid& objectId() const { return objectId_; }
    // The edited object; null once it left the scene (undo, reload).
    Plm::Preview2::SceneObject* sceneObject() const;

    // Emits contentChanged, then the main window's commitEdit (commit, then update all windows).
    void notifyAndCommitEdit();
    // The main window's update of all windows alone, without a commit.
    void updateAllWindows();

Q_SIGNALS:
    void contentChanged();

protected:
    std::unique_ptr<EditorFsm::BaseFsm> stateMachine_;

private:
    std::shared_ptr<Preview2SceneAccessor> sceneAccessor_;
    boost::uuids::uuid objectId_;
};

} // namespace Ple::Preview

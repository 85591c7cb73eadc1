/*
 * Ties a view editor to one scene object by id, and passes its edits on to the main window when
 * there is one.
 */
#include "preview/editors/scene_object_ed.h"

#include "preview/window/layout2_wnd.h"
#include "preview/window/scene_accessor.h"

#include "common/shell/main_wnd.h"
#include "particle_layout_model/project/preview_scene.h"
#include "utils/fsm/editor_fsm.h"

#include <utility>

namespace Ple::Preview {

SceneObjectEd::SceneObjectEd(QObject* parent, Layout2Wnd* layout, std::shared_ptr<Preview2SceneAccessor> accessor,
                             const boost::uuids::uuid& objectId)
    : BaseEd(parent, layout)
    , sceneAccessor_(std::move(accessor))
    , objectId_(objectId)
{
}

SceneObjectEd::~SceneObjectEd()
{
    // Blocked before the state machine goes, so nothing emitted by this editor while a gesture is
    // torn down reaches a listener.
    blockSignals(true);
    stateMachine_.reset();
}

EditorFsm::BaseFsm* SceneObjectEd::fsm()
{
    return stateMachine_.get();
}

Plm::Preview2::SceneObject* SceneObjectEd::sceneObject() const
{
    // Null without an accessor, without a scene, or when the scene has no object with this id.
    Plm::Preview2::Scene* scene = sceneAccessor_ ? sceneAccessor_->scene() : nullptr;
    return scene ? scene->findObject(objectId_) : nullptr;
}

void SceneObjectEd::notifyAndCommitEdit()
{
    // Listeners connected directly have reacted before the commit starts.
    Q_EMIT contentChanged();
    if (MainWnd* wnd = layout() ? layout()->mainWnd() : nullptr) {
        wnd->commitEdit();
    }
}

void SceneObjectEd::updateAllWindows()
{
    if (MainWnd* wnd = layout() ? layout()->mainWnd() : nullptr) {
        wnd->updateAllWindows();
    }
}

} // namespace Ple::Preview

#include "moc_scene_object_ed.cpp"

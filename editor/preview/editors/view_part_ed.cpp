#include "preview/editors/view_part_ed.h"

#include "preview/window/layout2_wnd.h"
#include "preview/window/scene_accessor.h"

#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/scene_object.h"
#include "utils/fsm/editor_fsm.h"

#include <utility>

namespace Ple::Preview {

namespace ViewPartEdStates {

class Idle final : public EditorFsm::State<BaseState> {
public:
    Idle() { context->editor->setBusy(false); }
    ~Idle() override { context->editor->setBusy(true); }
};

} // namespace ViewPartEdStates

namespace {

using Machine = EditorFsm::Fsm<ViewPartEdStates::BaseState, ViewPartEdStates::Idle>;

} // namespace

ViewPartEd::ViewPartEd(QObject* parent, Layout2Wnd* layout, std::shared_ptr<Preview2SceneAccessor> accessor,
                       const boost::uuids::uuid& objectId)
    : BaseEd(parent, layout)
    , sceneAccessor_(std::move(accessor))
    , objectId_(objectId)
{
    stateMachine_ = std::make_unique<Machine>(ViewPartEdStates::BaseState{this, layout});
}

ViewPartEd::~ViewPartEd()
{
    blockSignals(true);
    stateMachine_.reset();
}

EditorFsm::BaseFsm* ViewPartEd::fsm()
{
    return stateMachine_.get();
}

void ViewPartEd::onAttach() {}

void ViewPartEd::onDetach() {}

void ViewPartEd::paint(QPainter* /*painter*/) {}

Plm::Preview2::SceneObject* ViewPartEd::sceneObject() const
{
    Plm::Preview2::Scene* scene = sceneAccessor_ ? sceneAccessor_->scene() : nullptr;
    return scene ? scene->findObject(objectId_) : nullptr;
}

} // namespace Ple::Preview

#include "preview/editors/view_pic_ed.h"

#include "preview/window/layout2_wnd.h"
#include "preview/window/scene_accessor.h"

#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/scene_object.h"
#include "utils/fsm/editor_fsm.h"

#include <utility>

namespace Ple::Preview {

namespace ViewPicEdStates {

class Idle final : public EditorFsm::State<BaseState> {
public:
    Idle() { context->editor->setBusy(false); }
    ~Idle() override { context->editor->setBusy(true); }
};

} // namespace ViewPicEdStates

namespace {

using Machine = EditorFsm::Fsm<ViewPicEdStates::BaseState, ViewPicEdStates::Idle>;

} // namespace

ViewPicEd::ViewPicEd(QObject* parent, Layout2Wnd* layout, std::shared_ptr<Preview2SceneAccessor> accessor,
                       const boost::uuids::uuid& objectId)
    : BaseEd(parent, layout)
    , sceneAccessor_(std::move(accessor))
    , objectId_(objectId)
{
    stateMachine_ = std::make_unique<Machine>(ViewPicEdStates::BaseState{this, layout});
}

ViewPicEd::~ViewPicEd()
{
    blockSignals(true);
    stateMachine_.reset();
}

EditorFsm::BaseFsm* ViewPicEd::fsm()
{
    return stateMachine_.get();
}

void ViewPicEd::onAttach() {}

void ViewPicEd::onDetach() {}

void ViewPicEd::paint(QPainter* /*painter*/) {}

Plm::Preview2::SceneObject* ViewPicEd::sceneObject() const
{
    Plm::Preview2::Scene* scene = sceneAccessor_ ? sceneAccessor_->scene() : nullptr;
    return scene ? scene->findObject(objectId_) : nullptr;
}

} // namespace Ple::Preview

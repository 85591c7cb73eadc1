/*
 * Runs the row of a path terminator. The edit button selects the path's block in the panel, and
 * discarding in the frame resets the path override and commits. updateFromModel() sets the frame's
 * reflection state and marks the button while that block is the one being edited.
 */
#include "common/guide/sections/termination_path.h"

#include "ui_termination_path.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/panel/emitter_guide.h"
#include "common/widgets/widgets_list.h"

#include "particle_layout_model/guide/sections/termination.h"

#include "utils/qt_ext/qt_ext_signals.h"

namespace Ple::Eg {

TerminationPath::TerminationPath(EmitterGuide* panel, QWidget* content)
    : panel_(panel)
    , content_(content)
    , form_(std::make_shared<Ui_EmitterGuide_TerminationPath>())
{
    form_->setupUi(content_);
    QT_CHECKED_CONNECT(form_->buttonEditPath, SIGNAL(clicked()), this, SLOT(editPathPressed()));
    QT_CHECKED_CONNECT(form_->pathRefl, SIGNAL(discarded()), this, SLOT(pathDiscarded()));
}

TerminationPath::~TerminationPath() = default;

void TerminationPath::setModel(Plm::Eg::Base* model)
{
    // Null unbinds; a model of another type throws std::bad_cast.
    model_ = model ? &dynamic_cast<Plm::Eg::TerminationPath&>(*model) : nullptr;
    updateFromModel();
}

void TerminationPath::updateFromModel()
{
    if (!model_) {
        return;
    }
    content_->setEnabled(model_->isValid());
    // An invalid terminator just disables the content; its reflection state and block id aren't
    // read.
    if (!model_->isValid()) {
        return;
    }
    form_->pathRefl->setRefl(panel_->isEmitterReflected() ? &model_->pathRefl() : nullptr);
    const boost::optional<boost::uuids::uuid> edited = panel_->editedBlockId();
    // False when no block is being edited; the optional is tested before it is dereferenced.
    setEditingProperty(form_->buttonEditPath, edited && *edited == model_->blockId());
}

void TerminationPath::editPathPressed()
{
    if (model_) {
        panel_->selectBlock(model_->blockId());
    }
}

void TerminationPath::pathDiscarded()
{
    if (model_) {
        // The reset returns no result to test, so a commit follows each discard on a bound model.
        model_->resetPathOverride();
        panel_->commitEdit();
    }
}

} // namespace Ple::Eg

#include "moc_termination_path.cpp"

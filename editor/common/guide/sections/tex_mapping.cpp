/*
 * Shows the texture grid settings as a checkable group whose check mark stands for the model's
 * mode. updateImplFromModel() creates or drops the grid editor when the mode changes, and
 * refreshGroup() then sets the group from whether that editor exists, so the two run in this
 * order. A toggle by the user goes to the model and is committed; refreshing_ keeps toggles caused
 * by the refresh out of that path.
 */
#include "common/guide/sections/tex_mapping.h"

#include "ui_emitter_guide.h"

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/sections/tex_mapping_grid.h"
#include "common/widgets/collapsible_group_box.h"

#include "particle_layout_model/guide/sections/tex_mapping.h"

#include "utils/qt_ext/qt_ext_signals.h"
#include "utils/scope/scope_guard.h"

#include <utility>

namespace Ple::Eg {

using TexMappingModel = Plm::Eg::TexMapping;

TexMapping::TexMapping(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> panelForm)
    : panel_(panel)
    , panelForm_(std::move(panelForm))
{
    QT_CHECKED_CONNECT(panelForm_->textureGrid, SIGNAL(toggled(bool)), this, SLOT(enableToggled(bool)));
    QT_CHECKED_CONNECT(panelForm_->textureGrid, SIGNAL(collapsed(bool)), this, SLOT(collapsed(bool)));
}

TexMapping::~TexMapping()
{
    // The grid editor shares the panel form, so it goes before this section lets go of its own
    // reference.
    grid_.reset();
    panelForm_.reset();
}

void TexMapping::setModel(Plm::Eg::TexMapping* model)
{
    model_ = model;
    // Forced, so an existing grid editor is bound again even when the new model has the same mode.
    updateImplFromModel(true);
    refreshGroup();
}

void TexMapping::updateFromModel()
{
    updateImplFromModel(false);
    refreshGroup();
    if (grid_) {
        grid_->updateFromModel();
    }
}

void TexMapping::updateImplFromModel(bool forceReset)
{
    if (!model_) {
        // Emptied so that the next model counts as a change of kind and gets a new editor.
        cachedKind_ = boost::none;
        grid_.reset();
        return;
    }
    const uint8_t kind = model_->mode();
    bool bound = false;
    // An empty cache differs from any kind. Going from None to Grid builds an editor; going from
    // Grid to None just drops it.
    if (cachedKind_ != kind) {
        // The old settings leave the content widget before new ones fill it.
        grid_.reset();
        if (kind == TexMappingModel::Grid) {
            grid_ = std::make_unique<TexMappingGrid>(panel_, panelForm_);
        }
        cachedKind_ = kind;
        if (grid_) {
            grid_->setModel(model_->current());
            // Keeps a forced pass from binding the new editor a second time below.
            bound = true;
        }
    }
    // A kind object replaced under the same kind is bound anew too.
    if (grid_ && !bound && (forceReset || grid_->model() != model_->current())) {
        grid_->setModel(model_->current());
    }
}

void TexMapping::refreshGroup()
{
    // setCheckable() and setChecked() can emit toggled, which reaches enableToggled() during this
    // call; the flag makes it return.
    const utils::ScopedValue<bool> refreshing(refreshing_, true);
    CollapsibleGroupBox& group = *panelForm_->textureGrid;
    // Making the group checkable checks it: only on a change, and never as an edit.
    const bool checkable = !panel_->isEmitterReflected();
    if (group.isCheckable() != checkable) {
        group.setCheckable(checkable);
    }
    if (!model_) {
        panelForm_->textureGridContent->setVisible(false);
        // Unbound, the group is left enabled but unchecked with its content hidden, and toggling
        // it changes nothing.
        group.setChecked(false);
        group.setEnabled(true);
        return;
    }
    panelForm_->textureGridContent->setVisible(grid_ != nullptr);
    group.setChecked(grid_ != nullptr);
    group.setEnabled(model_->isValid());
    group.setCollapsed(model_->collapsed());
}

void TexMapping::enableToggled(bool state)
{
    if (refreshing_ || !model_) {
        return;
    }
    // The grid editor isn't created here; it follows when updateFromModel() sees the new mode.
    if (model_->setType(state ? TexMappingModel::Grid : TexMappingModel::None)) {
        panel_->commitEdit();
    }
}

void TexMapping::collapsed(bool state)
{
    if (model_) {
        // Stored without a commit, unlike a toggle.
        model_->setCollapsed(state);
    }
}

} // namespace Ple::Eg

#include "moc_tex_mapping.cpp"

/*
 * Ties the widgets of the size section to a model: shape, starting size and an optional
 * multiplier. Clicks go through setSizeType() or setChangeType() to the model, and the panel
 * commits when the setter returns true. In the other direction, updateFromModel() compares the
 * bound value objects with the model's current ones, rebinds the editors that differ and refreshes
 * the others. refreshControls() runs last, after the editors have their models, and sets the
 * enabled, checked and visible states.
 */
#include "common/guide/sections/size.h"

#include "ui_emitter_guide.h"
#include "ui_size.h"

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/values/multi_value.h"
#include "common/widgets/collapsible_group_box.h"

#include "particle_layout_model/guide/sections/size.h"
#include "particle_layout_model/guide/sections/size_change.h"
#include "particle_layout_model/guide/values/multi_value.h"

#include "utils/qt_ext/qt_ext_signals.h"

#include <utility>

namespace Ple::Eg {

using SizeModel = Plm::Eg::Size;

Size::Size(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> panelForm)
    : panel_(panel)
    , panelForm_(std::move(panelForm))
    , form_(std::make_shared<Ui_EmitterGuide_Size>())
{
    form_->setupUi(panelForm_->sizeContent);
    startSize_ = std::make_unique<MultiValue>(panel_, form_->startGroup, ValueLimits());
    multiplier_ = std::make_unique<MultiValue>(panel_, form_->changeMultiplierGroup, ValueLimits());
    QT_CHECKED_CONNECT(form_->square, SIGNAL(clicked()), this, SLOT(squareClicked()));
    QT_CHECKED_CONNECT(form_->rectangle, SIGNAL(clicked()), this, SLOT(rectangleClicked()));
    QT_CHECKED_CONNECT(form_->changeNone, SIGNAL(clicked()), this, SLOT(changeNoneClicked()));
    QT_CHECKED_CONNECT(form_->changeMultiplier, SIGNAL(clicked()), this, SLOT(changeMultiplierClicked()));
    QT_CHECKED_CONNECT(panelForm_->size, SIGNAL(collapsed(bool)), this, SLOT(collapsed(bool)));
}

Size::~Size()
{
    // The editors were built on the groups of form_, so they go before the form, and the form
    // before the panel form that holds its parent widget.
    multiplier_.reset();
    startSize_.reset();
    form_.reset();
    panelForm_.reset();
}

// Needs a bound model; the callers check model_ first.
Plm::Eg::MultiValue* Size::multiplierValue() const
{
    if (model_->changeType() != SizeModel::MultiplierType) {
        return nullptr;
    }
    // The cast gives null for a null part or one that isn't a graph, so the caller gets null
    // instead of a wrong type.
    const auto* graph = dynamic_cast<const Plm::Eg::SizeChangeGraph*>(model_->changePart());
    return graph ? graph->multiplier() : nullptr;
}

void Size::bindMultiplier()
{
    // Without a multiplier the editor lets go of the one the model deleted.
    multiplier_->setModel(multiplierValue());
    // Recorded with the binding, so the next update can tell whether the change type moved since.
    cachedChange_ = model_->changeType();
}

void Size::setModel(Plm::Eg::Size* model)
{
    model_ = model;
    if (model_) {
        startSize_->setModel(model_->value());
        bindMultiplier();
    } else {
        startSize_->setModel(nullptr);
        multiplier_->setModel(nullptr);
        cachedChange_ = boost::none;
    }
    refreshControls();
}

void Size::updateFromModel()
{
    if (!model_) {
        cachedChange_ = boost::none;
        refreshControls();
        return;
    }
    // Compares addresses: a value object replaced inside the same model needs a new binding, while
    // the same object needs just a refresh.
    if (startSize_->model() != model_->value()) {
        startSize_->setModel(model_->value());
    } else {
        startSize_->updateFromModel();
    }
    // The type alone isn't enough, as the multiplier object can be replaced while the type stays
    // the same. The old pointer is compared here, not followed.
    if (cachedChange_ != model_->changeType() || multiplier_->model() != multiplierValue()) {
        bindMultiplier();
    } else {
        multiplier_->updateFromModel();
    }
    refreshControls();
}

void Size::refreshControls()
{
    // False just for a bound section in a reflected emitter, where shape and change kind are
    // locked. Evaluated before the null check so that unbinding releases the two radio parents.
    const bool structural = !(model_ && panel_->isEmitterReflected());
    form_->radioParent->setEnabled(structural);
    form_->changeRadioParent->setEnabled(structural);
    if (!model_) {
        panelForm_->size->setEnabled(false);
        return;
    }
    panelForm_->size->setEnabled(model_->isValid());
    panelForm_->size->setCollapsed(model_->collapsed());
    // The section can be valid while its starting value is missing or invalid, so this group has
    // its own check.
    form_->startGroup->setEnabled(model_->value() && model_->value()->isValid());
    (model_->sizeType() == SizeModel::Quad ? form_->square : form_->rectangle)->setChecked(true);
    const bool multiplier = model_->changeType() == SizeModel::MultiplierType;
    form_->changeGroup->setEnabled(model_->changePart() && model_->changePart()->isValid());
    // After the binding, which shows the multiplier's group while it has a model.
    form_->changeMultiplierGroup->setVisible(multiplier);
    (multiplier ? form_->changeMultiplier : form_->changeNone)->setChecked(true);
}

void Size::setSizeType(int32_t type)
{
    if (model_ && model_->setSizeType(type)) {
        panel_->commitEdit();
    }
}

void Size::setChangeType(int32_t type)
{
    if (model_ && model_->setChangeType(type)) {
        panel_->commitEdit();
    }
}

void Size::squareClicked()
{
    setSizeType(SizeModel::Quad);
}

void Size::rectangleClicked()
{
    setSizeType(SizeModel::Rect);
}

void Size::changeNoneClicked()
{
    setChangeType(SizeModel::ChangeNoneType);
}

void Size::changeMultiplierClicked()
{
    setChangeType(SizeModel::MultiplierType);
}

void Size::collapsed(bool state)
{
    if (model_) {
        model_->setCollapsed(state);
    }
}

} // namespace Ple::Eg

#include "moc_size.cpp"

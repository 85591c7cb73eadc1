/*
 * Binds a model's generation section to a row of kind buttons and one value editor per kind, only
 * one of which is bound at a time. The Kinds table ties type number, button, group and limits
 * together, and its row index is also the index into kinds_. A click goes through typeClicked to
 * the model and, if accepted, to the panel's commit; the widgets change when updateFromModel reads
 * the model back. That pass either rebinds the editors or refreshes the current one, then sets the
 * buttons and group visibility, in that order.
 */
#include "common/guide/sections/generation.h"

#include "ui_emitter_guide.h"
#include "ui_generation.h"

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/sections/generation_kinds.h"
#include "common/widgets/collapsible_group_box.h"
#include "common/widgets/widgets_list.h"

#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/generation_kinds.h"

#include "utils/qt_ext/qt_ext_signals.h"

#include <utility>

namespace Ple::Eg {

namespace {

using Form = Ui_EmitterGuide_Generation;
using GenerationModel = Plm::Eg::Generation;

// One kind: its type number, button and group, and whether its value is a percentage.
struct KindRow {
    int32_t type;
    QRadioButton* Form::*button;
    QGroupBox* Form::*group;
    bool percent;
};

// Row order is also the order of kinds_ and of kind(i), and row 0 is the fallback of kindIndex. A
// new kind needs KindCount raised too: extra rows do not compile, while missing ones would be
// zero-filled and give the constructor null member pointers.
constexpr KindRow Kinds[Generation::KindCount] = {
    {GenerationModel::Periodic, &Form::periodic, &Form::periodicGroup, false},
    {GenerationModel::Distance, &Form::distance, &Form::distanceGroup, false},
    {GenerationModel::ApproxRate, &Form::approxRate, &Form::approxRateGroup, true},
    {GenerationModel::ApproxDistance, &Form::approxDistance, &Form::approxDistanceGroup, false},
    {GenerationModel::EvenPeriodic, &Form::evenPeriodic, &Form::evenPeriodicGroup, true},
    {GenerationModel::ApproxManual, &Form::approxManual, &Form::approxManualGroup, false},
};

// The kind of a type number: its row, the periodic one for numbers outside the table (the model
// holds a periodic kind for them).
size_t kindIndex(int32_t type)
{
    for (size_t i = 0; i < Generation::KindCount; ++i) {
        if (Kinds[i].type == type) {
            return i;
        }
    }
    return 0;
}

// A percentage row gets the range 0 to 100; for the others only the lower bound of 0 is set here.
ValueLimits kindLimits(const KindRow& row)
{
    ValueLimits limits;
    limits.setMinimum(0.0);
    if (row.percent) {
        limits.setMaximum(100.0);
    }
    return limits;
}

} // namespace

Generation::Generation(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> panelForm)
    : panel_(panel)
    , panelForm_(std::move(panelForm))
    , form_(std::make_shared<Form>())
{
    // Has to run before the loop and the connections: it creates the buttons and groups that the
    // member pointers in Kinds read from the form.
    form_->setupUi(panelForm_->generationContent);
    for (size_t i = 0; i < KindCount; ++i) {
        kinds_[i] = std::make_unique<GenerationKind>(panel_, form_, (*form_).*Kinds[i].group, kindLimits(Kinds[i]));
    }
    QT_CHECKED_CONNECT(form_->periodic, SIGNAL(clicked()), this, SLOT(typePeriodicClicked()));
    QT_CHECKED_CONNECT(form_->distance, SIGNAL(clicked()), this, SLOT(typeDistanceClicked()));
    QT_CHECKED_CONNECT(form_->approxRate, SIGNAL(clicked()), this, SLOT(typeApproxRateClicked()));
    QT_CHECKED_CONNECT(form_->approxDistance, SIGNAL(clicked()), this, SLOT(typeApproxDistanceClicked()));
    QT_CHECKED_CONNECT(form_->evenPeriodic, SIGNAL(clicked()), this, SLOT(typeEvenPeriodicClicked()));
    QT_CHECKED_CONNECT(form_->approxManual, SIGNAL(clicked()), this, SLOT(typeApproxManualClicked()));
    QT_CHECKED_CONNECT(form_->properties, SIGNAL(clicked()), this, SLOT(propertiesClicked()));
    QT_CHECKED_CONNECT(panelForm_->generation, SIGNAL(collapsed(bool)), this, SLOT(collapsed(bool)));
}

Generation::~Generation()
{
    // The kinds go before the form because each holds an editor built in one of its groups, and a
    // share of the form itself.
    for (auto it = kinds_.rbegin(); it != kinds_.rend(); ++it) {
        it->reset();
    }
    form_.reset();
    panelForm_.reset();
}

void Generation::setModel(Plm::Eg::Generation* model)
{
    model_ = model;
    if (model_) {
        bindKinds();
    } else {
        for (const auto& kind : kinds_) {
            kind->setModel(nullptr);
        }
        // Makes the next updateFromModel with a model bind the kinds instead of trusting
        // lastType_.
        applied_ = false;
    }
    refreshControls();
}

void Generation::updateFromModel()
{
    // The kind cannot be switched while the emitter is reflected. Without a model this is true,
    // but refreshControls then disables the whole group.
    const bool structural = !(model_ && panel_->isEmitterReflected());
    for (const KindRow& row : Kinds) {
        ((*form_).*row.button)->setEnabled(structural);
    }
    if (!model_) {
        applied_ = false;
        refreshControls();
        return;
    }
    // Safe to index for any type number, since kindIndex falls back to 0: an unknown type
    // refreshes kinds_[0], the same entry that bindKinds binds for it.
    GenerationKind& current = *kinds_[kindIndex(model_->type())];
    // A kind object replaced under the same type is bound anew too.
    if (!applied_ || model_->type() != lastType_ || current.model() != model_->current()) {
        bindKinds();
    } else {
        current.updateFromModel();
    }
    refreshControls();
}

void Generation::bindKinds()
{
    // The kinds that are not current get null: the model deleted their objects at the switch.
    const size_t current = kindIndex(model_->type());
    for (size_t i = 0; i < KindCount; ++i) {
        kinds_[i]->setModel(i == current ? model_->current() : nullptr);
    }
    // Keeps the model's own number, not the row index, so a change from one unknown type to
    // another also leads to a new binding.
    lastType_ = model_->type();
    applied_ = true;
}

void Generation::refreshControls()
{
    if (!model_) {
        panelForm_->generation->setEnabled(false);
        return;
    }
    panelForm_->generation->setEnabled(model_->isValid());
    panelForm_->generation->setCollapsed(model_->collapsed());
    const int32_t type = model_->type();
    for (const KindRow& row : Kinds) {
        // Exclusive buttons: for a type outside the table the one checked before stays checked.
        ((*form_).*row.button)->setChecked(row.type == type);
        // Shown after the binding, which shows the group of the kind it binds.
        ((*form_).*row.group)->setVisible(row.type == type);
    }
    const Plm::Eg::GenerationBase* kind = model_->current();
    // Marks the properties button only while the block being edited is this kind's generator
    // block; the kind and the edited id are both tested before they are used.
    setEditingProperty(form_->properties,
                       kind && panel_->editedBlockId() && *panel_->editedBlockId() == kind->generatorBlockId());
}

// Reached from clicked(), which Qt emits for user clicks but not for setChecked, so
// refreshControls can set the buttons without causing an edit. Nothing is committed when setType
// returns false.
void Generation::typeClicked(int32_t type)
{
    if (model_ && model_->setType(type)) {
        panel_->commitEdit();
    }
}

void Generation::typePeriodicClicked()
{
    typeClicked(GenerationModel::Periodic);
}

void Generation::typeDistanceClicked()
{
    typeClicked(GenerationModel::Distance);
}

void Generation::typeApproxRateClicked()
{
    typeClicked(GenerationModel::ApproxRate);
}

void Generation::typeApproxDistanceClicked()
{
    typeClicked(GenerationModel::ApproxDistance);
}

void Generation::typeEvenPeriodicClicked()
{
    typeClicked(GenerationModel::EvenPeriodic);
}

void Generation::typeApproxManualClicked()
{
    typeClicked(GenerationModel::ApproxManual);
}

void Generation::collapsed(bool state)
{
    if (model_) {
        model_->setCollapsed(state);
    }
}

void Generation::propertiesClicked()
{
    if (model_ && model_->current()) {
        panel_->selectBlock(model_->current()->generatorBlockId());
    }
}

} // namespace Ple::Eg

#include "moc_generation.cpp"

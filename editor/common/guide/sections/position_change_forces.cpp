/*
 * Shows the forces of a movement as a list of rows, next to air resistance and the shared start
 * velocity. Adding or removing a force only changes the model and commits; the rows follow in
 * updateFromModel, which rebuilds them when the model's forces revision differs from the one they
 * were built for. Otherwise the existing rows are refreshed in place. A row's index is the index
 * of its force, and its remove button reports that index through the signal mapper.
 */
#include "common/guide/sections/position_change_forces.h"

#include "ui_emitter_guide.h"
#include "ui_force_row.h"

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/panel/modal_runner.h"
#include "common/guide/sections/noise_from_position.h"
#include "common/guide/sections/point.h"
#include "common/guide/sections/velocity_start.h"
#include "common/guide/values/multi_value.h"

#include "particle_layout_model/guide/sections/position_change_forces.h"
#include "particle_layout_model/guide/values/multi_value.h"

#include "utils/qt_ext/qt_ext_signals.h"

#include <QMenu>
#include <QSignalMapper>

#include <utility>

namespace Ple::Eg {

namespace {

// Air resistance: good values lie between 0 and 5.
ValueLimits airResistanceLimits()
{
    return ValueLimits().setMinimum(0.0);
}

// The force kind asked for by addPointForce; the model stores it as directed.
constexpr int32_t PointForce = 1;

} // namespace

// The initializers of airResistance_ and rows_ read form_, and rows_ also takes removeMapper_, so
// both have to be declared before them in the class.
PositionChangeForces::PositionChangeForces(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> form,
                                           std::shared_ptr<VelocityStart> velocityStart)
    : removeMapper_(new QSignalMapper(this))
    , panel_(panel)
    , form_(std::move(form))
    , velocityStart_(std::move(velocityStart))
    , airResistance_(std::make_unique<MultiValue>(panel, form_->airResistanceParent, airResistanceLimits()))
    , rows_(form_->changePositionForces_ListParent, removeMapper_, &Ui_EmitterGuide_ForceTemplate::removeForce)
{
    QT_CHECKED_CONNECT(form_->changePositionForces_AddForce, SIGNAL(clicked()), this, SLOT(addForcePressed()));
    QT_CHECKED_CONNECT(removeMapper_, SIGNAL(mappedInt(int)), this, SLOT(removeForcePressed(int)));
    form_->changePositionForces_ListParent->layout()->setSpacing(0);
}

// The rows' controllers go before the form; their widgets belong to the list and go with it.
PositionChangeForces::~PositionChangeForces() = default;

bool PositionChangeForces::isReflected() const
{
    return model_ && panel_->isEmitterReflected();
}

void PositionChangeForces::setModel(Plm::Eg::PositionChangeForces* model)
{
    model_ = model;
    // Counts every call, even one with the same pointer, so that a menu left open across a
    // rebinding can tell. If it opened at 4 and the count is now 5, its choice is dropped.
    ++binding_;
    rows_.clear();
    form_->changePositionForces_AddForce->setEnabled(!isReflected());
    if (!model_) {
        // The start velocity is left alone here: it is shared, and the steady kind may have just
        // bound it.
        airResistance_->setModel(nullptr);
        return;
    }
    velocityStart_->setModel(model_->velocityStart());
    airResistance_->setModel(model_->airResistance());
    rebuildRows();
}

void PositionChangeForces::updateFromModel()
{
    if (model_) {
        if (airResistance_->model() != model_->airResistance()) {
            airResistance_->setModel(model_->airResistance());
        } else {
            airResistance_->updateFromModel();
        }
        velocityStart_->updateFromModel();
    }
    form_->changePositionForces_AddForce->setEnabled(!isReflected());
    if (!model_ || !model_->isValid()) {
        // Clearing also forgets the revision, so the rows are built again once the model is valid,
        // even if its forces did not change.
        rows_.clear();
        return;
    }
    if (rows_.isBuiltFor(model_->forcesRevision())) {
        rows_.refresh();
        return;
    }
    rows_.clear();
    rebuildRows();
}

// Expects an empty list: append maps each remove button to the row count so far, which equals the
// force index only when counting starts at 0. The third force has i = 2, the title "#2: ..." and a
// button that reports 2.
void PositionChangeForces::rebuildRows()
{
    const bool reflected = isReflected();
    for (size_t i = 0; i < model_->numForces(); ++i) {
        Row& row = rows_.append(!reflected);
        const int index = static_cast<int>(i);
        if (model_->forceKindAt(i) == Plm::Eg::PositionChangeForces::TurbulenceForce) {
            row.form->groupBox->setTitle(QString::asprintf("#%d: Turbulence", index));
            row.controller = std::make_unique<NoiseFromPosition>(panel_, row.form->forceParent);
        } else {
            row.form->groupBox->setTitle(QString::asprintf("#%d: Directed", index));
            row.controller = std::make_unique<Point>(panel_, row.form->forceParent);
        }
        // The controller chosen above has to match the force's class, since both controllers cast
        // the model by reference and throw std::bad_cast on another one.
        row.controller->setModel(&model_->forceAt(i));
    }
    rows_.setBuiltFor(model_->forcesRevision());
}

void PositionChangeForces::addForcePressed()
{
    if (!model_) {
        return;
    }
    auto* menu = new QMenu(form_->changePositionForces_AddForce);
    menu->addAction(tr("Directed"))->setData(Plm::Eg::PositionChangeForces::DirectedForce);
    menu->addAction(tr("Turbulence"))->setData(Plm::Eg::PositionChangeForces::TurbulenceForce);
    // Remembered to compare after the menu closes; the pointer alone would miss a rebinding to the
    // same model.
    const Plm::Eg::PositionChangeForces* shown = model_;
    const uint64_t binding = binding_;
    const QVariant choice = runMenu(menu);
    // The event loop ran meanwhile: the section may show something else now.
    if (!choice.isValid() || model_ != shown || binding_ != binding) {
        return;
    }
    // Whatever is not turbulence is added as directed, the only other entry of the menu.
    if (choice.toInt() == Plm::Eg::PositionChangeForces::TurbulenceForce) {
        addNoiseForce();
    } else {
        addDirectedForce();
    }
}

void PositionChangeForces::addForce(int32_t kind)
{
    // A kind the model turns down leaves nothing to commit.
    if (model_ && model_->addForce(kind)) {
        panel_->commitEdit();
    }
}

void PositionChangeForces::addDirectedForce()
{
    addForce(Plm::Eg::PositionChangeForces::DirectedForce);
}

void PositionChangeForces::addPointForce()
{
    addForce(PointForce);
}

void PositionChangeForces::addNoiseForce()
{
    addForce(Plm::Eg::PositionChangeForces::TurbulenceForce);
}

void PositionChangeForces::removeForcePressed(int forceIndex)
{
    // With three forces, 0 to 2 pass and 3 or -1 is ignored. The sign is tested before the cast,
    // which would turn a negative index into a huge one.
    if (!model_ || forceIndex < 0 || static_cast<size_t>(forceIndex) >= model_->numForces()) {
        return;
    }
    // The rows are not touched here, so their indexes stay as built until an update sees the new
    // revision.
    if (model_->removeForce(static_cast<size_t>(forceIndex))) {
        panel_->commitEdit();
    }
}

} // namespace Ple::Eg

#include "moc_position_change_forces.cpp"

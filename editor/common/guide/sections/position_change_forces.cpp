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

struct PositionChangeForces::Row {
    // A child of the list parent, deleted later.
    QWidget* widget = nullptr;
    std::unique_ptr<Ui_EmitterGuide_ForceTemplate> form = std::make_unique<Ui_EmitterGuide_ForceTemplate>();
    std::unique_ptr<Base> controller;
};

PositionChangeForces::PositionChangeForces(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> form,
                                           std::shared_ptr<VelocityStart> velocityStart)
    : removeMapper_(new QSignalMapper(this))
    , panel_(panel)
    , form_(std::move(form))
    , velocityStart_(std::move(velocityStart))
    , airResistance_(std::make_unique<MultiValue>(panel, form_->airResistanceParent, airResistanceLimits()))
{
    QT_CHECKED_CONNECT(form_->changePositionForces_AddForce, SIGNAL(clicked()), this, SLOT(addForcePressed()));
    QT_CHECKED_CONNECT(removeMapper_, SIGNAL(mappedInt(int)), this, SLOT(removeForcePressed(int)));
    form_->changePositionForces_ListParent->layout()->setSpacing(0);
}

PositionChangeForces::~PositionChangeForces()
{
    cachedRevision_.reset();
    // The row widgets belong to the list parent and go with the form.
    rows_.clear();
}

QWidget* PositionChangeForces::rowWidget(size_t i) const
{
    return rows_.at(i)->widget;
}

Ui_EmitterGuide_ForceTemplate& PositionChangeForces::rowForm(size_t i) const
{
    return *rows_.at(i)->form;
}

Base& PositionChangeForces::rowController(size_t i) const
{
    return *rows_.at(i)->controller;
}

bool PositionChangeForces::isReflected() const
{
    return model_ && panel_->isEmitterReflected();
}

void PositionChangeForces::setModel(Plm::Eg::PositionChangeForces* model)
{
    model_ = model;
    ++binding_;
    clearRows();
    if (!model_) {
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
        clearRows();
        return;
    }
    if (cachedRevision_ == model_->forcesRevision()) {
        for (const auto& row : rows_) {
            row->controller->updateFromModel();
        }
        return;
    }
    clearRows();
    rebuildRows();
}

void PositionChangeForces::clearRows()
{
    for (const auto& row : rows_) {
        removeMapper_->removeMappings(row->form->removeForce);
        row->widget->hide();
        row->widget->deleteLater();
    }
    rows_.clear();
    cachedRevision_.reset();
}

void PositionChangeForces::rebuildRows()
{
    QWidget* list = form_->changePositionForces_ListParent;
    const bool reflected = isReflected();
    for (size_t i = 0; i < model_->numForces(); ++i) {
        auto row = std::make_unique<Row>();
        row->widget = new QWidget(list);
        row->widget->setContentsMargins(0, 0, 0, 0);
        list->layout()->addWidget(row->widget);
        Ui_EmitterGuide_ForceTemplate& rowForm = *row->form;
        rowForm.setupUi(row->widget);
        rowForm.removeForce->setEnabled(!reflected);
        QT_CHECKED_CONNECT(rowForm.removeForce, SIGNAL(clicked()), removeMapper_, SLOT(map()));
        const int index = static_cast<int>(i);
        removeMapper_->setMapping(rowForm.removeForce, index);
        if (model_->forceKindAt(i) == Plm::Eg::PositionChangeForces::TurbulenceForce) {
            rowForm.groupBox->setTitle(QString::asprintf("#%d: Turbulence", index));
            row->controller = std::make_unique<NoiseFromPosition>(panel_, rowForm.forceParent);
        } else {
            rowForm.groupBox->setTitle(QString::asprintf("#%d: Directed", index));
            row->controller = std::make_unique<Point>(panel_, rowForm.forceParent);
        }
        Base& controller = *row->controller;
        rows_.push_back(std::move(row));
        controller.setModel(&model_->forceAt(i));
    }
    cachedRevision_ = model_->forcesRevision();
}

void PositionChangeForces::addForcePressed()
{
    if (!model_) {
        return;
    }
    auto* menu = new QMenu(form_->changePositionForces_AddForce);
    menu->addAction(tr("Directed"))->setData(Plm::Eg::PositionChangeForces::DirectedForce);
    menu->addAction(tr("Turbulence"))->setData(Plm::Eg::PositionChangeForces::TurbulenceForce);
    const Plm::Eg::PositionChangeForces* shown = model_;
    const uint64_t binding = binding_;
    const QVariant choice = runMenu(menu);
    // The event loop ran meanwhile: the section may show something else now.
    if (!choice.isValid() || model_ != shown || binding_ != binding) {
        return;
    }
    if (choice.toInt() == Plm::Eg::PositionChangeForces::TurbulenceForce) {
        addNoiseForce();
    } else {
        addDirectedForce();
    }
}

void PositionChangeForces::addForce(int32_t kind)
{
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
    if (!model_ || forceIndex < 0 || static_cast<size_t>(forceIndex) >= model_->numForces()) {
        return;
    }
    if (model_->removeForce(static_cast<size_t>(forceIndex))) {
        panel_->commitEdit();
    }
}

} // namespace Ple::Eg

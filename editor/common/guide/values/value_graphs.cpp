/*
 * Edits a value given by curves, with one form holding a frame and button for each of seven curve
 * kinds. A refresh shows the pair of the current kind and hides the rest, then brings the shift
 * switch and its nested editor in line with the model. Buttons and frames share one slot each,
 * since the model itself knows which block and overrides are meant.
 */
#include "common/guide/values/value_graphs.h"

#include "ui_value_graphs.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/values/value.h"

#include "particle_layout_model/guide/values/graph.h"
#include "particle_layout_model/guide/values/value_kinds.h"

#include "utils/qt_ext/qt_ext_signals.h"
#include "utils/scope/scope_guard.h"

#include <array>

namespace Ple::Eg {

template class ValueOf<Plm::Eg::Value::GraphBase>;

namespace {

using Plm::Eg::ValueKind;

struct KindParts {
    ReflectedWidget* frame;
    QPushButton* button;
};

// The frame and button of each curve kind, Curve first.
std::array<KindParts, 7> kindParts(const Ui_EmitterGuide_ValueGraphs& form)
{
    // The order must follow ValueKind from Curve to OverCustomValue, because partIndex turns a
    // kind into an index by subtraction.
    return {{{form.graphGroup, form.graphEditGraph},
             {form.overParticleLifeGroup, form.overParticleLife_EditGraph},
             {form.overParticleTimeGroup, form.overParticleTime_EditGraph},
             {form.overParticleSpeedGroup, form.overParticleSpeed_EditGraph},
             {form.overEmitterTimeGroup, form.overEmitterTime_EditGraph},
             {form.overSystemTimeGroup, form.overSystemTime_EditGraph},
             {form.overCustomValueGroup, form.overCustomValue_EditGraph}}};
}

// The index into kindParts; codes outside the curve kinds use the Curve parts.
size_t partIndex(ValueKind kind)
{
    if (kind < ValueKind::OverParticleLife || kind > ValueKind::OverCustomValue) {
        return 0;
    }
    // Fits the seven entries only while the curve kinds are consecutive: the kind right after
    // Curve gives 1, OverCustomValue gives 6.
    return static_cast<size_t>(kind) - static_cast<size_t>(ValueKind::Curve);
}

} // namespace

ValueGraphs::ValueGraphs(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model)
    : ValueOf(panel)
    , form_(std::make_unique<Ui_EmitterGuide_ValueGraphs>())
{
    form_->setupUi(container);
    // Bound before connecting, so setting the shift box during the first refresh reaches no slot.
    setModel(model);
    for (const KindParts& parts : kindParts(*form_)) {
        QT_CHECKED_CONNECT(parts.button, SIGNAL(clicked()), this, SLOT(editGraphPressed()));
        QT_CHECKED_CONNECT(parts.frame, SIGNAL(discarded()), this, SLOT(graphDiscarded()));
    }
    QT_CHECKED_CONNECT(form_->shift, SIGNAL(toggled(bool)), this, SLOT(shiftToggled(bool)));
}

ValueGraphs::~ValueGraphs()
{
    // The nested editor is built on shiftGroup and goes while the form is still there.
    shiftEditor_.reset();
}

void ValueGraphs::updateFromModel()
{
    Plm::Eg::Value::GraphBase* graph = model();
    if (!graph) {
        return;
    }
    const utils::ScopedValue<bool> refreshing(refreshing_, true);
    const ValueKind kind = graph->kind();
    const auto parts = kindParts(*form_);
    const size_t shown = partIndex(kind);
    for (size_t i = 0; i < parts.size(); ++i) {
        parts[i].frame->setVisible(i == shown);
    }
    if (kind == ValueKind::OverCustomValue) {
        // The check of the kind is what makes this static_cast valid.
        const auto& over = static_cast<const Plm::Eg::Value::OverCustomValue&>(*graph);
        const boost::optional<std::string> name = Plm::Eg::customValueName(graph->guide(), over.customValueId());
        // The button names the custom value, as in Over "Speed"; when no name is found, its text
        // is emptied.
        parts[shown].button->setText(name ? tr("Over \"") + QString::fromStdString(*name) + tr("\"") : QString());
    }
    showRefl(*parts[shown].frame, graph->curvesGroup());
    markEditing(*parts[shown].button, graph->curvesBlockId());

    Plm::Eg::Value* shift = graph->shiftValue();
    const bool allowed = graph->canShift();
    form_->shift->setVisible(allowed);
    // A reflection shows whether there is a shift but cannot switch it.
    form_->shift->setEnabled(!isReflection());
    // This can emit toggled; shiftToggled then returns early because refreshing_ is set.
    form_->shift->setChecked(allowed && shift);
    form_->shiftGroup->setVisible(allowed && shift);
    if (allowed && shift) {
        // Made when a shift is first shown, then kept and rebound at each refresh, so it follows a
        // shift value that was replaced by another object.
        if (!shiftEditor_) {
            shiftEditor_ = std::make_unique<Value>(panel(), form_->shiftGroup, ValueLimits());
        }
        shiftEditor_->setModel(shift);
    } else if (shiftEditor_) {
        // The shift value went with the switch: the editor lets go of it.
        shiftEditor_->setModel(nullptr);
    }
}

void ValueGraphs::editGraphPressed()
{
    selectBlockOf(&Plm::Eg::Value::GraphBase::curvesBlockId);
}

void ValueGraphs::graphDiscarded()
{
    discard([](Plm::Eg::Value::GraphBase& graph) { graph.resetCurveOverrides(); });
}

void ValueGraphs::shiftToggled(bool on)
{
    Plm::Eg::Value::GraphBase* graph = model();
    if (refreshing_ || !graph) {
        return;
    }
    const bool before = graph->shiftValue() != nullptr;
    graph->setShiftEnabled(on);
    // Compares whether a shift exists before and after the call, so a toggle that the model does
    // not carry out makes no commit.
    if ((graph->shiftValue() != nullptr) != before) {
        commitEdit();
    }
}

} // namespace Ple::Eg

#include "moc_value_graphs.cpp"

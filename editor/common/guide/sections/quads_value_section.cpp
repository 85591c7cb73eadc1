/*
 * Connects one model section, whose content is a single value, to a collapsible group and a value
 * editor limited to the range 0 to 1. Binding and refresh go from the model to the editor and the
 * group; the only change written back here is the collapsed state.
 */
#include "common/guide/sections/quads_value_section.h"

#include "common/guide/values/multi_value.h"
#include "common/widgets/collapsible_group_box.h"

#include "particle_layout_model/guide/sections/quads_value_section.h"

#include "utils/qt_ext/qt_ext_signals.h"

#include <utility>

namespace Ple::Eg {

namespace {

// A colour or opacity component: dragged by hundredths, by thousandths with Ctrl.
ValueLimits unitLimits()
{
    return ValueLimits().setMinimum(0.0).setMaximum(1.0).setDragSteps(0.01, 0.001).setDecimals(3);
}

} // namespace

QuadsValueSection::QuadsValueSection(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> form,
                                     CollapsibleGroupBox* group, QWidget* content)
    : form_(std::move(form))
    , group_(group)
    , editor_(std::make_unique<MultiValue>(panel, content, unitLimits()))
{
    QT_CHECKED_CONNECT(group_, SIGNAL(collapsed(bool)), this, SLOT(collapsed(bool)));
}

QuadsValueSection::~QuadsValueSection()
{
    // The editor goes first, then this object's share of the form, the same order in which the
    // members would be destroyed.
    editor_.reset();
    form_.reset();
}

void QuadsValueSection::setModel(Plm::Eg::QuadsValueSection* model)
{
    model_ = model;
    // An unbound section passes null on, so the editor does not keep the old section's value.
    editor_->setModel(model_ ? model_->value() : nullptr);
    refreshGroup();
}

void QuadsValueSection::updateFromModel()
{
    refreshGroup();
    if (model_) {
        editor_->updateFromModel();
    }
}

void QuadsValueSection::refreshGroup()
{
    if (!model_) {
        group_->setEnabled(false);
        return;
    }
    group_->setEnabled(model_->isValid());
    group_->setCollapsed(model_->collapsed());
}

void QuadsValueSection::collapsed(bool state)
{
    if (model_) {
        model_->setCollapsed(state);
    }
}

} // namespace Ple::Eg

#include "moc_quads_value_section.cpp"

/*
 * Shows a terminator's maximum life in one value editor with a minimum of 0. setModel() hands the
 * model's value to that editor, and updateFromModel() enables the content and refreshes the editor
 * while the terminator is valid.
 */
#include "common/guide/sections/termination_max_life.h"

#include "common/guide/values/multi_value.h"

#include "particle_layout_model/guide/sections/termination.h"

#include <QWidget>

namespace Ple::Eg {

TerminationMaxLife::TerminationMaxLife(EmitterGuide* panel, QWidget* content)
    : content_(content)
    , editor_(std::make_unique<MultiValue>(panel, content, ValueLimits().setMinimum(0.0)))
{
}

TerminationMaxLife::~TerminationMaxLife() = default;

void TerminationMaxLife::setModel(Plm::Eg::Base* model)
{
    // The reference cast throws std::bad_cast on another type, where a pointer cast would yield
    // null and look like unbinding.
    model_ = model ? &dynamic_cast<Plm::Eg::TerminationMaxLife&>(*model) : nullptr;
    editor_->setModel(model_ ? &model_->maxLife() : nullptr);
    if (model_) {
        updateFromModel();
    }
}

void TerminationMaxLife::updateFromModel()
{
    if (!model_) {
        return;
    }
    content_->setEnabled(model_->isValid());
    if (model_->isValid()) {
        editor_->updateFromModel();
    }
}

} // namespace Ple::Eg

#include "moc_termination_max_life.cpp"

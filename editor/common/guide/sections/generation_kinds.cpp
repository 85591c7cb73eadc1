/*
 * Passes a generation kind's value to its editor and keeps the kind as a plain pointer, so the
 * owner has to rebind or unbind it when the model replaces the object.
 */
#include "common/guide/sections/generation_kinds.h"

#include "common/guide/values/multi_value.h"

#include "particle_layout_model/guide/sections/generation_kinds.h"

#include <QGroupBox>

#include <utility>

namespace Ple::Eg {

GenerationKind::GenerationKind(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide_Generation> form, QGroupBox* group,
                               ValueLimits limits)
    : form_(std::move(form))
    , editor_(std::make_unique<MultiValue>(panel, group, std::move(limits)))
{
}

GenerationKind::~GenerationKind()
{
    // The editor goes first, as it was built in a group of this form.
    editor_.reset();
    form_.reset();
}

void GenerationKind::setModel(Plm::Eg::GenerationBase* kind)
{
    kind_ = kind;
    editor_->setModel(kind_ ? &kind_->value() : nullptr);
}

void GenerationKind::updateFromModel()
{
    if (kind_) {
        editor_->updateFromModel();
    }
}

} // namespace Ple::Eg

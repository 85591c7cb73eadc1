/*
 * Forwards binding and refresh to a start velocity controller held through a shared pointer, and
 * leaves it untouched while no kind is bound, so the kind that bound that controller last keeps
 * it.
 */
#include "common/guide/sections/position_change_steady.h"

#include "common/guide/sections/velocity_start.h"

#include "particle_layout_model/guide/sections/position_change_steady.h"

#include <utility>

namespace Ple::Eg {

PositionChangeSteady::PositionChangeSteady(std::shared_ptr<VelocityStart> velocityStart)
    : velocityStart_(std::move(velocityStart))
{
}

PositionChangeSteady::~PositionChangeSteady() = default;

void PositionChangeSteady::setModel(Plm::Eg::PositionChangeSteady* model)
{
    model_ = model;
    if (model_) {
        velocityStart_->setModel(model_->velocityStart());
    }
}

void PositionChangeSteady::updateFromModel()
{
    if (model_) {
        velocityStart_->updateFromModel();
    }
}

} // namespace Ple::Eg

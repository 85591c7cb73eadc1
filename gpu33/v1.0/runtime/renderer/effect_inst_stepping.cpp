// The time stepping of an effect instance: fixed or variable steps, the passes of one simulation
// step, property changes spread over the steps, and particle counts read from queries.
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/emitter_inst.h"
#include "gpu33/v1.0/runtime/renderer/free_ranks.h"
#include "gpu33/v1.0/runtime/renderer/material_update.h"
#include "gpu33/v1.0/runtime/renderer/render.h"
#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"

#include "gl/helpers/gl_check.h"
#include "gl/postprocess/fbo.h"

#include <GL/glew.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace GPU33 {

namespace {

bool reported(const glm::vec3& position)
{
    return !std::isnan(position.x);
}

bool reported(const glm::quat& rotation)
{
    return !std::isnan(rotation.x);
}

} // namespace

void EffectInst::update(float dt, const glm::vec3& position, const glm::quat& rotation)
{
    // Steps draw from the random engine that restart makes.
    if (!random_) {
        return;
    }
    collectParticleCounts();
    if (paused_ || presimStepsLeft_ > 0) {
        return;
    }
    const float step = model_->fixedTimeStep();
    if (step < 0) {
        updateVariableStep(dt, position, rotation);
    } else {
        updateFixedStep(dt, position, rotation, step);
    }
}

std::pair<glm::vec3, float> EffectInst::motionTo(const glm::vec3& newPosition, float time) const
{
    if (!reported(newPosition)) {
        return {glm::vec3(0.0f), traveledDistance_};
    }
    const glm::vec3 move = newPosition - position_;
    // A move without time, or one of no finite velocity, gives none, as the CPU runtime's.
    glm::vec3 velocity(0.0f);
    if (time > 0.0f) {
        const glm::vec3 v = move / time;
        if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) {
            velocity = v;
        }
    }
    return {velocity, traveledDistance_ + glm::length(move)};
}

uint64_t EffectInst::presimulationSteps(const EffectDesc& desc)
{
    const float time = desc.presimTime;
    const float step = 1.0f / desc.presimRate;
    if (!(time > std::numeric_limits<float>::min()) || !std::isfinite(time) || !(desc.presimRate > 0.0f)
        || !(step > 0.0f) || !std::isfinite(step)) {
        return 0;
    }
    double steps = std::max(std::ceil(static_cast<double>(time) / step) - 1.0, 0.0);
    if (desc.fixedUpdateRate > 0) {
        const float fixedStep = 1.0f / static_cast<float>(desc.fixedUpdateRate);
        // What is left is more than nothing and at most one step in exact arithmetic; rounding may
        // leave less than nothing.
        const double left = std::clamp(static_cast<double>(time) - steps * step, 0.0, static_cast<double>(step));
        steps += std::ceil(left / fixedStep);
    }
    if (!(steps < 0x1p63)) {
        return std::numeric_limits<uint64_t>::max();
    }
    return static_cast<uint64_t>(steps);
}

void EffectInst::presimulate(uint32_t steps)
{
    const uint32_t run = std::min(std::max(steps, 1u), presimStepsLeft_);
    for (uint32_t i = 0; i < run; ++i) {
        --presimStepsLeft_;
        // At rest where the effect is, as the presimulation at once steps.
        simulateStep(presimStep_, position_, rotation_, glm::vec3(0.0f), traveledDistance_, i + 1 == run, 0.0f, true);
    }
    if (run > 0 && presimStepsLeft_ == 0) {
        finishPresimulation();
    }
}

void EffectInst::finishPresimulation()
{
    timeAccumulator_ = presimTotal_ - presimSum_;
    if (!(presimStep_ > timeAccumulator_)) {
        skipWholeSteps(presimTotal_, presimStep_, true);
    }
    velocity_ = glm::vec3(0.0f);
}

void EffectInst::setMaxStepsPerUpdate(uint32_t steps)
{
    maxStepsPerUpdate_ = std::max(steps, 1u);
}

void EffectInst::updateFixedStep(float dt, const glm::vec3& newPosition, const glm::quat& newRotation, float step,
                                 bool presimulation)
{
    snapshotPropertyChanges();
    const float total = dt + timeAccumulator_;
    // A step that is not finite and above 0 (rate 0 or negative) never comes: the time waits. A
    // time that is not a number is no time.
    if (!(std::isfinite(step) && step > 0.0f) || !(total >= step)) {
        if (!std::isnan(total)) {
            timeAccumulator_ = total;
        }
    } else {
        const bool moved = reported(newPosition);
        const bool turned = reported(newRotation);
        const auto [stepVelocity, newTraveled] = motionTo(newPosition, total);
        // The steps are counted in an integer and bounded: against a long time a sum of tiny steps
        // stops growing, and would never reach it.
        float sum = 0.0f;
        uint32_t steps = 0;
        bool last = false;
        while (!last) {
            sum += step;
            ++steps;
            const float f = sum / total;
            applyPropertyChanges(f);
            last = step > total - sum || steps == maxStepsPerUpdate_;
            const glm::vec3 position = moved ? position_ * (1.0f - f) + newPosition * f : position_;
            const glm::quat rotation = turned ? glm::slerp(rotation_, newRotation, f) : rotation_;
            const glm::vec3 velocity = moved ? velocity_ * (1.0f - f) + stepVelocity * f : glm::vec3(0.0f);
            const float traveled = moved ? traveledDistance_ * (1.0f - f) + newTraveled * f : traveledDistance_;
            simulateStep(step, position, rotation, velocity, traveled, last, sum, presimulation);
        }
        timeAccumulator_ = total - sum;
        if (!(step > timeAccumulator_)) {
            skipWholeSteps(total, step, presimulation);
        }
        if (moved) {
            position_ = newPosition;
        }
        if (turned) {
            rotation_ = newRotation;
        }
        velocity_ = stepVelocity;
        traveledDistance_ = newTraveled;
    }
    applyPropertyChanges(1.0f);
    propertyChanges_.clear();
}

void EffectInst::skipWholeSteps(float total, float step, bool presimulation)
{
    // Whole steps in double precision; what is left below one step stays for the next update.
    const double whole = std::floor(static_cast<double>(total) / step);
    lastBoundedUpdate_ = BoundedUpdate{
        whole < 0x1p64 ? static_cast<uint64_t>(whole) : std::numeric_limits<uint64_t>::max(), presimulation};
    const auto rest = static_cast<float>(total - whole * step);
    timeAccumulator_ = std::isfinite(rest) ? std::clamp(rest, 0.0f, std::nextafter(step, 0.0f)) : 0.0f;
}

void EffectInst::updateVariableStep(float dt, const glm::vec3& newPosition, const glm::quat& newRotation)
{
    snapshotPropertyChanges();
    // Every frame runs a step, as on the CPU runtime; a time that is not a finite number of at
    // least 0 is a step of no time.
    if (!(dt >= 0.0f) || !std::isfinite(dt)) {
        dt = 0.0f;
    }
    const bool moved = reported(newPosition);
    const auto [stepVelocity, newTraveled] = motionTo(newPosition, dt);
    applyPropertyChanges(1.0f);
    const glm::vec3 position = moved ? newPosition : position_;
    const glm::quat rotation = reported(newRotation) ? newRotation : rotation_;
    simulateStep(dt, position, rotation, stepVelocity, newTraveled, true, dt);
    timeAccumulator_ = 0.0f;
    position_ = position;
    rotation_ = rotation;
    velocity_ = stepVelocity;
    traveledDistance_ = newTraveled;
    propertyChanges_.clear();
}

void EffectInst::simulateStep(float dt, const glm::vec3& position, const glm::quat& rotation, const glm::vec3& velocity,
                              float traveledDistance, bool count, float elapsed, bool presimulation)
{
    systemTime_ += dt;
    uploadGlobalState(dataImages_[currentIndex_], position, rotation, velocity, traveledDistance);
    activityTargets_[1 - currentIndex_]->bind();
    glClearColor(0, 0, 0, 0);
    GL_CHECK();
    glClear(GL_COLOR_BUFFER_BIT);
    GL_CHECK();
    const uint32_t randomBase = (*random_)();
    RenderStateChanger& changer = *context_->renderStateChanger();
    MaterialUpdate::bindPassTextures(changer, activityTargets_[currentIndex_]->texture(0),
                                     dataImages_[1 - currentIndex_], dataImages_[currentIndex_]);
    if (freeRanks_) {
        countFreeSlots(dt, randomBase);
    }
    const uint32_t rankImage = freeRanks_ ? freeRanks_->rankImage() : 0;
    if (count) {
        ++countedSteps_;
    }
    // Last to first: an emitter's pass reads the new records of the emitters after it.
    for (auto i = static_cast<uint32_t>(emitters_.size()); i-- > 0;) {
        uint32_t query = 0;
        if (count) {
            query = takeQuery();
            pendingCounts_.push_back({i, query, countedSteps_, elapsed, presimulation});
        }
        emitters_[i]->update(prevDt_, dt, randomBase, query, rankImage);
    }
    MaterialUpdate::finishPass(changer);
    currentIndex_ = 1 - currentIndex_;
    if (renderStrategy_) {
        renderStrategy_->invalidate();
    }
    prevDt_ = dt;
}

void EffectInst::countFreeSlots(float dt, uint32_t randomBase)
{
    // Every slot is free or not as the step starts: the passes of the step change no slot another
    // pass reads as free, so the slots of every emitter are counted at once.
    if (freeRanks_->marked()) {
        freeRanks_->beginMarking();
        for (const uint32_t emitter : markingEmitters_) {
            emitters_[emitter]->markFreeSlots(prevDt_, dt, randomBase, freeRanks_->flagsWidth(),
                                              freeRanks_->flagsHeight(), freeRanks_->rankImage());
        }
    }
    freeRanks_->count(context_->freeRankPass(), *context_->renderStateChanger(), dataImages_[1 - currentIndex_]);
    activityTargets_[1 - currentIndex_]->bind();
}

uint32_t EffectInst::takeQuery()
{
    if (!freeQueries_.empty()) {
        const uint32_t query = freeQueries_.back();
        freeQueries_.pop_back();
        return query;
    }
    GLuint query = 0;
    glGenQueries(1, &query);
    GL_CHECK();
    return query;
}

void EffectInst::collectParticleCounts()
{
    bool read = false;
    // In request order, without waiting: a finished query waits behind an earlier unfinished one.
    while (!pendingCounts_.empty()) {
        const PendingCount pending = pendingCounts_.front();
        GLuint available = 0;
        glGetQueryObjectuiv(pending.query, GL_QUERY_RESULT_AVAILABLE, &available);
        GL_CHECK();
        if (available != GL_TRUE) {
            break;
        }
        GLuint samples = 0;
        glGetQueryObjectuiv(pending.query, GL_QUERY_RESULT, &samples);
        GL_CHECK();
        freeQueries_.push_back(pending.query);
        pendingCounts_.pop_front();
        if (pending.step < firstStepOfRun_) {
            continue;
        }
        particleCounts_[pending.emitter] = samples;
        read = true;
        // The queries of a step follow each other: its count is whole once the next query is of
        // another step.
        stepParticles_ += samples;
        if (pendingCounts_.empty() || pendingCounts_.front().step != pending.step) {
            stepCounts_.push_back(
                {std::exchange(stepParticles_, 0u), pending.elapsed, pending.presimulation, pending.step});
        }
    }
    if (read) {
        particleCount_ = std::accumulate(particleCounts_.begin(), particleCounts_.end(), 0u);
    }
}

void EffectInst::snapshotPropertyChanges()
{
    for (PropertyChange& change : propertyChanges_) {
        for (uint32_t c = 0; c < change.count; ++c) {
            change.start[c] = std::bit_cast<float>(globalState_[change.offset + c]);
        }
    }
}

void EffectInst::applyPropertyChanges(float fraction)
{
    for (const PropertyChange& change : propertyChanges_) {
        if (change.count == 4) {
            const glm::quat start(change.start[3], change.start[0], change.start[1], change.start[2]);
            const glm::quat target(change.target[3], change.target[0], change.target[1], change.target[2]);
            const glm::quat value = glm::slerp(start, target, fraction);
            const float xyzw[4] = {value.x, value.y, value.z, value.w};
            writeFloats(change.offset, xyzw, 4);
            continue;
        }
        for (uint32_t c = 0; c < change.count; ++c) {
            const float value = change.start[c] * (1.0f - fraction) + change.target[c] * fraction;
            writeFloats(change.offset + c, &value, 1);
        }
    }
}

} // namespace GPU33

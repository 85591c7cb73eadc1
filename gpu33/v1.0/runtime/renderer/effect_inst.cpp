/*
 * Holds one running copy of an effect model: a pair of R32UI images with the particle words, a
 * pair of activity targets, the emitters, and the strategy that draws them. The first rows of an
 * image are the effect's global state, mirrored in globalState_; the emitters' records follow.
 * currentIndex_ picks the latest of each pair of images. restart clears both, writes the global
 * state and runs or plans the presimulation; setProperty only queues changes, and render draws
 * nothing before setTransform. releaseGL serves both the destructor and a constructor that throws.
 */
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/emitter_inst.h"
#include "gpu33/v1.0/runtime/renderer/free_ranks.h"
#include "gpu33/v1.0/runtime/renderer/material_render.h"
#include "gpu33/v1.0/runtime/renderer/material_update.h"
#include "gpu33/v1.0/runtime/renderer/render_depth_sort.h"
#include "gpu33/v1.0/runtime/renderer/render_indexed_no_sort.h"
#include "gpu33/v1.0/runtime/renderer/render_no_sort.h"
#include "gpu33/v1.0/runtime/renderer/render_state_changer.h"

#include "gl/helpers/gl_check.h"
#include "gl/postprocess/fbo.h"

#include "utils/scope/scope_guard.h"

#include <GL/glew.h>

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <bit>
#include <cmath>

namespace GPU33 {

namespace {

// The state word of a running effect.
constexpr uint32_t ParticleStateAlive = 2;

void bindTexture2D(const Context& context, uint32_t texture)
{
    context.renderStateChanger()->beforeBindTexture(TextureKind2D, texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    GL_CHECK();
}

} // namespace

// context_ is read through the parameter, so it has to be initialised before model_ takes the
// parameter over. OpenGL ES 3.0 has no GL_SAMPLES_PASSED query, so there a query can tell only
// whether any sample passed, not how many.
EffectInst::EffectInst(std::shared_ptr<EffectModel> model)
    : context_(model->context())
    , model_(std::move(model))
    , colorMultiplier_(context_->colorMultiplier())
    , queryTarget_(context_->api() == Context::OpenGL33Core ? GL_SAMPLES_PASSED : GL_ANY_SAMPLES_PASSED)
{
    // The destructor does not run for an object that was never made.
    auto release = utils::onScopeExit(
        [this] { gl::helpers::runDroppingErrors("GPU33::EffectInst", [this] { releaseGL(); }); });
    gl::helpers::clearGLErrors();
    const EffectDesc& desc = model_->desc();
    glGenTextures(2, dataImages_.data());
    GL_CHECK();
    for (const EffectDesc::Emitter& record : desc.emitters) {
        firstDataRows_.push_back(static_cast<uint32_t>(record.firstDataRow));
        stateOffsets_.push_back(static_cast<uint32_t>(record.stateOffset));
    }
    particleDataWidth_ = static_cast<uint32_t>(desc.particleDataWidth);
    particleDataHeight_ = static_cast<uint32_t>(desc.particleDataHeight);
    // The rows before the first emitter's records hold the global state, so the model needs at
    // least one emitter. A width of 256 and a first row of 2 make 512 zeroed words.
    globalState_.assign(static_cast<size_t>(particleDataWidth_) * firstDataRows_[0], 0);
    createDataImages();
    createActivityTargets();

    const auto count = static_cast<uint32_t>(firstDataRows_.size());
    for (uint32_t i = 0; i < count; ++i) {
        // An emitter owns the rows up to where the next one starts, the last one up to the image's
        // end: first rows 2 and 10 with a height of 18 give 8 rows each. This needs the records in
        // ascending order of first row. The stride is passed on in words, so 48 bytes become 12.
        const uint32_t rows = (i + 1 < count ? firstDataRows_[i + 1] : particleDataHeight_) - firstDataRows_[i];
        const uint32_t slots = particleSlots(rows, particleDataWidth_, model_->emitter(i).feedbackStride() / 4);
        emitters_.push_back(std::make_unique<EmitterInst>(this, i, slots, firstDataRows_[i], rows));
    }
    for (uint32_t i = 0; i < count; ++i) {
        const EffectModel::Emitter& emitter = model_->emitter(i);
        if (!emitter.isRoot()) {
            continue;
        }
        for (size_t k = 0; k < emitter.properties().size(); ++k) {
            const EffectDesc::EmitterProperty& property = emitter.properties()[k];
            // Only globalState_ is written here; the images get these values when restart uploads
            // it.
            writeFloats(stateOffsets_[i] + emitter.propertyOffsets()[k], property.initialValues.data(),
                        static_cast<uint32_t>(property.componentCount));
        }
    }
    particleCounts_.assign(count, 0);
    createRenderStrategy();
    createFreeRanks();
    release.release();
}

EffectInst::~EffectInst()
{
    gl::helpers::runDroppingErrors("GPU33::EffectInst", [this] { releaseGL(); });
}

void EffectInst::createDataImages()
{
    for (uint32_t image : dataImages_) {
        bindTexture2D(*context_, image);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GL_CHECK();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        GL_CHECK();
        // Integer textures cannot be filtered; with a linear filter the image would be incomplete
        // and reads from it undefined.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        GL_CHECK();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        GL_CHECK();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, static_cast<GLsizei>(particleDataWidth_),
                     static_cast<GLsizei>(particleDataHeight_), 0, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
        GL_CHECK();
    }
    context_->renderStateChanger()->beforeBindTexture(TextureKind2D, 0);
}

void EffectInst::createActivityTargets()
{
    const EffectDesc& desc = model_->desc();
    activityImageWidth_ = static_cast<uint32_t>(desc.activityImageWidth);
    activityImageHeight_ = static_cast<uint32_t>(desc.activityImageHeight);
    for (std::unique_ptr<gl::postprocess::FBO>& target : activityTargets_) {
        target = std::make_unique<gl::postprocess::FBO>(
            desc.activityImageWidth, desc.activityImageHeight,
            std::vector<gl::postprocess::FBO::ColorFormat>{{GL_RGBA, GL_RGB10_A2}}, GL_NEAREST,
            GL_UNSIGNED_INT_2_10_10_10_REV, false);
    }
}

void EffectInst::createRenderStrategy()
{
    // Without a render material renderStrategy_ stays empty, which setTransform and render take as
    // nothing to draw.
    if (!model_->renderMaterial()) {
        return;
    }
    // Sorted by depth (one order, or one per emitter) or by age; the sorting modes the exporter
    // never writes draw in slot order through the index buffer that their render program reads.
    switch (model_->desc().sortingMode) {
    case 0:
        renderStrategy_ = std::make_unique<RenderNoSort>();
        break;
    case 1:
        renderStrategy_ = std::make_unique<RenderDepthSort>(RenderDepthSort::DepthKeys, false);
        break;
    case 4:
        renderStrategy_ = std::make_unique<RenderDepthSort>(RenderDepthSort::DepthKeys, true);
        break;
    case 5:
        renderStrategy_ = std::make_unique<RenderDepthSort>(RenderDepthSort::AgeKeysOldestFirst, true);
        break;
    case 6:
        renderStrategy_ = std::make_unique<RenderDepthSort>(RenderDepthSort::AgeKeysYoungestFirst, true);
        break;
    default:
        renderStrategy_ = std::make_unique<RenderIndexedNoSort>();
        break;
    }
    renderStrategy_->setOwner(this);
    renderStrategy_->initGL();
}

void EffectInst::createFreeRanks()
{
    std::vector<FreeSlotsOfEmitter> emitters;
    bool ranked = false;
    for (uint32_t i = 0; i < model_->emitterCount(); ++i) {
        const EffectModel::Emitter& emitter = model_->emitter(i);
        FreeSlotsOfEmitter slots;
        // Every emitter gets an entry, ranked or not, so that positions in the list match emitter
        // indices. Only a ranked one gets a source and the place of its records.
        slots.firstSlot = model_->emitterOffsets()[i];
        const std::optional<uint32_t> flagsWord = emitter.flagsWord();
        if (emitter.updateMaterial()->ranksFreeSlots() && flagsWord) {
            ranked = true;
            // A particle that waits for its attached emitters frees its slot once they have ended, as
            // the emitter's program finds: it marks its free slots. The others' are read from
            // their records.
            slots.source = emitter.attachedEmitters().empty() ? FreeSlotsOfEmitter::Source::Records
                                                              : FreeSlotsOfEmitter::Source::Marked;
            // The start of the emitter's records, counted in words over the whole image: first row
            // 2 at a width of 256 gives word 512.
            slots.firstWord = firstDataRows_[i] * particleDataWidth_;
            slots.recordWords = emitter.feedbackStride() / 4;
            slots.flagsWord = *flagsWord;
            if (slots.source == FreeSlotsOfEmitter::Source::Marked) {
                markingEmitters_.push_back(i);
            }
        }
        emitters.push_back(slots);
    }
    if (ranked && model_->totalCapacity() > 0) {
        freeRanks_ = std::make_unique<FreeRanks>(model_->totalCapacity(), emitters);
    }
}

void EffectInst::releaseGL()
{
    // Its destructor and its targets' delete their GL objects, dropping errors.
    freeRanks_.reset();
    for (uint32_t& image : dataImages_) {
        if (image != 0) {
            glDeleteTextures(1, &image);
            image = 0;
            GL_CHECK();
        }
    }
    for (std::unique_ptr<gl::postprocess::FBO>& target : activityTargets_) {
        target.reset();
    }
    for (const std::unique_ptr<EmitterInst>& emitter : emitters_) {
        emitter->releaseGL();
    }
    // Idle queries and those still waiting for a result are deleted together. Both lists are
    // emptied before the check can throw, so a repeated call does not delete a name twice.
    std::vector<uint32_t> queries = std::exchange(freeQueries_, {});
    for (const PendingCount& pending : pendingCounts_) {
        queries.push_back(pending.query);
    }
    pendingCounts_.clear();
    if (!queries.empty()) {
        glDeleteQueries(static_cast<GLsizei>(queries.size()), queries.data());
        GL_CHECK();
    }
    if (renderStrategy_) {
        renderStrategy_->releaseGL();
    }
}

// A NaN in the x of position, rotation or velocity means the value is not given and the present
// one stays. Clocks and counters return to zero first, because the uploads further down write
// systemTime_ and traveledDistance_ into the images.
void EffectInst::restart(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& velocity,
                         Presimulation presimulation)
{
    gl::helpers::clearGLErrors();
    // The counts of the run before are read and dropped.
    firstStepOfRun_ = countedSteps_ + 1;
    stepParticles_ = 0;
    stepCounts_.clear();
    std::fill(particleCounts_.begin(), particleCounts_.end(), 0u);
    particleCount_ = 0;
    currentIndex_ = 0;
    systemTime_ = 0;
    timeAccumulator_ = 0;
    traveledDistance_ = 0;
    presimStepsLeft_ = 0;
    if (!std::isnan(position.x)) {
        position_ = position;
    }
    if (!std::isnan(rotation.x)) {
        rotation_ = rotation;
    }
    if (!std::isnan(velocity.x)) {
        velocity_ = velocity;
    }
    for (const std::unique_ptr<EmitterInst>& emitter : emitters_) {
        emitter->restart();
    }
    // This also zeroes the global state rows, so uploadGlobalState has to come afterwards.
    clearParticleData();
    glClearColor(0, 0, 0, 0);
    GL_CHECK();
    for (uint32_t i : {currentIndex_, 1 - currentIndex_}) {
        activityTargets_[i]->bind();
        glClear(GL_COLOR_BUFFER_BIT);
        GL_CHECK();
    }

    const EffectDesc& desc = model_->desc();
    random_ = std::make_unique<std::mt19937>(desc.hasFixedSeed ? static_cast<std::mt19937::result_type>(desc.fixedSeed)
                                                               : std::random_device()());
    snapshotPropertyChanges();
    applyPropertyChanges(1.0f);
    // Changes queued before the restart were applied above, so both images start with them;
    // emptying the queue afterwards keeps them from being applied a second time.
    uploadGlobalState(dataImages_[1 - currentIndex_], position_, rotation_, velocity_, traveledDistance_);
    uploadGlobalState(dataImages_[currentIndex_], position_, rotation_, velocity_, traveledDistance_);
    propertyChanges_.clear();

    const float presimStep = 1.0f / desc.presimRate;
    // Only a deferred presimulation of at least one full step is planned here. A presimRate of 0
    // gives an infinite step, which the test for finite values keeps out of the loop. A time
    // shorter than one step falls to the branch that calls updateFixedStep at once.
    if (presimulation == Presimulation::Deferred && desc.presimTime > 0 && std::isfinite(presimStep)
        && presimStep > 0.0f && desc.presimTime >= presimStep) {
        // The steps the fixed-step loop runs, counted as it counts them.
        float sum = 0.0f;
        uint32_t steps = 0;
        // For a time of 1 and a step of 0.25 the sum reaches 0.25, 0.5, 0.75 and 1; only then is
        // the step longer than what is left, so 4 steps are planned. A step equal to the rest
        // still counts, and maxStepsPerUpdate_ bounds the total.
        do {
            sum += presimStep;
            ++steps;
        } while (!(presimStep > desc.presimTime - sum) && steps < maxStepsPerUpdate_);
        presimStep_ = presimStep;
        presimTotal_ = desc.presimTime;
        presimSum_ = sum;
        presimStepsLeft_ = steps;
    } else if (desc.presimTime > 0) {
        const glm::vec3 noPosition(std::nanf(""));
        const glm::quat noRotation(std::nanf(""), std::nanf(""), std::nanf(""), std::nanf(""));
        updateFixedStep(desc.presimTime, noPosition, noRotation, 1.0f / desc.presimRate, true);
    }
}

void EffectInst::clearParticleData()
{
    const std::vector<uint32_t> zeros(static_cast<size_t>(particleDataWidth_) * particleDataHeight_, 0);
    for (uint32_t image : dataImages_) {
        bindTexture2D(*context_, image);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(particleDataWidth_),
                        static_cast<GLsizei>(particleDataHeight_), GL_RED_INTEGER, GL_UNSIGNED_INT, zeros.data());
        GL_CHECK();
    }
    bindTexture2D(*context_, 0);
}

// An offset of -1 marks a field that the emitter lacks and must be sorted out before the call:
// with a state offset of 8 the sum would wrap round to word 7, outside the emitter's state.
uint32_t EffectInst::stateWord(uint32_t emitter, int32_t offset) const
{
    return stateOffsets_[emitter] + static_cast<uint32_t>(offset);
}

// The image holds unsigned words, so a float is stored by its bits, not converted: 1.0f becomes
// 0x3F800000. The caller makes sure that word + count stays within globalState_.
void EffectInst::writeFloats(uint32_t word, const float* values, uint32_t count)
{
    for (uint32_t c = 0; c < count; ++c) {
        globalState_[word + c] = std::bit_cast<uint32_t>(values[c]);
    }
}

// The position takes words 0 to 2; then come either the rotation in 3 to 6 and the state in 7, or
// the state in 3 at once. Property values already in globalState_ go up with the rest, while the
// rows with the emitters' records are left alone.
void EffectInst::uploadGlobalState(uint32_t image, const glm::vec3& position, const glm::quat& rotation,
                                   const glm::vec3& velocity, float traveledDistance)
{
    bindTexture2D(*context_, image);
    const EffectDesc& desc = model_->desc();
    writeFloats(0, &position.x, 3);
    if (desc.globalStateRotation) {
        // Written out by component, so the word order x, y, z, w does not depend on how glm lays
        // out a quaternion in memory.
        const float xyzw[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
        writeFloats(3, xyzw, 4);
        globalState_[7] = ParticleStateAlive;
    } else {
        globalState_[3] = ParticleStateAlive;
    }
    for (uint32_t i = 0; i < model_->emitterCount(); ++i) {
        const EffectModel::Emitter& emitter = model_->emitter(i);
        if (!emitter.isRoot()) {
            continue;
        }
        if (emitter.velocityOffset() != -1) {
            writeFloats(stateWord(i, emitter.velocityOffset()), &velocity.x, 3);
        }
        if (emitter.traveledDistOffset() != -1) {
            writeFloats(stateWord(i, emitter.traveledDistOffset()), &traveledDistance, 1);
        }
        if (emitter.timeOffset() != -1) {
            writeFloats(stateWord(i, emitter.timeOffset()), &systemTime_, 1);
        }
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(particleDataWidth_),
                    static_cast<GLsizei>(firstDataRows_[0]), GL_RED_INTEGER, GL_UNSIGNED_INT, globalState_.data());
    GL_CHECK();
}

// Returns a buffer with undefined contents that the caller has to delete; GL_ARRAY_BUFFER is left
// unbound.
uint32_t EffectInst::createBuffer(uint32_t size, uint32_t usage)
{
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    GL_CHECK();
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    GL_CHECK();
    glBufferData(GL_ARRAY_BUFFER, size, nullptr, usage);
    GL_CHECK();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    GL_CHECK();
    return buffer;
}

void EffectInst::setTransform(const glm::mat4& transform)
{
    if (!renderStrategy_) {
        return;
    }
    gl::helpers::clearGLErrors();
    transform_ = transform;
    renderStrategy_->prepare(transform);
}

void EffectInst::render()
{
    if (!renderStrategy_ || !transform_) {
        return;
    }
    MaterialRender& material = *model_->renderMaterial();
    material.bind(latestDataImage(), context_->contextBlockBinding(), glm::value_ptr(*transform_), colorMultiplier_);
    // Constructors may read the time of the latest step.
    material.setSystemTime(systemTime_);
    renderStrategy_->draw();
    material.unbind();
}

// The component count travels with the value and acts as the type check: a single float sent to a
// three-component property is ignored.
void EffectInst::setProperty(const std::string& name, float value)
{
    queuePropertyChange(name, {value, 0, 0, 0}, 1);
}

void EffectInst::setProperty(const std::string& name, const glm::vec2& value)
{
    queuePropertyChange(name, {value.x, value.y, 0, 0}, 2);
}

void EffectInst::setProperty(const std::string& name, const glm::vec3& value)
{
    queuePropertyChange(name, {value.x, value.y, value.z, 0}, 3);
}

void EffectInst::setProperty(const std::string& name, const std::array<float, 4>& value)
{
    queuePropertyChange(name, value, 4);
}

// One name may match in several root emitters, and each match queues its own change. Unknown names
// and differing component counts are passed over without an error.
void EffectInst::queuePropertyChange(const std::string& name, const std::array<float, 4>& values, uint32_t count)
{
    for (uint32_t i = 0; i < emitters_.size(); ++i) {
        // An attached emitter's state lies in its parent's particle records, not in the global
        // state rows: a change there would overwrite other words.
        if (!model_->emitter(i).isRoot()) {
            continue;
        }
        const EmitterInst::Property* property = emitters_[i]->findProperty(name);
        if (!property || property->count != count) {
            continue;
        }
        // Added in 64 bits so that a large offset cannot wrap past the check. State offset 8 and
        // property offset 4 with 3 components cover words 12 to 14, so globalState_ needs at least
        // 15 words.
        const uint64_t offset = static_cast<uint64_t>(stateOffsets_[i]) + property->offset;
        if (offset + count > globalState_.size()) {
            continue;
        }
        propertyChanges_.push_back({static_cast<uint32_t>(offset), count, values, {}});
    }
}

// As in restart, a NaN in x keeps the old value. Only the members change: nothing is uploaded and
// traveledDistance_ stays as it is.
void EffectInst::resetPosition(const glm::vec3& position, const glm::quat& rotation)
{
    if (!std::isnan(position.x)) {
        position_ = position;
    }
    if (!std::isnan(rotation.x)) {
        rotation_ = rotation;
    }
}

// Gives 0 once releaseGL has dropped the targets.
uint32_t EffectInst::latestActivityImage() const
{
    return activityTargets_[currentIndex_] ? activityTargets_[currentIndex_]->texture(0) : 0;
}

uint32_t EffectInst::previousActivityImage() const
{
    return activityTargets_[1 - currentIndex_] ? activityTargets_[1 - currentIndex_]->texture(0) : 0;
}

uint32_t EffectInst::emitterFeedbackBuffer(uint32_t emitter) const
{
    return emitters_[emitter]->feedbackBuffer();
}

} // namespace GPU33

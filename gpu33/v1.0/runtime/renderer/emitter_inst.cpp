/*
 * Simulates one emitter on the GPU: a step draws one point per particle slot through the update
 * program, captures the results in a buffer and uploads it to the emitter's rows of the current
 * data image. markFreeSlots can run before update with the same program and binds it the same way.
 * renderHappened_ is handed to the program and then cleared by update, until a draw sets it again.
 */
#include "gpu33/v1.0/runtime/renderer/emitter_inst.h"

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/material_update.h"
#include "gpu33/v1.0/runtime/renderer/render_state_changer.h"

#include "gl/helpers/gl_check.h"

#include "utils/scope/scope_guard.h"

#include <GL/glew.h>

#include <algorithm>

namespace GPU33 {

// With 154 slots, a capacity of 100 and a stride of 40, the buffer takes 6160 bytes. The size is
// read through emitterModel_, which must therefore be declared before it.
EffectInst::EmitterInst::EmitterInst(EffectInst* owner, uint32_t index, uint32_t particleSlots, uint32_t firstDataRow,
                                     uint32_t rowCount)
    : owner_(owner)
    , emitterModel_(&owner->model_->emitter(index))
    , index_(index)
    , firstDataRow_(firstDataRow)
    , rowCount_(rowCount)
    // The model made sure the size fits.
    , bufferSize_(std::max(particleSlots, static_cast<uint32_t>(emitterModel_->capacity()))
                  * emitterModel_->feedbackStride())
{
    // The destructor does not run for an object that was never made.
    auto release = utils::onScopeExit(
        [this] { gl::helpers::runDroppingErrors("GPU33::EmitterInst", [this] { releaseGL(); }); });
    feedbackBuffer_ = owner->createBuffer(bufferSize_, GL_STATIC_DRAW);

    glGenVertexArrays(1, &vertexArray_);
    GL_CHECK();
    // The first bind creates the object behind the generated name. It stays without attributes,
    // but core profile draws need a vertex array bound.
    glBindVertexArray(vertexArray_);
    GL_CHECK();
    glBindVertexArray(0);
    GL_CHECK();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    GL_CHECK();

    glGenTransformFeedbacks(1, &transformFeedback_);
    GL_CHECK();
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, transformFeedback_);
    GL_CHECK();
    // The transform feedback object remembers this buffer binding, so a later capture has to bind
    // only the object.
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, feedbackBuffer_);
    GL_CHECK();
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    GL_CHECK();

    const std::vector<EffectDesc::EmitterProperty>& properties = emitterModel_->properties();
    for (size_t k = 0; k < properties.size(); ++k) {
        // Of two properties with the same name, the later one wins.
        propertyMap_[properties[k].name] = {emitterModel_->propertyOffsets()[k],
                                            static_cast<uint32_t>(std::max(properties[k].componentCount, 0))};
    }
    // From here on the destructor owns the GL objects, so the guard must no longer delete them.
    release.release();
}

EffectInst::EmitterInst::~EmitterInst()
{
    gl::helpers::runDroppingErrors("GPU33::EmitterInst", [this] { releaseGL(); });
}

void EffectInst::EmitterInst::releaseGL()
{
    if (feedbackBuffer_ != 0) {
        glDeleteBuffers(1, &feedbackBuffer_);
        // The name is cleared before the check, which may throw, so a second call does not delete
        // it again.
        feedbackBuffer_ = 0;
        GL_CHECK();
    }
    if (vertexArray_ != 0) {
        glDeleteVertexArrays(1, &vertexArray_);
        vertexArray_ = 0;
        GL_CHECK();
    }
    if (transformFeedback_ != 0) {
        glDeleteTransformFeedbacks(1, &transformFeedback_);
        transformFeedback_ = 0;
        GL_CHECK();
    }
}

// Leaves the vertex array bound for the caller's draw; the caller unbinds it.
void EffectInst::EmitterInst::bindProgram(float prevDt, float dt, uint32_t randomBase)
{
    glBindVertexArray(vertexArray_);
    GL_CHECK();
    MaterialUpdate& material = *emitterModel_->updateMaterial();
    material.bind(prevDt, dt, randomBase, owner_->systemTime_, renderHappened_, owner_->generatorsPaused_);
    // The simulation reads the view direction of the camera last set, as the CPU runtime reads
    // that of its last geometry build.
    material.setCameraDir(owner_->context_->contextBlock().cameraDir);
}

void EffectInst::EmitterInst::markFreeSlots(float prevDt, float dt, uint32_t randomBase, uint32_t width,
                                            uint32_t height, uint32_t rankImage)
{
    bindProgram(prevDt, dt, randomBase);
    MaterialUpdate& material = *emitterModel_->updateMaterial();
    material.markFreeSlots(width, height);
    RenderStateChanger& changer = *owner_->context_->renderStateChanger();
    if (rankImage != 0 && material.ranksFreeSlots()) {
        material.bindFreeRanks(changer, rankImage);
    }
    changer.beforeDraw();
    glDrawArrays(GL_POINTS, 0, emitterModel_->capacity());
    GL_CHECK();
    // The program is shared with the update pass, so the size is set back to 0 by 0 to end the
    // marking.
    material.markFreeSlots(0, 0);
    glBindVertexArray(0);
    GL_CHECK();
}

void EffectInst::EmitterInst::update(float prevDt, float dt, uint32_t randomBase, uint32_t query, uint32_t rankImage)
{
    bindProgram(prevDt, dt, randomBase);
    MaterialUpdate& material = *emitterModel_->updateMaterial();
    RenderStateChanger& changer = *owner_->context_->renderStateChanger();
    if (rankImage != 0 && material.ranksFreeSlots()) {
        material.bindFreeRanks(changer, rankImage);
    }
    material.beginCapture(transformFeedback_);
    // Cleared only after bindProgram has passed the old value to the program.
    renderHappened_ = false;
    if (query != 0) {
        glBeginQuery(owner_->queryTarget_, query);
        GL_CHECK();
    }
    changer.beforeDraw();
    glDrawArrays(GL_POINTS, 0, emitterModel_->capacity());
    GL_CHECK();
    if (query != 0) {
        glEndQuery(owner_->queryTarget_);
        GL_CHECK();
    }
    material.finishEmitter();
    glBindVertexArray(0);
    GL_CHECK();
    // Comes after the capture is finished, so that it reads this step's records.
    copyToDataImage();
}

void EffectInst::EmitterInst::copyToDataImage()
{
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, feedbackBuffer_);
    GL_CHECK();
    const uint32_t image = owner_->dataImages_[owner_->currentIndex_];
    owner_->context_->renderStateChanger()->beforeBindTexture(TextureKind2D, image);
    glBindTexture(GL_TEXTURE_2D, image);
    GL_CHECK();
    // With an unpack buffer bound, the null pointer means offset 0 in that buffer, so no data
    // passes through the CPU. Three rows of 512 words read 6144 bytes, which the constructor's
    // rounding up covers.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(firstDataRow_),
                    static_cast<GLsizei>(owner_->particleDataWidth_), static_cast<GLsizei>(rowCount_), GL_RED_INTEGER,
                    GL_UNSIGNED_INT, nullptr);
    GL_CHECK();
    // Left bound, the buffer would make later texture uploads take their memory pointers for
    // offsets.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    GL_CHECK();
}

// The map is filled only in the constructor, so the pointer stays valid as long as this object.
const EffectInst::EmitterInst::Property* EffectInst::EmitterInst::findProperty(const std::string& name) const
{
    const auto found = propertyMap_.find(name);
    return found == propertyMap_.end() ? nullptr : &found->second;
}

} // namespace GPU33

#pragma once

#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"
#include "gpu33/v1.0/runtime/renderer/source/stage_texts.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace GPU33 {

class Context;
class MaterialUpdate;
class MaterialRender;
class CalcDepthLayersMaterial;
class CalcAgeLayersMaterial;

// Texels of the largest particle data image side the runtime accepts.
constexpr uint32_t MaxParticleDataSize = 16384;

// Whole particle records of `wordsPerParticle` words that fit into `rows` rows of `width` words,
// rounded up; 0 for records of 0 words.
uint32_t particleSlots(uint32_t rows, uint32_t width, uint32_t wordsPerParticle);

// One effect source compiled for one context: an update program per emitter, the render program
// (only when the effect has textures) and the layer program its sorting needs, with the layout
// figures the instances read. Shared by every instance of the effect; read-only once made. The
// destructor needs the context's OpenGL context current.
class EffectModel {
public:
    using TextureMapping = ::GPU33::TextureMapping;
    class Emitter;

    // A model, or the reason there is none.
    struct Created {
        std::shared_ptr<EffectModel> model;
        std::string error;
    };

    // Builds the model completely or not at all: a description whose numbers do not fit together
    // or a program that does not build comes back as the error text, with what was built released.
    // `mappings` (one per texture name, identity when empty) transform texture coordinates;
    // `textureCount` (0: one per texture name) sizes the sampler array and `textureIndices` (one
    // per texture name, 0, 1, ... when empty) name the sampler of each texture. GL errors throw
    // gl::helpers::GLCommandException; mappings or indices given but not one per texture name throw
    // std::invalid_argument.
    static Created create(std::shared_ptr<Context> context, std::shared_ptr<const EffectSource> source,
                          std::span<const TextureMapping> mappings = {}, uint32_t textureCount = 0,
                          std::span<const int32_t> textureIndices = {});

    // Releases the GL objects still alive; a GL error there is logged, never thrown.
    virtual ~EffectModel();

    EffectModel(const EffectModel&) = delete;
    EffectModel& operator=(const EffectModel&) = delete;

    // Releases the programs' GL objects: the layer and render programs, then the emitters' in order.
    void releaseGL();

    std::shared_ptr<Context> context() const { return context_; }
    const EffectSource& source() const { return *source_; }
    const EffectDesc& desc() const { return *desc_; }
    bool pointSprites() const { return pointSprites_; }
    // Particle slots of all emitters together.
    uint32_t totalCapacity() const { return totalCapacity_; }
    // Seconds per fixed step; -1 when the effect steps with the frame time, +infinity when its rate
    // gives no step (0, or negative other than -1).
    float fixedTimeStep() const { return fixedTimeStep_; }
    uint32_t emitterCount() const { return static_cast<uint32_t>(emitters_.size()); }
    const Emitter& emitter(uint32_t index) const { return *emitters_[index]; }
    Emitter& emitter(uint32_t index) { return *emitters_[index]; }
    // The first global particle slot of each emitter.
    const std::vector<uint32_t>& emitterOffsets() const { return emitterOffsets_; }
    // Null when the effect has no texture name: it draws nothing.
    MaterialRender* renderMaterial() const { return renderMaterial_.get(); }
    CalcDepthLayersMaterial* depthLayersMaterial() const { return depthLayersMaterial_.get(); }
    CalcAgeLayersMaterial* ageLayersMaterial() const { return ageLayersMaterial_.get(); }

private:
    EffectModel(std::shared_ptr<Context> context, std::shared_ptr<const EffectSource> source);

    std::optional<std::string> init(std::span<const TextureMapping> mappings, uint32_t textureCount,
                                    std::span<const int32_t> textureIndices);
    std::optional<std::string> initLayerMaterials(const std::string& header);
    std::optional<std::string> initRenderMaterial(const std::string& header, std::span<const TextureMapping> mappings,
                                                  uint32_t textureCount, std::span<const int32_t> textureIndices);

    std::shared_ptr<Context> context_;
    std::shared_ptr<const EffectSource> source_;
    const EffectDesc* desc_;
    bool pointSprites_;
    uint32_t totalCapacity_ = 0;
    float fixedTimeStep_;
    std::vector<std::unique_ptr<Emitter>> emitters_;
    std::vector<uint32_t> emitterOffsets_;
    std::unique_ptr<CalcDepthLayersMaterial> depthLayersMaterial_;
    std::unique_ptr<CalcAgeLayersMaterial> ageLayersMaterial_;
    std::unique_ptr<MaterialRender> renderMaterial_;
};

// One emitter of a model: its description record, the layout of its transform feedback record and
// of its state record, and its update program.
class EffectModel::Emitter {
public:
    Emitter(EffectModel* model, int32_t index, EffectDesc::Emitter record);
    // Deletes the update program, which releases its GL objects.
    virtual ~Emitter();

    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    // Builds the update program from the source text with the emitter's index defined; a failure
    // comes back as "Error while initing emitter model.\n" and the update material's text.
    std::optional<std::string> init(const std::string& text);
    void releaseGL();

    EffectModel* model() const { return model_; }
    int32_t index() const { return index_; }
    const EffectDesc::Emitter& record() const { return record_; }
    int32_t firstDataRow() const { return record_.firstDataRow; }
    int32_t stateOffset() const { return record_.stateOffset; }
    bool isRoot() const { return record_.isRoot; }
    int32_t capacity() const { return record_.capacity; }
    int32_t blendMode() const { return record_.blendMode; }
    int32_t velocityOffset() const { return record_.velocityOffset; }
    int32_t traveledDistOffset() const { return record_.traveledDistOffset; }
    int32_t timeOffset() const { return record_.timeOffset; }
    int32_t verticesPerParticle() const { return record_.verticesPerParticle; }
    const std::vector<EffectDesc::EmitterProperty>& properties() const { return record_.properties; }
    const std::vector<EffectDesc::ParticleAttribute>& attributes() const { return record_.attributes; }
    const std::vector<int32_t>& attachedEmitters() const { return record_.attachedEmitters; }
    int32_t lifetimeOffset() const { return record_.lifetimeOffset; }
    // Bytes of one particle's transform feedback record; 0 until `init`.
    uint32_t feedbackStride() const { return feedbackStride_; }
    // Words of the state record; 0 until `init`.
    uint32_t stateSize() const { return stateSize_; }
    // The word of each property inside the state record.
    const std::vector<uint32_t>& propertyOffsets() const { return propertyOffsets_; }
    // The word of the particles' flags (the attribute "flags": the particle's state in the two low
    // bits) in a particle record; none when the emitter has no such attribute.
    std::optional<uint32_t> flagsWord() const;
    MaterialUpdate* updateMaterial() const { return updateMaterial_.get(); }

private:
    EffectModel* model_;
    int32_t index_;
    EffectDesc::Emitter record_;
    uint32_t feedbackStride_ = 0;
    std::unique_ptr<MaterialUpdate> updateMaterial_;
    uint32_t stateSize_ = 0;
    std::vector<uint32_t> propertyOffsets_;
};

} // namespace GPU33

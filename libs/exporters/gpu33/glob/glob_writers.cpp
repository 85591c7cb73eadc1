// The GLSL of the global blocks. A global parameter is an emitter-level value stored once per
// emitter instance and read into a local wherever a section needs it. The other global kinds
// write nothing yet; glob_num_particles has no GLSL at all (the target refuses it).
#include "exporters/gpu33/glsl_names.h"
#include "exporters/gpu33/writer/emitter_export_writer.h"

#include "particle_layout_model/blocks/glob/block_glob_param.h"

#include <glm/gtc/quaternion.hpp>

#include <memory>

namespace Plm::GPU33 {

template <typename T>
void EmitterExportWriter::writeBlockShared(const BlockGlobParamTyped<T>& block, unsigned int, uint32_t components,
                                           const std::array<float, 4>& value)
{
    // Marks the block as registered by the layout pass; one type per value type.
    struct Data {
        int propsBefore;
    };
    if (section_ == Section::Layout) {
        setBlockData(block.id(), std::make_shared<Data>(Data{static_cast<int>(state_.props.size())}));
        const std::string name = emitterPropNames_.uniqueName(toGlslIdentifier(block.name()));
        state_.props.emplace(block.id(), EmitterProp{block.id(), name, components, 0, value});
        return;
    }
    getBlockData<std::shared_ptr<Data>>(block.id());
    const uint32_t offset = state_.props[block.id()].offset;
    const std::string name = writeEmitterStateRead("emitterProp_" + toGlslIdentifier(block.name()), false, components,
                                                   offset, out(), section_ == Section::Init);
    setOutputName(block, BlockGlobParam::OutputKey, name);
}

void EmitterExportWriter::writeBlock(const BlockGlobParamTyped<glm::quat>& block, unsigned int subStep)
{
    const glm::quat& q = block.defaultValue();
    writeBlockShared(block, subStep, 4, {q.x, q.y, q.z, q.w});
}

void EmitterExportWriter::writeBlock(const BlockGlobParamTyped<glm::vec3>& block, unsigned int subStep)
{
    const glm::vec3& v = block.defaultValue();
    writeBlockShared(block, subStep, 3, {v.x, v.y, v.z, 0.0f});
}

void EmitterExportWriter::writeBlock(const BlockGlobParamTyped<glm::vec2>& block, unsigned int subStep)
{
    const glm::vec2& v = block.defaultValue();
    writeBlockShared(block, subStep, 2, {v.x, v.y, 0.0f, 0.0f});
}

void EmitterExportWriter::writeBlock(const BlockGlobParamTyped<float>& block, unsigned int subStep)
{
    writeBlockShared(block, subStep, 1, {block.defaultValue(), 0.0f, 0.0f, 0.0f});
}

// The global kinds below write nothing yet.

void EmitterExportWriter::writeBlock(const BlockGlobEmitterTraveledDist&, unsigned int) {}
void EmitterExportWriter::writeBlock(const BlockGlobCameraDir&, unsigned int) {}
void EmitterExportWriter::writeBlock(const BlockGlobNumParticles&, unsigned int) {}
void EmitterExportWriter::writeBlock(const BlockGlobEmitterRot&, unsigned int) {}
void EmitterExportWriter::writeBlock(const BlockGlobEmitterDir&, unsigned int) {}
void EmitterExportWriter::writeBlock(const BlockGlobEmitterPos&, unsigned int) {}
void EmitterExportWriter::writeBlock(const BlockGlobSystemTime&, unsigned int) {}
void EmitterExportWriter::writeBlock(const BlockGlobTime&, unsigned int) {}

} // namespace Plm::GPU33

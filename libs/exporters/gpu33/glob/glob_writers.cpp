// The GLSL of the global blocks. A global parameter is an emitter-level value stored once per
// emitter instance and read into a local wherever a section needs it; the emitter's position,
// rotation, direction, traveled distance and time and the system time are read from the emitter
// state (blended over the step in the init section), the camera direction is the render
// shader's. glob_num_particles has no GLSL at all (the target refuses it).
#include "exporters/gpu33/glsl_literals.h"
#include "exporters/gpu33/glsl_names.h"
#include "exporters/gpu33/writer/effect_source_builder.h"
#include "exporters/gpu33/writer/emitter_export_writer.h"

#include "particle_layout_model/blocks/glob/block_glob_camera_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_rot.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_traveled_dist.h"
#include "particle_layout_model/blocks/glob/block_glob_num_particles.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"

#include <glm/gtc/quaternion.hpp>

#include <memory>

namespace Plm::GPU33 {

template <>
struct EmitterExportWriter::OfTypes<BlockGlobParamTyped> {
    template <typename T>
    static void write(EmitterExportWriter& writer, const BlockGlobParamTyped<T>& block, uint32_t components,
                      const std::array<float, 4>& value)
    {
        // Marks the block as registered by the layout pass; one type per value type.
        struct Data {
            int propsBefore;
        };
        if (writer.section_ == Section::Layout) {
            writer.setBlockData(block.id(), std::make_shared<Data>(Data{static_cast<int>(writer.state_.props.size())}));
            const std::string name = writer.emitterPropNames_.uniqueName(toGlslIdentifier(block.name()));
            writer.state_.props.emplace(block.id(), EmitterProp{block.id(), name, components, 0, value});
            return;
        }
        writer.getBlockData<std::shared_ptr<Data>>(block.id());
        const uint32_t offset = writer.state_.props[block.id()].offset;
        const std::string name = writer.writeEmitterStateRead("emitterProp_" + toGlslIdentifier(block.name()), false,
                                                              components, offset, writer.out(),
                                                              writer.section_ == Section::Init);
        writer.setOutputName(block, BlockGlobParam::OutputKey, name);
    }
};

template <>
void EmitterExportWriter::writeBlock(const BlockGlobParamTyped<glm::quat>& block, unsigned int)
{
    const glm::quat& q = block.defaultValue();
    OfTypes<BlockGlobParamTyped>::write(*this, block, 4, {q.x, q.y, q.z, q.w});
}

template <>
void EmitterExportWriter::writeBlock(const BlockGlobParamTyped<glm::vec3>& block, unsigned int)
{
    const glm::vec3& v = block.defaultValue();
    OfTypes<BlockGlobParamTyped>::write(*this, block, 3, {v.x, v.y, v.z, 0.0f});
}

template <>
void EmitterExportWriter::writeBlock(const BlockGlobParamTyped<glm::vec2>& block, unsigned int)
{
    const glm::vec2& v = block.defaultValue();
    OfTypes<BlockGlobParamTyped>::write(*this, block, 2, {v.x, v.y, 0.0f, 0.0f});
}

template <>
void EmitterExportWriter::writeBlock(const BlockGlobParamTyped<float>& block, unsigned int)
{
    OfTypes<BlockGlobParamTyped>::write(*this, block, 1, {block.defaultValue(), 0.0f, 0.0f, 0.0f});
}

void EmitterExportWriter::writeGlobalValue(const Block& block, int32_t outputKey, void (EmitterExportWriter::*request)(),
                                           std::string (EmitterExportWriter::*value)(std::ostream&, bool))
{
    if (section_ == Section::Layout) {
        if (request) {
            (this->*request)();
        }
        return;
    }
    // Blended over the step in the init section, where the particle is born within it.
    setOutputName(block, outputKey, (this->*value)(out(), section_ == Section::Init));
}

void EmitterExportWriter::markUsesSystemTime()
{
    builder_->markUsesSystemTime();
}

template <>
void EmitterExportWriter::writeBlock(const BlockGlobEmitterTraveledDist& block, unsigned int)
{
    writeGlobalValue(block, BlockGlobEmitterTraveledDist::OutputKey, &EmitterExportWriter::requestEmitterTraveledDist,
                     &EmitterExportWriter::emitterTraveledDistVar);
}

template <>
void EmitterExportWriter::writeBlock(const BlockGlobCameraDir& block, unsigned int)
{
    // The render shader reads it from the context block, the simulation from a uniform the
    // renderer sets from the same camera.
    if (section_ == Section::Layout) {
        builder_->markSimulationUsesCameraDir();
        return;
    }
    setOutputName(block, BlockGlobCameraDir::OutputKey, "uniCameraDir");
}

template <>
void EmitterExportWriter::writeBlock(const BlockGlobNumParticles&, unsigned int)
{
}

template <>
void EmitterExportWriter::writeBlock(const BlockGlobEmitterRot& block, unsigned int)
{
    if (section_ == Section::Generate) {
        // The runtime computes the generator's inputs before the step, where it starts.
        const std::string atStart = localNames_.uniqueName("emitterRotationAtStart");
        out() << indent_ << "vec4 " << atStart << " = "
              << previousStateRead("prevDataVec4", "dataVec4", "pdiEmitterStateBasePtr + " + uintLiteral(3u))
              << ";\n";
        setOutputName(block, BlockGlobEmitterRot::OutputKey, atStart);
        return;
    }
    writeGlobalValue(block, BlockGlobEmitterRot::OutputKey, &EmitterExportWriter::markEmitterStateUsed,
                     &EmitterExportWriter::emitterRotationVar);
}

template <>
void EmitterExportWriter::writeBlock(const BlockGlobEmitterDir& block, unsigned int)
{
    writeGlobalValue(block, BlockGlobEmitterDir::OutputKey, &EmitterExportWriter::requestEmitterVelocity,
                     &EmitterExportWriter::emitterVelocityVar);
}

template <>
void EmitterExportWriter::writeBlock(const BlockGlobEmitterPos& block, unsigned int)
{
    if (section_ == Section::Generate) {
        // The runtime computes the generator's inputs before the step, where it starts.
        setOutputName(block, BlockGlobEmitterPos::OutputKey, prevEmitterPositionVar(out()));
        return;
    }
    writeGlobalValue(block, BlockGlobEmitterPos::OutputKey, nullptr, &EmitterExportWriter::emitterPositionVar);
}

template <>
void EmitterExportWriter::writeBlock(const BlockGlobSystemTime& block, unsigned int)
{
    writeGlobalValue(block, BlockGlobSystemTime::OutputKey, &EmitterExportWriter::markUsesSystemTime,
                     &EmitterExportWriter::systemTimeVar);
}

template <>
void EmitterExportWriter::writeBlock(const BlockGlobTime& block, unsigned int)
{
    if (section_ == Section::Generate) {
        // The runtime computes the generator's inputs before the step, at the time it starts.
        const std::string time = emitterTimeVar(out(), false);
        const std::string atStart = localNames_.uniqueName("emitterTimeAtStart");
        out() << indent_ << "float " << atStart << " = " << time << " - frameTime;\n";
        setOutputName(block, BlockGlobTime::OutputKey, atStart);
        return;
    }
    writeGlobalValue(block, BlockGlobTime::OutputKey, &EmitterExportWriter::requestEmitterTime,
                     &EmitterExportWriter::emitterTimeVar);
}

} // namespace Plm::GPU33

// The GLSL of the parameter blocks. A user parameter (and the position and velocity parameters)
// is a particle attribute: set in the init section, carried through the update section and read
// back in the construction section. The other parameter kinds write nothing yet.
#include "exporters/gpu33/glsl_literals.h"
#include "exporters/gpu33/writer/emitter_export_writer.h"
#include "exporters/gpu33/writer/prop_or_input.h"

#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"

#include <algorithm>
#include <sstream>

namespace Plm::GPU33 {

namespace {

// The GLSL type and the data accessor suffix of an attribute of 1 to 4 words.
constexpr const char* AttributeTypes[] = {"float", "vec2", "vec3", "vec4"};
constexpr const char* AccessorSuffixes[] = {"Float", "Vec2", "Vec3", "Vec4"};

} // namespace

template <typename T>
void EmitterExportWriter::writeParamUser(const BlockParamUserTyped<T>& block, unsigned int, uint32_t components,
                                         bool addEmitterPosition, bool applyEmitterRotation, bool addEmitterVelocity)
{
    if (section_ == Section::Layout) {
        if (applyEmitterRotation) {
            markEmitterStateUsed();
        }
        if (addEmitterVelocity) {
            requestEmitterVelocity();
        }
        addAttribute(block.id(), block.name(), components, false, false);
        return;
    }
    const ParticleAttribute* attribute = attributeOfBlock(block.id());
    if (section_ == Section::Generate || !attribute) {
        return;
    }
    const std::string& name = attribute->name;
    switch (section_) {
    case Section::Init: {
        std::ostringstream value;
        value << PropOrInput<T>{*this, block.initProp(), block, BlockParamUser::InitKey};
        if (applyEmitterRotation) {
            const std::string rotation = emitterRotationVar(out(), true);
            out() << indent_ << "_" << name << " = _Math_applyv3quat(" << value.str() << ", " << rotation << ");\n";
        } else {
            out() << indent_ << "_" << name << " = " << value.str() << ";\n";
        }
        if (addEmitterPosition) {
            const std::string position = emitterPositionVar(out(), true);
            out() << indent_ << "_" << name << " += " << position << ";\n";
        }
        if (addEmitterVelocity) {
            const std::string velocity = emitterVelocityVar(out(), true);
            out() << indent_ << "_" << name << " += " << velocity << ";\n";
        }
        setOutputName(block, BlockParamUser::OutputKey, "_" + name);
        break;
    }
    case Section::Update:
        out() << indent_ << "vsout" << name << " = _" << name << ";\n";
        setOutputName(block, BlockParamUser::OutputKey, "vsout" + name);
        break;
    case Section::Construction: {
        const uint32_t size = std::clamp<uint32_t>(attribute->size, 1, 4);
        out() << indent_ << AttributeTypes[size - 1] << " _" << name << " = data" << AccessorSuffixes[size - 1]
              << "(_pdiPtr + " << uintLiteral(attribute->offset) << ");\n";
        setOutputName(block, BlockParamUser::OutputKey, "_" + name);
        break;
    }
    case Section::Layout:
    case Section::Generate:
        break;
    }
}

void EmitterExportWriter::writeBlock(const BlockParamVelocity& block, unsigned int subStep)
{
    writeParamUser<glm::vec3>(block, subStep, 3, false, block.applyRot(), block.addVel());
}

void EmitterExportWriter::writeBlock(const BlockParamPosition& block, unsigned int subStep)
{
    writeParamUser<glm::vec3>(block, subStep, 3, true, block.applyRot(), false);
}

void EmitterExportWriter::writeBlock(const BlockParamUserTyped<glm::quat>& block, unsigned int subStep)
{
    writeParamUser(block, subStep, 4, false, false, false);
}

void EmitterExportWriter::writeBlock(const BlockParamUserTyped<glm::vec3>& block, unsigned int subStep)
{
    writeParamUser(block, subStep, 3, false, false, false);
}

void EmitterExportWriter::writeBlock(const BlockParamUserTyped<glm::vec2>& block, unsigned int subStep)
{
    writeParamUser(block, subStep, 2, false, false, false);
}

void EmitterExportWriter::writeBlock(const BlockParamUserTyped<float>& block, unsigned int subStep)
{
    writeParamUser(block, subStep, 1, false, false, false);
}

// The parameter kinds below write nothing yet.

void EmitterExportWriter::writeBlock(const BlockPositioner&, unsigned int) {}
void EmitterExportWriter::writeBlock(const BlockParamUserUpdater&, unsigned int) {}
void EmitterExportWriter::writeBlock(const BlockParamLifetime&, unsigned int) {}
void EmitterExportWriter::writeBlock(const BlockParamEmitter&, unsigned int) {}

} // namespace Plm::GPU33

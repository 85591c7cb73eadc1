// The GLSL of the typed function blocks: interpolation, direction, vector split and force move,
// each the same text in every section. The other function kinds are written in formula_writers.cpp
// (one-statement formulas, rotations, the transform chain, noise, expressions) and in
// lookup_writers.cpp (baked area masks, curves and paths).
#include "exporters/gpu33/func/func_writers.h"

#include "exporters/gpu33/func/step_time.h"
#include "exporters/gpu33/glsl_names.h"
#include "exporters/gpu33/writer/emitter_export_writer.h"
#include "exporters/gpu33/writer/prop_or_input.h"

#include "particle_layout_model/blocks/func/block_func_direction.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_split_vec.h"

#include <limits>

namespace Plm::GPU33 {

template <typename T>
void EmitterExportWriter::writeFuncLerp(const BlockFuncLerp<T>& block, unsigned int, const char* type)
{
    if (section_ == Section::Layout) {
        return;
    }
    using B = BlockFuncLerp<T>;
    const std::string result = localNames_.uniqueName("lrp");
    // The runtime's (1 - t) from + t to: mix may compute from + t (to - from), which at t = 1 gives
    // neither end when the two differ in magnitude.
    out() << indent_ << type << " " << result << " = _Math_lerp(" << PropOrInput<T>{*this, block.fromProp(), block, B::FromKey}
          << ", " << PropOrInput<T>{*this, block.toProp(), block, B::ToKey} << ", "
          << PropOrInput<float>{*this, block.interpProp(), block, B::InterpKey} << ");\n";
    setOutputName(block, B::OutputKey, result);
}

template <typename T>
void EmitterExportWriter::writeFuncDirection(const BlockFuncDirection<T>& block, unsigned int, const char* type)
{
    if (section_ == Section::Layout) {
        return;
    }
    using B = BlockFuncDirection<T>;
    const std::string result = localNames_.uniqueName("dir");
    // The zero vector where the points meet, as the runtime gives.
    out() << indent_ << type << " " << result << " = _Math_direction("
          << PropOrInput<T>{*this, block.fromProp(), block, B::FromKey} << ", "
          << PropOrInput<T>{*this, block.toProp(), block, B::ToKey} << ", "
          << PropOrInput<float>{*this, block.lengthProp(), block, B::LengthKey} << ");\n";
    setOutputName(block, B::OutputKey, result);
}

template <typename T>
void EmitterExportWriter::writeFuncSplitVec(const BlockFuncSplitVec<T>& block, unsigned int, bool writeZ)
{
    if (section_ == Section::Layout) {
        return;
    }
    using B = BlockFuncSplitVec<T>;
    const std::string base = localNames_.uniqueName("split_");
    const std::string source = inputExpr(block, B::InputKey);
    const char components[] = {'x', 'y', 'z'};
    for (int32_t i = 0; i < (writeZ ? 3 : 2); ++i) {
        const int32_t key = B::FirstOutputKey + i;
        if (!isInputLinked(block, key)) {
            continue;
        }
        const std::string name = localNames_.uniqueName(base + components[i]);
        out() << indent_ << "float " << name << " = " << source << "." << components[i] << ";\n";
        setOutputName(block, key, name);
    }
}

template <typename T>
void EmitterExportWriter::writeFuncForceMove(const BlockFuncForceMove<T>& block, unsigned int, const char* type)
{
    if (section_ == Section::Layout) {
        return;
    }
    using B = BlockFuncForceMove<T>;
    const std::string base = localNames_.uniqueName("fmove");
    const auto local = [&](const char* suffix) { return localNames_.uniqueName(base + suffix); };
    const std::string fs = local("_fs");
    const std::string vs = local("_vs");
    const std::string v = local("_v");
    const std::string p = local("_p");

    // A sum of the list's entries from the zero vector on, in the list's order as the runtime
    // sums them.
    const auto writeSum = [&](const std::string& name, unsigned int count, auto prop, int32_t firstKey) {
        out() << indent_ << type << " " << name << " = " << Literal<T>{T(0.0f)} << ";\n";
        for (unsigned int i = 0; i < count; ++i) {
            out() << indent_ << name
                  << " += " << PropOrInput<T>{*this, prop(i), block, firstKey + static_cast<int32_t>(i)} << ";\n";
        }
    };
    const auto force = [&](unsigned int i) -> const PropBaseTyped<T>& { return block.forceProp(i); };
    writeSum(fs, block.numForces(), force, B::FirstForceKey);

    // Zero, negative and denormal drags are no drag, linked ones too (the integration checks);
    // a constant one of them needs no target velocities.
    const bool drag = block.dragProp().isExternal() || block.drag() > std::numeric_limits<float>::min();
    const auto vel = [&](unsigned int i) -> const PropBaseTyped<T>& { return block.velProp(i); };
    writeSum(vs, drag ? block.numVels() : 0, vel, B::FirstVelKey);

    out() << indent_ << type << " " << v << ";\n";
    out() << indent_ << type << " " << p << ";\n";
    out() << indent_ << "_Math_forceMove(" << inputExpr(block, B::PositionKey) << ", " << inputExpr(block, B::VelocityKey)
          << ", " << fs << ", " << vs << ", ";
    if (drag) {
        out() << PropOrInput<float>{*this, block.dragProp(), block, B::DragKey};
    } else {
        out() << "0.0";
    }
    out() << ", " << stepTime(section_) << ", " << p << ", " << v << ");\n";
    setOutputName(block, B::NewVelocityKey, v);
    setOutputName(block, B::MovedPositionKey, p);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncForceMove<glm::vec3>& block, unsigned int subStep)
{
    writeFuncForceMove(block, subStep, "vec3");
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncForceMove<glm::vec2>& block, unsigned int subStep)
{
    writeFuncForceMove(block, subStep, "vec2");
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncLerp<glm::vec3>& block, unsigned int subStep)
{
    writeFuncLerp(block, subStep, "vec3");
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncLerp<glm::vec2>& block, unsigned int subStep)
{
    writeFuncLerp(block, subStep, "vec2");
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncLerp<float>& block, unsigned int subStep)
{
    writeFuncLerp(block, subStep, "float");
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncDirection<glm::vec3>& block, unsigned int subStep)
{
    writeFuncDirection(block, subStep, "vec3");
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncDirection<glm::vec2>& block, unsigned int subStep)
{
    writeFuncDirection(block, subStep, "vec2");
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncSplitVec<glm::vec3>& block, unsigned int subStep)
{
    writeFuncSplitVec(block, subStep, true);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncSplitVec<glm::vec2>& block, unsigned int subStep)
{
    writeFuncSplitVec(block, subStep, false);
}

} // namespace Plm::GPU33

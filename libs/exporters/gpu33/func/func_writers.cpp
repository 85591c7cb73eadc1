// The GLSL of the typed function blocks: interpolation, direction, vector split and force move,
// each the same text in every section. The other function kinds are written in formula_writers.cpp
// (one-statement formulas, rotations, the transform chain, noise, expressions) and in
// lookup_writers.cpp (baked area masks, curves and paths).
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

// Holds the lerp writer once for the scalar and vector forms. A C++ function template cannot be
// partially specialised for BlockFuncLerp<T>, so the shared body sits in this struct and the
// writeBlock specialisations below forward to it. As a nested struct it can reach the writer's
// section, indent and local names. It has to be declared before the writeBlock bodies that use it.
template <>
struct EmitterExportWriter::OfTypes<BlockFuncLerp> {
    // The GLSL type name is passed beside T and not derived from it, so the two must agree: a
    // mismatch still compiles as C++ and shows up only in the shader. The factor stays a float for
    // vector blocks too, so one t applies to all components: from 2 to 10 at t = 0.25 gives 0.75 *
    // 2 + 0.25 * 10 = 4.
    template <typename T>
    static void write(EmitterExportWriter& writer, const BlockFuncLerp<T>& block, const char* type)
    {
        if (writer.section_ == Section::Layout) {
            return;
        }
        using B = BlockFuncLerp<T>;
        const std::string result = writer.localNames_.uniqueName("lrp");
        // The runtime's (1 - t) from + t to: mix may compute from + t (to - from), which at t = 1 gives
        // neither end when the two differ in magnitude.
        writer.out() << writer.indent_ << type << " " << result << " = _Math_lerp("
                     << PropOrInput<T>{writer, block.fromProp(), block, B::FromKey} << ", "
                     << PropOrInput<T>{writer, block.toProp(), block, B::ToKey} << ", "
                     << PropOrInput<float>{writer, block.interpProp(), block, B::InterpKey} << ");\n";
        // Links the output to the local just written, so the result is passed on by name and the
        // formula is not repeated.
        writer.setOutputName(block, B::OutputKey, result);
    }
};

template <>
struct EmitterExportWriter::OfTypes<BlockFuncDirection> {
    // The order of from and to sets the sign of the result, and the length is a scalar float for
    // both vector types.
    template <typename T>
    static void write(EmitterExportWriter& writer, const BlockFuncDirection<T>& block, const char* type)
    {
        if (writer.section_ == Section::Layout) {
            return;
        }
        using B = BlockFuncDirection<T>;
        const std::string result = writer.localNames_.uniqueName("dir");
        // The zero vector where the points meet, as the runtime gives.
        writer.out() << writer.indent_ << type << " " << result << " = _Math_direction("
                     << PropOrInput<T>{writer, block.fromProp(), block, B::FromKey} << ", "
                     << PropOrInput<T>{writer, block.toProp(), block, B::ToKey} << ", "
                     << PropOrInput<float>{writer, block.lengthProp(), block, B::LengthKey} << ");\n";
        writer.setOutputName(block, B::OutputKey, result);
    }
};

// Splits a vector into float locals, one per linked output. The flag stands in for the GLSL type
// name the other writers take, since the locals are floats whatever T is.
template <>
struct EmitterExportWriter::OfTypes<BlockFuncSplitVec> {
    template <typename T>
    static void write(EmitterExportWriter& writer, const BlockFuncSplitVec<T>& block, bool writeZ)
    {
        if (writer.section_ == Section::Layout) {
            return;
        }
        using B = BlockFuncSplitVec<T>;
        // Serves as a prefix and is not declared as a variable itself.
        const std::string base = writer.localNames_.uniqueName("split_");
        // Repeated in front of each component selector below. A selector binds tighter than an
        // operator, so this text must be a name, a call or a parenthesised expression.
        const std::string source = writer.inputExpr(block, B::InputKey);
        const char components[] = {'x', 'y', 'z'};
        // A vec2 stops after y, because selecting .z from it is an error in GLSL.
        for (int32_t i = 0; i < (writeZ ? 3 : 2); ++i) {
            const int32_t key = B::FirstOutputKey + i;
            // An output without a link gets neither a local nor a name: a vec3 block with just z
            // linked writes a single line.
            if (!writer.isInputLinked(block, key)) {
                continue;
            }
            // The joined name goes through uniqueName again, as a unique prefix does not make
            // prefix plus letter unique.
            const std::string name = writer.localNames_.uniqueName(base + components[i]);
            writer.out() << writer.indent_ << "float " << name << " = " << source << "." << components[i] << ";\n";
            writer.setOutputName(block, key, name);
        }
    }
};

template <>
struct EmitterExportWriter::OfTypes<BlockFuncForceMove> {
    // Sums the forces and target velocities into two locals, declares two more for the results,
    // then passes them all to one _Math_forceMove call that takes drag and time step as well.
    template <typename T>
    static void write(EmitterExportWriter& writer, const BlockFuncForceMove<T>& block, const char* type)
    {
        if (writer.section_ == Section::Layout) {
            return;
        }
        using B = BlockFuncForceMove<T>;
        const std::string base = writer.localNames_.uniqueName("fmove");
        const auto local = [&](const char* suffix) { return writer.localNames_.uniqueName(base + suffix); };
        const std::string fs = local("_fs");
        const std::string vs = local("_vs");
        const std::string v = local("_v");
        const std::string p = local("_p");

        // A sum of the list's entries from the zero vector on, in the list's order as the runtime
        // sums them.
        const auto writeSum = [&](const std::string& name, unsigned int count, auto prop, int32_t firstKey) {
            // Starting from an explicit zero keeps an empty list valid: the local is still
            // declared and can be passed to the call.
            writer.out() << writer.indent_ << type << " " << name << " = " << Literal<T>{T(0.0f)} << ";\n";
            for (unsigned int i = 0; i < count; ++i) {
                // Entry i reads the connector firstKey + i, so the third force uses FirstForceKey
                // + 2.
                writer.out() << writer.indent_ << name
                             << " += " << PropOrInput<T>{writer, prop(i), block, firstKey + static_cast<int32_t>(i)}
                             << ";\n";
            }
        };
        // The explicit reference return type matters: plain deduction would drop the reference and
        // copy the property.
        const auto force = [&](unsigned int i) -> const PropBaseTyped<T>& { return block.forceProp(i); };
        writeSum(fs, block.numForces(), force, B::FirstForceKey);

        // Zero, negative and denormal drags are no drag, linked ones too (the integration checks);
        // a constant one of them needs no target velocities.
        const bool drag = block.dragProp().isExternal() || block.drag() > std::numeric_limits<float>::min();
        const auto vel = [&](unsigned int i) -> const PropBaseTyped<T>& { return block.velProp(i); };
        // With a count of 0 the target sum stays the zero vector, matching the literal 0.0 passed
        // as drag below.
        writeSum(vs, drag ? block.numVels() : 0, vel, B::FirstVelKey);

        // Both results are declared without a value, since the call below fills them.
        writer.out() << writer.indent_ << type << " " << v << ";\n";
        writer.out() << writer.indent_ << type << " " << p << ";\n";
        writer.out() << writer.indent_ << "_Math_forceMove(" << writer.inputExpr(block, B::PositionKey) << ", "
                     << writer.inputExpr(block, B::VelocityKey) << ", " << fs << ", " << vs << ", ";
        if (drag) {
            writer.out() << PropOrInput<float>{writer, block.dragProp(), block, B::DragKey};
        } else {
            writer.out() << "0.0";
        }
        // Position comes before velocity here, the reverse of their declarations. Both have the
        // same type, so swapping them would raise no shader error.
        writer.out() << ", " << stepTime(writer.section_) << ", " << p << ", " << v << ");\n";
        writer.setOutputName(block, B::NewVelocityKey, v);
        writer.setOutputName(block, B::MovedPositionKey, p);
    }
};

// The unnamed sub-step is ignored: both outputs come from the one call.
template <>
void EmitterExportWriter::writeBlock(const BlockFuncForceMove<glm::vec3>& block, unsigned int)
{
    OfTypes<BlockFuncForceMove>::write(*this, block, "vec3");
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncForceMove<glm::vec2>& block, unsigned int)
{
    OfTypes<BlockFuncForceMove>::write(*this, block, "vec2");
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncLerp<glm::vec3>& block, unsigned int)
{
    OfTypes<BlockFuncLerp>::write(*this, block, "vec3");
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncLerp<glm::vec2>& block, unsigned int)
{
    OfTypes<BlockFuncLerp>::write(*this, block, "vec2");
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncLerp<float>& block, unsigned int)
{
    OfTypes<BlockFuncLerp>::write(*this, block, "float");
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncDirection<glm::vec3>& block, unsigned int)
{
    OfTypes<BlockFuncDirection>::write(*this, block, "vec3");
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncDirection<glm::vec2>& block, unsigned int)
{
    OfTypes<BlockFuncDirection>::write(*this, block, "vec2");
}

// True adds the z output, which a vec3 source has.
template <>
void EmitterExportWriter::writeBlock(const BlockFuncSplitVec<glm::vec3>& block, unsigned int)
{
    OfTypes<BlockFuncSplitVec>::write(*this, block, true);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncSplitVec<glm::vec2>& block, unsigned int)
{
    OfTypes<BlockFuncSplitVec>::write(*this, block, false);
}

} // namespace Plm::GPU33

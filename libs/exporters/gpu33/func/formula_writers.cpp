// The GLSL of the function blocks that compute their outputs in a few statements: the formulas
// (angles and vectors, move, conversions, 2D transform, distributions, random values), the
// rotation helpers, the 3D transform chain, noise and expressions. Each declares locals of the
// current section and passes them on by name; none writes anything in the layout pass except the
// noise block, which needs the system time.
#include "exporters/gpu33/expression_converter.h"
#include "exporters/gpu33/func/step_time.h"
#include "exporters/gpu33/glsl_literals.h"
#include "exporters/gpu33/writer/effect_source_builder.h"
#include "exporters/gpu33/writer/emitter_export_writer.h"
#include "exporters/gpu33/writer/prop_or_input.h"

#include "particle_layout_model/blocks/func/block_func_axis_from_rotation.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/func/block_func_rot2vec.h"
#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"
#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"
#include "particle_layout_model/blocks/func/block_func_transform.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/blocks/func/block_func_vec2rot.h"
#include "particle_layout_model/export/expression_type_conversion.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace Plm::GPU33 {

namespace {

// The text of a property that the block offers through its value and external flag: the linked
// output's expression when it is external, else the literal of the value.
template <typename T>
std::string operand(const EmitterExportWriter& writer, const Block& block, bool external, const T& value,
                    int32_t connectorKey)
{
    if (external) {
        return writer.inputExpr(block, connectorKey);
    }
    std::ostringstream out;
    out << Literal<T>{value};
    return out.str();
}

template <typename T>
std::string text(const PropOrInput<T>& item)
{
    std::ostringstream out;
    out << item;
    return out.str();
}

const char* expressionTypeName(Ps::ExpressionValueType type)
{
    switch (type) {
    case Ps::ExpressionValueType::Vec2:
        return "vec2";
    case Ps::ExpressionValueType::Vec3:
        return "vec3";
    case Ps::ExpressionValueType::Quat:
        return "vec4";
    default:
        return "float";
    }
}

} // namespace

template <>
void EmitterExportWriter::writeBlock(const BlockFuncVec2Rot& block, unsigned int)
{
    if (section_ == Section::Layout) {
        return;
    }
    using B = BlockFuncVec2Rot;
    const std::string n = localNames_.uniqueName("r2v");
    const std::string v = operand(*this, block, block.isInputExternal(), block.input(), B::InputKey);
    // 0 for the zero vector and vectors of subnormal components, where atan is undefined.
    out() << indent_ << "float " << n << " = _Math_angleOfVector(" << v << ");\n";
    setOutputName(block, B::OutputKey, n);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncRot2Vec& block, unsigned int)
{
    if (section_ == Section::Layout) {
        return;
    }
    using B = BlockFuncRot2Vec;
    const std::string n = localNames_.uniqueName("r2v");
    const std::string angle = operand(*this, block, block.isAngleExternal(), block.angle(), B::AngleKey);
    const std::string length = operand(*this, block, block.isLengthExternal(), block.length(), B::LengthKey);
    out() << indent_ << "vec2 " << n << " = vec2(" << length << " * cos(_Math_deg2rad(" << angle << ")), " << length
          << " * sin(_Math_deg2rad(" << angle << ")));\n";
    setOutputName(block, B::OutputKey, n);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncMove& block, unsigned int)
{
    if (section_ == Section::Layout) {
        return;
    }
    using B = BlockFuncMove;
    // The speed has the block's value type; a speed of another type has only its link to offer.
    const auto speed = [&](const auto& zero) {
        using T = std::decay_t<decltype(zero)>;
        const PropBaseTyped<T>* prop = block.speedProp<T>();
        return prop ? text(PropOrInput<T>{*this, *prop, block, B::SpeedKey}) : inputExpr(block, B::SpeedKey);
    };
    const char* type = "float";
    std::string speedText;
    switch (block.type()) {
    case EnumConnectorType::Vec2:
        type = "vec2";
        speedText = speed(glm::vec2(0.0f));
        break;
    case EnumConnectorType::Vec3:
        type = "vec3";
        speedText = speed(glm::vec3(0.0f));
        break;
    default:
        speedText = speed(0.0f);
        break;
    }
    const std::string n = localNames_.uniqueName("move_");
    out() << indent_ << type << " " << n << " = " << inputExpr(block, B::InputKey) << " + " << speedText << " * "
          << stepTime(section_) << ";\n";
    setOutputName(block, B::OutputKey, n);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncConv2to3& block, unsigned int)
{
    if (section_ == Section::Layout) {
        return;
    }
    using B = BlockFuncConv2to3;
    const std::string n = localNames_.uniqueName("conv3d_");
    out() << indent_ << "vec3 " << n << " = vec3(" << inputExpr(block, B::InputKey) << ", "
          << operand(*this, block, block.isZExternal(), block.z(), B::ZKey) << ");\n";
    setOutputName(block, B::OutputKey, n);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncTransform& block, unsigned int)
{
    if (section_ == Section::Layout) {
        return;
    }
    using B = BlockFuncTransform;
    // The placement is never linked (the block has no connectors for it): the matrix the runtime
    // applies, computed here as for the runtime, an inverse without scale the zero matrix.
    const glm::mat3 matrix = block.matrix();
    const auto column = [&matrix](int i) {
        const glm::vec2 c(matrix[i]);
        return glm::vec2(std::isfinite(c.x) ? c.x : 0.0f, std::isfinite(c.y) ? c.y : 0.0f);
    };
    const std::string n = localNames_.uniqueName("trn");
    out() << indent_ << "vec2 " << n << " = _Math_affine2(" << Literal<glm::vec2>{column(0)} << ", "
          << Literal<glm::vec2>{column(1)} << ", " << Literal<glm::vec2>{column(2)} << ", "
          << inputExpr(block, B::InputKey) << ");\n";
    setOutputName(block, B::OutputKey, n);
}

template <>
struct EmitterExportWriter::OfTypes<BlockFuncDistrib> {
    template <typename T>
    static void write(EmitterExportWriter& writer, const BlockFuncDistrib<T>& block, const char* type)
    {
        if (writer.section_ == Section::Layout) {
            return;
        }
        const std::string n = writer.localNames_.uniqueName("value");
        const unsigned int count = block.numComponents();
        writer.out() << writer.indent_ << type << " " << n << " = ";
        if (count > 1) {
            writer.out() << type << "(";
        }
        for (unsigned int i = 0; i < count; ++i) {
            writer.out() << (i > 0 ? ", " : "")
                         << PropOrInput<float>{writer, block.component(i), block, static_cast<int32_t>(i) + 1};
        }
        writer.out() << (count > 1 ? ");\n" : ";\n");
        writer.setOutputName(block, BlockFuncDistrib<T>::OutputKey, n);
    }
};

template <>
void EmitterExportWriter::writeBlock(const BlockFuncDistrib<glm::vec3>& block, unsigned int)
{
    OfTypes<BlockFuncDistrib>::write(*this, block, "vec3");
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncDistrib<glm::vec2>& block, unsigned int)
{
    OfTypes<BlockFuncDistrib>::write(*this, block, "vec2");
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncDistrib<float>& block, unsigned int)
{
    OfTypes<BlockFuncDistrib>::write(*this, block, "float");
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncAxisFromRotation& block, unsigned int)
{
    if (section_ == Section::Layout) {
        return;
    }
    using B = BlockFuncAxisFromRotation;
    const std::string n = localNames_.uniqueName("axes");
    const std::string x = localNames_.uniqueName(n + "_x");
    const std::string y = localNames_.uniqueName(n + "_y");
    const std::string z = localNames_.uniqueName(n + "_z");
    out() << indent_ << "vec3 " << x << ", " << y << ", " << z << ";\n";
    out() << indent_ << "_Math_quat2axes(" << x << ", " << y << ", " << z << ", " << inputExpr(block, B::InputKey)
          << ");\n";
    setOutputName(block, B::FirstOutputKey, x);
    setOutputName(block, B::FirstOutputKey + 1, y);
    setOutputName(block, B::FirstOutputKey + 2, z);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncRotationFromAxes& block, unsigned int)
{
    if (section_ == Section::Layout) {
        return;
    }
    using B = BlockFuncRotationFromAxes;
    // Per type: which of x, y, z (0, 1, 2) take the first, second and third axis, and whether
    // the operands of the cross products are swapped (the odd permutations).
    struct Order {
        int first;
        int second;
        int third;
        bool swapped;
    };
    static constexpr Order Orders[] = {
        {0, 1, 2, false}, {0, 2, 1, true}, {1, 0, 2, true}, {1, 2, 0, false}, {2, 0, 1, false}, {2, 1, 0, true},
    };
    const auto type = static_cast<size_t>(block.type());
    const Order& order = Orders[type < std::size(Orders) ? type : 0];
    const std::string r = localNames_.uniqueName("rotaxes");
    const std::string axes[] = {localNames_.uniqueName(r + "_x"), localNames_.uniqueName(r + "_y"),
                                localNames_.uniqueName(r + "_z")};
    writeAxesToQuat(out(), PropOrInput<glm::vec3>{*this, block.firstAxisProp(), block, B::FirstAxisKey},
                    PropOrInput<glm::vec3>{*this, block.secondAxisProp(), block, B::SecondAxisKey}, r, axes[0], axes[1],
                    axes[2], axes[order.first], axes[order.second], axes[order.third], order.swapped);
    setOutputName(block, B::OutputKey, r);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncRotationAxis& block, unsigned int)
{
    if (section_ == Section::Layout) {
        return;
    }
    using B = BlockFuncRotationAxis;
    // No rotation about an axis without length.
    const std::string n = localNames_.uniqueName("rotaxis");
    out() << indent_ << "vec4 " << n << " = _Math_axisAngle("
          << operand(*this, block, block.isAxisExternal(), block.axis(), B::AxisKey) << ", "
          << operand(*this, block, block.isAngleExternal(), block.angle(), B::AngleKey) << ");\n";
    setOutputName(block, B::OutputKey, n);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncRandom& block, unsigned int)
{
    if (section_ == Section::Layout) {
        return;
    }
    using B = BlockFuncRandom;
    const std::string n = localNames_.uniqueName("rnd_");
    const std::string start = text(PropOrInput<float>{*this, block.startProp(), block, B::StartKey});
    const std::string end = text(PropOrInput<float>{*this, block.endProp(), block, B::EndKey});
    out() << indent_ << "float " << n << " = " << start << " + RandomTauss88_genFloat() * (" << end << " - " << start
          << ");\n";
    setOutputName(block, B::OutputKey, n);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncRandomVec& block, unsigned int)
{
    if (section_ == Section::Layout) {
        return;
    }
    using B = BlockFuncRandomVec;
    const std::string n = localNames_.uniqueName("randvec_");
    const std::string radius = operand(*this, block, block.isRadiusExternal(), block.radius(), B::RadiusKey);
    // The output connector's type: any stored type but the 2D one is 3D.
    if (block.is3d()) {
        out() << indent_ << "vec3 " << n << " = _Math_randv3(" << radius << ");\n";
    } else {
        out() << indent_ << "vec2 " << n << " = _Math_randv2(" << radius << ");\n";
    }
    setOutputName(block, B::OutputKey, n);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncTransform3& block, unsigned int subStep)
{
    using B = BlockFuncTransform3;
    if (section_ == Section::Layout) {
        return;
    }
    // The whole chain is written at its first step. A chain without steps has none: its start
    // values pass through at the position store, which the compile then lists.
    const unsigned int writtenAt = block.numOpers() == 0 ? B::PositionStoreOperation : B::FirstStepOperation;
    if (subStep != writtenAt) {
        return;
    }
    const std::string n = localNames_.uniqueName("trn3");
    std::string position = text(PropOrInput<glm::vec3>{*this, block.startPosProp(), block, B::StartPosKey});
    std::string rotation = text(PropOrInput<glm::quat>{*this, block.startRotProp(), block, B::StartRotKey});
    for (unsigned int i = 0; i < block.numOpers(); ++i) {
        const std::string o = localNames_.uniqueName(n + "op" + std::to_string(i));
        const int32_t key = B::FirstOperKey + static_cast<int32_t>(i);
        if (block.isShiftOper(i)) {
            // A shift in the rotated frame, added to the position so far, with the rotation as
            // it stands (unit or not), as the runtime computes it.
            out() << indent_ << "vec3 " << o << " = _Math_transfer(" << position << ", " << rotation << ", "
                  << PropOrInput<glm::vec3>{*this, block.operShiftProp(i), block, key} << ");\n";
            position = o;
        } else {
            out() << indent_ << "vec4 " << o << " = _Math_mulq(" << rotation << ", "
                  << PropOrInput<glm::quat>{*this, block.operRotationProp(i), block, key} << ");\n";
            rotation = o;
        }
    }
    setOutputName(block, B::PositionKey, position);
    setOutputName(block, B::RotationKey, rotation);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncNoise& block, unsigned int)
{
    using B = BlockFuncNoise;
    if (section_ == Section::Layout) {
        builder_->markUsesSystemTime();
        return;
    }
    const std::string n = localNames_.uniqueName("noise");
    const std::string a = localNames_.uniqueName(n + "_a");
    const std::string moved = localNames_.uniqueName(n + "_m");
    const std::string time = systemTimeVar(out(), section_ == Section::Init);
    const std::string position = inputExpr(block, B::InputKey);
    // The position moves through the noise field with the animation velocity, scaled by the
    // smoothness; the texel is mapped from [0, 1] to [low, high] per component.
    out() << indent_ << "vec3 " << moved << " = " << position << " + " << vec3Literal(block.animation()) << " * "
          << time << ";\n";
    out() << indent_ << "vec3 " << a << " = " << moved << " / "
          << operand(*this, block, block.isSmoothnessExternal(), block.smoothness(), B::SmoothnessKey) << ";\n";
    const glm::vec3 range = block.outputHigh() - block.outputLow();
    out() << indent_ << "vec3 " << n << " = (texture(uniTurbulenceTexture, " << a << ").xyz * " << vec3Literal(range)
          << " + " << vec3Literal(block.outputLow()) << ") * "
          << operand(*this, block, block.isOutputScaleExternal(), block.outputScale(), B::OutputScaleKey) << ";\n";
    // Added to the animated position, as the runtime adds it.
    if (block.additive()) {
        out() << indent_ << n << " += " << moved << ";\n";
    }
    setOutputName(block, B::OutputKey, n);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncExpression& block, unsigned int)
{
    if (section_ == Section::Layout) {
        return;
    }
    std::vector<ExprInput> inputs;
    inputs.reserve(block.numInputs() + 2);
    for (unsigned int j = 0; j < block.numInputs(); ++j) {
        inputs.push_back({block.inputName(j), connectorTypeToExprType(block.inputType(j)),
                          inputExpr(block, static_cast<int32_t>(j) + 1)});
    }
    // The frame's time step, which the formulas name "dt" (as the compiler's check and the other
    // targets do): the step of the update, nothing elsewhere.
    const std::string step = section_ == Section::Update ? "_dt" : "0.0";
    inputs.push_back({"_dt", Ps::ExpressionValueType::Float, step});
    inputs.push_back({"dt", Ps::ExpressionValueType::Float, step});
    const auto converted = ExpressionConverter::convert(block.expression(), inputs);
    if (!converted) {
        // The compiler's check refuses such a block; its readers read "_export_error".
        return;
    }
    const std::string e = localNames_.uniqueName("expr_");
    out() << indent_ << expressionTypeName(converted->first) << " " << e << " = " << converted->second << ";\n";
    setOutputName(block, BlockFuncExpression::OutputKey, e);
}

} // namespace Plm::GPU33

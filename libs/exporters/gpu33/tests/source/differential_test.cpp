// One model effect run by both simulations: written as the CPU runtime's binary description and as
// the GPU33 effect source, stepped with the same frames, the quads each builds agree in number,
// place and size. The effects draw no random numbers: their one generator shoots the particles
// evenly, each into the slot of its turn, so the GPU's slots hold the particles in the order the
// CPU's list of live particles holds them, reversed.
#include "exporters/gpu33/tests/gpu33_effects.h"
#include "exporters/gpu33/tests/source/func_effects.h"
#include "exporters/gpu33/tests/source/particle_words.h"
#include "exporters/gpu33/tests/source/sample_effects.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/testing/export_kinds.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/mem_managed_registry_shell.h"
#include "particle_system/mem_managed_system_inst_shell.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/mesh.h"
#include "particle_system/system.h"
#include "particle_system/system_inst.h"

#include "serializer/saver_bin_flex.h"

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/source/stage_texts.h"
#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"
#include "gpu33/v1.0/runtime/renderer/testing/gpu_context.h"

#include "gl/helpers/material.h"
#include "gl/testing/gl_test.h"
#include "gl/testing/readback.h"

#include "utils/curves/plot.h"

#include <GL/glew.h>

#include <glm/ext/quaternion_float.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>

namespace {

using namespace Plm;
using Gpu33Test::add;

const glm::vec3 Origin(0.0f);
const glm::quat Identity(1.0f, 0.0f, 0.0f, 0.0f);
// The camera of both: it looks down -z with y up.
const glm::vec3 ViewDirection(0.0f, 0.0f, -1.0f);
const glm::vec3 Up(0.0f, 1.0f, 0.0f);
const glm::vec3 Right(1.0f, 0.0f, 0.0f);

// Slots of the emitter, and the share of them shot a second: one particle every 1/32 s.
constexpr uint32_t Capacity = 64;
constexpr float RatePercent = 50.0f;
// Frames of a length no shot time falls on: 50 particles, none shot within 0.02 s of the end.
constexpr float FrameTime = 0.0173f;
constexpr int Frames = 90;
constexpr uint32_t Shots = 50;
// Both compute in single precision, in their own order.
constexpr float Tolerance = 1e-4f;

// What one particle draws: the middle of its quad and the lengths of its sides.
struct Quad {
    glm::vec3 centre{0.0f};
    glm::vec2 size{0.0f};
};

std::ostream& operator<<(std::ostream& out, const Quad& quad)
{
    return out << "centre (" << quad.centre.x << ", " << quad.centre.y << ", " << quad.centre.z << "), size ("
               << quad.size.x << ", " << quad.size.y << ")";
}

// One emitter at the origin, shot evenly, drawn as quads of "white.png", never ending within the
// run. The row's blocks place and size its quads.
struct Emitted {
    Emitter& emitter;
    BlockParamLifetime& age;
    BlockPositioner& positioner;
    BlockConstructQuads& quad;
};

Emitted shotEmitter(PlmTest::EffectBuilder& builder)
{
    builder.effect().setSortingOverride(SystemSorting::None);
    Emitter& emitter = builder.addEmitter(true, "shot");
    emitter.setMaxNumParticles(Capacity);
    auto& periodic = add<BlockGenEvenPeriodic>(emitter);
    periodic.setFixedRate(RatePercent);
    periodic.setBurst(1.0f);
    periodic.setStartPhase(1.0f);
    BlockPositioner& positioner = add(emitter, BlockPositioner::create());
    auto& age = add<BlockParamLifetime>(emitter);
    BlockConstructQuads& quad = add(emitter, BlockConstructQuads::create());
    quad.setTexture(std::string("white.png"));
    quad.setSize(0.1f);
    return {emitter, age, positioner, quad};
}

// Thrown at (1.5, 2, 0), pulled down, dragged towards a wind along x; their quads turned by 30
// degrees about their middles.
void forces(PlmTest::EffectBuilder& builder)
{
    const Emitted e = shotEmitter(builder);
    auto& position = add<BlockParamPosition>(e.emitter);
    position.setInitExternal(false);
    auto& velocity = add<BlockParamVelocity>(e.emitter);
    velocity.setInitExternal(false);
    velocity.setInit(glm::vec3(1.5f, 2.0f, 0.0f));
    using Move = BlockFuncForceMove<glm::vec3>;
    auto& move = add<Move>(e.emitter);
    move.setForce(0, glm::vec3(0.0f, -3.0f, 0.0f));
    move.setNumVels(1u);
    move.setVel(0, glm::vec3(0.5f, 0.0f, 0.0f));
    move.setDrag(0.4f);
    e.emitter.connectBlocks(position, BlockParamUser::OutputKey, move, Move::PositionKey);
    e.emitter.connectBlocks(velocity, BlockParamUser::OutputKey, move, Move::VelocityKey);
    auto& positionUpdater = add(e.emitter, std::make_unique<BlockParamUserUpdater>(position));
    auto& velocityUpdater = add(e.emitter, std::make_unique<BlockParamUserUpdater>(velocity));
    e.emitter.connectBlocks(move, Move::MovedPositionKey, positionUpdater, BlockParamUserUpdater::InputKey);
    e.emitter.connectBlocks(move, Move::NewVelocityKey, velocityUpdater, BlockParamUserUpdater::InputKey);
    e.emitter.connectBlocks(position, BlockParamUser::OutputKey, e.positioner, BlockPositioner::PositionKey);
    e.quad.setFacedRotation(30.0f);
}

// Placed and sized by curves of the particle's age.
void curves(PlmTest::EffectBuilder& builder)
{
    const Emitted e = shotEmitter(builder);
    Plot bent;
    bent.addKey(PlotKeySmooth(0.0f, 0.0f));
    bent.addKey(PlotKeySmooth(1.0f, 1.0f), PlotSegment::bezier({0.6f, 0.8f}, 0.3f, {-0.6f, -0.8f}, 0.3f));
    auto& place = Gpu33Test::addCurves(e.emitter, {Gpu33Test::linearCurve({{0.0f, -1.0f}, {2.0f, 1.0f}}), bent,
                                                   Gpu33Test::linearCurve({{0.0f, 0.5f}, {1.0f, -0.5f}}, true, true)});
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, place, BlockFuncCurves::InputKey);
    e.emitter.connectBlocks(place, BlockFuncCurves::OutputKey, e.positioner, BlockPositioner::PositionKey);
    auto& size = Gpu33Test::addCurves(e.emitter, {Gpu33Test::linearCurve({{0.0f, 0.02f}, {0.5f, 0.2f}, {2.0f, 0.1f}})});
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, size, BlockFuncCurves::InputKey);
    e.quad.setSizeExternal(true);
    e.emitter.connectBlocks(size, BlockFuncCurves::OutputKey, e.quad, BlockConstructQuads::SizeKey);
}

// Along a bent path by their age, their quads hung from a corner.
void path(PlmTest::EffectBuilder& builder)
{
    const Emitted e = shotEmitter(builder);
    auto& along = add<BlockFuncPath>(e.emitter);
    Path<glm::vec2> bend;
    bend.pushBackLinear({false, glm::vec2(-1.0f, -1.0f)});
    bend.pushBackLinear({false, glm::vec2(0.5f, -0.5f)});
    bend.pushBackLinear({false, glm::vec2(1.0f, 1.0f)});
    along.setPath(bend);
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, along, BlockFuncPath::PositionKey);
    auto& spatial = add<BlockFuncConv2to3>(e.emitter);
    e.emitter.connectBlocks(along, BlockFuncPath::PointKey, spatial, BlockFuncConv2to3::InputKey);
    e.emitter.connectBlocks(spatial, BlockFuncConv2to3::OutputKey, e.positioner, BlockPositioner::PositionKey);
    e.quad.setOrigin(glm::vec2(0.0f, 0.0f));
}

// Rectangles twice as wide as high, hung from a point of their lower edge, moving along x.
void rectangles(PlmTest::EffectBuilder& builder)
{
    const Emitted e = shotEmitter(builder);
    using T = EnumConnectorType;
    auto& place = add(e.emitter, PlmTest::expressionBlock("vec3(a, 0.5, 0)", {{"a", T::Float}}));
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, place, 1);
    e.emitter.connectBlocks(place, BlockFuncExpression::OutputKey, e.positioner, BlockPositioner::PositionKey);
    e.quad.setSizeType(BlockConstructQuads::EnumSizeType::Rect);
    e.quad.setRectSize(glm::vec2(0.2f, 0.1f));
    e.quad.setOrigin(glm::vec2(0.25f, 0.0f));
}

// Placed and sized by formulas of the particle's age.
void expressions(PlmTest::EffectBuilder& builder)
{
    const Emitted e = shotEmitter(builder);
    using T = EnumConnectorType;
    auto& place = add(e.emitter, PlmTest::expressionBlock("vec3(a - 0.5, a * a, -a)", {{"a", T::Float}}));
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, place, 1);
    e.emitter.connectBlocks(place, BlockFuncExpression::OutputKey, e.positioner, BlockPositioner::PositionKey);
    auto& size = add(e.emitter, PlmTest::expressionBlock("0.05 + abs(a - 1) * 0.1", {{"a", T::Float}}));
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, size, 1);
    e.quad.setSizeExternal(true);
    e.emitter.connectBlocks(size, BlockFuncExpression::OutputKey, e.quad, BlockConstructQuads::SizeKey);
}

// Quads that grow with the effect's time, which the constructor reads when it builds them.
void timedQuads(PlmTest::EffectBuilder& builder)
{
    const Emitted e = shotEmitter(builder);
    using T = EnumConnectorType;
    auto& place = add(e.emitter, PlmTest::expressionBlock("vec3(a, 0, 0)", {{"a", T::Float}}));
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, place, 1);
    e.emitter.connectBlocks(place, BlockFuncExpression::OutputKey, e.positioner, BlockPositioner::PositionKey);
    auto& size = add(e.emitter, PlmTest::expressionBlock("0.05 + t * 0.1", {{"t", T::Float}}));
    e.emitter.connectBlocks(add<BlockGlobSystemTime>(e.emitter), BlockGlobSystemTime::OutputKey, size, 1);
    e.quad.setSizeExternal(true);
    e.emitter.connectBlocks(size, BlockFuncExpression::OutputKey, e.quad, BlockConstructQuads::SizeKey);
}

struct Row {
    const char* name;
    void (*make)(PlmTest::EffectBuilder&);
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// The quads the CPU runtime builds for the camera, in the order of its list of live particles.
std::vector<Quad> cpuQuads(Ps::SystemInst& inst)
{
    inst.buildGeometry(ViewDirection, Up, Right);
    const Ps::Mesh& mesh = *inst.mesh(0);
    const auto corner = [&mesh](uint32_t vertex) {
        glm::vec3 p;
        std::memcpy(&p, mesh.vertex(vertex), sizeof(p));
        return p;
    };
    std::vector<Quad> quads;
    // Corners: origin side low, origin side high, far side high, far side low.
    for (uint32_t v = 0; v + 4 <= mesh.vertexCount(); v += 4) {
        const glm::vec3 a = corner(v);
        const glm::vec3 b = corner(v + 1);
        const glm::vec3 c = corner(v + 2);
        const glm::vec3 d = corner(v + 3);
        quads.push_back({(a + b + c + d) * 0.25f, {glm::length(d - a), glm::length(b - a)}});
    }
    return quads;
}

// The render stage of a GPU33 effect as a program that captures each vertex's clip position (and a
// point sprite's size), for the camera above with the identity projection: clip space is the scene.
class RenderCapture {
public:
    explicit RenderCapture(const ::GPU33::EffectModel& model)
        : pointSprites_(model.pointSprites())
    {
        const std::string header = model.context()->versionHeader();
        const std::string vertex = ::GPU33::stageText(header, ::GPU33::Stage::RenderVertex, model.source().text());
        const std::string fragment = header + "\nout vec4 captured;\nvoid main()\n{\n    captured = vec4(1.0);\n}\n";
        std::vector<std::string> varyings{"gl_Position"};
        if (pointSprites_) {
            varyings.emplace_back("gl_PointSize");
        }
        const gl::helpers::ErrorResult built = material_.build(vertex, "", fragment, varyings);
        if (built.failed) {
            ADD_FAILURE() << built.message;
        }
        material_.setRasterizerDiscard(true);
    }

    // The vertices of every particle slot from the instance's latest data: position and, for point
    // sprites, size.
    std::vector<glm::vec4> vertices(::GPU33::EffectInst& effect, uint32_t count)
    {
        ::GPU33::Context& context = *::GPU33::Testing::sharedGpuContext();
        // A window 2 high: a point sprite's size in pixels is its size in the scene.
        context.setCamera(glm::vec3(0.0f, 0.0f, 5.0f), ViewDirection, Up, Right, glm::mat4(1.0f), 2, 2);
        context.bindContextBlock();
        const uint32_t program = material_.program();
        const GLuint block = glGetUniformBlockIndex(program, ::GPU33::hashedName("ContextBlock").c_str());
        if (block != GL_INVALID_INDEX) {
            glUniformBlockBinding(program, block, context.contextBlockBinding());
        }
        const size_t Floats = pointSprites_ ? 5 : 4;
        const GLuint buffer = gl::testing::makeCaptureBuffer(count * Floats * sizeof(float));
        const GLuint feedback = gl::testing::makeTransformFeedback(buffer);
        GLuint vertexArray = 0;
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        material_.bindTransformFeedback(feedback, GL_POINTS);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, effect.latestDataImage());
        const auto uniform = [this](const char* name) {
            return material_.uniformLocation(::GPU33::hashedName(name).c_str());
        };
        glUniform1i(uniform("uniParticlesDataImage"), 0);
        glUniformMatrix4fv(uniform("uniModelMatrix"), 1, GL_FALSE, glm::value_ptr(glm::mat4(1.0f)));
        glUniform1f(uniform("uniColorMultiplier"), 1.0f);
        glUniform1f(uniform("uniSystemTime"), effect.systemTime());
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
        material_.unbindTransformFeedback();
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindVertexArray(0);
        const std::vector<float> floats = gl::testing::readBufferFloats(buffer, count * Floats);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteTransformFeedbacks(1, &feedback);
        glDeleteBuffers(1, &buffer);
        std::vector<glm::vec4> result;
        for (size_t i = 0; i < count; ++i) {
            const float* v = floats.data() + i * Floats;
            result.emplace_back(v[0] / v[3], v[1] / v[3], v[2] / v[3], pointSprites_ ? v[4] : 0.0f);
        }
        return result;
    }

private:
    bool pointSprites_;
    gl::helpers::Material material_;
};

// The quads the GPU33 renderer draws for the camera, live slots in slot order.
std::vector<Quad> gpuQuads(::GPU33::EffectInst& effect)
{
    const ::GPU33::EffectModel& model = effect.model();
    const auto capacity = static_cast<uint32_t>(model.emitter(0).capacity());
    const uint32_t perParticle =
        model.pointSprites() ? 1u : static_cast<uint32_t>(model.emitter(0).verticesPerParticle());
    RenderCapture capture(model);
    const std::vector<glm::vec4> vertices = capture.vertices(effect, capacity * perParticle);
    const std::vector<uint32_t> flags = Gpu33Test::attributeWords(effect, 0, "flags");
    std::vector<Quad> quads;
    for (uint32_t slot = 0; slot < capacity; ++slot) {
        if ((flags[slot] & 3u) != 2u) {
            continue;
        }
        const glm::vec4* v = vertices.data() + size_t{slot} * perParticle;
        if (model.pointSprites()) {
            quads.push_back({glm::vec3(v[0]), glm::vec2(v[0].w)});
            continue;
        }
        // Vertices: top-left twice, bottom-left, top-right, bottom-right twice.
        const glm::vec3 topLeft(v[0]);
        const glm::vec3 bottomLeft(v[2]);
        const glm::vec3 topRight(v[3]);
        const glm::vec3 bottomRight(v[4]);
        quads.push_back({(topLeft + bottomRight) * 0.5f,
                         {glm::length(topRight - topLeft), glm::length(topLeft - bottomLeft)}});
    }
    return quads;
}

class CpuGpuDifferential : public gl::testing::GlTest, public testing::WithParamInterface<Row> {
protected:
    void TearDown() override
    {
        ::GPU33::Testing::resetGlState();
        GlTest::TearDown();
    }
};

TEST_P(CpuGpuDifferential, BothDrawTheSameQuads)
{
    PlmTest::EffectBuilder builder;
    GetParam().make(builder);
    Plm::System& effect = builder.effect();

    // The CPU runtime, from the binary description.
    const auto writer = Plm::PSBin::SystemExportWriter::create(effect);
    ASSERT_TRUE(writer->canExport());
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    writer->write(saver, boost::none);
    const std::vector<uint8_t> bytes = saver.bytes();
    const Ps::MemManagedRegistryShell registry;
    const Ps::MemManagedSystemShell system(bytes.data(), static_cast<uint32_t>(bytes.size()), registry.registry());
    const Ps::MemManagedSystemInstShell cpu(system.system(), Origin, Identity);

    // The GPU33 renderer, from the effect source as the preview writes it.
    const std::string text = Gpu33Test::effectSource(effect, false, true);
    const std::shared_ptr<::GPU33::EffectSource> source = ::GPU33::EffectSource::fromText(text);
    ASSERT_TRUE(source) << text;
    ::GPU33::EffectModel::Created created = ::GPU33::EffectModel::create(::GPU33::Testing::sharedGpuContext(), source);
    ASSERT_TRUE(created.model) << created.error;
    ASSERT_EQ(created.model->desc().sortingMode, 0u);
    ::GPU33::EffectInst gpu(created.model);
    gpu.restart(Origin, Identity, glm::vec3(0.0f));

    for (int frame = 0; frame < Frames; ++frame) {
        cpu.instance()->update(Origin, Identity, FrameTime);
        ::GPU33::Testing::sharedGpuContext()->bindTurbulenceTexture();
        gpu.update(FrameTime, Origin, Identity);
    }
    EXPECT_NEAR(gpu.systemTime(), cpu.instance()->time(), 1e-5f);

    std::vector<Quad> onCpu = cpuQuads(*cpu.instance());
    // The CPU's list holds the newest first.
    std::reverse(onCpu.begin(), onCpu.end());
    const std::vector<Quad> onGpu = gpuQuads(gpu);
    EXPECT_EQ(cpu.instance()->rootEmitterInst(0)->aliveCount(), Shots);
    ASSERT_EQ(onGpu.size(), onCpu.size());
    for (size_t i = 0; i < onCpu.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "particle " << i << ": CPU " << onCpu[i] << ", GPU " << onGpu[i]);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(onGpu[i].centre[c], onCpu[i].centre[c], Tolerance) << "centre " << c;
        }
        for (int c = 0; c < 2; ++c) {
            EXPECT_NEAR(onGpu[i].size[c], onCpu[i].size[c], Tolerance) << "size " << c;
        }
    }
}

const Row Rows[] = {
    {"forces", forces},
    {"curves", curves},
    {"path", path},
    {"rectangles", rectangles},
    {"expressions", expressions},
    {"timed", timedQuads},
};

INSTANTIATE_TEST_SUITE_P(Effects, CpuGpuDifferential, testing::ValuesIn(Rows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace

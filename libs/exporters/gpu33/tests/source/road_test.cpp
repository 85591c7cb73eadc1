// The whole GPU33 road as the preview drives it: a model effect compiled for the target, its source
// written minified and not cleaned, read back, built into a model on Mesa (Xvfb, xcb) and run by an
// instance that is restarted, updated, transformed and rendered into an off-screen target, in every
// sorting mode the exporter writes.
#include "exporters/gpu33/testing/gpu33_effects.h"
#include "exporters/gpu33/testing/particle_words.h"
#include "exporters/gpu33/testing/stage_programs.h"
#include "exporters/gpu33/writer/effect_source_writer.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/effect/system.h"

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/emitter_inst.h"
#include "gpu33/v1.0/runtime/renderer/layer_sort.h"
#include "gpu33/v1.0/runtime/renderer/render_depth_sort.h"
#include "gpu33/v1.0/runtime/renderer/testing/effect_fixture.h"
#include "gpu33/v1.0/runtime/renderer/testing/gpu_context.h"

#include "gl/postprocess/fbo.h"
#include "gl/testing/gl_test.h"
#include "gl/testing/readback.h"

#include <GL/glew.h>

#include <QDir>
#include <QImage>

#include <glm/ext/quaternion_float.hpp>
#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <sstream>
#include <string>

namespace {

using namespace Plm;
using ::GPU33::EffectInst;
using RenderDepthSort = ::GPU33::EffectInst::RenderDepthSort;

const glm::vec3 NoValue{std::nanf(""), std::nanf(""), std::nanf("")};
using Gpu33Test::Identity;
using Gpu33Test::NoRotation;

constexpr int FrameSize = 64;
constexpr float SixtiethOfASecond = 1.0f / 60.0f;
// The key of a slot not drawn.
constexpr uint32_t NotDrawn = 1024;

// How the effect is sorted, and what the exporter makes of it.
struct Sorting {
    const char* name;
    SystemSorting effect;
    ParticlesSorting emitter;
    uint32_t sortingMode;
    // The particle drawn on top where all overlap: the oldest, else the youngest.
    bool oldestOnTop;
};

const Sorting Sortings[] = {
    {"unsorted", SystemSorting::None, ParticlesSorting::None, 0, false},
    {"depth", SystemSorting::DepthCorrect, ParticlesSorting::None, 1, true},
    {"depth_per_emitter", SystemSorting::PerEmitter, ParticlesSorting::DepthCorrect, 4, true},
    {"younger_first", SystemSorting::PerEmitter, ParticlesSorting::YoungerFirst, 5, false},
    {"older_first", SystemSorting::PerEmitter, ParticlesSorting::OlderFirst, 6, true},
};

void PrintTo(const Sorting& sorting, std::ostream* out)
{
    *out << sorting.name;
}

using Gpu33Test::add;

// The emitter's particle dies when its age reaches the limit.
BlockParamLifetime& dieAtAge(Emitter& emitter, float limit)
{
    auto& lifetime = add<BlockParamLifetime>(emitter);
    auto& less = add<BlockTermLess>(emitter);
    emitter.connectBlocks(lifetime, BlockParamLifetime::OutputKey, less, BlockTermLess::LesserKey);
    less.setGreater(limit);
    return lifetime;
}

BlockConstructQuads& addQuad(Emitter& emitter, const std::string& texture)
{
    auto& quad = Gpu33Test::add(emitter, BlockConstructQuads::create());
    quad.setTexture(texture);
    return quad;
}

// One emitter whose quads of one size all overlap the middle of the frame, a little up and to the
// right of the one before: each is born later and farther from the camera (which looks down -z),
// red when born and green after a second, when it dies. The nearest is thus the oldest: depth
// sorting and older-first put it on top, younger-first the youngest.
void overlappingQuads(PlmTest::EffectBuilder& builder, const Sorting& sorting)
{
    builder.effect().setSortingOverride(sorting.effect);
    builder.effect().setBlendingOverride(SystemBlending::Normal);
    builder.effect().setSeedTypeOverride(Ps::EnumSystemSeedType::Fixed);
    builder.effect().setFixedSeedOverride(7u);
    Emitter& emitter = Gpu33Test::addEmitter(builder, "quads");
    emitter.setMaxNumParticles(200);
    emitter.setSorting(sorting.emitter);
    dynamic_cast<BlockGenApproxRate&>(emitter.generatorBlocks().get(0)).setFixedRate(30.0f);

    auto& place = add<BlockFuncLerp<glm::vec3>>(emitter);
    place.fromProp().setExternal(false);
    place.toProp().setExternal(false);
    place.updateConnectors();
    place.setFrom(glm::vec3(-0.2f, -0.2f, 0.8f));
    place.setTo(glm::vec3(0.2f, 0.2f, -0.8f));
    // The system time when the particle was born.
    auto& born = add<BlockParamUserTyped<float>>(emitter);
    born.setName(std::string("born"));
    emitter.connectBlocks(add<BlockGlobSystemTime>(emitter), 0, born, BlockParamUser::InitKey);
    emitter.connectBlocks(born, BlockParamUser::OutputKey, place, BlockFuncLerp<glm::vec3>::InterpKey);
    BlockPositioner& positioner = emitter.positionerBlocks().get(0);
    positioner.positionProp().setExternal(true);
    positioner.updateConnectors();
    emitter.connectBlocks(place, BlockFuncLerp<glm::vec3>::OutputKey, positioner, BlockPositioner::PositionKey);

    const BlockParamLifetime& age = dieAtAge(emitter, 1.0f);
    auto& colour = add<BlockFuncLerp<glm::vec3>>(emitter);
    colour.fromProp().setExternal(false);
    colour.toProp().setExternal(false);
    colour.updateConnectors();
    colour.setFrom(glm::vec3(1.0f, 0.0f, 0.0f));
    colour.setTo(glm::vec3(0.0f, 1.0f, 0.0f));
    emitter.connectBlocks(age, BlockParamLifetime::OutputKey, colour, BlockFuncLerp<glm::vec3>::InterpKey);
    BlockConstructQuads& quad = addQuad(emitter, "white.png");
    quad.setSize(0.5f);
    quad.setColorExternal(true);
    quad.updateConnectors();
    emitter.connectBlocks(colour, BlockFuncLerp<glm::vec3>::OutputKey, quad, BlockConstructQuads::ColorKey);
}

// What one emitter of quads does.
struct EmitterShape {
    uint32_t capacity;
    float rate; // particles a second
    float lifetime;
    float size;
};

Emitter& shapedEmitter(PlmTest::EffectBuilder& builder, const std::string& name, const EmitterShape& shape,
                       ParticlesSorting sorting)
{
    Emitter& emitter = Gpu33Test::addEmitter(builder, name);
    emitter.setMaxNumParticles(shape.capacity);
    emitter.setSorting(sorting);
    dynamic_cast<BlockGenApproxRate&>(emitter.generatorBlocks().get(0)).setFixedRate(shape.rate);
    dieAtAge(emitter, shape.lifetime);
    addQuad(emitter, "white.png").setSize(shape.size);
    return emitter;
}

// Emitters attached to each particle of a parent, one started when the parent particle ends, a
// property of the parent's emitter and a fixed rate of 30 steps a second.
void sortedAttachedEmitters(PlmTest::EffectBuilder& builder, const Sorting& sorting)
{
    builder.effect().setSortingOverride(sorting.effect);
    builder.effect().setFixedFpsOverride(true);
    builder.effect().setFpsOverride(30.0f);
    builder.effect().setSeedTypeOverride(Ps::EnumSystemSeedType::Fixed);
    builder.effect().setFixedSeedOverride(7u);

    // The target sorts no emitter with attached ones by age: the others are sorted.
    const bool byAge = sorting.emitter == ParticlesSorting::OlderFirst
                       || sorting.emitter == ParticlesSorting::YoungerFirst;
    Emitter& follower = shapedEmitter(builder, "follower", {60, 60.0f, 0.3f, 0.05f}, sorting.emitter);
    follower.setStandalone(false);
    Emitter& afterglow = shapedEmitter(builder, "afterglow", {30, 60.0f, 0.5f, 0.1f}, sorting.emitter);
    afterglow.setStandalone(false);
    Emitter& parent = shapedEmitter(builder, "parent", {20, 40.0f, 0.8f, 0.2f},
                                    byAge ? ParticlesSorting::None : sorting.emitter);
    auto& spread = Gpu33Test::add<BlockGlobParamTyped<float>>(parent);
    spread.setName(std::string("spread"));
    spread.setDefaultValue(1.0f);
    auto& reader = Gpu33Test::add<BlockParamUserTyped<float>>(parent);
    reader.setName(std::string("spread seen"));
    parent.connectBlocks(spread, BlockGlobParam::OutputKey, reader, BlockParamUser::InitKey);
    Gpu33Test::attach(parent, follower, false);
    Gpu33Test::attach(parent, afterglow, true);
}

// One emitter of quads at the middle of the frame whose size is the system time: the constructor
// reads it in the render stage.
void timeSizedQuads(PlmTest::EffectBuilder& builder, const Sorting& sorting)
{
    builder.effect().setSortingOverride(sorting.effect);
    builder.effect().setSeedTypeOverride(Ps::EnumSystemSeedType::Fixed);
    builder.effect().setFixedSeedOverride(7u);
    Emitter& emitter = Gpu33Test::addEmitter(builder, "growing");
    emitter.setMaxNumParticles(4);
    emitter.setSorting(sorting.emitter);
    dynamic_cast<BlockGenApproxRate&>(emitter.generatorBlocks().get(0)).setFixedRate(1000.0f);
    dieAtAge(emitter, 100.0f);
    BlockConstructQuads& quad = addQuad(emitter, "white.png");
    quad.setSizeExternal(true);
    emitter.connectBlocks(add<BlockGlobSystemTime>(emitter), BlockGlobSystemTime::OutputKey, quad,
                          BlockConstructQuads::SizeKey);
}

class Gpu33Road : public gl::testing::GlTest, public testing::WithParamInterface<Sorting> {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        white = gl::testing::makeTextureRGBA32F(1, 1, {1, 1, 1, 1});
        glBindTexture(GL_TEXTURE_2D, 0);
        target = std::make_unique<gl::postprocess::FBO>(
            FrameSize, FrameSize, std::vector<gl::postprocess::FBO::ColorFormat>{{GL_RGBA, GL_RGBA8}}, GL_NEAREST,
            GL_UNSIGNED_BYTE, false);
    }
    void TearDown() override
    {
        target.reset();
        glDeleteTextures(1, &white);
        ::GPU33::Testing::resetGlState();
        GlTest::TearDown();
    }

    static std::shared_ptr<::GPU33::Context> gpuContext() { return ::GPU33::Testing::sharedGpuContext(); }

    // The effect from its source as the preview writes it: minified, not cleaned.
    std::unique_ptr<EffectInst> start(Plm::System& effect)
    {
        const auto compiler = Plm::GPU33::SystemExportCompiler::create(effect);
        std::ostringstream out;
        Plm::GPU33::writeEffectSource(out, *compiler, false, true);
        const std::shared_ptr<::GPU33::EffectSource> source = ::GPU33::EffectSource::fromText(out.str());
        if (!source) {
            ADD_FAILURE() << "the reader refuses:\n" << out.str();
            return nullptr;
        }
        ::GPU33::EffectModel::Created created = ::GPU33::EffectModel::create(gpuContext(), source);
        if (!created.model) {
            ADD_FAILURE() << created.error;
            return nullptr;
        }
        EXPECT_EQ(created.model->desc().sortingMode, GetParam().sortingMode);
        auto instance = std::make_unique<EffectInst>(created.model);
        instance->restart(glm::vec3(0.0f), Identity, glm::vec3(0.0f));
        return instance;
    }

    // One frame as the preview makes it: the update (turbulence bound), then camera, transform,
    // texture, context block and the draw into the target cleared to black.
    void frame(EffectInst& effect, float dt = SixtiethOfASecond)
    {
        ::GPU33::Context& context = *gpuContext();
        if (dt > 0.0f) {
            context.bindTurbulenceTexture();
            effect.update(dt, NoValue, NoRotation);
            context.unbindTurbulenceTexture();
        }
        context.setCamera(glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f, 1.0f, 0.0f),
                          glm::vec3(1.0f, 0.0f, 0.0f), glm::mat4(1.0f), FrameSize, FrameSize);
        effect.setTransform(glm::mat4(1.0f));
        // The sorting pass may have bound its own target.
        target->bind();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, white);
        context.bindContextBlock();
        context.beginRender();
        effect.render();
        context.endRender();
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    // The target's pixels, RGBA8, bottom row first.
    std::vector<uint8_t> pixels() const
    {
        return gl::testing::readPixelsRGBA8(target->framebuffer(), FrameSize, FrameSize);
    }

    void savePng(const std::vector<uint8_t>& rgba, const std::string& name) const
    {
        QImage image(rgba.data(), FrameSize, FrameSize, QImage::Format_RGBA8888);
        QDir().mkpath(QStringLiteral(CORVANE_SCREENSHOT_DIR));
        const QString path = QDir(QStringLiteral(CORVANE_SCREENSHOT_DIR)).filePath(QString::fromStdString(name));
        EXPECT_TRUE(image.mirrored().scaled(256, 256).save(path));
    }

    GLuint white = 0;
    std::unique_ptr<gl::postprocess::FBO> target;
};

float asFloat(uint32_t word)
{
    return std::bit_cast<float>(word);
}

// Fails unless the keys the strategy read back are the layers of the particles in the latest data
// image, and its index entries those order in the order of the keys.
void expectKeysOfTheData(EffectInst& effect, const RenderDepthSort& sort)
{
    const std::vector<uint32_t> flags = Gpu33Test::attributeWords(effect, 0, "flags");
    std::vector<float> values(flags.size());
    if (sort.keyKind() == RenderDepthSort::DepthKeys) {
        // The camera looks down -z: the distance along its direction is -z.
        const std::vector<uint32_t> z = Gpu33Test::attributeWords(effect, 0, "Position", 2);
        std::transform(z.begin(), z.end(), values.begin(), [](uint32_t word) { return -asFloat(word); });
    } else {
        const std::vector<uint32_t> ages = Gpu33Test::attributeWords(effect, 0, "Lifetime");
        std::transform(ages.begin(), ages.end(), values.begin(), [](uint32_t word) { return asFloat(word); });
    }
    float lowest = INFINITY;
    float highest = -INFINITY;
    uint32_t live = 0;
    for (size_t slot = 0; slot < flags.size(); ++slot) {
        if (::GPU33::Testing::isLive(flags[slot])) {
            lowest = std::min(lowest, values[slot]);
            highest = std::max(highest, values[slot]);
            ++live;
        }
    }
    ASSERT_GT(live, 5u);
    const float maxAge = effect.model().desc().maxSortingAge;
    std::vector<uint16_t> expected(flags.size(), NotDrawn);
    for (size_t slot = 0; slot < flags.size(); ++slot) {
        if (!::GPU33::Testing::isLive(flags[slot])) {
            EXPECT_EQ(sort.keys()[slot], NotDrawn) << slot;
            continue;
        }
        const float x = sort.keyKind() == RenderDepthSort::DepthKeys
                            ? (values[slot] - lowest) / std::max(highest - lowest, 1e-6f)
                            : values[slot] / maxAge;
        const auto layer = static_cast<uint16_t>(std::clamp(x, 0.0f, 1.0f) * 1023.0f);
        EXPECT_NEAR(sort.keys()[slot], layer, 1) << slot;
        expected[slot] = sort.keys()[slot];
    }
    // The drawing order: a stable sort of the live order by key in the mode's direction.
    std::vector<uint32_t> order;
    for (uint32_t slot = 0; slot < flags.size(); ++slot) {
        if (expected[slot] != NotDrawn) {
            order.push_back(slot);
        }
    }
    const bool lowestFirst = sort.keyKind() == RenderDepthSort::AgeKeysYoungestFirst;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return lowestFirst ? expected[a] < expected[b] : expected[a] > expected[b];
    });
    const uint32_t vertices = effect.model().pointSprites()
                                  ? 1
                                  : static_cast<uint32_t>(effect.model().emitter(0).verticesPerParticle());
    ASSERT_EQ(sort.indexCount(), order.size() * vertices);
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(sort.indices()[i * vertices], order[i] << 8) << i;
    }
}

TEST_P(Gpu33Road, OverlappingParticlesDrawInTheModesOrder)
{
    PlmTest::EffectBuilder builder;
    overlappingQuads(builder, GetParam());
    Gpu33Test::expectEveryStageCompilesAndLinks(builder.effect());
    const std::unique_ptr<EffectInst> effect = start(builder.effect());
    ASSERT_TRUE(effect);
    for (int i = 0; i < 45; ++i) {
        frame(*effect);
    }
    // Three transforms without a step: the last reads keys made from the latest data with the
    // range that data measured, and draws in their order.
    for (int i = 0; i < 3; ++i) {
        glFinish();
        frame(*effect, 0.0f);
    }
    const std::vector<uint8_t> rgba = pixels();
    savePng(rgba, std::string("gpu33_road_") + GetParam().name + ".png");

    float oldest = 0.0f;
    float youngest = INFINITY;
    const std::vector<uint32_t> flags = Gpu33Test::attributeWords(*effect, 0, "flags");
    const std::vector<uint32_t> ages = Gpu33Test::attributeWords(*effect, 0, "Lifetime");
    for (size_t slot = 0; slot < flags.size(); ++slot) {
        if (::GPU33::Testing::isLive(flags[slot])) {
            oldest = std::max(oldest, asFloat(ages[slot]));
            youngest = std::min(youngest, asFloat(ages[slot]));
        }
    }
    ASSERT_GT(oldest, 0.5f);
    // The quads go from red to green over their second of life: the age of the one on top.
    const size_t middle = (static_cast<size_t>(FrameSize / 2) * FrameSize + FrameSize / 2) * 4;
    const int red = rgba[middle];
    const int green = rgba[middle + 1];
    const float age = static_cast<float>(green) / 255.0f;
    SCOPED_TRACE(testing::Message() << "middle pixel " << red << ", " << green << ", " << int(rgba[middle + 2])
                                    << "; ages " << youngest << " to " << oldest);
    EXPECT_NEAR(red + green, 255, 3);
    auto* sort = dynamic_cast<RenderDepthSort*>(effect->renderStrategy());
    ASSERT_EQ(sort != nullptr, GetParam().sortingMode != 0);
    if (!sort) {
        // Slot order: some particle, whichever came last.
        return;
    }
    if (GetParam().oldestOnTop) {
        EXPECT_NEAR(age, oldest, 0.03f);
    } else {
        // The youngest are hidden until an order that holds them is in use: a few frames.
        EXPECT_LT(age, youngest + 0.1f);
        EXPECT_LT(age, oldest - 0.2f);
    }
    expectKeysOfTheData(*effect, *sort);
}

TEST_P(Gpu33Road, AttachedEmittersAPropertyAndAFixedRateRunAndDraw)
{
    PlmTest::EffectBuilder builder;
    sortedAttachedEmitters(builder, GetParam());
    Gpu33Test::expectEveryStageCompilesAndLinks(builder.effect());
    const std::unique_ptr<EffectInst> effect = start(builder.effect());
    ASSERT_TRUE(effect);
    ASSERT_EQ(effect->emitterCount(), 3u);
    EXPECT_FLOAT_EQ(effect->model().fixedTimeStep(), 1.0f / 30.0f);

    // The parent's property takes its new value with the next update.
    const uint32_t parent = 2;
    const ::GPU33::EffectModel::Emitter& parentModel = effect->model().emitter(parent);
    ASSERT_EQ(parentModel.properties().size(), 1u);
    const uint32_t word = static_cast<uint32_t>(parentModel.stateOffset()) + parentModel.propertyOffsets()[0];
    effect->setProperty(parentModel.properties()[0].name, 3.0f);
    for (int i = 0; i < 90; ++i) {
        frame(*effect);
    }
    EXPECT_FLOAT_EQ(asFloat(effect->globalState()[word]), 3.0f);
    glFinish();
    frame(*effect);
    glFinish();
    frame(*effect);
    const std::vector<uint8_t> rgba = pixels();
    size_t lit = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        lit += rgba[i] > 0 ? 1 : 0;
    }
    EXPECT_GT(lit, 0u);
    // Followers live beside their parents, afterglows after them: all three emitters have particles.
    for (uint32_t e = 0; e < 3; ++e) {
        EXPECT_GT(Gpu33Test::liveParticles(*effect, e), 0u) << "emitter " << e;
    }
    // Sorted modes read back every frame; no emitter is left waiting for a render.
    if (auto* sort = dynamic_cast<RenderDepthSort*>(effect->renderStrategy())) {
        EXPECT_GT(sort->indexCount(), 0u);
        EXPECT_TRUE(effect->emitter(0).renderHappened());
    }
}

TEST_P(Gpu33Road, AConstructorReadsTheTimeOfTheLatestStep)
{
    PlmTest::EffectBuilder builder;
    timeSizedQuads(builder, GetParam());
    const std::unique_ptr<EffectInst> effect = start(builder.effect());
    ASSERT_TRUE(effect);
    // Half a second: quads half a unit wide, a quarter of the frame's width, drawn white on black.
    for (int i = 0; i < 30; ++i) {
        frame(*effect);
    }
    for (int i = 0; i < 3; ++i) {
        glFinish();
        frame(*effect, 0.0f);
    }
    ASSERT_NEAR(effect->systemTime(), 0.5f, 1e-5f);
    const std::vector<uint8_t> rgba = pixels();
    savePng(rgba, std::string("gpu33_road_time_sized_") + GetParam().name + ".png");
    int lit = 0;
    int left = FrameSize;
    int right = -1;
    for (int y = 0; y < FrameSize; ++y) {
        for (int x = 0; x < FrameSize; ++x) {
            if (rgba[(static_cast<size_t>(y) * FrameSize + static_cast<size_t>(x)) * 4] > 128) {
                ++lit;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    constexpr int Edge = FrameSize / 4;
    EXPECT_NEAR(right - left + 1, Edge, 1);
    EXPECT_NEAR(lit, Edge * Edge, 2 * Edge + 1);
}

INSTANTIATE_TEST_SUITE_P(SortingModes, Gpu33Road, testing::ValuesIn(Sortings),
                         [](const testing::TestParamInfo<Sorting>& info) { return std::string(info.param.name); });

// Drivers bound how deep conditions nest (Mesa's llvmpipe ignores those past 80 levels, and runs
// each branch): in an effect of more emitters than that, every emitter draws its own particle where
// it is. One particle each, never ending, in a grid of 10 by 10.
class Gpu33RoadOfManyEmitters : public Gpu33Road {};

TEST_P(Gpu33RoadOfManyEmitters, EveryEmitterDrawsItsParticle)
{
    constexpr int Side = 10;
    PlmTest::EffectBuilder builder;
    builder.effect().setSortingOverride(GetParam().effect);
    for (int i = 0; i < Side * Side; ++i) {
        Emitter& emitter = Gpu33Test::addEmitter(builder, "e" + std::to_string(i));
        emitter.setMaxNumParticles(1);
        emitter.setSorting(GetParam().emitter);
        emitter.removeBlock(emitter.generatorBlocks().at(0));
        auto& shot = add<BlockGenEvenPeriodic>(emitter);
        shot.setFixedRate(1000.0f);
        shot.setFixedShotsEnabled(true);
        shot.setFixedShots(1.0f);
        emitter.positionerBlocks().get(0).setPosition(
            glm::vec3(-0.9f + 0.2f * static_cast<float>(i % Side), -0.9f + 0.2f * static_cast<float>(i / Side), 0.0f));
        addQuad(emitter, "white.png").setSize(0.1f);
    }
    const std::unique_ptr<EffectInst> effect = start(builder.effect());
    ASSERT_TRUE(effect);
    for (int i = 0; i < 6; ++i) {
        frame(*effect);
    }
    const std::vector<uint8_t> rgba = pixels();
    savePng(rgba, std::string("gpu33_road_many_emitters_") + GetParam().name + ".png");
    int lit = 0;
    for (size_t p = 0; p < rgba.size(); p += 4) {
        lit += rgba[p] > 128 ? 1 : 0;
    }
    for (int i = 0; i < Side * Side; ++i) {
        // The middle of cell i: 3.2 pixels apart from its neighbours' by 6.4.
        const auto x = static_cast<size_t>((0.05f + 0.1f * static_cast<float>(i % Side)) * FrameSize);
        const auto y = static_cast<size_t>((0.05f + 0.1f * static_cast<float>(i / Side)) * FrameSize);
        EXPECT_GT(rgba[(y * FrameSize + x) * 4], 128) << "emitter " << i;
    }
    // Nothing drawn elsewhere: about 3 by 3 pixels a particle.
    EXPECT_LE(lit, Side * Side * 16);
}

INSTANTIATE_TEST_SUITE_P(SortingModes, Gpu33RoadOfManyEmitters, testing::Values(Sortings[0]),
                         [](const testing::TestParamInfo<Sorting>& info) { return std::string(info.param.name); });

} // namespace

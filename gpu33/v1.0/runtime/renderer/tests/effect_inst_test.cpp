/*
 * Runs hand-written effects on the GPU and compares the images they leave with values worked out
 * from the fixture's description. Most tests start an effect, step it with update(), then read the
 * data image back as words and look up state records or particles by their offsets. An effect
 * keeps two data images and two activity images, and a step makes the other data image the latest
 * one. Further tests cover the calls before a restart or a transform, fixed-step presimulation,
 * seeds, property changes and the release of GL objects.
 */
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"

#include "gpu33/v1.0/runtime/renderer/emitter_inst.h"

#include "effect_test.h"
#include "recording_changer.h"

#include "gl/testing/readback.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <bit>
#include <set>

namespace GPU33 {
namespace {

using Testing::asFloat;
using Testing::EffectFixture;
using Testing::FixtureEffect;
using Testing::FixtureEmitter;
using Testing::Identity;
using Testing::NoPosition;
using Testing::NoRotation;
using Testing::Particle;

using EffectInstTest = Testing::EffectTest;

// Binds the texture on the active unit to query it and leaves that unit's 2D binding at 0, so a
// binding made earlier does not survive the call.
GLint textureLevelParameter(uint32_t texture, GLenum parameter)
{
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, parameter, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

GLint textureParameter(uint32_t texture, GLenum parameter)
{
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

GLint bufferSize(uint32_t buffer)
{
    GLint size = 0;
    // The target serves only for the query, as a GL buffer is not tied to the target it was first
    // bound to.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return size;
}

// The emitters differ in capacity, 16 against 40, and in speed, 0 against 2, so that mixing up
// their rows or state records changes the results.
FixtureEffect twoEmitters()
{
    FixtureEffect effect;
    effect.emitters.assign(2, FixtureEmitter{});
    effect.emitters[1].capacity = 40;
    effect.emitters[1].speed = 2.0f;
    return effect;
}

TEST_F(EffectInstTest, ImagesAndTargetsAreMadeForTheDescription)
{
    const EffectFixture fixture(twoEmitters());
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    const EffectDesc& desc = fixture.desc();
    for (uint32_t image : {effect->latestDataImage(), effect->previousDataImage()}) {
        EXPECT_EQ(textureLevelParameter(image, GL_TEXTURE_INTERNAL_FORMAT), GL_R32UI);
        EXPECT_EQ(textureLevelParameter(image, GL_TEXTURE_WIDTH), desc.particleDataWidth);
        EXPECT_EQ(textureLevelParameter(image, GL_TEXTURE_HEIGHT), desc.particleDataHeight);
        EXPECT_EQ(textureParameter(image, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
        EXPECT_EQ(textureParameter(image, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
        EXPECT_EQ(textureParameter(image, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(textureParameter(image, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    }
    // The two must be separate textures, as GL leaves it undefined to sample a texture while
    // rendering into it.
    EXPECT_NE(effect->latestDataImage(), effect->previousDataImage());
    for (uint32_t image : {effect->latestActivityImage(), effect->previousActivityImage()}) {
        EXPECT_EQ(textureLevelParameter(image, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB10_A2);
        EXPECT_EQ(textureLevelParameter(image, GL_TEXTURE_WIDTH), desc.activityImageWidth);
        EXPECT_EQ(textureLevelParameter(image, GL_TEXTURE_HEIGHT), desc.activityImageHeight);
    }
    EXPECT_NE(effect->latestActivityImage(), effect->previousActivityImage());
    ASSERT_EQ(effect->emitterCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(effect->firstDataRow(i), static_cast<uint32_t>(desc.emitters[i].firstDataRow));
        EXPECT_EQ(effect->emitter(i).index(), i);
    }
    EXPECT_EQ(effect->queryTarget(), static_cast<uint32_t>(GL_SAMPLES_PASSED));
    EXPECT_EQ(effect->colorMultiplier(), 1.0f);
}

TEST_F(EffectInstTest, GlobalStateHoldsTheEffectAndItsRootEmitters)
{
    for (const bool rotation : {false, true}) {
        SCOPED_TRACE(rotation ? "with rotation" : "without rotation");
        FixtureEffect plan = twoEmitters();
        plan.globalStateRotation = rotation;
        plan.emitters[0].extraProperties = {{"Tint", 3, {0.25f, 0.5f, 0.75f, 0}}};
        const EffectFixture fixture(plan);
        const std::unique_ptr<EffectInst> effect = startEffect(fixture);
        // A quarter turn about z gives a quaternion with x and y zero and z and w about 0.707. The
        // comparison below fixes the order x, y, z, w, with the scalar last.
        const glm::quat turn = glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 0, 1));
        effect->restart(glm::vec3(1, 2, 3), turn, glm::vec3(4, 5, 6));

        // The position takes words 0 to 2. With the rotation four more follow, so the state moves
        // from word 3 to word 7.
        const uint32_t stateWord = rotation ? 7 : 3;
        // Both images have to hold the same state after a restart, whichever of them the next step
        // reads.
        for (const std::vector<uint32_t>& words : {latestWords(*effect), previousWords(*effect)}) {
            EXPECT_EQ(asFloat(words[0]), 1.0f);
            EXPECT_EQ(asFloat(words[1]), 2.0f);
            EXPECT_EQ(asFloat(words[2]), 3.0f);
            if (rotation) {
                EXPECT_EQ(asFloat(words[3]), turn.x);
                EXPECT_EQ(asFloat(words[4]), turn.y);
                EXPECT_EQ(asFloat(words[5]), turn.z);
                EXPECT_EQ(asFloat(words[6]), turn.w);
            }
            EXPECT_EQ(words[stateWord], 2u) << "alive";
            for (size_t i = 0; i < 2; ++i) {
                // stateOffset counts words from the start of the image. From there come the
                // velocity at 0 to 2, the traveled distance at 3, the time at 4, "Speed" at 5 and
                // extra properties from 6 on.
                const auto state = static_cast<size_t>(fixture.desc().emitters[i].stateOffset);
                EXPECT_EQ(asFloat(words[state]), 4.0f) << "velocity";
                EXPECT_EQ(asFloat(words[state + 1]), 5.0f);
                EXPECT_EQ(asFloat(words[state + 2]), 6.0f);
                EXPECT_EQ(asFloat(words[state + 3]), 0.0f) << "traveled";
                EXPECT_EQ(asFloat(words[state + 4]), 0.0f) << "time";
                EXPECT_EQ(asFloat(words[state + 5]), plan.emitters[i].speed) << "Speed";
            }
            // The first extra property starts right after the six fixed words, so the three floats
            // of "Tint" are at 6, 7 and 8 of the record.
            const auto tint = static_cast<size_t>(fixture.desc().emitters[0].stateOffset) + 6;
            EXPECT_EQ(asFloat(words[tint]), 0.25f);
            EXPECT_EQ(asFloat(words[tint + 2]), 0.75f);
            // Everything after the state records is zero, up to the first particle row.
            const auto end = static_cast<size_t>(fixture.desc().emitters[1].stateOffset) + 6;
            // Rows are read back one after another, so the row number times the image width is the
            // index of the row's first word.
            const auto firstParticle = static_cast<size_t>(fixture.desc().emitters[0].firstDataRow)
                                       * static_cast<size_t>(fixture.desc().particleDataWidth);
            EXPECT_TRUE(std::all_of(words.begin() + static_cast<ptrdiff_t>(end),
                                    words.begin() + static_cast<ptrdiff_t>(firstParticle),
                                    [](uint32_t word) { return word == 0; }));
        }
        const std::vector<uint32_t> words = latestWords(*effect);
        // The copy kept on the CPU has to match the start of the image word for word, since later
        // tests read either one.
        EXPECT_TRUE(std::equal(effect->globalState().begin(), effect->globalState().end(), words.begin()));
    }
}

TEST_F(EffectInstTest, RestartKeepsValuesNotReported)
{
    const EffectFixture fixture{FixtureEffect{}};
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    EXPECT_EQ(effect->velocity(), glm::vec3(0.0f)) << "nothing reported yet";
    const glm::quat turn = glm::angleAxis(1.0f, glm::vec3(0, 1, 0));
    effect->restart(glm::vec3(1, 2, 3), turn, glm::vec3(4, 5, 6));
    // The No... values mean "not reported", and NoPosition stands in for the velocity as well.
    // Everything set by the restart above has to survive.
    effect->restart(NoPosition, NoRotation, NoPosition);
    EXPECT_EQ(effect->position(), glm::vec3(1, 2, 3));
    EXPECT_EQ(effect->rotation(), turn);
    EXPECT_EQ(effect->velocity(), glm::vec3(4, 5, 6));
    EXPECT_EQ(effect->systemTime(), 0.0f);

    effect->resetPosition(glm::vec3(7, 8, 9), NoRotation);
    EXPECT_EQ(effect->position(), glm::vec3(7, 8, 9));
    EXPECT_EQ(effect->rotation(), turn);
    EXPECT_EQ(effect->velocity(), glm::vec3(4, 5, 6)) << "a jump is no motion";
}

TEST_F(EffectInstTest, RestartClearsTheParticles)
{
    const EffectFixture fixture{FixtureEffect{}};
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    for (int frame = 0; frame < 4; ++frame) {
        update(*effect, 1.0f / 30.0f);
    }
    // Four steps of 1/30 s at 30 births per second make four particles. The capacity of 16 and the
    // lifetime of 10 s keep all of them.
    EXPECT_EQ(fixture.liveParticles(latestWords(*effect)), 4u);
    effect->restart(NoPosition, NoRotation, NoPosition);
    EXPECT_EQ(fixture.liveParticles(latestWords(*effect)), 0u);
    // The older image is cleared too, or particles from before the restart could come back when it
    // is read.
    EXPECT_EQ(fixture.liveParticles(previousWords(*effect)), 0u);
    EXPECT_EQ(effect->systemTime(), 0.0f);
    EXPECT_EQ(effect->traveledDistance(), 0.0f);
    const std::vector<uint32_t> activity = Testing::readActivityCounts(
        effect->latestActivityImage(), static_cast<uint32_t>(fixture.desc().activityImageWidth),
        static_cast<uint32_t>(fixture.desc().activityImageHeight));
    EXPECT_TRUE(std::all_of(activity.begin(), activity.end(), [](uint32_t count) { return count == 0; }));
}

TEST_F(EffectInstTest, PresimulationRunsFixedStepsBeforeTheFirstFrame)
{
    struct Case {
        float time;
        float rate;
        uint32_t steps;
        float carried;
    };
    // A rate of 0 gives an infinite step, a negative rate no step either. In single precision
    // 0.5 s at 10 per second leaves 0.099999994 s after four steps, a hair below the fifth.
    const Case cases[] = {{0.0f, 30.0f, 0, 0.0f},
                          {2.0f, 30.0f, 60, -1.0f},
                          {2.0f, 0.0f, 0, 2.0f},
                          {2.0f, -30.0f, 0, 2.0f},
                          {0.5f, 10.0f, 4, -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " s at " << c.rate);
        FixtureEffect plan;
        plan.presimTime = c.time;
        plan.presimRate = c.rate;
        // The longest case runs 2 s at 30 births per second, so 60 particles need slots and the
        // default 16 would cap the count.
        plan.emitters[0].capacity = 100;
        plan.emitters[0].rate = 30.0f;
        const EffectFixture fixture(plan);
        const std::unique_ptr<EffectInst> effect = startEffect(fixture);
        const float step = 1.0f / c.rate;
        // Dividing the simulated time by the step gives the number of steps, 0.4 s / 0.1 s = 4.
        // Without steps the divisor is 1, as the step is then infinite, negative or of no use.
        EXPECT_EQ(std::lround(effect->systemTime() / (c.steps == 0 ? 1.0f : step)), c.steps);
        if (c.carried >= 0) {
            EXPECT_EQ(effect->timeAccumulator(), c.carried);
        } else {
            EXPECT_GE(effect->timeAccumulator(), 0.0f);
            // A remainder of a full step or more would mean that the loop stopped one step early.
            EXPECT_LT(effect->timeAccumulator(), step);
        }
        EXPECT_EQ(effect->velocity(), glm::vec3(0.0f));
        EXPECT_EQ(fixture.liveParticles(latestWords(*effect)),
                  static_cast<uint32_t>(std::lround(effect->systemTime() * 30.0f)));
        EXPECT_EQ(settledParticleCount(*effect), fixture.liveParticles(latestWords(*effect)));
    }
}

TEST_F(EffectInstTest, AFixedSeedRepeatsEveryRestart)
{
    for (const bool fixed : {true, false}) {
        SCOPED_TRACE(fixed ? "fixed seed" : "random seed");
        FixtureEffect plan;
        plan.hasFixedSeed = fixed;
        plan.fixedSeed = 1234;
        // The random offset at birth is what makes the seed visible. Without it both runs would
        // give the same positions with any seed.
        plan.emitters[0].jitter = 1.0f;
        plan.emitters[0].speed = 0.5f;
        const EffectFixture fixture(plan);
        const std::unique_ptr<EffectInst> effect = startEffect(fixture);
        std::vector<std::vector<uint32_t>> runs;
        for (int run = 0; run < 2; ++run) {
            effect->restart(glm::vec3(0.0f), Identity, glm::vec3(0.0f));
            for (int frame = 0; frame < 5; ++frame) {
                update(*effect, 1.0f / 30.0f);
            }
            runs.push_back(latestWords(*effect));
        }
        // Makes sure that the comparison below is between images with particles in them and not
        // between two empty ones.
        EXPECT_EQ(fixture.liveParticles(runs[0]), 5u);
        // All words are compared, so a fixed seed has to repeat bit for bit, and a random one has
        // to differ somewhere.
        EXPECT_EQ(runs[0] == runs[1], fixed);
    }
}

TEST_F(EffectInstTest, PropertiesChangeForEveryRootEmitterThatHasThem)
{
    FixtureEffect plan = twoEmitters();
    plan.emitters.push_back(FixtureEmitter{});
    // Emitter 2 hangs on emitter 0 and is no root, although it has a "Speed" of its own.
    plan.emitters[0].attached = {2};
    plan.emitters[2].isRoot = false;
    const EffectFixture fixture(plan);
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    // Every root emitter's time word moves with each step.
    std::set<size_t> timeWords;
    for (size_t i = 0; i < 2; ++i) {
        timeWords.insert(static_cast<size_t>(fixture.desc().emitters[i].stateOffset) + 4);
    }
    // Takes the words by value, so the zeros go into a copy. With the time blanked, only a
    // property change can tell two states apart.
    const auto withoutTime = [&timeWords](std::vector<uint32_t> words) {
        for (size_t word : timeWords) {
            words[word] = 0;
        }
        return words;
    };
    const std::vector<uint32_t> before = withoutTime(effect->globalState());

    // The name exists but with one component, so a vec2 must not match. The next call has a
    // fitting size but an unknown name.
    effect->setProperty("Speed", glm::vec2(5.0f, 5.0f));
    effect->setProperty("Missing", 5.0f);
    update(*effect, 0.1f);
    EXPECT_EQ(withoutTime(effect->globalState()), before) << "no property of that name and size";

    effect->setProperty("Speed", 3.0f);
    update(*effect, 0.1f);
    const std::vector<uint32_t> after = withoutTime(effect->globalState());
    const std::vector<uint32_t> words = latestWords(*effect);
    // Counting the changed words shows that nothing else was touched. The speeds start at 0 and 2,
    // so setting 3 changes both.
    size_t changed = 0;
    for (size_t word = 0; word < after.size(); ++word) {
        if (after[word] == before[word]) {
            continue;
        }
        ++changed;
        EXPECT_EQ(asFloat(after[word]), 3.0f) << word;
        EXPECT_EQ(words[word], after[word]) << "uploaded";
    }
    // The attached emitter keeps its state in its parent's particles: nothing of the global rows.
    EXPECT_EQ(changed, 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(asFloat(after[static_cast<size_t>(fixture.desc().emitters[i].stateOffset) + 5]), 3.0f);
    }
    // The particles move at the new speed: one step of 0.1 s at 3 units per second.
    const Particle first = fixture.particle(words, 0, 0);
    ASSERT_TRUE(first.alive());
    EXPECT_FLOAT_EQ(first.position.x, 0.3f);
}

TEST_F(EffectInstTest, DataImagesAlternateAndTheLatestIsDrawn)
{
    // A context of its own is needed to record calls. The changer is declared first and so
    // destroyed last, after the context and effect that use it.
    Testing::RecordingChanger changer;
    auto context = std::make_shared<Context>(&changer);
    ASSERT_FALSE(context->init(Context::OpenGL33Core, false));
    const EffectFixture fixture{FixtureEffect{}};
    EffectModel::Created created = EffectModel::create(context, fixture.source());
    ASSERT_TRUE(created.model) << created.error;
    EffectInst effect(created.model);
    effect.restart(glm::vec3(0.0f), Identity, glm::vec3(0.0f));
    std::vector<uint32_t> latest;
    for (int frame = 0; frame < 3; ++frame) {
        // The caller binds the turbulence texture before a step and the context block before a
        // draw.
        context->bindTurbulenceTexture();
        effect.update(0.05f, NoPosition, NoRotation);
        latest.push_back(effect.latestDataImage());
        EXPECT_NE(effect.latestDataImage(), effect.previousDataImage());
        // Drops the binds made by the step, so that the search below finds only those of the draw.
        changer.calls.clear();
        context->bindContextBlock();
        effect.setTransform(glm::mat4(1.0f));
        effect.render();
        EXPECT_NE(std::find(changer.calls.begin(), changer.calls.end(),
                            "beforeBindTexture 0 " + std::to_string(effect.latestDataImage())),
                  changer.calls.end());
    }
    EXPECT_NE(latest[0], latest[1]);
    // Two images taking turns give the first and third steps the same one.
    EXPECT_EQ(latest[0], latest[2]);
    // Released from user to owner: the effect, then its model, then the context beneath both.
    effect.releaseGL();
    created.model->releaseGL();
    context->releaseGL();
}

TEST_F(EffectInstTest, NothingHappensBeforeRestartOrBeforeATransform)
{
    const EffectFixture fixture{FixtureEffect{}};
    const std::shared_ptr<EffectModel> model = makeModel(fixture.source());
    ASSERT_TRUE(model);
    // Built directly and not through startEffect(), so that no restart has happened yet.
    EffectInst effect(model);
    update(effect, 0.5f);
    EXPECT_EQ(effect.systemTime(), 0.0f);
    EXPECT_EQ(effect.particleCount(), 0u);

    effect.restart(glm::vec3(0.0f), Identity, glm::vec3(0.0f));
    update(effect, 0.5f);
    EXPECT_EQ(effect.systemTime(), 0.5f);
    // No transform has been set, so render() has to return before it binds a program. The current
    // program is noted first because the step may have left one bound.
    const GLint program = gl::testing::glInteger(GL_CURRENT_PROGRAM);
    effect.render();
    EXPECT_EQ(gl::testing::glInteger(GL_CURRENT_PROGRAM), program) << "no render program bound";
}

TEST_F(EffectInstTest, ReleaseDeletesEveryObjectOnce)
{
    // The names alive beforehand are kept as sets, so the checks after the release notice a wrong
    // name deleted as well as a wrong number.
    const std::set<uint32_t> textures = gl::testing::liveTextures();
    const std::set<uint32_t> framebuffers = gl::testing::liveFramebuffers();
    const EffectFixture fixture(twoEmitters());
    std::unique_ptr<EffectInst> effect = startEffect(fixture);
    update(*effect, 0.1f);
    const uint32_t buffer = effect->emitterFeedbackBuffer(1);
    EXPECT_EQ(gl::testing::liveTextures().size(), textures.size() + 4) << "two data images, two activity images";
    EXPECT_EQ(gl::testing::liveFramebuffers().size(), framebuffers.size() + 2);
    EXPECT_TRUE(glIsBuffer(buffer));
    effect->releaseGL();
    EXPECT_EQ(gl::testing::liveTextures(), textures);
    EXPECT_EQ(gl::testing::liveFramebuffers(), framebuffers);
    EXPECT_FALSE(glIsBuffer(buffer));
    EXPECT_EQ(effect->latestDataImage(), 0u);
    // A second release and then the destructor must find nothing left to delete, since GL may
    // already have given the freed names to other objects.
    effect->releaseGL();
    effect.reset();
    EXPECT_EQ(gl::testing::liveTextures(), textures);
}

TEST_F(EffectInstTest, FeedbackBuffersHoldEveryWordOfTheirRows)
{
    const EffectFixture fixture(twoEmitters());
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    for (uint32_t i = 0; i < 2; ++i) {
        const EffectInst::EmitterInst& emitter = effect->emitter(i);
        // The cast comes before the multiplication, so the product is formed in 64 bits.
        const uint64_t rowWords = static_cast<uint64_t>(emitter.rowCount()) * effect->particleDataWidth();
        EXPECT_EQ(static_cast<uint32_t>(bufferSize(emitter.feedbackBuffer())), emitter.bufferSize());
        EXPECT_GE(emitter.bufferSize(), rowWords * 4);
        // A record without attached emitters has six words, three for the position and one each
        // for age, flags and probe, which makes 24 bytes. The 40 slots of the second emitter need
        // at least 960.
        EXPECT_GE(emitter.bufferSize(), static_cast<uint32_t>(fixture.desc().emitters[i].capacity) * 24u);
    }
}

} // namespace
} // namespace GPU33

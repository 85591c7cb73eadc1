#include "gpu33/v1.0/runtime/renderer/emitter_inst.h"
#include "gpu33/v1.0/runtime/renderer/render_depth_sort.h"

#include "effect_test.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace GPU33 {
namespace {

using Testing::EffectFixture;
using Testing::FixtureEffect;
using RenderDepthSort = EffectInst::RenderDepthSort;

// A sorted strategy whose GPU finishes only the submissions the test lets finish, and which
// records the slots it reads back.
class ControlledSort : public RenderDepthSort {
public:
    using RenderDepthSort::RenderDepthSort;

    std::set<uint32_t> finished;
    std::vector<uint32_t> reads;

protected:
    bool captureFinished(const RingSlot& ringSlot) override
    {
        const auto index = static_cast<uint32_t>(&ringSlot - &slot(0));
        return finished.count(index) != 0;
    }
    void readBack(uint32_t s) override
    {
        reads.push_back(s);
        RenderDepthSort::readBack(s);
    }
};

struct RingState {
    int32_t writeSlot;
    int32_t readSlot;
    uint32_t inFlight;
    int32_t updateProcessDelay;

    bool operator==(const RingState&) const = default;
};

RingState ringState(const RenderDepthSort& sort)
{
    return {sort.writeSlot(), sort.readSlot(), sort.inFlight(), sort.updateProcessDelay()};
}

void PrintTo(const RingState& s, std::ostream* out)
{
    *out << "{write " << s.writeSlot << ", read " << s.readSlot << ", in flight " << s.inFlight << ", delay "
         << s.updateProcessDelay << "}";
}

FixtureEffect sortedEffect(uint32_t sortingMode)
{
    FixtureEffect plan;
    plan.sortingMode = sortingMode;
    plan.emitters[0].capacity = 9;
    plan.emitters.push_back(plan.emitters[0]);
    plan.emitters[1].capacity = 4;
    return plan;
}

class RenderDepthSortTest : public Testing::EffectTest {
protected:
    // The effect's own strategy, when it sorts.
    static RenderDepthSort* sortOf(EffectInst& effect)
    {
        return dynamic_cast<RenderDepthSort*>(effect.renderStrategy());
    }

    // Twelve steps (six particles born), then three transforms seen along the camera direction:
    // the third reads keys of the latest data with the range that data measured.
    static void runThenSettleKeys(EffectInst& effect, const glm::vec3& cameraDir)
    {
        for (int i = 0; i < 12; ++i) {
            update(effect, 1.0f / 60.0f);
        }
        gpuContext()->setCamera(glm::vec3(0, 0, 1), cameraDir, glm::vec3(0, 1, 0), glm::vec3(1, 0, 0), glm::mat4(1.0f),
                                64, 64);
        for (int i = 0; i < 3; ++i) {
            glFinish();
            effect.setTransform(glm::mat4(1.0f));
        }
    }

    // The (red, green) of a range texture.
    static std::array<float, 2> range(uint32_t texture)
    {
        std::array<float, 2> texel{};
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_FLOAT, texel.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return texel;
    }
};

TEST_F(RenderDepthSortTest, EachSortingModeGetsItsKeysAndOrder)
{
    struct Case {
        uint32_t sortingMode;
        int32_t keyKind;
        bool perEmitter;
    };
    for (const Case c : {Case{1, 0, false}, Case{4, 0, true}, Case{5, 1, true}, Case{6, 2, true}}) {
        SCOPED_TRACE(testing::Message() << "sorting mode " << c.sortingMode);
        const EffectFixture fixture(sortedEffect(c.sortingMode));
        const std::unique_ptr<EffectInst> effect = startEffect(fixture);
        RenderDepthSort* sort = sortOf(*effect);
        ASSERT_TRUE(sort);
        EXPECT_EQ(sort->keyKind(), c.keyKind);
        EXPECT_EQ(sort->perEmitter(), c.perEmitter);
        EXPECT_EQ(sort->keys().size(), 13u);
        EXPECT_EQ(sort->rangeTexture(0) != 0, c.keyKind == 0);
    }
    // Sorting modes without a sorting strategy still draw through indices.
    const EffectFixture unsorted(sortedEffect(2));
    EXPECT_FALSE(sortOf(*startEffect(unsorted)));
}

TEST_F(RenderDepthSortTest, TheFirstPrepareReadsSlotZeroAtOnce)
{
    const EffectFixture fixture(sortedEffect(4));
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    update(*effect, 0.1f);
    ControlledSort sort(RenderDepthSort::DepthKeys, true);
    sort.setOwner(effect.get());
    sort.initGL();
    EXPECT_EQ(ringState(sort), (RingState{-1, -1, 0, 0}));
    sort.invalidate();
    sort.prepare(glm::mat4(1.0f));
    EXPECT_EQ(sort.reads, (std::vector<uint32_t>{0}));
    // The first submission had no fence and counts as made before any step.
    EXPECT_EQ(ringState(sort), (RingState{0, 0, 0, 0}));
    EXPECT_EQ(sort.slot(0).fence, nullptr);
    // Three particles of each emitter at the origin: one layer, slot order, one run per emitter.
    EXPECT_EQ(sort.indexCount(), 6u);
    EXPECT_EQ(sort.runs(), (std::vector<SortedRun>{{0, 3, 1}, {3, 3, 1}}));
    EXPECT_EQ(std::vector<uint32_t>(sort.indices().begin(), sort.indices().begin() + 6),
              (std::vector<uint32_t>{0, 256, 512, 9 << 8, 10 << 8, 11 << 8}));
    sort.releaseGL();
}

TEST_F(RenderDepthSortTest, KeysFollowTheDistanceOrTheAgeOfTheParticles)
{
    struct Case {
        uint32_t sortingMode;
        // Slots in drawing order: particles are born in slot order, and the older are farther.
        std::vector<uint32_t> order;
    };
    const Case cases[] = {
        {1, {0, 1, 2, 3, 4, 5}}, // the farthest first
        {5, {0, 1, 2, 3, 4, 5}}, // the oldest first
        {6, {5, 4, 3, 2, 1, 0}}, // the youngest first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sorting mode " << c.sortingMode);
        FixtureEffect plan;
        plan.sortingMode = c.sortingMode;
        plan.emitters[0].direction = glm::vec3(0.0f, 0.0f, -1.0f);
        plan.emitters[0].speed = 1.0f;
        const EffectFixture fixture(plan);
        const std::unique_ptr<EffectInst> effect = startEffect(fixture);
        runThenSettleKeys(*effect, glm::vec3(0.0f, 0.0f, -1.0f));
        RenderDepthSort* sort = sortOf(*effect);
        ASSERT_TRUE(sort);
        const std::vector<uint32_t> words = latestWords(*effect);
        float nearest = INFINITY;
        float farthest = -INFINITY;
        for (uint32_t slot = 0; slot < 16; ++slot) {
            const Testing::Particle p = fixture.particle(words, 0, slot);
            if (p.alive()) {
                nearest = std::min(nearest, -p.position.z);
                farthest = std::max(farthest, -p.position.z);
            }
        }
        for (uint32_t slot = 0; slot < 16; ++slot) {
            const Testing::Particle p = fixture.particle(words, 0, slot);
            if (!p.alive()) {
                EXPECT_EQ(sort->keys()[slot], 1024) << slot;
                continue;
            }
            // The distance along the camera direction over this frame's range, or the age over
            // the maximum age (1 second).
            const float x = c.sortingMode == 1 ? (-p.position.z - nearest) / (farthest - nearest) : p.age;
            EXPECT_NEAR(sort->keys()[slot], x * 1023.0f, 1.0f) << slot;
        }
        ASSERT_EQ(sort->indexCount(), c.order.size());
        for (size_t i = 0; i < c.order.size(); ++i) {
            EXPECT_EQ(sort->indices()[i], c.order[i] << 8) << i;
        }
    }
}

TEST_F(RenderDepthSortTest, ACameraDirectionOfNoLengthPutsEveryParticleOnLayerZero)
{
    FixtureEffect plan;
    plan.sortingMode = 1;
    plan.emitters[0].speed = 1.0f;
    const EffectFixture fixture(plan);
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    // Not normalised, so no division by zero: every distance is 0.
    runThenSettleKeys(*effect, glm::vec3(0.0f));
    RenderDepthSort* sort = sortOf(*effect);
    ASSERT_TRUE(sort);
    const std::vector<uint32_t> words = latestWords(*effect);
    uint32_t live = 0;
    for (uint32_t slot = 0; slot < 16; ++slot) {
        const bool alive = fixture.particle(words, 0, slot).alive();
        live += alive ? 1 : 0;
        EXPECT_EQ(sort->keys()[slot], alive ? 0 : 1024) << slot;
    }
    EXPECT_EQ(live, 6u);
    EXPECT_EQ(range(sort->rangeTexture(sort->currentRange())), (std::array<float, 2>{0.0f, 0.0f}));
}

TEST_F(RenderDepthSortTest, ARingOfThreeSubmissionsReadsOnlyTheNewestFinished)
{
    const EffectFixture fixture(sortedEffect(5));
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    ControlledSort sort(RenderDepthSort::AgeKeysOldestFirst, true);
    sort.setOwner(effect.get());
    sort.initGL();
    sort.prepare(glm::mat4(1.0f));
    sort.reads.clear();

    // The GPU falls behind: three submissions go into slots 1, 2 and 0 ...
    for (const RingState expected : {RingState{1, 0, 1, 0}, RingState{2, 0, 2, 0}, RingState{0, 0, 3, 0}}) {
        sort.prepare(glm::mat4(1.0f));
        EXPECT_EQ(ringState(sort), expected);
    }
    EXPECT_TRUE(sort.reads.empty());
    for (uint32_t s = 0; s < 3; ++s) {
        EXPECT_EQ(glIsSync(static_cast<GLsync>(sort.slot(s).fence)), GL_TRUE) << s;
    }
    // ... and with three frames in flight the next prepare neither submits nor reads.
    const void* fence = sort.slot(1).fence;
    sort.prepare(glm::mat4(1.0f));
    EXPECT_EQ(ringState(sort), (RingState{0, 0, 3, 0}));
    EXPECT_TRUE(sort.reads.empty());
    EXPECT_EQ(sort.slot(1).fence, fence);

    // Slots 1 and 2 finish: only the newer, 2, is read; slot 1 takes the next submission.
    sort.finished = {1, 2};
    sort.prepare(glm::mat4(1.0f));
    EXPECT_EQ(sort.reads, (std::vector<uint32_t>{2}));
    EXPECT_EQ(ringState(sort), (RingState{1, 2, 2, 0}));
    EXPECT_EQ(sort.slot(2).fence, nullptr);
    EXPECT_NE(sort.slot(1).fence, nullptr);

    // Polling starts after the slot read last and stops at the first one not finished.
    sort.finished = {1};
    sort.prepare(glm::mat4(1.0f));
    EXPECT_EQ(sort.reads, (std::vector<uint32_t>{2}));
    EXPECT_EQ(ringState(sort), (RingState{2, 2, 3, 0}));
    sort.releaseGL();
}

TEST_F(RenderDepthSortTest, TheUpdateProcessDelayCountsSubmissionsInFlightSinceAStep)
{
    const EffectFixture fixture(sortedEffect(6));
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    ControlledSort sort(RenderDepthSort::AgeKeysYoungestFirst, true);
    sort.setOwner(effect.get());
    sort.initGL();
    sort.prepare(glm::mat4(1.0f));
    // Before a step a submission does not count.
    sort.prepare(glm::mat4(1.0f));
    EXPECT_EQ(ringState(sort), (RingState{1, 0, 1, 0}));
    sort.invalidate();
    sort.prepare(glm::mat4(1.0f));
    EXPECT_EQ(ringState(sort), (RingState{2, 0, 2, 1}));
    // Once a step has happened every later submission counts.
    sort.prepare(glm::mat4(1.0f));
    EXPECT_EQ(ringState(sort), (RingState{0, 0, 3, 2}));
    sort.finished = {1, 2};
    sort.prepare(glm::mat4(1.0f));
    EXPECT_EQ(ringState(sort), (RingState{1, 2, 2, 2}));
    sort.finished = {0, 1};
    sort.prepare(glm::mat4(1.0f));
    EXPECT_EQ(ringState(sort), (RingState{2, 1, 1, 1}));
    sort.releaseGL();
}

TEST_F(RenderDepthSortTest, ASubmissionMarksEveryEmitterRenderedUntilTheNextUpdate)
{
    const EffectFixture fixture(sortedEffect(1));
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    for (uint32_t e = 0; e < effect->emitterCount(); ++e) {
        EXPECT_FALSE(effect->emitter(e).renderHappened());
    }
    effect->setTransform(glm::mat4(1.0f));
    for (uint32_t e = 0; e < effect->emitterCount(); ++e) {
        EXPECT_TRUE(effect->emitter(e).renderHappened()) << e;
    }
    update(*effect, 0.1f);
    for (uint32_t e = 0; e < effect->emitterCount(); ++e) {
        EXPECT_FALSE(effect->emitter(e).renderHappened()) << e;
    }
}

TEST_F(RenderDepthSortTest, RangeTargetsStartAtTheLowestFloat)
{
    const EffectFixture fixture(sortedEffect(1));
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    RenderDepthSort* sort = sortOf(*effect);
    ASSERT_TRUE(sort);
    constexpr float Lowest = -3.4028235e38f;
    EXPECT_EQ(Lowest, std::numeric_limits<float>::lowest());
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(range(sort->rangeTexture(i)), (std::array<float, 2>{Lowest, Lowest})) << i;
    }
    // A pass over no live particle measures nothing: the target it used stays reset.
    effect->setTransform(glm::mat4(1.0f));
    EXPECT_EQ(sort->currentRange(), 1u);
    EXPECT_EQ(range(sort->rangeTexture(1)), (std::array<float, 2>{Lowest, Lowest}));
    // prepare leaves the range target bound with its 1 x 1 viewport.
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_NE(framebuffer, 0);
}

TEST_F(RenderDepthSortTest, PendingFencesAreDeletedByReleaseAndByTheDestructor)
{
    const EffectFixture fixture(sortedEffect(4));
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    for (const bool release : {true, false}) {
        SCOPED_TRACE(release ? "releaseGL" : "destructor");
        auto sort = std::make_unique<ControlledSort>(RenderDepthSort::DepthKeys, true);
        sort->setOwner(effect.get());
        sort->initGL();
        for (int frame = 0; frame < 4; ++frame) {
            sort->prepare(glm::mat4(1.0f));
        }
        std::vector<GLsync> fences;
        for (uint32_t s = 0; s < 3; ++s) {
            fences.push_back(static_cast<GLsync>(sort->slot(s).fence));
            ASSERT_EQ(glIsSync(fences.back()), GL_TRUE);
        }
        const uint32_t buffer = sort->slot(0).captureBuffer;
        if (release) {
            sort->releaseGL();
            EXPECT_EQ(sort->slot(0).captureBuffer, 0u);
            // Released: prepare and draw do nothing.
            sort->prepare(glm::mat4(1.0f));
        } else {
            sort->RenderIndexed::releaseGL();
        }
        sort.reset();
        for (GLsync fence : fences) {
            EXPECT_EQ(glIsSync(fence), GL_FALSE);
        }
        EXPECT_EQ(glIsBuffer(buffer), GL_FALSE);
    }
}

} // namespace
} // namespace GPU33

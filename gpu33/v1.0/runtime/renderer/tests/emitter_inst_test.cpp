/*
 * Checks how each emitter of an instance sizes its feedback buffer, fills its rows of the shared
 * data image, looks up properties and frees its GL objects. The tests start from one two-emitter
 * layout in which one capacity is below the slots of its rows and the other above. The pattern
 * shader writes a known value for each emitter, slot and word, so a misplaced record shows up when
 * the image is read back.
 */
#include "gpu33/v1.0/runtime/renderer/emitter_inst.h"

#include "effect_test.h"
#include "pattern_source.h"

#include "gl/testing/readback.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace GPU33 {
namespace {

using Testing::asFloat;
using Testing::Identity;
using Testing::patternWord;

class EmitterInstTest : public Testing::EffectTest {
protected:
    // Emitter 0: 100 slots of 4 words in rows 10-13 of a 100-word-wide image, capacity 80. Emitter 1:
    // rows 14-19, which hold 150 slots, capacity 200.
    static EffectDesc twoEmitters()
    {
        // With 4 words to a slot, a row of 100 words holds 25 slots. Emitter 0 has 4 rows and so
        // 100 slots, and emitter 1 has the 6 rows up to the image's end and so 150.
        EffectDesc desc = Testing::patternDesc();
        desc.particleDataWidth = 100;
        desc.particleDataHeight = 20;
        EffectDesc::Emitter& first = desc.emitters[0];
        first.firstDataRow = 10;
        first.capacity = 80;
        first.properties = {{"Size", 1, {1, 0, 0, 0}}, {"Tint", 3, {0, 0, 0, 0}}, {"Size", 2, {0, 0, 0, 0}}};
        EffectDesc::Emitter second = first;
        second.firstDataRow = 14;
        second.capacity = 200;
        second.stateOffset = 10;
        second.properties = {};
        desc.emitters.push_back(second);
        return desc;
    }

    static std::unique_ptr<EffectInst> start(const EffectDesc& desc)
    {
        const std::shared_ptr<EffectModel> model = makeModel(
            EffectSource::fromText(Testing::effectSourceText(desc, {}, Testing::patternBody(desc))));
        if (!model) {
            throw std::runtime_error("no model");
        }
        auto effect = std::make_unique<EffectInst>(model);
        // The start position has nonzero parts so that it can be told from the zeros in the global
        // rows.
        effect->restart(glm::vec3(1, 2, 3), Identity, glm::vec3(0.0f));
        return effect;
    }
};

TEST_F(EmitterInstTest, BuffersHoldTheLargerOfSlotsAndCapacity)
{
    const std::unique_ptr<EffectInst> effect = start(twoEmitters());
    EXPECT_EQ(effect->emitter(0).bufferSize(), 1600u) << "100 slots of 16 bytes";
    EXPECT_EQ(effect->emitter(0).rowCount(), 4u);
    EXPECT_EQ(effect->emitter(1).bufferSize(), 3200u) << "200 records of 16 bytes, more than 150 slots";
    EXPECT_EQ(effect->emitter(1).rowCount(), 6u);
}

TEST_F(EmitterInstTest, EachEmitterDrawsItsCapacityAndCopiesExactlyItsRows)
{
    const std::unique_ptr<EffectInst> effect = start(twoEmitters());
    update(*effect, 0.1f);
    const std::vector<uint32_t> words = latestWords(*effect);
    const auto word = [&words](uint32_t row, uint32_t index) { return words[row * 100 + index]; };

    // The global rows: position, the state word, zeros.
    EXPECT_EQ(asFloat(word(0, 0)), 1.0f);
    // update() passed no position, so the one given to restart() still stands.
    EXPECT_EQ(asFloat(word(0, 2)), 3.0f);
    EXPECT_EQ(word(0, 3), 2u);
    EXPECT_EQ(asFloat(word(0, 4)), 1.0f) << "Size";
    for (uint32_t row = 1; row < 10; ++row) {
        EXPECT_EQ(word(row, 0), 0u) << row;
    }
    // Rows 10-13: emitter 0's records, slot k at word 4k; rows 14-19: emitter 1's.
    for (uint32_t slot = 0; slot < 80; ++slot) {
        for (uint32_t w = 0; w < 4; ++w) {
            ASSERT_EQ(asFloat(words[1000 + slot * 4 + w]), patternWord(0, slot, w)) << slot << " " << w;
        }
    }
    // Of the 200 records, 150 fit: 1400 + 150 * 4 = 2000 words, exactly the end of the image.
    for (uint32_t slot = 0; slot < 150; ++slot) {
        for (uint32_t w = 0; w < 4; ++w) {
            ASSERT_EQ(asFloat(words[1400 + slot * 4 + w]), patternWord(1, slot, w)) << slot << " " << w;
        }
    }
    // The feedback buffers hold the records the copies put into the rows.
    const std::vector<uint32_t> buffer = gl::testing::readBufferWords(effect->emitterFeedbackBuffer(0), 400);
    // 320 words are the 80 records of 4 words that emitter 0 draws.
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 320, words.begin() + 1000));
    // Every point of a pass lands in the one activity texel: the counts are the capacities.
    EXPECT_EQ(settledParticleCount(*effect), 280u);
}

TEST_F(EmitterInstTest, PropertiesAreFoundByNameTheLaterOfTwoWins)
{
    const std::unique_ptr<EffectInst> effect = start(twoEmitters());
    const EffectInst::EmitterInst& emitter = effect->emitter(0);
    ASSERT_TRUE(emitter.findProperty("Tint"));
    EXPECT_EQ(emitter.findProperty("Tint")->offset, 1u);
    EXPECT_EQ(emitter.findProperty("Tint")->count, 3u);
    ASSERT_TRUE(emitter.findProperty("Size"));
    // Offsets add up the counts in list order, 1 + 3 = 4, so the earlier "Size" still takes up its
    // word.
    EXPECT_EQ(emitter.findProperty("Size")->offset, 4u);
    EXPECT_EQ(emitter.findProperty("Size")->count, 2u);
    // Names are matched by case.
    EXPECT_FALSE(emitter.findProperty("size"));
    EXPECT_FALSE(effect->emitter(1).findProperty("Tint"));
}

TEST_F(EmitterInstTest, ReleaseDeletesItsObjectsOnce)
{
    const std::unique_ptr<EffectInst> effect = start(twoEmitters());
    EffectInst::EmitterInst& emitter = effect->emitter(1);
    const uint32_t buffer = emitter.feedbackBuffer();
    EXPECT_TRUE(glIsBuffer(buffer));
    emitter.releaseGL();
    EXPECT_FALSE(glIsBuffer(buffer));
    EXPECT_EQ(emitter.feedbackBuffer(), 0u);
    // The buffer name is already zero here, and a repeated release has to be harmless.
    emitter.releaseGL();
}

} // namespace
} // namespace GPU33

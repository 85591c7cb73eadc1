#pragma once

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/testing/effect_fixture.h"

#include "gl/testing/gl_test.h"

#include <glm/ext/quaternion_float.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace GPU33::Testing {

// A position or rotation the host did not report.
inline const glm::vec3 NoPosition{std::nanf(""), std::nanf(""), std::nanf("")};
inline const glm::quat NoRotation(std::nanf(""), std::nanf(""), std::nanf(""), std::nanf(""));
inline const glm::quat Identity(1.0f, 0.0f, 0.0f, 0.0f);

// Tests of models and instances in a GPU33 context that every test of the process shares; the GL
// state a step or draw leaves behind is put back after each test.
class EffectTest : public gl::testing::GlTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static std::shared_ptr<Context> gpuContext();

    // The model of the source; the test fails when there is none.
    static std::shared_ptr<EffectModel> makeModel(std::shared_ptr<const EffectSource> source);
    // An instance of the fixture's effect, restarted at the origin.
    static std::unique_ptr<EffectInst> startEffect(const EffectFixture& fixture);
    // One update with the turbulence texture bound, as the preview does it.
    static void update(EffectInst& effect, float dt, const glm::vec3& position = NoPosition,
                       const glm::quat& rotation = NoRotation);
    // The words of the instance's latest (or previous) particle data image.
    static std::vector<uint32_t> latestWords(const EffectInst& effect);
    static std::vector<uint32_t> previousWords(const EffectInst& effect);
    // Waits for the GPU, then collects the counts of every step so far.
    static uint32_t settledParticleCount(EffectInst& effect);
};

// The names below 1,000 of live shader programs.
std::set<uint32_t> livePrograms();

} // namespace GPU33::Testing

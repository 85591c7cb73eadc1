/*
 * Supplies both sides of a byte comparison between the model's binary writer and the runtime test
 * kit. On the model side, addEmitter, addPeriodic and addPositioner fill an effect and described
 * turns it into bytes. On the expected side, expectedSystem starts a kit system that
 * addExpectedPeriodic and addPositionUpdater complete. expectedSystem reads the effect's settings
 * at the moment of the call, so overrides have to be set before it. run takes bytes from either
 * side, loads them and steps the result.
 */
#pragma once

// Helpers of the binary writer tests: the description of an effect, bare emitters, and the runtime
// test kit's system to compare with.

#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"

#include "particle_layout_model/testing/effect_builder.h"

#include "particle_system/system_inst.h"
#include "particle_system/testing/psbin_builder.h"

#include "serializer/saver_bin_flex.h"
#include "serializer/testing/bytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace PlmTest::PsBin {

// Export problems are recorded as non-fatal test failures, so the write still takes place and the
// caller gets bytes back even then.
inline SlTest::Bytes described(Plm::System& effect)
{
    const auto writer = Plm::PSBin::SystemExportWriter::create(effect);
    EXPECT_TRUE(writer->canExport());
    for (const std::string& message : writer->errorMessages()) {
        ADD_FAILURE() << message;
    }
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    writer->write(saver, boost::none);
    return saver.bytes();
}

template <typename T>
T& addBlock(Plm::Emitter& emitter, std::unique_ptr<T> block)
{
    // The reference is taken before the move, after which block no longer owns the object. It
    // stays usable for as long as the emitter keeps the block.
    T& result = *block;
    emitter.addBlock(std::move(block));
    return result;
}

template <typename T>
T& addBlock(Plm::Emitter& emitter)
{
    return addBlock(emitter, T::create());
}

// A bare emitter of the capacity, without blending propagation.
inline Plm::Emitter& addEmitter(EffectBuilder& builder, uint32_t capacity, const std::string& name = "e")
{
    Plm::Emitter& e = builder.addEmitter(true, name);
    e.setMaxNumParticles(capacity);
    e.setPropagateBlending(false);
    return e;
}

inline Plm::BlockGenPeriodic& addPeriodic(Plm::Emitter& emitter, float rate, uint32_t burst = 1u)
{
    auto& g = addBlock<Plm::BlockGenPeriodic>(emitter);
    // The rate is taken from the constant set below. A test that links the rate has to make it
    // external again after this call.
    g.fixedRateProp().setExternal(false);
    g.setFixedRate(rate);
    g.setBurst(burst);
    g.setFixedTimeEnabled(false);
    g.setFixedShotsEnabled(false);
    g.setStartDelay(0.0f);
    g.setStartPhase(0.0f);
    return g;
}

inline void addPositioner(Plm::Emitter& emitter)
{
    auto positioner = Plm::BlockPositioner::create();
    positioner->positionProp().setExternal(false);
    positioner->setPosition(glm::vec3(0.0f));
    emitter.addBlock(std::move(positioner));
}

// The runtime test kit's system with the effect-level values the model writes by default.
inline PsTest::System expectedSystem(const Plm::System& fx, uint32_t renderCalls)
{
    PsTest::System sys;
    sys.materials = {0};
    sys.renderCalls = renderCalls;
    if (fx.isFixedFps()) {
        sys.fps = fx.fps();
    }
    // The kit's seed is optional, so an effect without a fixed seed clears it instead of leaving
    // the kit's own value in place.
    if (fx.seedType() == Ps::EnumSystemSeedType::Fixed) {
        sys.fixedSeed = fx.fixedSeed();
    } else {
        sys.fixedSeed.reset();
    }
    sys.presimTime = fx.presimTime();
    sys.presimFps = fx.presimFps();
    sys.globalDepthSort = fx.sorting() == Plm::SystemSorting::DepthCorrect;
    return sys;
}

// The list's backing array lives as long as this namespace-scope object, so passing copies of the
// list around is fine.
inline constexpr std::initializer_list<int> EveryParamChain = {PsTest::InitChain, PsTest::InitBurstChain,
                                                              PsTest::UpdateChain};

// The expected emitter's periodic generator of the rate.
inline void addExpectedPeriodic(PsTest::Emitter& e, float rate)
{
    e.generator(PsTest::op::periodic().rate(rate));
}

inline uint8_t addPositionUpdater(PsTest::Emitter& e)
{
    return e.add(PsTest::op::positionUpdater(glm::vec3(0.0f)), EveryParamChain);
}

// Loads the description, steps it for a second while moving, and builds its geometry.
inline std::unique_ptr<PsTest::Running> run(const SlTest::Bytes& bytes)
{
    auto running = std::make_unique<PsTest::Running>(PsTest::load(bytes));
    // Ten steps of 0.1 s make the second, while y climbs from 0.5 to 5.0.
    for (int i = 0; i < 10; ++i) {
        running->step(0.1f, glm::vec3(0.0f, 0.5f * static_cast<float>(i + 1), 0.0f));
    }
    running->inst().buildGeometry({0, 0, 1}, {0, 1, 0}, {1, 0, 0});
    return running;
}

} // namespace PlmTest::PsBin

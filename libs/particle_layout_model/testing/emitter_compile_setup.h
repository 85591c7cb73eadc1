#pragma once

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/testing/test_kinds.h"

#include <memory>

namespace PlmTest {

// An effect with one emitter and the test compilers over it, for tests that build the chains of
// single blocks: `struct Fixture : testing::Test, PlmTest::EmitterCompileSetup {};`.
struct EmitterCompileSetup {
    EmitterCompileSetup()
    {
        auto owned = std::make_unique<Plm::Emitter>("e");
        emitter = owned.get();
        effect.addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(owned)));
        systemCompiler = std::make_shared<TestSystemCompiler>(effect);
        compiler = std::make_shared<TestEmitterCompiler>(*systemCompiler, *emitter);
    }

    Plm::System effect{"fx"};
    Plm::Emitter* emitter = nullptr;
    std::shared_ptr<TestSystemCompiler> systemCompiler;
    std::shared_ptr<TestEmitterCompiler> compiler;
};

} // namespace PlmTest

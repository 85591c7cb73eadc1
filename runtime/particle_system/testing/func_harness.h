#pragma once

#include "particle_system/testing/expect_near.h"
#include "particle_system/testing/psbin_builder.h"

#include "particle_system/connection.h"
#include "particle_system/emitter.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/operation.h"
#include "particle_system/system_inst.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

namespace PsTest {

// A loaded, running effect of one emitter that holds the given operations at indices 0, 1, ...
// (an idle generator follows them). Operations listed in `generatorChain` run at every step.
struct FuncRun {
    explicit FuncRun(const std::vector<Op>& operations, std::initializer_list<uint8_t> generatorChain = {})
        : running(build(operations, generatorChain))
    {
    }

    static System build(const std::vector<Op>& operations, std::initializer_list<uint8_t> generatorChain)
    {
        System sys;
        Emitter& e = sys.addEmitter(4);
        for (const Op& op : operations) {
            e.add(op);
        }
        e.chains[GeneratorChain].assign(generatorChain.begin(), generatorChain.end());
        e.generator(op::periodic().rate(0.0f));
        return sys;
    }

    Ps::EmitterInst& emitter() const { return running.root(); }
    Ps::Operation& operation(uint8_t i) const { return *emitter().description()->operation(i); }

    // Evaluates operation i with step dt.
    void evaluate(uint8_t i, float dt = 0.0f) const { operation(i).evaluate(emitter(), dt); }
    // The current value of output `output` of operation i, read through the output's connection.
    template <typename T>
    T value(uint8_t i, uint32_t output = 0) const
    {
        auto* typed = dynamic_cast<Ps::InputDesc<T>*>(operation(i).output(output));
        if (typed == nullptr) {
            throw std::logic_error("no output of that type");
        }
        return *typed->data(emitter());
    }
    // Evaluates operation i, then returns its output.
    template <typename T>
    T evaluated(uint8_t i, uint32_t output = 0, float dt = 0.0f) const
    {
        evaluate(i, dt);
        return value<T>(i, output);
    }

    Running running;
};

} // namespace PsTest

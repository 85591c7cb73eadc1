/*
 * Builds small effects in memory, each with an expression operation in an emitter, loads them and
 * checks what the operation computes or that the load is refused. A text is first compiled to code
 * bytes, which go into an operation record together with links to other operations' outputs. The
 * links follow the order of the program's inputs, and the step time comes last without a link.
 * After stepping the running effect, the tests read the operation's output through the emitter's
 * description and the instance that holds the value.
 */
#include "particle_system/testing/psbin_builder.h"

#include "particle_system/emitter.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/expression/compiled_expression.h"
#include "particle_system/expression/expression_program.h"
#include "particle_system/expression/func_expression.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/system.h"

#include "serializer/exceptions.h"
#include "serializer/saver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace PsTest;
using Type = Ps::ExpressionValueType;

// Code of the text over the inputs and the trailing "dt", as the effect writer stores it.
std::vector<uint8_t> program(const char* text, std::vector<Ps::ExpressionInput> inputs = {})
{
    // The step time has to be the last input: linked inputs take the indices before it, so with
    // two links it has index 2.
    inputs.push_back({"dt", Type::Float});
    const Ps::CompiledExpression compiled(text, inputs.data(), static_cast<uint32_t>(inputs.size()));
    EXPECT_TRUE(compiled.isValid()) << text;
    // The expectation above records a failure but does not stop, and a fatal assertion cannot be
    // used in a function that returns a value. Returning no bytes ends the work on the invalid
    // text here.
    if (!compiled.isValid()) {
        return {};
    }
    return std::vector<uint8_t>(compiled.code(), compiled.code() + compiled.codeSize());
}

// The components of output 0 of operation `op` in the root emitter instance `emitter`.
std::vector<float> outputOf(const Running& r, uint8_t op, uint32_t components, uint32_t emitter = 0)
{
    Ps::EmitterInst& inst = r.root(emitter);
    // The description belongs to the loaded effect, while the value is looked up in the given
    // instance. The same output therefore gives different values for different instances.
    const void* value = inst.description()->operation(op)->output(0)->value(inst);
    std::vector<float> result(components);
    // Nothing here checks the type, so `components` must not exceed what the output holds: 1 for a
    // float, up to 4 for a quaternion.
    std::memcpy(result.data(), value, components * sizeof(float));
    return result;
}

// An emitter that spawns one particle at the start of every 0.1 s step.
Emitter& spawningEmitter(System& sys)
{
    Emitter& e = sys.addEmitter(50);
    // Ten particles a second make a period of 0.1 s, the step length the comment above refers to.
    // Tests that take longer steps cover more than one period.
    e.generator(op::periodic().rate(10.0f).startPhase(1.0f));
    return e;
}

} // namespace

TEST(FuncExpression, StepTimeIsZeroOnlyInTheInitChain)
{
    struct Case {
        Chain chain;
        float expected;
    };
    // The 7 keeps the expected value of the init chain away from 0, so a zero step time cannot be
    // confused with an output that is merely zeroed memory.
    const Case cases[] = {
        {InitChain, 7.0f},
        {UpdateChain, 7.1f},
        {TermChain, 7.1f},
        {GeneratorChain, 7.1f},
    };
    for (const Case& c : cases) {
        System sys;
        // No linked inputs: the step time is the program's input 0.
        const uint8_t op = spawningEmitter(sys).add(op::expression(program("dt + 7")), {c.chain});
        Running r(sys);
        r.step(0.1f);
        r.step(0.1f);
        // Guards against a comparison made while the emitter holds no particles.
        ASSERT_GT(r.root().aliveCount(), 0u);
        EXPECT_FLOAT_EQ(outputOf(r, op, 1)[0], c.expected) << "chain " << c.chain;
    }
}

TEST(FuncExpression, Vec3ResultFeedsAVec3Input)
{
    System sys;
    Emitter& e = spawningEmitter(sys);
    const uint8_t half = e.add(op::constant(0.5f));
    // With a step of 0.2 the factor is 0.2 * 10 = 2, so the output is (2, 4, 6).
    const uint8_t vector = e.add(op::expression(program("vec3(1, 2, 3) * (dt * 10)")), {UpdateChain});
    // Each component lands on its own decimal place: 2 + 4 * 10 + 6 * 100 + 0.5 = 642.5. Swapped
    // components or swapped links would change the sum. The links are given in the order v, a, as
    // the program declares them.
    const uint8_t digits = e.add(op::expression(program("x(v) + y(v) * 10 + z(v) * 100 + a",
                                                        {{"v", Type::Vec3}, {"a", Type::Float}}))
                                     .input({vector, 0})
                                     .input({half, 0}),
                                 {UpdateChain});
    Running r(sys);
    r.step(0.2f);
    EXPECT_EQ(outputOf(r, vector, 3), (std::vector<float>{2, 4, 6}));
    EXPECT_FLOAT_EQ(outputOf(r, digits, 1)[0], 2 + 40 + 600 + 0.5f);
}

TEST(FuncExpression, OutputHasTheResultType)
{
    struct Case {
        const char* text;
        std::vector<float> value;
    };
    // q is the quaternion i; i * i = -1.
    const Case cases[] = {
        {"dt * 2", {0.5f}},
        {"vec2(dt, 2)", {0.25f, 2}},
        {"yzx(vec3(1, 2, dt))", {2, 0.25f, 1}},
        {"q * q", {0, 0, 0, -1}},
    };
    for (const Case& c : cases) {
        System sys;
        Emitter& e = spawningEmitter(sys);
        // The glm constructor takes w first, so this is x = 1 and the rest 0. The values read back
        // are in the order x, y, z, w, which puts the -1 of i * i last.
        const uint8_t i = e.add(op::constant(glm::quat(0.0f, 1.0f, 0.0f, 0.0f)));
        const uint8_t op = e.add(op::expression(program(c.text, {{"q", Type::Quat}})).input({i, 0}), {UpdateChain});
        Running r(sys);
        // 0.25 and the results made from it are exact in binary, which allows the exact comparison
        // of whole vectors below.
        r.step(0.25f);
        Ps::EmitterInst& inst = r.root();
        const Ps::Connection* output = inst.description()->operation(op)->output(0);
        const bool typed[] = {dynamic_cast<const Ps::InputDesc<float>*>(output) != nullptr,
                              dynamic_cast<const Ps::InputDesc<glm::vec2>*>(output) != nullptr,
                              dynamic_cast<const Ps::InputDesc<glm::vec3>*>(output) != nullptr,
                              dynamic_cast<const Ps::InputDesc<glm::quat>*>(output) != nullptr};
        // Types in code order float, vec2, vec3, quat have 1 to 4 components.
        for (size_t t = 0; t < 4; ++t) {
            // Exactly one of the four casts may succeed, the one whose component count matches the
            // expected value.
            EXPECT_EQ(typed[t], t + 1 == c.value.size()) << c.text << " type " << t;
        }
        EXPECT_EQ(outputOf(r, op, static_cast<uint32_t>(c.value.size())), c.value) << c.text;
    }
}

TEST(FuncExpression, InstancesKeepTheirOwnOutputs)
{
    System sys;
    const uint8_t op = spawningEmitter(sys).add(op::expression(program("dt + 7")), {UpdateChain});
    const auto shell = load(sys);
    // Both running effects come from one loaded shell, so they share its description but not their
    // outputs.
    Running first(shell);
    Running second(shell);
    // The steps are interleaved and the outputs read only at the end. If the output were shared,
    // the last step would leave 7.1 for both and the second check would fail.
    first.step(0.1f);
    second.step(0.3f);
    first.step(0.1f);
    EXPECT_FLOAT_EQ(outputOf(first, op, 1)[0], 7.1f);
    EXPECT_FLOAT_EQ(outputOf(second, op, 1)[0], 7.3f);
}

TEST(FuncExpression, LoadsWithExactlyTheMeasuredBlock)
{
    // The shell refuses a load whose construct pass does not use exactly the measured bytes.
    for (size_t links : {0u, 1u, 3u}) {
        System sys;
        Emitter& e = spawningEmitter(sys);
        // The inputs keep plain pointers to their names, which stay valid because the names are
        // string literals.
        std::vector<Ps::ExpressionInput> inputs;
        const char* names[] = {"a", "b", "c"};
        std::string text = "dt";
        auto record = op::Expression{};
        const uint8_t one = e.add(op::constant(1.0f));
        for (size_t i = 0; i < links; ++i) {
            inputs.push_back({names[i], Type::Float});
            text += std::string(" + ") + names[i];
            record.input({one, 0});
        }
        // The code is set after the loop because each link adds an input and a term. With three
        // links the text is "dt + a + b + c", which gives 0.5 + 3.
        record.code_ = program(text.c_str(), inputs);
        const uint8_t op = e.add(record, {UpdateChain});
        const std::vector<uint8_t> bytes = sys.bytes();
        ASSERT_NO_THROW(load(bytes)) << links;
        Running r(sys);
        r.step(0.5f);
        EXPECT_FLOAT_EQ(outputOf(r, op, 1)[0], 0.5f + static_cast<float>(links));
    }
}

TEST(FuncExpression, RecordsThatDoNotFitTheirCodeAreRefused)
{
    // The program has two inputs, a and dt, but the record needs just one link, because the step
    // time is not linked.
    const std::vector<uint8_t> sum = program("a + dt", {{"a", Type::Float}});
    struct Case {
        const char* what;
        std::function<Op(uint8_t constant, uint8_t vector)> record;
    };
    const Case cases[] = {
        {"working memory one byte short",
         [&](uint8_t c, uint8_t) {
             // One byte less than the size computed from the code itself, so the smallest shortage
             // is tested.
             return op::expression(sum).input({c, 0}).poolSize(Ps::expressionDataSize(sum.data()) - 1);
         }},
        {"fewer links than program inputs", [&](uint8_t, uint8_t) { return op::expression(sum); }},
        {"a link of another type than the input", [&](uint8_t, uint8_t v) { return op::expression(sum).input({v, 0}); }},
        {"damaged code",
         [&](uint8_t c, uint8_t) {
             std::vector<uint8_t> code = sum;
             // The header takes 7 bytes and the two input records 3 each, so the instruction
             // starts at 13 with its kind, and its operator index is at 14.
             code[7 + 2 * 3 + 1] = 9; // operator index of the only instruction
             return op::expression(code).input({c, 0});
         }},
        {"step time that is not a float",
         [&](uint8_t c, uint8_t) {
             // The text does not use dt, so it compiles with any type for it. The refusal has to
             // come from the check of the trailing input.
             const Ps::ExpressionInput inputs[] = {{"a", Type::Float}, {"dt", Type::Vec2}};
             const Ps::CompiledExpression compiled("a", inputs, 2);
             return op::expression(std::vector<uint8_t>(compiled.code(), compiled.code() + compiled.codeSize()))
                 .input({c, 0});
         }},
        {"blob shorter than its stated size",
         [&](uint8_t c, uint8_t) {
             // Written field by field, because the stated size has to differ from the blob. The
             // other fields fit: 1000 bytes are more than the program needs, and there is one link
             // for a.
             return op::raw(Ps::FuncExpression::operationTypeId(), [&sum, c](Sl::Saver& s) {
                 s.writeUInt32("expr_data_size", static_cast<uint32_t>(sum.size()) + 1);
                 s.writeBlob("expr_data", sum.data(), static_cast<uint32_t>(sum.size()));
                 s.writeUInt32("expr_pool_size", 1000);
                 s.writeUInt32("num_inputs", 1);
                 writeLink(s, "input", {c, 0});
             });
         }},
    };
    for (const Case& c : cases) {
        System sys;
        Emitter& e = spawningEmitter(sys);
        const uint8_t constant = e.add(op::constant(1.0f));
        const uint8_t vector = e.add(op::constant(glm::vec2(1.0f, 2.0f)));
        e.add(c.record(constant, vector), {UpdateChain});
        // Another exception type fails the case too, so the refusal has to be reported as
        // corrupted data.
        EXPECT_THROW(load(sys), Sl::CorruptedDataException) << c.what;
    }
    // The sound record loads.
    System sys;
    // The same setup with an undamaged record must load. Otherwise the refusals above could come
    // from the surroundings rather than from the damage.
    Emitter& e = spawningEmitter(sys);
    const uint8_t constant = e.add(op::constant(1.0f));
    e.add(op::expression(sum).input({constant, 0}), {UpdateChain});
    EXPECT_NO_THROW(load(sys));
}

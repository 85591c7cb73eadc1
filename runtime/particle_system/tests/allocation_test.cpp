// Counts heap allocations while effects run: stepping and building geometry allocate nothing.

#include "particle_system/testing/psbin_builder.h"

#include "particle_system/expression/compiled_expression.h"

#include "particle_system/render_types.h"
#include "particle_system/system_inst.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
} // namespace

// Takes the place of the library's operator new for the whole program. The default array form
// forwards to it, so containers and new[] are counted as well. Relaxed atomics are enough, since
// the counter orders no other data.
void* operator new(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    // An empty request must still yield a non-null pointer, while malloc(0) may return null, so
    // one byte is asked for.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

// Compilers may pick this sized form, so it has to be paired with malloc just as the plain one is.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace PsTest {

// Allocations made by f.
template <typename F>
long allocationsDuring(F&& f)
{
    // The counter is cleared before the flag goes up and read after it comes down, so only
    // requests made while f runs are in the result.
    allocations = 0;
    counting = true;
    f();
    counting = false;
    return allocations.load();
}

namespace {

// Code of an expression over the trailing "dt", as the effect writer stores it.
std::vector<uint8_t> expressionCode(const char* text, std::vector<Ps::ExpressionInput> inputs)
{
    // "dt" goes last, after the inputs that the caller binds; the list is taken by value so that
    // it can be extended here.
    inputs.push_back({"dt", Ps::ExpressionValueType::Float});
    const Ps::CompiledExpression compiled(text, inputs.data(), static_cast<uint32_t>(inputs.size()));
    // A failed EXPECT does not leave the function, so validity is tested again below and a bad
    // expression yields empty code.
    EXPECT_TRUE(compiled.isValid()) << text;
    return compiled.isValid() ? std::vector<uint8_t>(compiled.code(), compiled.code() + compiled.codeSize())
                              : std::vector<uint8_t>{};
}

// Particles driven by the function families and an expression.
void addFunctionEmitter(System& sys)
{
    // Births at 200 per second and an age limit of 0.5 settle near 100 live particles, well above
    // the 20 that the test demands of this emitter. Operations are linked by the index that add
    // returns, so each one is added after those it reads.
    Emitter& e = sys.addEmitter(200);
    e.generator(op::periodic().rate(200.0f));
    const uint8_t age = e.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
    // Drawn in the birth chains only, so a particle keeps its values while the update chain reads
    // them step after step.
    const uint8_t seed = e.add(op::random(0.0f, 1.0f), {InitChain, InitBurstChain});
    const uint8_t spread = e.add(op::randomVec(3, 0.5f), {InitChain, InitBurstChain});
    const uint8_t curve = e.add(op::curves(Link{age}, {op::Curve{{{0.0f, 1.0f, {0, 1, 4, 9}}}}}), {UpdateChain});
    const uint8_t along = e.add(
        op::path(Link{curve}, {{0.0f, 1.0f, {glm::vec3(0), glm::vec3(1, 0, 0), glm::vec3(1, 1, 0)}}}, 2.0f),
        {UpdateChain});
    const uint8_t noise = e.add(op::noise(Link{along}).smoothness(8.0f).animation(glm::vec3(0.5f, 0, 0)), {UpdateChain});
    const uint8_t turn = e.add(op::rotationAxis(glm::vec3(0, 0, 1), Link{seed}), {InitChain, InitBurstChain});
    const uint8_t turned = e.add(op::transfer3(Link{noise}, Link{turn}, glm::vec3(0, 1, 0)), {UpdateChain});
    const uint8_t parts = e.add(op::splitVec(3, Link{turned}), {UpdateChain});
    // Only the first two components are joined; conv2to3 below then supplies the seed as the
    // third.
    const uint8_t flat = e.add(op::joinVec({Link{parts, 0}, Link{parts, 1}}), {UpdateChain});
    const uint8_t masked = e.add(op::area(Link{seed}).size(4, 4).mask(2, 2, {0, 255, 128, 64}), {InitChain, InitBurstChain});
    const uint8_t raised = e.add(op::conv2to3(Link{flat}, Link{seed}), {UpdateChain});
    const uint8_t pushed = e.add(op::forceMove(3, Link{spread}, Link{spread}, {glm::vec3(0, -1, 0)}, {}, 2.0f),
        {UpdateChain});
    using Type = Ps::ExpressionValueType;
    // The names are matched to the input calls below by position: v is raised, w is pushed, p is
    // masked and a is seed. Swapping either list alone would bind values to the wrong names. The
    // trailing dt has no input call.
    const std::vector<uint8_t> code = expressionCode("v + w * a + vec3(x(p), y(p), dt)",
        {{"v", Type::Vec3}, {"w", Type::Vec3}, {"p", Type::Vec2}, {"a", Type::Float}});
    const uint8_t sum = e.add(
        op::expression(code).input(Link{raised}).input(Link{pushed}).input(Link{masked}).input(Link{seed}),
        {UpdateChain});
    // Moving the particle by the sum puts the result of the whole function graph to use.
    e.add(op::positionUpdater(Link{sum}), {UpdateChain});
    e.add(op::terminatorLess(Link{age}, 0.5f));
    e.add(op::quads().size(0.1f));
}

} // namespace

void addAllocationTestEmitters(System& sys)
{
    sys.materials = {0, 1};
    sys.renderStyles = {{0, {}}, {1, {}}};
    sys.meshes = {Mesh::quads(4000), Mesh::strip(2000)};
    // Added first so that it is emitter 0, the number by which the parent's connected entry refers
    // to it.
    Emitter& child = sys.addEmitter(10);
    // Not a root of its own: it runs only attached to the parent's particles, which shifts the
    // root numbers used by the test below.
    child.standalone = false;
    child.generator(op::periodic().rate(50.0f));
    const uint8_t childAge = child.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
    child.add(op::terminatorLess(Link{childAge}, 0.2f));
    child.add(op::strip().mesh(1));
    Emitter& parent = sys.addEmitter(200);
    parent.generator(op::periodic().rate(100.0f));
    const uint8_t age = parent.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
    const uint8_t moved = parent.add(op::lerp<glm::vec3>(glm::vec3(0.0f), glm::vec3(3.0f, 1.0f, 2.0f), Link{age}),
        {UpdateChain});
    parent.add(op::positionUpdater(Link{moved}), {UpdateChain});
    parent.add(op::attachedEmitterIniter(0), {InitChain, InitBurstChain});
    parent.add(op::attachedEmitter(0), {UpdateChain});
    parent.add(op::terminatorLess(Link{age}, 1.0f));
    parent.add(op::quads().style(1).propagated({0, 1}));
    // The true draws the child before the particle it is attached to.
    parent.connected = {{0, true}};
    parent.propagateBlending = true;
    // This emitter and the next four have a generator and no operations, so they exercise one way
    // of spawning each.
    sys.addEmitter(200).generator(op::periodic().rate(400.0f).burst(2));
    // The test moves the effect by 0.1 a step, so a spacing of 0.05 asks for two particles per
    // step.
    sys.addEmitter(200).generator(op::distance().distance(0.05f));
    sys.addEmitter(200).generator(op::approxRate().rate(300.0f).capacity(200));
    sys.addEmitter(200).generator(op::approxDistance().distance(1.0f).capacity(200));
    sys.addEmitter(200).generator(op::approxManual().looped(true).periodLength(0.5f).key(0.1f, 20.0f));
    addFunctionEmitter(sys);
}

namespace {

TEST(Allocation, StepsAndGeometryAllocateNothing)
{
    // Sorting across emitters takes another path through buildGeometry, so both settings are run.
    for (bool depthSort : {false, true}) {
        System sys;
        sys.globalDepthSort = depthSort;
        sys.fps = 60.0f;
        addAllocationTestEmitters(sys);
        Running r(sys);
        Ps::EmitterRenderSettings shown;
        shown.points = {true, 0xFFFFFFFFu};
        shown.wireframe = {true, 0xFF0000FFu};
        // Built ahead of the counted stretch, as is the loaded effect, because these do allocate.
        // It holds one entry per emitter.
        const std::vector<Ps::EmitterRenderSettings> settings(sys.emitters.size(), shown);
        // There is no warm-up: the very first step and geometry build count too. 120 steps of 1/60
        // cover two seconds, longer than the longest age limit of 1.0, so particles die and are
        // replaced within the stretch.
        const long count = allocationsDuring([&] {
            for (int i = 0; i < 120; ++i) {
                const glm::vec3 at(0.1f * static_cast<float>(i), 0.0f, 0.0f);
                r.inst().update(at, identity, 1.0f / 60.0f);
                r.inst().buildGeometry({0, 0, 1}, {0, 1, 0}, {1, 0, 0}, &settings);
            }
        });
        // Without live particles a count of zero would prove nothing.
        EXPECT_GT(r.inst().particleCount(), 100u);
        // Root numbers skip the attached child. With eight emitters there are seven roots, and the
        // function emitter, added last, is root 6, which is 8 - 2.
        EXPECT_GT(r.root(static_cast<uint32_t>(sys.emitters.size()) - 2).aliveCount(), 20u) << "function emitter";
        EXPECT_EQ(count, 0) << (depthSort ? "with" : "without") << " global depth sort";
    }
}

} // namespace
} // namespace PsTest

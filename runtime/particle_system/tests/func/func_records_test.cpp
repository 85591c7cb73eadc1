/*
 * Builds one emitter that uses the function families together and puts it through registration,
 * loading, stepping and damaged data. The first test ties type ids to function types and checks
 * that each listed id has a factory. The second compares the size measured from the bytes with the
 * size of the loaded system, then steps it so that the chains really run. The third hands the same
 * bytes to a harness routine that works through changed copies of them.
 */
#include "particle_system/testing/func_harness.h"

#include "particle_system/func/func_curves.h"
#include "particle_system/func/func_force_move.h"
#include "particle_system/func/func_join_vec.h"
#include "particle_system/func/func_move.h"
#include "particle_system/func/func_path.h"
#include "particle_system/func/func_random_vec.h"
#include "particle_system/func/func_split_vec.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/noise_lattice.h"
#include "particle_system/operation_factory.h"
#include "particle_system/operation_registry.h"
#include "particle_system/system.h"

#include "utils/geometry/noise_lattice.h"

#include "serializer/exceptions.h"

#include <glm/mat3x3.hpp>

#include <vector>

using namespace PsTest;

namespace {

// One emitter with a record of every function family, all in its chains.
System allFamilies()
{
    System sys;
    Emitter& e = sys.addEmitter(8);
    // Added first because many later records link to it. It is also in the generator chain, unlike
    // the other operations here.
    const uint8_t u = e.add(op::random(0.0f, 1.0f), {GeneratorChain, InitChain, UpdateChain});
    const uint8_t p3 = e.add(op::constant(glm::vec3(1, 2, 3)));
    const uint8_t p2 = e.add(op::constant(glm::vec2(1, 2)));
    // Turns around z by the random value, which gives the rotation functions below an input that
    // changes.
    const uint8_t q = e.add(op::rotationAxis(glm::vec3(0, 0, 1), Link{u}), {InitChain, UpdateChain});
    // A braced list is evaluated left to right, so the records get their indices in the order
    // written. Some entries mix constants and links on purpose, so both kinds of input are loaded
    // and run.
    const std::vector<uint8_t> ops = {
        e.add(op::curves({u},
            {op::Curve{{{0.0f, 0.5f, {0, 1, 4}}, {0.5f, 1.0f, {4, 2}}}, true, false}, op::Curve{{{0.0f, 1.0f, {3}}}}})),
        e.add(op::path({u},
            {{0.0f, 0.5f, {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1)}},
                {0.5f, 1.0f, {glm::vec2(1, 1), glm::vec2(3, 3)}}})),
        e.add(op::move(3, {p3}, glm::vec3(0, 1, 0))),
        e.add(op::forceMove(2, {p2}, {p2}, {glm::vec2(0, -10), Link{p2}}, {glm::vec2(5, 0)}, Link{u})),
        e.add(op::noise({p3}).smoothness(3.0f).type(1).animation(glm::vec3(1, 0, 0)).additive(true)),
        e.add(op::randomVec(2, 2.0f)),
        e.add(op::randomVec(3, Link{u})),
        e.add(op::rotationFromAxes(3, Link{p3}, glm::vec3(0, 0, 1))),
        e.add(op::axisFromRotation({q})),
        e.add(op::rot2vec(Link{u}, 2.0f)),
        e.add(op::vec2rot(Link{p2})),
        e.add(op::transfer3(Link{p3}, Link{q}, glm::vec3(1, 0, 0))),
        e.add(op::rotate3(Link{q}, Link{q})),
        e.add(op::splitVec(3, {p3})),
        e.add(op::joinVec({Link{u}, 2.0f, Link{u}})),
        e.add(op::conv2to3({p2}, Link{u})),
        e.add(op::transform({p2}, glm::mat3(2.0f))),
        e.add(op::area({u}).at(-5, 5).size(30, 20).mask(3, 2, {0, 10, 255, 0, 7, 1})),
    };
    // The operations are appended after u and q, which are already in these chains, so their
    // inputs are computed before they are read. Being in both chains, each runs when a particle
    // starts and again at updates.
    for (uint8_t op : ops) {
        e.chains[InitChain].push_back(op);
        e.chains[UpdateChain].push_back(op);
    }
    e.generator(op::periodic().rate(20.0f));
    return sys;
}

} // namespace

TEST(FuncRecords, RegistryHoldsEveryFamilyAtItsTypeId)
{
    // The numbers are written out because a saved record names its function by this id: a shifted
    // id would make stored data load as a different function.
    const struct {
        uint32_t expected, actual;
    } typed[] = {
        {48, Ps::FuncCurves<float>::operationTypeId()},
        {50, Ps::FuncCurves<glm::vec3>::operationTypeId()},
        {52, Ps::FuncPath<glm::vec2>::operationTypeId()},
        {53, Ps::FuncPath<glm::vec3>::operationTypeId()},
        {61, Ps::FuncSplitVec3::operationTypeId()},
        {62, Ps::FuncJoinVec2::operationTypeId()},
        {64, Ps::FuncRandomVec2::operationTypeId()},
        {66, Ps::FuncForceMove<glm::vec2>::operationTypeId()},
        {67, Ps::FuncForceMove<glm::vec3>::operationTypeId()},
        {69, Ps::FuncMove<float>::operationTypeId()},
        {71, Ps::FuncMove<glm::vec3>::operationTypeId()},
    };
    for (const auto& t : typed) {
        EXPECT_EQ(t.actual, t.expected);
    }
    for (uint32_t id : {48, 49, 50, 51, 52, 53, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72,
             73, 74, 79, 80}) {
        const Ps::OperationFactory* factory = registry()->factory(id);
        // Has to be an assertion that ends the test, because the next line uses the pointer.
        ASSERT_NE(factory, nullptr) << id;
        EXPECT_FALSE(factory->role()) << id;
    }
    // Noise samples the one shared lattice.
    EXPECT_EQ(registry()->noiseLattice()->slabs, utils::NoiseLattice::slabs());
}

TEST(FuncRecords, EveryFamilyLoadsWithItsMeasuredSize)
{
    const auto bytes = allFamilies().bytes();
    const auto shell = load(bytes);
    // Measuring reads only the bytes, while the shell was really built from them. If the two
    // disagree for any family, records and their tables no longer match the memory planned for
    // them.
    EXPECT_EQ(shell->size(),
        Ps::MemManagedSystemShell::requiredSize(bytes.data(), static_cast<uint32_t>(bytes.size()), registry()));
    Running running(shell);
    for (int s = 0; s < 10; ++s) {
        // The vector moves one unit along x per step, so the system does not stay in one place
        // while it runs.
        running.step(0.1f, glm::vec3(static_cast<float>(s), 0.0f, 0.0f));
    }
    // Ten steps of 0.1 seconds at a rate of 20 must leave particles alive; without them the init
    // and update chains would have had nothing to work on.
    EXPECT_GT(running.root().aliveCount(), 0u);
}

// Shares its data with the size test, so a family added to allFamilies is covered here as well.
TEST(FuncRecords, ChangedBytesNeverReadOutOfBounds)
{
    // Checked under the address sanitizer.
    loadRunAndDrawEveryChangedByte(allFamilies().bytes());
}

/*
 * Checks the registry that maps operation type ids to factories, together with the mesh factory
 * factories and the noise lattice it hands out. The first two tests read the registry returned by
 * PsTest::registry(), looking from id to factory and then from class to id. The third builds a
 * shell of its own to compare its block size. The last starts two instances of one loaded system
 * and looks at the seeding from outside, through the particles that come out.
 */
#include "particle_system/testing/psbin_builder.h"

#include "particle_system/func/func_direction.h"
#include "particle_system/func/func_distrib.h"
#include "particle_system/func/func_lerp.h"
#include "particle_system/func/func_store.h"
#include "particle_system/gen/generator_periodic.h"
#include "particle_system/mem_managed_registry_shell.h"
#include "particle_system/mesh_factory_factory.h"
#include "particle_system/noise_lattice.h"
#include "particle_system/operation_factory.h"
#include "particle_system/operation_registry.h"
#include "particle_system/param/glob_param.h"
#include "particle_system/param/parameter.h"
#include "particle_system/param/parameter_emitter_param.h"
#include "particle_system/param/parameter_updater.h"


#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

namespace {

TEST(OperationRegistry, FactoriesByTypeIdWithTheirRoles)
{
    const Ps::OperationRegistry& registry = *PsTest::registry();
    struct Case {
        uint32_t id;
        boost::optional<Ps::OperationRole> role;
    };
    const Case cases[] = {
        {0, Ps::OperationRole::Generator},
        {1, Ps::OperationRole::Generator},
        {2, Ps::OperationRole::Generator},
        {3, Ps::OperationRole::Generator},
        {4, Ps::OperationRole::Generator},
        {5, Ps::OperationRole::Terminator},
        {6, Ps::OperationRole::Terminator},
        {7, Ps::OperationRole::Constructor},
        {8, Ps::OperationRole::Constructor},
        {9, boost::none},
        {39, boost::none},
        {42, boost::none},
    };
    // The ids leave no gaps: an id below typeIdCount without a factory fails here, and the
    // streamed id names it.
    for (uint32_t id = 0; id < Ps::OperationRegistry::typeIdCount; ++id) {
        EXPECT_NE(registry.factory(id), nullptr) << id;
    }
    // A role is optional: an operation that is neither generator, terminator nor constructor
    // reports none, as the sampled ids from 9 up do.
    for (const Case& c : cases) {
        const Ps::OperationFactory* factory = registry.factory(c.id);
        ASSERT_NE(factory, nullptr) << c.id;
        EXPECT_TRUE(factory->role() == c.role) << c.id;
    }
    // Ids past the table must give null. 82 directly follows 81, the highest id the next test
    // names, and 1000 no longer fits in a byte.
    for (uint32_t id : {82u, 200u, 255u, 1000u}) {
        EXPECT_EQ(registry.factory(id), nullptr) << id;
    }
}

TEST(OperationRegistry, TypeIdsOfTheClassesMatchTheirSlots)
{
    EXPECT_EQ(Ps::GeneratorPeriodic::operationTypeId(), 0);
    EXPECT_EQ(Ps::GeneratorPeriodicLinked::operationTypeId(), 81);
    EXPECT_EQ(Ps::GlobParam<float>::operationTypeId(), 9);
    EXPECT_EQ(Ps::Parameter<glm::quat>::operationTypeId(), 27);
    EXPECT_EQ(Ps::ParameterEmitterParam<glm::vec2>::operationTypeId(), 32);
    EXPECT_EQ(Ps::ParameterUpdater<glm::vec3>::operationTypeId(), 37);
    EXPECT_EQ(Ps::FuncDirection<glm::vec2>::operationTypeId(), 43);
    EXPECT_EQ(Ps::FuncLerp<glm::vec3>::operationTypeId(), 47);
    EXPECT_EQ(Ps::FuncStore<glm::quat>::operationTypeId(), 78);
    // The free function template has to agree with the static members: float is at 9, so vec3, two
    // places on in the order float, vec2, vec3, quat, is at 11.
    EXPECT_EQ(Ps::operationTypeId<Ps::GlobParam<glm::vec3>>(), 11);
    EXPECT_EQ(Ps::FuncDistrib<float>::operationTypeId(), 39);
    EXPECT_EQ(Ps::FuncDistrib<glm::vec2>::operationTypeId(), 40);
    EXPECT_EQ(Ps::FuncDistrib<glm::vec3>::operationTypeId(), 41);
    EXPECT_EQ(Ps::FuncDistrib<glm::quat>::operationTypeId(), 42);
    // The cast shows that slot 41 holds the factory for vec3 itself, where a check for null would
    // accept a factory of the wrong value type.
    const auto* typed = dynamic_cast<const Ps::FuncDistribFactory<glm::vec3>*>(PsTest::registry()->factory(41));
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->typeId(), 41);
    EXPECT_EQ(typed->registry(), PsTest::registry());
}

TEST(OperationRegistry, MeshFactoryFactoriesAndLattice)
{
    Ps::MemManagedRegistryShell shell;
    const Ps::OperationRegistry& registry = *shell.registry();
    ASSERT_NE(registry.meshFactoryFactory(0), nullptr);
    ASSERT_NE(registry.meshFactoryFactory(1), nullptr);
    EXPECT_EQ(registry.meshFactoryFactory(0)->kind(), 0u);
    EXPECT_EQ(registry.meshFactoryFactory(1)->kind(), 1u);
    EXPECT_EQ(registry.meshFactoryFactory(2), nullptr);
    ASSERT_NE(registry.noiseLattice(), nullptr);
    // The three values depend on each other: size is 1 << bits = 64 and mask is size - 1 = 63, so
    // index & mask wraps, as in 64 & 63 = 0.
    EXPECT_EQ(registry.noiseLattice()->bits, 6);
    EXPECT_EQ(registry.noiseLattice()->size, 64);
    EXPECT_EQ(registry.noiseLattice()->mask, 63);
    EXPECT_EQ(shell.size(), Ps::OperationRegistry::requiredBlockSize());
}

TEST(OperationRegistry, InstancesWithoutFixedSeedDrawFromTheRegistry)
{
    PsTest::System sys;
    sys.fixedSeed.reset();
    sys.addEmitter(1000).generator(PsTest::op::approxRate().rate(100.0f).capacity(1000));
    const auto shell = PsTest::load(sys);
    PsTest::Running a(shell);
    PsTest::Running b(shell);
    a.step(0.5f, glm::vec3(1.0f, 0.0f, 0.0f));
    b.step(0.5f, glm::vec3(1.0f, 0.0f, 0.0f));
    // Two empty runs would agree trivially, so enough particles must be alive for the comparison
    // to mean something.
    ASSERT_GT(a.root().aliveCount(), 10u);
    bool differ = a.root().aliveCount() != b.root().aliveCount();
    for (uint32_t s : PsTest::aliveSlots(a.root())) {
        // Once differ is true the || skips the positions, so with unequal counts no slot of b is
        // read.
        differ = differ || a.root().particle(s)->position != b.root().particle(s)->position;
    }
    EXPECT_TRUE(differ);
}

} // namespace

/*
 * Checks that the accessors look their object up anew at each call: they follow it across a
 * reload, answer null while it cannot be reached, and keep their ids and paths. The fixture builds
 * an effect with one emitter and one random block over a temporary folder. Its helpers also go
 * through the handler each time, so the tests compare an accessor's answer with the current object
 * and not with a pointer kept from before a reload.
 */
#include "common/accessors/block_accessor.h"
#include "common/accessors/emitter_accessor.h"
#include "common/accessors/system_accessor.h"
#include "common/accessors/system_resource_accessor.h"

#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using boost::uuids::uuid;

// An effect with one emitter, which holds the block when one is given.
std::unique_ptr<Plm::System> effectWith(std::unique_ptr<Plm::Block> block, uuid& emitterId)
{
    auto effect = Plm::System::create("fx");
    auto emitter = std::make_unique<Plm::Emitter>("e");
    // Read now, since the emitter is moved into its resource below and the local pointer is then
    // empty.
    emitterId = emitter->id();
    if (block) {
        emitter->addBlock(std::move(block));
    }
    effect->addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(emitter)));
    return effect;
}

// An effect file "fx" with one emitter holding a random block, saved and loaded.
class AccessorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto block = Plm::BlockFuncRandom::create();
        // This is the stored value: the reload test sets 5 in memory and expects 2 back.
        block->setEnd(2.0f);
        // Taken before the block is moved into the effect.
        blockId = block->id();
        std::unique_ptr<Plm::ProjectResource> resource =
            std::make_unique<Plm::ProjectResourceSystem>(effectWith(std::move(block), emitterId));
        handler = Plm::ProjectResourceHandler::create(nullptr, &folder, "fx", resource);
        // Checked first, because random() dereferences the handler. A fatal failure in SetUp also
        // keeps the test body from running.
        ASSERT_TRUE(handler);
        ASSERT_TRUE(random());
    }

    // This helper and the two below dereference the handler or its resource unchecked, so call
    // them only while the resource is loaded.
    Plm::System& effect() const { return handler->resource()->asSystemResource()->system(); }
    Plm::Emitter& emitter() const { return *effect().findEmitter(emitterId); }
    Plm::BlockFuncRandom* random() const
    {
        return dynamic_cast<Plm::BlockFuncRandom*>(handler->resource()->findBlock(blockId));
    }

    // The order of these members matters: folder is initialised from dir.path(), and handler,
    // which is given the folder's address, is destroyed before both.
    PlmTest::TempDir dir;
    Plm::ProjectFolder folder{nullptr, dir.path()};
    std::shared_ptr<Plm::ProjectResourceHandler> handler;
    uuid blockId{};
    uuid emitterId{};
};

TEST_F(AccessorsTest, BlockAccessorFollowsTheBlockAcrossAReload)
{
    const std::shared_ptr<Ple::BlockAccessor> accessor = Ple::makeBlockAccessor(*random());
    EXPECT_TRUE(accessor->isValid());
    EXPECT_EQ(accessor->block(), random());

    // An unsaved change goes with the old objects: the reloaded block has the stored value.
    random()->setEnd(5.0f);
    handler->reload();
    ASSERT_TRUE(handler->isLoaded());
    auto* reloaded = dynamic_cast<Plm::BlockFuncRandom*>(accessor->block());
    ASSERT_NE(reloaded, nullptr);
    // random() looks the block up again, so this compares two fresh lookups.
    EXPECT_EQ(reloaded, random());
    EXPECT_EQ(reloaded->id(), blockId);
    // 2 and not 5 shows that the accessor yields the object read from the file, without the
    // unsaved change.
    EXPECT_EQ(reloaded->end(), 2.0f);
}

TEST_F(AccessorsTest, BlockAccessorOfADeletedBlockIsInvalid)
{
    const std::shared_ptr<Ple::BlockAccessor> accessor = Ple::makeBlockAccessor(*random());
    emitter().removeBlock(blockId);
    // The resource is still loaded, so the null below comes from the lookup by id and not from a
    // missing resource.
    EXPECT_TRUE(handler->isLoaded());
    EXPECT_FALSE(accessor->isValid());
    EXPECT_EQ(accessor->block(), nullptr);
}

TEST_F(AccessorsTest, EveryAccessorAnswersNullWhileTheResourceIsUnloadedAndAfterItIsClosed)
{
    const std::shared_ptr<Ple::BlockAccessor> block = Ple::makeBlockAccessor(*random());
    const std::shared_ptr<Ple::EmitterAccessor> emitterAccessor = Ple::EmitterAccessor::create(handler, emitterId);
    const Ple::SystemAccessor system(handler);
    // The emitter's id serves for its entry in the effect too, so one id drives both accessors.
    const Ple::SystemResourceAccessor entry(handler, emitterId);
    EXPECT_EQ(emitterAccessor->emitter(), &emitter());
    EXPECT_EQ(system.system(), &effect());
    EXPECT_NE(entry.systemResource(), nullptr);

    // First way to null: the handler lives on without its resource.
    handler->unload();
    EXPECT_FALSE(block->isValid());
    EXPECT_EQ(block->block(), nullptr);
    EXPECT_EQ(emitterAccessor->emitter(), nullptr);
    EXPECT_EQ(system.system(), nullptr);
    EXPECT_EQ(entry.systemResource(), nullptr);

    // The accessors made before the unload work again without being rebuilt.
    ASSERT_TRUE(handler->load());
    EXPECT_TRUE(block->isValid());
    EXPECT_EQ(emitterAccessor->emitter(), &emitter());

    // Copied while the handler still exists, for the comparisons at the end.
    const boost::filesystem::path path = handler->path();
    // Second way to null: the accessors hold the handler weakly, so they do not keep it alive. The
    // fixture's helpers must not be called from here on.
    handler.reset();
    EXPECT_FALSE(block->isValid());
    EXPECT_EQ(block->block(), nullptr);
    EXPECT_EQ(emitterAccessor->emitter(), nullptr);
    EXPECT_EQ(system.system(), nullptr);
    EXPECT_EQ(entry.systemResource(), nullptr);
    // The paths stay readable.
    EXPECT_EQ(emitterAccessor->resourcePath(), path);
    EXPECT_EQ(system.resourcePath(), path);
    EXPECT_EQ(entry.resourcePath(), path);
}

TEST_F(AccessorsTest, EffectAccessorsFollowTheEffectAcrossAReloadAndLoseRemovedEntries)
{
    const std::shared_ptr<Ple::EmitterAccessor> emitterAccessor = Ple::EmitterAccessor::create(handler, emitterId);
    const Ple::SystemAccessor system(handler);
    const Ple::SystemResourceAccessor entry(handler, emitterId);

    handler->reload();
    EXPECT_EQ(system.system(), &effect());
    EXPECT_EQ(emitterAccessor->emitter(), &emitter());
    EXPECT_EQ(entry.systemResource(), effect().findSystemResource(emitterId));

    // The emitter goes with its entry, so both lookups by emitterId fail while the effect itself
    // stays reachable.
    effect().removeResource(emitterId);
    EXPECT_EQ(emitterAccessor->emitter(), nullptr);
    EXPECT_EQ(entry.systemResource(), nullptr);
    EXPECT_EQ(system.system(), &effect());
    EXPECT_EQ(emitterAccessor->emitterId(), emitterId);
}

TEST_F(AccessorsTest, AccessorsOfAnUnknownIdOrWithoutHandlerAreNull)
{
    // The id of a block that never joins the effect, so nothing there bears it.
    const uuid unknown = Plm::BlockFuncRandom::create()->id();
    EXPECT_FALSE(Ple::BlockAccessorFromHandler(handler, unknown).isValid());
    EXPECT_EQ(Ple::EmitterAccessor::create(handler, unknown)->emitter(), nullptr);
    EXPECT_EQ(Ple::SystemResourceAccessor(handler, unknown).systemResource(), nullptr);

    // A null handler is accepted at creation: the path is then empty and each lookup ends at the
    // failed lock.
    const std::shared_ptr<Ple::EmitterAccessor> none = Ple::EmitterAccessor::create(nullptr, emitterId);
    EXPECT_EQ(none->emitter(), nullptr);
    EXPECT_TRUE(none->resourcePath().empty());
    EXPECT_EQ(Ple::SystemAccessor(nullptr).system(), nullptr);
    EXPECT_EQ(Ple::SystemResourceAccessor(nullptr, emitterId).systemResource(), nullptr);
}

TEST(BlockAccessors, DirectAccessorAnswersItsBlockAndANullOneIsInvalid)
{
    auto block = Plm::BlockFuncRandom::create();
    // The block is declared first and so outlives the accessor, which does not own it.
    const Ple::BlockAccessorDirect direct(block.get());
    EXPECT_TRUE(direct.isValid());
    EXPECT_EQ(direct.block(), block.get());

    const Ple::BlockAccessorDirect empty(nullptr);
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty.block(), nullptr);
}

TEST(BlockAccessors, MakingAnAccessorNeedsAHandlerHeldBySharedPointer)
{
    // A free block has no resource.
    auto free = Plm::BlockFuncRandom::create();
    // Thrown by makeBlockAccessor's own check, before shared_from_this is reached.
    EXPECT_THROW(Ple::makeBlockAccessor(*free), std::bad_weak_ptr);

    // A block of a resource whose handler nobody shares.
    PlmTest::TempDir dir;
    Plm::ProjectFolder folder(nullptr, dir.path());
    auto random = Plm::BlockFuncRandom::create();
    const uuid id = random->id();
    uuid emitterId;
    // The handler is a local object with no std::shared_ptr to it, so shared_from_this has no
    // owner to share.
    Plm::ProjectResourceHandler handler(
        nullptr, &folder, dir / "fx.cved",
        std::make_unique<Plm::ProjectResourceSystem>(effectWith(std::move(random), emitterId)));
    Plm::Block* block = handler.resource()->findBlock(id);
    ASSERT_NE(block, nullptr);
    EXPECT_THROW(Ple::makeBlockAccessor(*block), std::bad_weak_ptr);
}

} // namespace

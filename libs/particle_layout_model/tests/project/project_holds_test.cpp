/*
 * The tests here cover two scope guards that mark project files with bits of a hold mask. HeldPath
 * puts a given bit on one file and loads it; HoldBit takes a free bit from the project and returns
 * it at the end of its scope. A file whose mask is empty stays loaded until syncHandlerStates()
 * runs, so the tests check the mask and the loaded state separately.
 */
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/held_path.h"
#include "particle_layout_model/project/hold_bit.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_emitter.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/temp_dir.h"

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>
#include <vector>

using namespace Plm;
using PlmTest::TempDir;
namespace fs = boost::filesystem;

namespace {

// A project with one stand-alone emitter file, not loaded.
struct HoldsFixture : testing::Test {
    HoldsFixture()
        : project(Project::create(dir / "p.cvproj"))
    {
        project->rescan();
        auto emitter = std::make_unique<Emitter>("em");
        emitter->addBlock(BlockGlobTime::create());
        std::unique_ptr<ProjectResource> resource = std::make_unique<ProjectResourceEmitter>(std::move(emitter));
        path = project->rootFolder().addNewResource("em", resource)->path();
        project->rescan();
        // No bit is set on the new file, so this sync unloads it. The tests rely on that: a loaded
        // file later on is the work of a hold.
        project->syncHandlerStates();
    }

    bool loaded() const { return project->findHandler(path)->isLoaded(); }
    // Both helpers look the path up again on each call and use the result unchecked, so the path
    // must belong to the project.
    uint32_t holdMask() const { return project->findEntry(path)->holdMask; }

    // Declaration order matters: the project is created inside this directory, and members are
    // destroyed in reverse, so the project goes before its directory does.
    TempDir dir;
    std::unique_ptr<Project> project;
    fs::path path;
};

} // namespace

TEST_F(HoldsFixture, AHeldPathKeepsTheFileLoadedUntilItIsReleased)
{
    ASSERT_FALSE(loaded());
    const uint32_t bit = *project->allocChangeBit();
    {
        HeldPath hold(*project, path, bit);
        EXPECT_TRUE(loaded());
        EXPECT_EQ(holdMask(), bit);
        // release() clears the bit and syncs at once, which is why the file is already unloaded
        // two lines further on, without a sync by the test.
        hold.release();
        EXPECT_EQ(holdMask(), 0u);
        EXPECT_FALSE(loaded());
        // Taken again by another hold: the released guard gives back nothing more.
        project->setPathFlags(path, bit);
    }
    // The bit was set again after release(), so the destructor that has just run must have left it
    // alone.
    EXPECT_EQ(holdMask(), bit);
}

// Loading and unloading may throw: they run where the caller can show a failure, never in the
// destructor, which runs in scopes that must not throw.
TEST_F(HoldsFixture, TheGuardsDestructorOnlyGivesTheHoldBack)
{
    EXPECT_TRUE(std::is_nothrow_destructible_v<HeldPath>);
    const uint32_t bit = *project->allocChangeBit();
    {
        const HeldPath hold(*project, path, bit);
        EXPECT_TRUE(loaded());
    }
    EXPECT_EQ(holdMask(), 0u);
    EXPECT_TRUE(loaded()) << "unloading waits for the next sync";
    project->syncHandlerStates();
    EXPECT_FALSE(loaded());
}

// The bit is already on the file when the guard starts, so the guard has nothing of its own to
// give back. Neither release() nor the destructor may clear it, or the earlier holder would lose
// its file.
TEST_F(HoldsFixture, AHoldTheFileHadWithTheBitStaysAfterTheScope)
{
    const uint32_t bit = *project->allocChangeBit();
    project->setPathFlags(path, bit);
    project->syncHandlerStates();
    {
        HeldPath hold(*project, path, bit);
        hold.release();
    }
    EXPECT_EQ(holdMask(), bit);
    EXPECT_TRUE(loaded());
}

TEST_F(HoldsFixture, AnExceptionLeavingTheScopeTakesTheHoldAndTheNextSyncUnloads)
{
    const uint32_t bit = *project->allocChangeBit();
    EXPECT_THROW(
        {
            const HeldPath hold(*project, path, bit);
            throw std::runtime_error("step failed");
        },
        std::runtime_error);
    // Unwinding has run the guard's destructor by the time the exception is caught, so the mask is
    // clear although release() was never called.
    EXPECT_EQ(holdMask(), 0u);
    EXPECT_TRUE(loaded()); // no sync while the exception passed
    project->syncHandlerStates();
    EXPECT_FALSE(loaded());
}

TEST_F(HoldsFixture, AHoldBitIsFreeAgainAndOnNoFileAfterItsScope)
{
    boost::optional<uint32_t> taken;
    {
        const HoldBit hold(*project);
        ASSERT_TRUE(hold.bit());
        taken = hold.bit();
        // The test never clears this flag itself. The guard has to take the bit off the file as
        // well as free it, otherwise the next owner of the same bit would hold this file
        // unknowingly.
        project->setPathFlags(path, *hold.bit());
    }
    EXPECT_EQ(holdMask(), 0u);
    EXPECT_EQ(project->allocChangeBit(), taken); // the lowest free bit again
}

TEST_F(HoldsFixture, AHoldBitWhenNoneIsFreeIsNoneAndFreesNothing)
{
    std::vector<uint32_t> bits;
    // Takes bits until the project has none left and returns an empty optional. 31 of the mask's
    // 32 bits can be handed out.
    while (const boost::optional<uint32_t> bit = project->allocChangeBit()) {
        bits.push_back(*bit);
    }
    EXPECT_EQ(bits.size(), 31u);
    project->setPathFlags(path, bits.front());
    {
        const HoldBit hold(*project);
        EXPECT_FALSE(hold.bit());
    }
    // A guard that got no bit must not clear or free one on its way out: the file keeps the first
    // bit, and the next allocation still fails.
    EXPECT_EQ(holdMask(), bits.front());
    EXPECT_FALSE(project->allocChangeBit());
}

/*
 * Tests how reflections, which stay tied to a source, are made, separated and kept working when
 * the source moves. Reflecting sets up one effect with two emitters; the first two tests reflect
 * blocks and an emitter inside it, then look the results up by the ids that the project hands to a
 * callback. Those callbacks have to run before the call returns, because the captured ids are read
 * straight afterwards. The last test works with files instead, where the tie is a stored relative
 * path.
 */
#include "common/documents/testing/documents_fixture.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <glm/gtx/io.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace DocumentsTesting;
namespace fs = boost::filesystem;
using Uuid = boost::uuids::uuid;

namespace {

// An effect with a source emitter holding function blocks and an empty target emitter.
struct Reflecting {
    Reflecting()
    {
        fixture.createAndOpen();
        project = fixture.project;
        path = fixture.addEffect("fx");
        // The emitters are told apart by position: the effect already comes with one, so the one
        // created here is second. It has to exist before at(1) is read.
        project->createEmitterSystemResource(path, "Target");
        source = fixture.emitterIds(path).at(0);
        target = fixture.emitterIds(path).at(1);
    }

    Uuid addBlock(const glm::vec2& position)
    {
        // The id stays nil unless the callback runs before createBlockInEmitter returns, so the
        // tests depend on the new block being reported synchronously.
        Uuid id{};
        project->createBlockInEmitter(path, source, std::make_unique<Plm::BlockFuncMove>(Plm::EnumConnectorType::Float),
                                      position, [&id](const Uuid& added) { id = added; });
        return id;
    }
    // The id must name an emitter of this effect, since the result is dereferenced at once.
    Plm::Emitter& emitter(const Uuid& id) const { return *fixture.effect(path).findEmitter(id); }

    ProjectFixture fixture;
    Ple::Project* project = nullptr;
    fs::path path;
    Uuid source{};
    Uuid target{};
};

} // namespace

TEST(Reflections, ReflectedBlocksKeepTheLayoutOfTheirSourcesAroundThePosition)
{
    Reflecting r;
    const std::vector<Uuid> sources = {r.addBlock({10.0f, 10.0f}), r.addBlock({30.0f, 10.0f}), r.addBlock({20.0f, 40.0f})};
    const Uuid positioner = r.emitter(r.source).positionerBlocks().at(0);
    std::vector<Uuid> reported;
    // Five ids go in and four come out: the nil one is dropped without leaving a gap, so the
    // positioner lands at index 2 and the last function block at index 3.
    r.project->reflectBlockInEmitter(r.path, {sources[0], Uuid{}, sources[1], positioner, sources[2]}, r.target,
                                     glm::vec2(0.0f, 0.0f), [&](const std::vector<Uuid>& ids) { reported = ids; });

    ASSERT_EQ(reported.size(), 4u) << "unknown ids are skipped; the others in the order given";
    // The three source positions average (20, 20), and that point is moved to the requested (0,
    // 0): (10, 10) becomes (-10, -10) and (20, 40) becomes (0, 20). The middle of their bounding
    // box would be (20, 25) and give other values. The positioner does not shift the centre.
    const std::vector<glm::vec2> expected = {{-10.0f, -10.0f}, {10.0f, -10.0f}, {0.0f, 20.0f}};
    const std::vector<size_t> funcs = {0, 1, 3};
    for (size_t i = 0; i < funcs.size(); ++i) {
        const Plm::Block* reflection = r.emitter(r.target).findBlock(reported[funcs[i]]);
        ASSERT_NE(reflection, nullptr);
        EXPECT_EQ(reflection->asFunc()->position(), expected[i]);
        EXPECT_EQ(reflection->reflSource()->id, boost::make_optional(sources[i]));
    }
    const Plm::Block* reflectedPositioner = r.emitter(r.target).findBlock(reported[2]);
    ASSERT_NE(reflectedPositioner, nullptr);
    EXPECT_EQ(reflectedPositioner->reflSource()->id, boost::make_optional(positioner));

    // Without sources the callback still reports, with an empty list.
    bool called = false;
    r.project->reflectBlockInEmitter(r.path, {Uuid{}}, r.target, boost::none, [&](const std::vector<Uuid>& ids) {
        called = true;
        EXPECT_TRUE(ids.empty());
    });
    EXPECT_TRUE(called);
}

TEST(Reflections, SeparatingAnEmitterKeepsItsBlocksAndLinksAsItsOwn)
{
    Reflecting r;
    r.addBlock({10.0f, 10.0f});
    Uuid reflection{};
    r.project->reflectSystemResource(r.path, r.source, boost::none, [&](const Uuid& id) { reflection = id; });
    const Plm::Emitter& reflected = r.emitter(reflection);
    ASSERT_TRUE(reflected.reflectionSource());
    // Both counts are copied before the separation, so that they can be compared with the same
    // emitter afterwards.
    const size_t blocks = reflected.allBlocks().size();
    const uint32_t links = reflected.numLinks();
    ASSERT_FALSE(reflected.reflBlocks().empty());
    // The log is emptied after the set-up, so the update counts below come from the separation
    // alone.
    r.fixture.windows.current = r.path;
    r.fixture.windows.log.clear();

    r.project->separateFromReflection(r.path, {reflection, Uuid{}});
    const Plm::Emitter& separated = r.emitter(reflection);
    EXPECT_FALSE(separated.reflectionSource());
    EXPECT_TRUE(separated.reflBlocks().empty());
    EXPECT_TRUE(separated.reflLinks().empty());
    EXPECT_EQ(separated.allBlocks().size(), blocks);
    EXPECT_EQ(separated.numLinks(), links);
    EXPECT_EQ(r.fixture.windows.count("updateAllWindows"), 1u);
    EXPECT_EQ(r.fixture.windows.count("updateActions"), 1u);

    // A block reflection goes back to being a block of its own.
    std::vector<Uuid> blockReflections;
    r.project->reflectBlockInEmitter(r.path, {r.emitter(r.source).funcBlocks().at(0)}, r.target, boost::none,
                                     [&](const std::vector<Uuid>& ids) { blockReflections = ids; });
    ASSERT_EQ(blockReflections.size(), 1u);
    r.project->separateFromReflection(r.path, blockReflections);
    EXPECT_FALSE(r.emitter(r.target).findBlock(blockReflections[0])->reflSource());
}

TEST(Reflections, AMovedSourceKeepsItsReflectionsWorkingUnderTheNewPath)
{
    ProjectFixture fixture;
    fixture.createAndOpen();
    Ple::Project& project = *fixture.project;
    const fs::path source = fixture.addEffect("source");
    ASSERT_TRUE(project.saveResource(source));
    const fs::path mirrors = fixture.addFolder("mirrors");
    project.reflectSystemToFolder(source, mirrors);
    const fs::path mirror = mirrors / "source.cved";
    // Both effects are saved before the move, so there is a file to move and a stored reference to
    // rewrite.
    ASSERT_TRUE(project.saveResource(mirror));
    const fs::path moved = fixture.addFolder("moved") / "renamed.cved";

    bool finished = false;
    project.moveRename({{source, moved}}, [&](const Ple::Project::PathMap& map) { finished = true; EXPECT_EQ(map.size(), 1u); });
    EXPECT_TRUE(finished);
    ASSERT_TRUE(fs::exists(moved));
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = project.projectModel()->findHandler(mirror);
    ASSERT_EQ(handler->referenceCount(), 1u);
    // The reference is relative to the mirror's own folder: one step up from mirrors, then down
    // into moved.
    EXPECT_EQ(handler->referencePath(0), fs::path("../moved/renamed.cved"));
    EXPECT_FALSE(fixture.isModified(mirror)) << "the rewritten reference is saved";

    // An edit of the moved source still reaches the reflection.
    project.holdPreviewResource(mirror);
    project.createEmitterSystemResource(moved, "New");
    EXPECT_EQ(fixture.emitterIds(mirror).size(), fixture.emitterIds(moved).size());
}

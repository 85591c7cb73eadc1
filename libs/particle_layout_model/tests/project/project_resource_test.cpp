/*
 * Checks how block, emitter and effect resources behave when saved and reloaded, edited, undone
 * and redone, restored from a snapshot, and linked to other files by path. The small helpers in
 * front either wrap a resource in a handler or turn it into bytes and back. Tests of the saved
 * form compare a reloaded copy with its original, or write the groups by hand to imitate other
 * layouts. Tests of editing go through a handler, because the handler's two revisions show whether
 * a change was reported and whether it matters for export. Undo steps exist only after commit(),
 * so those tests commit a starting state before they edit.
 */
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_block.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/enum_resource_type.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/project_resource_block.h"
#include "particle_layout_model/project/project_resource_emitter.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/scene_object.h"

#include "serializer/loader_bin_array.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/testing/bytes.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "serializer/exceptions.h"
#include "serializer/revision_store.h"
#include "serializer/value_helpers.h"

#include <gtest/gtest.h>

using namespace Plm;
using namespace SlTest;
using boost::uuids::uuid;

namespace {

// The handler takes over the resource, so tests reach it afterwards through handler->resource().
// The two null arguments leave it outside a project, which is why an effect held this way has a
// null project(). The path matters only where relative paths are worked out.
std::shared_ptr<ProjectResourceHandler> handlerOf(std::unique_ptr<ProjectResource> resource,
                                                  const boost::filesystem::path& path = "/proj/particles/fx.cved")
{
    return std::make_shared<ProjectResourceHandler>(nullptr, nullptr, path, std::move(resource));
}

std::unique_ptr<ProjectResourceSystem> newEffectResource()
{
    return std::make_unique<ProjectResourceSystem>(System::create("fx"));
}

// Goes through a revision saver because resources are saved with the revisions of their objects;
// the result is meant to be read back by reloadedResource().
Bytes savedResource(const ProjectResource& resource)
{
    return revisionBytesOf([&](Sl::RevisionSaver& saver) { resource.save(saver); });
}

// Besides loading, this checks that the load used up the bytes exactly, so a reader that skips or
// misses a field fails here even when the values compared later look right. The check is an
// EXPECT, so the resource is still returned and the test goes on.
std::unique_ptr<ProjectResource> reloadedResource(const Bytes& bytes)
{
    auto loader = revisionLoaderOver(bytes);
    std::unique_ptr<ProjectResource> resource = ProjectResource::create(*loader);
    EXPECT_EQ(remaining(*loader), 0u);
    return resource;
}

// The cast is to a reference, so a block of another kind throws std::bad_cast instead of giving a
// null pointer. The block is fetched from the resource on each call, so the helper stays valid if
// undo or restore puts another block object in place.
glm::vec3 positionOf(const ProjectResourceBlock& resource)
{
    return dynamic_cast<BlockPositioner&>(resource.block()).positionProp().value();
}

// Only x varies; y and z are set to 0. A new positioner stands at the origin, so a test can tell
// its states apart by x alone, with 0 as the untouched state.
void setPosition(ProjectResourceBlock& resource, float x)
{
    dynamic_cast<BlockPositioner&>(resource.block()).setPosition(glm::vec3(x, 0.0f, 0.0f));
}

// The two views differ in both length and content, so a result that mixes them up cannot compare
// equal by accident.
const std::vector<uint8_t> viewA{1, 2, 3};
const std::vector<uint8_t> viewB{9};

// A resource without view data returns a null pointer; this maps it to an empty vector so that
// tests can compare by value. Tests that care about the null itself call viewData() directly.
std::vector<uint8_t> viewOf(const ProjectResource& resource)
{
    return resource.viewData() ? std::vector<uint8_t>(resource.viewData(), resource.viewData() + resource.viewDataSize())
                               : std::vector<uint8_t>{};
}

} // namespace

TEST(ProjectResource, EachKindRoundTripsThroughItsSavedForm)
{
    auto effect = newEffectResource();
    effect->setComments("<b>hi</b>");
    effect->setVideoUrl("https://example.org/v");
    const uuid effectId = effect->id();
    auto effectCopy = reloadedResource(savedResource(*effect));
    ASSERT_NE(effectCopy->asSystemResource(), nullptr);
    EXPECT_EQ(effectCopy->type(), static_cast<uint32_t>(EnumResourceType::System));
    EXPECT_EQ(effectCopy->id(), effectId);
    // The effect and the resource around it share one id, and both must come back with it.
    EXPECT_EQ(effectCopy->asSystemResource()->system().id(), effectId);
    EXPECT_EQ(effectCopy->asSystemResource()->system().name(), "fx");
    // The back pointer must lead to the reloaded resource, not to the original, which is still
    // alive here and would hide a wrong pointer.
    EXPECT_EQ(effectCopy->asSystemResource()->system().resource(), effectCopy.get());
    EXPECT_EQ(effectCopy->asSystemResource()->comments(), "<b>hi</b>");
    EXPECT_EQ(effectCopy->asSystemResource()->videoUrl(), "https://example.org/v");
    // A new effect's scene holds the object standing for the effect.
    const Preview2::Scene& scene = effectCopy->asSystemResource()->scene();
    ASSERT_EQ(scene.objects().size(), 1u);
    EXPECT_NE(scene.order().get(0).asCurrentParticles(), nullptr);
    EXPECT_EQ(scene.owner(), effectCopy->asSystemResource());

    auto block = std::make_unique<ProjectResourceBlock>(BlockPositioner::create());
    setPosition(*block, 4.0f);
    auto blockCopy = reloadedResource(savedResource(*block));
    ASSERT_NE(blockCopy->asBlockResource(), nullptr);
    EXPECT_EQ(positionOf(*blockCopy->asBlockResource()), glm::vec3(4.0f, 0.0f, 0.0f));
    // The id asked for is that of the resource, and the answer is the block inside it, so the two
    // share one id here as well. Comparing addresses shows that the copy answers with its own
    // block.
    EXPECT_EQ(blockCopy->findBlock(block->id()), &blockCopy->asBlockResource()->block());
    EXPECT_EQ(blockCopy->asBlockResource()->block().owner(), blockCopy->asBlockResource());
}

TEST(ProjectResource, UnknownTypesLoadAsEffectsAndOldBodiesHaveNoTexts)
{
    auto effect = newEffectResource();
    Bytes bytes = savedResource(*effect);
    const auto resource = reloadedResource(bytes);
    EXPECT_TRUE(resource->asSystemResource()->comments().empty());
    EXPECT_TRUE(resource->asSystemResource()->videoUrl().empty());

    // The same body under type 7 and with revision 0 (no texts).
    const auto rewritten = revisionBytesOf([&](Sl::RevisionSaver& saver) {
        Sl::SaverGroup group("resource", saver, 0);
        saver.writeUInt32("type", 7);
        {
            Sl::SaverGroup header("proj_resource", saver, 0);
            Sl::saveUuid("id", saver, effect->id());
            Sl::SaverGroup view("view_data", saver, 0);
            // Zero items stands for no view data, which the load turns into a null pointer, as
            // checked at the end.
            saver.writeUInt32("num_items", 0);
        }
        // At body revision 0 there is only the effect and then its scene. The loader must take the
        // two texts as empty instead of reading on past the end of the group.
        Sl::SaverGroup body("proj_res_system", saver, 0);
        effect->system().save(saver);
        effect->scene().save(saver);
    });
    const auto old = reloadedResource(rewritten);
    ASSERT_NE(old->asSystemResource(), nullptr);
    EXPECT_TRUE(old->asSystemResource()->comments().empty());
    EXPECT_EQ(old->viewData(), nullptr);
}

TEST(ProjectResource, CommentsReportOnlyRealChanges)
{
    auto handler = handlerOf(newEffectResource());
    auto& effect = *handler->resource()->asSystemResource();
    uuid revision = handler->revision();
    const uuid exportRevision = handler->exportRevision();
    // The comments of a new effect are already empty, so setting an empty text returns false and
    // must leave the revision alone.
    EXPECT_FALSE(effect.setComments(""));
    EXPECT_EQ(handler->revision(), revision);
    EXPECT_TRUE(effect.setComments("x"));
    EXPECT_NE(handler->revision(), revision);
    // Comments change the resource but not what is exported, so only the first of the two
    // revisions moves.
    EXPECT_EQ(handler->exportRevision(), exportRevision);
    // Takes a new baseline, since the comment above has moved the revision; the check of the video
    // address needs the current value.
    revision = handler->revision();
    EXPECT_FALSE(effect.setVideoUrl(""));
    EXPECT_EQ(handler->revision(), revision);
}

TEST(ProjectResource, EffectChangesReachTheHandler)
{
    auto handler = handlerOf(newEffectResource());
    auto& resource = *handler->resource()->asSystemResource();
    System& effect = resource.system();
    EXPECT_EQ(effect.resource(), &resource);
    EXPECT_EQ(effect.project(), nullptr);

    uuid revision = handler->revision();
    uuid exportRevision = handler->exportRevision();
    effect.setFpsOverride(50.0f);
    EXPECT_NE(handler->revision(), revision);
    EXPECT_NE(handler->exportRevision(), exportRevision);

    // An emitter of the effect reports through the effect (deep revision only).
    auto emitter = std::make_unique<Emitter>("e");
    // Keeps a reference before ownership moves into the effect, so the emitter can still be edited
    // once it is in place.
    Emitter& added = *emitter;
    effect.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(emitter)));
    EXPECT_EQ(added.resource(), &resource);
    // The baselines are read after the emitter is added, so what the adding itself changes cannot
    // be mistaken for an effect of the rename.
    const uuid effectRevision = effect.revision();
    revision = handler->revision();
    exportRevision = handler->exportRevision();
    added.setName("renamed");
    EXPECT_EQ(effect.revision(), effectRevision);
    EXPECT_NE(handler->revision(), revision);
    // A name is not part of the export, while the particle limit set next is. The same emitter
    // thus shows both outcomes.
    EXPECT_EQ(handler->exportRevision(), exportRevision);
    added.setMaxNumParticles(10u);
    EXPECT_NE(handler->exportRevision(), exportRevision);

    // Scene changes are not export changes.
    exportRevision = handler->exportRevision();
    resource.scene().setBackColor(0xFF00FF00u);
    EXPECT_EQ(handler->exportRevision(), exportRevision);
}

TEST(ProjectResource, ViewDataIsEmptyUntilSetAndSavedAsBytes)
{
    auto resource = std::make_unique<ProjectResourceBlock>(BlockPositioner::create());
    EXPECT_EQ(resource->viewData(), nullptr);
    auto copy = reloadedResource(savedResource(*resource));
    // Unset view data stays null through save and load instead of turning into a pointer to zero
    // bytes.
    EXPECT_EQ(copy->viewData(), nullptr);
    resource->setViewData(viewA.data(), viewA.size());
    copy = reloadedResource(savedResource(*resource));
    EXPECT_EQ(viewOf(*copy), viewA);
}

TEST(ProjectResource, UndoAndRedoWalkTheGenerations)
{
    auto handler = handlerOf(std::make_unique<ProjectResourceBlock>(BlockPositioner::create()));
    auto& resource = *handler->resource()->asBlockResource();
    // Before the first commit there is no generation, and so no snapshot to take either.
    EXPECT_FALSE(resource.hasRevisions());
    EXPECT_TRUE(resource.snapshotBytes().empty());
    // The three commits store x = 0, 1 and 2. Undo then walks 2, 1, 0 and redo walks back to 2; at
    // each end canUndo() or canRedo() turns false.
    resource.commit();
    const uuid firstRevision = handler->revision();
    setPosition(resource, 1.0f);
    resource.commit();
    setPosition(resource, 2.0f);
    resource.commit();
    EXPECT_TRUE(resource.canUndo());
    EXPECT_FALSE(resource.canRedo());

    resource.undo();
    EXPECT_EQ(positionOf(resource), glm::vec3(1.0f, 0.0f, 0.0f));
    resource.undo();
    EXPECT_EQ(positionOf(resource), glm::vec3(0.0f, 0.0f, 0.0f));
    // Undo brings back the revision the generation had when it was committed, not a new one, so
    // the handler sees the same state as at the first commit.
    EXPECT_EQ(handler->revision(), firstRevision);
    EXPECT_FALSE(resource.canUndo());
    // The block must still name this resource as its owner after undo, or later edits would not be
    // reported.
    EXPECT_EQ(resource.block().owner(), &resource);
    resource.redo();
    resource.redo();
    EXPECT_EQ(positionOf(resource), glm::vec3(2.0f, 0.0f, 0.0f));
    EXPECT_FALSE(resource.canRedo());

    // A commit after an undo drops what redo could reach.
    resource.undo();
    setPosition(resource, 5.0f);
    resource.commit();
    EXPECT_FALSE(resource.canRedo());
}

TEST(ProjectResource, AChangeNotYetCommittedIsNeverLostByUndoOrRedo)
{
    auto handler = handlerOf(std::make_unique<ProjectResourceBlock>(BlockPositioner::create()));
    auto& resource = *handler->resource()->asBlockResource();
    // Generations are x = 0 and x = 1; after the undo the resource stands at 0 with 1 still ahead.
    resource.commit();
    setPosition(resource, 1.0f);
    resource.commit();
    resource.undo();
    EXPECT_TRUE(resource.canRedo());

    // Changed after the undo, not committed: redo keeps the change (there is nothing to redo).
    setPosition(resource, 7.0f);
    EXPECT_TRUE(resource.hasUncommittedChange());
    EXPECT_FALSE(resource.canRedo());
    resource.redo();
    EXPECT_EQ(positionOf(resource), glm::vec3(7.0f, 0.0f, 0.0f));

    // Changed and not committed: undo returns to the state before the change, redo brings it back.
    setPosition(resource, 8.0f);
    EXPECT_TRUE(resource.canUndo());
    resource.undo();
    EXPECT_EQ(positionOf(resource), glm::vec3(7.0f, 0.0f, 0.0f));
    resource.redo();
    EXPECT_EQ(positionOf(resource), glm::vec3(8.0f, 0.0f, 0.0f));

    // With no generation at all there is nothing to undo to.
    auto fresh = handlerOf(std::make_unique<ProjectResourceBlock>(BlockPositioner::create()));
    // An uncommitted change alone is not enough for undo: without a stored generation there is no
    // earlier state to return to.
    setPosition(*fresh->resource()->asBlockResource(), 3.0f);
    EXPECT_FALSE(fresh->resource()->canUndo());
}

TEST(ProjectResource, GenerationsShareUnchangedObjects)
{
    auto handler = handlerOf(newEffectResource());
    auto& resource = *handler->resource()->asSystemResource();
    for (int i = 0; i < 3; ++i) {
        resource.scene().addObject(std::make_unique<Preview2::ScenePicture>("p.png", glm::vec2(1.0f, 1.0f)));
    }
    resource.commit();
    const size_t objects = resource.revisionStore().objectCount();
    // A second commit with nothing changed must not add objects to the store, since the
    // generations refer to the same stored ones.
    resource.commit();
    EXPECT_EQ(resource.revisionStore().objectCount(), objects);
    // One picture moves: its new body is stored beside the old one; no object is stored twice
    // under one revision.
    Preview2::ScenePicture& moved = resource.scene().pictures().get(0);
    const uuid oldRevision = moved.revision();
    moved.setPosition({1.0f, 1.0f, 0.0f});
    resource.commit();
    // The cast lifts const so that objectLoader() can be called. The object count stays the same
    // after the move because it counts objects, not their stored bodies; the two loaders below
    // show that the body of each revision is there.
    auto& store = const_cast<Sl::RevisionStore&>(resource.revisionStore());
    EXPECT_EQ(store.objectCount(), objects);
    EXPECT_NO_THROW(store.objectLoader(moved.id(), oldRevision));
    EXPECT_NO_THROW(store.objectLoader(moved.id(), moved.revision()));
    // The id is copied before undo, because undo may replace the scene's objects and leave the
    // reference to the picture dangling. From here on the picture is looked up by id.
    const uuid movedId = moved.id();
    resource.undo();
    EXPECT_EQ(resource.scene().findObject(movedId)->position(), glm::vec3(0.0f));
    // Four objects: the three pictures and the one a new effect's scene starts with.
    EXPECT_EQ(resource.scene().objects().size(), 4u);
    resource.redo();
    EXPECT_EQ(resource.scene().findObject(movedId)->position(), glm::vec3(1.0f, 1.0f, 0.0f));
}

TEST(ProjectResource, UndoSetsTheUndoneViewAside)
{
    auto handler = handlerOf(std::make_unique<ProjectResourceBlock>(BlockPositioner::create()));
    ProjectResource& resource = *handler->resource();
    resource.setViewData(viewA.data(), viewA.size());
    resource.commit();
    resource.setViewData(viewB.data(), viewB.size());
    resource.commit();
    // The view on show stays at viewB, while viewA, saved with the generation now reached, waits
    // in pendingViewData(). Undo thus takes back edits without moving the user's view.
    resource.undo();
    EXPECT_EQ(viewOf(resource), viewB);
    EXPECT_EQ(resource.pendingViewData(), viewA);
    resource.redo();
    EXPECT_EQ(viewOf(resource), viewB);
    // Redo returns to the generation whose view is already shown, so nothing is left waiting.
    EXPECT_TRUE(resource.pendingViewData().empty());
}

TEST(ProjectResource, RestoringASnapshotDropsTheHistoryAndCountsAsAChange)
{
    auto handler = handlerOf(std::make_unique<ProjectResourceBlock>(BlockPositioner::create()));
    auto& resource = *handler->resource()->asBlockResource();
    setPosition(resource, 3.0f);
    resource.setViewData(viewA.data(), viewA.size());
    resource.commit();
    // The snapshot holds the state at x = 3 with viewA. The later edit to x = 9 is committed, so
    // the restore has real history to drop.
    const Bytes snapshot = resource.snapshotBytes();
    // Must be an ASSERT: front() on an empty container is undefined, so the test has to stop here
    // if there is no snapshot.
    ASSERT_FALSE(snapshot.empty());
    EXPECT_EQ(snapshot.front(), 0x04);
    const uuid revision = handler->revision();
    const uuid exportRevision = handler->exportRevision();
    setPosition(resource, 9.0f);
    resource.commit();

    resource.restoreFromBytes(snapshot);
    EXPECT_EQ(positionOf(resource), glm::vec3(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(viewOf(resource), viewA);
    EXPECT_FALSE(resource.hasRevisions());
    EXPECT_FALSE(resource.canUndo());
    EXPECT_FALSE(resource.canRedo());
    EXPECT_TRUE(handler->isModified());
    // The content equals what was snapshotted, yet both revisions differ from those of that time.
    // Unlike undo, a restore counts as a new edit and does not go back to the old revision.
    EXPECT_NE(handler->revision(), revision);
    EXPECT_NE(handler->exportRevision(), exportRevision);
}

TEST(ProjectResource, ReflectionSourcesNameIdsHereAndPathsElsewhere)
{
    // The two resources lie in sibling folders, a and b, so the path between them has to climb one
    // level.
    auto here = handlerOf(std::make_unique<ProjectResourceBlock>(BlockPositioner::create()),
                          "/proj/particles/a/here.cved");
    auto there = handlerOf(std::make_unique<ProjectResourceBlock>(BlockPositioner::create()),
                           "/proj/particles/b/there.cved");
    const Block& own = here->resource()->asBlockResource()->block();
    const Block& other = there->resource()->asBlockResource()->block();
    // A block of the same resource is named by id alone, and one of another resource by path
    // alone; exactly one of the two is set in either case.
    const ReflSource sameResource = here->resource()->makeReflSource(own);
    EXPECT_EQ(sameResource.id, own.id());
    EXPECT_FALSE(sameResource.path);
    const ReflSource otherResource = here->resource()->makeReflSource(other);
    EXPECT_FALSE(otherResource.id);
    ASSERT_TRUE(otherResource.path);
    // The path is relative to the folder of the asking resource: from /proj/particles/a one step
    // up and into b gives ../b/there.cved.
    EXPECT_EQ(*otherResource.path, "../b/there.cved");
}

TEST(ProjectResource, BlockResourcesReportAndRenameTheirSource)
{
    auto handler = handlerOf(std::make_unique<ProjectResourceBlock>(BlockPositioner::create()));
    auto& resource = *handler->resource()->asBlockResource();
    resource.block().setReflSource(ReflSource{boost::filesystem::path("src.cved"), boost::none});
    // The handler lists the block's source without being told to refresh; the checks after the
    // rename and the separation rely on the same.
    ASSERT_EQ(handler->referenceCount(), 1u);
    EXPECT_EQ(handler->referencePath(0), "src.cved");
    EXPECT_TRUE(resource.isReflection());
    resource.renameExternalPath("src.cved", "moved/src.cved");
    EXPECT_EQ(handler->referencePath(0), "moved/src.cved");
    // Without the source in the map the update runs with no source.
    resource.syncReflection({});
    // Separating removes the source, so the reference must vanish from the handler too.
    resource.separateFromReflection({});
    EXPECT_FALSE(resource.isReflection());
    EXPECT_EQ(handler->referenceCount(), 0u);
}

TEST(ProjectResource, EffectResourcesRenameTheirOwnSourceAndTheHandlerFollows)
{
    const std::unique_ptr<System> source = System::create("src");
    // The reflection is made from an effect in memory but records only the path as its source,
    // which is what the handler lists as a reference.
    auto handler = handlerOf(std::make_unique<ProjectResourceSystem>(System::createReflection(*source, "src.cved")));
    ASSERT_EQ(handler->referenceCount(), 1u);
    const auto revision = handler->revision();
    handler->resource()->renameExternalPath("src.cved", "moved/src.cved");
    EXPECT_EQ(handler->resource()->asSystemResource()->system().reflectionSourcePath(),
              boost::make_optional(boost::filesystem::path("moved/src.cved")));
    // Still one reference: the new path replaces the old one instead of joining it.
    ASSERT_EQ(handler->referenceCount(), 1u);
    EXPECT_EQ(handler->referencePath(0), "moved/src.cved");
    EXPECT_NE(handler->revision(), revision) << "a change of the resource";
}

TEST(ProjectResource, EmitterResourcesListEachSourceOnce)
{
    auto emitter = std::make_unique<Emitter>("e");
    Emitter& held = *emitter;
    auto handler = handlerOf(std::make_unique<ProjectResourceEmitter>(std::move(emitter)));
    auto& resource = *handler->resource()->asEmitterResource();
    EXPECT_EQ(resource.findEmitter(held.id()), &held);
    held.setReflectionSource(ReflSource{boost::filesystem::path("src.cved"), boost::none});
    // Both blocks name the same path, so with the emitter's own source there are three sources but
    // only two paths to report.
    for (int i = 0; i < 2; ++i) {
        auto block = BlockPositioner::create();
        block->setReflSource(ReflSource{boost::filesystem::path("./src.cved"), boost::none});
        held.addBlock(std::move(block));
    }
    std::vector<boost::filesystem::path> paths;
    resource.collectExternalPaths(paths);
    // Paths are compared as written, element by element, without resolving the leading dot.
    EXPECT_EQ(paths.size(), 2u); // "src.cved" and "./src.cved" are different paths
    // The emitter's own source matches: the blocks keep theirs.
    resource.renameExternalPath("src.cved", "new.cved");
    // Emptied so that paths found before the rename cannot remain in the result.
    paths.clear();
    resource.collectExternalPaths(paths);
    // The emitter's own source comes first, then those of its blocks.
    EXPECT_EQ(paths, (std::vector<boost::filesystem::path>{"new.cved", "./src.cved"}));
}

TEST(ProjectResource, HandlerStoresExternalsAndRevisions)
{
    auto handler = handlerOf(newEffectResource());
    auto& resource = *handler->resource()->asSystemResource();
    resource.scene().addObject(std::make_unique<Preview2::ScenePicture>("img/a.png", glm::vec2(1.0f, 1.0f)));
    resource.scene().addObject(std::make_unique<Preview2::SceneVideo>("clip.mp4", glm::vec2(1.0f, 1.0f)));
    EXPECT_EQ(handler->externals().media,
              (std::set<boost::filesystem::path>{"clip.mp4", "img/a.png"}));
    const Bytes bytes = bytesOf([&](Sl::Saver& saver) { handler->saveEmbedded(saver); });

    // The second handler holds an effect without pictures or videos, so the media it reports after
    // loading can only come from the bytes.
    auto other = handlerOf(newEffectResource());
    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    other->loadEmbedded(loader);
    EXPECT_EQ(loader.remaining(), 0u);
    EXPECT_EQ(other->revision(), handler->revision());
    EXPECT_EQ(other->exportRevision(), handler->exportRevision());
    EXPECT_EQ(other->externals().media, handler->externals().media);
    // The loaded list counts as current, so it need not be collected again from the resource.
    EXPECT_FALSE(other->externalsStale());
}

namespace {

// An emitter with a changed property, a reflection source, two blocks and a link between them.
std::unique_ptr<Emitter> richEmitter()
{
    auto emitter = std::make_unique<Emitter>("shared");
    emitter->setMaxNumParticles(77u);
    emitter->setReflectionSource(ReflSource{boost::none, randomUuid()});
    auto positioner = BlockPositioner::create();
    positioner->positionProp().setExternal(true);
    // References to both blocks are taken before the moves, because the link is made after the
    // emitter owns them.
    Block& target = *positioner;
    auto source = BlockGlobEmitterPos::create();
    Block& origin = *source;
    // The order matters to callers: the emitter position block gets index 0 and the positioner
    // index 1.
    emitter->addBlock(std::move(source));
    emitter->addBlock(std::move(positioner));
    // A link runs from an output to an input, so the first output of one block and the first input
    // of the other are picked.
    const auto output = std::find_if(origin.connectors().begin(), origin.connectors().end(),
                                     [](const Connector& c) { return !c.isInput(); });
    const auto input = std::find_if(target.connectors().begin(), target.connectors().end(),
                                    [](const Connector& c) { return c.isInput(); });
    EXPECT_TRUE(emitter->addLink(Link{ConnectorRef(origin.id(), *output), ConnectorRef(target.id(), *input)}));
    return emitter;
}

} // namespace

TEST(ProjectResource, AStandAloneEmitterKeepsItsEmitterThroughSaveAndReload)
{
    auto resource = std::make_unique<ProjectResourceEmitter>(richEmitter());
    const Emitter& original = *resource->emitter();
    const auto copy = reloadedResource(savedResource(*resource));
    ASSERT_NE(copy->asEmitterResource(), nullptr);
    const Emitter* emitter = copy->asEmitterResource()->emitter();
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->id(), original.id());
    EXPECT_EQ(emitter->systemId(), original.systemId());
    EXPECT_EQ(emitter->revision(), original.revision());
    EXPECT_EQ(emitter->name(), "shared");
    EXPECT_EQ(emitter->maxNumParticles(), 77u);
    EXPECT_TRUE(emitter->reflectionSource() == original.reflectionSource());
    EXPECT_EQ(emitter->allBlocks().ids(), original.allBlocks().ids());
    EXPECT_EQ(emitter->positionerBlocks().ids(), original.positionerBlocks().ids());
    EXPECT_TRUE(emitter->links() == original.links());
    EXPECT_EQ(emitter->owner(), copy->asEmitterResource());
    // Index 1 is the positioner. The block is looked up in the copy by the original's id and must
    // belong to the copy's emitter.
    EXPECT_EQ(copy->findBlock(original.allBlocks().at(1))->emitter(), emitter);
    EXPECT_EQ(copy->findEmitter(original.id()), emitter);
    // Saved again, the reloaded resource writes the same bytes.
    EXPECT_EQ(savedResource(*copy), savedResource(*resource));
}

TEST(ProjectResource, AnEmitterResourceOfTheOldLayoutHoldsNoEmitter)
{
    const auto bytes = revisionBytesOf([](Sl::RevisionSaver& saver) {
        Sl::SaverGroup group("resource", saver, 0);
        saver.writeUInt32("type", 1);
        {
            Sl::SaverGroup header("proj_resource", saver, 0);
            Sl::saveUuid("id", saver, randomUuid());
            Sl::SaverGroup view("view_data", saver, 0);
            saver.writeUInt32("num_items", 0);
        }
        // The body group is opened and closed with nothing inside, so there is no emitter to read.
        Sl::SaverGroup body("proj_res_emitter", saver, 0);
    });
    const auto resource = reloadedResource(bytes);
    ProjectResourceEmitter& empty = *resource->asEmitterResource();
    EXPECT_EQ(empty.emitter(), nullptr);
    std::vector<boost::filesystem::path> paths;
    empty.collectExternalPaths(paths);
    EXPECT_TRUE(paths.empty());
    EXPECT_FALSE(empty.isReflection());
    EXPECT_EQ(empty.findBlock(randomUuid()), nullptr);
    // The callback fails the test if it is called at all, so an empty resource must report no
    // holders.
    empty.forEachDependencyHolderConst([](const ExternalDependencyHolder&) { FAIL(); });
    empty.separateFromReflection({});
    // Having no emitter must itself survive a save, without one being created along the way.
    const auto again = reloadedResource(savedResource(empty));
    EXPECT_EQ(again->asEmitterResource()->emitter(), nullptr);
}

TEST(ProjectResource, EmitterEditsUndoThroughSharedGenerations)
{
    auto handler = handlerOf(std::make_unique<ProjectResourceEmitter>(richEmitter()));
    auto& resource = *handler->resource()->asEmitterResource();
    resource.commit();
    const size_t objects = resource.revisionStore().objectCount();
    resource.emitter()->setName("renamed");
    resource.commit();
    // The rename stores a new body for an object already counted, so the number of objects does
    // not grow.
    EXPECT_EQ(resource.revisionStore().objectCount(), objects);
    resource.undo();
    EXPECT_EQ(resource.emitter()->name(), "shared");
    // The link must come back along with the older name, not just the emitter's own properties.
    EXPECT_EQ(resource.emitter()->links().size(), 1u);
    resource.redo();
    EXPECT_EQ(resource.emitter()->name(), "renamed");
}

TEST(ProjectResource, EffectLevelBlocksAnswerBeforeEmitterBlocks)
{
    auto resource = newEffectResource();
    System& effect = resource->system();
    auto original = BlockPositioner::create();
    // Saving and loading a block keeps its id, which yields two separate blocks that share one id.
    const Bytes record = revisionBytesOf([&](Sl::RevisionSaver& saver) { original->save(saver); });
    auto twin = loadBlock(*revisionLoaderOver(record));
    ASSERT_EQ(twin->id(), original->id());
    const Block& effectLevel = *original;
    auto emitter = std::make_unique<Emitter>("e");
    emitter->addBlock(std::move(twin));
    // The emitter with the twin is added first, so a search in order of insertion would find the
    // twin. Finding the other block shows that effect level blocks take precedence.
    effect.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(emitter)));
    effect.addBlockResource(std::make_unique<SystemResourceBlock>(std::move(original)));
    EXPECT_EQ(resource->findBlock(effectLevel.id()), &effectLevel);
    EXPECT_EQ(resource->findEmitter(effect.emitters().at(0)), &effect.emitters().get(0));
}

TEST(ProjectResource, NewerGroupsAreRefused)
{
    // Each argument sets the version of one group, so that each case below raises exactly one of
    // them. The body stays empty because the load is expected to stop at the version.
    const auto newer = [](uint32_t resourceVersion, uint32_t headerVersion, uint32_t bodyVersion) {
        return revisionBytesOf([&](Sl::RevisionSaver& saver) {
            Sl::SaverGroup group("resource", saver, resourceVersion);
            saver.writeUInt32("type", 0);
            {
                Sl::SaverGroup header("proj_resource", saver, headerVersion);
                Sl::saveUuid("id", saver, randomUuid());
                Sl::SaverGroup view("view_data", saver, 0);
                saver.writeUInt32("num_items", 0);
            }
            Sl::SaverGroup body("proj_resource_block", saver, bodyVersion);
        });
    };
    for (const Bytes& bytes : {newer(1, 0, 0), newer(0, 1, 0), newer(0, 0, 1)}) {
        // Calls create() directly, since the throw is expected from it and there is no finished
        // load whose remaining bytes could be checked.
        auto loader = revisionLoaderOver(bytes);
        EXPECT_THROW(ProjectResource::create(*loader), Sl::OldLoaderVersionException);
    }
}

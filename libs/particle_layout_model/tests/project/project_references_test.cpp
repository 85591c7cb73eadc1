/*
 * The tests follow references between project files: effects and emitters that mirror ("reflect")
 * the content of other files. The fixture writes such files into a temporary project, and the
 * tests then edit, save, move or separate them and check which dependents are synced, saved or
 * unloaded. A file stays loaded across syncs by carrying a holder bit, so most tests pair hold()
 * with release(). The last two tests make a save throw and check that no bit is left behind.
 */
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_emitter.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "particle_layout_model/testing/test_kinds.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace Plm;
using PlmTest::TempDir;
namespace fs = boost::filesystem;

namespace {

struct ReferencesFixture : testing::Test {
    ReferencesFixture()
        : project(Project::create(dir / "p.cvproj"))
        , resources(project->settings().resourcesDir())
    {
        project->rescan();
    }

    // Creates the folder on disk first and rescans, because findFolder only knows folders that are
    // in the tree and its result is used unchecked.
    ProjectFolder& folderAt(const fs::path& path)
    {
        fs::create_directories(path);
        project->rescan();
        return *project->rootFolder().findFolder(path);
    }

    // A stand-alone emitter resource with one block.
    fs::path addEmitterFile(const fs::path& folder, const std::string& name)
    {
        auto emitter = std::make_unique<Emitter>(name);
        emitter->addBlock(BlockGlobTime::create());
        std::unique_ptr<ProjectResource> resource = std::make_unique<ProjectResourceEmitter>(std::move(emitter));
        const auto handler = folderAt(folder).addNewResource(name, resource);
        EXPECT_TRUE(handler);
        // The rescan makes the new file known to the project, so that later lookups by path find
        // it.
        project->rescan();
        return handler->path();
    }

    // An effect with one emitter that reflects the emitter file at the relative path.
    fs::path addReflectingEffect(const fs::path& folder, const std::string& name, const fs::path& emitterFile)
    {
        auto effect = System::create(name);
        auto emitter = std::make_unique<Emitter>("e");
        // The path is relative to the folder of the effect file. Setting it copies nothing yet:
        // the emitter has no blocks until a sync with the loaded source brings them in.
        emitter->setReflectionSource(ReflSource{emitterFile, boost::none});
        effect->addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(emitter)));
        std::unique_ptr<ProjectResource> resource = std::make_unique<ProjectResourceSystem>(std::move(effect));
        const auto handler = folderAt(folder).addNewResource(name, resource);
        EXPECT_TRUE(handler);
        project->rescan();
        return handler->path();
    }

    std::shared_ptr<ProjectResourceHandler> handler(const fs::path& path) { return project->findHandler(path); }

    // The first emitter of the effect file, loading it when needed.
    Emitter& firstEmitter(const fs::path& path)
    {
        handler(path)->ensureLoaded();
        // Expects an effect file with at least one emitter. Loading here sets no holder bit, so a
        // later sync can unload the file again; call hold() first if the reference has to outlast
        // one.
        return handler(path)->resource()->asSystemResource()->system().emitters().get(0);
    }

    // As with firstEmitter, the returned reference is only good while the file stays loaded, which
    // needs a hold if a sync follows.
    Emitter& standaloneEmitter(const fs::path& path)
    {
        handler(path)->ensureLoaded();
        return *handler(path)->resource()->asEmitterResource()->emitter();
    }

    // Takes a holder bit and keeps the file loaded with it.
    uint32_t hold(const fs::path& path)
    {
        // Each call takes a bit of its own, so several holds on one file do not disturb each
        // other. Setting the flag alone loads nothing; the sync that follows does.
        const uint32_t bit = *project->allocChangeBit();
        project->setPathFlags(path, bit);
        project->syncHandlerStates();
        return bit;
    }

    // Undoes hold() in a fixed order: the flag comes off the file, the sync can then unload it,
    // and the bit is freed last, when the file no longer carries it.
    void release(const fs::path& path, uint32_t bit)
    {
        project->clearPathFlags(path, bit);
        project->syncHandlerStates();
        project->clearChangeFlags(bit);
    }

    // Adds an emitter with a test block to the loaded effect and saves it; the block's saves throw
    // once its failSave is set.
    PlmTest::TestFunc& addSavedTestBlock(const fs::path& path)
    {
        auto owned = std::make_unique<Emitter>("own");
        // The reference is taken before ownership moves into the effect, because the test block is
        // added to the emitter afterwards.
        Emitter& emitter = *owned;
        handler(path)->resource()->asSystemResource()->system().addEmitterResource(
            std::make_unique<SystemResourceEmitter>(std::move(owned)));
        PlmTest::TestFunc& block = PlmTest::add<PlmTest::TestFunc>(emitter);
        // This save succeeds because failSave is still off, and it leaves the effect without
        // unsaved changes. The returned block lives inside the effect, so the caller must keep the
        // file held while using it.
        EXPECT_TRUE(handler(path)->saveAndRemoveAutosave());
        return block;
    }

    // The bit the next allocation takes: the lowest free one.
    uint32_t nextFreeBit()
    {
        // Allocates a bit and frees it at once. Comparing the result before and after a call shows
        // whether that call kept a bit for itself.
        const uint32_t bit = *project->allocChangeBit();
        project->clearChangeFlags(bit);
        return bit;
    }

    // The order of these members is also the order of initialisation: the project needs the
    // directory, and the resources path is read from the project's settings.
    TempDir dir;
    std::unique_ptr<Project> project;
    fs::path resources;
};

} // namespace

TEST_F(ReferencesFixture, EditsReachLoadedDependentsAndSavesReachAll)
{
    const fs::path em = addEmitterFile(resources, "em");
    const fs::path fx1 = addReflectingEffect(resources, "fx1", "em.cved");
    const fs::path fx2 = addReflectingEffect(resources, "fx2", "em.cved");
    EXPECT_FALSE(project->resolveOutdatedReferences()); // both effects have never synced
    project->saveModifiedResources();
    project->syncHandlerStates();
    // The first call returned false because it met outdated references, although it also brought
    // them in step. With the results saved, a second call finds nothing to do and returns true.
    EXPECT_TRUE(project->resolveOutdatedReferences());

    // An edit reaches the loaded effect; the unloaded one waits.
    const uint32_t emBit = hold(em);
    const uint32_t fx1Bit = hold(fx1);
    ASSERT_FALSE(handler(fx2)->isLoaded());
    standaloneEmitter(em).addBlock(BlockGlobTime::create());
    project->updateDependents(em);
    // One block was mirrored by the first sync and the other is the one just added to the emitter
    // file.
    EXPECT_EQ(firstEmitter(fx1).allBlocks().size(), 2u);
    EXPECT_TRUE(handler(fx1)->isModified());
    EXPECT_FALSE(handler(fx2)->isLoaded());

    // Saving the emitter brings both in step; the effect with unsaved changes is not saved.
    ASSERT_TRUE(handler(em)->saveAndRemoveAutosave());
    project->updateAndSaveDependents(em);
    // The edit reached fx1 earlier and left it with unsaved changes, so the walk updates it but
    // leaves saving to its owner.
    EXPECT_TRUE(handler(fx1)->isModified());
    EXPECT_FALSE(handler(fx2)->isLoaded()); // saved and unloaded again
    release(fx1, fx1Bit);
    release(em, emBit);
    EXPECT_EQ(firstEmitter(fx2).allBlocks().size(), 2u); // from its file

    // With every reference current nothing is synced or saved.
    project->saveModifiedResources();
    project->syncHandlerStates();
    // The times are set back by an hour so that any save would show up as a newer time, even where
    // file times only count whole seconds.
    const std::time_t past = fs::last_write_time(fx1) - 3600;
    for (const fs::path& path : {em, fx1, fx2}) {
        fs::last_write_time(path, past);
    }
    EXPECT_TRUE(project->resolveOutdatedReferences());
    for (const fs::path& path : {em, fx1, fx2}) {
        EXPECT_EQ(fs::last_write_time(path), past) << path;
    }
}

TEST_F(ReferencesFixture, AChangeTravelsDownAChainOfReflectedEffects)
{
    const fs::path em = addEmitterFile(resources, "em");
    const fs::path c = addReflectingEffect(resources, "c", "em.cved");
    project->resolveOutdatedReferences();
    project->saveModifiedResources();
    const uint32_t cBit = hold(c);
    System& effectC = handler(c)->resource()->asSystemResource()->system();
    // Creates an effect file that mirrors effectC, in the same folder. The name "c" is taken
    // there, so the file becomes "c (1).cved". The result is a plain pointer into a loaded
    // resource, which is why the file is held before more work is done with it.
    ProjectResourceSystem* b = project->createReflectedSystem(resources, effectC);
    ASSERT_TRUE(b);
    project->rescan();
    const fs::path bPath = b->handler()->path();
    EXPECT_EQ(bPath.filename(), "c (1).cved");
    ASSERT_EQ(b->system().emitters().size(), 1u);
    const uint32_t bBit = hold(bPath);
    b->handler()->saveAndRemoveAutosave();
    ProjectResourceSystem* a = project->createReflectedSystem(resources, b->system());
    ASSERT_TRUE(a);
    project->rescan();
    const fs::path aPath = a->handler()->path();
    a->handler()->saveAndRemoveAutosave();
    // With its hold gone, b is unloaded. The later change to c therefore has to load b, sync and
    // save it before it can travel on to a.
    release(bPath, bBit);

    effectC.setFpsOverride(48.0f);
    ASSERT_TRUE(handler(c)->saveAndRemoveAutosave());
    project->updateAndSaveDependents(c);
    release(c, cBit);
    EXPECT_FALSE(handler(bPath)->isLoaded()); // saved and unloaded again
    handler(aPath)->ensureLoaded();
    // a reflects b and not c, so the value 48 can only have arrived through the saved state of b.
    EXPECT_EQ(handler(aPath)->resource()->asSystemResource()->system().fps(), 48.0f);
    EXPECT_TRUE(project->resolveOutdatedReferences());
}

TEST_F(ReferencesFixture, MovesRewriteOnlyReferencesThatNoLongerResolve)
{
    const fs::path em = addEmitterFile(resources / "lib", "em");
    const fs::path fx = addReflectingEffect(resources / "lib", "fx", "em.cved");
    project->resolveOutdatedReferences();
    project->saveModifiedResources();

    // The folder with both files moves: the reference still resolves.
    const auto moves = project->moveFolder(resources / "lib", resources / "moved");
    ASSERT_TRUE(moves);
    // The rescan comes before renameReferences because that call works on the files at their new
    // paths, and the tree has to list them there first.
    project->rescan();
    project->renameReferences(*moves);
    const fs::path movedFx = resources / "moved" / "fx.cved";
    ASSERT_TRUE(handler(movedFx));
    // Both files moved together, so "em.cved" seen from the effect's new folder still leads to the
    // emitter and needs no rewrite.
    EXPECT_EQ(handler(movedFx)->referencePath(0), "em.cved");
    EXPECT_TRUE(project->resolveOutdatedReferences());

    // Only the emitter file moves: the effect's reference is rewritten and the effect saved.
    const fs::path movedEm = resources / "moved" / "sub" / "em.cved";
    fs::create_directories(movedEm.parent_path());
    ASSERT_TRUE(project->moveFile(resources / "moved" / "em.cved", movedEm));
    project->rescan();
    project->renameReferences({{resources / "moved" / "em.cved", movedEm}});
    // Seen from "moved/fx.cved", the emitter now lies at "sub/em.cved". The handler reports the
    // new path even though the effect is unloaded.
    EXPECT_EQ(handler(movedFx)->referencePath(0), fs::path("sub/em.cved"));
    EXPECT_FALSE(handler(movedFx)->isLoaded()); // saved, then unloaded
    // This loads the effect again from disk, so it shows that the rewritten path was saved and not
    // only noted in the handler.
    ASSERT_TRUE(firstEmitter(movedFx).reflectionSource());
    EXPECT_EQ(firstEmitter(movedFx).reflectionSource()->path, fs::path("sub/em.cved"));

    // The moved effect's own reference to a file that stayed is rewritten too.
    const fs::path fxMovedAlone = resources / "fx.cved";
    // The check above loaded the effect, so it is unloaded before its file is moved away.
    handler(movedFx)->unload();
    ASSERT_TRUE(project->moveFile(movedFx, fxMovedAlone));
    project->rescan();
    project->renameReferences({{movedFx, fxMovedAlone}});
    // The effect went one folder up while the emitter stayed, so the same target is now reached
    // through "moved/sub/em.cved".
    EXPECT_EQ(handler(fxMovedAlone)->referencePath(0), fs::path("moved/sub/em.cved"));
    EXPECT_TRUE(project->resolveOutdatedReferences());
}

TEST_F(ReferencesFixture, WalksOverCyclesOfReferencesEnd)
{
    const fs::path first = addEmitterFile(resources, "first");
    const fs::path second = addEmitterFile(resources, "second");
    const uint32_t firstBit = hold(first);
    const uint32_t secondBit = hold(second);
    // Each emitter reflects the other, which closes a cycle of two files. A walk that only
    // followed dependents would go round it without end.
    standaloneEmitter(first).setReflectionSource(ReflSource{fs::path("second.cved"), boost::none});
    standaloneEmitter(second).setReflectionSource(ReflSource{fs::path("first.cved"), boost::none});
    project->saveModifiedResources();

    int calls = 0;
    project->forEachDependent(
        first, [&calls](ProjectResource&) { ++calls; }, true);
    // The starting file is visited once more when it is reached through the other one, but the
    // walk does not go on from there a second time.
    EXPECT_EQ(calls, 2); // second, then first through second
    project->updateDependents(first);
    project->updateAndSaveDependents(first);
    release(first, firstBit);
    release(second, secondBit);
    project->resolveOutdatedReferences(); // ends, whatever the cycle leaves outdated
}

TEST_F(ReferencesFixture, OnlyLoadedSourcesCountAsSynced)
{
    const fs::path em = addEmitterFile(resources, "em");
    const fs::path fx = addReflectingEffect(resources, "fx", "em.cved");
    // The sources are collected once and used for both syncs below. Only the loaded state of the
    // emitter changes between them.
    ResourceMap sources;
    project->collectReferencedHandlers(*handler(fx), sources);
    ASSERT_EQ(sources.size(), 1u);
    handler(em)->unload();
    handler(fx)->ensureLoaded();
    handler(fx)->syncReflections(sources);
    // A sync that finds its source unloaded must leave the reference marked as outdated. If it
    // counted as synced, the effect would stay without the emitter's block.
    EXPECT_TRUE(handler(fx)->hasOutdatedReferences(sources)); // the emitter was not there to take
    EXPECT_EQ(firstEmitter(fx).allBlocks().size(), 0u);
    handler(em)->ensureLoaded();
    handler(fx)->syncReflections(sources);
    EXPECT_FALSE(handler(fx)->hasOutdatedReferences(sources));
    EXPECT_EQ(firstEmitter(fx).allBlocks().size(), 1u);
}

TEST_F(ReferencesFixture, SeparatingAFileEndsItsEffectReflection)
{
    const fs::path em = addEmitterFile(resources, "em");
    const fs::path c = addReflectingEffect(resources, "c", "em.cved");
    const uint32_t cBit = hold(c);
    System& effectC = handler(c)->resource()->asSystemResource()->system();
    ProjectResourceSystem* b = project->createReflectedSystem(resources, effectC);
    ASSERT_TRUE(b);
    project->rescan();
    const fs::path bPath = b->handler()->path();
    ASSERT_EQ(b->system().reflectedResources().size(), 1u);
    // Separating drops the link but keeps the content: the source path and the list of reflected
    // resources are emptied, while the mirrored emitter stays as the effect's own.
    project->separateFromReflectionsAt(bPath);
    EXPECT_FALSE(b->system().reflectionSourcePath());
    EXPECT_TRUE(b->system().reflectedResources().empty());
    EXPECT_EQ(b->system().emitters().size(), 1u);
    EXPECT_EQ(b->handler()->referenceCount(), 0u);
    release(c, cBit);
    // A folder the project does not hold gets no reflection.
    EXPECT_FALSE(project->createReflectedSystem(resources / "missing", b->system()));
}

TEST_F(ReferencesFixture, AStandaloneEmitterFollowsTheEmitterFileItReflects)
{
    const fs::path em = addEmitterFile(resources, "em");
    const fs::path copy = addEmitterFile(resources / "sub", "copy");
    const uint32_t bit = hold(copy);
    // The path starts from the folder of the copy, "sub", so the emitter file is one level up.
    standaloneEmitter(copy).setReflectionSource(ReflSource{fs::path("../em.cved"), boost::none});
    project->syncReflectionsAt(copy);
    Emitter& reflection = standaloneEmitter(copy);
    EXPECT_EQ(reflection.allBlocks().size(), 2u); // its own block and the mirrored one
    EXPECT_EQ(reflection.reflBlocks().size(), 1u);
    // The lambda is called on the spot to collect the sources afresh, since the reference was set
    // only a moment ago.
    EXPECT_FALSE(handler(copy)->hasOutdatedReferences([&] {
        ResourceMap sources;
        project->collectReferencedHandlers(*handler(copy), sources);
        return sources;
    }()));

    project->separateFromReflectionsAt(copy);
    EXPECT_FALSE(reflection.reflectionSource());
    EXPECT_TRUE(reflection.reflBlocks().empty());
    // The mirrored block has become the emitter's own: no reflected blocks remain, yet the total
    // is still 2.
    EXPECT_EQ(reflection.allBlocks().size(), 2u);
    release(copy, bit);
}

TEST_F(ReferencesFixture, ADependentWhoseSaveThrowsKeepsNoHoldOfTheWalk)
{
    const fs::path em = addEmitterFile(resources, "em");
    const fs::path fx = addReflectingEffect(resources, "fx", "em.cved");
    project->resolveOutdatedReferences();
    project->saveModifiedResources();
    const uint32_t fxBit = hold(fx);
    // The helper saves the effect, and that matters here: the walk does not save dependents with
    // unsaved changes, so without it nothing would throw.
    PlmTest::TestFunc& block = addSavedTestBlock(fx);
    block.failSave = true;
    const uint32_t walkBit = nextFreeBit();

    EXPECT_THROW(project->updateAndSaveDependents(em), std::runtime_error);
    // The hold of the test is the only one left on the effect, so the walk took its own bit off
    // the file despite the exception. The next check shows that this bit was also freed.
    EXPECT_EQ(project->findEntry(fx)->holdMask, fxBit);
    EXPECT_EQ(nextFreeBit(), walkBit);
    block.failSave = false;
    release(fx, fxBit);
}

TEST_F(ReferencesFixture, AReferenceRewriteWhoseSaveThrowsKeepsNoHold)
{
    const fs::path em = addEmitterFile(resources, "em");
    const fs::path fx = addReflectingEffect(resources, "fx", "em.cved");
    project->resolveOutdatedReferences();
    project->saveModifiedResources();
    const uint32_t fxBit = hold(fx);
    PlmTest::TestFunc& block = addSavedTestBlock(fx);
    block.failSave = true;
    const uint32_t renameBit = nextFreeBit();

    // No file is moved here. The pair of old and new path is enough to make the call rewrite the
    // effect's reference and save the effect, and that save throws.
    EXPECT_THROW(project->renameReferences({{em, resources / "sub" / "em.cved"}}), std::runtime_error);
    EXPECT_EQ(project->findEntry(fx)->holdMask, fxBit);
    EXPECT_EQ(nextFreeBit(), renameBit);
    block.failSave = false;
    release(fx, fxBit);
}

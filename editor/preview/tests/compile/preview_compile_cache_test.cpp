/*
 * Drives the preview's compile cache through a real project on disk: a test adds an effect, asks
 * the cache for its exported resource, changes something, calls updateViews() and looks at the
 * same object again. What the refresh did is read from project.rebuilt, the notifier's messages
 * and the count of window updates. On the CPU runtime the content carries psbinWriter and
 * systemShell, on the GPU33 renderer gpu33Compiler and effectSource, and the renderer's own
 * compiler comes first in compilers. Tests keep the returned pointer in a local, because an entry
 * that nobody holds expires at the next refresh.
 */
#include "preview/compile/preview_compile_cache.h"
#include "preview/compile/exported_resource.h"
#include "preview/testing/compile_project.h"
#include "preview/testing/test_effects.h"

#include "common/documents/project.h"

#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"

#include "exporters/gpu33/compile/system_export_compiler.h"
#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/testing/exporter_registry_scope.h"

#include "particle_system/mem_managed_system_inst_shell.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/system.h"
#include "particle_system/system_inst.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

using PreviewTesting::CompileProject;
using PreviewTesting::QuadEmitter;

// Filled with push_back because a braced list would have to copy its unique_ptr elements, which
// can't be copied.
std::vector<std::unique_ptr<Plm::Emitter>> oneEmitter(const QuadEmitter& quads)
{
    std::vector<std::unique_ptr<Plm::Emitter>> emitters;
    emitters.push_back(quads.build());
    return emitters;
}

// Gives the model's own handler of the file, so a test can unload, touch or reload a resource
// without going through the cache.
std::shared_ptr<Plm::ProjectResourceHandler> handlerOf(CompileProject& project, const boost::filesystem::path& path)
{
    return project.project().projectModel()->findHandler(path);
}

TEST(PreviewCompileCache, CompilesOnceWhileHeldAndKeepsTheResourceLoaded)
{
    CompileProject project;
    const boost::filesystem::path path = project.addEffect("fx");
    // Adding an effect does not hold it; the same check after the request shows that asking the
    // cache is what puts the hold on.
    EXPECT_FALSE(project.isHeldForPreview(path));

    const std::shared_ptr<const Ple::ExportedResource> first = project.cache().exportedResource(path);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->content);
    // Kept to compare with the second request: the same object could still have been compiled
    // again inside, and then its writer would differ.
    const auto writer = first->content->psbinWriter;
    ASSERT_TRUE(writer);
    EXPECT_TRUE(first->content->systemShell) << "a new effect runs on the CPU runtime";
    ASSERT_EQ(first->content->compilers.size(), 1u);
    EXPECT_EQ(first->content->compilers[0], writer);
    EXPECT_TRUE(project.isHeldForPreview(path));
    EXPECT_TRUE(project.isLoaded(path));

    const std::shared_ptr<const Ple::ExportedResource> second = project.cache().exportedResource(path);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->content->psbinWriter, writer) << "compiled once";
}

TEST(PreviewCompileCache, AResourceThatIsNotInTheProjectGivesNothing)
{
    CompileProject project;
    EXPECT_FALSE(project.cache().exportedResource(project.project().path().parent_path() / "none.cved"));
}

TEST(PreviewCompileCache, AnEffectNobodyHoldsCompilesAgainOrExpiresAtTheNextRefresh)
{
    CompileProject project;
    const boost::filesystem::path path = project.addEffect("fx");
    std::shared_ptr<const Ple::ExportedResource> compiled = project.cache().exportedResource(path);
    const auto oldWriter = compiled->content->psbinWriter;
    compiled.reset();

    // Asked again: a new compile into a new object.
    compiled = project.cache().exportedResource(path);
    ASSERT_TRUE(compiled && compiled->content);
    EXPECT_NE(compiled->content->psbinWriter, oldWriter);
    compiled.reset();

    // Refreshed instead: the entry expires, the hold goes and the update pass runs once more.
    project.windows.updates = 0;
    project.project().updateViews();
    EXPECT_FALSE(project.isHeldForPreview(path));
    EXPECT_TRUE(project.rebuilt.empty());
    EXPECT_EQ(project.windows.updates, 0) << "the pass is deferred";
    // The pass waits in the event loop, so the count moves from 0 to 1 only when events are
    // processed. The second round shows that this pass does not order another one, which would
    // otherwise go on without end.
    PreviewTesting::processEvents();
    EXPECT_EQ(project.windows.updates, 1);
    PreviewTesting::processEvents();
    EXPECT_EQ(project.windows.updates, 1) << "the entry is gone: no further pass";
}

TEST(PreviewCompileCache, AnEditRebuildsTheContentOfTheSameObject)
{
    CompileProject project;
    const boost::filesystem::path path = project.addEffect("fx");
    const std::shared_ptr<const Ple::ExportedResource> compiled = project.cache().exportedResource(path);
    // Holding the old shell also keeps its address from being used again, so a different pointer
    // after the edit does prove a new load.
    const auto shell = compiled->content->systemShell;

    project.project().updateViews();
    EXPECT_TRUE(project.rebuilt.empty()) << "nothing changed";
    EXPECT_EQ(compiled->content->systemShell, shell);

    QuadEmitter quads;
    quads.maxParticles = 7;
    // Only the model is edited here. The test never asks the cache for the effect again, so the
    // new content has to arrive through the pointer it already holds.
    PreviewTesting::setEmitters(project.effect(path), oneEmitter(quads));
    project.project().updateViews();
    ASSERT_EQ(project.rebuilt, std::vector<boost::filesystem::path>{path});
    ASSERT_TRUE(compiled->content && compiled->content->systemShell);
    EXPECT_NE(compiled->content->systemShell, shell);
    EXPECT_EQ(compiled->content->systemShell->system()->emitterCount(), 1u);

    project.project().updateViews();
    EXPECT_EQ(project.rebuilt.size(), 1u) << "the same revision is not built again";
}

// The count of rebuilt resources is the measure: 0 before the switch, 2 after it, still 2 after a
// refresh without a change, and 4 once the renderer is switched back.
TEST(PreviewCompileCache, ARendererSwitchRebuildsEveryEntryOnce)
{
    CompileProject project;
    const boost::filesystem::path a = project.addEffect("a");
    const boost::filesystem::path b = project.addEffect("b");
    // Quads of a generator both renderers run.
    for (const boost::filesystem::path& path : {a, b}) {
        PreviewTesting::QuadEmitter quads;
        quads.approxRate = true;
        std::vector<std::unique_ptr<Plm::Emitter>> emitters;
        emitters.push_back(quads.build());
        PreviewTesting::setEmitters(project.effect(path), std::move(emitters));
    }
    // Both results stay in locals to the end of the test. Without a holder the entries would
    // expire in updateViews() instead of being rebuilt.
    const auto compiledA = project.cache().exportedResource(a);
    const auto compiledB = project.cache().exportedResource(b);
    // This refresh must find nothing to do, so that the rebuilds counted later come from the
    // switch alone.
    project.project().updateViews();
    ASSERT_TRUE(project.rebuilt.empty());

    project.setRendererType(Plm::RendererType::Gpu33);
    project.project().updateViews();
    // The list is compared in order: a was added and compiled before b, and is rebuilt before it.
    EXPECT_EQ(project.rebuilt, (std::vector<boost::filesystem::path>{a, b}));
    for (const auto& compiled : {compiledA, compiledB}) {
        ASSERT_TRUE(compiled->content);
        // The CPU runtime's parts must be gone, not merely joined by the GPU33 ones, as the
        // content belongs to one renderer at a time.
        EXPECT_FALSE(compiled->content->psbinWriter);
        EXPECT_FALSE(compiled->content->systemShell);
        ASSERT_TRUE(compiled->content->gpu33Compiler);
        ASSERT_EQ(compiled->content->compilers.size(), 1u);
        EXPECT_EQ(compiled->content->compilers[0], compiled->content->gpu33Compiler);
        ASSERT_TRUE(compiled->content->effectSource);
        EXPECT_EQ(compiled->content->effectSource->desc().emitters.size(), 1u);
    }
    project.project().updateViews();
    EXPECT_EQ(project.rebuilt.size(), 2u) << "an unchanged revision leaves every entry";

    project.setRendererType(Plm::RendererType::Cpu);
    project.project().updateViews();
    EXPECT_EQ(project.rebuilt.size(), 4u);
    EXPECT_TRUE(compiledA->content->systemShell);
    EXPECT_TRUE(compiledB->content->systemShell);
}

TEST(PreviewCompileCache, MemoryLimitMessage)
{
    struct Case {
        uint64_t bytes;
        const char* message;
    };
    // The limit is 256 * 1024 * 1024 = 268435456 bytes and is itself still allowed; one byte more
    // is refused. Amounts are shown in whole megabytes, so that first refused size reads as 256
    // again, while 314572800 / 1048576 gives 300.
    const Case cases[] = {
        {0, nullptr},
        {268435456, nullptr},
        {268435457, "Effect requires <b>256</b>Mb in memory. Limit of <b>256</b>Mb exceeded."},
        {314572800, "Effect requires <b>300</b>Mb in memory. Limit of <b>256</b>Mb exceeded."},
    };
    for (const Case& c : cases) {
        const boost::optional<QString> message = Ple::PreviewCompileCache::memoryLimitMessage(c.bytes);
        if (c.message) {
            ASSERT_TRUE(message) << c.bytes;
            EXPECT_EQ(message->toStdString(), c.message);
        } else {
            EXPECT_FALSE(message) << c.bytes;
        }
    }
}

TEST(PreviewCompileCache, AnEffectAboveTheMemoryLimitIsRefusedWithANotification)
{
    CompileProject project;
    const boost::filesystem::path path = project.addEffect("fx");
    QuadEmitter quads;
    // For 4,000,000 particles the limit of 268435456 bytes leaves about 67 bytes each, and the
    // effect needs more than that.
    quads.maxParticles = 4'000'000;
    PreviewTesting::setEmitters(project.effect(path), oneEmitter(quads));

    const auto compiled = project.cache().exportedResource(path);
    ASSERT_TRUE(compiled);
    EXPECT_FALSE(compiled->content) << "the content is dropped";
    ASSERT_EQ(project.notifier.messages.size(), 1u);
    const auto& message = project.notifier.messages[0];
    EXPECT_EQ(message.type, Ple::INotifier::Error);
    EXPECT_EQ(message.duration, Ple::INotifier::Long);
    // The amount itself is left out of the check, so the test does not depend on how many bytes a
    // particle takes.
    EXPECT_TRUE(message.text.startsWith("Effect requires <b>")) << message.text.toStdString();
    EXPECT_TRUE(message.text.endsWith("</b>Mb in memory. Limit of <b>256</b>Mb exceeded."));

    // Back within the limit the next refresh builds it.
    quads.maxParticles = 10;
    PreviewTesting::setEmitters(project.effect(path), oneEmitter(quads));
    project.project().updateViews();
    EXPECT_EQ(project.rebuilt, std::vector<boost::filesystem::path>{path});
    ASSERT_TRUE(compiled->content);
    EXPECT_TRUE(compiled->content->systemShell);
}

// A text the GPU33 writer refuses (a particle's update reads the burst of an even periodic
// generator, which a link sets) is reported with the writer's reason, and the preview runs nothing.
TEST(PreviewCompileCache, AnEffectTheGpu33WriterRefusesIsReportedWithItsReason)
{
    CompileProject project;
    project.setRendererType(Plm::RendererType::Gpu33);
    const boost::filesystem::path path = project.addEffect("fx");
    QuadEmitter quads;
    quads.approxRate = true;
    std::unique_ptr<Plm::Emitter> emitter = quads.build();
    // build() has put in an approximate-rate generator; it is taken out so that the even periodic
    // one added below is the emitter's generator.
    emitter->removeBlock(emitter->generatorBlocks().at(0));
    auto periodic = Plm::BlockGenEvenPeriodic::create();
    // External means that the value comes through a link, made below from the parameter named
    // burst. The generator then has no fixed burst of its own.
    periodic->burstProp().setExternal(true);
    const Plm::Block& generator = *periodic;
    emitter->addBlock(std::move(periodic));
    auto burst = Plm::BlockGlobParamTyped<float>::create();
    burst->setName(std::string("burst"));
    const Plm::Block& burstParam = *burst;
    emitter->addBlock(std::move(burst));
    emitter->connectBlocks(burstParam, Plm::BlockGlobParam::OutputKey, generator, Plm::BlockGenEvenPeriodic::BurstKey);
    // This parameter starts from its own value and is changed by the updater, which reads the
    // generator's burst size. That read is the one the writer refuses. As before, references are
    // taken before each block moves into the emitter, because the links are made afterwards.
    auto param = Plm::BlockParamUserTyped<float>::create();
    param->initProp().setExternal(false);
    const Plm::BlockParamUser& user = *param;
    emitter->addBlock(std::move(param));
    auto updater = std::make_unique<Plm::BlockParamUserUpdater>(user);
    const Plm::Block& update = *updater;
    emitter->addBlock(std::move(updater));
    emitter->connectBlocks(generator, Plm::BlockGenEvenPeriodic::BurstSizeKey, update,
                           Plm::BlockParamUserUpdater::InputKey);
    std::vector<std::unique_ptr<Plm::Emitter>> emitters;
    emitters.push_back(std::move(emitter));
    PreviewTesting::setEmitters(project.effect(path), std::move(emitters));

    const auto compiled = project.cache().exportedResource(path);
    ASSERT_TRUE(compiled);
    ASSERT_TRUE(compiled->content);
    ASSERT_TRUE(compiled->content->gpu33Compiler);
    // canExport() is true although there is no effect source: the effect does have something to
    // run, and the refusal comes only when its text is written. That sets this case apart from an
    // effect with nothing to run, which gives no message.
    EXPECT_TRUE(compiled->content->gpu33Compiler->canExport());
    EXPECT_FALSE(compiled->content->effectSource);
    ASSERT_EQ(project.notifier.messages.size(), 1u);
    const auto& message = project.notifier.messages[0];
    EXPECT_EQ(message.type, Ple::INotifier::Error);
    EXPECT_TRUE(message.text.contains("can't be compiled for the preview")) << message.text.toStdString();
    EXPECT_TRUE(message.text.contains("of block gen_even_periodic has no value where block param_user_updater reads "
                                      "it in a particle's update"))
        << message.text.toStdString();
}

// Has no state of its own; the parameter is the renderer type, so the same test runs once for each
// renderer.
class PreviewCompileCacheOfRenderer : public ::testing::TestWithParam<int> {};

TEST_P(PreviewCompileCacheOfRenderer, AnEffectWithNothingToRunKeepsItsCompilers)
{
    const bool gpu33 = GetParam() == Plm::RendererType::Gpu33;
    // Locals are destroyed in reverse order, so the project goes while the scope with the exporter
    // it uses still exists.
    Plm::ExporterRegistryScope registry;
    PreviewTesting::registerCompilingExporter();
    CompileProject project;
    project.setRendererType(GetParam());
    const boost::filesystem::path path = project.addEffect("fx");

    const auto compiled = project.cache().exportedResource(path);
    // The single compiler is the renderer's own; the exporter is registered but not yet turned on
    // in the project.
    ASSERT_EQ(compiled->content->compilers.size(), 1u) << "no exporter is enabled";

    ASSERT_TRUE(project.enableExporter(PlmTest::TestTextExportHandler::Id));
    // A bare emitter (no generator, no positioner) compiles to nothing that runs.
    std::vector<std::unique_ptr<Plm::Emitter>> bare;
    bare.push_back(std::make_unique<Plm::Emitter>("bare"));
    PreviewTesting::setEmitters(project.effect(path), std::move(bare));
    // One refresh picks up both changes, the enabled exporter and the replaced emitters.
    project.project().updateViews();
    ASSERT_TRUE(compiled->content);
    // Taken after the refresh, since a rebuild replaces the content and a reference from before it
    // could be left dangling.
    const Ple::ExportedContent& content = *compiled->content;
    ASSERT_EQ(content.compilers.size(), 2u) << "the exporter's compiler is built all the same";
    if (gpu33) {
        ASSERT_TRUE(content.gpu33Compiler);
        EXPECT_FALSE(content.gpu33Compiler->canExport());
        EXPECT_EQ(content.compilers[0], content.gpu33Compiler);
        EXPECT_FALSE(content.psbinWriter);
    } else {
        ASSERT_TRUE(content.psbinWriter);
        EXPECT_FALSE(content.psbinWriter->canExport());
        EXPECT_EQ(content.compilers[0], content.psbinWriter);
        EXPECT_FALSE(content.gpu33Compiler);
    }
    EXPECT_FALSE(content.systemShell);
    EXPECT_FALSE(content.effectSource);
    // An effect with nothing to run is an ordinary state, for instance while it is being edited,
    // so the user is not told of an error.
    EXPECT_TRUE(project.notifier.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Renderers, PreviewCompileCacheOfRenderer,
                         ::testing::Values(Plm::RendererType::Cpu, Plm::RendererType::Gpu33));

TEST(PreviewCompileCache, AnUnloadedResourceDropsItsContentOnce)
{
    CompileProject project;
    const boost::filesystem::path path = project.addEffect("fx");
    const auto compiled = project.cache().exportedResource(path);
    ASSERT_TRUE(compiled->content);

    // As when the file was replaced on disk: a new export revision and nothing loaded.
    handlerOf(project, path)->unload();
    handlerOf(project, path)->touch(true);
    project.project().updateViews();
    EXPECT_EQ(project.rebuilt, std::vector<boost::filesystem::path>{path});
    // Only the content goes. The object stays with its holder and is filled again below, once the
    // resource is loaded.
    EXPECT_FALSE(compiled->content);
    project.project().updateViews();
    EXPECT_EQ(project.rebuilt.size(), 1u) << "unchanged while it stays unloaded";

    // Loaded again from its file, with the revision it had when it was first compiled.
    handlerOf(project, path)->ensureLoaded();
    // A refresh that looked only for revisions newer than the compiled one would miss this reload,
    // since the revision is an old one. The count has to go from 1 to 2 all the same.
    project.project().updateViews();
    EXPECT_EQ(project.rebuilt.size(), 2u);
    EXPECT_TRUE(compiled->content && compiled->content->systemShell);
}

TEST(PreviewCompileCache, ALoadThatFailsDropsTheRunnablePartAndTheRefreshGoesOn)
{
    Plm::ExporterRegistryScope registry;
    PreviewTesting::registerCompilingExporter();
    CompileProject project;
    ASSERT_TRUE(project.enableExporter(PlmTest::TestTextExportHandler::Id));
    const boost::filesystem::path bad = project.addEffect("bad");
    const boost::filesystem::path good = project.addEffect("good");
    const auto compiledBad = project.cache().exportedResource(bad);
    const auto compiledGood = project.cache().exportedResource(good);

    // Ten minutes of presimulation at 100 steps a second: more than the runtime takes.
    Plm::System& effect = project.effect(bad);
    // 600 seconds at 100 steps a second make 60000 steps. The effect still compiles, and it is
    // loading the result that fails.
    effect.setPresimTimeOverride(600.0f);
    effect.setPresimFpsOverride(100.0f);
    // The good effect is edited too, so that it needs a rebuild of its own. As it comes after the
    // bad one, its rebuild shows that the failure did not end the refresh.
    project.effect(good).setFpsOverride(30.0f);
    project.project().updateViews();

    EXPECT_EQ(project.rebuilt, (std::vector<boost::filesystem::path>{bad, good}));
    ASSERT_TRUE(compiledBad->content);
    EXPECT_FALSE(compiledBad->content->systemShell);
    // Two compilers: the renderer's own and that of the exporter enabled above. Neither depends on
    // the load that failed.
    EXPECT_EQ(compiledBad->content->compilers.size(), 2u) << "the compilers stay";
    ASSERT_EQ(project.notifier.messages.size(), 1u);
    EXPECT_EQ(project.notifier.messages[0].type, Ple::INotifier::Error);
    EXPECT_TRUE(project.notifier.messages[0].text.contains("bad.")) << project.notifier.messages[0].text.toStdString();
    EXPECT_TRUE(project.notifier.messages[0].text.contains("presimulation"));
    ASSERT_TRUE(compiledGood->content);
    EXPECT_TRUE(compiledGood->content->systemShell);
}

TEST(PreviewCompileCache, AVanishedResourceLeavesTheCacheSilently)
{
    CompileProject project;
    const boost::filesystem::path path = project.addEffect("fx");
    const auto compiled = project.cache().exportedResource(path);
    // The resource is removed through the model, so the cache learns of it only when the next
    // refresh no longer finds it.
    ASSERT_TRUE(project.project().projectModel()->remove(path));
    project.project().updateViews();
    EXPECT_TRUE(project.rebuilt.empty());
    EXPECT_TRUE(compiled->content) << "what the holders have stays valid";
    // Lets whatever the refresh has posted run while the project still exists.
    PreviewTesting::processEvents();
}

TEST(PreviewCompileCache, ALoadedSystemOutlivesTheProjectItWasCompiledIn)
{
    // Declared outside the block, so that it is all the test still holds once the project and its
    // cache are gone.
    std::shared_ptr<Ps::MemManagedSystemShell> shell;
    {
        CompileProject project;
        const boost::filesystem::path path = project.addEffect("fx");
        QuadEmitter quads;
        PreviewTesting::setEmitters(project.effect(path), oneEmitter(quads));
        // The exported resource is a temporary here; only the shell is kept beyond this line.
        shell = project.cache().exportedResource(path)->content->systemShell;
    }
    ASSERT_TRUE(shell);
    // The operation registry the system was loaded with is still there for a new instance.
    Ps::MemManagedSystemInstShell instance(shell->system(), glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    // At the default rate of 1000 a second, 0.1 seconds would bring 100 births, but maxParticles
    // is 1 by default, so exactly one particle is alive.
    instance.instance()->updateVariable(glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), 0.1f);
    EXPECT_EQ(instance.instance()->particleCount(), 1u);
}

} // namespace

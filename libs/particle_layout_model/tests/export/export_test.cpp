// The export framework, from what a project stores up: the export settings and the exporter registry,
// the chains of an emitter's blocks, the system and emitter compilers with their errors, the path
// sampling of the runtime's description, and the export handlers that write, clean and copy.
//
// Sections and their suites:
//   1. Export settings and the exporter registry        ExporterRegistry, ExportSettings
//   2. Export chains                                    ChainFixture
//   3. System and emitter compilers                     EffectFixture, ExportErrors
//   4. Path sampling                                    PathSampling
//   5. Export handlers and folders outside the project  ExportHandlerTest, ExportOutsideTheProject

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_camera_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/common_file_export_settings.h"
#include "particle_layout_model/export/cs_export_settings.h"
#include "particle_layout_model/export/export_error.h"
#include "particle_layout_model/export/export_handler.h"
#include "particle_layout_model/export/export_output.h"
#include "particle_layout_model/export/exporter_registry.h"
#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/export/js_export_settings.h"
#include "particle_layout_model/export/psbin/path_sampling.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "particle_layout_model/testing/test_exporters.h"
#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/test_text_export_handler.h"

#include "utils/scope/scope_guard.h"
#include "utils/testing/fifo_guard.h"
#include "utils/testing/test_files.h"

#include "serializer/exceptions.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

// ---- Export settings and the exporter registry ----

namespace ExportSettingsTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A target that keeps the default layout and adds one byte of its own at revision 1.
class DefaultLayoutSettings : public CommonFileExportSettings {
public:
    DefaultLayoutSettings()
        : CommonFileExportSettings("out")
    {
    }
    uint8_t extra = 0;

protected:
    void saveTarget(Sl::Saver& saver) const override { saver.writeUInt8(nullptr, extra); }
    // Called with the revision of the whole group, in which the target's own revision is added to
    // the common one: 3 + 1 = 4. The guard keeps groups up to revision 3 readable, since they end
    // before this byte. Raising targetRevision() means adding a further guard here.
    void loadTarget(Sl::Loader& loader, uint32_t revision) override
    {
        if (revision >= 4) {
            loader.readUInt8(&extra);
        }
    }
    uint32_t targetRevision() const override { return 1; }
};

// The seven common values up to the given count, in one group of that revision.
Bytes commonGroup(uint32_t revision, int values, uint8_t scale = 50)
{
    // The group object lives until the lambda returns, so the values are written while it is open.
    // Their order is the stored order and must not change: the readers find a value by its
    // position. Counts of 2, 4, 6 and 7 end the group after the path, the command, the textures
    // folder and the scale.
    return bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, revision);
        saver.writeBool(nullptr, true);
        Sl::saveWString(nullptr, saver, "stored");
        if (values > 2) {
            saver.writeBool(nullptr, true);
            Sl::saveString(nullptr, saver, "cmd $f");
        }
        if (values > 4) {
            saver.writeBool(nullptr, true);
            Sl::saveWString(nullptr, saver, "tex");
        }
        if (values > 6) {
            saver.writeUInt8(nullptr, scale);
        }
    });
}

template <typename T>
void load(T& settings, const Bytes& bytes)
{
    // A template, so that each settings class is loaded through its own type. The check on the
    // remaining bytes makes a reader fail that stops before the end, even if the values it did
    // read are right.
    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    settings.load(loader);
    EXPECT_EQ(loader.remaining(), 0u);
}

// Gives the seven common values contents that new settings do not have. A load that leaves a value
// untouched can then be told from one that resets it, and a fresh object can pass expectFilled()
// only by reading the bytes.
void fill(CommonFileExportSettings& settings)
{
    settings.setEnabled(true);
    settings.setExportPath("a/b");
    settings.setPostExportCmdEnabled(true);
    settings.setPostExportCmd("run %1");
    settings.setTexturesEnabled(true);
    settings.setTexturesDir("/abs/tex");
    settings.setCapacityScale(42);
}

// The counterpart of fill(); the two must change together.
void expectFilled(const CommonFileExportSettings& settings)
{
    EXPECT_TRUE(settings.isEnabled());
    EXPECT_EQ(settings.exportPath(), "a/b");
    EXPECT_TRUE(settings.isPostExportCmdEnabled());
    EXPECT_EQ(settings.postExportCmd(), "run %1");
    EXPECT_TRUE(settings.isTexturesEnabled());
    EXPECT_EQ(settings.texturesDir(), "/abs/tex");
    EXPECT_EQ(settings.capacityScale(), 42);
}

TEST(ExporterRegistry, FamiliesAndVersionsFollowTheIdOrder)
{
    // Must stand before the first use of the registry: the instance is shared, and entries left by
    // another test would upset the counts below.
    ExporterRegistryScope registryScope;
    auto& registry = ExporterRegistry::instance();
    EXPECT_TRUE(registry.empty());
    EXPECT_TRUE(registry.families().empty());
    registerTestExporters();
    // The second round offers the same six ids again, and the size stays at 6 because known ids
    // are dropped.
    registerTestExporters();
    EXPECT_EQ(registry.size(), 6u);
    EXPECT_EQ(registry.families(), (std::vector<std::string>{"CsGeneric", "CsUnity", "GPU33", "Js"}));
    EXPECT_EQ(registry.exportersOfFamily("CsUnity"), (Pairs{{"CsUnity.v1_0", "v1.0"}, {"CsUnity.v1_1", "v1.1"}}));
    EXPECT_EQ(registry.exportersOfFamily("Js"), (Pairs{{"Js.v1_0", "v1.0"}}));
    // No prefix or case-insensitive match takes place: "CsUnity" is not found under "Cs", nor "Js"
    // under "js".
    EXPECT_TRUE(registry.exportersOfFamily("Cs").empty());
    EXPECT_TRUE(registry.exportersOfFamily("js").empty());
    // Entries are sorted by id, so the Js exporter is the last one whatever the order of
    // registration. The next test relies on this to reach it without a lookup.
    EXPECT_EQ(std::prev(registry.end())->first, "Js.v1_0");
}

TEST(ExporterRegistry, ASecondRegistrationOfAnIdIsDropped)
{
    ExporterRegistryScope registryScope;
    registerTestExporters();
    auto& registry = ExporterRegistry::instance();
    // Registers the known id with other contents throughout: no handler factory, settings of
    // another class, another family and version. If the newcomer replaced the entry, or were
    // merged into it, at least one check below would fail.
    registry.registerExporter(
        "Js.v1_0", nullptr, [] { return std::unique_ptr<ExportSettings>(new GPU33::V1_0::ExportSettings("x")); },
        "Other", "v9");
    ASSERT_EQ(std::prev(registry.end())->first, "Js.v1_0");
    const ExporterInfo& info = std::prev(registry.end())->second;
    EXPECT_EQ(info.family, "Js");
    EXPECT_EQ(info.version, "v1.0");
    // The settings object is a temporary that dies at the end of this statement, so the cast
    // pointer may be compared with null here but not kept.
    EXPECT_NE(dynamic_cast<Js::V1_0::ExportSettings*>(info.settingsFactory().get()), nullptr);
    EXPECT_TRUE(static_cast<bool>(info.handlerFactory));
}

TEST(ExportSettings, NewSettingsHoldTheirDefaults)
{
    // Default-constructed and const: the values come from the constructors alone. The export path
    // is the one default that depends on the class, and the two versions of a Cs target share it.
    const Cs::V1_1::ExportSettingsUnity unity;
    EXPECT_EQ(unity.exportPath(), "export_unity");
    EXPECT_FALSE(unity.isEnabled());
    EXPECT_FALSE(unity.isPostExportCmdEnabled());
    EXPECT_TRUE(unity.postExportCmd().empty());
    EXPECT_FALSE(unity.isTexturesEnabled());
    EXPECT_TRUE(unity.texturesDir().empty());
    EXPECT_EQ(unity.capacityScale(), 100);
    EXPECT_EQ(Cs::V1_0::ExportSettingsGeneric().exportPath(), "export_cs");
    EXPECT_EQ(Cs::V1_1::ExportSettingsGeneric().exportPath(), "export_cs");
    EXPECT_EQ(Cs::V1_0::ExportSettingsUnity().exportPath(), "export_unity");
    EXPECT_EQ(Js::V1_0::ExportSettings("export_js").exportType(), Js::V1_0::ExportSettings::Umd);
}

TEST(ExportSettings, CapacityScaleIsClampedByTheSetter)
{
    // The setter takes a uint8_t, so 0 and 255 are the outermost inputs. The result stays within 1
    // to 100: 0 becomes 1, 1 and 100 are kept, 150 and 255 become 100.
    const std::vector<std::pair<int, int>> cases{{0, 1}, {1, 1}, {100, 100}, {150, 100}, {255, 100}};
    for (const auto& [given, stored] : cases) {
        DefaultLayoutSettings settings;
        settings.setCapacityScale(static_cast<uint8_t>(given));
        EXPECT_EQ(settings.capacityScale(), stored) << given;
    }
}

TEST(ExportSettings, EveryClassReadsBackWhatItSaved)
{
    std::vector<std::unique_ptr<CommonFileExportSettings>> classes;
    classes.push_back(std::make_unique<DefaultLayoutSettings>());
    classes.push_back(std::make_unique<Js::V1_0::ExportSettings>("export_js"));
    classes.push_back(std::make_unique<Cs::V1_0::ExportSettingsGeneric>());
    classes.push_back(std::make_unique<Cs::V1_0::ExportSettingsUnity>());
    classes.push_back(std::make_unique<Cs::V1_1::ExportSettingsGeneric>());
    classes.push_back(std::make_unique<Cs::V1_1::ExportSettingsUnity>());
    for (auto& settings : classes) {
        // Works through the common base class, so the six objects get equal values whatever their
        // default paths are.
        fill(*settings);
        const Bytes bytes = bytesOf([&](Sl::Saver& saver) { settings->save(saver); });
        // The readers are made anew in each round; with one object reused, values from the round
        // before could hide a failed read.
        DefaultLayoutSettings plain;
        Js::V1_0::ExportSettings js("x");
        Cs::V1_1::ExportSettingsUnity cs;
        // Chooses which fresh object reads the bytes. Default layout and Js settings go to their
        // own class; the remaining four, generic and Unity in both versions, go to the V1_1 Unity
        // class, which shows that they store the same layout. The casts to the base are needed
        // because the branches of a conditional must agree on one type.
        CommonFileExportSettings* fresh = dynamic_cast<DefaultLayoutSettings*>(settings.get())
                                              ? static_cast<CommonFileExportSettings*>(&plain)
                                              : dynamic_cast<Js::V1_0::ExportSettings*>(settings.get())
                                                    ? static_cast<CommonFileExportSettings*>(&js)
                                                    : &cs;
        load(*fresh, bytes);
        expectFilled(*fresh);
    }

    Js::V1_0::ExportSettings js("x");
    js.setExportType(Js::V1_0::ExportSettings::Es6);
    Js::V1_0::ExportSettings jsCopy("y");
    load(jsCopy, bytesOf([&](Sl::Saver& saver) { js.save(saver); }));
    EXPECT_EQ(jsCopy.exportType(), Js::V1_0::ExportSettings::Es6);
    // The setter keeps any value; the file keeps its low 8 bits.
    js.setExportType(0x107);
    EXPECT_EQ(js.exportType(), 0x107);
    load(jsCopy, bytesOf([&](Sl::Saver& saver) { js.save(saver); }));
    // 0x107 is 0x100 + 7: the high part is lost in the one byte stored, and 7 is read back.
    EXPECT_EQ(jsCopy.exportType(), 7);

    // The GPU33 settings are checked apart from the loop, with the two values set here: the
    // enabled flag and the export path.
    GPU33::V1_0::ExportSettings gpu("export_gpu33");
    gpu.setEnabled(true);
    gpu.setExportPath("shaders");
    GPU33::V1_0::ExportSettings gpuCopy("z");
    load(gpuCopy, bytesOf([&](Sl::Saver& saver) { gpu.save(saver); }));
    EXPECT_TRUE(gpuCopy.isEnabled());
    EXPECT_EQ(gpuCopy.exportPath(), "shaders");
}

TEST(ExportSettings, DefaultLayoutReadsOlderRevisions)
{
    DefaultLayoutSettings revision1;
    // Without this the checks on missing values would pass for a load that does nothing about
    // them. Four stored values end with the command, so the texture flag, the folder and the scale
    // have to be put back to false, empty and 100.
    fill(revision1);
    load(revision1, commonGroup(1, 4));
    EXPECT_TRUE(revision1.isPostExportCmdEnabled());
    EXPECT_EQ(revision1.postExportCmd(), "cmd $f");
    EXPECT_FALSE(revision1.isTexturesEnabled());
    EXPECT_TRUE(revision1.texturesDir().empty());
    EXPECT_EQ(revision1.capacityScale(), 100);

    DefaultLayoutSettings revision3;
    // Limits on the scale hold for stored bytes too: 0 is read as 1, and below 255 as 100. Since
    // the group has revision 3, loadTarget() must leave the extra byte alone, or it would read
    // beyond the scale.
    load(revision3, commonGroup(3, 7, 0));
    EXPECT_EQ(revision3.capacityScale(), 1);
    EXPECT_EQ(revision3.texturesDir(), "tex");
    load(revision3, commonGroup(3, 7, 255));
    EXPECT_EQ(revision3.capacityScale(), 100);

    // The target's own part raises the revision.
    DefaultLayoutSettings newer;
    newer.extra = 7;
    // Saved as revision 4: the seven common values and then the extra byte, which is why the copy
    // can read 7.
    const Bytes bytes = bytesOf([&](Sl::Saver& saver) { newer.save(saver); });
    DefaultLayoutSettings copy;
    load(copy, bytes);
    EXPECT_EQ(copy.extra, 7);
    Cs::V1_0::ExportSettingsGeneric cs;
    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // A class that knows fewer revisions must refuse the group and not guess at its contents: the
    // Cs layout reaches its seven values at revision 2, and these bytes say 4.
    EXPECT_THROW(cs.load(loader), Sl::OldLoaderVersionException);
}

TEST(ExportSettings, CsLayoutReadsOlderRevisions)
{
    Cs::V1_0::ExportSettingsUnity revision0;
    // Filled beforehand so that the reset is visible: with two stored values, the other five must
    // fall back to their defaults, for example the scale from 42 to 100.
    fill(revision0);
    load(revision0, commonGroup(0, 2));
    EXPECT_TRUE(revision0.isEnabled());
    EXPECT_EQ(revision0.exportPath(), "stored");
    EXPECT_FALSE(revision0.isPostExportCmdEnabled());
    EXPECT_TRUE(revision0.postExportCmd().empty());
    EXPECT_FALSE(revision0.isTexturesEnabled());
    EXPECT_TRUE(revision0.texturesDir().empty());
    EXPECT_EQ(revision0.capacityScale(), 100);

    Cs::V1_1::ExportSettingsGeneric revision1;
    // In the Cs layout revision 1 already includes the textures, where the default layout's
    // revision 1 stops at the command. A revision number therefore means something only together
    // with the class that reads it.
    load(revision1, commonGroup(1, 6));
    EXPECT_EQ(revision1.postExportCmd(), "cmd $f");
    EXPECT_EQ(revision1.texturesDir(), "tex");
    EXPECT_EQ(revision1.capacityScale(), 100);

    Cs::V1_1::ExportSettingsGeneric revision2;
    // The scale arrives with revision 2 and is clamped on the way in, from 0 to 1.
    load(revision2, commonGroup(2, 7, 0));
    EXPECT_EQ(revision2.capacityScale(), 1);
}

TEST(ExportSettings, JsReadsEveryStoredRevision)
{
    // Describes one revision of the Js layout: what tail adds to the stream, and the values
    // expected afterwards, including the defaults for what that revision did not store.
    struct Case {
        uint32_t revision;
        std::function<void(Sl::Saver&)> tail; // after enabled and the export path
        int32_t exportType;
        std::string command;
        bool texturesEnabled;
        uint8_t scale;
    };
    // The export type grows from nothing (revision 0) over a bool (1) to a byte (2). A stored true
    // therefore reads as type 1, and a missing one as 0.
    const std::vector<Case> cases{
        {0, [](Sl::Saver&) {}, 0, "", false, 100},
        {1, [](Sl::Saver& s) { s.writeBool(nullptr, true); }, 1, "", false, 100},
        {2, [](Sl::Saver& s) { s.writeUInt8(nullptr, 2); }, 2, "", false, 100},
        {3,
         [](Sl::Saver& s) {
             // Revision 3 adds the command after the type, without a flag that says whether it is
             // enabled.
             s.writeUInt8(nullptr, 2);
             Sl::saveString(nullptr, s, "go");
         },
         2, "go", false, 100},
        {4,
         [](Sl::Saver& s) {
             s.writeUInt8(nullptr, 1);
             // An empty command in revision 4 has to come out as disabled; the textures pair that
             // follows is new here.
             Sl::saveString(nullptr, s, "");
             s.writeBool(nullptr, true);
             Sl::saveWString(nullptr, s, "tex");
         },
         1, "", true, 100},
        {5,
         [](Sl::Saver& s) {
             // Revision 5 changes the order: command and textures, each led by its flag, come
             // first and the type byte goes last. A reader using the order of revision 4 would
             // take this flag for the type.
             s.writeBool(nullptr, true);
             Sl::saveString(nullptr, s, "go");
             s.writeBool(nullptr, true);
             Sl::saveWString(nullptr, s, "tex");
             s.writeUInt8(nullptr, 2);
         },
         2, "go", true, 100},
        {6,
         [](Sl::Saver& s) {
             // The flag is false although a command is stored: both must be kept as they are.
             s.writeBool(nullptr, false);
             Sl::saveString(nullptr, s, "go");
             s.writeBool(nullptr, false);
             Sl::saveWString(nullptr, s, "");
             // Revision 6 ends in two bytes, the scale and the type. With both at 0 the type is 0,
             // while the scale is raised to 1.
             s.writeUInt8(nullptr, 0);
             s.writeUInt8(nullptr, 0);
         },
         0, "go", false, 1},
    };
    for (const Case& c : cases) {
        Js::V1_0::ExportSettings settings("export_js");
        // Starts from values unlike the expected ones, so that in the older revisions a default is
        // proved to be set by the load and not left over from construction.
        fill(settings);
        load(settings, bytesOf([&](Sl::Saver& saver) {
                 Sl::SaverGroup group(saver, c.revision);
                 saver.writeBool(nullptr, true);
                 Sl::saveWString(nullptr, saver, "stored");
                 c.tail(saver);
             }));
        EXPECT_EQ(settings.exportPath(), "stored") << c.revision;
        EXPECT_EQ(settings.exportType(), c.exportType) << c.revision;
        EXPECT_EQ(settings.postExportCmd(), c.command) << c.revision;
        // Up to revision 4 the flag is derived from the command: revision 3 with "go" gives true,
        // revision 4 with "" gives false. From revision 5 it is stored, and revision 6 holds false
        // next to "go", so the rule must not be applied there.
        if (c.revision < 5) {
            EXPECT_EQ(settings.isPostExportCmdEnabled(), !c.command.empty()) << c.revision;
        }
        EXPECT_EQ(settings.isTexturesEnabled(), c.texturesEnabled) << c.revision;
        EXPECT_EQ(settings.capacityScale(), c.scale) << c.revision;
    }
}

} // namespace ExportSettingsTests

// ---- Export chains ----

namespace ExportChainTests {

using namespace Plm;
using namespace PlmTest;

// Refuses the camera direction.
class CameraDirRefusingCompiler : public TestEmitterCompiler {
public:
    using TestEmitterCompiler::TestEmitterCompiler;
    // The name is compared first, so a camera block is turned down before the base class sees it;
    // other blocks get the base class's answer. This gives the tests a global block that fails in
    // whichever chain reaches it.
    bool checkKind(size_t slot, const Block& block) override
    {
        return block.factoryName() != BlockGlobCameraDir::staticFactoryName()
               && TestEmitterCompiler::checkKind(slot, block);
    }
};

// An emitter of an effect with a compiler and one chain builder over it.
struct ChainFixture : testing::Test {
    // The order follows the dependencies: the emitter compiler is made from the system compiler
    // and the emitter, and the builder from the emitter compiler. The effect is bare, so an
    // emitter holds just the blocks a test adds.
    ChainFixture()
    {
        emitter = &effect.addEmitter(true);
        systemCompiler = std::make_shared<TestSystemCompiler>(effect.effect());
        compiler = std::make_shared<CameraDirRefusingCompiler>(*systemCompiler, *emitter);
        builder = std::make_unique<ExportChainBuilder>(compiler);
    }

    // The generator with its rate input.
    BlockGenPeriodic& generator()
    {
        auto block = BlockGenPeriodic::create();
        // Makes the rate an input that can be linked. It is set before the block joins the
        // emitter, and a test that leaves the input open gets it reported as unconnected.
        block->fixedRateProp().setExternal(true);
        return add(*emitter, std::move(block));
    }

    // Pairs each block with operation number 0, in the order given. The order matters, since the
    // tests compare whole lists; operations with another number, such as a generator's output, are
    // written out in the test.
    std::vector<ExportOperation> ops(std::initializer_list<const Block*> blocks)
    {
        std::vector<ExportOperation> result;
        for (const Block* block : blocks) {
            result.emplace_back(block, 0);
        }
        return result;
    }

    // Builds the link as the compiler records it, from an output to an input, so that reported
    // links can be compared by value.
    Link link(const Block& from, int32_t fromKey, const Block& to, int32_t toKey)
    {
        return {from.connectorRefByKey(fromKey), to.connectorRefByKey(toKey)};
    }

    // Members are destroyed from the last to the first: the builder and the compilers go before
    // the effect whose blocks they refer to.
    EffectBuilder effect;
    Emitter* emitter = nullptr;
    std::shared_ptr<TestSystemCompiler> systemCompiler;
    std::shared_ptr<CameraDirRefusingCompiler> compiler;
    std::unique_ptr<ExportChainBuilder> builder;
};

TEST_F(ChainFixture, ACycleIsReportedOnceAtTheLinkThatClosesIt)
{
    BlockGenPeriodic& g = generator();
    TestFunc& f = add<TestFunc>(*emitter);
    TestFunc& h = add<TestFunc>(*emitter);
    // The walk runs against the links: g asks f, f asks h, and h asks f again, which is still
    // being visited. The link from f to h closes the cycle, and the walk turns back there.
    emitter->connectBlocks(f, TestFunc::OutputKey, g, BlockGenPeriodic::FixedRateKey);
    emitter->connectBlocks(h, TestFunc::OutputKey, f, 0);
    emitter->connectBlocks(f, TestFunc::OutputKey, h, 0);

    g.compileChainRoot(*builder);
    // Inputs come before the blocks that use them, so after the cut the order is h, f, g. The
    // blocks in the cycle are still added.
    EXPECT_EQ(builder->operations(), ops({&h, &f, &g}));
    EXPECT_EQ(builder->usedOutputs(), ops({&h, &f})); // the root is not a used output
    EXPECT_EQ(compiler->circularLinks(), std::vector<Link>{link(f, TestFunc::OutputKey, h, 0)});
    EXPECT_FALSE(builder->isVisiting(g, 0)); // every push has its pop
}

TEST_F(ChainFixture, ABlockReachedTwiceIsWalkedTwiceButAddedOnce)
{
    BlockGenPeriodic& g = generator();
    TestFunc& r = add<TestFunc>(*emitter, 2);
    TestFunc& f = add<TestFunc>(*emitter);
    BlockGlobTime& time = add(*emitter, BlockGlobTime::create());
    emitter->connectBlocks(r, TestFunc::OutputKey, g, BlockGenPeriodic::FixedRateKey);
    // One output feeds both inputs of r. The second visit to f comes after the first has ended, so
    // it is no cycle, although the block is met twice.
    emitter->connectBlocks(f, TestFunc::OutputKey, r, 0);
    emitter->connectBlocks(f, TestFunc::OutputKey, r, 1);
    emitter->connectBlocks(time, 0, f, 0);

    g.compileChainRoot(*builder);
    EXPECT_EQ(builder->operations(), ops({&time, &f, &r, &g}));
    // Checked once for each input of r, while the operations hold f and its own input once.
    EXPECT_EQ(f.checks, 2);
    EXPECT_TRUE(compiler->circularLinks().empty());
    EXPECT_TRUE(compiler->unconnectedInputs().empty());
}

TEST_F(ChainFixture, ARefusedBlockIsMarkedAndItsInputsAreNotVisited)
{
    BlockGenPeriodic& g = generator();
    TestFunc& f = add<TestFunc>(*emitter);
    f.accepted = false;
    emitter->connectBlocks(f, TestFunc::OutputKey, g, BlockGenPeriodic::FixedRateKey);

    g.compileChainRoot(*builder);
    // The block that asked for the refused one is still added: a refusal is recorded and does not
    // stop the chain.
    EXPECT_EQ(builder->operations(), ops({&g}));
    EXPECT_EQ(compiler->invalidBlocks(), std::vector<const Block*>{&f});
    EXPECT_TRUE(compiler->unconnectedInputs().empty()); // f's own open input is never reached
}

TEST_F(ChainFixture, OpenInputsAndLinksFromMissingBlocksAreUnconnected)
{
    BlockGenPeriodic& g = generator();
    // The open rate input is recorded and the generator added all the same, so one pass can
    // collect several problems.
    g.compileChainRoot(*builder);
    EXPECT_EQ(builder->operations(), ops({&g}));
    const ConnectorRef rate = g.connectorRefByKey(BlockGenPeriodic::FixedRateKey);
    EXPECT_EQ(compiler->unconnectedInputs(), std::vector<ConnectorRef>{rate});

    // A stored link whose output block is not in the emitter feeds nothing.
    TestFunc& f = add<TestFunc>(*emitter);
    // The id belongs to no block of the emitter. addLink() still accepts the link, and the walk
    // later has to treat the input as open when it finds no block behind it.
    const ConnectorRef ghost{randomUuid(), outputConnector(EnumConnectorType::Float, TestFunc::OutputKey)};
    ASSERT_TRUE(emitter->addLink({ghost, f.connectorRefByKey(0)}));
    TestTerminator& t = add<TestTerminator>(*emitter);
    emitter->connectBlocks(f, TestFunc::OutputKey, t, 0);
    // A second builder over the same compiler: each chain keeps its own operations, while the
    // reports collect in the compiler they share.
    ExportChainBuilder terminatorChain(compiler);
    t.compileChain(terminatorChain);
    EXPECT_EQ(terminatorChain.operations(), ops({&f, &t}));
    EXPECT_TRUE(compiler->isUnconnectedInput(f.connectorRefByKey(0)));
}

TEST_F(ChainFixture, GlobalBlocksEnterEachChainOnceOrAreMarkedEverywhere)
{
    TestFunc& f = add<TestFunc>(*emitter, 2);
    BlockGlobTime& time = add(*emitter, BlockGlobTime::create());
    // Both inputs of f take the same global, yet it appears once in the chain, ahead of f.
    emitter->connectBlocks(time, 0, f, 0);
    emitter->connectBlocks(time, 0, f, 1);
    TestParam& param = add<TestParam>(*emitter);
    emitter->connectBlocks(f, TestFunc::OutputKey, param, 0);

    param.compileUpdate(*builder);
    EXPECT_EQ(builder->operations(), ops({&time, &f, &param}));

    BlockGlobCameraDir& camera = add(*emitter, BlockGlobCameraDir::create());
    TestFunc& g = add<TestFunc>(*emitter);
    // Gives g a Vec3 input for the camera direction in place of its own connectors.
    g.setConnectors({inputConnector(EnumConnectorType::Vec3, 0), outputConnector(EnumConnectorType::Float, 100)});
    emitter->connectBlocks(camera, 0, g, 0);
    ExportChainBuilder update(compiler), globals(compiler);
    // The camera is refused in two places: as an input of g in the update chain, and as a root in
    // the chain of globals. g itself is still added.
    g.compileWithInputs(update, nullptr, &Block::compileForUpdate);
    camera.compileAsGlobal(globals);
    EXPECT_EQ(update.operations(), ops({&g}));
    EXPECT_TRUE(globals.operations().empty());
    // Two refusals leave one entry, because a block is recorded as invalid once for the whole
    // compiler.
    EXPECT_EQ(compiler->invalidBlocks(), std::vector<const Block*>{&camera});
}

TEST_F(ChainFixture, GeneratorOutputsFeedOnlyTheInitialisationChains)
{
    BlockGenPeriodic& g = generator();
    TestParam& param = add<TestParam>(*emitter);
    // The burst size exists when particles are made. In the update chain the link to it is
    // therefore passed over without an error, and param stands alone.
    emitter->connectBlocks(g, BlockGenPeriodic::BurstSizeKey, param, 0);

    param.compileUpdate(*builder); // nothing added, nothing marked
    EXPECT_EQ(builder->operations(), ops({&param}));
    EXPECT_TRUE(compiler->invalidBlocks().empty());
    EXPECT_TRUE(compiler->circularLinks().empty());

    ExportChainBuilder init(compiler), burst(compiler);
    // One call fills both chains alike: the generator's output as operation 1, then param.
    // Repeating the call shows that operations already present are not added again.
    param.compileInit(init, burst);
    param.compileInit(init, burst); // asked again: nothing new
    const std::vector<ExportOperation> expected{{&g, 1}, {&param, 0}};
    EXPECT_EQ(init.operations(), expected);
    EXPECT_EQ(burst.operations(), expected);
    EXPECT_EQ(init.usedOutputs(), ops({&param})); // the generator's output is a root operation

    // A request through the rate input (not an output) adds nothing.
    ExportChainBuilder other(compiler);
    // The link ends at an input of the generator, so it asks for none of its outputs.
    g.compileForInit(other, link(param, 1, g, BlockGenPeriodic::FixedRateKey));
    EXPECT_TRUE(other.operations().empty());
}

TEST_F(ChainFixture, NonExportableConstructorsAddAndReportNothing)
{
    // The last argument gives the constructor an open input. With exporting switched off not even
    // that input is reported, so an unused constructor cannot make an emitter fail.
    TestConstruct& off = add<TestConstruct>(*emitter, 0, "t", false, true);
    off.compileChain(*builder);
    EXPECT_TRUE(builder->operations().empty());
    EXPECT_FALSE(compiler->hasErrors());

    TestConstruct& on = add<TestConstruct>(*emitter, 0, "t", true, true);
    on.compileChain(*builder);
    EXPECT_EQ(builder->operations(), ops({&on}));
    // The same open input counts as soon as the constructor is exported; the block itself is added
    // regardless.
    EXPECT_TRUE(compiler->isUnconnectedInput(on.connectorRefByKey(0)));
}

TEST_F(ChainFixture, VisitingStackAndReportsWithoutACompiler)
{
    TestFunc& f = add<TestFunc>(*emitter);
    // The same visit is pushed twice. One pop takes away one of them, so the block still counts as
    // being visited, until clearVisiting() drops what is left.
    builder->pushVisiting(f, 0);
    builder->pushVisiting(f, 0);
    builder->popVisiting(f, 0);
    EXPECT_TRUE(builder->isVisiting(f, 0));
    builder->clearVisiting();
    EXPECT_FALSE(builder->isVisiting(f, 0));

    compiler.reset(); // the builder only holds a weak reference
    EXPECT_EQ(builder->compiler(), nullptr);
    // With the compiler gone, reports have nowhere to go and are dropped, while the builder's own
    // list of operations keeps working.
    builder->markInvalid(f);
    builder->reportUnconnectedInput(f.connectorRefByKey(0));
    builder->addOperation(f, 3);
    EXPECT_TRUE(builder->hasOperation(f, 3));
    // The list already holds operation 3 of f, so appending adds nothing and the size stays at 2.
    // An operation is identified by block and number together: 3 and 9 are two entries.
    std::vector<ExportOperation> list{{&f, 3}, {&f, 9}};
    builder->appendOperationsTo(list);
    EXPECT_EQ(list.size(), 2u);
}

} // namespace ExportChainTests

// ---- System and emitter compilers ----

namespace CompilerTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

// Gives each test an effect and two ways to compile it: compile() runs the system compiler over
// the whole effect, compileEmitter() a single emitter. Emitters come with a generator and a
// positioner unless asked for bare, and a test adds to or leaves out what it needs.
struct EffectFixture : testing::Test {
    Emitter& addEmitter(bool bare = false) { return builder.addEmitter(bare); }
    static std::unique_ptr<BlockPositioner> fixedPositioner() { return EffectBuilder::fixedPositioner(); }

    std::shared_ptr<TestSystemCompiler> compile()
    {
        auto compiler = std::make_shared<TestSystemCompiler>(effect);
        compiler->compile();
        return compiler;
    }

    std::shared_ptr<TestEmitterCompiler> compileEmitter(Emitter& emitter)
    {
        // Kept in the fixture because the emitter compiler only takes a reference to it. The next
        // call replaces it, so a result should be read before another emitter is compiled.
        systemCompiler = std::make_shared<TestSystemCompiler>(effect);
        // Has to be owned by a shared_ptr before compile() runs; an object on the stack throws
        // std::bad_weak_ptr.
        auto compiler = std::make_shared<TestEmitterCompiler>(*systemCompiler, emitter);
        compiler->compile();
        return compiler;
    }

    EffectBuilder builder;
    // Refers into builder and must therefore be declared after it.
    System& effect = builder.effect();
    std::shared_ptr<TestSystemCompiler> systemCompiler;
};

TEST_F(EffectFixture, GeneratorAndPositionerMakeACompleteEmitter)
{
    Emitter& emitter = addEmitter();
    const auto compiler = compileEmitter(emitter);
    EXPECT_FALSE(compiler->hasErrors());
    // The joined list names the positioner once, though it is part of the init, burst and update
    // chains, as the counts below show.
    const std::vector<ExportOperation> expected{{&emitter.generatorBlocks().get(0), 0},
                                                {&emitter.positionerBlocks().get(0), 0}};
    EXPECT_EQ(compiler->operations(), expected);
    EXPECT_EQ(compiler->generatorChain().numUsedOutputs(), 0u);
    EXPECT_EQ(compiler->initChain().numOperations(), 1u);
    EXPECT_EQ(compiler->initBurstChain().numOperations(), 1u);
    EXPECT_EQ(compiler->updateChain().numOperations(), 1u);
}

TEST_F(EffectFixture, MissingGeneratorOrPositionerFailsWithoutARecord)
{
    // Bare, with a generator added by hand: what is missing is the positioner. A missing block
    // sets the failed state and leaves no message, so callers must ask isFailed() or hasErrors()
    // and not look for text.
    Emitter& noPositioner = addEmitter(true);
    add(noPositioner, BlockGenPeriodic::create());
    auto compiler = compileEmitter(noPositioner);
    EXPECT_TRUE(compiler->isFailed());
    EXPECT_TRUE(compiler->hasErrors());
    EXPECT_TRUE(compiler->messages().empty());

    Emitter& noGenerator = addEmitter(true);
    add(noGenerator, fixedPositioner());
    add<TestConstruct>(noGenerator, 0, "t");
    compiler = compileEmitter(noGenerator);
    EXPECT_TRUE(compiler->hasErrors());
    // The missing generator does not end the compile: the constructor still has its chain.
    EXPECT_EQ(compiler->constructChain().numOperations(), 1u); // the chains are still built

    Emitter& noConstructor = addEmitter();
    // A constructor is optional, unlike a generator and a positioner.
    EXPECT_FALSE(compileEmitter(noConstructor)->hasErrors());

    // Made on the stack, with no shared_ptr behind it. The builders keep a weak reference to their
    // compiler, and none can be had from an object that is not shared.
    TestEmitterCompiler unowned(*systemCompiler, noConstructor);
    EXPECT_THROW(unowned.compile(), std::bad_weak_ptr);
}

TEST_F(EffectFixture, ChainsFollowTheFixedOrder)
{
    Emitter& emitter = addEmitter();
    // A second positioner, added after the one the emitter already has; the chains must not take
    // it up.
    BlockPositioner& extra = add(emitter, fixedPositioner());
    BlockGlobTime& time = add(emitter, BlockGlobTime::create());
    TestFunc& f = add<TestFunc>(emitter);
    TestParam& param = add<TestParam>(emitter);
    TestTerminator& terminator = add<TestTerminator>(emitter);
    TestConstruct& construct = add<TestConstruct>(emitter, 0, "t", true, true);
    emitter.connectBlocks(time, 0, f, 0);
    // f feeds a parameter, the terminator and the constructor, so several chains reach it and the
    // joined list has to merge them.
    emitter.connectBlocks(f, TestFunc::OutputKey, param, 0);
    emitter.connectBlocks(f, TestFunc::OutputKey, terminator, 0);
    emitter.connectBlocks(f, TestFunc::OutputKey, construct, 0);

    const auto compiler = compileEmitter(emitter);
    EXPECT_FALSE(compiler->hasErrors());
    const Block& generator = emitter.generatorBlocks().get(0);
    const Block& positioner = emitter.positionerBlocks().get(0);
    // The joined list runs through the globals, the generator, the initialisation, the terminator
    // and the constructor, and keeps a block where it first appears. f, for example, is placed by
    // the initialisation and not repeated for the terminator or the constructor.
    const std::vector<ExportOperation> expected{{&time, 0},      {&generator, 0},  {&f, 0},
                                                {&param, 0},     {&positioner, 0}, {&terminator, 0},
                                                {&construct, 0}};
    EXPECT_EQ(compiler->operations(), expected);
    // Each chain is complete in itself: time and f are listed again here and in the terminator's
    // chain, so a chain can be written out without the others.
    const std::vector<ExportOperation> init{{&time, 0}, {&f, 0}, {&param, 0}, {&positioner, 0}};
    EXPECT_EQ(compiler->initChain().operations(), init);
    EXPECT_EQ(compiler->updateChain().operations(), init);
    EXPECT_FALSE(compiler->initChain().hasOperation(extra, 0)); // only the first positioner
    const std::vector<ExportOperation> terminate{{&time, 0}, {&f, 0}, {&terminator, 0}};
    EXPECT_EQ(compiler->terminatorChain().operations(), terminate);
}

TEST_F(EffectFixture, EveryProblemIsRecordedAndTheWalkGoesOn)
{
    Emitter& emitter = addEmitter();
    TestFunc& refused = add<TestFunc>(emitter);
    // Three separate faults are set up: a refused block behind p1, a cycle behind p2, and a
    // terminator whose input stays open.
    refused.accepted = false;
    TestFunc& a = add<TestFunc>(emitter);
    TestFunc& b = add<TestFunc>(emitter);
    TestParam& p1 = add<TestParam>(emitter);
    TestParam& p2 = add<TestParam>(emitter);
    TestTerminator& open = add<TestTerminator>(emitter);
    emitter.connectBlocks(refused, TestFunc::OutputKey, p1, 0);
    emitter.connectBlocks(a, TestFunc::OutputKey, b, 0);
    emitter.connectBlocks(b, TestFunc::OutputKey, a, 0);
    // p2 enters the cycle at a. The walk goes on to b and comes back to a, so the link from a to b
    // is the one that closes it.
    emitter.connectBlocks(a, TestFunc::OutputKey, p2, 0);

    const auto compiler = compileEmitter(emitter);
    EXPECT_TRUE(compiler->hasErrors());
    // Recorded problems make hasErrors() true, but isFailed() stays for a compile that lacks a
    // required block.
    EXPECT_FALSE(compiler->isFailed());
    EXPECT_TRUE(compiler->isInvalidBlock(refused));
    const Link closing{a.connectorRefByKey(TestFunc::OutputKey), b.connectorRefByKey(0)};
    EXPECT_EQ(compiler->circularLinks(), std::vector<Link>{closing}); // reported once for all chains
    EXPECT_TRUE(compiler->isCircularLink(closing));
    EXPECT_TRUE(compiler->isUnconnectedInput(open.connectorRefByKey(0)));
    // The marks on blocks, links and inputs carry no text of their own.
    EXPECT_TRUE(compiler->messages().empty());
}

TEST(ExportErrors, RecordsMessagesAndEquality)
{
    const uuid emitter = randomUuid();
    const ExportError circular = makeExportError(ExportErrorKind::CircularReference, "GPU33", emitter);
    EXPECT_EQ(circular.message, "GPU33: Circular reference detected.");
    EXPECT_EQ(circular.emitterId, emitter);
    EXPECT_FALSE(circular.blockId);
    // 9 stands for a kind without a text; the message falls back to a general one and still names
    // the target in front.
    EXPECT_EQ(makeExportError(static_cast<ExportErrorKind>(9), "GPU33").message, "GPU33: Unknown validation error.");
    EXPECT_EQ(exportErrorMessage(ExportErrorKind::NoPositioner, "GPU33"), "GPU33: Emitter has no positioner block.");
    // One id is passed for emitter and block, to see that the last argument ends up in blockId.
    EXPECT_EQ(makeExportError(ExportErrorKind::NoConstructor, "X", emitter, emitter).blockId, emitter);

    struct Case {
        ExportError a, b;
        bool equal;
    };
    // Leaves out the emitter and block ids, so the cases differ just in target, kind, code and
    // message.
    const auto record = [](const char* target, int32_t kind, int32_t code, const char* message = "") {
        ExportError e;
        e.target = target;
        e.kind = static_cast<ExportErrorKind>(kind);
        e.code = code;
        e.message = message;
        return e;
    };
    // The message takes no part: "one" equals "two". Target and code do. Kinds 2 and 3 differ, yet
    // kind 2 equals kind 0 when target and code agree, so equality is not a plain comparison of
    // all fields.
    const std::vector<Case> cases{
        {record("C#", 0, 2, "one"), record("C#", 0, 2, "two"), true},
        {record("GPU33", 2, 0), record("GPU33", 3, 0), false},
        {record("GPU33", 2, 0), record("GPU33", 0, 0), true},
        {record("GPU33", 2, 0), record("C#", 2, 0), false},
        {record("", 0, 1), record("", 0, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.target << static_cast<int32_t>(c.a.kind) << c.b.target
                                           << static_cast<int32_t>(c.b.kind);
    }
}

TEST_F(EffectFixture, RecordingKeepsLinksAndInputsOnceAndErrorsEveryTime)
{
    Emitter& emitter = addEmitter();
    const auto compiler = compileEmitter(emitter);
    // The ids belong to no block; recording a link does not look them up.
    const Link link{ConnectorRef{randomUuid(), outputConnector(EnumConnectorType::Float, 1)},
                    ConnectorRef{randomUuid(), inputConnector(EnumConnectorType::Float, 0)}};
    compiler->addCircularLink(link);
    compiler->addCircularLink(link);
    EXPECT_EQ(compiler->circularLinks().size(), 1u);

    const uuid block = randomUuid();
    const ExportError blockError = makeExportError(ExportErrorKind::TargetOwn, "C#", emitter.id(), block);
    compiler->addError(blockError);
    // The same error is added twice on purpose: links are recorded once, errors as often as they
    // are reported.
    compiler->addError(blockError);
    compiler->addError(makeExportError(ExportErrorKind::CircularReference, "C#", emitter.id()));
    compiler->addEmitterError(makeExportError(ExportErrorKind::NoGenerator, "GPU33", emitter.id()));
    // Two block errors and one circular reference. The error added through addEmitterError() is
    // held apart and does not count here.
    EXPECT_EQ(compiler->errors().size(), 3u);
    // Emitter errors lead the messages although this one was added last; the others follow in the
    // order they came.
    EXPECT_EQ(compiler->messages(),
              (std::vector<std::string>{"GPU33: Emitter has no generator block.", "C#: Unknown validation error.",
                                        "C#: Unknown validation error.", "C#: Circular reference detected."}));
    EXPECT_EQ(compiler->blockMessages(block).size(), 2u);
    EXPECT_EQ(compiler->emitterMessages(), std::vector<std::string>{"GPU33: Emitter has no generator block."});
}

TEST_F(EffectFixture, OnlyEnabledStandaloneEmittersAreCompiled)
{
    Emitter& disabled = addEmitter();
    // With its one emitter disabled the effect compiles to nothing. That is no error, but there is
    // nothing to export either, so canExport() is false with an empty error list.
    disabled.setEnabled(false);
    auto compiler = compile();
    EXPECT_EQ(compiler->numEmitters(), 0u);
    EXPECT_TRUE(compiler->materials().empty());
    EXPECT_TRUE(compiler->meshes().empty());
    EXPECT_TRUE(compiler->renderStyles().empty());
    EXPECT_TRUE(compiler->errors().empty());
    EXPECT_FALSE(compiler->canExport());

    Emitter& attachedOnly = addEmitter();
    // Enabled but not standalone, so it is left out like the disabled one. The emitter that
    // remains gets index 0, because indices count compiled emitters and not those of the effect.
    attachedOnly.setStandalone(false);
    Emitter& running = addEmitter();
    running.setMaxNumParticles(40u);
    compiler = compile();
    ASSERT_EQ(compiler->numEmitters(), 1u);
    EXPECT_EQ(compiler->emitterId(0), running.id());
    EXPECT_EQ(compiler->emitterEntries()[0].capacity, 40u);
    EXPECT_EQ(compiler->totalMaxParticles(), 40u);
    EXPECT_FALSE(compiler->isEmitterCompiled(&attachedOnly));
    EXPECT_EQ(compiler->materials(), std::vector<int32_t>{0}); // emitters without constructors too
    EXPECT_TRUE(compiler->canExport());
}

TEST_F(EffectFixture, FailedEmittersAreKeptApart)
{
    Emitter& broken = addEmitter(true);
    // The generator alone leaves this emitter without a positioner, which makes its compile fail.
    // It stands first in the effect, so the healthy one shows that indices close the gap.
    add(broken, BlockGenPeriodic::create());
    Emitter& healthy = addEmitter();
    const auto compiler = compile();
    EXPECT_EQ(compiler->numEmitters(), 1u);
    EXPECT_EQ(compiler->emitterIndex(&healthy), 0u);
    // 1 is the number of compiled emitters, one past the last valid index. An emitter that was not
    // compiled gets this value, so it must be checked before it is used as an index.
    EXPECT_EQ(compiler->emitterIndex(&broken), 1u);
    EXPECT_TRUE(compiler->hasFailedEmitterCompiler(broken.id()));
    ASSERT_NE(compiler->failedEmitterCompiler(broken.id()), nullptr);
    EXPECT_EQ(&compiler->failedEmitterCompiler(broken.id())->emitter(), &broken);
    EXPECT_EQ(compiler->failedEmitterCompilers().size(), 1u);
    EXPECT_FALSE(compiler->hasFailedEmitterCompiler(healthy.id()));
    EXPECT_TRUE(compiler->canExport()); // a failed emitter is not an effect error
}

TEST_F(EffectFixture, MeshesPerConstructorKind)
{
    Emitter& quadsA = addEmitter();
    Emitter& strip = addEmitter();
    Emitter& quadsB = addEmitter();
    // The number after the emitter is the kind of constructor. quadsA and quadsB share kind 0 and
    // so one mesh, strip has kind 1 and a mesh of its own.
    TestConstruct& firstQuads = add<TestConstruct>(quadsA, 0, "t");
    TestConstruct& firstStrip = add<TestConstruct>(strip, 1, "t");
    add<TestConstruct>(quadsB, 0, "t");
    // Switched off for export: it must not count quadsB's particles a second time, which would
    // give 70 and not 40.
    add<TestConstruct>(quadsB, 0, "t", false);
    quadsA.setMaxNumParticles(10u);
    strip.setMaxNumParticles(20u);
    quadsB.setMaxNumParticles(30u);

    const auto compiler = compile();
    ASSERT_EQ(compiler->meshes().size(), 2u);
    // A mesh keeps the first constructor of its kind, and its capacity is the sum over the
    // emitters that use it: 10 + 30 = 40.
    EXPECT_EQ(compiler->meshes()[0].construct, &firstQuads);
    EXPECT_EQ(compiler->meshes()[0].capacity, 40u);
    EXPECT_EQ(compiler->meshes()[1].construct, &firstStrip);
    EXPECT_EQ(compiler->meshes()[1].capacity, 20u);
    EXPECT_EQ(compiler->meshIndex(&firstStrip), 1u);
    EXPECT_EQ(compiler->textures(), std::vector<std::string>{"t"}); // non-exportable ones add nothing
}

TEST_F(EffectFixture, RenderStylesPairEveryMaterialWithEveryTexture)
{
    Emitter& first = addEmitter();
    Emitter& second = addEmitter();
    first.setMaterial(Ps::EnumMaterial::Add);
    second.setMaterial(Ps::EnumMaterial::Normal);
    // Lets each emitter use its own material; the test needs two different ones.
    effect.setBlendingOverride(SystemBlending::PerEmitter);
    TestConstruct& c1 = add<TestConstruct>(first, 0, "T1");
    TestConstruct& c2 = add<TestConstruct>(second, 0, "T2");

    const auto compiler = compile();
    // Materials are listed in the order the emitters bring them, not by value: Add (1) comes first
    // because the first emitter uses it.
    EXPECT_EQ(compiler->materials(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(compiler->textures(), (std::vector<std::string>{"T1", "T2"}));
    std::vector<std::pair<uint16_t, uint16_t>> styles;
    for (const auto& style : compiler->renderStyles()) {
        EXPECT_EQ(style.numTextures, 1u);
        styles.emplace_back(style.material, style.textures[0]);
    }
    // Each pair holds a material index and a texture index. The pairs really in use come first,
    // (0,0) and (1,1), and the combinations that fill up the table follow, so a constructor's own
    // style has a low index.
    EXPECT_EQ(styles, (std::vector<std::pair<uint16_t, uint16_t>>{{0, 0}, {1, 1}, {1, 0}, {0, 1}}));
    // One style for each material, in material order, with the constructor's texture fixed. For T1
    // these are (0,0) at 0 and (1,0) at 2; for T2 they are (0,1) at 3 and (1,1) at 1.
    EXPECT_EQ(compiler->renderStyleIndices(&first, &c1), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(compiler->renderStyleIndices(&second, &c2), (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(compiler->renderStyleIndex(&first, &c1), 0u);
    EXPECT_EQ(compiler->renderStyleIndex(&second, &c2), 1u);
    EXPECT_EQ(compiler->materialIndex(&second), 1u);
}

TEST_F(EffectFixture, AtMost256RenderStyles)
{
    struct Case {
        int materials;
        int textures;
        size_t styles;
        bool error;
    };
    // The number of styles is materials times textures: 1 x 256 just fits, 3 x 85 = 255 does too,
    // while 1 x 257 and 3 x 86 = 258 go over. The list is not cut at the limit; the error is what
    // stops the export.
    const std::vector<Case> cases{{1, 256, 256, false}, {1, 257, 257, true}, {3, 85, 255, false}, {3, 86, 258, true}};
    for (const Case& c : cases) {
        System fresh("fx");
        fresh.setBlendingOverride(SystemBlending::PerEmitter);
        for (int m = 0; m < c.materials; ++m) {
            auto emitter = std::make_unique<Emitter>("e");
            emitter->setMaterial(static_cast<Ps::EnumMaterial>(m));
            add(*emitter, BlockGenPeriodic::create());
            add(*emitter, fixedPositioner());
            // Only the first emitter gets constructors: for the others t starts at the end and the
            // loop does not run. Their materials count all the same and are paired with the
            // textures of the first.
            for (int t = m == 0 ? 0 : c.textures; t < c.textures; ++t) {
                add<TestConstruct>(*emitter, 0, "tex" + std::to_string(t));
            }
            fresh.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(emitter)));
        }
        TestSystemCompiler compiler(fresh);
        compiler.compile();
        EXPECT_EQ(compiler.renderStyles().size(), c.styles) << c.materials << "x" << c.textures;
        if (c.error) {
            ASSERT_EQ(compiler.errorMessages().size(), 1u);
            EXPECT_EQ(compiler.errorMessages()[0],
                      "Too many render style combinations (>256). Reduce the number of unique material/texture "
                      "pairs.");
            // The limit concerns the whole effect, so the error names neither a target nor an
            // emitter.
            EXPECT_TRUE(compiler.errors()[0].target.empty());
            EXPECT_FALSE(compiler.errors()[0].emitterId);
        } else {
            EXPECT_TRUE(compiler.errors().empty());
        }
        EXPECT_EQ(compiler.canExport(), !c.error);
    }
}

TEST_F(EffectFixture, CapacitiesBeyond32BitsAreRefused)
{
    Emitter& first = addEmitter();
    Emitter& second = addEmitter();
    // The largest 32-bit value plus 1 would wrap around to 0 and pass for an empty effect. The
    // total stays at its maximum, and an error keeps the effect from being exported.
    first.setMaxNumParticles(0xFFFFFFFFu);
    second.setMaxNumParticles(1u);
    const auto compiler = compile();
    EXPECT_EQ(compiler->totalMaxParticles(), 0xFFFFFFFFu); // the sum never wraps
    ASSERT_EQ(compiler->errors().size(), 1u);
    EXPECT_FALSE(compiler->canExport());
}

TEST_F(EffectFixture, GlobalsGeneratorAndPositionerMakeAnExportableEffect)
{
    Emitter& emitter = addEmitter(true);
    BlockGlobTime& time = add(emitter, BlockGlobTime::create());
    BlockGlobEmitterPos& position = add(emitter, BlockGlobEmitterPos::create());
    auto rateFromTime = BlockGenEvenPeriodic::create();
    // Set before the block is moved into the emitter, so that the rate is an input when time is
    // linked to it below.
    rateFromTime->fixedRateProp().setExternal(true);
    BlockGenEvenPeriodic& generator = add(emitter, std::move(rateFromTime));
    BlockPositioner& positioner = add(emitter, BlockPositioner::create());
    emitter.connectBlocks(time, 0, generator, BlockGenEvenPeriodic::FixedRateKey);
    emitter.connectBlocks(position, 0, positioner, BlockPositioner::PositionKey);

    // The blocks as a load brings them back: made by name, loaded, attached.
    Emitter& reloaded = addEmitter(true);
    // Sends each block through its bytes and back. The links are not copied, and the emitter is
    // disabled afterwards so that its open inputs have no part in the compile.
    for (uint32_t i = 0; i < emitter.allBlocks().size(); ++i) {
        reloaded.addBlock(loadBlockFromBytes(blockToBytes(emitter.allBlocks().get(i))));
    }
    reloaded.setEnabled(false);

    const auto compiler = compile();
    EXPECT_TRUE(compiler->canExport());
    ASSERT_EQ(compiler->numEmitters(), 1u);
    // The compiler is handed out as its base type; the cast is needed to reach the chains and
    // operations.
    const auto& emitterCompiler = static_cast<const TestEmitterCompiler&>(*compiler->emitterCompiler(0));
    // Both globals stand before the generator, although it uses time alone: they are collected
    // first, in a step of their own.
    const std::vector<ExportOperation> expected{
        {&time, 0}, {&position, 0}, {&generator, 0}, {&positioner, 0}};
    EXPECT_EQ(emitterCompiler.operations(), expected);
    // Just what the positioner needs: time feeds the generator and stays out of these chains, as
    // the position stays out of the generator's.
    const std::vector<ExportOperation> init{{&position, 0}, {&positioner, 0}};
    EXPECT_EQ(emitterCompiler.initChain().operations(), init);
    EXPECT_EQ(emitterCompiler.initBurstChain().operations(), init);
    EXPECT_EQ(emitterCompiler.updateChain().operations(), init);
    EXPECT_EQ(emitterCompiler.generatorChain().operations(),
              (std::vector<ExportOperation>{{&time, 0}, {&generator, 0}}));
    EXPECT_EQ(compiler->totalMaxParticles(), 100u);
    EXPECT_EQ(reloaded.allBlocks().size(), 4u);
    // The positioner's position input is there again after the load.
    EXPECT_EQ(reloaded.positionerBlocks().get(0).connectors().size(), 1u);
}

} // namespace CompilerTests

// ---- Path sampling ----

namespace PathSamplingTests {

using Plm::samplePath;

// Joins the points with straight segments; an empty list gives an empty path and a single point a
// path without a segment.
Path<glm::vec2> pathOf(std::initializer_list<glm::vec2> points)
{
    Path<glm::vec2> path;
    for (const glm::vec2& p : points) {
        path.pushBackLinear({false, p});
    }
    return path;
}

TEST(PathSampling, PathsWithoutASampledSegmentAreOnePointTwice)
{
    // Whoever reads the result can count on at least one segment with two points, also for a path
    // that has nothing to sample. The range is set to 0 to 1 although the length is 0.
    struct Case {
        const char* name;
        Path<glm::vec2> path;
        glm::vec2 point;
    };
    Path<glm::vec2> broken;
    broken.pushBackLinear({false, glm::vec2(1.0f, 1.0f)});
    // A broken segment joins its points by nothing that could be sampled. Even the point at its
    // start is not used: the result is the origin, as for an empty path.
    broken.pushBackBroken({false, glm::vec2(3.0f, 1.0f)});
    const Case cases[] = {
        {"no points", Path<glm::vec2>(), glm::vec2(0.0f)},
        {"one point", pathOf({glm::vec2(3.0f, -1.0f)}), glm::vec2(3.0f, -1.0f)},
        {"broken segments only", broken, glm::vec2(0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SampledPath sampled = samplePath(c.path, 15);
        EXPECT_EQ(sampled.totalLength, 0.0f);
        ASSERT_EQ(sampled.segments.size(), 1u);
        EXPECT_EQ(sampled.segments[0].startLength, 0.0f);
        EXPECT_EQ(sampled.segments[0].endLength, 1.0f);
        EXPECT_EQ(sampled.segments[0].points, (std::vector<glm::vec2>{c.point, c.point}));
    }
}

TEST(PathSampling, CoincidentPointsKeepTheirUnnormalisedRanges)
{
    // Three equal points make two segments of length 0. Dividing their ranges by the total would
    // be 0 / 0, so they stay at 0 to 0; unlike a path with no segment, no range of 0 to 1 is put
    // in.
    const SampledPath sampled = samplePath(pathOf({glm::vec2(1.0f), glm::vec2(1.0f), glm::vec2(1.0f)}), 15);
    EXPECT_EQ(sampled.totalLength, 0.0f);
    ASSERT_EQ(sampled.segments.size(), 2u);
    for (const SampledPathSegment& segment : sampled.segments) {
        EXPECT_EQ(segment.startLength, 0.0f);
        EXPECT_EQ(segment.endLength, 0.0f);
    }
}

TEST(PathSampling, CurvesAreSampledEvenlyAlongTheirLengthAndRangesNormalised)
{
    // A straight line drawn as a curve with uneven control points, then a straight segment.
    Path<glm::vec2> path;
    // The curve runs along x from 0 to 4 and the straight segment from there up to y = 4, so both
    // are 4 long and the total is 8.
    path.pushBackLinear({false, glm::vec2(0.0f)});
    path.pushBackBezier({false, glm::vec2(4.0f, 0.0f)},
                        Path<glm::vec2>::Segment::bezier(glm::vec2(0.2f, 0.0f), glm::vec2(0.4f, 0.0f)));
    path.pushBackLinear({false, glm::vec2(4.0f, 4.0f)});
    for (unsigned int samples : {0u, 4u}) {
        SCOPED_TRACE(samples);
        const SampledPath sampled = samplePath(path, samples);
        // A request for 0 samples is treated as 1, which leaves the two end points. With 4 samples
        // there are five points, at x = 0, 1, 2, 3 and 4.
        const unsigned int steps = std::max(samples, 1u);
        EXPECT_NEAR(sampled.totalLength, 8.0f, 1e-3f);
        ASSERT_EQ(sampled.segments.size(), 2u);
        const SampledPathSegment& curve = sampled.segments[0];
        ASSERT_EQ(curve.points.size(), steps + 1);
        for (unsigned int k = 0; k <= steps; ++k) {
            // Equal steps in length, not in the curve's parameter: with such uneven control points
            // the latter would place the points at uneven distances. The wider tolerance allows
            // for the approximation of the length.
            EXPECT_NEAR(curve.points[k].x, 4.0f * static_cast<float>(k) / static_cast<float>(steps), 0.02f);
            EXPECT_NEAR(curve.points[k].y, 0.0f, 1e-6f);
        }
        EXPECT_EQ(curve.startLength, 0.0f);
        // Ranges are shares of the whole length: 4 / 8 = 0.5, which is also where the next segment
        // begins.
        EXPECT_NEAR(curve.endLength, 0.5f, 1e-3f);
        EXPECT_NEAR(sampled.segments[1].startLength, 0.5f, 1e-3f);
        EXPECT_NEAR(sampled.segments[1].endLength, 1.0f, 1e-6f);
    }
}

} // namespace PathSamplingTests

// ---- Export handlers and folders outside the project ----

namespace ExportHandlerTests {

using namespace Plm;
using PlmTest::TempDir;
using PlmTest::TestTextExportHandler;
using PlmTest::readFile;
using PlmTest::writeFile;
namespace fs = boost::filesystem;

std::vector<uint8_t> text(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Sets up a project in a temporary folder with the test text exporter switched on. Effects are
// created below "particles", exports are expected below "export_test". The handler belongs to the
// project, so the pointer is good only as long as that project is open.
class ExportHandlerTest : public ::testing::Test {
protected:
    ExportHandlerTest()
    {
        // Comes before the project is created: the project's handlers are looked up by id right
        // after, and at() throws if this one is not there.
        PlmTest::registerTestTextExporter();
        project = Project::create(dir / "p.cvproj");
        handler = dynamic_cast<TestTextExportHandler*>(project->exportHandlers().at(TestTextExportHandler::Id).get());
        handler->settings()->setEnabled(true);
    }

    std::shared_ptr<ProjectResourceHandler> effect(const std::string& name, const fs::path& folder = {})
    {
        // The folder is made on disk first, and the rescan lets the project find it before an
        // effect is created inside.
        TestFiles::makeFolders(dir / "particles" / folder);
        project->rescan();
        return project->createSystemResource(name, dir / "particles" / folder);
    }

    std::string header(const ProjectResourceHandler& resource) const
    {
        // Uses the effect's revision at the time of the call, so it must be called after the
        // change or export whose header is expected.
        return "// " + boost::uuids::to_string(resource.exportRevision()) + " TEST 1.1\n\n";
    }

    // Declared before the project, so that the folder is removed after the project is gone.
    TempDir dir;
    std::unique_ptr<Project> project;
    TestTextExportHandler* handler = nullptr;
};

TEST_F(ExportHandlerTest, NamesComeFromThePathBelowTheResourcesFolder)
{
    auto fire = effect("Fire Blast", "Effects");
    auto dotted = effect("a.b");
    auto dashed = effect("fire-2");
    // Folder separators, blanks and dashes become underscores in the class name, while the file
    // name keeps the path as it is.
    EXPECT_EQ(handler->className(*fire), "Effects_Fire_Blast");
    EXPECT_EQ(handler->className(*dashed), "fire_2");
    EXPECT_EQ(handler->exportedFileName(*fire), "Effects/Fire Blast.txt");
    // The extension is appended and does not replace what follows the last dot, or "a.b" would end
    // up as "a.txt".
    EXPECT_EQ(handler->exportedFileName(*dotted), "a.b.txt");
    EXPECT_EQ(handler->exportFilePathForResource(*dotted), dir / "export_test" / "a.b.txt");
}

TEST_F(ExportHandlerTest, ExportWritesTheHeaderAndMakesTheRecordCurrent)
{
    auto fx = effect("fx", "deep/er");
    // An effect without an export counts as outdated. outdatedExporters() gives the ids in that
    // case, and an empty result when there are none.
    EXPECT_TRUE(handler->isExportOutdated(*fx));
    ASSERT_TRUE(project->outdatedExporters(*fx));
    EXPECT_EQ(*project->outdatedExporters(*fx), std::vector<std::string>{TestTextExportHandler::Id});

    // An empty text still makes a file with the header alone, and the folders "deep/er" are
    // created on the way.
    EXPECT_EQ(handler->exportSystem(*fx, text("")), "");
    const fs::path file = dir / "export_test" / "deep" / "er" / "fx.txt";
    EXPECT_EQ(readFile(file), header(*fx));
    EXPECT_FALSE(handler->isExportOutdated(*fx));
    EXPECT_FALSE(project->outdatedExporters(*fx));

    // A change makes it stale; the next export, right away, is read again.
    fx->resource()->asSystemResource()->system().setFpsOverride(30.0f);
    // A change in the effect shows at once, without a refresh; a change on disk is noticed only by
    // refreshExportStates().
    EXPECT_TRUE(handler->isExportOutdated(*fx));
    EXPECT_EQ(project->collectOutdatedExports().size(), 1u);
    EXPECT_EQ(handler->exportSystem(*fx, text("body\n")), "");
    EXPECT_EQ(readFile(file), header(*fx) + "body\n");
    EXPECT_FALSE(handler->isExportOutdated(*fx));

    // Deleting the file makes it stale at the next refresh.
    TestFiles::remove(file);
    project->refreshExportStates();
    EXPECT_TRUE(handler->isExportOutdated(*fx));
}

TEST_F(ExportHandlerTest, HeadersDecideWhetherAnExportIsStale)
{
    auto fx = effect("fx");
    // Taken once for all cases: none of them changes the effect, so its revision stays the same.
    const std::string revision = boost::uuids::to_string(fx->exportRevision());
    const fs::path file = dir / "export_test" / "fx.txt";
    struct Case {
        std::string firstLine;
        bool outdated;
    };
    // A current header needs the effect's revision, the exporter's name and version 1.1. Blank
    // lines before it and extra spaces between the parts do no harm; a missing or older version,
    // another name or a revision that cannot be read makes the export stale.
    const std::vector<Case> cases{
        {"// " + revision + " TEST 1.1", false},
        {"\n\n//   " + revision + "   TEST   1.1", false},
        {"// " + revision + " TEST 1.0", true},
        {"// " + revision + " TEST", true}, // no version counts as 1.0
        {"// " + revision, true},
        {"// " + revision + " OTHER 1.1", true},
        {"// 00000000-0000-0000-0000-000000000000 TEST 1.1", true},
        {"// not-a-uuid TEST 1.1", true},
        {"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        writeFile(file, c.firstLine + "\n\nbody");
        project->refreshExportStates();
        // A new stamp every time: the size differs or the time moved on.
        EXPECT_EQ(handler->isExportOutdated(*fx), c.outdated);
        // The case ends without a file and with a fresh state, so its result cannot pass for that
        // of the next.
        TestFiles::remove(file);
        project->refreshExportStates();
    }
    // A file that cannot be opened gives a default header.
    EXPECT_FALSE(handler->readFileHeader(dir / "none.txt").revision);
    // What is not a regular file is never read (a FIFO would hold the editor): its header does not
    // count.
    {
        UtilsTesting::FifoGuard fifo(file, "// " + revision + " TEST 1.1\n\nbody");
        project->refreshExportStates();
        EXPECT_TRUE(handler->isExportOutdated(*fx));
        EXPECT_FALSE(handler->readFileHeader(file).revision);
        // Counts the times something opened the FIFO for reading; 0 shows that the type was
        // checked before any attempt to open.
        EXPECT_EQ(fifo.readerOpens(), 0);
    }
}

TEST_F(ExportHandlerTest, CleaningDeletesOnlyUnclaimedExportFilesOfTheExtension)
{
    auto a = effect("A");
    auto b = effect("B", "sub");
    const fs::path out = dir / "export_test";
    // The header names this exporter but neither effect's revision, and ends in a Windows line
    // break, which must still be recognised.
    const std::string stale = "// 0c6a9d34-5b1e-4a7f-9a51-2f4d8e6b7c10 TEST 1.1\r\n\nold";
    // A.txt and sub/B.txt belong to effects by their names and stay in spite of the foreign
    // revision. D.TXT and E.js do not have the extension ".txt", which is compared with case. That
    // leaves sub/C.txt and F.txt to delete.
    for (const char* name : {"A.txt", "sub/B.txt", "sub/C.txt", "D.TXT", "E.js", "F.txt"}) {
        writeFile(out / name, stale);
    }
    // A user's own files beside the exports: no header, another exporter's, a header not first.
    writeFile(out / "notes.txt", "my notes");
    writeFile(out / "sub" / "other.txt", "// 0c6a9d34-5b1e-4a7f-9a51-2f4d8e6b7c10 JS 1.0\n\nx");
    // Cleaning asks for more than the check for stale exports does: here the header must be on the
    // very first line, so a blank line before it is enough to keep the file.
    writeFile(out / "late.txt", "\n// 0c6a9d34-5b1e-4a7f-9a51-2f4d8e6b7c10 TEST 1.1\n");
    writeFile(out / "word.txt", "// not-a-revision TEST 1.1\n");
    EXPECT_EQ(project->cleanExportDirectories(), 2);
    EXPECT_FALSE(fs::exists(out / "sub" / "C.txt"));
    EXPECT_FALSE(fs::exists(out / "F.txt"));
    for (const char* name : {"A.txt", "sub/B.txt", "D.TXT", "E.js", "notes.txt", "sub/other.txt", "late.txt",
                             "word.txt"}) {
        EXPECT_TRUE(fs::exists(out / name)) << name;
    }
    // A target that never exported has no folder: nothing to clean. A path that is no folder still fails.
    TestFiles::removeAll(out);
    EXPECT_EQ(handler->cleanExportDirectory(), 0u);
    writeFile(out, "not a folder");
    EXPECT_THROW(handler->cleanExportDirectory(), fs::filesystem_error);
}

// A move takes the effect's export file under its old name away only when it is this exporter's
// export of this effect: a file of the user's, another exporter's or another effect's stays.
TEST_F(ExportHandlerTest, AMoveRemovesOnlyThisEffectsOwnExport)
{
    auto fx = effect("fx");
    const fs::path file = dir / "export_test" / "fx.txt";
    struct Case {
        const char* what;
        std::string content;
        bool removed;
    };
    // The headers are built from the revision the effect has now, before the first move; the third
    // case has that revision too, but another exporter's name.
    const std::vector<Case> cases = {
        {"this effect's export", header(*fx) + "x", true},
        {"a file of the user's", "the user's own script", false},
        {"another exporter's export", "// " + boost::uuids::to_string(fx->exportRevision()) + " JS 1.0\n\nx", false},
        {"another effect's export", "// 0c6a9d34-5b1e-4a7f-9a51-2f4d8e6b7c10 TEST 1.1\n\nx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(file, c.content);
        ASSERT_TRUE(project->moveFile(dir / "particles" / "fx.cved", dir / "particles" / "fy.cved"));
        EXPECT_EQ(fs::exists(file), !c.removed);
        // Clears what a case left behind before the effect moves back, so the next case starts
        // with its own content under the old name.
        TestFiles::remove(file);
        ASSERT_TRUE(project->moveFile(dir / "particles" / "fy.cved", dir / "particles" / "fx.cved"));
        project->rescan();
        // The handler is looked up again after the move and the rescan, and is then used for the
        // header below.
        fx = project->findHandler(dir / "particles" / "fx.cved");
        ASSERT_TRUE(fx);
    }
    // A link in its place goes no further than the link.
    writeFile(dir / "elsewhere" / "fx.txt", header(*fx) + "x");
    // The link stands where the export would be, and its target carries a valid header. The target
    // must survive whatever becomes of the link.
    TestFiles::makeLink(dir / "elsewhere" / "fx.txt", file);
    ASSERT_TRUE(project->moveFile(dir / "particles" / "fx.cved", dir / "particles" / "fy.cved"));
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / "fx.txt"));
}

// A move that fails leaves the effect where it was, and its export with it.
TEST_F(ExportHandlerTest, AMoveThatFailsKeepsTheEffectsExport)
{
    auto fx = effect("fx");
    const fs::path file = dir / "export_test" / "fx.txt";
    writeFile(file, header(*fx) + "x");
    // A folder that holds something takes no file's name.
    const fs::path taken = dir / "particles" / "fy.cved";
    // The file inside keeps the folder from being empty, so the effect file cannot be moved onto
    // it.
    writeFile(taken / "inside.txt", "x");
    std::string error;
    EXPECT_FALSE(project->moveFile(dir / "particles" / "fx.cved", taken, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::exists(dir / "particles" / "fx.cved"));
    // The export may go only after the move has succeeded; if it went first, a failed move would
    // lose it.
    EXPECT_TRUE(fs::exists(file)) << "the export of an effect that did not move stays";
}

TEST_F(ExportHandlerTest, FailedWritesAreReported)
{
    auto fx = effect("fx");
    // The export folder is a file.
    writeFile(dir / "export_test", "in the way");
    EXPECT_EQ(handler->exportSystem(*fx, text("x")),
              "Cannot create directory \"" + (dir / "export_test").string() + "\"");
    TestFiles::remove(dir / "export_test");

    // An export written before; then the effect changes and the disk fills up while the new
    // export is written.
    const fs::path file = dir / "export_test" / "fx.txt";
    // The folder is created by the export itself, now that the file in its place is gone.
    ASSERT_EQ(handler->exportSystem(*fx, text("old export\n")), "");
    const std::string before = readFile(file);
    // Gives the effect a new revision without changing its contents, so the export on disk is out
    // of date before the write that fails.
    fx->touch(true);
    project->refreshExportStates();
    ASSERT_TRUE(handler->isExportOutdated(*fx));
    std::string log;
    {
        void (*previousHandler)(int) = SIG_DFL;
        // Writing beyond the limit raises SIGXFSZ, which would end the process by default.
        // Ignored, it lets the write fail with an error that the handler can report.
        const auto ignored = utils::scoped([&] { previousHandler = std::signal(SIGXFSZ, SIG_IGN); },
                                           [&] { std::signal(SIGXFSZ, previousHandler); });
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        // Only the soft limit is lowered, so it can be raised again afterwards. The header and
        // 4096 bytes of text are well over 128 bytes.
        limit.rlim_cur = 128;
        // Set after the signal is ignored and undone before it is restored, as scope objects end
        // in reverse order. The limit holds for the whole process, so the checks wait until the
        // block is left.
        const auto limited = utils::scoped([&limit] { setrlimit(RLIMIT_FSIZE, &limit); },
                                           [&previous] { setrlimit(RLIMIT_FSIZE, &previous); });
        log = handler->exportSystem(*fx, text(std::string(4096, 'x')));
    }
    EXPECT_EQ(log, "Cannot write file \"" + file.string() + "\": File too large");
    // The old export stays, and with it the need to export again.
    EXPECT_EQ(readFile(file), before);
    project->refreshExportStates();
    EXPECT_TRUE(handler->isExportOutdated(*fx));
    EXPECT_EQ(fs::directory_iterator(file.parent_path())->path(), file); // no temporary file left
}

TEST_F(ExportHandlerTest, PostExportCommandsGetTheirPlaceholdersAndReportFailures)
{
    const fs::path effectFile = dir / "out" / "fx.txt";
    const fs::path root = dir / "out";
    // Writes its arguments to a file in the working folder, so the test can see what arrived. It
    // also writes to stderr and ends with 0: output alone is no failure, and the log stays empty.
    writeFile(dir / "run.sh", "echo \"$@\" > args.txt\necho to-err >&2\nexit ${CODE:-0}\n");
    EXPECT_EQ(runPostExportCommand("", effectFile, root, dir.path()), "");
    // Each %EFFECT% is replaced, not just the first, and names are matched by case, so %effect%
    // goes through as it stands.
    EXPECT_EQ(runPostExportCommand("sh run.sh %EFFECT% %effect% %EFFECT% %EXPORT_ROOT%", effectFile, root, dir.path()),
              "");
    EXPECT_EQ(readFile(dir / "args.txt"),
              effectFile.string() + " %effect% " + effectFile.string() + " " + root.string() + "\n");

    // A status other than 0 puts the command, the status and the output of both streams into the
    // log.
    EXPECT_EQ(runPostExportCommand("sh -c \"echo out; echo err >&2; exit 3\"", effectFile, root, dir.path()),
              "Error while executing post-export script command \"sh -c \"echo out; echo err >&2; exit 3\"\". "
              "Exit status: 3. Output:\nout\nerr\n");
    const std::string missing = runPostExportCommand("no-such-program-here x", effectFile, root, dir.path());
    // Searching backwards from position 0 tests whether the text starts with this message. What
    // follows the prefix depends on the system, so just a part of it is looked for.
    EXPECT_EQ(missing.rfind("Exception while executing post-export script command \"no-such-program-here x\":\n", 0),
              0u);
    EXPECT_NE(missing.find("CreateProcess failed!"), std::string::npos);
}

TEST_F(ExportHandlerTest, TexturesAreCopiedAndPathsOutsideTheFoldersRefused)
{
    const fs::path source = dir / "textures";
    const fs::path dest = dir / "copied";
    writeFile(source / "a.png", "A");
    writeFile(source / "sub" / "b.png", "B");
    writeFile(dir / "secret.png", "S");
    // Links that lead out: one below the source folder to a file beside it, one below the
    // destination to a folder elsewhere.
    writeFile(dir / "etc" / "hostname", "H");
    // The name "link/hostname" has no ".." in it and looks harmless; the way out shows only when
    // the link is followed.
    TestFiles::makeLink(dir / "etc", source / "link");
    writeFile(source / "out" / "c.png", "C");
    TestFiles::makeFolders(dest);
    TestFiles::makeFolders(dir / "assets");
    // Here the source is in order and the destination leads out: "out/c.png" would land in
    // "assets".
    TestFiles::makeLink(dir / "assets", dest / "out");
    // What is not a regular file is refused, and the textures after it are copied still.
    UtilsTesting::FifoGuard fifo(source / "pipe.png");
    TestFiles::makeLink(source / "pipe.png", source / "pipe-link.png");
    // Ten names, of which two can be copied. A set is sorted, so the refused ones lie between the
    // good ones, and a copy that gave up at the first problem would miss "sub/b.png".
    const std::set<fs::path> textures{"a.png",         "sub/b.png", "missing.png", "../secret.png", dir / "secret.png",
                                      "link/hostname", "out/c.png", "pipe.png",    "pipe-link.png", "sub"};
    const std::string log = copyExportTextures(textures, source, dest);
    EXPECT_EQ(readFile(dest / "a.png"), "A");
    EXPECT_EQ(readFile(dest / "sub" / "b.png"), "B");
    // Nothing but the two textures was written.
    unsigned written = 0;
    // The iterator does not enter linked folders, so files written through "out" would not be
    // counted here; the check that "assets" is empty covers them.
    for (fs::recursive_directory_iterator it(dest), end; it != end; ++it) {
        written += fs::is_regular_file(it->path()) ? 1 : 0;
    }
    EXPECT_EQ(written, 2u);
    EXPECT_TRUE(fs::is_empty(dir / "assets"));
    EXPECT_NE(log.find("Cannot copy texture \"missing.png\" to \"" + (dest / "missing.png").string() + "\": "),
              std::string::npos);
    for (const std::string& refused : {std::string("../secret.png"), (dir / "secret.png").string(),
                                      std::string("link/hostname"), std::string("out/c.png")}) {
        EXPECT_NE(log.find("Refused to copy texture \"" + refused + "\": the path leaves the textures folder\n"),
                  std::string::npos)
            << refused << "\n" << log;
    }
    for (const std::string refused : {"pipe.png", "pipe-link.png"}) {
        EXPECT_NE(log.find("Refused to copy texture \"" + refused + "\": it is not a regular file\n"),
                  std::string::npos)
            << refused << "\n"
            << log;
    }
    // A folder is named as such, and is neither copied with its contents nor reported as leaving
    // the textures folder.
    EXPECT_NE(log.find("Cannot copy texture \"sub\" to \"" + (dest / "sub").string() + "\": Is a directory\n"),
              std::string::npos)
        << log;
    // One line for each of the eight names that were not copied.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 8);
    EXPECT_EQ(fifo.readerOpens(), 0) << "the FIFO is never opened";
    EXPECT_EQ(copyExportTextures({}, source, dest), "");
}

TEST_F(ExportHandlerTest, AProjectRoundTripEndsInAnExportWithItsCommand)
{
    // Folders, effects and a shared emitter file referenced by an effect.
    auto fx = effect("fx", "fire");
    ASSERT_TRUE(fx);
    auto other = effect("smoke");
    fx->resource()->asSystemResource()->setComments("kept");
    // The comment is set on the effect in memory and must be saved with it; saving the project
    // afterwards covers the settings.
    ASSERT_TRUE(fx->saveAndRemoveAutosave());
    project->settings().setAutoRefresh(false);
    ASSERT_TRUE(project->save());
    // Closes the project before it is opened again, so what is read comes from the disk. This also
    // ends the handler pointer, which is fetched anew below.
    project.reset();

    project = Project::open(dir / "p.cvproj");
    ASSERT_TRUE(project);
    EXPECT_FALSE(project->settings().autoRefresh());
    handler = dynamic_cast<TestTextExportHandler*>(project->exportHandlers().at(TestTextExportHandler::Id).get());
    ASSERT_EQ(project->handlers().size(), 2u);
    auto reopened = project->findHandler(dir / "particles" / "fire" / "fx.cved");
    // After opening, the effect has to be loaded before its resource is read.
    ASSERT_TRUE(reopened && reopened->ensureLoaded());
    EXPECT_EQ(reopened->resource()->asSystemResource()->comments(), "kept");

    // Changed outside: a new file and a deleted one.
    TestFiles::copyFile(dir / "particles" / "smoke.cved", dir / "particles" / "fire" / "copy.cved");
    TestFiles::remove(dir / "particles" / "smoke.cved");
    ProjectFolder::ScanReport report;
    project->refresh(report);
    EXPECT_TRUE(report.missingResources.empty());
    EXPECT_TRUE(project->findHandler(dir / "particles" / "fire" / "copy.cved"));
    EXPECT_FALSE(project->findHandler(dir / "particles" / "smoke.cved"));

    handler->settings()->setPostExportCmdEnabled(true);
    handler->settings()->setPostExportCmd("cp %EFFECT% %EXPORT_ROOT%/copied.txt");
    // The command is the test's own.
    project->setCommandApproval([](const std::string&) { return true; });
    EXPECT_EQ(handler->exportSystem(*reopened, text("data")), "");
    // The copy holds the header and the text, so the command ran after the export had been written
    // in full.
    EXPECT_EQ(readFile(dir / "export_test" / "copied.txt"), header(*reopened) + "data");
    EXPECT_FALSE(handler->isExportOutdated(*reopened));
}

// A supervisor that answers as the test says, records what it was asked and runs the long work
// on a thread of its own.
class TestSupervisor : public ExportSupervisor {
public:
    bool approvesFolder(const fs::path& folder) override
    {
        // Normalised, because the project hands over paths such as "proj/../victim", while the
        // tests compare with the plain folder.
        askedFolders.push_back(folder.lexically_normal());
        return folders;
    }
    bool approvesReplacing(const fs::path& file) override
    {
        askedFiles.push_back(file.lexically_normal());
        return replacing;
    }
    void runLongWork(const std::function<void(const LongWork&)>& work) override
    {
        ++works;
        // Passes no stop flag and collects the messages in told. The thread is joined before the
        // call returns, so told and works can be read afterwards without a lock.
        std::thread thread([&] { work(LongWork{nullptr, [this](const std::string& text) { told.push_back(text); }}); });
        thread.join();
    }

    // Both answers start as no; a test has to give its consent explicitly.
    bool folders = false;
    bool replacing = false;
    std::vector<fs::path> askedFolders;
    std::vector<fs::path> askedFiles;
    std::vector<std::string> told;
    int works = 0;
};

// A received project names folders beside its own for its exports and textures: nothing is written
// there until the user confirms the folder, and a file there that is no earlier export is replaced
// only when the user allows it.
TEST(ExportOutsideTheProject, IsWrittenOnlyOnceConfirmedAndReplacesOnlyWhatItWrote)
{
    PlmTest::registerTestTextExporter();
    TempDir dir;
    const fs::path home = dir / "home";
    TestFiles::makeFolders(home / "proj" / "particles");
    std::unique_ptr<Project> project = Project::create(home / "proj" / "p.cvproj");
    ASSERT_TRUE(project);
    auto* handler = dynamic_cast<TestTextExportHandler*>(project->exportHandlers().at(TestTextExportHandler::Id).get());
    CommonFileExportSettings& settings = *handler->settings();
    settings.setEnabled(true);
    // Relative to the project's folder, so it means "home/victim", a sibling of the project and
    // still inside the temporary folder.
    settings.setExportPath("../victim");
    settings.setTexturesEnabled(true);
    settings.setTexturesDir("../victim_home");
    project->rescan();
    auto fx = project->createSystemResource("fx", home / "proj" / "particles");
    ASSERT_TRUE(fx);
    ASSERT_EQ(fx->externals().textures, (std::set<fs::path>{"default.png"}));
    writeFile(project->settings().texturesDir() / "default.png", "DEFAULT");
    // Has the same name as the effect's texture but other contents, which makes it the file that
    // must not be replaced unasked.
    writeFile(home / "victim_home" / "default.png", "USER");
    const fs::path exportFile = home / "victim" / "fx.txt";
    const auto header = [](const ProjectResourceHandler& resource) {
        return "// " + boost::uuids::to_string(resource.exportRevision()) + " TEST 1.1\n\n";
    };

    // Without anyone to ask, nothing is written outside.
    EXPECT_EQ(handler->exportSystem(*fx, text("data")), folderRefusedText(home / "proj" / "../victim")
                                                             + folderRefusedText(home / "proj" / "../victim_home"));
    EXPECT_FALSE(fs::exists(home / "victim"));
    EXPECT_EQ(readFile(home / "victim_home" / "default.png"), "USER");

    TestSupervisor supervisor;
    // Declined: asked for each folder, nothing written.
    EXPECT_NE(handler->exportSystem(*fx, text("data"), &supervisor), "");
    // Normalised by the supervisor, export folder first. No file was asked about, since nothing
    // may be written in a declined folder anyway.
    EXPECT_EQ(supervisor.askedFolders, (std::vector<fs::path>{home / "victim", home / "victim_home"}));
    EXPECT_FALSE(fs::exists(home / "victim"));
    EXPECT_EQ(readFile(home / "victim_home" / "default.png"), "USER");

    // Confirmed: the export is written; the user's file of the texture's name is kept unless the
    // user lets it go, and the copy runs as long work.
    supervisor.folders = true;
    // Consent to a folder does not cover the files in it: the text is exported, while the texture
    // is asked about separately and kept.
    const std::string kept = handler->exportSystem(*fx, text("data"), &supervisor);
    EXPECT_EQ(readFile(exportFile), header(*fx) + "data");
    EXPECT_EQ(kept, "Kept \"" + (home / "victim_home" / "default.png").string()
                        + "\": the file there is no earlier export of this texture, and replacing it was not "
                          "confirmed\n");
    EXPECT_EQ(readFile(home / "victim_home" / "default.png"), "USER");
    EXPECT_EQ(supervisor.askedFiles, (std::vector<fs::path>{home / "victim_home" / "default.png"}));
    // The declined export did not get as far as the copying, so this is the first piece of long
    // work.
    EXPECT_EQ(supervisor.works, 1);
    supervisor.replacing = true;
    EXPECT_EQ(handler->exportSystem(*fx, text("data"), &supervisor), "");
    EXPECT_EQ(readFile(home / "victim_home" / "default.png"), "DEFAULT");
    EXPECT_EQ(supervisor.askedFiles.size(), 2u);
    // The earlier export and the texture with the same bytes are replaced without a question.
    supervisor.replacing = false;
    EXPECT_EQ(handler->exportSystem(*fx, text("more"), &supervisor), "");
    EXPECT_EQ(readFile(exportFile), header(*fx) + "more");
    EXPECT_EQ(supervisor.askedFiles.size(), 2u);

    // A file of the user's under the export's name is no earlier export.
    writeFile(exportFile, "the user's own notes");
    EXPECT_EQ(handler->exportSystem(*fx, text("data"), &supervisor),
              "Kept \"" + exportFile.string()
                  + "\": the file there is no earlier export of this effect, and replacing it was not confirmed\n");
    EXPECT_EQ(readFile(exportFile), "the user's own notes");
    // The export file itself was asked about, and the answer no kept it.
    EXPECT_EQ(supervisor.askedFiles.back(), exportFile);
    supervisor.replacing = true;
    EXPECT_EQ(handler->exportSystem(*fx, text("data"), &supervisor), "");
    EXPECT_EQ(readFile(exportFile), header(*fx) + "data");
    supervisor.releaseApproved();
}

// A texture whose name starts with a dot is never copied: ".profile_like" next to the user's own
// dot files, or a folder such as ".git" on its path.
TEST_F(ExportHandlerTest, TexturesNamedWithALeadingDotAreRefused)
{
    const fs::path source = dir / "textures";
    const fs::path dest = dir / "copied";
    writeFile(source / ".profile_like", "export EVIL=1");
    writeFile(source / ".git" / "config", "[core]");
    writeFile(source / "ok.png", "OK");
    const std::string log = copyExportTextures({".profile_like", ".git/config", "ok.png"}, source, dest);
    // The lines follow the sorted set, so ".git/config" comes before ".profile_like". The name in
    // the middle of a path counts as much as the last one.
    EXPECT_EQ(log, "Refused to copy texture \".git/config\": a name that starts with a dot is not written\n"
                   "Refused to copy texture \".profile_like\": a name that starts with a dot is not written\n");
    EXPECT_FALSE(fs::exists(dest / ".profile_like"));
    EXPECT_FALSE(fs::exists(dest / ".git"));
    EXPECT_EQ(readFile(dest / "ok.png"), "OK");
    // ".." is not taken for a dotted name; a path that leads out of the folder is refused by
    // another check. Dots inside or at the end of a name do not matter.
    for (const auto& [path, dotted] : std::vector<std::pair<fs::path, bool>>{
             {".profile_like", true}, {"a/.b/c", true}, {"a/b.c", false}, {"..", false}, {"x.", false}}) {
        EXPECT_EQ(hasDotName(path), dotted) << path;
    }
}

// The command is split as the user confirmed it, and then the paths go into its arguments: an
// effect named with a blank and a quote stays one argument. A command that hangs or writes without
// end is stopped at its limits, and the log says which.
TEST_F(ExportHandlerTest, PostExportCommandsKeepTheirArgumentsAndStopAtTheirLimits)
{
    // Prints one argument to a line, so an argument that was split would show up as additional
    // lines.
    writeFile(dir / "args.sh", "printf '%s\\n' \"$@\" > args.txt\n");
    // The third name is itself a placeholder: it must arrive unchanged, as paths put into the
    // arguments are not searched for placeholders again.
    for (const std::string name : {"a b'c", "a \"b\" c", "%EXPORT_ROOT%"}) {
        const fs::path effectFile = dir / "out" / (name + ".txt");
        const fs::path root = dir / "out root";
        // The quoted part shows that text around a placeholder and a blank in the root's path stay
        // together in one argument.
        EXPECT_EQ(runPostExportCommand("sh args.sh %EFFECT% \"x %EXPORT_ROOT%\"", effectFile, root, dir.path()), "");
        EXPECT_EQ(readFile(dir / "args.txt"), effectFile.string() + "\nx " + root.string() + "\n") << name;
    }

    PostExportLimits limits;
    // 200 ms, reported as 0.2 s; the command would otherwise sleep for 1000 s.
    limits.timeoutMs = 200;
    EXPECT_EQ(runPostExportCommand("sleep 1000", dir / "fx.txt", dir.path(), dir.path(), limits),
              "The post-export command \"sleep 1000\" did not end within 0.2 s and was stopped. Output:\n");
    // Back to the defaults, so that the next case is stopped by its output and not by the short
    // time.
    limits = {};
    limits.maxOutputBytes = 1000;
    std::string ys;
    // "yes" repeats "y" and a line break without end; 500 such pairs are the 1000 bytes that may
    // be kept.
    for (int i = 0; i < 500; ++i) {
        ys += "y\n";
    }
    EXPECT_EQ(runPostExportCommand("yes", dir / "fx.txt", dir.path(), dir.path(), limits),
              "The post-export command \"yes\" wrote more than 1000 bytes and was stopped; its output is cut. "
              "Output:\n" + ys);
    // Set before the command starts, so the run ends by request and not by a limit. The message
    // then carries no output.
    const std::atomic<bool> stop{true};
    EXPECT_EQ(runPostExportCommand("sleep 1000", dir / "fx.txt", dir.path(), dir.path(), {}, LongWork{&stop, {}}),
              "The post-export command \"sleep 1000\" was stopped.\n");
}

} // namespace ExportHandlerTests

} // namespace

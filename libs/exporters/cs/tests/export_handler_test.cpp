/*
 * Runs the C# export handlers against a real project in a temporary folder and compares names,
 * settings, files and logs with what is expected. The fixture creates the project, enables the
 * targets and hands out handlers and settings by target id. Several tests loop over the table of
 * targets, so that generic and unity, 1.0 and 1.1 go through the same checks. An export goes
 * through exportSystem, which writes a header and the given text, runs the post-export command and
 * copies textures. It returns its log, which is empty when nothing failed.
 */
#include "exporters/cs/export_handler.h"
#include "exporters/cs/expression_converter.h"
#include "exporters/cs/system_export_compiler.h"
#include "exporters/cs/testing/mono_harness.h"
#include "exporters/registry/standard_exporters.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/cs_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/temp_dir.h"

#include <boost/filesystem/operations.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

namespace {

namespace fs = boost::filesystem;
using PlmTest::readFile;
using PlmTest::writeFile;
using Parameters = std::vector<std::pair<std::string, std::string>>;

// Gives exportSystem its text as bytes, without a terminating zero, so the written file can be
// compared exactly.
std::vector<uint8_t> bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// The four C# targets of a project.
struct Target {
    // The key for both the project's handlers and its export settings; exporterId below is what
    // the handler itself reports.
    const char* id;
    const char* exporterId;
    // Expected from exporterVersion() and, after "CS", in the first line of a written file.
    const char* version;
    // Selects the flat file name, the export_unity folder and the "unity" type parameter.
    bool unity;
};
// Loops take the rows by reference: NamesTheFourTargets tells them apart by address, which a
// copied row would break.
const Target Targets[] = {
    {"CsGeneric.v1_0", "cs.v1_0.exporter", "1.0", false},
    {"CsUnity.v1_0", "cs.v1_0.exporter.unity", "1.0", true},
    {"CsGeneric.v1_1", "cs.v1_1.exporter", "1.1", false},
    {"CsUnity.v1_1", "cs.v1_1.exporter.unity", "1.1", true},
};

class CsExportHandler : public ::testing::Test {
protected:
    // The members are set up before this body runs, so the factories are registered inside the
    // registry scope, and before the project is created.
    CsExportHandler()
    {
        Plm::registerStandardExportFactories();
        project = Plm::Project::create(dir / "p.cvproj");
        // The commands are the tests' own.
        project->setCommandApproval([](const std::string&) { return true; });
        // The tests rely on every target being on; one that needs a disabled target turns it off
        // itself.
        for (const Target& target : Targets) {
            settingsOf(target.id).setEnabled(true);
        }
    }

    // The handler belongs to the project, so the reference must not be kept across
    // project.reset().
    Plm::ExportHandler& handler(const char* id) const { return *project->exportHandlers().at(id); }
    // The id must have settings, as the pointer is dereferenced unchecked. Settings of another
    // type would throw std::bad_cast.
    Plm::CommonFileExportSettings& settingsOf(const char* id) const
    {
        return dynamic_cast<Plm::CommonFileExportSettings&>(*project->settings().findExportSettings(id));
    }

    // The folder is made on disk and the project rescanned before the resource is created in it.
    // With no folder given, the effect lies directly in "particles".
    std::shared_ptr<Plm::ProjectResourceHandler> effect(const std::string& name, const fs::path& folder = {})
    {
        fs::create_directories(dir / "particles" / folder);
        project->rescan();
        return project->createSystemResource(name, dir / "particles" / folder);
    }

    // Builds the expected first line and the blank line after it: "// <revision> CS 1.1". The
    // revision is read at the time of the call, so it has to be called while the resource is as it
    // was exported.
    static std::string header(const Plm::ProjectResourceHandler& resource, const char* version)
    {
        return "// " + boost::uuids::to_string(resource.exportRevision()) + " CS " + version + "\n\n";
    }

    // The order of these members matters: they are destroyed in reverse, the project first, then
    // its folder, then the registry scope.
    const Plm::ExporterRegistryScope scope;
    const PlmTest::TempDir dir;
    std::unique_ptr<Plm::Project> project;
};

TEST_F(CsExportHandler, NamesTheFourTargets)
{
    auto fx = effect("Fire Ball", "fx");
    for (const Target& target : Targets) {
        SCOPED_TRACE(target.id);
        Plm::ExportHandler& cs = handler(target.id);
        EXPECT_EQ(cs.exporterKind(), 0);
        EXPECT_EQ(cs.exporterName(), "CS");
        EXPECT_EQ(cs.exporterVersion(), target.version);
        EXPECT_STREQ(cs.exporterId(), target.exporterId);
        EXPECT_EQ(cs.extension(), "cs");
        // The folder and the name are joined by underscores, and the blank becomes one too: "fx"
        // and "Fire Ball" give Effect_fx_Fire_Ball.
        EXPECT_EQ(cs.className(*fx), "Effect_fx_Fire_Ball");
        // Unity uses the class name as a flat file name; generic keeps the folder and the blank.
        EXPECT_EQ(cs.exportedFileName(*fx), target.unity ? "Effect_fx_Fire_Ball.cs" : "fx/Fire Ball.cs");
        EXPECT_EQ(cs.outputPath(), dir / (target.unity ? "export_unity" : "export_cs"));
        // Each reads the settings of its own row.
        EXPECT_TRUE(cs.isEnabled());
        settingsOf(target.id).setEnabled(false);
        EXPECT_FALSE(cs.isEnabled());
        // Exactly one row may be off here, which shows that no two targets share a setting.
        for (const Target& other : Targets) {
            EXPECT_EQ(handler(other.id).isEnabled(), &other != &target);
        }
        // Switched on again, or the check over all rows would fail for the next target.
        settingsOf(target.id).setEnabled(true);
        // An absolute path is taken as it stands, while the relative one below is resolved against
        // the project's folder.
        settingsOf(target.id).setExportPath("/data/cs");
        EXPECT_EQ(cs.outputPath(), "/data/cs");
        settingsOf(target.id).setExportPath("out/cs");
        EXPECT_EQ(cs.outputPath(), dir / "out" / "cs");
    }
}

TEST_F(CsExportHandler, ParametersNameTheClassTheFlavourAndAScaleBelow100)
{
    auto fx = effect("Fire Ball", "fx");
    for (const Target& target : Targets) {
        SCOPED_TRACE(target.id);
        const std::pair<std::string, std::string> type{"type", target.unity ? "unity" : "generic"};
        const std::pair<std::string, std::string> name{"className", "Effect_fx_Fire_Ball"};
        // The lists are compared in order: name, type, then the scale. At 100 the scale is left
        // out altogether.
        const std::pair<uint8_t, Parameters> cases[] = {
            {100, {name, type}},
            {1, {name, type, {"capacityScale", "1"}}},
            {50, {name, type, {"capacityScale", "50"}}},
        };
        for (const auto& [scale, expected] : cases) {
            settingsOf(target.id).setCapacityScale(scale);
            // The cast makes a failure print the number; a uint8_t would be streamed as a
            // character.
            EXPECT_EQ(handler(target.id).exportParameters(*fx), expected) << int(scale);
        }
    }
}

TEST_F(CsExportHandler, ExportWritesHeaderTextCommandAndTextures)
{
    auto fx = effect("Fire Ball", "fx");
    writeFile(project->settings().texturesDir() / "default.png", "DEFAULT");
    // The script copies the exported file into the export root and appends its path to post.log.
    // Both post.sh and post.log are relative, so the test also needs the command to run in the
    // project's folder.
    writeFile(dir / "post.sh", "cp \"$1\" \"$2/copied.cs\"\necho \"$1\" >> post.log\n");
    const std::string text = "public class Effect_fx_Fire_Ball { }\n";
    for (const Target& target : Targets) {
        SCOPED_TRACE(target.id);
        Plm::CommonFileExportSettings& settings = settingsOf(target.id);
        settings.setPostExportCmdEnabled(true);
        // Paths with blanks are quoted by the command, as a shell would need them.
        settings.setPostExportCmd("sh post.sh \"%EFFECT%\" \"%EXPORT_ROOT%\"");
        settings.setTexturesEnabled(true);
        // Each target gets a folder of its own, so a texture copied for an earlier target cannot
        // satisfy the check.
        settings.setTexturesDir(std::string("textures_") + target.id);

        // The script appends, so a log left by the previous target would add a second line.
        fs::remove(dir / "post.log");
        ASSERT_EQ(handler(target.id).exportSystem(*fx, bytes(text)), "");
        const fs::path root = dir / (target.unity ? "export_unity" : "export_cs");
        const fs::path file = root / (target.unity ? "Effect_fx_Fire_Ball.cs" : "fx/Fire Ball.cs");
        // Both versions of a flavour write to this path in turn. The 1.1 round must therefore
        // replace the 1.0 file, header included.
        EXPECT_EQ(readFile(file), header(*fx, target.version) + text);
        // The command ran after the file was written, with the file and the export root.
        EXPECT_EQ(readFile(root / "copied.cs"), header(*fx, target.version) + text);
        EXPECT_EQ(readFile(dir / "post.log"), file.string() + "\n");
        EXPECT_EQ(readFile(dir / (std::string("textures_") + target.id) / "default.png"), "DEFAULT");
        EXPECT_FALSE(handler(target.id).isExportOutdated(*fx));
    }
}

// Both versions of a flavour write the same file; the header tells which one wrote it.
TEST_F(CsExportHandler, AFileOfTheOtherVersionIsOutdated)
{
    auto fx = effect("Fire Ball", "fx");
    for (const bool unity : {false, true}) {
        Plm::ExportHandler& v1_0 = handler(unity ? "CsUnity.v1_0" : "CsGeneric.v1_0");
        Plm::ExportHandler& v1_1 = handler(unity ? "CsUnity.v1_1" : "CsGeneric.v1_1");
        // Both exports use the same text and the same effect, so only the version in the header
        // differs.
        ASSERT_EQ(v1_0.exportSystem(*fx, bytes("class A { }\n")), "");
        // The other handler wrote the file, so this one has to refresh its state before it is
        // asked.
        v1_1.refreshResourceState(*fx);
        EXPECT_FALSE(v1_0.isExportOutdated(*fx));
        EXPECT_TRUE(v1_1.isExportOutdated(*fx));
        ASSERT_EQ(v1_1.exportSystem(*fx, bytes("class A { }\n")), "");
        v1_0.refreshResourceState(*fx);
        EXPECT_TRUE(v1_0.isExportOutdated(*fx));
        EXPECT_FALSE(v1_1.isExportOutdated(*fx));
    }
}

TEST_F(CsExportHandler, FailuresAreLoggedAndTheFollowingStepsStillRun)
{
    auto fx = effect("fx");
    const char* id = "CsUnity.v1_1";
    // A plain file under the folder's name makes creating the export directory fail.
    writeFile(dir / "export_unity", "a file where the folder should be");
    Plm::CommonFileExportSettings& settings = settingsOf(id);
    settings.setPostExportCmdEnabled(true);
    // The command leaves a trace before it fails with exit code 3, so the test can tell that it
    // ran.
    settings.setPostExportCmd("sh -c \"echo ran > ran.log; exit 3\"");
    settings.setTexturesEnabled(true);
    settings.setTexturesDir("copies");
    writeFile(project->settings().texturesDir() / "default.png", "DEFAULT");

    const std::string log = handler(id).exportSystem(*fx, bytes("x"));
    const std::string fileMessage = "Cannot create directory \"" + (dir / "export_unity").string() + "\"";
    // Searching backwards from position 0 matches only at the start. The two messages follow each
    // other without a separator; what comes after them is left open.
    EXPECT_EQ(log.rfind(fileMessage + "Error while executing post-export script command", 0), 0u) << log;
    EXPECT_EQ(readFile(dir / "ran.log"), "ran\n");
    EXPECT_EQ(readFile(dir / "copies" / "default.png"), "DEFAULT");
}

// Unity files lie flat, so two effects whose names differ only in other characters than letters
// and digits meet at one file: the later one in the project's order is refused and nothing of its
// export runs. The generic files keep their folders and names apart.
TEST_F(CsExportHandler, UnityFileNamesAreNotSharedBetweenEffects)
{
    // Creation order is not incidental: the refusal below expects "a b" to own the file name and
    // "a_b" to come second.
    auto spaced = effect("a b");
    auto underscored = effect("a_b");
    for (const Target& target : Targets) {
        Plm::CommonFileExportSettings& settings = settingsOf(target.id);
        settings.setPostExportCmdEnabled(true);
        // Appending makes ran.log count the runs, one line for each.
        settings.setPostExportCmd("sh -c \"echo ran >> ran.log\"");
    }
    Plm::ExportHandler& unity = handler("CsUnity.v1_1");
    EXPECT_EQ(unity.exportedFileName(*spaced), unity.exportedFileName(*underscored));
    ASSERT_EQ(unity.exportSystem(*spaced, bytes("class A { }\n")), "");
    EXPECT_EQ(unity.exportSystem(*underscored, bytes("class B { }\n")),
              "Export file name \"Effect_a_b.cs\" is already used by \"a b.cved\"");
    // The file still carries the first effect's revision and text, so the refused export did not
    // touch it.
    EXPECT_EQ(readFile(dir / "export_unity" / "Effect_a_b.cs"), header(*spaced, "1.1") + "class A { }\n");
    // Read before the generic exports below, which run the same command and add lines.
    EXPECT_EQ(readFile(dir / "ran.log"), "ran\n");
    EXPECT_TRUE(unity.isExportOutdated(*underscored));

    Plm::ExportHandler& generic = handler("CsGeneric.v1_1");
    EXPECT_EQ(generic.exportSystem(*spaced, bytes("class A { }\n")), "");
    EXPECT_EQ(generic.exportSystem(*underscored, bytes("class B { }\n")), "");
    EXPECT_EQ(readFile(dir / "export_cs" / "a_b.cs"), header(*underscored, "1.1") + "class B { }\n");
}

// The written file is C#: the header is a comment, and converted formulas are expressions over
// the runtime's types.
TEST_F(CsExportHandler, TheWrittenFileCompilesAsALibrary)
{
    auto fx = effect("Fire Ball", "fx");
    using Converter = Plm::Cs::V1_1::ExpressionConverter;
    // Each input's code equals its name, and both match the parameter names of the methods built
    // below.
    const std::vector<Converter::Input> inputs = {{"a", Ps::ExpressionValueType::Float, "a"},
                                                  {"u", Ps::ExpressionValueType::Vec2, "u"},
                                                  {"p", Ps::ExpressionValueType::Vec3, "p"},
                                                  {"dt", Ps::ExpressionValueType::Float, "dt"}};
    struct Formula {
        const char* text;
        const char* type;
    };
    // The type is the return type of the generated method, so a formula whose C# has another type
    // fails to compile. The texts cover swizzles, repeated minus signs, infinity, 0 / 0 and a
    // float divided by a vector.
    const Formula formulas[] = {
        {"zyx(vec3(a, - -3, x(u))) * dt", "vec3"},
        {"a / u - -u", "vec2"},
        {"- -1e39 + 1e-05 - 0 / 0", "float"},
        {"xy(p) + round(a) * sign(- -a)", "vec2"},
    };
    std::string text = "using System;\n\npublic class Effect_fx_Fire_Ball\n{\n";
    int index = 0;
    for (const Formula& formula : formulas) {
        const std::optional<Converter::Result> converted = Converter::convert(formula.text, inputs);
        ASSERT_TRUE(converted) << formula.text;
        // Each formula becomes one static method, numbered from f0, such as "public static vec2
        // f1(float a, vec2 u, vec3 p, float dt) { return ...; }".
        text += std::string("    public static ") + formula.type + " f" + std::to_string(index++) +
                "(float a, vec2 u, vec3 p, float dt) { return " + converted->code + "; }\n";
    }
    text += "}\n";
    Plm::ExportHandler& unity = handler("CsUnity.v1_1");
    ASSERT_EQ(unity.exportSystem(*fx, bytes(text)), "");
    const fs::path file = dir / "export_unity" / "Effect_fx_Fire_Ball.cs";
    const utils::Exec::Result check = CsTest::compileLibrary(file);
    EXPECT_EQ(check.exitCode, 0) << check.output << readFile(file);

    // The check itself refuses what is not C#.
    ASSERT_EQ(unity.exportSystem(*fx, bytes("public class B { float f() { return (--2F); } }\n")), "");
    // "--2F" is a decrement of a literal, which C# rejects. A double negation written without a
    // blank would read the same way.
    EXPECT_NE(CsTest::compileLibrary(file).exitCode, 0);
}

// Each version's compiler comes compiled and checks by its own rules.
TEST_F(CsExportHandler, SystemCompilersFollowTheirVersion)
{
    auto fx = effect("fx");
    Plm::System& system = fx->resource()->asSystemResource()->system();
    auto emitter = std::make_unique<Plm::Emitter>("approx");
    // Taken before the pointer is moved away below; the emitter itself stays where it is, so the
    // reference remains valid.
    Plm::Emitter& approx = *emitter;
    // This emitter separates the versions: the 1.0 compiler reports it as failed, the 1.1 compiler
    // as compiled.
    emitter->addBlock(Plm::BlockGenApproxRate::create());
    emitter->addBlock(PlmTest::EffectBuilder::fixedPositioner());
    system.addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(emitter)));

    for (const Target& target : Targets) {
        SCOPED_TRACE(target.id);
        const auto first = handler(target.id).createSystemCompiler(system);
        const auto second = handler(target.id).createSystemCompiler(system);
        // Each call makes a new compiler, even for the same system.
        EXPECT_NE(first, second);
        const bool v1_0 = std::string(target.version) == "1.0";
        if (v1_0) {
            EXPECT_TRUE(std::dynamic_pointer_cast<Plm::Cs::V1_0::SystemExportCompiler>(first));
        } else {
            EXPECT_TRUE(std::dynamic_pointer_cast<Plm::Cs::V1_1::SystemExportCompiler>(first));
        }
        // Asked right after creation, with no compile call in between. Success is looked up by the
        // emitter's address, failure by its id.
        EXPECT_EQ(first->isEmitterCompiled(&approx), !v1_0);
        EXPECT_EQ(first->hasFailedEmitterCompiler(approx.id()), v1_0);
    }
}

TEST_F(CsExportHandler, SettingsComeBackFromTheProjectFile)
{
    settingsOf("CsUnity.v1_1").setExportPath("Assets/Effects");
    settingsOf("CsUnity.v1_1").setCapacityScale(40);
    settingsOf("CsGeneric.v1_0").setEnabled(false);
    ASSERT_TRUE(project->save());
    // The project is destroyed before it is opened again, so the values below can only come from
    // the file.
    project.reset();

    project = Plm::Project::open(dir / "p.cvproj");
    ASSERT_TRUE(project);
    // The path was stored as relative and is again resolved against the project's folder.
    EXPECT_EQ(handler("CsUnity.v1_1").outputPath(), dir / "Assets" / "Effects");
    EXPECT_EQ(settingsOf("CsUnity.v1_1").capacityScale(), 40);
    EXPECT_FALSE(handler("CsGeneric.v1_0").isEnabled());
    EXPECT_TRUE(handler("CsGeneric.v1_1").isEnabled());
}

} // namespace

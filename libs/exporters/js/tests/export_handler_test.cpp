/*
 * Exercises the JavaScript export handler on a project in a temporary folder: names and paths,
 * exporter parameters, the export itself, cleaning, and settings that survive a save. An export
 * takes the module text as bytes, writes it under a header line, then runs the post-export command
 * and copies the textures if the settings ask for it. It answers with a log, so an empty string
 * means that no step complained. The tests steer it through the project's settings and judge it
 * mostly by the files left on disk.
 */
#include "exporters/js/export_handler.h"
#include "exporters/js/expression_converter.h"
#include "exporters/js/system_export_compiler.h"
#include "exporters/registry/standard_exporters.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/js_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/temp_project.h"

#include "utils/io/exec.h"

#include <boost/filesystem/operations.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

namespace {

namespace fs = boost::filesystem;
using Plm::Js::V1_0::ExportHandler;
using Plm::Js::V1_0::ExportSettings;
using PlmTest::readFile;
using PlmTest::writeFile;
using Parameters = std::vector<std::pair<std::string, std::string>>;

std::vector<uint8_t> bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

class JsExportHandler : public ::testing::Test, protected PlmTest::TempProject {
protected:
    JsExportHandler()
        : TempProject(Plm::registerStandardExportFactories)
    {
        // Handler and settings belong to the project; these are plain pointers into it and must
        // not outlive it. The cast gives null for a handler of another type, which NamesTheTarget
        // asserts against.
        handler = dynamic_cast<ExportHandler*>(project->exportHandlers().at("Js.v1_0").get());
        settings = project->settings().findExportSettingsOfType<ExportSettings>();
        settings->setEnabled(true);
        // The commands are the tests' own.
        project->setCommandApproval([](const std::string&) { return true; });
    }

    // Adds an emitter that draws the texture to the effect, which then lists it.
    static void drawWith(Plm::ProjectResourceHandler& fx, const std::string& texture)
    {
        auto emitter = std::make_unique<Plm::Emitter>("sprites");
        auto quads = Plm::BlockConstructQuads::create();
        quads->setTexture(0, texture);
        emitter->addBlock(std::move(quads));
        fx.resource()->asSystemResource()->system().addEmitterResource(
            std::make_unique<Plm::SystemResourceEmitter>(std::move(emitter)));
        // Refreshing comes last, so that the externals are gathered with the new emitter in place.
        fx.refreshExternals();
    }

    std::string header(const Plm::ProjectResourceHandler& resource) const
    {
        // The first line carries the effect's export revision, then the target's name and version;
        // an empty line parts it from the module.
        return "// " + boost::uuids::to_string(resource.exportRevision()) + " JS 1.0\n\n";
    }

    ExportHandler* handler = nullptr;
    ExportSettings* settings = nullptr;
};

TEST_F(JsExportHandler, NamesTheTarget)
{
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->exporterKind(), 1);
    EXPECT_EQ(handler->exporterName(), "JS");
    EXPECT_EQ(handler->exporterVersion(), "1.0");
    EXPECT_STREQ(handler->exporterId(), "js.v1_0.exporter");
    EXPECT_EQ(handler->extension(), "js");
    EXPECT_TRUE(handler->isEnabled());
    settings->setEnabled(false);
    EXPECT_FALSE(handler->isEnabled());
    auto fx = effect("fire-big", "fx");
    // The folder is part of both names. The file keeps the effect's spelling, while the class name
    // turns the slash and the hyphen into underscores, since JavaScript allows neither in an
    // identifier.
    EXPECT_EQ(handler->exportedFileName(*fx), "fx/fire-big.js");
    EXPECT_EQ(handler->className(*fx), "fx_fire_big");
}

TEST_F(JsExportHandler, OutputPathIsTheExportPathMadeAbsolute)
{
    // A relative path is joined to the project folder, an empty one gives that folder itself, and
    // an absolute one is kept as it is.
    const std::pair<fs::path, fs::path> cases[] = {
        {"export_js", dir / "export_js"},
        {"", dir.path()},
        {"out/js", dir / "out" / "js"},
        {"/data/js", "/data/js"},
    };
    for (const auto& [exportPath, output] : cases) {
        settings->setExportPath(exportPath);
        EXPECT_EQ(handler->outputPath(), output) << exportPath;
    }
}

TEST_F(JsExportHandler, ParametersFollowTheExportTypeAndCapacityScale)
{
    auto fx = effect("fire-big", "fx");
    struct Case {
        int32_t type;
        uint8_t scale;
        Parameters expected;
    };
    // The export type decides the first parameter: Umd passes a class name and Es6 a type, while
    // Xhr and the unknown 7 pass neither. The scale is left out at 100 and passed for 50, 20 and
    // 1, so Umd at 1 yields two parameters and Xhr at 100 an empty list.
    const Case cases[] = {
        {ExportSettings::Umd, 100, {{"className", "fx_fire_big"}}},
        {ExportSettings::Es6, 50, {{"type", "ES6"}, {"capacityScale", "50"}}},
        {ExportSettings::Xhr, 100, {}},
        {7, 20, {{"capacityScale", "20"}}},
        {ExportSettings::Umd, 1, {{"className", "fx_fire_big"}, {"capacityScale", "1"}}},
    };
    for (const Case& c : cases) {
        settings->setExportType(c.type);
        settings->setCapacityScale(c.scale);
        // The scale is a uint8_t, which a stream would print as a character, hence the int in the
        // message.
        EXPECT_EQ(handler->exportParameters(*fx), c.expected) << c.type << " " << int(c.scale);
    }
}

TEST_F(JsExportHandler, ExportWritesTheFileRunsTheCommandAndCopiesTheTextures)
{
    auto fx = effect("fire-big", "fx");
    drawWith(*fx, "sprites/spark.png");
    // A new effect's own emitter draws "default.png".
    ASSERT_EQ(fx->externals().textures, (std::set<fs::path>{"default.png", "sprites/spark.png"}));
    // Both textures must exist for the copy step to stay silent, as the empty log below demands.
    writeFile(project->settings().texturesDir() / "default.png", "DEFAULT");
    writeFile(project->settings().texturesDir() / "sprites" / "spark.png", "PNG");

    // The command runs in the project folder, after the file exists.
    writeFile(dir / "post.sh", "cp \"$1\" \"$2/copied.js\"\necho \"$1\" > post.log\n");
    settings->setPostExportCmdEnabled(true);
    // %EFFECT% becomes the full path of the written file and %EXPORT_ROOT% the export folder, so
    // $2/copied.js in the script is export_js/copied.js. The copy succeeds only if the export is
    // already on disk, and post.log, a relative name, lands in the project folder only if the
    // command runs there.
    settings->setPostExportCmd("sh post.sh %EFFECT% %EXPORT_ROOT%");
    settings->setTexturesEnabled(true);
    settings->setTexturesDir("web/textures");

    const std::string module = "var fx_fire_big = { update: function (ctx, a, u, dt) { return 1; } };\n";
    EXPECT_EQ(handler->exportSystem(*fx, bytes(module)), "");
    const fs::path file = dir / "export_js" / "fx" / "fire-big.js";
    EXPECT_EQ(readFile(file), header(*fx) + module);
    EXPECT_EQ(readFile(dir / "export_js" / "copied.js"), header(*fx) + module);
    EXPECT_EQ(readFile(dir / "post.log"), file.string() + "\n");
    // A texture keeps its path below the textures folder, so sprites/spark.png needs its subfolder
    // created at the target.
    EXPECT_EQ(readFile(dir / "web" / "textures" / "sprites" / "spark.png"), "PNG");
    EXPECT_EQ(readFile(dir / "web" / "textures" / "default.png"), "DEFAULT");
    EXPECT_FALSE(handler->isExportOutdated(*fx));

    // Neither step is run when the settings do not ask for it.
    fs::remove(dir / "post.log");
    // With the earlier traces gone, a log or folder that reappears can come only from the second
    // export.
    fs::remove_all(dir / "web");
    settings->setPostExportCmdEnabled(false);
    settings->setTexturesEnabled(false);
    EXPECT_EQ(handler->exportSystem(*fx, bytes(module)), "");
    EXPECT_FALSE(fs::exists(dir / "post.log"));
    EXPECT_FALSE(fs::exists(dir / "web"));
}

// A project may come from anyone: its stored command runs only when the project approves that
// text; otherwise the file is written, the command is not run and the log says so.
TEST_F(JsExportHandler, ACommandTheProjectDoesNotApproveIsNotRun)
{
    auto fx = effect("fx");
    // The script appends, so the log counts its runs, one line for each.
    writeFile(dir / "post.sh", "echo ran >> post.log\n");
    settings->setPostExportCmdEnabled(true);
    settings->setPostExportCmd("sh post.sh %EFFECT%");
    std::vector<std::string> asked;
    bool approve = false;
    // The callback holds approve by reference, so setting it later changes the answer without
    // installing another callback.
    project->setCommandApproval([&](const std::string& command) {
        asked.push_back(command);
        return approve;
    });

    // A refusal does not throw: the reason comes back as the log, quoting the command with its
    // placeholder unfilled.
    EXPECT_EQ(handler->exportSystem(*fx, bytes("x")),
              "The post-export command \"sh post.sh %EFFECT%\" was not run: it is not confirmed for this project.\n");
    EXPECT_FALSE(fs::exists(dir / "post.log"));
    EXPECT_FALSE(handler->isExportOutdated(*fx)) << "the file is written all the same";
    // Asked with the text as stored, before its placeholders are filled in.
    EXPECT_EQ(asked, std::vector<std::string>({"sh post.sh %EFFECT%"}));

    approve = true;
    EXPECT_EQ(handler->exportSystem(*fx, bytes("x")), "");
    EXPECT_EQ(readFile(dir / "post.log"), "ran\n");

    // A project nobody decides for runs none.
    project->setCommandApproval({});
    // An empty callback counts as a refusal. The log is not empty, and post.log still holds the
    // single line of the approved run.
    EXPECT_NE(handler->exportSystem(*fx, bytes("x")), "");
    EXPECT_EQ(readFile(dir / "post.log"), "ran\n");
}

// Every step runs whatever the one before did, and the log holds their messages in order.
TEST_F(JsExportHandler, FailuresAreLoggedInStepOrderAndNeverThrown)
{
    auto fx = effect("fx");
    drawWith(*fx, "missing.png");
    // A plain file takes the name of the export folder, so the folder cannot be created and the
    // first step fails.
    writeFile(dir / "export_js", "a file where the folder should be");
    settings->setPostExportCmdEnabled(true);
    // The command prints a word and ends with status 3; both have to show up in the log.
    settings->setPostExportCmd("sh -c \"echo failed; exit 3\"");
    settings->setTexturesEnabled(true);
    settings->setTexturesDir("copies");

    std::string log;
    EXPECT_NO_THROW(log = handler->exportSystem(*fx, bytes("x")));
    const std::string fileMessage = "Cannot create directory \"" + (dir / "export_js").string() + "\"";
    const std::string commandMessage = "Error while executing post-export script command \"sh -c \"echo failed; exit 3\"\". "
                                       "Exit status: 3. Output:\nfailed\n";
    // The copy goes on after the effect's own "default.png", which is missing too.
    const std::string copyMessage = "Cannot copy texture \"default.png\" to \"" + (dir / "copies" / "default.png").string() + "\": ";
    // rfind with position 0 matches only at the start, so this demands the three messages first
    // and in this order. The copy message is cut off before the reason, whose wording can differ
    // between systems.
    EXPECT_EQ(log.rfind(fileMessage + commandMessage + copyMessage, 0), 0u) << log;
    // The second texture's message may stand anywhere in the log; finding it shows that one failed
    // copy does not stop the next.
    EXPECT_NE(log.find("Cannot copy texture \"missing.png\" to \"" + (dir / "copies" / "missing.png").string() + "\": "),
              std::string::npos)
        << log;

    // A program that cannot be started is reported differently from one that fails: there is no
    // exit status to show, and the log speaks of an exception.
    settings->setPostExportCmd("no-such-program-anywhere");
    EXPECT_NO_THROW(log = handler->exportSystem(*fx, bytes("x")));
    EXPECT_NE(log.find("Exception while executing post-export script command \"no-such-program-anywhere\":\n"),
              std::string::npos)
        << log;
}

// The written file is a valid script: the header is a comment, and converted formulas are
// expressions.
TEST_F(JsExportHandler, TheWrittenFileIsValidJavaScript)
{
    auto fx = effect("fx");
    using Converter = Plm::Js::V1_0::ExpressionConverter;
    // The inputs bear the names of the function parameters written below, so the converted code
    // can use a, u and dt directly.
    const std::vector<Converter::Input> inputs = {{"a", Ps::ExpressionValueType::Float, "a"},
                                                  {"u", Ps::ExpressionValueType::Vec2, "u"},
                                                  {"dt", Ps::ExpressionValueType::Float, "dt"}};
    std::string module = "(function (root, factory) { root.fx = factory(); })(this, function () {\n"
                         "    return {\n";
    for (const char* formula :
         {"zyx(vec3(a, - -3, x(u))) * dt", "a / u - -u", "- -1e39 + 1e-05", "sign(a) - round(a)"}) {
        const std::optional<Converter::Result> converted = Converter::convert(formula, inputs);
        ASSERT_TRUE(converted) << formula;
        // The length of the text so far serves as the number in the property name. It grows with
        // every function, so no two share a name.
        module += "        f" + std::to_string(module.size()) + ": function (ctx, a, u, dt) { return " +
                  converted->code + "; },\n";
    }
    module += "    };\n});\n";
    ASSERT_EQ(handler->exportSystem(*fx, bytes(module)), "");
    const fs::path file = handler->exportFilePathForResource(*fx);
    // With --check node parses the file without running it, so ctx needs no helpers here. The
    // formulas hold doubled minus signs, which are valid only while something parts them: - -3 is
    // a number negated twice, but --3 is a decrement of a constant.
    const utils::Exec::Result check = utils::Exec::exec((std::string(NODE_PROGRAM) + " --check " + file.string()).c_str());
    EXPECT_EQ(check.exitCode, 0) << check.output << readFile(file);

    // The check itself refuses what is not JavaScript.
    ASSERT_EQ(handler->exportSystem(*fx, bytes("return (--3);")), "");
    // The second export replaced the same file, so the path from before still leads to it.
    EXPECT_NE(utils::Exec::exec((std::string(NODE_PROGRAM) + " --check " + file.string()).c_str()).exitCode, 0);
}

TEST_F(JsExportHandler, CleaningRemovesOnlyStaleExportsOfThisTarget)
{
    auto kept = effect("kept");
    auto gone = effect("gone");
    ASSERT_EQ(handler->exportSystem(*kept, bytes("1;")), "");
    ASSERT_EQ(handler->exportSystem(*gone, bytes("2;")), "");
    // The effect file is deleted outside the editor; its export stays behind.
    fs::remove(gone->path());
    // The path was needed for the removal above, so the test gives up its handle only now, before
    // the project scans its folder again.
    gone.reset();
    Plm::ProjectFolder::ScanReport report;
    project->refresh(report);
    const fs::path out = dir / "export_js";
    // A script without an export header, in a subfolder of the export folder, has to stay.
    writeFile(out / "tools" / "helper.js", "module.exports = function () {};\n");
    // This file has the target's extension and an export header, but the header names CS instead
    // of JS, so cleaning must leave it alone.
    writeFile(out / "other.js", "// 0c6a9d34-5b1e-4a7f-9a51-2f4d8e6b7c10 CS 1.0\n\nx");
    // The count is of removed files, and gone.js is the one file that qualifies.
    EXPECT_EQ(project->cleanExportDirectories(), 1);
    EXPECT_FALSE(fs::exists(out / "gone.js"));
    EXPECT_TRUE(fs::exists(out / "kept.js"));
    EXPECT_TRUE(fs::exists(out / "tools" / "helper.js"));
    EXPECT_TRUE(fs::exists(out / "other.js"));
}

TEST_F(JsExportHandler, SystemCompilersComeCompiled)
{
    auto fx = effect("fx");
    Plm::System& system = fx->resource()->asSystemResource()->system();
    auto emitter = std::make_unique<Plm::Emitter>("trail");
    emitter->addBlock(Plm::BlockConstructStrip::create());
    system.addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(emitter)));
    const auto first = handler->createSystemCompiler(system);
    const auto second = handler->createSystemCompiler(system);
    ASSERT_TRUE(std::dynamic_pointer_cast<Plm::Js::V1_0::SystemExportCompiler>(first));
    EXPECT_NE(first, second);
    // The emitter without generator and positioner has been tried already.
    EXPECT_EQ(first->failedEmitterCompilers().size(), 1u);
    EXPECT_EQ(second->failedEmitterCompilers().size(), 1u);
    // The failed emitter compilers inside must differ as well, so that two compiles of one system
    // share no results.
    EXPECT_NE(first->failedEmitterCompilers().front(), second->failedEmitterCompilers().front());
}

TEST_F(JsExportHandler, SettingsComeBackFromTheProjectFile)
{
    settings->setExportType(ExportSettings::Es6);
    settings->setExportPath("site/js");
    settings->setCapacityScale(40);
    settings->setPostExportCmdEnabled(true);
    settings->setPostExportCmd("deploy %EFFECT%");
    ASSERT_TRUE(project->save());
    // The old project goes away before the file is opened, so the values checked below can come
    // only from disk. handler and settings point into it and must not be used from here on.
    project.reset();

    project = Plm::Project::open(dir / "p.cvproj");
    ASSERT_TRUE(project);
    const auto* loaded = project->settings().findExportSettingsOfType<ExportSettings>();
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isEnabled());
    EXPECT_EQ(loaded->exportType(), ExportSettings::Es6);
    EXPECT_EQ(loaded->exportPath(), "site/js");
    EXPECT_EQ(loaded->capacityScale(), 40);
    EXPECT_TRUE(loaded->isPostExportCmdEnabled());
    EXPECT_EQ(loaded->postExportCmd(), "deploy %EFFECT%");
    // The path comes back relative, as site/js, and the new project's handler joins it to the
    // project folder again.
    EXPECT_EQ(project->exportHandlers().at("Js.v1_0")->outputPath(), dir / "site" / "js");
}

} // namespace

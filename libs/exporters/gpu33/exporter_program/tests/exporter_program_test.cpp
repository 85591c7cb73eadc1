// The GPU33 exporter program run as a process: the effect source of an effect's resource file on
// standard output, or the reasons on standard error with nothing on standard output.
#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/writer/effect_source_writer.h"

#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"

#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_emitter.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/temp_project.h"

#include "serializer/saver_bin_flex.h"
#include "serializer/value_helpers.h"

#include "utils/io/exec.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <sstream>

namespace {

namespace fs = boost::filesystem;
using PlmTest::writeFile;

// Built from the iterator range, not from a C string, so zero bytes in a resource file are kept.
std::string text(const std::vector<uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// Puts the program's path ahead of the options; the result keeps standard output and standard
// error apart, which the tests below rely on.
utils::Exec::SeparateResult runProgram(const std::vector<std::string>& options)
{
    std::vector<std::string> arguments{GPU33_EXPORTER_PROGRAM};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return utils::Exec::execSeparate(arguments);
}

// The effect source that the program must write for the effect: cleaned, minified, the writer's
// line ends as the editor writes them to the export file.
std::string sourceOf(Plm::System& effect)
{
    const auto compiler = Plm::GPU33::SystemExportCompiler::create(effect);
    std::ostringstream out;
    // The two flags must be the same as in exportEffect, because the test compares the texts byte
    // for byte.
    Plm::GPU33::writeEffectSource(out, *compiler, false, false);
    std::string text = out.str();
    // Guards the comparison: if the writer's text held no '\r', the erase would change nothing and
    // the test would no longer show that the program strips them.
    EXPECT_NE(text.find('\r'), std::string::npos) << "the library texts end their lines in CR LF";
    std::erase(text, '\r');
    return text;
}

// The resource-file bytes of a resource that has no file.
std::vector<uint8_t> bytesOf(std::unique_ptr<Plm::ProjectResource> resource)
{
    // A temporary handler takes ownership of the resource, with null for its first two arguments,
    // and lives just long enough to give the bytes.
    return Plm::ProjectResourceHandler(nullptr, nullptr, {}, std::move(resource)).fileBytes();
}

// Each test gets a new fixture object, and with it its own temporary project and a file counter
// that starts again at 0. The protected base lets the tests call effect() and use dir directly.
class Gpu33ExporterProgram : public ::testing::Test, protected PlmTest::TempProject {
protected:
    Gpu33ExporterProgram()
        : TempProject([] {})
    {
    }

    // The bytes written to a new file whose name has a blank, as the export dialog hands them over.
    std::string fileWith(const std::vector<uint8_t>& bytes)
    {
        // The counter is raised before use, giving "effect 1", "effect 2" and so on. The names
        // must differ, because the refusal test creates its files before it runs the program on
        // the first of them.
        const fs::path file = dir / ("effect " + std::to_string(++files));
        writeFile(file, text(bytes));
        return file.string();
    }

    int files = 0;
};

// Compares the program's output with the text that the same compiler and writer give inside the
// test process, for three ways of naming the file.
TEST_F(Gpu33ExporterProgram, WritesTheEffectSourceThatTheRuntimeReads)
{
    const auto fx = effect("fire", "effects");
    Plm::System& system = fx->resource()->asSystemResource()->system();
    const std::string expected = sourceOf(system);
    // Checks the expected text itself. Without this, a text that the runtime can't load would
    // still pass as long as both sides produced the same one.
    ASSERT_TRUE(GPU33::EffectSource::fromText(expected));

    // The dialog's temporary file, the project's own file, and the path in the double quotes of
    // the exporter command line.
    const std::string temporary = fileWith(fx->fileBytes());
    // In the third form the quotes are part of the argument, so the program has to strip them
    // before it opens the file.
    for (const std::string& argument :
         {"--effect=" + temporary, "--effect=" + fx->path().string(), "--effect=\"" + temporary + "\""}) {
        const utils::Exec::SeparateResult run = runProgram({argument});
        EXPECT_EQ(run.exitCode, 0) << argument << "\n" << run.errors;
        // Standard error must stay empty on success too, so a line logged there during a good
        // export fails the test.
        EXPECT_EQ(run.errors, "") << argument;
        EXPECT_EQ(run.output, expected) << argument;
    }
}

// Runs the program on a table of files that must be refused. The files are made first, from a good
// effect, from altered bytes and from resources of other kinds, and then each case expects exit
// code 1, an empty standard output and its message on standard error.
TEST_F(Gpu33ExporterProgram, RefusalsGoToStandardErrorAndNothingToStandardOutput)
{
    const auto fx = effect("fire");
    // Taken before the "trail" emitter joins the same effect below, so these bytes hold the
    // unchanged effect. The shortened file and the one with the altered byte are both made from
    // them.
    const std::vector<uint8_t> good = fx->fileBytes();

    Plm::System& system = fx->resource()->asSystemResource()->system();
    // This emitter gets a strip constructor, which the target refuses with a message of its own.
    // It joins the emitter the effect already has, so the case shows that one refusal is enough.
    auto strip = std::make_unique<Plm::Emitter>("trail");
    strip->addBlock(Plm::BlockConstructStrip::create());
    ASSERT_TRUE(system.addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(strip))));
    fx->touch(true);
    const std::vector<uint8_t> refusedEmitter = fx->fileBytes();

    // Expression blocks that the GPU33 target refuses, each in an emitter that is otherwise
    // whole, feeding a particle value.
    const auto expressionIn = [&](const std::string& name, const std::string& formula,
                                  boost::optional<Plm::EnumConnectorType> output) {
        // Reuses the first emitter of a new effect and gives it the name of the case, which is the
        // name the expected message starts with.
        const auto holder = effect(name);
        Plm::Emitter& emitter = holder->resource()->asSystemResource()->system().emitters().get(0);
        emitter.setName(name);
        auto expression = Plm::BlockFuncExpression::create();
        expression->setExpression(formula);
        // Without an override the output type is left to the block. The "typed" case sets Float
        // against a formula that gives a Vector2 to force the mismatch.
        if (output) {
            expression->outputTypeProp().setOverride(*output);
        }
        // The reference is taken before the pointer is moved into the emitter. The move hands over
        // ownership and leaves the block where it is, so the reference still serves for
        // connectBlocks; the same goes for user below.
        Plm::BlockFuncExpression& block = *expression;
        emitter.addBlock(std::move(expression));
        auto param = std::make_unique<Plm::BlockParamUserTyped<float>>();
        Plm::Block& user = *param;
        emitter.addBlock(std::move(param));
        emitter.connectBlocks(block, Plm::BlockFuncExpression::OutputKey, user, Plm::BlockParamUser::InitKey);
        holder->touch(true);
        return fileWith(holder->fileBytes());
    };

    std::vector<uint8_t> newer;
    {
        // Writes the start of a resource file by hand. The inner scope ends the group's life
        // before the saver's bytes are read.
        Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, false);
        saver.writeUInt32(nullptr, 0xABCDEF33);
        {
            Sl::SaverGroup group("res_handler", saver, 1);
            Sl::saveUuid("id", saver, boost::uuids::uuid{});
        }
        newer = saver.bytes();
    }
    std::vector<uint8_t> wrongMagic = good;
    // Flips the lowest bit of the third byte. The length stays the same, so this case differs from
    // the shortened file in failing on content alone.
    wrongMagic[2] ^= 0x01;

    // The message is searched for within standard error, not compared with all of it, since the
    // program prints the file's path ahead of the reasons.
    struct Case {
        const char* what;
        std::string file;
        std::string message;
    };
    // The missing file's message ends at the colon because the reason that follows comes from
    // reading the file. Halving uses whole bytes: 101 bytes would be cut to the first 50. The
    // expressionIn calls run while this list is built, so their files exist before the loop
    // starts.
    const std::vector<Case> cases{
        {"no such file", (dir / "missing").string(), "Can't read the effect file '" + (dir / "missing").string() + "': "},
        {"a folder", dir.path().string(), "Can't read the effect file '"},
        {"empty", fileWith({}), "The effect file is corrupted.\n"},
        {"cut in half", fileWith({good.begin(), good.begin() + static_cast<long>(good.size() / 2)}),
         "The effect file is corrupted.\n"},
        {"wrong magic", fileWith(wrongMagic), "The effect file is corrupted.\n"},
        {"newer", fileWith(newer), "The effect was saved by a newer version of the editor.\n"},
        {"an emitter", fileWith(bytesOf(std::make_unique<Plm::ProjectResourceEmitter>(std::make_unique<Plm::Emitter>("e")))),
         "The file holds no effect.\n"},
        {"no emitter", fileWith(bytesOf(std::make_unique<Plm::ProjectResourceSystem>(Plm::System::create("empty")))),
         "The effect has no emitter that the GPU33 target can export.\n"},
        {"a refused emitter beside a good one", fileWith(refusedEmitter),
         "Emitter \"trail\": GPU33: This constructor type is not supported.\n"},
        {"an operator GLSL lacks", expressionIn("remainder", "a % b", boost::none),
         "Emitter \"remainder\": Expression block \"a % b\": the GPU33 target can't convert \"% b\".\n"},
        {"a formula that does not compile", expressionIn("broken", "a +", boost::none),
         "Emitter \"broken\": Expression block \"a +\": the formula does not compile.\n"},
        {"a formula of another type than the output", expressionIn("typed", "vec2(a, b)", Plm::EnumConnectorType::Float),
         "Emitter \"typed\": Expression block \"vec2(a, b)\": the formula gives a Vector2, the block's output is a "
         "Float.\n"},
    };
    for (const Case& c : cases) {
        const utils::Exec::SeparateResult run = runProgram({"--effect=" + c.file});
        // Unreadable files and refused effects share exit code 1; code 2 is kept for wrong command
        // lines.
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_EQ(run.output, "") << c.what;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.what << ":\n" << run.errors;
    }
}

// Help counts as success and goes to standard output, while a wrong command line gives exit code 2
// with the usage on standard error.
TEST_F(Gpu33ExporterProgram, HelpListsTheOptionsAndMisuseExitsWithTwo)
{
    const utils::Exec::SeparateResult help = runProgram({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.errors, "");
    for (const char* expected : {"Usage: gpu33.v1_0.exporter --effect=<file>", "--help", "--effect <file>"}) {
        EXPECT_NE(help.output.find(expected), std::string::npos) << expected << "\n" << help.output;
    }

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string message;
    };
    // The last two cases look just for the option's name, since the wording around it is Boost's.
    // In the second, parsing fails before the file "x" is looked for, which is why the code is 2
    // and not 1.
    const std::vector<Case> cases{
        {"nothing", {}, "No effect: name its file with --effect.\n"},
        {"a parameter this target does not take", {"--effect=x", "--className=Fire"}, "className"},
        {"an effect without its file", {"--effect"}, "effect"},
    };
    for (const Case& c : cases) {
        const utils::Exec::SeparateResult run = runProgram(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.what;
        EXPECT_EQ(run.output, "") << c.what;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.what << ":\n" << run.errors;
        // The usage text follows the error in each of these cases, whether Boost found the mistake
        // or the program's own check for a missing effect did.
        EXPECT_NE(run.errors.find("Usage: "), std::string::npos) << c.what;
    }
}

} // namespace

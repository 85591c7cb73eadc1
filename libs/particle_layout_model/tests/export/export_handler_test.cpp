#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/export/export_handler.h"
#include "particle_layout_model/export/export_output.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "particle_layout_model/testing/test_text_export_handler.h"
#include "utils/scope/scope_guard.h"
#include "utils/testing/fifo_guard.h"

#include <boost/filesystem/operations.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <sys/resource.h>

using namespace Plm;
using PlmTest::TempDir;
using PlmTest::TestTextExportHandler;
using PlmTest::readFile;
using PlmTest::writeFile;
namespace fs = boost::filesystem;

namespace {

std::vector<uint8_t> text(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

class ExportHandlerTest : public ::testing::Test {
protected:
    ExportHandlerTest()
    {
        PlmTest::registerTestTextExporter();
        project = Project::create(dir / "p.cvproj");
        handler = dynamic_cast<TestTextExportHandler*>(project->exportHandlers().at(TestTextExportHandler::Id).get());
        handler->settings()->setEnabled(true);
    }

    std::shared_ptr<ProjectResourceHandler> effect(const std::string& name, const fs::path& folder = {})
    {
        fs::create_directories(dir / "particles" / folder);
        project->rescan();
        return project->createSystemResource(name, dir / "particles" / folder);
    }

    std::string header(const ProjectResourceHandler& resource) const
    {
        return "// " + boost::uuids::to_string(resource.exportRevision()) + " TEST 1.1\n\n";
    }

    TempDir dir;
    std::unique_ptr<Project> project;
    TestTextExportHandler* handler = nullptr;
};

} // namespace

TEST_F(ExportHandlerTest, NamesComeFromThePathBelowTheResourcesFolder)
{
    auto fire = effect("Fire Blast", "Effects");
    auto dotted = effect("a.b");
    auto dashed = effect("fire-2");
    EXPECT_EQ(handler->className(*fire), "Effects_Fire_Blast");
    EXPECT_EQ(handler->className(*dashed), "fire_2");
    EXPECT_EQ(handler->exportedFileName(*fire), "Effects/Fire Blast.txt");
    EXPECT_EQ(handler->exportedFileName(*dotted), "a.b.txt");
    EXPECT_EQ(handler->exportFilePathForResource(*dotted), dir / "export_test" / "a.b.txt");
}

TEST_F(ExportHandlerTest, ExportWritesTheHeaderAndMakesTheRecordCurrent)
{
    auto fx = effect("fx", "deep/er");
    EXPECT_TRUE(handler->isExportOutdated(*fx));
    ASSERT_TRUE(project->outdatedExporters(*fx));
    EXPECT_EQ(*project->outdatedExporters(*fx), std::vector<std::string>{TestTextExportHandler::Id});

    EXPECT_EQ(handler->exportSystem(*fx, text("")), "");
    const fs::path file = dir / "export_test" / "deep" / "er" / "fx.txt";
    EXPECT_EQ(readFile(file), header(*fx));
    EXPECT_FALSE(handler->isExportOutdated(*fx));
    EXPECT_FALSE(project->outdatedExporters(*fx));

    // A change makes it stale; the next export, right away, is read again.
    fx->resource()->asSystemResource()->system().setFpsOverride(30.0f);
    EXPECT_TRUE(handler->isExportOutdated(*fx));
    EXPECT_EQ(project->collectOutdatedExports().size(), 1u);
    EXPECT_EQ(handler->exportSystem(*fx, text("body\n")), "");
    EXPECT_EQ(readFile(file), header(*fx) + "body\n");
    EXPECT_FALSE(handler->isExportOutdated(*fx));

    // Deleting the file makes it stale at the next refresh.
    fs::remove(file);
    project->refreshExportStates();
    EXPECT_TRUE(handler->isExportOutdated(*fx));
}

TEST_F(ExportHandlerTest, HeadersDecideWhetherAnExportIsStale)
{
    auto fx = effect("fx");
    const std::string revision = boost::uuids::to_string(fx->exportRevision());
    const fs::path file = dir / "export_test" / "fx.txt";
    struct Case {
        std::string firstLine;
        bool outdated;
    };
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
        fs::remove(file);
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
        EXPECT_EQ(fifo.readerOpens(), 0);
    }
}

TEST_F(ExportHandlerTest, CleaningDeletesOnlyUnclaimedExportFilesOfTheExtension)
{
    auto a = effect("A");
    auto b = effect("B", "sub");
    const fs::path out = dir / "export_test";
    const std::string stale = "// 0c6a9d34-5b1e-4a7f-9a51-2f4d8e6b7c10 TEST 1.1\r\n\nold";
    for (const char* name : {"A.txt", "sub/B.txt", "sub/C.txt", "D.TXT", "E.js", "F.txt"}) {
        writeFile(out / name, stale);
    }
    // A user's own files beside the exports: no header, another exporter's, a header not first.
    writeFile(out / "notes.txt", "my notes");
    writeFile(out / "sub" / "other.txt", "// 0c6a9d34-5b1e-4a7f-9a51-2f4d8e6b7c10 JS 1.0\n\nx");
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
    fs::remove_all(out);
    EXPECT_EQ(handler->cleanExportDirectory(), 0u);
    writeFile(out, "not a folder");
    EXPECT_THROW(handler->cleanExportDirectory(), fs::filesystem_error);
}

TEST_F(ExportHandlerTest, FailedWritesAreReported)
{
    auto fx = effect("fx");
    // The export folder is a file.
    writeFile(dir / "export_test", "in the way");
    EXPECT_EQ(handler->exportSystem(*fx, text("x")),
              "Cannot create directory \"" + (dir / "export_test").string() + "\"");
    fs::remove(dir / "export_test");

    // An export written before; then the effect changes and the disk fills up while the new
    // export is written.
    const fs::path file = dir / "export_test" / "fx.txt";
    ASSERT_EQ(handler->exportSystem(*fx, text("old export\n")), "");
    const std::string before = readFile(file);
    fx->touch(true);
    project->refreshExportStates();
    ASSERT_TRUE(handler->isExportOutdated(*fx));
    std::string log;
    {
        void (*previousHandler)(int) = SIG_DFL;
        const auto ignored = utils::scoped([&] { previousHandler = std::signal(SIGXFSZ, SIG_IGN); },
                                           [&] { std::signal(SIGXFSZ, previousHandler); });
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        limit.rlim_cur = 128;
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
    writeFile(dir / "run.sh", "echo \"$@\" > args.txt\necho to-err >&2\nexit ${CODE:-0}\n");
    EXPECT_EQ(runPostExportCommand("", effectFile, root, dir.path()), "");
    EXPECT_EQ(runPostExportCommand("sh run.sh %EFFECT% %effect% %EFFECT% %EXPORT_ROOT%", effectFile, root, dir.path()),
              "");
    EXPECT_EQ(readFile(dir / "args.txt"),
              effectFile.string() + " %effect% " + effectFile.string() + " " + root.string() + "\n");

    EXPECT_EQ(runPostExportCommand("sh -c \"echo out; echo err >&2; exit 3\"", effectFile, root, dir.path()),
              "Error while executing post-export script command \"sh -c \"echo out; echo err >&2; exit 3\"\". "
              "Exit status: 3. Output:\nout\nerr\n");
    const std::string missing = runPostExportCommand("no-such-program-here x", effectFile, root, dir.path());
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
    fs::create_directory_symlink(dir / "etc", source / "link");
    writeFile(source / "out" / "c.png", "C");
    fs::create_directories(dest);
    fs::create_directories(dir / "assets");
    fs::create_directory_symlink(dir / "assets", dest / "out");
    // What is not a regular file is refused, and the textures after it are copied still.
    UtilsTesting::FifoGuard fifo(source / "pipe.png");
    fs::create_symlink(source / "pipe.png", source / "pipe-link.png");
    const std::set<fs::path> textures{"a.png",         "sub/b.png", "missing.png", "../secret.png", dir / "secret.png",
                                      "link/hostname", "out/c.png", "pipe.png",    "pipe-link.png", "sub"};
    const std::string log = copyExportTextures(textures, source, dest);
    EXPECT_EQ(readFile(dest / "a.png"), "A");
    EXPECT_EQ(readFile(dest / "sub" / "b.png"), "B");
    // Nothing but the two textures was written.
    unsigned written = 0;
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
    EXPECT_NE(log.find("Cannot copy texture \"sub\" to \"" + (dest / "sub").string() + "\": Is a directory\n"),
              std::string::npos)
        << log;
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
    ASSERT_TRUE(fx->saveAndRemoveAutosave());
    project->settings().setAutoRefresh(false);
    ASSERT_TRUE(project->save());
    project.reset();

    project = Project::open(dir / "p.cvproj");
    ASSERT_TRUE(project);
    EXPECT_FALSE(project->settings().autoRefresh());
    handler = dynamic_cast<TestTextExportHandler*>(project->exportHandlers().at(TestTextExportHandler::Id).get());
    ASSERT_EQ(project->handlers().size(), 2u);
    auto reopened = project->findHandler(dir / "particles" / "fire" / "fx.cved");
    ASSERT_TRUE(reopened && reopened->ensureLoaded());
    EXPECT_EQ(reopened->resource()->asSystemResource()->comments(), "kept");

    // Changed outside: a new file and a deleted one.
    fs::copy_file(dir / "particles" / "smoke.cved", dir / "particles" / "fire" / "copy.cved");
    fs::remove(dir / "particles" / "smoke.cved");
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
    EXPECT_EQ(readFile(dir / "export_test" / "copied.txt"), header(*reopened) + "data");
    EXPECT_FALSE(handler->isExportOutdated(*reopened));
}

namespace {

// A supervisor that answers as the test says, records what it was asked and runs the long work
// on a thread of its own.
class TestSupervisor : public ExportSupervisor {
public:
    bool approvesFolder(const fs::path& folder) override
    {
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
        std::thread thread([&] { work(LongWork{nullptr, [this](const std::string& text) { told.push_back(text); }}); });
        thread.join();
    }

    bool folders = false;
    bool replacing = false;
    std::vector<fs::path> askedFolders;
    std::vector<fs::path> askedFiles;
    std::vector<std::string> told;
    int works = 0;
};

} // namespace

// A received project names folders beside its own for its exports and textures: nothing is written
// there until the user confirms the folder, and a file there that is no earlier export is replaced
// only when the user allows it.
TEST(ExportOutsideTheProject, IsWrittenOnlyOnceConfirmedAndReplacesOnlyWhatItWrote)
{
    PlmTest::registerTestTextExporter();
    TempDir dir;
    const fs::path home = dir / "home";
    fs::create_directories(home / "proj" / "particles");
    std::unique_ptr<Project> project = Project::create(home / "proj" / "p.cvproj");
    ASSERT_TRUE(project);
    auto* handler = dynamic_cast<TestTextExportHandler*>(project->exportHandlers().at(TestTextExportHandler::Id).get());
    CommonFileExportSettings& settings = *handler->settings();
    settings.setEnabled(true);
    settings.setExportPath("../victim");
    settings.setTexturesEnabled(true);
    settings.setTexturesDir("../victim_home");
    project->rescan();
    auto fx = project->createSystemResource("fx", home / "proj" / "particles");
    ASSERT_TRUE(fx);
    ASSERT_EQ(fx->externals().textures, (std::set<fs::path>{"default.png"}));
    writeFile(project->settings().texturesDir() / "default.png", "DEFAULT");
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
    setExportSupervisor(*project, &supervisor);
    // Declined: asked for each folder, nothing written.
    EXPECT_NE(handler->exportSystem(*fx, text("data")), "");
    EXPECT_EQ(supervisor.askedFolders, (std::vector<fs::path>{home / "victim", home / "victim_home"}));
    EXPECT_FALSE(fs::exists(home / "victim"));
    EXPECT_EQ(readFile(home / "victim_home" / "default.png"), "USER");

    // Confirmed: the export is written; the user's file of the texture's name is kept unless the
    // user lets it go, and the copy runs as long work.
    supervisor.folders = true;
    const std::string kept = handler->exportSystem(*fx, text("data"));
    EXPECT_EQ(readFile(exportFile), header(*fx) + "data");
    EXPECT_EQ(kept, "Kept \"" + (home / "victim_home" / "default.png").string()
                        + "\": the file there is no earlier export of this texture, and replacing it was not "
                          "confirmed\n");
    EXPECT_EQ(readFile(home / "victim_home" / "default.png"), "USER");
    EXPECT_EQ(supervisor.askedFiles, (std::vector<fs::path>{home / "victim_home" / "default.png"}));
    EXPECT_EQ(supervisor.works, 1);
    supervisor.replacing = true;
    EXPECT_EQ(handler->exportSystem(*fx, text("data")), "");
    EXPECT_EQ(readFile(home / "victim_home" / "default.png"), "DEFAULT");
    EXPECT_EQ(supervisor.askedFiles.size(), 2u);
    // The earlier export and the texture with the same bytes are replaced without a question.
    supervisor.replacing = false;
    EXPECT_EQ(handler->exportSystem(*fx, text("more")), "");
    EXPECT_EQ(readFile(exportFile), header(*fx) + "more");
    EXPECT_EQ(supervisor.askedFiles.size(), 2u);

    // A file of the user's under the export's name is no earlier export.
    writeFile(exportFile, "the user's own notes");
    EXPECT_EQ(handler->exportSystem(*fx, text("data")),
              "Kept \"" + exportFile.string()
                  + "\": the file there is no earlier export of this effect, and replacing it was not confirmed\n");
    EXPECT_EQ(readFile(exportFile), "the user's own notes");
    EXPECT_EQ(supervisor.askedFiles.back(), exportFile);
    supervisor.replacing = true;
    EXPECT_EQ(handler->exportSystem(*fx, text("data")), "");
    EXPECT_EQ(readFile(exportFile), header(*fx) + "data");
    setExportSupervisor(*project, nullptr);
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
    EXPECT_EQ(log, "Refused to copy texture \".git/config\": a name that starts with a dot is not written\n"
                   "Refused to copy texture \".profile_like\": a name that starts with a dot is not written\n");
    EXPECT_FALSE(fs::exists(dest / ".profile_like"));
    EXPECT_FALSE(fs::exists(dest / ".git"));
    EXPECT_EQ(readFile(dest / "ok.png"), "OK");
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
    writeFile(dir / "args.sh", "printf '%s\\n' \"$@\" > args.txt\n");
    for (const std::string name : {"a b'c", "a \"b\" c", "%EXPORT_ROOT%"}) {
        const fs::path effectFile = dir / "out" / (name + ".txt");
        const fs::path root = dir / "out root";
        EXPECT_EQ(runPostExportCommand("sh args.sh %EFFECT% \"x %EXPORT_ROOT%\"", effectFile, root, dir.path()), "");
        EXPECT_EQ(readFile(dir / "args.txt"), effectFile.string() + "\nx " + root.string() + "\n") << name;
    }

    PostExportLimits limits;
    limits.timeoutMs = 200;
    EXPECT_EQ(runPostExportCommand("sleep 1000", dir / "fx.txt", dir.path(), dir.path(), limits),
              "The post-export command \"sleep 1000\" did not end within 0.2 s and was stopped. Output:\n");
    limits = {};
    limits.maxOutputBytes = 1000;
    std::string ys;
    for (int i = 0; i < 500; ++i) {
        ys += "y\n";
    }
    EXPECT_EQ(runPostExportCommand("yes", dir / "fx.txt", dir.path(), dir.path(), limits),
              "The post-export command \"yes\" wrote more than 1000 bytes and was stopped; its output is cut. "
              "Output:\n" + ys);
    const std::atomic<bool> stop{true};
    EXPECT_EQ(runPostExportCommand("sleep 1000", dir / "fx.txt", dir.path(), dir.path(), {}, LongWork{&stop, {}}),
              "The post-export command \"sleep 1000\" was stopped.\n");
}

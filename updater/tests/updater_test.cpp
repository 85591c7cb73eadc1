#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

extern char** environ;

namespace {

const std::string EditorName = "corvane_editor";
const std::string RolledBack = "[*] Rolling back...\n[*] Rollback complete \xE2\x80\x94 previous version restored\n";

// ----- archives -----

struct Entry {
    enum class Kind { File, Dir, Symlink, Hardlink };
    std::string path;
    std::string data; // file content, or the link target
    Kind kind = Kind::File;
    int mode = 0644;
};

Entry fileEntry(std::string path, std::string data, int mode = 0644)
{
    return {std::move(path), std::move(data), Entry::Kind::File, mode};
}
Entry linkEntry(std::string path, std::string target)
{
    return {std::move(path), std::move(target), Entry::Kind::Symlink, 0777};
}

void writeArchive(const std::string& path, const std::vector<Entry>& entries, bool tar = false)
{
    archive* a = archive_write_new();
    if (tar) {
        archive_write_set_format_pax_restricted(a);
    } else {
        archive_write_set_format_zip(a);
    }
    archive_write_open_filename(a, path.c_str());
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
        switch (e.kind) {
        case Entry::Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
            break;
        case Entry::Kind::Dir: archive_entry_set_filetype(entry, AE_IFDIR); break;
        case Entry::Kind::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.data.c_str());
            break;
        case Entry::Kind::Hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.data.c_str());
            break;
        }
        archive_write_header(a, entry);
        if (e.kind == Entry::Kind::File) {
            archive_write_data(a, e.data.data(), e.data.size());
        }
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// ----- files -----

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every entry below the folder: relative path -> content ("dir", "-> target" for links).
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    if (!fs::exists(fs::symlink_status(root))) {
        return tree;
    }
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(root).string();
        if (it->is_symlink()) {
            tree[rel] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            tree[rel] = "dir";
        } else {
            tree[rel] = readText(it->path());
        }
    }
    return tree;
}

// The stand-in editor reports its folder and argument count through a named pipe.
std::string editorScript(const fs::path& report)
{
    return "#!/bin/sh\nprintf '%s\\n%s\\n' \"$PWD\" \"$#\" > '" + report.string() + "'\n";
}

// What one writer of the pipe wrote; a safety limit keeps a missing writer from hanging the test.
std::string readFifo(const fs::path& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    std::string data;
    bool writerSeen = false;
    while (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) {
            break;
        }
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            data.append(buffer, static_cast<size_t>(n));
            writerSeen = true;
        } else if (n == 0 && writerSeen) {
            break;
        }
    }
    if (fd >= 0) {
        close(fd);
    }
    return data;
}

// ----- processes -----

class Process {
public:
    // Starts the program with standard output and error on one pipe; `asUser` runs it as that user.
    Process(const std::vector<std::string>& args, std::optional<uid_t> asUser = {})
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_RDONLY);
            dup2(null, STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);
            if (asUser && (setgroups(0, nullptr) != 0 || setgid(*asUser) != 0 || setuid(*asUser) != 0)) {
                _exit(126);
            }
            std::vector<char*> argv;
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            execve(argv[0], argv.data(), environ);
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
    }
    ~Process()
    {
        if (pid_ > 0 && exitCode_ < 0) {
            finish();
        }
        if (out_ >= 0) {
            close(out_);
        }
    }

    // Reads until the text has appeared (or the output ends); returns whether it did.
    bool readUntil(const std::string& text)
    {
        while (output_.find(text) == std::string::npos) {
            if (!readSome()) {
                return false;
            }
        }
        return true;
    }
    int finish()
    {
        while (readSome()) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitCode_;
    }
    const std::string& output() const { return output_; }

private:
    bool readSome()
    {
        char buffer[4096];
        const ssize_t n = read(out_, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        output_.append(buffer, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int exitCode_ = -1;
    std::string output_;
};

struct Outcome {
    int exitCode;
    std::string output;
};

Outcome runProgram(std::vector<std::string> args, std::optional<uid_t> asUser = {}, std::string program = UPDATER_PROGRAM)
{
    args.insert(args.begin(), program);
    Process p(args, asUser);
    const int code = p.finish();
    return {code, p.output()};
}

// ----- fixture -----

class UpdaterTest : public ::testing::Test {
protected:
    UpdaterTest()
    {
        char pattern[] = "/tmp/updater_test_XXXXXX";
        root = mkdtemp(pattern);
        install = root / "Corvane \xC3\x8B" "ditor";
        backup = root / "Corvane \xC3\x8B" "ditor_backup";
        archive = root / "update_1.4.12_linux.zip";
        report = root / "launched";
        mkfifo(report.c_str(), 0666);
        writeText(install / EditorName, "old editor");
        writeText(install / "lib/data.txt", "old data");
        fs::create_symlink("lib/data.txt", install / "data-link");
        oldTree = snapshot(install);
    }
    ~UpdaterTest() override
    {
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             ++it) {
            if (it->is_directory() && !it->is_symlink()) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
            }
        }
        fs::remove_all(root, ec);
    }

    Outcome update(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {"--pid", "0", "--archive", archive.string(), "--install-dir", install.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return runProgram(args);
    }

    // Nothing but the installation and the archive lies in the temporary root.
    std::vector<std::string> rootEntries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root, install, backup, archive, report;
    std::map<std::string, std::string> oldTree;
};

} // namespace

TEST_F(UpdaterTest, RefusesBadCommandLinesBeforeTouchingAnything)
{
    const std::string usage = "Usage: updater --pid <PID> --archive <zip_path> --install-dir <dir>";
    const std::string invalidPid = "Invalid PID argument";
    const std::string dir = install.string();
    const std::string zip = archive.string();
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{}, usage},
        {{"--pid", "0", "--archive", zip}, usage},
        {{"--install-dir", dir, "--pid", "0"}, usage},
        {{"--install-dir", dir, "--archive"}, usage},
        {{"--archive", "", "--install-dir", dir}, usage},
        {{"--archive", zip, "--install-dir", "/"}, usage},
        {{"--pid", "12x", "--archive", zip, "--install-dir", dir}, invalidPid},
        {{"--pid", "-5", "--archive", zip, "--install-dir", dir}, invalidPid},
        {{"--pid", "+5", "--archive", zip, "--install-dir", dir}, invalidPid},
        {{"--pid", "99999999999", "--archive", zip, "--install-dir", dir}, invalidPid},
        {{"--archive", zip, "--install-dir", dir, "--pid", " 7 "}, invalidPid},
    };
    for (const auto& c : cases) {
        const Outcome run = runProgram(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "[ERROR] " + c.error + "\n\nUpdate failed.\n") << testing::PrintToString(c.args);
    }
    EXPECT_EQ(snapshot(install), oldTree);
}

TEST_F(UpdaterTest, InstallsAnArchiveHeldInOneTopFolderAndStartsTheNewEditor)
{
    writeArchive(archive.string(), {
                                       fileEntry("Corvane-1.4.12/" + EditorName, editorScript(report), 0755),
                                       fileEntry("Corvane-1.4.12/lib/data.txt", "new data"),
                                       linkEntry("Corvane-1.4.12/data-link", "lib/data.txt"),
                                       // An entry named like the top folder takes that folder's place.
                                       fileEntry("Corvane-1.4.12/Corvane-1.4.12", "same name"),
                                   });
    // Options in any order; a trailing separator of the folder does not move the backup into it.
    const Outcome run = runProgram({"--install-dir", install.string() + "/", "--archive", archive.string(), "--pid", "0"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "Corvane Editor Updater\n================================\n\n"
                          "[*] Creating backup of current installation...\n"
                          "[*] Extracting update...\n"
                          "  4 items extracted\n"
                          "[*] Extraction complete\n"
                          "[*] Relocating files from nested directory...\n"
                          "[*] Launching updated editor...\n"
                          "\n[OK] Update complete!\n");
    EXPECT_EQ(readFifo(report), install.string() + "\n0\n");

    const std::map<std::string, std::string> newTree = {
        {EditorName, editorScript(report)},
        {"lib", "dir"},
        {"lib/data.txt", "new data"},
        {"data-link", "-> lib/data.txt"},
        {"Corvane-1.4.12", "same name"},
    };
    EXPECT_EQ(snapshot(install), newTree);
    EXPECT_EQ(snapshot(backup), oldTree);
    EXPECT_EQ(fs::status(install / EditorName).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
}

TEST_F(UpdaterTest, ReplacesTheBackupOfAnEarlierUpdate)
{
    writeText(backup / "stale.txt", "from an earlier update");
    writeArchive(archive.string(), {fileEntry(EditorName, editorScript(report), 0755)});
    const Outcome run = update();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("[*] Removing old backup...\n[*] Creating backup"), std::string::npos);
    EXPECT_EQ(run.output.find("Relocating"), std::string::npos);
    EXPECT_EQ(readFifo(report), install.string() + "\n0\n");
    EXPECT_EQ(snapshot(backup), oldTree);
}

TEST_F(UpdaterTest, EveryFailureAfterTheBackupRestoresTheOldInstallation)
{
    const std::string editor = editorScript(report);
    const std::string outside = (root / "outside.txt").string();
    const struct {
        const char* name;
        std::vector<Entry> entries;
        std::string error;
        bool tar = false;
    } cases[] = {
        {"no editor", {fileEntry("readme.txt", "text")}, EditorName + " not found after extraction"},
        {"editor two levels down", {fileEntry("a/b/" + EditorName, editor, 0755)}, EditorName + " not found after extraction"},
        {"editor not a program", {fileEntry(EditorName, editor, 0644)}, "Failed to launch new editor: Permission denied"},
        {"parent folder", {fileEntry(EditorName, editor, 0755), fileEntry("../outside.txt", "x")}, "unsafe entry"},
        {"inner parent folder", {fileEntry("lib/../../outside.txt", "x")}, "unsafe entry"},
        {"absolute path", {fileEntry(outside, "x")}, "unsafe entry"},
        {"link out of the folder", {linkEntry("up", "../.."), fileEntry(EditorName, editor, 0755)}, "unsafe link"},
        {"absolute link", {linkEntry("etc", "/etc")}, "unsafe link"},
        {"writing through a link", {linkEntry("lib/up", ".."), fileEntry("lib/up/outside.txt", "x")}, "ZIP extraction failed"},
        {"hard link out of the folder", {{"h", "../outside.txt", Entry::Kind::Hardlink}}, "unsafe link", true},
    };
    for (const auto& c : cases) {
        writeArchive(archive.string(), c.entries, c.tar);
        const Outcome run = update();
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_NE(run.output.find("[ERROR] "), std::string::npos) << c.name;
        EXPECT_NE(run.output.find(c.error), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(RolledBack + "\nUpdate failed.\n"), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_EQ(snapshot(install), oldTree) << c.name;
        EXPECT_EQ(rootEntries(), std::vector<std::string>({install.filename().string(), report.filename().string(),
                                                           archive.filename().string()}))
            << c.name;
    }
}

TEST_F(UpdaterTest, AnArchiveThatCannotBeReadRestoresTheOldInstallation)
{
    const struct {
        const char* name;
        std::optional<std::string> content;
    } cases[] = {{"missing", std::nullopt}, {"not an archive", std::string(1000, 'x')}, {"empty", std::string()}};
    for (const auto& c : cases) {
        fs::remove(archive);
        if (c.content) {
            writeText(archive, *c.content);
        }
        const Outcome run = update();
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_NE(run.output.find("[ERROR] "), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(RolledBack), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_EQ(snapshot(install), oldTree) << c.name;
        EXPECT_FALSE(fs::exists(backup)) << c.name;
    }
}

TEST_F(UpdaterTest, WaitsForTheEditorToExit)
{
    writeArchive(archive.string(), {fileEntry(EditorName, editorScript(report), 0755)});

    // The running editor: a program that ends when its input closes.
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    pid_t editor = 0;
    char cat[] = "/bin/cat";
    char* const argv[] = {cat, nullptr};
    ASSERT_EQ(posix_spawn(&editor, cat, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);

    Process updater({UPDATER_PROGRAM, "--pid", std::to_string(editor), "--archive", archive.string(), "--install-dir",
                     install.string()});
    ASSERT_TRUE(updater.readUntil("[*] Waiting for editor to close...\n"));
    EXPECT_EQ(snapshot(install), oldTree); // nothing moves while the editor runs
    close(input[1]);
    EXPECT_EQ(updater.finish(), 0);
    EXPECT_NE(updater.output().find("[*] Waiting for editor to close...\n[*] Editor closed\n[*] Creating backup"),
              std::string::npos)
        << updater.output();
    EXPECT_EQ(readFifo(report), install.string() + "\n0\n");
    waitpid(editor, nullptr, 0);
}

TEST_F(UpdaterTest, GoesOnWhenTheEditorHasAlreadyExited)
{
    writeArchive(archive.string(), {fileEntry(EditorName, editorScript(report), 0755)});
    pid_t gone = 0;
    char t[] = "/bin/true";
    char* const argv[] = {t, nullptr};
    ASSERT_EQ(posix_spawn(&gone, t, nullptr, nullptr, argv, environ), 0);
    waitpid(gone, nullptr, 0);

    const Outcome run = runProgram({"--archive", archive.string(), "--pid", std::to_string(gone), "--install-dir",
                                install.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\n[*] Editor already exited\n[*] Creating backup"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Waiting"), std::string::npos);
    EXPECT_EQ(readFifo(report), install.string() + "\n0\n");
}

TEST_F(UpdaterTest, ARollbackThatFailsSaysWhereThePreviousVersionIs)
{
    // A folder that its owner cannot empty keeps the failed installation from being removed. The
    // updater runs as an unprivileged user, for whom permissions hold.
    const uid_t nobody = 65534;
    const bool privileged = geteuid() == 0;
    const std::string program = (root / "updater").string();
    fs::copy_file(UPDATER_PROGRAM, program);
    writeArchive(archive.string(), {{"locked", "", Entry::Kind::Dir, 0555}, fileEntry("locked/file", "x")});
    if (privileged) {
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            lchown(e.path().c_str(), nobody, nobody);
        }
        lchown(root.c_str(), nobody, nobody);
    }
    const Outcome run = runProgram({"--pid", "0", "--archive", archive.string(), "--install-dir", install.string()},
                               privileged ? std::optional<uid_t>(nobody) : std::nullopt, program);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("[ERROR] " + EditorName + " not found after extraction\n[*] Rolling back...\n"
                              "[ERROR] Rollback failed; the previous version is in " + backup.string() + "\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(snapshot(backup), oldTree);
}

/*
 * Runs the built updater as a child process on temporary installations and judges it by its exit
 * code, its output and the files it leaves. The fixture lays out an old installation and records
 * it as oldTree; a test then writes an archive with libarchive, starts the updater through
 * runProgram or Process, and compares snapshots of the installation and its backup with that
 * record. The editor in the archives is a shell script that answers through a named pipe, which
 * shows that it was started and in which folder.
 */
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mount.h>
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

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string EditorName = "corvane_editor";
// The three escaped bytes are one dash in UTF-8. The text is compared byte by byte with what the
// updater prints, so both lines have to follow each other directly.
const std::string RolledBack = "[*] Rolling back...\n[*] Rollback complete \xE2\x80\x94 previous version restored\n";

// ----- archives -----

struct Entry {
    enum class Kind { File, Dir, Symlink, Hardlink };
    // Written to the archive exactly as given, so names such as "../outside.txt" or an absolute
    // path reach the updater unchanged.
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

enum class Format { Zip, StoredZip, Tar };

// Writes the entries in the order given. That order is part of several tests, where a link is
// harmless or not depending on which entries came before it. Parent folders get no entry of their
// own unless the list names them.
void writeArchive(const std::string& path, const std::vector<Entry>& entries, Format format = Format::Zip)
{
    archive* a = archive_write_new();
    if (format == Format::Tar) {
        archive_write_set_format_pax_restricted(a);
    } else {
        archive_write_set_format_zip(a);
    }
    if (format == Format::StoredZip) {
        // Stored data lies in the file byte for byte, so a test can find an entry's content,
        // change it or cut the archive inside it. Deflated data would not show the text searched
        // for.
        archive_write_set_format_option(a, "zip", "compression", "store");
    }
    archive_write_open_filename(a, path.c_str());
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
        switch (e.kind) {
        case Entry::Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The size is part of the header, so it has to be set before archive_write_header; the
            // data follows only afterwards.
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
        // Folders and links are complete with their header. For links, `data` holds the target,
        // which must not be written as content.
        if (e.kind == Entry::Kind::File) {
            archive_write_data(a, e.data.data(), e.data.size());
        }
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// Writes the 32-bit little-endian value at the offset.
void put32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        // The lowest byte goes first: 0x01020304 is stored as 04 03 02 01. The four bytes must
        // already exist, since the string is not extended.
        bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
}

uint32_t get32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    // Starts at the highest byte, the last of the four, and shifts it up as the lower ones follow.
    // The cast to an unsigned byte keeps a char of 0x80 or more from being sign-extended into the
    // bits above it.
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    }
    return value;
}

// Makes every header of the named entry of a ZIP archive (local header, data descriptor, central
// directory) declare `declared` bytes of data where they say `actual`.
void declareSize(std::string& bytes, const std::string& name, uint32_t actual, uint32_t declared)
{
    // The name occurs in the local header and again in the central directory. The fixed part
    // before it is 30 bytes long in the first and 46 in the second, so the signature is looked for
    // that far back; other occurrences of the name are passed over.
    for (size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1)) {
        if (at >= 30 && bytes.compare(at - 30, 4, "PK\3\4") == 0) {
            // The uncompressed size lies 22 bytes into a local header and 24 bytes into a central
            // directory record.
            put32(bytes, at - 30 + 22, declared);
            const size_t descriptor = bytes.find("PK\7\x08", at);
            // In the descriptor the uncompressed size follows the signature, the checksum and the
            // compressed size, 4 bytes each, hence offset 12. Comparing it with `actual` keeps the
            // descriptor of an entry with another size from being changed.
            if (descriptor != std::string::npos && get32(bytes, descriptor + 12) == actual) {
                put32(bytes, descriptor + 12, declared);
            }
        } else if (at >= 46 && bytes.compare(at - 46, 4, "PK\1\2") == 0) {
            put32(bytes, at - 46 + 24, declared);
        }
    }
}

// ----- files -----
// The tests' writes of their fixtures, which the updater's tests make themselves: they share no
// code with the editor's.

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // Replaces earlier content. The stream is a temporary, so it is flushed and closed at the end
    // of this statement and the file is complete when the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

void makeFolders(const fs::path& path)
{
    fs::create_directories(path);
}

void makeLink(const fs::path& target, const fs::path& link)
{
    fs::create_symlink(target, link);
}

void copyFile(const fs::path& from, const fs::path& to)
{
    fs::copy_file(from, to);
}

void removeFile(const fs::path& path)
{
    fs::remove(path);
}

void setPermissions(const fs::path& path, fs::perms permissions)
{
    fs::permissions(path, permissions);
}

// A FIFO nobody writes to yet.
void makeFifo(const fs::path& path)
{
    mkfifo(path.c_str(), 0666);
}

// The folder and all in it, links themselves, owned by the user.
void giveTree(const fs::path& root, uid_t owner)
{
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // lchown changes a link itself; chown would follow it and change the owner of its target.
        // The user's number serves as the group's number too.
        lchown(e.path().c_str(), owner, owner);
    }
    lchown(root.c_str(), owner, owner);
}

// A new folder from the pattern ("/tmp/name_XXXXXX").
fs::path makeTemporaryFolder(std::string pattern)
{
    // mkdtemp replaces the X characters in the buffer it is given, which is why the pattern is
    // taken by value.
    return mkdtemp(pattern.data());
}

// The folder and all in it, the folders its owner cannot enter or empty included.
void removeTree(const fs::path& root)
{
    std::error_code ec;
    // The root comes first, because without these rights it could not be opened for the walk
    // below.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
        // is_directory follows links, so without the second check a link to a folder would change
        // the permissions of its target, possibly outside the tree. The iterator enters a folder
        // only on the next increment, so the rights added here come in time for it.
        if (it->is_directory() && !it->is_symlink()) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::remove_all(root, ec);
}

std::string readText(const fs::path& path)
{
    // A file that cannot be opened reads as empty text, not as an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every entry below the folder: relative path -> content ("dir", "-> target" for links).
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    // A missing folder gives an empty map, where the iterator would throw. A comparison with
    // oldTree then fails as an ordinary expectation.
    if (!fs::exists(fs::symlink_status(root))) {
        return tree;
    }
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(root).string();
        // Links are tested first, because is_directory would follow them and record a link to a
        // folder as "dir".
        if (it->is_symlink()) {
            tree[rel] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            tree[rel] = "dir";
        } else {
            // Whatever is neither link nor folder is read as a file. A named pipe without a writer
            // would block here, so the fixture keeps its pipe beside the installation and not in
            // it.
            tree[rel] = readText(it->path());
        }
    }
    return tree;
}

// The stand-in editor reports its folder and argument count through a named pipe.
std::string editorScript(const fs::path& report)
{
    // Started in /tmp/x without arguments, the script writes "/tmp/x", a line break, "0" and
    // another line break. Opening the pipe for writing waits for a reader, so the script stays
    // alive until the test calls readFifo.
    return "#!/bin/sh\nprintf '%s\\n%s\\n' \"$PWD\" \"$#\" > '" + report.string() + "'\n";
}

// What one writer of the pipe wrote; a safety limit keeps a missing writer from hanging the test.
std::string readFifo(const fs::path& path)
{
    // Without O_NONBLOCK the open itself would wait for a writer, and the time limit of the poll
    // below would never come into play.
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

// What the child process is given besides its arguments.
struct ChildSetup {
    // Runs the program as that user.
    std::optional<uid_t> asUser;
    // Writes to files fail once this many bytes have been written, as on a disk that fills up.
    std::optional<long long> diskBytes;
};

// One child process and the output collected from it so far. The constructor starts it, readUntil
// follows the output while the child runs, and finish reads the rest and reaps the child. finish
// is to be called once, since the process id is used up by then; the destructor calls it only if
// no exit code has been stored.
class Process {
public:
    // Starts the program with standard output and error on one pipe.
    Process(const std::vector<std::string>& args, const ChildSetup& setup = {})
    {
        int out[2];
        // O_CLOEXEC closes both original ends when the program starts. Only the copies made by
        // dup2 on its standard output and error stay open, so the pipe ends together with them.
        if (pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_RDONLY);
            dup2(null, STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);
            // These variables are set after the fork and so change only the child's environment,
            // which execve passes on through environ. The preloaded library reads its byte limit
            // from there.
            if (setup.diskBytes) {
                setenv("LD_PRELOAD", FULL_DISK_SHIM, 1);
                setenv("CORVANE_TEST_DISK_BYTES", std::to_string(*setup.diskBytes).c_str(), 1);
                // A sanitized build wants its runtime first among the preloaded libraries.
                const char* asan = getenv("ASAN_OPTIONS");
                // Options already in the variable are kept in front of the added one; with none
                // set, the value just begins with the colon.
                setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
            }
            const std::optional<uid_t> asUser = setup.asUser;
            // The groups and the group id have to be changed first: once setuid has given up
            // root's rights, the other two calls would fail. Exit code 126 tells such a failure
            // apart from 127, a program that could not be started.
            if (asUser && (setgroups(0, nullptr) != 0 || setgid(*asUser) != 0 || setuid(*asUser) != 0)) {
                _exit(126);
            }
            std::vector<char*> argv;
            for (const std::string& a : args) {
                // The pointers lead into the strings of `args`, which live on in the child until
                // execve replaces it.
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            // execve does not search PATH, so the first argument has to be the path of the
            // program.
            execve(argv[0], argv.data(), environ);
            _exit(127);
        }
        // As long as the parent held this end, reading would never reach the end of the output,
        // and finish would hang.
        close(out[1]);
        out_ = out[0];
    }
    ~Process()
    {
        // Reaps a child that finish was not called for, for instance when an assertion left the
        // test early. An exitCode_ below 0 means that it has not been reaped.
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
        // Searches all the output collected so far, so text that arrived earlier or was split
        // between two reads is found as well.
        while (output_.find(text) == std::string::npos) {
            if (!readSome()) {
                return false;
            }
        }
        return true;
    }
    int finish()
    {
        // The pipe is emptied before waiting: a child that has filled it blocks in write and would
        // never exit. The end comes only when no process has the pipe open, which works because
        // launchDetached moves the new editor's streams to /dev/null.
        while (readSome()) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        // A child ended by a signal gets 128 plus its number, as in a shell: signal 9 gives 137. A
        // crash therefore cannot pass for the expected exit code 1.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitCode_;
    }
    const std::string& output() const { return output_; }

private:
    bool readSome()
    {
        char buffer[4096];
        const ssize_t n = read(out_, buffer, sizeof buffer);
        // The end of the output and a failed read both stop the callers' loops.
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

Outcome runProgram(std::vector<std::string> args, const ChildSetup& setup = {}, std::string program = UPDATER_PROGRAM)
{
    // Puts the program in front, where Process expects the path to run; `args` holds only what
    // follows it. A test may name another program, such as a copy of the updater.
    args.insert(args.begin(), program);
    Process p(args, setup);
    const int code = p.finish();
    return {code, p.output()};
}

// ----- fixture -----

class UpdaterTest : public ::testing::Test {
protected:
    UpdaterTest()
    {
        root = makeTemporaryFolder("/tmp/updater_test_XXXXXX");
        // The space and the letter outside ASCII (C3 8B in UTF-8) make every test check that paths
        // survive unchanged. The literal is split because "d" is a hexadecimal digit and would
        // otherwise be taken as part of the escape \x8B.
        install = root / "Corvane \xC3\x8B" "ditor";
        backup = root / "Corvane \xC3\x8B" "ditor_backup";
        archive = root / "update_1.4.12_linux.zip";
        report = root / "launched";
        makeFifo(report);
        writeText(install / EditorName, "old editor");
        writeText(install / "lib/data.txt", "old data");
        makeLink("lib/data.txt", install / "data-link");
        // Has to come last, after the whole old installation has been written; anything added
        // later would show up as a difference in the tests.
        oldTree = snapshot(install);
    }
    ~UpdaterTest() override { removeTree(root); }

    Outcome update(const ChildSetup& setup = {})
    {
        // Process id 0 means that there is no editor to wait for.
        return runProgram({"--pid", "0", "--archive", archive.string(), "--install-dir", install.string()}, setup);
    }

    // Nothing but the installation and the archive lies in the temporary root.
    std::vector<std::string> rootEntries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root)) {
            names.push_back(e.path().filename().string());
        }
        // The directory iterator gives no particular order, so the names are sorted to be
        // comparable with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root, install, backup, archive, report;
    std::map<std::string, std::string> oldTree;
};

} // namespace

// Runs the updater with missing, empty and malformed options. A final "--archive" has no value and
// is ignored, so the archive counts as missing; "/" loses its slash and leaves an empty folder.
// For the process id " 7 " the leading space is accepted but the trailing one is not, and
// 99999999999 is above INT_MAX. No archive is ever written, because the updater has to stop before
// it would need one.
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
        // Compares the whole output, so that nothing else, such as the title of the updater, may
        // be printed before the error.
        EXPECT_EQ(run.output, "[ERROR] " + c.error + "\n\nUpdate failed.\n") << testing::PrintToString(c.args);
    }
    EXPECT_EQ(snapshot(install), oldTree);
}

TEST_F(UpdaterTest, InstallsAnArchiveHeldInOneTopFolderAndStartsTheNewEditor)
{
    // All entries share one top folder, whose content has to end up directly in the installation.
    // The last one bears that folder's own name, so it can only move up once the folder is out of
    // its way. The folders have no entries of their own, which is why the updater counts 4 items.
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
    // The script reports the installation folder without the trailing slash given on the command
    // line, and 0 arguments.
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
    // Content alone would not show a lost executable bit, since snapshot records no permissions.
    EXPECT_EQ(fs::status(install / EditorName).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
}

// A backup folder already exists with a file in it. It must be removed before the new backup is
// made: the final snapshot has to equal oldTree, so stale.txt may not survive among the files
// backed up. The editor lies at the top of this archive, hence no relocation is reported.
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

// Each case lets the updater fail after it has moved the old installation away and expects it back
// unchanged. The cases share one fixture, so each also relies on the rollback of the one before
// it.
TEST_F(UpdaterTest, EveryFailureAfterTheBackupRestoresTheOldInstallation)
{
    const std::string editor = editorScript(report);
    const std::string outside = (root / "outside.txt").string();
    // A program beside the installation that must never be started.
    const fs::path outsideProgram = root / "outside-program";
    // If it ever ran, it would create a file in the root, which the comparison with rootEntries
    // below would reveal.
    writeText(outsideProgram, "#!/bin/sh\ntouch '" + (root / "outside-program-ran").string() + "'\n");
    setPermissions(outsideProgram, fs::perms::owner_all);
    // 64 KiB, four times the 16 KiB that the full disk case allows: the small editor script still
    // fits and the write fails within this file.
    const std::string data(64 * 1024, 'd');
    // Link cases turn on how a path resolves. With q -> ".", the target "q/.." looks like the
    // folder itself but leads to its parent, so whichever of p and q comes second completes the
    // way out and is refused. With a -> "d/e", the target "a/../.." goes from d/e up to d and then
    // to the installation; once "a" is a real folder, the same target ends one level above it.
    // That is why the folder entry "a/" is refused there, and not the link c.
    const struct {
        const char* name;
        std::vector<Entry> entries;
        std::string error;
        Format format = Format::Zip;
        ChildSetup setup = {};
        // Changes the archive's bytes after it was written.
        std::function<void(std::string&)> damage = {};
    } cases[] = {
        {"no editor", {fileEntry("readme.txt", "text")}, EditorName + " not found after extraction"},
        {"editor two levels down", {fileEntry("a/b/" + EditorName, editor, 0755)}, EditorName + " not found after extraction"},
        {"editor not a program", {fileEntry(EditorName, editor, 0644)}, "Failed to launch new editor: Permission denied"},
        {"parent folder", {fileEntry(EditorName, editor, 0755), fileEntry("../outside.txt", "x")}, "unsafe entry"},
        {"inner parent folder", {fileEntry("lib/../../outside.txt", "x")}, "unsafe entry"},
        {"absolute path", {fileEntry(outside, "x")}, "unsafe entry"},
        {"link one level out", {linkEntry("up", ".."), fileEntry(EditorName, editor, 0755)}, "unsafe link \"up\""},
        {"link two levels out", {linkEntry("up", "../.."), fileEntry(EditorName, editor, 0755)}, "unsafe link \"up\""},
        {"absolute link", {linkEntry("etc", "/etc")}, "unsafe link"},
        {"link out through an earlier link",
         {linkEntry("q", "."), linkEntry("p", "q/.."), fileEntry(EditorName, editor, 0755)},
         "unsafe link \"p\""},
        {"later link that leads an earlier one out",
         {linkEntry("p", "q/.."), linkEntry("q", "."), fileEntry(EditorName, editor, 0755)},
         "unsafe link \"q\""},
        {"entry that replaces a link on the way of another",
         {linkEntry("a", "d/e"), linkEntry("c", "a/../.."), {"a", "", Entry::Kind::Dir, 0755}},
         "unsafe entry \"a/\""},
        {"editor that leads out of the folder",
         {linkEntry("q", "."), linkEntry("p", "q/.."), linkEntry(EditorName, "p/outside-program")},
         "unsafe link"},
        {"writing through a link", {linkEntry("lib/up", ".."), fileEntry("lib/up/outside.txt", "x")}, "ZIP extraction failed"},
        {"disk full while writing",
         {fileEntry(EditorName, editor, 0755), fileEntry("lib/data.bin", data)},
         "ZIP extraction failed: Write failed",
         Format::StoredZip,
         {{}, 16 * 1024}},
        {"data that does not match its checksum",
         {fileEntry(EditorName, editor, 0755), fileEntry("lib/data.bin", data)},
         "ZIP extraction failed: ZIP bad CRC",
         Format::StoredZip,
         {},
         [](std::string& bytes) { bytes[bytes.find("dddd")] = 'e'; }},
        {"entry larger than it declares",
         {fileEntry(EditorName, editor, 0755), fileEntry("lib/data.bin", data)},
         "\"lib/data.bin\" is larger than the archive declares",
         Format::StoredZip,
         {},
         [&data](std::string& bytes) { declareSize(bytes, "lib/data.bin", data.size(), 100); }},
    };
    for (const auto& c : cases) {
        writeArchive(archive.string(), c.entries, c.format);
        if (c.damage) {
            std::string bytes = readText(archive);
            c.damage(bytes);
            writeText(archive, bytes);
        }
        const Outcome run = update(c.setup);
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_NE(run.output.find("[ERROR] "), std::string::npos) << c.name;
        // The expected error is only a part of the output, since the messages around it differ
        // from case to case.
        EXPECT_NE(run.output.find(c.error), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(RolledBack + "\nUpdate failed.\n"), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_EQ(snapshot(install), oldTree) << c.name;
        // The expected names are listed in sorted order. A leftover backup, an outside.txt written
        // through a bad entry or the trace of the outside program would each add a name and fail
        // the comparison.
        EXPECT_EQ(rootEntries(), std::vector<std::string>({install.filename().string(), report.filename().string(),
                                                           outsideProgram.filename().string(), archive.filename().string()}))
            << c.name;
    }
}

// These archives have to be refused before the backup is made, so the output may not mention one
// and no backup folder may exist. The installation is never moved, in contrast to the failures
// that need a rollback.
TEST_F(UpdaterTest, ArchivesThatCannotBeInstalledInFullChangeNothing)
{
    const std::string editor = editorScript(report);
    std::vector<Entry> eleven = {fileEntry(EditorName, editor, 0755)};
    for (int i = 0; i < 10; ++i) {
        // Each file repeats a letter of its own, 2000 bytes from "a" to "j", which gives the
        // archive enough entries to be cut in the middle.
        eleven.push_back(fileEntry("lib/file" + std::to_string(i) + ".txt", std::string(2000, char('a' + i))));
    }
    // The archive cut where its third entry begins, or inside that entry.
    const auto cut = [](const std::string& bytes, const std::string& nextEntry, size_t extra) {
        // `extra` counts from the name in the local header. The header begins 30 bytes before it,
        // so -30 cuts exactly in front of the entry: as a size_t it wraps around, and the addition
        // wraps back to the position minus 30. With 100 the cut falls behind the 13 bytes of the
        // name, inside the entry.
        return bytes.substr(0, bytes.find(nextEntry) + extra);
    };
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::string error;
    } cases[] = {
        {"missing", [&] { removeFile(archive); }, "Failed to open ZIP archive"},
        {"empty", [&] { writeText(archive, ""); }, "Failed to open ZIP archive"},
        {"not an archive", [&] { writeText(archive, std::string(1000, 'x')); }, "Failed to open ZIP archive"},
        {"tar archive", [&] { writeArchive(archive.string(), eleven, Format::Tar); }, "Failed to open ZIP archive"},
        {"tar cut between entries",
         [&] {
             writeArchive(archive.string(), eleven, Format::Tar);
             writeText(archive, readText(archive).substr(0, 3 * 512 + 2 * 2048));
         },
         "Failed to open ZIP archive"},
        {"zip cut between entries",
         [&] {
             writeArchive(archive.string(), eleven, Format::StoredZip);
             writeText(archive, cut(readText(archive), "lib/file2.txt", -30));
         },
         "Failed to open ZIP archive"},
        {"zip cut inside an entry",
         [&] {
             writeArchive(archive.string(), eleven, Format::StoredZip);
             writeText(archive, cut(readText(archive), "lib/file2.txt", 100));
         },
         "Failed to open ZIP archive"},
        {"more than an update may unpack to",
         [&] {
             // 8 << 20 is 8388608 bytes of zeros, which deflate to a small file. The script's
             // length varies with the temporary path and adds a little to the total, so only the
             // first four digits are expected in the message.
             writeArchive(archive.string(), {fileEntry(EditorName, editor, 0755),
                                             fileEntry("lib/zeros.bin", std::string(8 << 20, '\0'))});
         },
         "Update archive unpacks to 8388"},
    };
    for (const auto& c : cases) {
        // Each case writes or removes the archive itself, so none depends on what the one before
        // left there. Removing it in the first case is no error although it does not exist yet.
        c.prepare();
        const Outcome run = update();
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_NE(run.output.find("[ERROR] " + c.error), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_EQ(run.output.find("unknown error"), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_EQ(run.output.find("Creating backup"), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_EQ(snapshot(install), oldTree) << c.name;
        // Also keeps the cases independent: a backup left by one would change the output of the
        // next.
        EXPECT_FALSE(fs::exists(backup)) << c.name;
    }
}

TEST_F(UpdaterTest, AnUpdateLargerThanTheFreeSpaceChangesNothing)
{
    // The installation on a small file system of its own (the test needs the right to mount).
    const fs::path disk = root / "disk";
    makeFolders(disk);
    // Mounting usually needs root's rights; without them the test is skipped, not failed. The file
    // system holds 1 MiB, half of what the archive unpacks to.
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    // Used as a scope guard: the deleter unmounts at every way out of the test, before the fixture
    // removes the root. It keeps a pointer into `disk`, which is declared earlier and so outlives
    // it. MNT_DETACH lets the unmount succeed even while something still uses the file system.
    const std::unique_ptr<const char, void (*)(const char*)> unmount(disk.c_str(), [](const char* path) {
        umount2(path, MNT_DETACH);
    });
    const fs::path smallInstall = disk / "Corvane";
    writeText(smallInstall / EditorName, "old editor");
    // Random bytes do not compress: the archive is as large as its content.
    std::string noise(2 << 20, '\0');
    // A fixed start value gives the same bytes in every run. The top byte of the state is taken
    // because the low bits of such a generator repeat after short periods.
    unsigned state = 1;
    for (char& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    // The archive itself lies outside the small file system and takes no space from it.
    writeArchive(archive.string(), {fileEntry(EditorName, editorScript(report), 0755), fileEntry("lib/noise.bin", noise)});
    const Outcome run =
        runProgram({"--pid", "0", "--archive", archive.string(), "--install-dir", smallInstall.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("[ERROR] Not enough disk space: the update needs "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Creating backup"), std::string::npos) << run.output;
    EXPECT_EQ(readText(smallInstall / EditorName), "old editor");
    // The two entries are the folder "Corvane" and the editor in it; a backup or partly extracted
    // files would raise the number.
    EXPECT_EQ(snapshot(disk).size(), 2u);
}

TEST_F(UpdaterTest, WaitsForTheEditorToExit)
{
    writeArchive(archive.string(), {fileEntry(EditorName, editorScript(report), 0755)});

    // The running editor: a program that ends when its input closes.
    int input[2];
    // O_CLOEXEC matters for the writing end: if cat or the updater inherited it, cat's input would
    // never end. The reading end reaches cat through dup2, whose copy stays open when the program
    // starts.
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
    // Waiting for this line makes sure that the updater has got as far as the wait before the
    // installation is checked; an earlier snapshot would prove nothing.
    ASSERT_TRUE(updater.readUntil("[*] Waiting for editor to close...\n"));
    EXPECT_EQ(snapshot(install), oldTree); // nothing moves while the editor runs
    // Closes the last writing end, so cat reads the end of its input and exits.
    close(input[1]);
    EXPECT_EQ(updater.finish(), 0);
    EXPECT_NE(updater.output().find("[*] Waiting for editor to close...\n[*] Editor closed\n[*] Creating backup"),
              std::string::npos)
        << updater.output();
    EXPECT_EQ(readFifo(report), install.string() + "\n0\n");
    // Reaped only now. Until here the exited editor stays a zombie, and the updater has to take it
    // as closed all the same.
    waitpid(editor, nullptr, 0);
}

TEST_F(UpdaterTest, GoesOnWhenTheEditorHasAlreadyExited)
{
    writeArchive(archive.string(), {fileEntry(EditorName, editorScript(report), 0755)});
    pid_t gone = 0;
    char t[] = "/bin/true";
    char* const argv[] = {t, nullptr};
    ASSERT_EQ(posix_spawn(&gone, t, nullptr, nullptr, argv, environ), 0);
    // Reaping comes before the run, because an unreaped process would keep its id in use. Now the
    // id names no process, which the updater must take as an editor already gone.
    waitpid(gone, nullptr, 0);

    const Outcome run = runProgram({"--archive", archive.string(), "--pid", std::to_string(gone), "--install-dir",
                                install.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\n[*] Editor already exited\n[*] Creating backup"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Waiting"), std::string::npos);
    EXPECT_EQ(readFifo(report), install.string() + "\n0\n");
}

// The archive has no editor, so the updater rolls back, and that fails at the folder "locked":
// removing the file in it needs write permission on the folder, which mode 0555 denies even to the
// owner. The message must then name the backup, and the backup must be whole.
TEST_F(UpdaterTest, ARollbackThatFailsSaysWhereThePreviousVersionIs)
{
    // A folder that its owner cannot empty keeps the failed installation from being removed. The
    // updater runs as an unprivileged user, for whom permissions hold.
    const uid_t nobody = 65534;
    // Root is not held back by permission bits and could empty the folder, so the test would not
    // reach the failure. Any other user already meets it and needs no change of user.
    const bool privileged = geteuid() == 0;
    const std::string program = (root / "updater").string();
    // The copy lies in the tree that is handed over, so the other user can reach it wherever the
    // built program is.
    copyFile(UPDATER_PROGRAM, program);
    writeArchive(archive.string(), {{"locked", "", Entry::Kind::Dir, 0555}, fileEntry("locked/file", "x")});
    if (privileged) {
        // Comes after everything has been written, so that the archive, the program and the
        // installation all belong to the user who runs the updater.
        giveTree(root, nobody);
    }
    const Outcome run = runProgram({"--pid", "0", "--archive", archive.string(), "--install-dir", install.string()},
                                   {privileged ? std::optional<uid_t>(nobody) : std::nullopt, {}}, program);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("[ERROR] " + EditorName + " not found after extraction\n[*] Rolling back...\n"
                              "[ERROR] Rollback failed; the previous version is in " + backup.string() + "\n"),
              std::string::npos)
        << run.output;
    // Only the backup is compared, since the failed installation could not be removed and is still
    // in the old one's place.
    EXPECT_EQ(snapshot(backup), oldTree);
}

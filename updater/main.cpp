// The console updater: waits for the editor to exit, moves the installation aside as a backup,
// extracts the downloaded archive in its place, starts the new editor, and puts the backup back
// when any step after the backup fails.

#include "archive.h"
#include "console.h"
#include "file_ops.h"
#include "options.h"
#include "process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <langinfo.h>
#include <string>
#include <variant>

using namespace Updater;

namespace {

const char* const EditorProgram = "corvane_editor";
constexpr int EditorExitTimeoutMs = 60000;

struct Paths {
    std::string install;
    std::string backup;
    std::string editor;
};

// Puts the backup back in place of the installation; exits with code 1.
[[noreturn]] void rollbackAndFail(const Paths& paths)
{
    printInfo("Rolling back...");
    bool restored = false;
    if (isDirectory(paths.backup)) {
        const bool cleared = !isDirectory(paths.install) || deleteDirectoryTree(paths.install);
        restored = cleared && std::rename(paths.backup.c_str(), paths.install.c_str()) == 0;
    }
    if (restored) {
        printInfo("Rollback complete \xE2\x80\x94 previous version restored");
    } else {
        printError("Rollback failed; the previous version is in %s", paths.backup.c_str());
    }
    finish(1);
}

// File names inside archives are UTF-8; a "C" locale would make libarchive refuse them.
void useUtf8Locale()
{
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset || std::string(codeset) != "UTF-8") {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
}

// Moves the content of the archive's single top folder up into the installation directory. The
// folder is renamed first, so that an entry of the same name as the folder can take its place.
bool relocateNested(const std::string& nested, const std::string& install)
{
    std::string holding = install + "/.update-nested-XXXXXX";
    if (!mkdtemp(holding.data()) || std::rename(nested.c_str(), holding.c_str()) != 0) {
        printError("Failed to move %s: %s", nested.c_str(), errorText(errno));
        return false;
    }
    if (!moveDirectoryContents(holding, install)) {
        return false;
    }
    rmdir(holding.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // A closed reader of our output must not stop an update halfway.
    std::signal(SIGPIPE, SIG_IGN);
    useUtf8Locale();
    initConsole();

    const auto parsed = parseOptions(argc, argv);
    if (const auto* failure = std::get_if<std::string>(&parsed)) {
        printError("%s", failure->c_str());
        finish(1);
    }
    const Options& options = std::get<Options>(parsed);
    Paths paths;
    std::error_code ec;
    paths.install = std::filesystem::absolute(options.installDir, ec).lexically_normal().string();
    while (paths.install.size() > 1 && paths.install.back() == '/') {
        paths.install.pop_back();
    }
    paths.backup = paths.install + "_backup";
    const std::string archive = std::filesystem::absolute(options.archive, ec).string();
    paths.editor = paths.install + "/" + EditorProgram;

    printLine("Corvane Editor Updater");
    printLine("================================");
    printLine("%s", "");

    if (options.pid != 0) {
        const int process = openProcess(options.pid);
        int error = errno;
        if (process < 0 && error == ESRCH) {
            printInfo("Editor already exited");
        } else if (process < 0) {
            printError("Cannot wait for the editor: %s", errorText(error));
            printError("Editor did not exit in time");
            finish(1);
        } else {
            printInfo("Waiting for editor to close...");
            switch (waitForProcessExit(process, EditorExitTimeoutMs, error)) {
            case WaitResult::Exited:
                printInfo("Editor closed");
                break;
            case WaitResult::Failed:
                printError("Cannot wait for the editor: %s", errorText(error));
                printError("Editor did not exit in time");
                finish(1);
            case WaitResult::TimedOut:
                printError("Timeout waiting for editor to exit");
                printError("Editor did not exit in time");
                finish(1);
            }
        }
    }

    if (isDirectory(paths.backup)) {
        printInfo("Removing old backup...");
        deleteDirectoryTree(paths.backup);
    }

    // Nothing has changed yet: an archive that cannot be installed in full stops here.
    if (!checkArchive(archive, paths.install)) {
        finish(1);
    }

    printInfo("Creating backup of current installation...");
    if (std::rename(paths.install.c_str(), paths.backup.c_str()) != 0) {
        printError("Failed to create backup: %s", errorText(errno));
        finish(1);
    }

    struct stat oldMode{};
    const mode_t mode = stat(paths.backup.c_str(), &oldMode) == 0 ? (oldMode.st_mode & 07777) | 0700 : 0755;
    if (mkdir(paths.install.c_str(), mode) != 0) {
        printError("Failed to create install directory: %s", errorText(errno));
        rollbackAndFail(paths);
    }

    printInfo("Extracting update...");
    if (!extractArchive(archive, paths.install)) {
        rollbackAndFail(paths);
    }
    printInfo("Extraction complete");

    if (!isRegularFile(paths.editor)) {
        const std::string nested = findNestedEditorDirectory(paths.install, EditorProgram);
        if (!nested.empty()) {
            printInfo("Relocating files from nested directory...");
            if (!relocateNested(nested, paths.install)) {
                printError("Failed to relocate files");
                rollbackAndFail(paths);
            }
        }
    }
    if (!isRegularFile(paths.editor)) {
        printError("%s not found after extraction", EditorProgram);
        rollbackAndFail(paths);
    }
    if (!isRegularFileInside(paths.editor, paths.install)) {
        printError("%s leads outside the installation", EditorProgram);
        rollbackAndFail(paths);
    }

    printInfo("Launching updated editor...");
    if (const int error = launchDetached(paths.editor, paths.install); error != 0) {
        printError("Failed to launch new editor: %s", errorText(error));
        rollbackAndFail(paths);
    }

    printSuccess("Update complete!");
    return 0;
}

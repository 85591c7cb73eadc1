/*
 * File system helpers that report failure through return values and error codes instead of the
 * exceptions std::filesystem would otherwise throw for a failed operation. Searching and moving
 * both work on a sorted list of names taken beforehand, so the order is repeatable and renames
 * cannot disturb a directory walk in progress.
 */
#include "file_ops.h"

#include "console.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace Updater {
namespace {

// On failure ec is set and the names read up to then are returned, so a caller that needs the full
// list must check ec.
std::vector<std::string> entryNames(const std::string& directory, std::error_code& ec)
{
    std::vector<std::string> names;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

bool isDirectory(const std::string& path)
{
    // lstat does not follow links: a symbolic link to a directory gives false here, while
    // isRegularFile follows links and accepts one to a file.
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isRegularFileInside(const std::string& path, const std::string& directory)
{
    std::error_code ec;
    const fs::path file = fs::canonical(path, ec);
    const fs::path root = ec ? fs::path() : fs::canonical(directory, ec);
    if (ec || !isRegularFile(file.string())) {
        return false;
    }
    // Both paths are canonical, so comparing their text is enough: below /a/b, /a/b/bin/x gives
    // "bin/x" and passes, while /a/c/x gives "../c/x" and fails.
    const fs::path relative = file.lexically_relative(root);
    return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

const char* errorText(int error)
{
    return std::strerror(error);
}

std::string findNestedEditorDirectory(const std::string& directory, const std::string& program)
{
    std::error_code ec;
    for (const std::string& name : entryNames(directory, ec)) {
        const std::string candidate = directory + "/" + name;
        if (isDirectory(candidate) && isRegularFile(candidate + "/" + program)) {
            return candidate;
        }
    }
    return {};
}

bool moveDirectoryContents(const std::string& source, const std::string& destination)
{
    std::error_code ec;
    const std::vector<std::string> names = entryNames(source, ec);
    if (ec) {
        return false;
    }
    bool ok = true;
    for (const std::string& name : names) {
        const std::string from = source + "/" + name;
        const std::string to = destination + "/" + name;
        // rename replaces an existing file of that name but fails on a directory that is not
        // empty. Entries moved before a failure stay moved.
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            printError("Failed to move %s: %s", name.c_str(), errorText(errno));
            ok = false;
        }
    }
    return ok;
}

bool deleteDirectoryTree(const std::string& directory)
{
    std::error_code ec;
    // A directory that does not exist is no error, so the result is true.
    fs::remove_all(directory, ec);
    return !ec;
}

} // namespace Updater

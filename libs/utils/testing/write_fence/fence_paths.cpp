/*
 * Finds the file that another process's path leads to by walking it part by part with lstat and
 * readlink. A relative path is first made absolute through the caller's links in /proc. The walk
 * then keeps a queue of parts still to take and the path reached so far; a link puts its target's
 * parts at the front of the queue. The answer holds only while the folders and links stay as they
 * were read.
 */
#include "utils/testing/write_fence/fence_paths.h"

#include <cctype>
#include <climits>
#include <deque>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WriteFence::Paths {

namespace {

// The kernel gives up after this many links in one walk (ELOOP).
constexpr int MaxLinks = 40;

std::optional<std::string> readLink(const std::string& link)
{
    char target[PATH_MAX + 1];
    const ssize_t size = ::readlink(link.c_str(), target, PATH_MAX);
    if (size < 0) {
        return std::nullopt;
    }
    // readlink ends its text with no null byte, so the length comes from its result.
    return std::string(target, static_cast<size_t>(size));
}

// What a link of /proc/<pid>/ (an open file, a working folder) names, when it is a file of a
// folder: not "pipe:[...]" or "socket:[...]", not an anonymous memory file, not a deleted file.
std::optional<std::string> fileOfProcessLink(const std::string& target)
{
    static const std::string deleted = " (deleted)";
    if (target.empty() || target.front() != '/' || target.starts_with("/memfd:")
        || (target.size() > deleted.size() && target.ends_with(deleted))) {
        return std::nullopt;
    }
    return target;
}

// Whether the path lies under /proc/<number>/, where the links name what a process holds.
bool isProcessEntry(const std::string& path)
{
    static const std::string proc = "/proc/";
    // /proc/12/fd/3 passes; /proc/12 alone and /proc/self/fd do not, which is enough because
    // resolve has put a number for self by then.
    if (!path.starts_with(proc) || path.size() == proc.size() || !std::isdigit(static_cast<unsigned char>(path[proc.size()]))) {
        return false;
    }
    size_t at = proc.size();
    while (at < path.size() && std::isdigit(static_cast<unsigned char>(path[at]))) {
        ++at;
    }
    return at < path.size() && path[at] == '/';
}

std::string processFolder(const Caller& caller)
{
    // The thread's number, not the process's, as a thread can have a working folder and open files
    // of its own.
    return "/proc/" + std::to_string(caller.tid) + "/";
}

// The parts of a path that name something: no empty ones, no ".".
void pushParts(std::deque<std::string>& parts, const std::string& path, bool front)
{
    std::deque<std::string> found;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        std::string part = path.substr(start, end - start);
        // A ".." part stays, since what it drops is known only once the links before it are
        // walked.
        if (!part.empty() && part != ".") {
            found.push_back(std::move(part));
        }
        start = end + 1;
    }
    if (front) {
        parts.insert(parts.begin(), found.begin(), found.end());
    } else {
        parts.insert(parts.end(), found.begin(), found.end());
    }
}

} // namespace

bool inside(const std::string& path, const std::string& folder)
{
    if (folder == "/") {
        return true;
    }
    // The slash check keeps /tmp/ab out of /tmp/a; the folder must come without a slash at its
    // end.
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

std::optional<std::string> resolve(const Caller& caller, int dirfd, const std::string& path, bool followLast)
{
    if (path.empty() || path.front() != '/') {
        const std::string base = dirfd == AT_FDCWD ? processFolder(caller) + "cwd"
                                                   : processFolder(caller) + "fd/" + std::to_string(dirfd);
        const std::optional<std::string> link = readLink(base);
        const std::optional<std::string> folder = link ? fileOfProcessLink(*link) : std::nullopt;
        if (!folder || path.empty()) {
            return folder;
        }
        return resolve(caller, AT_FDCWD, *folder + "/" + path, followLast);
    }
    std::deque<std::string> parts;
    pushParts(parts, path, false);
    std::string resolved; // "" is the root
    int links = 0;
    while (!parts.empty()) {
        std::string part = std::move(parts.front());
        parts.pop_front();
        if (part == "..") {
            // Dropping the last part turns /a/b into /a, and /a into the empty root; at the root,
            // ".." stays there.
            resolved.erase(resolved.empty() ? 0 : resolved.rfind('/'));
            continue;
        }
        // The caller's own entries of /proc, not the reader's.
        if (resolved == "/proc" && part == "self") {
            part = std::to_string(caller.tgid);
        } else if (resolved == "/proc" && part == "thread-self") {
            part = std::to_string(caller.tgid);
            // Pushed in reverse: task is walked next, then the thread, giving /proc/12/task/13 for
            // thread 13 of process 12.
            parts.push_front(std::to_string(caller.tid));
            parts.push_front("task");
        }
        std::string candidate = resolved + "/" + part;
        struct stat info {};
        // A part that does not exist is kept as written, so a file about to be created has a path
        // too.
        if ((!parts.empty() || followLast) && ::lstat(candidate.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            const std::optional<std::string> target = readLink(candidate);
            if (!target || ++links > MaxLinks) {
                return candidate; // the call fails on it
            }
            if (isProcessEntry(candidate)) {
                const std::optional<std::string> file = fileOfProcessLink(*target);
                if (!file) {
                    return std::nullopt;
                }
                resolved.clear();
                pushParts(parts, *file, true);
                continue;
            }
            if (target->starts_with('/')) {
                resolved.clear();
            }
            // A relative target goes on from the link's own folder, since resolved does not hold
            // the link yet: b/c at /a/l leads to /a/b/c.
            pushParts(parts, *target, true);
            continue;
        }
        resolved = std::move(candidate);
    }
    return resolved.empty() ? std::string("/") : resolved;
}

} // namespace WriteFence::Paths

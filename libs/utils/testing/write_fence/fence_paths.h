#pragma once

// Where a path that another process names leads, as the kernel would walk it for that process:
// relative to its working folder or to one of its open folders, through links (its /proc/self
// and /dev/fd its own), with ".." taken after each link. Read from outside, through /proc.
#include <optional>
#include <string>

namespace WriteFence::Paths {

// A thread of a process, by the numbers of the reader's process namespace.
struct Caller {
    int tgid = 0;
    int tid = 0;
};

// The path the call reaches: absolute, without links but perhaps the last one (followLast false:
// a call on the entry itself, such as a removal or a rename). An empty path names the open file
// of dirfd (AT_EMPTY_PATH). Empty when the call reaches no file of a folder (a pipe, a socket, an
// anonymous or a deleted file) or the caller's folder cannot be read.
std::optional<std::string> resolve(const Caller& caller, int dirfd, const std::string& path, bool followLast);

// Whether the path is the folder or lies inside it.
bool inside(const std::string& path, const std::string& folder);

} // namespace WriteFence::Paths

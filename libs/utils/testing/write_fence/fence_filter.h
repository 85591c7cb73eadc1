#pragma once

// The seccomp filter of the write fence (x86-64): the system calls that change the file system go
// to the supervisor, an open only with a flag that writes or creates, an ioctl only with a request
// that changes a file's attributes or flags; so do the calls that start a program, whose spawn the
// supervisor places. io_uring's calls, those of another system call table (i386's, x32's) and
// those newer than the newest the filter knows fail with ENOSYS, as on a kernel without them; the
// rest go through untouched.
#include <linux/filter.h>

#include <vector>

namespace WriteFence::Filter {

// The open flags that make an open a change: writing, appending, creating, truncating, an unnamed
// temporary file.
unsigned writeFlags();
// The flag of an unnamed temporary file, without the folder's flag that O_TMPFILE holds too.
unsigned unnamedFileFlag();

// The filter's program; user notifications go to the listener its installer gets.
std::vector<sock_filter> program();

// The name of a system call the filter hands on; null for any other.
const char* callName(long nr);
// The name of an ioctl request the filter hands on; null for any other.
const char* ioctlName(unsigned long request);
// Whether the call starts a program (execve, execveat).
bool startsAProgram(long nr);

// The newest system call the filter knows, by its number: every newer one fails with ENOSYS.
long newestKnownCall();

// Each number of the calls the filter hands on, and each ioctl request, for the fence's own tests.
std::vector<long> handedOn();
std::vector<unsigned long> ioctlsHandedOn();

} // namespace WriteFence::Filter

#pragma once

// The seccomp filter of the write fence (x86-64): the system calls that change the file system go
// to the supervisor, an open only with a flag that writes or creates; io_uring's calls and those of
// another system call table (i386's, x32's) fail with ENOSYS; the rest go through untouched.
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

// Each number of the calls the filter hands on, for the fence's own tests.
std::vector<long> handedOn();

} // namespace WriteFence::Filter

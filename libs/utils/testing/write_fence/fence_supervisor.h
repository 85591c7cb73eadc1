#pragma once

// The supervisor of the write fence: the process that put the fence up, once the program goes on
// in its child. It answers each call the filter hands on (lets it through, or refuses it and
// records the breach), forwards the signals that end a program to the child, and exits as the
// child exits; with a failure when the child exited well but left breaches it did not take.
#include "utils/testing/write_fence/fence_shared.h"

#include <sys/types.h>

namespace WriteFence::Supervisor {

// Serves the listener of the child's filter until the child ends. stackSignal is the signal a
// thread of the child answers with its stack.
[[noreturn]] void run(pid_t child, int listener, Shared::State& state, int stackSignal);

} // namespace WriteFence::Supervisor

#pragma once

// What the fenced program and its supervisor share: one mapping made before the supervisor forks,
// of fixed size and without pointers, so that it reads alike in both processes. The program
// writes the allowed folders (a sequence count, odd while they change) and the stacks its threads
// give; the supervisor writes the breaches.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace WriteFence::Shared {

inline constexpr size_t MaxPath = 4096;
inline constexpr size_t MaxAllowed = 64;
inline constexpr size_t MaxRecords = 128;
inline constexpr size_t MaxFrames = 64;

// Where a breach's stack stands.
enum StackState : uint32_t {
    NoStack = 0, // noStack says why
    Asked = 1,   // the thread was sent the signal
    Given = 2,   // frames hold it
};

struct Record {
    std::atomic<uint32_t> stack;
    int32_t pid;
    int32_t tid;
    uint32_t pathCount;
    char call[128];
    char paths[2][MaxPath];
    char thread[32];
    char program[512];
    char noStack[192];
    uint32_t frameBytes;
    void* frames[MaxFrames];
};

struct State {
    std::atomic<uint32_t> allowedSequence;
    uint32_t allowedCount;
    char allowed[MaxAllowed][MaxPath];
    // Breaches recorded so far; the last MaxRecords of them are in records, the n-th at n % MaxRecords.
    std::atomic<uint64_t> written;
    // Breaches the program took (and so reported); the supervisor fails the program on the others.
    std::atomic<uint64_t> taken;
    Record records[MaxRecords];
};

} // namespace WriteFence::Shared

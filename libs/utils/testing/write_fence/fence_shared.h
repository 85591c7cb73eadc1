#pragma once

// What the fenced program and its supervisor share: one mapping made before the supervisor forks,
// of fixed size and without pointers, so that it reads alike in both processes (and in a copy of
// the program that fork made, which inherits it). The program writes the allowed folders (a
// sequence count, odd while they change) and the stacks its threads give; the supervisor writes
// the breaches and the spawns it asked a stack for.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace WriteFence::Shared {

inline constexpr size_t MaxPath = 4096;
inline constexpr size_t MaxAllowed = 64;
inline constexpr size_t MaxRecords = 128;
inline constexpr size_t MaxFrames = 64;
inline constexpr size_t MaxSpawns = 64;
// Set in the value of the signal that asks for a stack when the stack is a spawn's, not a breach's.
inline constexpr uint32_t SpawnBit = 1u << 30;

// Where a breach's stack stands.
enum StackState : uint32_t {
    NoStack = 0, // noStack says why
    Asked = 1,   // the thread was sent the signal
    Given = 2,   // frames hold it
};

// Where the program started one of its child processes: the stack of the thread that started it
// (or, for a copy of the program that fork made, the copy's own, which holds the same frames).
struct Spawn {
    std::atomic<uint32_t> stack;
    uint64_t number; // the spawn's number, counted from 0
    int32_t pid;     // the process started
    int32_t tid;     // the thread asked for the stack
    char noStack[192];
    uint32_t frameBytes;
    void* frames[MaxFrames];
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
    // Made by another process than the program's: the spawn that started it (or its ancestor the
    // program started), its number + 1; 0 with the reason in noSpawn, or with none when the
    // process's own stack holds the place (a copy of the program that fork made).
    uint64_t spawn;
    char noSpawn[192];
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
    // Spawns asked for their stack; the n-th at n % MaxSpawns.
    std::atomic<uint64_t> spawnCount;
    Spawn spawns[MaxSpawns];
};

} // namespace WriteFence::Shared

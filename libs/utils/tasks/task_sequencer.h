#pragma once

#include "utils/tasks/task_queue.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ast {

class Task;
class ThreadPool;

// Admission gate for tasks that must not overlap: shared tasks may run together, an exclusive
// task runs alone. Admission is in submission order: a held exclusive task keeps later shared
// tasks from overtaking it. Tasks reach it through Task::setSequencer and Task::start.
class TaskSequencer {
public:
    explicit TaskSequencer(ThreadPool* pool);
    // Held tasks never run; their keep-alive references are released.
    ~TaskSequencer();

    TaskSequencer(const TaskSequencer&) = delete;
    TaskSequencer& operator=(const TaskSequencer&) = delete;

    // Admits the task to the pool at once, or holds it (counted at its parent already).
    void submit(Task* task);
    // Called by every completing task of this sequencer; admits what may follow.
    void taskFinished();
    // Returns when no admitted task is left.
    void waitIdle();

private:
    // The admission test; on success sets the mode and counts one admitted task. Caller locks.
    bool tryEnter(bool shared);
    // Admits and enqueues the head of the held tasks when the test passes for it. Caller locks.
    bool admitNext();
    // Enqueues an admitted task whose parent, if any, already counts it.
    void enqueueCounted(Task* task);

    ThreadPool* pool_;
    std::mutex mutex_;
    TaskQueue held_;
    bool sharedMode_ = false;
    uint32_t admitted_ = 0;
    std::condition_variable idle_;
};

} // namespace ast

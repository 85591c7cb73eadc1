#pragma once

#include "utils/tasks/priority_classes.h"
#include "utils/tasks/task_queue.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace ast {

class Task;

// 3n worker threads running tasks of three priority classes. While n or more tasks are in
// flight, a class gets further tasks only below its limit (0.75n, 0.5n, 0.25n).
class ThreadPool {
public:
    // n is the number of hardware threads; 0 (unknown) counts as 1. Throws std::system_error
    // when a worker cannot be started, after stopping the ones already running.
    explicit ThreadPool(uint32_t hardwareThreads);
    // Lets running tasks finish and joins the workers; queued tasks never run and are released
    // without notification.
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Appends the task to its class queue and dispatches what the limits allow.
    void enqueue(Task* task);
    // Counts the task as a pending child of its parent, if any, and enqueues it in the parent's
    // pool; a task without parent goes to this pool.
    void submit(Task* task);
    // Returns when no task is in flight.
    void waitIdle();

    uint32_t workerCount() const { return static_cast<uint32_t>(workers_.size()); }
    uint32_t limit(int cls) const { return limits_.limit(cls); }

private:
    // Moves tasks from the class queues to the ready list as the limits allow; returns how many.
    uint32_t dispatch();
    void workerLoop();
    void stopWorkers();

    uint32_t n_;
    std::mutex mutex_;
    PriorityClasses limits_;
    TaskQueue queues_[PriorityClasses::Count];
    std::vector<std::thread> workers_;
    std::condition_variable work_;
    TaskQueue ready_;
    uint32_t inFlight_ = 0;
    bool stop_ = false;
    std::condition_variable idle_;
};

} // namespace ast

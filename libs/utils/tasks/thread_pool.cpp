/*
 * Moves tasks from the class queues to one ready list, from which the workers take them.
 * dispatch() does the moving under the pool's mutex, called both when a task is enqueued and when
 * a worker looks for work, since a finished task may have made room for another. Bodies run with
 * the mutex released.
 */
#include "utils/tasks/thread_pool.h"

#include <algorithm>

namespace ast {

ThreadPool::ThreadPool(uint32_t hardwareThreads)
    : n_(std::max(hardwareThreads, 1u))
    , limits_(n_)
{
    const uint32_t count = 3 * n_;
    workers_.reserve(count);
    try {
        for (uint32_t i = 0; i < count; ++i) {
            workers_.emplace_back([this] { workerLoop(); });
        }
    } catch (...) {
        // Destroying a thread that is still joinable would end the process, so the started workers
        // are joined before the exception leaves.
        stopWorkers();
        throw;
    }
}

ThreadPool::~ThreadPool()
{
    stopWorkers();
    for (TaskQueue& queue : queues_) {
        queue.dropAll();
    }
    ready_.dropAll();
}

void ThreadPool::stopWorkers()
{
    {
        // Set under the mutex so that a worker about to wait cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
    workers_.clear();
}

void ThreadPool::enqueue(Task* task)
{
    uint32_t moved;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queues_[task->priorityClass()].push(task);
        moved = dispatch();
    }
    for (uint32_t i = 0; i < moved; ++i) {
        work_.notify_one();
    }
}

void ThreadPool::submit(Task* task)
{
    if (Task* parent = task->parent()) {
        parent->addPendingChild();
        parent->pool()->enqueue(task);
    } else {
        enqueue(task);
    }
}

void ThreadPool::waitIdle()
{
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return inFlight_ == 0; });
}

uint32_t ThreadPool::dispatch()
{
    uint32_t moved = 0;
    for (;;) {
        const std::array<bool, PriorityClasses::Count> waiting = {!queues_[0].empty(), !queues_[1].empty(),
                                                                  !queues_[2].empty()};
        const int cls = limits_.pick(waiting, inFlight_);
        if (cls < 0) {
            return moved;
        }
        ready_.push(queues_[cls].pop());
        limits_.started(cls);
        // Counted from here, not from the start of the body, so tasks on the ready list use up the
        // limits too.
        ++inFlight_;
        ++moved;
    }
}

void ThreadPool::workerLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        uint32_t moved = dispatch();
        if (ready_.empty()) {
            moved = 0;
            // Nothing in flight after a dispatch means the class queues are empty as well.
            if (inFlight_ == 0) {
                idle_.notify_all();
            }
            work_.wait(lock);
        }
        if (stop_) {
            break;
        }
        // Another worker may have taken the task first, or the wake-up was spurious.
        if (ready_.empty()) {
            continue;
        }
        Task* task = ready_.pop();
        // Read now, because the task may no longer exist after execute().
        const int cls = task->priorityClass();
        lock.unlock();
        // The other tasks this dispatch moved need other workers.
        for (uint32_t i = 1; i < moved; ++i) {
            work_.notify_one();
        }
        task->execute(); // may destroy the task
        lock.lock();
        // The mutex stays held from here through the next dispatch, so waitIdle() cannot see zero
        // while tasks still wait in the queues.
        --inFlight_;
        limits_.finished(cls);
    }
}

} // namespace ast

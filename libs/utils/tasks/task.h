#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace ast {

class ThreadPool;
class TaskSequencer;

// A unit of work for a ThreadPool, in one of three priority classes (0 highest). A task with a
// parent is its child: the parent completes only after its body and all its started children
// have. Completion calls notify(Succeeded or Cancelled), then notify(Finished), each followed by
// the matching callback, exactly once.
class Task : public std::enable_shared_from_this<Task> {
public:
    enum EnumNotify : int {
        NotifySucceeded = 0,
        NotifyCancelled = 1,
        NotifyFinished = 2,
    };

    // Throws std::out_of_range for a priority class other than 0, 1 or 2.
    Task(ThreadPool* pool, Task* parent, int priorityClass);
    virtual ~Task();

    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // Queues the task (through its sequencer when it has one) and keeps it alive until it
    // completes or the pool drops it. Throws std::bad_weak_ptr, queueing nothing, when no
    // std::shared_ptr owns the task.
    std::shared_ptr<Task> start();

    // Sets only this task's cancelled flag; any thread may call it.
    void cancel();
    // Cancels this task and every ancestor, and so the whole tree.
    void cancelWithAncestors();
    // True when this task or an ancestor is cancelled.
    bool isCancelled() const;

    void setKeepAlive(std::shared_ptr<Task> self);
    // Before start: admits the task through the sequencer; shared tasks may run together.
    void setSequencer(TaskSequencer* sequencer, bool shared);
    // Before start: called once on completion, after the matching notify.
    void setOnSuccess(std::function<void()> callback);
    void setOnCancel(std::function<void()> callback);
    void setOnFinish(std::function<void()> callback);

    ThreadPool* pool() const { return pool_; }
    Task* parent() const { return parent_; }
    int priorityClass() const { return priorityClass_; }
    bool isShared() const { return shared_; }

protected:
    virtual void run() = 0;
    virtual void notify(int event) = 0;

private:
    friend class ThreadPool;
    friend class TaskSequencer;
    friend class TaskQueue;

    enum EnumState : uint8_t { StateCreated, StateRunning, StateBodyDone, StateCompleted };

    // Runs the body on a worker (unless cancelled) and completes when no child is pending.
    void execute();
    // Entered with the task locked; the task may be destroyed when it returns.
    void complete(std::unique_lock<std::mutex>& lock);
    void addPendingChild();
    void childCompleted();

    Task* queueNext_ = nullptr;
    TaskSequencer* sequencer_ = nullptr;
    bool shared_ = false;
    ThreadPool* pool_;
    Task* parent_;
    int priorityClass_;
    std::mutex mutex_;
    EnumState state_ = StateCreated;
    mutable std::atomic<bool> cancelled_{false};
    uint32_t pendingChildren_ = 0;
    std::function<void()> onSuccess_;
    std::function<void()> onCancel_;
    std::function<void()> onFinish_;
    std::shared_ptr<Task> keepAlive_;
};

// The task whose work (or completion) the calling thread is doing; null outside tasks.
Task* currentTask();

} // namespace ast

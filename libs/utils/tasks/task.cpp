/*
 * Carries a task from start() through a worker's execute() to complete(). The body and the pending
 * children are tracked under the task's mutex, and whichever ends last completes the task, be it
 * execute() or a child's childCompleted(). Completion then climbs to the parent on the same
 * thread, so one finishing child can complete a chain of ancestors. Cancellation is a flag looked
 * up along the parents.
 */
#include "utils/tasks/task.h"

#include "utils/tasks/task_sequencer.h"
#include "utils/tasks/thread_pool.h"

#include <stdexcept>

namespace ast {

namespace {
thread_local Task* t_currentTask = nullptr;

void invokeOnce(std::function<void()>& callback)
{
    // Emptied before the call, so that whatever the callback captured is released when it returns,
    // not when the task dies.
    const std::function<void()> f = std::move(callback);
    callback = nullptr;
    if (f) {
        f();
    }
}
} // namespace

Task* currentTask()
{
    return t_currentTask;
}

Task::Task(ThreadPool* pool, Task* parent, int priorityClass)
    : pool_(pool)
    , parent_(parent)
    , priorityClass_(priorityClass)
{
    if (priorityClass < 0 || priorityClass > 2) {
        throw std::out_of_range("priority class must be 0, 1 or 2");
    }
}

Task::~Task() = default;

std::shared_ptr<Task> Task::start()
{
    // Taken before anything is queued: once submitted, the task may run and complete before this
    // function returns.
    std::shared_ptr<Task> self = shared_from_this();
    // Whoever started the task may let go of it while it waits in a queue.
    keepAlive_ = self;
    if (sequencer_) {
        sequencer_->submit(this);
    } else {
        pool_->submit(this);
    }
    return self;
}

void Task::cancel()
{
    cancelled_.store(true);
}

void Task::cancelWithAncestors()
{
    for (Task* task = this; task; task = task->parent_) {
        task->cancelled_.store(true);
    }
}

bool Task::isCancelled() const
{
    if (cancelled_.load()) {
        return true;
    }
    if (parent_ && parent_->isCancelled()) {
        // Remembers an ancestor's cancellation, so later calls need not climb again.
        cancelled_.store(true);
        return true;
    }
    return false;
}

void Task::setKeepAlive(std::shared_ptr<Task> self)
{
    keepAlive_ = std::move(self);
}

void Task::setSequencer(TaskSequencer* sequencer, bool shared)
{
    sequencer_ = sequencer;
    shared_ = shared;
}

void Task::setOnSuccess(std::function<void()> callback)
{
    onSuccess_ = std::move(callback);
}

void Task::setOnCancel(std::function<void()> callback)
{
    onCancel_ = std::move(callback);
}

void Task::setOnFinish(std::function<void()> callback)
{
    onFinish_ = std::move(callback);
}

void Task::execute()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!isCancelled()) {
        state_ = StateRunning;
        lock.unlock();
        t_currentTask = this;
        bool failed = false;
        try {
            run();
        } catch (...) {
            // The worker must survive; a body that failed counts as cancelled.
            failed = true;
        }
        if (failed) {
            cancelled_.store(true);
        }
        // The state changes under the mutex that childCompleted() takes, so just one of the two
        // sees both the body done and no child pending.
        lock.lock();
    }
    // A cancelled task skips its body but, like any parent, completes only after the children
    // that were started under it: they still refer to it.
    state_ = StateBodyDone;
    if (pendingChildren_ == 0) {
        complete(lock);
    }
    // Touches no member, as complete() may have destroyed this task.
    t_currentTask = nullptr;
}

void Task::complete(std::unique_lock<std::mutex>& lock)
{
    state_ = StateCompleted;
    // Callbacks run with the parent as the current task.
    t_currentTask = parent_;
    lock.unlock();

    // Asked anew here, so a cancel that arrives after the body has run still ends in the cancelled
    // notification.
    if (isCancelled()) {
        notify(NotifyCancelled);
        invokeOnce(onCancel_);
    } else {
        notify(NotifySucceeded);
        invokeOnce(onSuccess_);
    }
    notify(NotifyFinished);
    invokeOnce(onFinish_);

    if (sequencer_) {
        sequencer_->taskFinished();
    }
    if (parent_) {
        parent_->childCompleted();
    }
    // Must stay last: the local may hold the final reference and destroys the task on leaving.
    std::shared_ptr<Task> released = std::move(keepAlive_);
}

void Task::addPendingChild()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++pendingChildren_;
}

void Task::childCompleted()
{
    std::unique_lock<std::mutex> lock(mutex_);
    --pendingChildren_;
    if (state_ == StateBodyDone && pendingChildren_ == 0) {
        // Returns with the lock released, so its destructor does not touch a mutex that may be
        // gone.
        complete(lock);
    }
}

} // namespace ast

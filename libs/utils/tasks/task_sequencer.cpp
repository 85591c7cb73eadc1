/*
 * Lets tasks into the pool according to how many are admitted and whether those are shared, and
 * holds the rest in order. A completing task calls taskFinished(), which gives up its place and
 * admits from the head of the held list.
 */
#include "utils/tasks/task_sequencer.h"

#include "utils/tasks/thread_pool.h"

namespace ast {

TaskSequencer::TaskSequencer(ThreadPool* pool)
    : pool_(pool)
{
}

TaskSequencer::~TaskSequencer()
{
    held_.dropAll();
}

bool TaskSequencer::tryEnter(bool shared)
{
    // A shared task joins running shared ones only while nothing is held.
    if (admitted_ == 0 || (shared && sharedMode_ && held_.empty())) {
        sharedMode_ = shared;
        ++admitted_;
        return true;
    }
    return false;
}

bool TaskSequencer::admitNext()
{
    if (held_.empty()) {
        return false;
    }
    Task* head = held_.front();
    if (admitted_ != 0 && !(head->isShared() && sharedMode_)) {
        return false;
    }
    held_.pop();
    sharedMode_ = head->isShared();
    ++admitted_;
    enqueueCounted(head);
    return true;
}

void TaskSequencer::enqueueCounted(Task* task)
{
    if (Task* parent = task->parent()) {
        parent->pool()->enqueue(task);
    } else {
        pool_->enqueue(task);
    }
}

void TaskSequencer::submit(Task* task)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (tryEnter(task->isShared())) {
        lock.unlock();
        if (task->parent()) {
            // submit() counts the child at its parent; held tasks were counted when held, hence
            // enqueueCounted() for them.
            task->parent()->pool()->submit(task);
        } else {
            pool_->enqueue(task);
        }
        return;
    }
    if (Task* parent = task->parent()) {
        parent->addPendingChild();
    }
    held_.push(task);
}

void TaskSequencer::taskFinished()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --admitted_;
        // With shared, shared, exclusive held, the first two enter together and the third stops
        // the loop.
        while (admitNext()) {
        }
    }
    idle_.notify_all();
}

void TaskSequencer::waitIdle()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Zero also means nothing is held, since any head is admitted once the count reaches zero.
    idle_.wait(lock, [this] { return admitted_ == 0; });
}

} // namespace ast

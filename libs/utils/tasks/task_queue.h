#pragma once

#include "utils/tasks/task.h"

namespace ast {

// First-in-first-out list of tasks linked through the tasks themselves; never allocates.
class TaskQueue {
public:
    bool empty() const { return head_ == nullptr; }
    Task* front() const { return head_; }

    void push(Task* task)
    {
        task->queueNext_ = nullptr;
        if (tail_) {
            tail_->queueNext_ = task;
        } else {
            head_ = task;
        }
        tail_ = task;
    }

    Task* pop()
    {
        Task* task = head_;
        head_ = task->queueNext_;
        if (!head_) {
            tail_ = nullptr;
        }
        task->queueNext_ = nullptr;
        return task;
    }

    // Empties the list, releasing every task's keep-alive reference.
    void dropAll()
    {
        while (!empty()) {
            std::shared_ptr<Task> released = std::move(pop()->keepAlive_);
        }
    }

private:
    Task* head_ = nullptr;
    Task* tail_ = nullptr;
};

} // namespace ast

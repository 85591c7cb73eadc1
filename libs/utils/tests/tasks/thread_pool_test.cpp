#include "utils/tasks/priority_classes.h"
#include "utils/tasks/task.h"
#include "utils/tasks/task_sequencer.h"
#include "utils/tasks/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Events of a test in the order they happened, with the thread of each; tests wait for events
// instead of sleeping.
class Journal {
public:
    void add(const std::string& event)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(event);
            threads_[event] = std::this_thread::get_id();
        }
        changed_.notify_all();
    }
    void waitFor(const std::string& event)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return threads_.count(event) != 0; });
    }
    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    bool has(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_.count(event) != 0;
    }
    std::thread::id threadOf(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_.at(event);
    }
    // Events that begin with the prefix, in order.
    std::vector<std::string> eventsOf(const std::string& prefix)
    {
        std::vector<std::string> result;
        for (const std::string& e : events()) {
            if (e.rfind(prefix, 0) == 0) {
                result.push_back(e);
            }
        }
        return result;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    std::map<std::string, std::thread::id> threads_;
};

// Keeps task bodies waiting until the test opens it.
class Gate {
public:
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [&] { return open_; });
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

class JournalTask : public ast::Task {
public:
    JournalTask(ast::ThreadPool* pool, ast::Task* parent, int cls, std::string name, Journal& journal,
                std::function<void(JournalTask&)> body = {})
        : Task(pool, parent, cls)
        , name(std::move(name))
        , journal_(journal)
        , body_(std::move(body))
    {
        setOnSuccess([this] { journal_.add(this->name + ".onSuccess"); });
        setOnCancel([this] { journal_.add(this->name + ".onCancel"); });
        setOnFinish([this] { journal_.add(this->name + ".onFinish"); });
    }
    ~JournalTask() override { journal_.add(name + ".destroyed"); }

    const std::string name;

protected:
    void run() override
    {
        journal_.add(name + ".run");
        if (body_) {
            body_(*this);
        }
    }
    void notify(int event) override { journal_.add(name + ".notify" + std::to_string(event)); }

private:
    Journal& journal_;
    std::function<void(JournalTask&)> body_;
};

// Gates are opened before the pool is destroyed, so that no worker waits forever.
struct PoolHarness {
    explicit PoolHarness(uint32_t n)
        : pool(std::make_unique<ast::ThreadPool>(n))
    {
    }
    ~PoolHarness()
    {
        for (auto& gate : gates) {
            gate->open();
        }
        pool.reset();
    }
    Gate& gate()
    {
        gates.push_back(std::make_unique<Gate>());
        return *gates.back();
    }
    std::shared_ptr<JournalTask> task(ast::Task* parent, int cls, const std::string& name,
                                      std::function<void(JournalTask&)> body = {})
    {
        return std::make_shared<JournalTask>(pool.get(), parent, cls, name, journal, std::move(body));
    }

    Journal journal;
    std::vector<std::unique_ptr<Gate>> gates;
    std::unique_ptr<ast::ThreadPool> pool;
};

using Order = std::vector<std::string>;

} // namespace

TEST(PriorityClasses, LimitsFollowTheHardwareThreads)
{
    const struct {
        uint32_t n;
        uint32_t limits[3];
    } cases[] = {
        {1, {1, 1, 1}}, {2, {1, 1, 1}}, {3, {2, 1, 1}}, {4, {3, 2, 1}}, {8, {6, 4, 2}}, {16, {12, 8, 4}}, {5, {3, 2, 1}},
    };
    for (const auto& c : cases) {
        const ast::PriorityClasses classes(c.n);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(classes.limit(k), c.limits[k]) << "n " << c.n << " class " << k;
        }
    }
    EXPECT_EQ(ast::ThreadPool(4).workerCount(), 12u);
    EXPECT_EQ(ast::ThreadPool(1).workerCount(), 3u);
    const ast::ThreadPool unknown(0); // hardware thread count not known
    EXPECT_EQ(unknown.workerCount(), 3u);
    EXPECT_EQ(unknown.limit(0), 1u);
}

TEST(PriorityClasses, DispatchSpreadsOverTheClasses)
{
    // n = 8, every class has plenty waiting and nothing is in flight.
    ast::PriorityClasses classes(8);
    std::string order;
    uint32_t inFlight = 0;
    for (int cls; (cls = classes.pick({true, true, true}, inFlight)) >= 0; ++inFlight) {
        classes.started(cls);
        order += static_cast<char>('0' + cls);
    }
    EXPECT_EQ(order, "221111000000");
    EXPECT_EQ(classes.running(0), 6u);
    EXPECT_EQ(classes.running(1), 4u);
    EXPECT_EQ(classes.running(2), 2u);
    // One class 0 task ends: only class 0 may take its place.
    classes.finished(0);
    EXPECT_EQ(classes.pick({true, true, true}, inFlight - 1), 0);

    // n = 4 with only class 2 waiting: four go while fewer than n are in flight.
    ast::PriorityClasses four(4);
    inFlight = 0;
    while (four.pick({false, false, true}, inFlight) == 2) {
        four.started(2);
        ++inFlight;
    }
    EXPECT_EQ(inFlight, 4u);
    // Classes 0 and 1 still get up to their limits.
    order.clear();
    for (int cls; (cls = four.pick({true, true, true}, inFlight)) >= 0; ++inFlight) {
        four.started(cls);
        order += static_cast<char>('0' + cls);
    }
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, "00011");
    EXPECT_EQ(four.pick({true, true, true}, inFlight), -1);
    EXPECT_EQ(four.pick({false, false, false}, 0), -1);
}

TEST(ThreadPool, RunsClassesUpToTheirLimits)
{
    PoolHarness h(4);
    std::mutex mutex;
    std::condition_variable changed;
    int running[3] = {};
    int most[3] = {};
    int total = 0;
    Gate& gate = h.gate();
    const auto body = [&](JournalTask& task) {
        const int cls = task.priorityClass();
        {
            std::lock_guard<std::mutex> lock(mutex);
            most[cls] = std::max(most[cls], ++running[cls]);
            ++total;
        }
        changed.notify_all();
        gate.wait();
        std::lock_guard<std::mutex> lock(mutex);
        --running[cls];
    };
    std::vector<std::shared_ptr<JournalTask>> tasks;
    const int perClass[3] = {4, 3, 5};
    for (int cls : {2, 0, 1}) {
        for (int i = 0; i < perClass[cls]; ++i) {
            const std::string name = std::string(1, 'c') + std::to_string(cls) + '_' + std::to_string(i);
            tasks.push_back(h.task(nullptr, cls, name, body));
            tasks.back()->start();
        }
    }
    {
        // Every start has dispatched what it could and no body can end before the gate opens, so
        // the nine running now are all that run: four of class 2 (below n in flight), then class 0
        // and 1 up to their limits 3 and 2. Once tasks finish, fewer than n may be in flight and
        // the limits no longer restrict.
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return total == 9; });
        EXPECT_EQ(running[2], 4);
        EXPECT_EQ(running[0], 3);
        EXPECT_EQ(running[1], 2);
    }
    gate.open();
    h.pool->waitIdle();
    EXPECT_EQ(total, 12);
    EXPECT_EQ(most[2], 4);
    EXPECT_EQ(h.journal.eventsOf("c2_4."), (Order{"c2_4.run", "c2_4.notify0", "c2_4.onSuccess", "c2_4.notify2", "c2_4.onFinish"}));
}

TEST(ThreadPool, ParentCompletesAfterItsLastChild)
{
    // n = 1: once a task is in flight, each class runs at most one task.
    PoolHarness h(1);
    Gate& gateA = h.gate();
    Gate& gateB = h.gate();
    ast::Task* currentInCallback = nullptr;
    auto parent = h.task(nullptr, 0, "P", [&](JournalTask& self) {
        EXPECT_EQ(ast::currentTask(), &self);
        // Only the pool keeps the children alive, so a child is destroyed after its completion
        // has reached the parent.
        auto a = h.task(&self, 1, "A", [&](JournalTask&) { gateA.wait(); });
        auto b = h.task(&self, 2, "B", [&](JournalTask&) { gateB.wait(); });
        b->setOnSuccess([&] { currentInCallback = ast::currentTask(); });
        a->start();
        b->start();
    });
    std::weak_ptr<JournalTask> weakParent = parent;
    const ast::Task* parentTask = parent.get();
    parent->start();
    parent.reset(); // the pool keeps it alive
    // Queued behind P in class 0: it runs only once the worker is done with P's body.
    h.task(nullptr, 0, "probe")->start();

    h.journal.waitFor("A.run");
    h.journal.waitFor("B.run");
    h.journal.waitFor("probe.run");
    gateA.open();
    h.journal.waitFor("A.destroyed");
    EXPECT_FALSE(h.journal.has("P.notify0"));
    gateB.open();
    h.journal.waitFor("P.onFinish");
    h.pool->waitIdle();

    const Order order = h.journal.eventsOf("");
    const auto pos = [&](const std::string& e) { return std::find(order.begin(), order.end(), e) - order.begin(); };
    EXPECT_LT(pos("B.notify2"), pos("P.notify0"));
    EXPECT_LT(pos("A.notify2"), pos("P.notify0"));
    EXPECT_EQ(h.journal.eventsOf("P."), (Order{"P.run", "P.notify0", "P.onSuccess", "P.notify2", "P.onFinish", "P.destroyed"}));
    EXPECT_EQ(h.journal.threadOf("P.notify0"), h.journal.threadOf("B.notify0"));
    EXPECT_EQ(currentInCallback, parentTask); // a child's callbacks run as its parent
    EXPECT_TRUE(weakParent.expired());
    EXPECT_EQ(ast::currentTask(), nullptr);
}

TEST(ThreadPool, CancellingAnAncestorCancelsTheTree)
{
    PoolHarness h(2);
    std::shared_ptr<JournalTask> first, sibling;
    auto root = h.task(nullptr, 0, "R", [&](JournalTask& self) {
        first = h.task(&self, 0, "C1", [&](JournalTask& c1) {
            c1.cancelWithAncestors();
            EXPECT_TRUE(c1.parent()->isCancelled());
            // Started after the cancellation: completes without running.
            sibling = h.task(c1.parent(), 0, "S");
            sibling->start();
        });
        first->start();
    });
    root->start();
    h.journal.waitFor("R.onFinish");
    h.pool->waitIdle();

    EXPECT_EQ(h.journal.eventsOf("S."), (Order{"S.notify1", "S.onCancel", "S.notify2", "S.onFinish"}));
    EXPECT_EQ(h.journal.eventsOf("C1."), (Order{"C1.run", "C1.notify1", "C1.onCancel", "C1.notify2", "C1.onFinish"}));
    EXPECT_EQ(h.journal.eventsOf("R.notify"), (Order{"R.notify1", "R.notify2"}));
    EXPECT_TRUE(root->isCancelled());

    // cancel() marks the task alone; isCancelled of a child still sees it.
    auto lone = h.task(nullptr, 2, "L");
    auto child = h.task(lone.get(), 2, "K");
    lone->cancel();
    EXPECT_TRUE(child->isCancelled());
    auto other = h.task(nullptr, 2, "O");
    EXPECT_FALSE(other->isCancelled());
}

TEST(ThreadPool, CancelledParentWaitsForItsStartedChildren)
{
    // n = 1: once a task is in flight, each class runs at most one task.
    PoolHarness h(1);
    Gate& gate = h.gate();
    auto parent = h.task(nullptr, 1, "P");
    auto child = h.task(parent.get(), 0, "C", [&](JournalTask&) { gate.wait(); });
    child->start(); // counted at the parent before the parent runs
    h.journal.waitFor("C.run");
    parent->cancel();
    parent->start();
    // Queued behind P in class 1, so it runs only once a worker is done with P.
    h.task(nullptr, 1, "probe")->start();
    parent.reset();
    child.reset();
    h.journal.waitFor("probe.run");
    // P skipped its body but may not complete while C still refers to it.
    EXPECT_FALSE(h.journal.has("P.notify1"));
    gate.open();
    h.journal.waitFor("C.destroyed");
    h.pool->waitIdle();
    Order all;
    for (const std::string& e : h.journal.events()) {
        if (e.rfind("probe", 0) != 0) {
            all.push_back(e);
        }
    }
    EXPECT_EQ(all, (Order{"C.run", "C.notify1", "C.onCancel", "C.notify2", "C.onFinish", "P.notify1", "P.onCancel",
                          "P.notify2", "P.onFinish", "P.destroyed", "C.destroyed"}));
}

TEST(ThreadPool, BodyThatThrowsCompletesAsCancelled)
{
    PoolHarness h(1);
    h.task(nullptr, 0, "T", [](JournalTask&) { throw std::runtime_error("failed"); })->start();
    h.task(nullptr, 0, "U")->start();
    h.journal.waitFor("U.onFinish");
    h.pool->waitIdle();
    EXPECT_EQ(h.journal.eventsOf("T."), (Order{"T.run", "T.notify1", "T.onCancel", "T.notify2", "T.onFinish", "T.destroyed"}));
    EXPECT_TRUE(h.journal.has("U.notify0"));
}

TEST(ThreadPool, StartKeepsTheTaskAliveUntilItCompletes)
{
    PoolHarness h(1);
    h.pool->waitIdle(); // nothing in flight: returns at once

    Gate& gate = h.gate();
    auto task = h.task(nullptr, 1, "T", [&](JournalTask&) { gate.wait(); });
    std::weak_ptr<JournalTask> weak = task;
    EXPECT_EQ(task->start(), task);
    task.reset();
    h.journal.waitFor("T.run");
    EXPECT_FALSE(weak.expired());
    gate.open();
    h.pool->waitIdle();
    EXPECT_TRUE(weak.expired());

    // Not owned by a shared_ptr: refused, nothing queued.
    JournalTask unowned(h.pool.get(), nullptr, 0, "X", h.journal);
    EXPECT_THROW(unowned.start(), std::bad_weak_ptr);
    h.pool->waitIdle();
    EXPECT_FALSE(h.journal.has("X.run"));
    EXPECT_THROW(JournalTask(h.pool.get(), nullptr, 3, "Y", h.journal), std::out_of_range);
}

TEST(TaskSequencer, ExclusiveTaskRunsAloneInSubmissionOrder)
{
    PoolHarness h(4);
    ast::TaskSequencer sequencer(h.pool.get());
    Gate& sharedGate = h.gate();
    Gate& exclusiveGate = h.gate();
    const auto make = [&](const std::string& name, bool shared, Gate* gate) {
        auto task = h.task(nullptr, 1, name, [gate](JournalTask&) {
            if (gate) {
                gate->wait();
            }
        });
        task->setSequencer(&sequencer, shared);
        return task;
    };
    auto s1 = make("S1", true, &sharedGate);
    auto s2 = make("S2", true, &sharedGate);
    auto x = make("X", false, &exclusiveGate);
    auto s3 = make("S3", true, nullptr);
    s1->start();
    s2->start();
    h.journal.waitFor("S1.run");
    h.journal.waitFor("S2.run");
    x->start();  // held: shared tasks are running
    s3->start(); // held behind the exclusive task
    sharedGate.open();
    h.journal.waitFor("X.run");
    EXPECT_FALSE(h.journal.has("S3.run"));
    exclusiveGate.open();
    sequencer.waitIdle();
    h.pool->waitIdle();

    const Order order = h.journal.events();
    const auto pos = [&](const std::string& e) { return std::find(order.begin(), order.end(), e) - order.begin(); };
    EXPECT_LT(pos("S1.onFinish"), pos("X.run"));
    EXPECT_LT(pos("S2.onFinish"), pos("X.run"));
    EXPECT_LT(pos("X.onFinish"), pos("S3.run"));
    EXPECT_TRUE(h.journal.has("S3.onFinish"));
}

TEST(TaskSequencer, HeldChildrenCountAtTheirParent)
{
    PoolHarness h(2);
    ast::TaskSequencer sequencer(h.pool.get());
    Gate& gate = h.gate();
    auto parent = h.task(nullptr, 0, "P", [&](JournalTask& self) {
        auto first = h.task(&self, 0, "E1", [&](JournalTask&) { gate.wait(); });
        auto second = h.task(&self, 0, "E2");
        first->setSequencer(&sequencer, false);
        second->setSequencer(&sequencer, false);
        first->start();
        second->start(); // held until E1 is done, yet the parent waits for it
    });
    parent->start();
    h.journal.waitFor("P.run");
    h.journal.waitFor("E1.run");
    EXPECT_FALSE(h.journal.has("P.notify0"));
    gate.open();
    h.journal.waitFor("P.onFinish");
    const Order order = h.journal.events();
    const auto pos = [&](const std::string& e) { return std::find(order.begin(), order.end(), e) - order.begin(); };
    EXPECT_LT(pos("E1.onFinish"), pos("E2.run"));
    EXPECT_LT(pos("E2.onFinish"), pos("P.notify0"));
}

namespace {

// Counts worker threads that have ended: a worker that ran a task touched the counter's
// thread-local guard, whose destructor runs when that thread exits.
std::atomic<int> g_exitedWorkers{0};
struct ExitCounter {
    ~ExitCounter() { ++g_exitedWorkers; }
};
thread_local ExitCounter* t_touch = nullptr;
void touchExitCounter()
{
    thread_local ExitCounter counter;
    t_touch = &counter;
}

} // namespace

TEST(ThreadPool, DestructionDropsQueuedTasks)
{
    // n = 1: three workers, at most one task per class once one is in flight.
    auto h = std::make_unique<PoolHarness>(1);
    Gate& running = h->gate();
    Gate& others = h->gate();
    g_exitedWorkers = 0;
    auto a = h->task(nullptr, 0, "A", [&](JournalTask&) {
        touchExitCounter();
        running.wait();
    });
    auto b1 = h->task(nullptr, 1, "B1", [&](JournalTask&) {
        touchExitCounter();
        others.wait();
    });
    auto b2 = h->task(nullptr, 2, "B2", [&](JournalTask&) {
        touchExitCounter();
        others.wait();
    });
    a->start();
    b1->start();
    b2->start();
    h->journal.waitFor("A.run");
    h->journal.waitFor("B1.run");
    h->journal.waitFor("B2.run");
    others.open();
    h->journal.waitFor("B1.onFinish");
    h->journal.waitFor("B2.onFinish");

    auto queued = h->task(nullptr, 0, "Q"); // class 0 is at its limit: waits in its queue
    std::weak_ptr<JournalTask> weakQueued = queued;
    queued->start();
    queued.reset();

    std::thread destroyer([&] { h->pool.reset(); });
    // Both idle workers end once the stop flag is set; only then may A finish.
    while (g_exitedWorkers.load() < 2) {
        std::this_thread::yield();
    }
    running.open();
    destroyer.join();

    EXPECT_TRUE(h->journal.has("A.onFinish"));
    EXPECT_EQ(h->journal.eventsOf("Q."), Order{"Q.destroyed"}); // never ran, never notified
    EXPECT_TRUE(weakQueued.expired());
}

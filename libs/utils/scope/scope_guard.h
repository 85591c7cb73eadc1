#pragma once

#include <type_traits>
#include <utility>

namespace utils {

// Runs its function when the scope ends, however it ends (return or exception), unless released.
template <class F>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(F f)
        : f_(std::move(f))
    {
    }
    ScopeExit(ScopeExit&& other) noexcept(std::is_nothrow_move_constructible_v<F>)
        : f_(std::move(other.f_))
        , active_(std::exchange(other.active_, false))
    {
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ScopeExit& operator=(ScopeExit&&) = delete;
    ~ScopeExit()
    {
        if (active_) {
            f_();
        }
    }

    // The function will not run.
    void release() { active_ = false; }

private:
    F f_;
    bool active_ = true;
};

// Runs `leave` when the scope ends: `auto resume = utils::onScopeExit([&] { watch.resume(); });`.
template <class F>
[[nodiscard]] ScopeExit<F> onScopeExit(F leave)
{
    return ScopeExit<F>(std::move(leave));
}

// Runs `enter` now and `leave` when the scope ends: a pair that must always match.
template <class Enter, class Leave>
[[nodiscard]] ScopeExit<Leave> scoped(Enter&& enter, Leave leave)
{
    std::forward<Enter>(enter)();
    return ScopeExit<Leave>(std::move(leave));
}

// Gives a variable a value for the scope, and its previous value back when the scope ends.
template <class T>
class [[nodiscard]] ScopedValue {
public:
    ScopedValue(T& target, T value)
        : target_(target)
        , previous_(std::exchange(target, std::move(value)))
    {
    }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;
    ~ScopedValue() { target_ = std::move(previous_); }

    const T& previous() const { return previous_; }

private:
    T& target_;
    T previous_;
};

// Raises a counter for the scope: nesting depths and "busy" counts that must come back down.
template <class N>
class [[nodiscard]] ScopedCount {
public:
    explicit ScopedCount(N& counter)
        : counter_(counter)
    {
        ++counter_;
    }
    ScopedCount(const ScopedCount&) = delete;
    ScopedCount& operator=(const ScopedCount&) = delete;
    ~ScopedCount() { --counter_; }

private:
    N& counter_;
};

} // namespace utils

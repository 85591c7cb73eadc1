#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

namespace PlainFsm {

template <typename Context>
class StateWithContext;

namespace detail {

// The part of a holder that its states reach: the context, the live state and the storage.
template <typename Context>
struct Slot {
    Context* context;
    StateWithContext<Context>* current;
    void* storage;
    size_t size;
    size_t align;
    void (*constructInitial)(void* storage) noexcept;
};

// The slot whose storage is being filled; taken by the state under construction.
template <typename Context>
inline thread_local Slot<Context>* constructingIn = nullptr;

} // namespace detail

// Root of every state. A state lives only in the storage of a StateHolder (or an
// EditorFsm::Fsm) and is created there by the holder or by transitTo, never on its own.
template <typename Context>
class StateWithContext {
public:
    virtual ~StateWithContext() = default;

    StateWithContext(const StateWithContext&) = delete;
    StateWithContext& operator=(const StateWithContext&) = delete;

protected:
    StateWithContext()
        : context(nullptr)
        , slot_(detail::constructingIn<Context>)
    {
        assert(slot_ && "a state is constructed only by its holder or by transitTo");
        detail::constructingIn<Context> = nullptr;
        context = slot_->context;
        slot_->current = this;
    }

    // Replaces this state by Next, built from args in the same storage: this state's destructor
    // (its exit action) runs first, then Next's constructor (its entry action). Returns true;
    // the caller returns at once and touches no member afterwards. The arguments are copied
    // before this state is destroyed, so they may name its members. When Next's constructor
    // throws, the machine falls back to its initial state and the exception goes on.
    template <typename Next, typename... Args>
    bool transitTo(Args&&... args)
    {
        static_assert(std::is_base_of_v<StateWithContext, Next>, "a state derives from StateWithContext");
        detail::Slot<Context>* slot = slot_;
        if (sizeof(Next) > slot->size || alignof(Next) > slot->align) {
            throw std::logic_error("state is not one of the machine's states");
        }
        std::tuple<std::decay_t<Args>...> values(std::forward<Args>(args)...);
        this->~StateWithContext();
        detail::constructingIn<Context> = slot;
        try {
            std::apply([slot](auto&&... a) { ::new (slot->storage) Next(std::move(a)...); }, std::move(values));
        } catch (...) {
            detail::constructingIn<Context> = slot;
            slot->constructInitial(slot->storage);
            throw;
        }
        return true;
    }

    Context* context;

private:
    detail::Slot<Context>* slot_;
};

// A context and storage for exactly one state of States, sized for the largest; the first of
// States is the initial state. Neither copyable nor movable: the states point into it.
template <typename Context, typename... States>
class StateHolder {
    static_assert(sizeof...(States) > 0, "a machine has at least one state");
    static_assert((std::is_base_of_v<StateWithContext<Context>, States> && ...),
                  "every state derives from StateWithContext<Context>");
    using Initial = std::tuple_element_t<0, std::tuple<States...>>;

public:
    static constexpr size_t storageSize = std::max({sizeof(States)...});
    static constexpr size_t storageAlign = std::max({alignof(States)...});

    // Copies the context and constructs the initial state; its exception, if any, goes on.
    explicit StateHolder(const Context& context)
        : context_(context)
        , slot_{&context_, nullptr, storage_, storageSize, storageAlign, &constructInitial}
    {
        detail::constructingIn<Context> = &slot_;
        ::new (storage_) Initial();
    }

    ~StateHolder() { slot_.current->~StateWithContext<Context>(); }

    StateHolder(const StateHolder&) = delete;
    StateHolder& operator=(const StateHolder&) = delete;

    Context& context() { return context_; }
    const Context& context() const { return context_; }
    // The live state.
    StateWithContext<Context>* current() const { return slot_.current; }

private:
    static void constructInitial(void* storage) noexcept { ::new (storage) Initial(); }

    Context context_;
    detail::Slot<Context> slot_;
    alignas(storageAlign) unsigned char storage_[storageSize];
};

} // namespace PlainFsm

#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// A sequence of objects of one polymorphic family whose members may differ in size, laid out one
// after another in a single byte buffer with a small index of offsets. Any change may move the
// buffer: references to elements are valid only until the next change.
class PolyVector {
public:
    using CopyFunction = void (*)(void* destination, const void* source);
    using DestroyFunction = void (*)(void* object);

    struct Entry {
        size_t offset;
        size_t size;
        CopyFunction copy;
        DestroyFunction destroy;
    };

    PolyVector() = default;
    PolyVector(const PolyVector& other);
    PolyVector(PolyVector&& other) noexcept = default;
    PolyVector& operator=(const PolyVector& other);
    PolyVector& operator=(PolyVector&& other) noexcept;
    ~PolyVector();

    size_t size() const { return index_.size(); }
    bool empty() const { return index_.empty(); }

    void* at(size_t i) { return buffer_.data() + index_[i].offset; }
    const void* at(size_t i) const { return buffer_.data() + index_[i].offset; }

    // Copy-constructs object at position index (appends when index is at or past the end).
    template <typename T>
    void insert(size_t index, const T& object);
    template <typename T>
    void pushBack(const T& object)
    {
        insert(index_.size(), object);
    }

    // Destroys element i and closes the gap.
    void erase(size_t i);
    // Destroys every element.
    void clear();

private:
    template <typename T>
    static void copyAs(void* destination, const void* source)
    {
        new (destination) T(*static_cast<const T*>(source));
    }
    template <typename T>
    static void destroyAs(void* object)
    {
        static_cast<T*>(object)->~T();
    }

    // Makes room for size bytes at position index and returns the address of the new entry.
    void* makeRoom(size_t index, size_t size, CopyFunction copy, DestroyFunction destroy);
    // Undoes makeRoom when the copy constructor threw.
    void dropRoom(size_t index);

    std::vector<Entry> index_;
    std::vector<uint8_t> buffer_;
};

template <typename T>
void PolyVector::insert(size_t index, const T& object)
{
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    // The object may live in this very buffer, which makeRoom can move.
    const T copy(object);
    if (index > index_.size()) {
        index = index_.size();
    }
    void* place = makeRoom(index, sizeof(T), &copyAs<T>, &destroyAs<T>);
    assert(reinterpret_cast<uintptr_t>(place) % alignof(T) == 0);
    try {
        new (place) T(copy);
    } catch (...) {
        dropRoom(index);
        throw;
    }
}

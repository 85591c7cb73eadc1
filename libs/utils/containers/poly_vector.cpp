/*
 * Keeps objects of different sizes end to end in one byte buffer, while an index records each
 * one's offset, size, copy function and destroy function. Entries follow buffer order without
 * gaps, so adding or removing bytes shifts every later offset by the same amount. Growing or
 * shifting the buffer moves the objects as raw bytes and calls no constructor, so an element type
 * must not hold pointers into itself.
 */
#include "utils/containers/poly_vector.h"

#include <utility>

PolyVector::PolyVector(const PolyVector& other)
    : index_(other.index_)
    , buffer_(other.buffer_.size())
{
    size_t built = 0;
    // The destructor does not run when a constructor throws, so the elements built so far are
    // destroyed here; built does not count the one that failed.
    try {
        for (; built < index_.size(); ++built) {
            const Entry& e = index_[built];
            e.copy(buffer_.data() + e.offset, other.buffer_.data() + e.offset);
        }
    } catch (...) {
        while (built > 0) {
            --built;
            index_[built].destroy(buffer_.data() + index_[built].offset);
        }
        throw;
    }
}

PolyVector& PolyVector::operator=(const PolyVector& other)
{
    if (this != &other) {
        // Copying into a separate object first means that a throwing copy leaves this one
        // unchanged.
        PolyVector copy(other);
        *this = std::move(copy);
    }
    return *this;
}

PolyVector& PolyVector::operator=(PolyVector&& other) noexcept
{
    if (this != &other) {
        // The elements must be destroyed through the index first: assigning the vectors would free
        // the bytes without running any element's destructor.
        clear();
        index_ = std::move(other.index_);
        buffer_ = std::move(other.buffer_);
        other.index_.clear();
        other.buffer_.clear();
    }
    return *this;
}

PolyVector::~PolyVector()
{
    clear();
}

void PolyVector::erase(size_t i)
{
    // Taken by value because its size is still needed after the index entry is gone.
    const Entry removed = index_[i];
    removed.destroy(buffer_.data() + removed.offset);
    const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(removed.offset);
    buffer_.erase(begin, begin + static_cast<std::ptrdiff_t>(removed.size));
    index_.erase(index_.begin() + static_cast<std::ptrdiff_t>(i));
    // With sizes 16, 24 and 8 at offsets 0, 16 and 40, erasing element 1 brings the last one to
    // offset 16.
    for (size_t k = i; k < index_.size(); ++k) {
        index_[k].offset -= removed.size;
    }
}

void PolyVector::clear()
{
    for (const Entry& e : index_) {
        e.destroy(buffer_.data() + e.offset);
    }
    index_.clear();
    buffer_.clear();
}

void* PolyVector::makeRoom(size_t index, size_t size, CopyFunction copy, DestroyFunction destroy)
{
    const size_t offset = index < index_.size() ? index_[index].offset : buffer_.size();
    const auto entry = index_.insert(index_.begin() + static_cast<std::ptrdiff_t>(index),
                                     Entry{offset, size, copy, destroy});
    // The index entry already exists here; if the buffer cannot grow, it is taken out again so
    // that index and buffer still match.
    try {
        buffer_.insert(buffer_.begin() + static_cast<std::ptrdiff_t>(offset), size, uint8_t(0));
    } catch (...) {
        index_.erase(entry);
        throw;
    }
    for (size_t k = index + 1; k < index_.size(); ++k) {
        index_[k].offset += size;
    }
    return buffer_.data() + offset;
}

void PolyVector::dropRoom(size_t index)
{
    // No destroy call here, unlike in erase: the constructor failed, so the bytes hold no object.
    const Entry removed = index_[index];
    const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(removed.offset);
    buffer_.erase(begin, begin + static_cast<std::ptrdiff_t>(removed.size));
    index_.erase(index_.begin() + static_cast<std::ptrdiff_t>(index));
    for (size_t k = index; k < index_.size(); ++k) {
        index_[k].offset -= removed.size;
    }
}

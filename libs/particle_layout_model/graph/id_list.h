#pragma once

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <functional>
#include <vector>

namespace Plm {

// The order-keeping operations of an id list; they do not depend on the element type. The ids
// live in a vector of the list's holder, which outlives the list.
class IdListBase {
public:
    using Uuid = boost::uuids::uuid;

    virtual ~IdListBase() = default;
    // Optional sort key of an id; ids without one keep their place.
    using KeyFunction = std::function<boost::optional<uint32_t>(const Uuid&)>;

    uint32_t size() const { return static_cast<uint32_t>(ids_->size()); }
    bool empty() const { return ids_->empty(); }
    // The id at an index in range.
    const Uuid& at(uint32_t index) const { return (*ids_)[index]; }
    const std::vector<Uuid>& ids() const { return *ids_; }
    // Index of the first equal id, or size() when there is none.
    uint32_t indexOf(const Uuid& id) const;
    boost::optional<uint32_t> find(const Uuid& id) const;
    bool contains(const Uuid& id) const { return indexOf(id) < size(); }

    // Takes the id at from out and inserts it at index to of the shortened list (to equal to the
    // shortened size appends). Out-of-range indexes change nothing.
    void move(uint32_t from, uint32_t to);
    // Moves the id at index directly after the anchor, or to the front without one. With the
    // moving id as anchor, or an anchor the list does not hold, nothing changes.
    void moveAfter(uint32_t index, const boost::optional<Uuid>& anchor);
    // Appends the id unless the list holds it.
    void appendUnique(const Uuid& id);
    // Keeps, in order, the ids for which keep is true (called once per id).
    void retainIf(std::function<bool(const Uuid&)> keep);
    // Bubble-sorts the keyed ids among the positions they hold, by ascending key; keys are asked
    // afresh at every step.
    void sortByKey(const KeyFunction& key);

protected:
    explicit IdListBase(std::vector<Uuid>* ids)
        : ids_(ids)
    {
    }

    std::vector<Uuid>* ids_;
};

// An ordered list of object ids that resolves an id to the object it names.
template <typename T>
class IdList : public IdListBase {
public:
    using Resolver = std::function<T&(const Uuid&)>;

    IdList(std::vector<Uuid>* ids, Resolver resolver)
        : IdListBase(ids)
        , resolver_(std::move(resolver))
    {
    }

    IdList(const IdList&) = delete;
    IdList& operator=(const IdList&) = delete;

    // The object of the id at an index in range.
    T& get(uint32_t index) const { return resolver_(at(index)); }
    // The object of the id, or null when the list does not hold it.
    T* findObject(const Uuid& id) const { return contains(id) ? &resolver_(id) : nullptr; }

    // Walks the objects in list order; the list must not change during the walk.
    class Iterator {
    public:
        Iterator(const IdList* list, uint32_t index)
            : list_(list)
            , index_(index)
        {
        }
        T& operator*() const { return list_->get(index_); }
        Iterator& operator++()
        {
            ++index_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        const IdList* list_;
        uint32_t index_;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }

private:
    Resolver resolver_;
};

} // namespace Plm

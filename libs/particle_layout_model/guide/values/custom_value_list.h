#pragma once

#include <boost/core/noncopyable.hpp>
#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace Sl {
class Loader;
class Saver;
} // namespace Sl

namespace Plm {

class EmitterGuide;

namespace Eg {

class CustomValue;
class Event;
class Value;

// The guide's custom values in index order; at most 255 of them. The guide walks it before its
// sections.
class CustomValueList : private boost::noncopyable {
public:
    static constexpr size_t MaxEntries = 255;

    // Empty, panel collapsed.
    explicit CustomValueList(EmitterGuide& guide);
    CustomValueList(EmitterGuide& guide, Sl::Loader& loader);
    ~CustomValueList();

    size_t size() const { return entries_.size(); }
    CustomValue& at(size_t index) const { return *entries_[index]; }
    CustomValue* findById(const boost::uuids::uuid& id) const;
    boost::optional<uint32_t> indexOf(const boost::uuids::uuid& id) const;

    // The index of a new one-component custom value; none when the list is full.
    boost::optional<uint32_t> add();
    // Removes the entry and its blocks; values bound to it fall back to their default kind.
    void removeAt(size_t index);

    bool collapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed) { collapsed_ = collapsed; }

    void readFromEmitter();
    void writeToEmitter();
    void collectValues(std::vector<Value*>& values) const;
    void onEvent(const Event& event);
    void save(Sl::Saver& saver) const;
    // Takes the source's entries in its order, matched by id; sends no event.
    void syncReflection(const CustomValueList& source);

private:
    EmitterGuide& guide_;
    bool collapsed_ = true;
    std::vector<std::unique_ptr<CustomValue>> entries_;
};

} // namespace Eg
} // namespace Plm

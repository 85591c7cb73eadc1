#pragma once

#include <boost/uuid/uuid.hpp>

#include <string>
#include <utility>

namespace Plm::Eg {

// Something that happened in an emitter guide; delivered to the custom values and then to every
// section. Events are copied into the guide's queue when they are sent during a delivery.
class Event {
public:
    virtual ~Event();

protected:
    Event() = default;
    Event(const Event&) = default;
    Event& operator=(const Event&) = default;
};

// The position change may have stopped offering a particle velocity.
class EventVelocityChanged final : public Event {
};

// The termination may have lost or gained its maximum-life connector.
class EventTerminationChanged final : public Event {
};

// A value that belongs to the custom value changed its kind, its exposure or its binding.
class EventCustomValueChanged final : public Event {
public:
    explicit EventCustomValueChanged(const boost::uuids::uuid& customValueId)
        : id(customValueId)
    {
    }

    boost::uuids::uuid id;
};

// The custom value was removed from the guide.
class EventCustomValueRemoved final : public Event {
public:
    explicit EventCustomValueRemoved(const boost::uuids::uuid& customValueId)
        : id(customValueId)
    {
    }

    boost::uuids::uuid id;
};

// The custom value got a new name.
class EventCustomValueRenamed final : public Event {
public:
    EventCustomValueRenamed(const boost::uuids::uuid& customValueId, std::string newName)
        : id(customValueId)
        , name(std::move(newName))
    {
    }

    boost::uuids::uuid id;
    std::string name;
};

} // namespace Plm::Eg

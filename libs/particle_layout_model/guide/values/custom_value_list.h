#pragma once

#include <boost/core/noncopyable.hpp>

#include <vector>

namespace Plm {

class EmitterGuide;

namespace Eg {

class Event;
class Value;

// The guide's named custom values.
class CustomValueList : private boost::noncopyable {
public:
    explicit CustomValueList(EmitterGuide& guide)
        : guide_(&guide)
    {
    }

    void readFromEmitter() {}
    void writeToEmitter() {}
    void onEvent(const Event& /*event*/) {}
    void collectValues(std::vector<Value*>& /*values*/) const {}

private:
    [[maybe_unused]] EmitterGuide* guide_;
};

} // namespace Eg
} // namespace Plm

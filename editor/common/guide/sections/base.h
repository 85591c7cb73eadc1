#pragma once

#include <boost/core/noncopyable.hpp>

namespace Plm::Eg {
class Base;
}

namespace Ple::Eg {

// A controller of one guide item (a force, a terminator, a point) as the list or section that
// owns it drives it: bound to its model object, then refreshed on every panel refresh.
class Base : private boost::noncopyable {
public:
    virtual ~Base() = default;

    // Binds the item (null unbinds), then refreshes. An item of another class than the
    // controller edits throws std::bad_cast.
    virtual void setModel(Plm::Eg::Base* model) = 0;
    // Re-reads the bound item into the controls.
    virtual void updateFromModel() = 0;
};

} // namespace Ple::Eg

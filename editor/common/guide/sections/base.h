#pragma once

namespace Plm::Eg {
class Base;
}

namespace Ple::Eg {

// The controller of one item of a section (a terminator, a force, a texture mapping kind) that its
// section creates, binds and refreshes.
class Base {
public:
    virtual ~Base() = default;

    // Binds the item (null unbinds). An item of another class throws std::bad_cast, but for
    // controllers that document null instead.
    virtual void setModel(Plm::Eg::Base* model) = 0;
    // Re-reads the bound item.
    virtual void updateFromModel() = 0;
};

} // namespace Ple::Eg

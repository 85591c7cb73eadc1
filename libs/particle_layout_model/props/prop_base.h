#pragma once

namespace Plm {

class PropsOwner;

// A property of a PropsOwner: registers itself with its owner for its whole lifetime.
class PropBase {
public:
    virtual ~PropBase();
    PropBase(const PropBase&) = delete;
    PropBase& operator=(const PropBase&) = delete;

    // True for properties that always follow their reflection source.
    virtual bool isShared() const = 0;
    virtual bool hasOverride() const = 0;
    // True when the value comes from an input connector of the owning block.
    virtual bool isExternal() const = 0;
    // Sets the flag, then rebuilds the owner's connectors and touches it deeply, also when the
    // flag does not change.
    virtual void setExternal(bool external) = 0;
    // Makes a set override the default and clears it. No touch.
    virtual void applyOverride() = 0;

    PropsOwner& owner() const { return *owner_; }

protected:
    explicit PropBase(PropsOwner& owner);

private:
    PropsOwner* owner_;
};

} // namespace Plm

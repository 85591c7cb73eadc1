#pragma once

#include <vector>

namespace Plm {

class PropBase;

// Holder of properties: keeps them in construction order and is told when an external flag
// changes. Base of blocks, emitters and effects; never deleted through this class.
class PropsOwner {
public:
    PropsOwner(const PropsOwner&) = delete;
    PropsOwner& operator=(const PropsOwner&) = delete;

    // Rebuilds the owner's connectors from the external flags of its properties.
    virtual void updateConnectors() {}
    // Records a change: deep is true when it alters what is exported.
    virtual void touch(bool deep);

    void registerProp(PropBase* prop);
    void unregisterProp(PropBase* prop);

    // Every property with an override gets it as its default and loses the override. No touch.
    void applyOverrides();
    // True when any property has an override.
    bool hasOverrides() const;

    const std::vector<PropBase*>& props() const { return props_; }

protected:
    PropsOwner() = default;
    ~PropsOwner() = default;

private:
    std::vector<PropBase*> props_;
};

} // namespace Plm

#pragma once

#include "particle_layout_model/props/prop.h"
#include "particle_layout_model/props/prop_changer.h"

#include <boost/optional.hpp>

#include <functional>
#include <memory>
#include <utility>

namespace Ple {

// A changer of one property of an owner (an effect, an emitter) that undo, redo and reloading
// replace by new objects: the owner is looked up at every call, the property through the owner's
// accessor and the writes through its setter. While the owner cannot be reached, writes do
// nothing, the flags read false and the value is the last one read.
template <typename T, typename Owner>
class ResolvedPropChanger final : public Plm::PropChanger<T> {
public:
    using Resolve = std::function<Owner*()>;
    using PropOf = Plm::PropBaseTyped<T>& (Owner::*)();
    using Setter = void (Owner::*)(const boost::optional<T>&);

    ResolvedPropChanger(Resolve resolve, PropOf propOf, Setter setter)
        : resolve_(std::move(resolve))
        , propOf_(propOf)
        , setter_(setter)
    {
    }

    bool hasOverride() const override
    {
        const Plm::PropBaseTyped<T>* p = prop();
        return p && p->hasOverride();
    }
    void resetOverride() override { write(boost::none); }
    bool isShared() const override
    {
        const Plm::PropBaseTyped<T>* p = prop();
        return p && p->isShared();
    }
    bool isExternal() const override
    {
        const Plm::PropBaseTyped<T>* p = prop();
        return p && p->isExternal();
    }
    void setExternal(bool external) override
    {
        if (Plm::PropBaseTyped<T>* p = prop()) {
            p->setExternal(external);
        }
    }
    // The same address on every call.
    const T* value() const override
    {
        if (const Plm::PropBaseTyped<T>* p = prop()) {
            last_ = p->value();
        }
        return &last_;
    }
    void setOverride(const T& value) override { write(value); }

private:
    Plm::PropBaseTyped<T>* prop() const
    {
        Owner* owner = resolve_();
        return owner ? &(owner->*propOf_)() : nullptr;
    }
    void write(const boost::optional<T>& value)
    {
        if (Owner* owner = resolve_()) {
            (owner->*setter_)(value);
        }
    }

    Resolve resolve_;
    PropOf propOf_;
    Setter setter_;
    mutable T last_{};
};

// A changer over the property that propOf gives of the owner that resolve finds, written through
// the owner's setter.
template <typename T, typename Owner>
std::unique_ptr<Plm::PropChanger<T>> makeResolvedChanger(std::function<Owner*()> resolve,
                                                         Plm::PropBaseTyped<T>& (Owner::*propOf)(),
                                                         void (Owner::*setter)(const boost::optional<T>&))
{
    return std::make_unique<ResolvedPropChanger<T, Owner>>(std::move(resolve), propOf, setter);
}

} // namespace Ple

#pragma once

#include "particle_layout_model/props/prop.h"

#include <boost/core/noncopyable.hpp>
#include <boost/optional.hpp>

#include <cstdint>
#include <memory>
#include <utility>

namespace Plm {

// The handle through which a property row of an editor reads and changes one property without
// knowing its owner's class. Reads go to the property; writes go through the owner.
class PropChangerBase : private boost::noncopyable {
public:
    virtual ~PropChangerBase() = default;

    virtual bool hasOverride() const = 0;
    // Drops the override.
    virtual void resetOverride() = 0;
    virtual bool isShared() const = 0;
    virtual bool isExternal() const = 0;
    virtual void setExternal(bool external) = 0;
};

template <typename T>
class PropChanger : public PropChangerBase {
public:
    // The current effective value; valid until the next change.
    virtual const T* value() const = 0;
    virtual void setOverride(const T& value) = 0;
};

// Reads and flags straight from the property; the writes are left to the derived changer.
template <typename T>
class DirectPropChanger : public PropChanger<T> {
public:
    explicit DirectPropChanger(PropBaseTyped<T>& prop)
        : prop_(prop)
    {
    }

    bool hasOverride() const override { return prop_.hasOverride(); }
    bool isShared() const override { return prop_.isShared(); }
    bool isExternal() const override { return prop_.isExternal(); }
    void setExternal(bool external) override { prop_.setExternal(external); }
    const T* value() const override { return &prop_.value(); }

protected:
    PropBaseTyped<T>& prop_;
};

// Writes through a function of the owner that takes the optional value (its setter): none for a
// reset, the value for an edit. The function decides what a change does.
template <typename T, typename F>
class PropChangerFunc final : public DirectPropChanger<T> {
public:
    PropChangerFunc(PropBaseTyped<T>& prop, F func)
        : DirectPropChanger<T>(prop)
        , func_(std::move(func))
    {
    }

    void resetOverride() override { func_(boost::optional<T>()); }
    void setOverride(const T& value) override { func_(boost::optional<T>(value)); }

private:
    F func_;
};

// A changer over the property that writes through func (called with an optional T).
template <typename T, typename F>
std::unique_ptr<PropChanger<T>> makePropChanger(PropBaseTyped<T>& prop, F func)
{
    return std::make_unique<PropChangerFunc<T, F>>(prop, std::move(func));
}

// A changer over the property that writes through the owner's setter.
template <typename T, typename Owner>
std::unique_ptr<PropChanger<T>> makePropChanger(PropBaseTyped<T>& prop, Owner& owner,
                                                void (Owner::*setter)(const boost::optional<T>&))
{
    return makePropChanger(prop, [&owner, setter](const boost::optional<T>& value) { (owner.*setter)(value); });
}

template <typename To, typename From>
class CastedPropChanger;

// Shows an enumeration or an unsigned number to integer editors: reads convert into a cached
// int32, writes convert back and go to the wrapped changer.
template <typename E>
class CastedPropChanger<int, E> final : public PropChanger<int> {
public:
    explicit CastedPropChanger(std::unique_ptr<PropChanger<E>> wrapped)
        : wrapped_(std::move(wrapped))
    {
    }

    bool hasOverride() const override { return wrapped_->hasOverride(); }
    void resetOverride() override { wrapped_->resetOverride(); }
    bool isShared() const override { return wrapped_->isShared(); }
    bool isExternal() const override { return wrapped_->isExternal(); }
    void setExternal(bool external) override { wrapped_->setExternal(external); }
    // The same address on every call, holding the refreshed value.
    const int* value() const override
    {
        cache_ = static_cast<int32_t>(*wrapped_->value());
        return &*cache_;
    }
    void setOverride(const int& value) override { wrapped_->setOverride(static_cast<E>(value)); }

private:
    std::unique_ptr<PropChanger<E>> wrapped_;
    mutable boost::optional<int32_t> cache_;
};

// Wraps a changer for an integer row.
template <typename E>
std::unique_ptr<PropChanger<int>> castToInt(std::unique_ptr<PropChanger<E>> wrapped)
{
    return std::make_unique<CastedPropChanger<int, E>>(std::move(wrapped));
}

} // namespace Plm

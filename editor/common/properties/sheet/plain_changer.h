#pragma once

#include "particle_layout_model/props/prop_changer.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace Ple {

// A changer of a plain value of an object that undo, redo and reloads replace (an object of a
// preview scene): the object is looked up at every call, the value read through get and written
// through set. A plain value has no override, link or reflection source: the flags read false and
// a reset changes nothing. Without a setter, or while the object cannot be reached, writes do
// nothing; the value is then the last one read.
template <typename T, typename Object>
class PlainChanger final : public Plm::PropChanger<T> {
public:
    using Resolve = std::function<Object*()>;
    using Get = std::function<T(const Object&)>;
    using Set = std::function<void(Object&, const T&)>;

    PlainChanger(Resolve resolve, Get get, Set set)
        : resolve_(std::move(resolve))
        , get_(std::move(get))
        , set_(std::move(set))
    {
    }

    bool hasOverride() const override { return false; }
    void resetOverride() override {}
    bool isShared() const override { return false; }
    bool isExternal() const override { return false; }
    void setExternal(bool) override {}
    // The same address on every call.
    const T* value() const override
    {
        if (const Object* object = resolve_()) {
            last_ = get_(*object);
        }
        return &last_;
    }
    void setOverride(const T& value) override
    {
        Object* object = set_ ? resolve_() : nullptr;
        if (object) {
            set_(*object, value);
        }
    }

private:
    Resolve resolve_;
    Get get_;
    Set set_;
    mutable T last_{};
};

// A changer of the value that get reads (and set writes, when given) of the object that resolve
// finds; getters and setters may be member functions of the object's class.
template <typename T, typename Object>
std::unique_ptr<Plm::PropChanger<T>> makePlainChanger(
    std::function<Object*()> resolve, std::type_identity_t<std::function<T(const Object&)>> get,
    std::type_identity_t<std::function<void(Object&, const T&)>> set = {})
{
    return std::make_unique<PlainChanger<T, Object>>(std::move(resolve), std::move(get), std::move(set));
}

} // namespace Ple

#pragma once

#include "particle_layout_model/props/enum_connector_type.h"
#include "particle_layout_model/props/prop_base.h"
#include "particle_layout_model/props/prop_value_io.h"
#include "particle_layout_model/props/props_owner.h"
#include "particle_layout_model/props/stored_enum_codes.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <initializer_list>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace Plm {

// Whether a new property is fed by an input connector of its block.
enum class ExternalMode { Internal, External };

namespace detail {

// Enumerations and bytes are stored in the flat 8-bit form.
template <typename T>
constexpr bool isFlatProp = std::is_enum_v<T> || std::is_same_v<T, unsigned char>;

template <typename T>
constexpr bool isOptionalUuidProp = std::is_same_v<T, boost::optional<boost::uuids::uuid>>;

template <typename T>
uint8_t toStoredByte(T value)
{
    if constexpr (std::is_enum_v<T>) {
        return static_cast<uint8_t>(static_cast<std::underlying_type_t<T>>(value));
    } else {
        return value;
    }
}

template <typename T>
T fromStoredByte(uint8_t byte)
{
    if constexpr (std::is_enum_v<T>) {
        static_assert(requires { StoredEnumCodes<T>::last; },
                      "an enumeration stored by a property declares its codes (StoredEnumCodes)");
        using Codes = StoredEnumCodes<T>;
        if (byte > Codes::last && Codes::foldAbove) {
            byte = Codes::last;
        }
        if (byte < Codes::first || byte > Codes::last) {
            throw Sl::CorruptedDataException();
        }
    }
    return static_cast<T>(byte);
}

[[noreturn]] inline void throwNoValue()
{
    throw std::logic_error("property used before it has a value");
}

} // namespace detail

// A typed property: a default, an optional override of it, and the external flag. Its effective
// value is the override when set, else the default. Only properties made for loading are
// without a value, until they are loaded, given a default or assigned.
template <typename T>
class PropBaseTyped : public PropBase {
public:
    using ValueType = T;

    bool isShared() const final { return shared_; }
    bool hasOverride() const final { return value_ && value_->override; }
    bool isExternal() const final { return external_; }

    void setExternal(bool external) final
    {
        external_ = external;
        owner().updateConnectors();
        owner().touch(true);
    }

    void applyOverride() final
    {
        if (hasOverride()) {
            value_->def = std::move(*value_->override);
            value_->override = boost::none;
        }
    }

    bool hasValue() const { return value_.has_value(); }

    // The override when set, else the default.
    const T& value() const
    {
        const Value& v = checkedValue();
        return v.override ? *v.override : v.def;
    }
    const T& defaultValue() const { return checkedValue().def; }
    const boost::optional<T>& overrideValue() const { return checkedValue().override; }

    // Makes v the default and clears the override; gives an empty property its value.
    void setDefault(const T& v) { value_ = Value{v, boost::none}; }
    // A value sets the override, none clears it; the default stays. No touch.
    void setOverride(const boost::optional<T>& v) { checkedValue().override = v; }
    // An edit of the owner's user: sets the override (none clears it), then touches the owner
    // (deep).
    void edit(const boost::optional<T>& v)
    {
        setOverride(v);
        owner().touch(true);
    }
    // A new object's value: def as the default, no override, the given external flag. No touch,
    // no connector rebuild.
    void initialise(const T& def, ExternalMode external)
    {
        value_ = Value{def, boost::none};
        external_ = external == ExternalMode::External;
    }
    // Takes value (default and override) and external flag of other. No touch, no connector
    // rebuild.
    void copyFrom(const PropBaseTyped& other)
    {
        value_ = other.value_;
        external_ = other.external_;
    }

    // Takes the source's effective value as the default and its external flag. A shared property
    // drops its own override, a plain one keeps it. No touch, no connector rebuild.
    void assign(const PropBaseTyped& source)
    {
        const T v = source.value();
        if (value_) {
            value_->def = v;
            if (shared_) {
                value_->override = boost::none;
            }
        } else {
            value_ = Value{v, boost::none};
        }
        external_ = source.external_;
    }

    // One group under the owner's key: the nested form, or the flat 8-bit form for enumerations
    // and bytes, or the optional-uuid form.
    void save(const char* name, Sl::Saver& saver) const
    {
        const Value& v = checkedValue();
        Sl::SaverGroup group(name, saver, 0);
        if constexpr (detail::isFlatProp<T>) {
            saver.writeUInt8("default", detail::toStoredByte(v.def));
            saver.writeBool("overrided", v.override.has_value());
            if (v.override) {
                saver.writeUInt8("override", detail::toStoredByte(*v.override));
            }
        } else if constexpr (detail::isOptionalUuidProp<T>) {
            Sl::saveOptionalUuid("default", saver, v.def);
            Sl::SaverGroup overrideGroup("override", saver, 0);
            saver.writeBool(nullptr, v.override.has_value());
            if (v.override) {
                Sl::saveOptionalUuid(nullptr, saver, *v.override);
            }
        } else {
            savePropValue("default", saver, v.def);
            Sl::SaverGroup overrideGroup("override", saver, 0);
            saver.writeBool(nullptr, v.override.has_value());
            if (v.override) {
                savePropValue(nullptr, saver, *v.override);
            }
        }
        saver.writeBool("external", external_);
    }

    // Reads what save wrote: default, override, external. Neither touches the owner nor rebuilds
    // its connectors. A failed load keeps what was read before the failure.
    void load(Sl::Loader& loader)
    {
        Sl::LoaderGroup group(loader, 0);
        bool hasOverrideValue = false;
        if constexpr (detail::isFlatProp<T>) {
            uint8_t byte = 0;
            loader.readUInt8(&byte);
            setDefault(detail::fromStoredByte<T>(byte));
            loader.readBool(&hasOverrideValue);
            if (hasOverrideValue) {
                loader.readUInt8(&byte);
                value_->override = detail::fromStoredByte<T>(byte);
            }
        } else if constexpr (detail::isOptionalUuidProp<T>) {
            setDefault(Sl::loadOptionalUuid(loader));
            Sl::LoaderGroup overrideGroup(loader, 0);
            loader.readBool(&hasOverrideValue);
            if (hasOverrideValue) {
                value_->override = Sl::loadOptionalUuid(loader);
            }
        } else {
            T def{};
            loadPropValue(loader, def);
            setDefault(def);
            Sl::LoaderGroup overrideGroup(loader, 0);
            loader.readBool(&hasOverrideValue);
            if (hasOverrideValue) {
                T over{};
                loadPropValue(loader, over);
                value_->override = std::move(over);
            }
        }
        loader.readBool(&external_);
    }

protected:
    PropBaseTyped(PropsOwner& owner, bool shared, const T& def, ExternalMode external)
        : PropBase(owner)
        , shared_(shared)
        , value_(Value{def, boost::none})
        , external_(external == ExternalMode::External)
    {
    }

    PropBaseTyped(PropsOwner& owner, bool shared, const PropBaseTyped& other)
        : PropBase(owner)
        , shared_(shared)
        , value_(other.value_)
        , external_(other.external_)
    {
    }

    PropBaseTyped(PropsOwner& owner, bool shared, ExternalMode external)
        : PropBase(owner)
        , shared_(shared)
        , external_(external == ExternalMode::External)
    {
    }

private:
    struct Value {
        T def;
        boost::optional<T> override;
    };

    const Value& checkedValue() const
    {
        if (!value_) {
            detail::throwNoValue();
        }
        return *value_;
    }
    Value& checkedValue()
    {
        if (!value_) {
            detail::throwNoValue();
        }
        return *value_;
    }

    bool shared_;
    boost::optional<Value> value_;
    bool external_ = false;
};

// A property that keeps a local override over its reflection source's value.
template <typename T>
class Prop final : public PropBaseTyped<T> {
public:
    Prop(PropsOwner& owner, const T& def, ExternalMode external = ExternalMode::Internal)
        : PropBaseTyped<T>(owner, false, def, external)
    {
    }
    // Copies value and external flag of other into a property of the new owner.
    Prop(PropsOwner& owner, const Prop& other)
        : PropBaseTyped<T>(owner, false, other)
    {
    }
    // Without a value, until initialised, copied or loaded.
    explicit Prop(PropsOwner& owner)
        : PropBaseTyped<T>(owner, false, ExternalMode::Internal)
    {
    }
    // Without a value: for blocks that are about to be loaded.
    Prop(PropsOwner& owner, ExternalMode external)
        : PropBaseTyped<T>(owner, false, external)
    {
    }
};

// A property that always follows its reflection source: assigning drops its override.
template <typename T>
class SharedProp final : public PropBaseTyped<T> {
public:
    SharedProp(PropsOwner& owner, const T& def, ExternalMode external = ExternalMode::Internal)
        : PropBaseTyped<T>(owner, true, def, external)
    {
    }
    SharedProp(PropsOwner& owner, const SharedProp& other)
        : PropBaseTyped<T>(owner, true, other)
    {
    }
    // Without a value, until initialised, copied or loaded.
    explicit SharedProp(PropsOwner& owner)
        : PropBaseTyped<T>(owner, true, ExternalMode::Internal)
    {
    }
    SharedProp(PropsOwner& owner, ExternalMode external)
        : PropBaseTyped<T>(owner, true, external)
    {
    }
};

// Reflection merge of one property from the same property of up to three sources (system,
// emitter, direct; null ones skipped): the first present source gives the default and the
// external flag; each later source that has an override gives them again.
template <typename T>
void mergeReflectedProp(PropBaseTyped<T>& target, std::initializer_list<const PropBaseTyped<T>*> sources)
{
    bool first = true;
    for (const PropBaseTyped<T>* source : sources) {
        if (source && (first || source->hasOverride())) {
            target.assign(*source);
            first = false;
        }
    }
}

} // namespace Plm

#pragma once

#include "particle_layout_model/props/prop.h"

#include <boost/optional.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Sl {
class Saver;
class Loader;
} // namespace Sl

namespace Plm::Eg {

// A guide setting that follows a reflection source, whatever its type: the editor marks it as
// overridden and offers to discard the local change through this interface.
class ReflBase {
public:
    virtual ~ReflBase();

    virtual bool hasOverride() const = 0;
    // Drops the override; the source value stays.
    virtual void resetOverride() = 0;
    // With an override: the source takes its value and the override is dropped.
    virtual void applyOverride() = 0;
    // A copy with the same source and override (may be null for views over other settings).
    virtual std::unique_ptr<ReflBase> clone() const = 0;
    // The source becomes the other's effective value; the own override stays. An object of
    // another type changes nothing.
    virtual void reflectFrom(const ReflBase& source) = 0;

protected:
    ReflBase() = default;
    ReflBase(const ReflBase&) = default;
    ReflBase& operator=(const ReflBase&) = default;
};

// A setting with the value taken from the reflection source and an optional local override; the
// effective value is the override when present, else the source.
template <typename T>
class Refl final : public ReflBase {
public:
    Refl() = default;
    explicit Refl(T source)
        : source_(std::move(source))
    {
    }
    // Moves the override in; the argument is left empty.
    Refl(T source, boost::optional<T>&& override)
        : source_(std::move(source))
        , override_(std::move(override))
    {
        override = boost::none;
    }
    Refl(const Refl&) = default;
    Refl& operator=(const Refl&) = default;

    const T& effective() const { return override_ ? *override_ : source_; }
    const T& sourceValue() const { return source_; }
    const boost::optional<T>& overrideValue() const { return override_; }
    void setSource(T value) { source_ = std::move(value); }
    void setOverride(T value) { override_ = std::move(value); }

    // Refreshes from the block property it mirrors: an overridden property gives the override
    // (the source stays), else the property's default becomes the source and the override goes.
    void readFrom(const PropBaseTyped<T>& prop)
    {
        if (prop.hasOverride()) {
            override_ = prop.value();
        } else {
            source_ = prop.defaultValue();
            override_ = boost::none;
        }
    }

    bool hasOverride() const override { return override_.has_value(); }
    void resetOverride() override { override_ = boost::none; }
    void applyOverride() override
    {
        if (override_) {
            source_ = std::move(*override_);
            override_ = boost::none;
        }
    }
    std::unique_ptr<ReflBase> clone() const override { return std::make_unique<Refl>(*this); }
    void reflectFrom(const ReflBase& source) override
    {
        if (const auto* typed = dynamic_cast<const Refl*>(&source)) {
            source_ = typed->effective();
        }
    }

private:
    T source_{};
    boost::optional<T> override_;
};

// The stored form of one reflected value: group name (revision 0) with the source under "source"
// and a group "override" (revision 0) holding a bool and, when true, the override. Defined for
// std::string, float, glm::vec2, glm::vec3, bool, unsigned char, unsigned int, Plot,
// Path<glm::vec2>, Plm::Area and std::vector<float>.
template <typename T>
void saveRefl(Sl::Saver& saver, const char* name, const Refl<T>& refl);
// Reads what saveRefl wrote; a stored false drops an override the object had. A revision above 0
// throws Sl::OldLoaderVersionException.
template <typename T>
void loadRefl(Sl::Loader& loader, Refl<T>& refl);

} // namespace Plm::Eg

#pragma once

#include "particle_layout_model/props/prop.h"

#include <tuple>

namespace Sl {
class Saver;
class Loader;
} // namespace Sl

namespace Plm {

// Whether the reflection merges a property from the reflection sources or leaves it alone.
enum class Reflected { Merged, Kept };

// One property of a kind: its stored key, the member, the value and external flag of a new
// object, and whether the reflection merges it.
template <typename Owner, typename P>
struct PropField {
    using ValueType = typename P::ValueType;

    const char* key;
    P Owner::*member;
    ValueType def;
    ExternalMode external = ExternalMode::Internal;
    Reflected reflected = Reflected::Merged;
};

// The properties of a kind in stored order: the one list that gives a new object its defaults,
// copies an object, saves and loads the current revision and drives the reflection merge
// (mergeReflectedProps). Legacy revisions keep readers of their own.
template <typename Owner, typename... P>
class PropList {
public:
    constexpr explicit PropList(PropField<Owner, P>... fields)
        : fields_(fields...)
    {
    }

    // Gives every property of a new object its default and external flag. No touch.
    void initialise(Owner& owner) const
    {
        forEach([&owner](const auto& field) { (owner.*field.member).initialise(field.def, field.external); });
    }
    // Copies value and external flag of every property of source. No touch.
    void copy(Owner& owner, const Owner& source) const
    {
        forEach([&](const auto& field) { (owner.*field.member).copyFrom(source.*field.member); });
    }
    // Every property under its key, in list order.
    void save(const Owner& owner, Sl::Saver& saver) const
    {
        forEach([&](const auto& field) { (owner.*field.member).save(field.key, saver); });
    }
    // Reads what save wrote.
    void load(Owner& owner, Sl::Loader& loader) const
    {
        forEach([&](const auto& field) { (owner.*field.member).load(loader); });
    }

    template <typename Visit>
    void forEach(Visit&& visit) const
    {
        std::apply([&visit](const auto&... field) { (visit(field), ...); }, fields_);
    }

private:
    std::tuple<PropField<Owner, P>...> fields_;
};

template <typename Owner, typename... P>
PropList(PropField<Owner, P>...) -> PropList<Owner, P...>;

// A field of a PropList.
template <typename Owner, typename P>
constexpr PropField<Owner, P> propField(const char* key, P Owner::*member, const typename P::ValueType& def,
                                        ExternalMode external = ExternalMode::Internal,
                                        Reflected reflected = Reflected::Merged)
{
    return {key, member, def, external, reflected};
}

} // namespace Plm

#pragma once

#include "particle_layout_model/props/prop.h"
#include "particle_layout_model/props/prop_list.h"

namespace Plm {

class Block;
class Emitter;

// The sources of a reflected block for one synchronisation, in merge order: the paired block of
// the reflected effect, of the reflected emitter, and the direct source. Absent ones are null.
struct ReflectionSources {
    Block* target = nullptr;
    const Block* systemSource = nullptr;
    const Block* emitterSource = nullptr;
    const Block* directSource = nullptr;

    bool isEmpty() const { return !systemSource && !emitterSource && !directSource; }
    // The direct source, else the emitter source, else the system source.
    const Block* mostSpecific() const
    {
        return directSource ? directSource : (emitterSource ? emitterSource : systemSource);
    }
};

// The sources of one emitter's reflection sync: the emitter, the emitter of the source effect
// that the counterpart reflects by id (only with both other sources), the counterpart in the
// source effect, and the direct source. Absent ones are null.
struct EmitterReflectionSources {
    Emitter* target = nullptr;
    const Emitter* reflected = nullptr;
    const Emitter* counterpart = nullptr;
    const Emitter* direct = nullptr;
};

// Merges one member property of a kind from the same member of each source (a source of another
// kind takes no part).
template <typename Target, typename Holder, typename P>
void mergeReflectedProp(Target& target, const ReflectionSources& sources, P Holder::*member)
{
    using Typed = PropBaseTyped<typename P::ValueType>;
    const auto prop = [member](const Block* source) -> const Typed* {
        const auto* holder = dynamic_cast<const Holder*>(source);
        return holder ? &(holder->*member) : nullptr;
    };
    Holder& holder = target;
    mergeReflectedProp<typename P::ValueType>(holder.*member, {prop(sources.systemSource),
                                                               prop(sources.emitterSource),
                                                               prop(sources.directSource)});
}

// Merges every property of the list that the reflection merges.
template <typename Owner, typename... P>
void mergeReflectedProps(Owner& target, const ReflectionSources& sources, const PropList<Owner, P...>& list)
{
    list.forEach([&](const auto& field) {
        if (field.reflected == Reflected::Merged) {
            mergeReflectedProp(target, sources, field.member);
        }
    });
}

} // namespace Plm

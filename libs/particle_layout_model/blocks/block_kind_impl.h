#pragma once

// The members of BlockKind that need the kind's property list. Included only by a kind's source,
// which also includes reflection/reflection_sources.h (a higher part of the model, so not included
// here: syncReflection finds mergeReflectedProps where the source instantiates the base with
// `template class BlockKind<Kind, Category>;`, after its property list).

#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop_list.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

#include <type_traits>

namespace Plm {

namespace BlockKindDetail {

// Whether the category declares a step of its own (the function category's section before the
// kind's group and its reflection step); the kind's member runs it first.
template <typename Base>
inline constexpr bool CategorySaves = !std::is_same_v<decltype(&Base::saveBody), decltype(&Block::saveBody)>;
template <typename Base>
inline constexpr bool CategoryLoads = !std::is_same_v<decltype(&Base::loadBody), decltype(&Block::loadBody)>;
template <typename Base>
inline constexpr bool CategoryReflects =
    !std::is_same_v<decltype(&Base::syncReflection), decltype(&Block::syncReflection)>;

} // namespace BlockKindDetail

template <typename Derived, typename Base>
const utils::HashedString& BlockKind<Derived, Base>::staticFactoryName()
{
    static const utils::HashedString name(Derived::KindName);
    return name;
}

template <typename Derived, typename Base>
void BlockKind<Derived, Base>::syncReflection(const ReflectionSources& sources)
{
    if constexpr (BlockKindDetail::CategoryReflects<Base>) {
        Base::syncReflection(sources);
    }
    mergeReflectedProps(self(), sources, Derived::propList());
}

template <typename Derived, typename Base>
std::unique_ptr<Block> BlockKind<Derived, Base>::clone() const
{
    return std::make_unique<Derived>(self());
}

template <typename Derived, typename Base>
void BlockKind<Derived, Base>::saveBody(Sl::Saver& saver) const
{
    if constexpr (BlockKindDetail::CategorySaves<Base>) {
        Base::saveBody(saver);
    }
    Sl::SaverGroup group(Derived::KindName, saver, bodyRevision());
    Derived::propList().save(self(), saver);
}

template <typename Derived, typename Base>
void BlockKind<Derived, Base>::loadBody(Sl::Loader& loader)
{
    if constexpr (BlockKindDetail::CategoryLoads<Base>) {
        Base::loadBody(loader);
    }
    Sl::LoaderGroup group(loader, bodyRevision());
    Derived::propList().load(self(), loader);
}

template <typename Derived, typename Base>
void BlockKind<Derived, Base>::initialiseKind()
{
    Derived::propList().initialise(self());
    self().updateConnectors();
}

template <typename Derived, typename Base>
void BlockKind<Derived, Base>::copyKind(const Derived& source)
{
    Derived::propList().copy(self(), source);
}

} // namespace Plm

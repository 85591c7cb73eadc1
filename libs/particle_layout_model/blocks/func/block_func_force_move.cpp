/*
 * Keeps the settings of a block that moves a point: a list of forces, a list of winds and a drag,
 * and derives its connectors from them. Each list is paired with a count property, and the
 * setters, reflection and loading all settle the count first and then fit the list to it. The
 * limit MaxCount is kept in three ways: setters clamp the count, reflection caps the list size,
 * and loading throws.
 */
#include "particle_layout_model/blocks/func/block_func_force_move.h"

#include "particle_layout_model/props/connector_type_of.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

#include <algorithm>

namespace Plm {

namespace {

// An empty count passes through, so that clearing the override still works. With a limit of 255,
// 300 becomes 255 and 12 stays 12.
boost::optional<unsigned int> clampedCount(const boost::optional<unsigned int>& count, unsigned int max)
{
    if (!count) {
        return boost::none;
    }
    return std::min(*count, max);
}

} // namespace

template <typename T>
BlockFuncForceMove<T>::BlockFuncForceMove()
{
    numForces_.initialise(1u, ExternalMode::Internal);
    numVels_.initialise(0u, ExternalMode::Internal);
    drag_.initialise(0.0f, ExternalMode::Internal);
    // Brings the list to the count of 1 set above; the wind list stays empty to match its count of
    // 0.
    resize(forces_, 1);
    updateConnectors();
}

template <typename T>
BlockFuncForceMove<T>::BlockFuncForceMove(LoadTag tag)
    : Kind(tag)
{
}

template <typename T>
BlockFuncForceMove<T>::BlockFuncForceMove(const BlockFuncForceMove& other)
    : Kind(other)
{
    numForces_.copyFrom(other.numForces_);
    numVels_.copyFrom(other.numVels_);
    drag_.copyFrom(other.drag_);
    for (const auto& force : other.forces_) {
        // A new property is built with this block as its owner; sharing is ruled out by the unique
        // pointers and would tie the copy to the other block.
        forces_.push_back(std::make_unique<Prop<T>>(*this, *force));
    }
    for (const auto& vel : other.vels_) {
        vels_.push_back(std::make_unique<Prop<T>>(*this, *vel));
    }
}

template <typename T>
std::unique_ptr<BlockFuncForceMove<T>> BlockFuncForceMove<T>::create()
{
    return std::make_unique<BlockFuncForceMove>();
}

template <typename T>
const utils::HashedString& BlockFuncForceMove<T>::staticFactoryName()
{
    // Each instantiation has its own static name. Any T other than vec2 gets the second one.
    static const utils::HashedString name(std::is_same_v<T, glm::vec2> ? "func_force_move2" : "func_force_move3");
    return name;
}

template <typename T>
void BlockFuncForceMove<T>::setForce(unsigned int index, const boost::optional<T>& value)
{
    if (index < forces_.size()) {
        forces_[index]->edit(value);
    }
}

template <typename T>
void BlockFuncForceMove<T>::setVel(unsigned int index, const boost::optional<T>& value)
{
    if (index < vels_.size()) {
        vels_[index]->edit(value);
    }
}

template <typename T>
void BlockFuncForceMove<T>::setNumForces(const boost::optional<unsigned int>& count)
{
    numForces_.setOverride(clampedCount(count, MaxCount));
    // Reads the effective count after the override is set, since an empty argument falls back to
    // the default. Going from 3 to 1 drops entries 1 and 2 and leaves entry 0 with its value. The
    // connectors are rebuilt afterwards because they are made from the list.
    resize(forces_, numForces_.value());
    updateConnectors();
    this->touch(true);
}

template <typename T>
void BlockFuncForceMove<T>::setNumVels(const boost::optional<unsigned int>& count)
{
    numVels_.setOverride(clampedCount(count, MaxCount));
    resize(vels_, numVels_.value());
    updateConnectors();
    this->touch(true);
}

// Entries are held by pointer, so growing the vector does not move the properties: a reference to
// a kept entry stays valid, while one to a dropped entry does not.
template <typename T>
void BlockFuncForceMove<T>::resize(Entries& entries, unsigned int count)
{
    if (entries.size() > count) {
        entries.resize(count);
    }
    while (entries.size() < count) {
        entries.push_back(std::make_unique<Prop<T>>(*this, T(0.0f)));
    }
}

template <typename T>
void BlockFuncForceMove<T>::updateConnectors()
{
    constexpr EnumConnectorType type = connectorTypeOf<T>();
    std::vector<Connector> connectors;
    // Room for the four fixed connectors, the drag and every entry; internal ones leave part of it
    // unused.
    connectors.reserve(forces_.size() + vels_.size() + 5);
    connectors.push_back(inputConnector(type, PositionKey));
    connectors.push_back(inputConnector(type, VelocityKey));
    connectors.push_back(outputConnector(type, MovedPositionKey));
    connectors.push_back(outputConnector(type, NewVelocityKey));
    if (drag_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, DragKey));
    }
    for (size_t i = 0; i < forces_.size(); ++i) {
        if (forces_[i]->isExternal()) {
            // The key comes from the entry's index, not from how many are external: with forces 0
            // and 2 external the keys are 256 and 258. At most 255 entries means the last force
            // key is 510, below the first wind key of 512.
            connectors.push_back(inputConnector(type, FirstForceKey + static_cast<int32_t>(i)));
        }
    }
    for (size_t i = 0; i < vels_.size(); ++i) {
        if (vels_[i]->isExternal()) {
            connectors.push_back(inputConnector(type, FirstVelKey + static_cast<int32_t>(i)));
        }
    }
    this->setConnectors(std::move(connectors));
}

// The member pointer selects the same list in each source, so this one function serves forces and
// winds. It walks the entries already present, so the list must be resized beforehand.
template <typename T>
void BlockFuncForceMove<T>::mergeEntries(Entries& entries, const ReflectionSources& sources,
                                         Entries BlockFuncForceMove::*member)
{
    // A source of another kind, or one without entry i, takes no part in entry i.
    const auto entry = [member](const Block* source, size_t i) -> const PropBaseTyped<T>* {
        // The cast also rejects a block of the other dimension, as each T is a class of its own,
        // and gives null for a null source.
        const auto* block = dynamic_cast<const BlockFuncForceMove*>(source);
        if (!block || i >= (block->*member).size()) {
            return nullptr;
        }
        return (block->*member)[i].get();
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        mergeReflectedProp<T>(*entries[i], {entry(sources.systemSource, i), entry(sources.emitterSource, i),
                                            entry(sources.directSource, i)});
    }
}

template <typename T>
void BlockFuncForceMove<T>::syncReflection(const ReflectionSources& sources)
{
    BlockFunc::syncReflection(sources);
    mergeReflectedProp(*this, sources, &BlockFuncForceMove::numForces_);
    // The merged count is capped here because it does not pass through the clamping setters. The
    // resize must come before mergeEntries, and entries it adds start at zero.
    resize(forces_, std::min(numForces_.value(), MaxCount));
    mergeEntries(forces_, sources, &BlockFuncForceMove::forces_);
    mergeReflectedProp(*this, sources, &BlockFuncForceMove::numVels_);
    resize(vels_, std::min(numVels_.value(), MaxCount));
    mergeEntries(vels_, sources, &BlockFuncForceMove::vels_);
    mergeReflectedProp(*this, sources, &BlockFuncForceMove::drag_);
}

template <typename T>
std::unique_ptr<Block> BlockFuncForceMove<T>::clone() const
{
    return std::make_unique<BlockFuncForceMove>(*this);
}

template <typename T>
void BlockFuncForceMove<T>::saveBody(Sl::Saver& saver) const
{
    BlockFunc::saveBody(saver);
    Sl::SaverGroup group("force_move", saver, 0);
    numForces_.save("num_forces", saver);
    // Entries follow their own count directly, since loadEntries must know the count before it can
    // read them.
    for (const auto& force : forces_) {
        force->save("force", saver);
    }
    numVels_.save("num_vels", saver);
    for (const auto& vel : vels_) {
        vel->save("vel", saver);
    }
    drag_.save("drag", saver);
}

template <typename T>
void BlockFuncForceMove<T>::loadEntries(Entries& entries, const PropBaseTyped<unsigned int>& count,
                                        Sl::Loader& loader)
{
    // Both stored numbers are checked, not just the effective one: a default of 300 is refused
    // even under an override of 1. The check comes before the clear, so a refused count leaves the
    // list untouched.
    if (count.defaultValue() > MaxCount || (count.overrideValue() && *count.overrideValue() > MaxCount)) {
        throw Sl::CorruptedDataException();
    }
    entries.clear();
    // One entry at a time: the stored count never sizes the list up front.
    for (unsigned int i = 0; i < count.value(); ++i) {
        // Built without a value; the load on the next line supplies it.
        entries.push_back(std::make_unique<Prop<T>>(*this));
        entries.back()->load(loader);
    }
}

template <typename T>
void BlockFuncForceMove<T>::loadBody(Sl::Loader& loader)
{
    BlockFunc::loadBody(loader);
    Sl::LoaderGroup group(loader, 0);
    // The reading order must mirror saveBody: force count, forces, wind count, winds, drag.
    numForces_.load(loader);
    loadEntries(forces_, numForces_, loader);
    numVels_.load(loader);
    loadEntries(vels_, numVels_, loader);
    drag_.load(loader);
}

// The member definitions are in this source file and the header declares these instantiations
// extern, so supporting another T needs a line in both places.
template class BlockFuncForceMove<glm::vec2>;
template class BlockFuncForceMove<glm::vec3>;

} // namespace Plm

// The guide's reflection sync and its maximum-life connector.

#include "particle_layout_model/guide/core/emitter_guide.h"

#include "particle_layout_model/guide/core/base.h"
#include "particle_layout_model/guide/sections/color.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/position_start.h"
#include "particle_layout_model/guide/sections/rotation.h"
#include "particle_layout_model/guide/sections/size.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/sections/tex_mapping.h"
#include "particle_layout_model/guide/sections/transparency.h"
#include "particle_layout_model/guide/values/custom_value_list.h"

#include <boost/uuid/nil_generator.hpp>

#include <type_traits>

namespace Plm {

namespace {

// A section copied from the source's: replaced by an empty one of the source's class when it is
// missing or of another class, then synced; emptied when the source has none.
template <typename T>
void syncSection(std::unique_ptr<T>& member, const T* source, EmitterGuide& guide)
{
    // A section class without ReflectableBase never instantiates syncPart here. For such a class a
    // non-null source leaves the member as it was.
    if constexpr (std::is_base_of_v<Eg::ReflectableBase, T>) {
        Eg::syncPart(member, source, guide);
    } else if (!source) {
        // A section class the guide cannot build yet is never present on either side.
        member.reset();
    }
}

} // namespace

// Finds the connector by counting the terminations that are not of PathType: it exists only when
// exactly one such entry is left and that entry is a TerminationMaxLife. Path plus maximum life
// gives its lifeRatioRef; maximum life plus a second non-path entry gives none, and so does a list
// of paths alone, where the count stays 0.
boost::optional<ConnectorRef> EmitterGuide::lifeTimeBlock() const
{
    if (!termination_) {
        return boost::none;
    }
    const Eg::TerminationBase* kept = nullptr;
    size_t count = 0;
    for (size_t i = 0; i < termination_->size(); ++i) {
        const Eg::TerminationBase& entry = termination_->at(i);
        if (entry.type() != Eg::TerminationBase::PathType) {
            kept = &entry;
            ++count;
        }
    }
    // The loop leaves the last non-path entry in kept, so the pointer means something only at a
    // count of 1. The cast then turns away a single entry of another class.
    const auto* maxLife = count == 1 ? dynamic_cast<const Eg::TerminationMaxLife*>(kept) : nullptr;
    return maxLife ? maxLife->lifeRatioRef() : boost::none;
}

// Custom values come first, then the sections, then the block references. Block ids are not copied
// as they stand but translated through counterpartBlockId.
void EmitterGuide::syncReflection(const EmitterGuide& source)
{
    // Makes the next bodyRevision() save the body again and compare it, so a sync that changed
    // nothing keeps the revision.
    maybeChanged_ = true;
    if (source.customValues_) {
        if (!customValues_) {
            customValues_ = std::make_unique<Eg::CustomValueList>(*this);
        }
        customValues_->syncReflection(*source.customValues_);
    } else {
        customValues_.reset();
    }

    // Generation and Termination pass a factory, since a missing one is built in its own way: with
    // a SyncTag here, through newInstance below.
    Eg::syncPart(generation_, source.generation_.get(),
                 [this](const Eg::Generation&) { return std::make_unique<Eg::Generation>(*this, Eg::SyncTag{}); });
    Eg::syncPart(termination_, source.termination_.get(),
                 [this](const Eg::Termination&) { return Eg::Termination::newInstance(*this); });
    syncSection(positionStart_, source.positionStart_.get(), *this);
    syncSection(positionChange_, source.positionChange_.get(), *this);
    syncSection(rotation_, source.rotation_.get(), *this);
    syncSection(size_, source.size_.get(), *this);
    syncSection(transparency_, source.transparency_.get(), *this);
    syncSection(color_, source.color_.get(), *this);
    syncSection(texMapping_, source.texMapping_.get(), *this);

    // The guide's own blocks: an invalid source reference keeps this guide's id.
    const auto syncOwn = [&](bool& valid, Uuid& id, bool sourceValid, const Uuid& sourceId) {
        // The flag is copied in both cases; just the id depends on it.
        valid = sourceValid;
        if (sourceValid) {
            id = counterpartBlockId(source, sourceId);
        }
    };
    syncOwn(lifeTimeValid_, lifeTimeId_, source.lifeTimeValid_, source.lifeTimeId_);
    syncOwn(positionerValid_, positionerId_, source.positionerValid_, source.positionerId_);
    syncOwn(constructValid_, constructId_, source.constructValid_, source.constructId_);

    // Unlike the guide's own blocks, an invalid shared reference gets the nil id, while its
    // refCount is still taken over. An absent one is cleared.
    const auto syncShared = [&](boost::optional<SharedBlockRef>& ref, const boost::optional<SharedBlockRef>& from) {
        if (!from) {
            ref.reset();
            return;
        }
        ref = SharedBlockRef{from->valid, from->refCount,
                             from->valid ? counterpartBlockId(source, from->id) : boost::uuids::nil_uuid()};
    };
    syncShared(emitterDirBlock_, source.emitterDirBlock_);
    syncShared(emitterPosBlock_, source.emitterPosBlock_);
    syncShared(emitterRotBlock_, source.emitterRotBlock_);
    syncShared(timeBlock_, source.timeBlock_);
    syncShared(systemTimeBlock_, source.systemTimeBlock_);

    // Rebuilt from nothing, so parameters the source no longer lists disappear. Should two source
    // ids have the same counterpart, emplace keeps the flag of the first.
    placedParams_.clear();
    for (const auto& [id, flag] : source.placedParams_) {
        placedParams_.emplace(counterpartBlockId(source, id), flag);
    }
}

} // namespace Plm

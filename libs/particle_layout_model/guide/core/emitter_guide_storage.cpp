// The guide's stored body: custom values, sections, the guide's own block references, the shared
// blocks and the placed parameters.

#include "particle_layout_model/guide/core/emitter_guide.h"

#include "particle_layout_model/emitter/emitter.h"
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
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_factory.h"

#include "particle_layout_model/graph/random_uuid.h"

#include "serializer/loader.h"
#include "serializer/revision_saver.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <algorithm>
#include <stdexcept>

namespace Plm {

namespace {

// Written as the version of each group in this file and passed to the loader groups. A change to
// what save writes needs a higher number here and a branch in load for bodies below it, as the
// FirstWith constants provide.
constexpr uint32_t GuideRevision = 6;

// Older bodies are read up to this point.
constexpr uint32_t FirstWithRotBlock = 2;
// Also the first revision with a stored list of placed parameters.
constexpr uint32_t FirstWithCustomValues = 3;
constexpr uint32_t FirstWithPosBlock = 4;
// Gates three places in load: the termination section itself, the ratio id at the end of the
// life-time group and the extra group before the construct block.
constexpr uint32_t FirstWithTermination = 5;
constexpr uint32_t FirstWithTexMapping = 6;

// The order is presence, count, id, valid flag, and loadSharedRef must read in the same order. An
// absent reference still writes its group with a false flag, so the reader finds a fixed sequence
// of references.
void saveSharedRef(Sl::Saver& saver, const boost::optional<EmitterGuide::SharedBlockRef>& ref)
{
    Sl::SaverGroup group(saver, GuideRevision);
    saver.writeBool(nullptr, ref.has_value());
    if (ref) {
        saver.writeUInt32(nullptr, ref->refCount);
        Sl::saveUuid(nullptr, saver, ref->id);
        saver.writeBool(nullptr, ref->valid);
    }
}

// The counterpart of saveSharedRef; a false first flag ends the group and yields none.
boost::optional<EmitterGuide::SharedBlockRef> loadSharedRef(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, GuideRevision);
    bool engaged = false;
    loader.readBool(&engaged);
    if (!engaged) {
        return boost::none;
    }
    EmitterGuide::SharedBlockRef ref;
    loader.readUInt32(&ref.refCount);
    Sl::loadUuid(loader, ref.id);
    // A group of version 0 carries no valid flag, so such a reference counts as valid.
    ref.valid = true;
    if (group.version != 0) {
        loader.readBool(&ref.valid);
    }
    return ref;
}

// Parts that are not there cannot be written: a body without them could not be read back.
template <typename T>
const T& required(const T* part)
{
    if (!part) {
        throw std::logic_error("emitter guide saved before its reflection sync filled it");
    }
    return *part;
}

} // namespace

// Delegates to the sync constructor first, so the members are initialised before load hands the
// guide to the sections it builds.
EmitterGuide::EmitterGuide(Emitter& emitter, Sl::Loader& loader)
    : EmitterGuide(emitter, Eg::SyncTag{})
{
    load(loader);
}

// The precondition of save: while this is false, save and the revision methods that go through
// bodyBytes throw std::logic_error.
bool EmitterGuide::isComplete() const
{
    const Sections all = sections();
    return customValues_ && std::all_of(all.begin(), all.end(), [](const Eg::Base* section) { return section; });
}

std::vector<uint8_t> EmitterGuide::bodyBytes() const
{
    std::vector<uint8_t> bytes;
    {
        // The inner scope lets go of the saver, which writes through the pointer to bytes, before
        // bytes is returned.
        const std::shared_ptr<Sl::RevisionSaver> scratch = Sl::makeRevisionSaver(&bytes);
        save(*scratch);
    }
    return bytes;
}

// Worked out on demand: with maybeChanged_ set, the body is saved again and compared with the
// bytes kept for the last revision. A value that goes from 1 to 2 and back to 1 between two calls
// yields equal bytes, so the revision stays. If the bytes differ, a new random id is drawn and the
// new bytes are kept.
const EmitterGuide::Uuid& EmitterGuide::bodyRevision() const
{
    if (maybeChanged_ || bodyRevision_.is_nil()) {
        std::vector<uint8_t> bytes = bodyBytes();
        // A nil revision means that none was given yet, so one is drawn even when the bytes are
        // equal.
        if (bytes != bodyBytes_ || bodyRevision_.is_nil()) {
            bodyRevision_ = randomUuid();
            bodyBytes_ = std::move(bytes);
        }
        maybeChanged_ = false;
    }
    return bodyRevision_;
}

void EmitterGuide::setBodyRevision(const Uuid& revision)
{
    // The body as read is the one stored under the revision.
    bodyRevision_ = revision;
    // Taken by saving the guide again rather than from the input, so a body read in an older
    // layout is later compared in the current one. The guide must be complete at this point.
    bodyBytes_ = bodyBytes();
    maybeChanged_ = false;
}

// The order of the writes is the format: load reads the same sequence without looking at names.
// The order that sections() yields must therefore match the order in which load builds the
// sections.
void EmitterGuide::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, GuideRevision);
    required(customValues_.get()).save(saver);
    for (const Eg::Base* section : sections()) {
        required(section).save(saver);
    }
    {
        // These three references sit in scopes of their own, so that one group closes before the
        // next opens and they stay siblings in the stream.
        Sl::SaverGroup lifeTime(saver, GuideRevision);
        saver.writeBool("valid", lifeTimeValid_);
        Sl::saveUuid("lifeTimeId", saver, lifeTimeId_);
    }
    {
        Sl::SaverGroup positioner(saver, GuideRevision);
        saver.writeBool("valid", positionerValid_);
        Sl::saveUuid("id", saver, positionerId_);
    }
    {
        Sl::SaverGroup construct(saver, GuideRevision);
        saver.writeBool("valid", constructValid_);
        Sl::saveUuid("id", saver, constructId_);
    }
    // The same order as the loadSharedRef calls in load; swapping two entries would silently
    // exchange their blocks, as the groups look alike.
    for (const auto* ref : {&emitterDirBlock_, &emitterPosBlock_, &emitterRotBlock_, &timeBlock_, &systemTimeBlock_}) {
        saveSharedRef(saver, *ref);
    }
    // Stays open to the end of the function; destruction in reverse order closes it before the
    // outer group.
    Sl::SaverGroup placed(saver, GuideRevision);
    saver.writeUInt32(nullptr, static_cast<uint32_t>(placedParams_.size()));
    // A map of uuids iterates in ascending order of their bytes.
    for (const auto& [id, flag] : placedParams_) {
        Sl::saveUuid(nullptr, saver, id);
        saver.writeBool(nullptr, flag);
    }
}

// The version of the outer group decides the layout. Fields that a body of that version lacks must
// not be read, and fields since dropped must still be consumed, or the reads after them would
// start at the wrong place.
void EmitterGuide::load(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, GuideRevision);
    const uint32_t r = group.version;

    if (r < FirstWithCustomValues) {
        customValues_ = std::make_unique<Eg::CustomValueList>(*this);
    } else {
        customValues_ = std::make_unique<Eg::CustomValueList>(*this, loader);
    }
    generation_ = std::make_unique<Eg::Generation>(*this, loader);
    // Holds what an older body stores in place of the termination. The section cannot be built
    // yet, because the two block ids it needs come later in the stream.
    Eg::LegacyMaxLife legacyMaxLife;
    if (r < FirstWithTermination) {
        legacyMaxLife = Eg::LegacyMaxLife::load(*this, loader);
    } else {
        termination_ = std::make_unique<Eg::Termination>(*this, loader);
    }
    positionStart_ = std::make_unique<Eg::PositionStart>(*this, loader);
    positionChange_ = std::make_unique<Eg::PositionChange>(*this, loader);
    rotation_ = std::make_unique<Eg::Rotation>(*this, loader);
    size_ = std::make_unique<Eg::Size>(*this, loader);
    transparency_ = std::make_unique<Eg::Transparency>(*this, loader);
    color_ = std::make_unique<Eg::Color>(*this, loader);
    if (r < FirstWithTexMapping) {
        // Bodies below revision 6 hold a flag here, followed by a grid body when it is true. With
        // false nothing follows, and a TexMappingNone is made in its place.
        bool grid = false;
        loader.readBool(&grid);
        if (grid) {
            texMapping_ = std::make_unique<Eg::TexMapping>(*this, std::make_unique<Eg::TexMappingGrid>(*this, loader));
        } else {
            texMapping_ = std::make_unique<Eg::TexMapping>(*this, std::make_unique<Eg::TexMappingNone>(*this));
        }
    } else {
        texMapping_ = std::make_unique<Eg::TexMapping>(*this, loader);
    }

    Uuid legacyRatioId{};
    {
        Sl::LoaderGroup lifeTime(loader, GuideRevision);
        loader.readBool(&lifeTimeValid_);
        Sl::loadUuid(loader, lifeTimeId_);
        // Tested against this group's own version, not the outer one.
        if (lifeTime.version < FirstWithTermination) {
            // The max-life ratio block of older bodies; dropped once the termination is stored.
            Sl::loadUuid(loader, legacyRatioId);
        }
    }
    {
        Sl::LoaderGroup positioner(loader, GuideRevision);
        loader.readBool(&positionerValid_);
        Sl::loadUuid(loader, positionerId_);
    }
    // In older bodies this group lies between the positioner and the construct block, so it has to
    // be read here. Its flag is read just to move past it.
    if (r < FirstWithTermination) {
        Uuid legacyTermLessId{};
        {
            Sl::LoaderGroup legacy(loader, GuideRevision);
            bool unused = false;
            loader.readBool(&unused);
            Sl::loadUuid(loader, legacyTermLessId);
        }
        // Both ids are known now, so the termination is built from the parts put aside above and
        // termination_ is set for old bodies as well.
        termination_ = Eg::Termination::fromLegacyMaxLife(*this, std::move(legacyMaxLife.value),
                                                          std::move(legacyMaxLife.factory), legacyRatioId,
                                                          legacyTermLessId);
    }
    {
        Sl::LoaderGroup construct(loader, GuideRevision);
        loader.readBool(&constructValid_);
        Sl::loadUuid(loader, constructId_);
    }
    emitterDirBlock_ = loadSharedRef(loader);
    // An older body has no group for a reference it did not know, so the read is skipped. At
    // revision 2 or 3 the stream holds direction, rotation, time and system time; from 4 on the
    // position comes second.
    emitterPosBlock_ = r >= FirstWithPosBlock ? loadSharedRef(loader) : boost::none;
    emitterRotBlock_ = r >= FirstWithRotBlock ? loadSharedRef(loader) : boost::none;
    timeBlock_ = loadSharedRef(loader);
    systemTimeBlock_ = loadSharedRef(loader);

    placedParams_.clear();
    if (r >= FirstWithCustomValues) {
        Sl::LoaderGroup placed(loader, GuideRevision);
        uint32_t count = 0;
        loader.readUInt32(&count);
        for (uint32_t i = 0; i < count; ++i) {
            Uuid id{};
            bool flag = false;
            Sl::loadUuid(loader, id);
            loader.readBool(&flag);
            // For an id stored twice the first flag stays, as emplace does not overwrite.
            placedParams_.emplace(id, flag);
        }
    } else {
        // Every parameter of an older body counts as placed outside the custom values.
        const IdList<BlockParam>& params = constEmitter().paramBlocks();
        // Reads the emitter's parameter blocks, so these must be in the emitter before an older
        // guide body is loaded; otherwise the map stays empty.
        for (uint32_t i = 0; i < params.size(); ++i) {
            placedParams_.emplace(params.at(i), false);
        }
    }
}

} // namespace Plm

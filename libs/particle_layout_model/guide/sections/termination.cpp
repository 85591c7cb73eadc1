/*
 * Keeps the list of conditions that end a particle, together with the emitter blocks behind them.
 * A terminator knows its blocks by id; the section walks its entries and hands reading, writing,
 * removing and saving on to them. The maximum life kind feeds one value and the guide's particle
 * time into both a comparison and a ratio block, while the path kind is valid as soon as its own
 * block exists. An entry copied from another section remembers the id of the terminator it came
 * from, by which a later sync finds it again. Adding or removing an entry renews the list's
 * revision id and sends an event.
 */
#include "particle_layout_model/guide/sections/termination.h"

#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/blocks/term/block_term_path.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/event.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <algorithm>
#include <typeinfo>

namespace Plm::Eg {

namespace {

// In bodies of revision 0 the terminator ids don't count; the loading constructor makes them up
// from the index.
constexpr uint32_t SectionRevision = 1;
constexpr uint32_t PartRevision = 0;
// LegacyMaxLife::load tells the stored revisions apart by this count: from 1 on a bool follows the
// value, and from 2 on the value is a list.
constexpr uint32_t LegacyRevision = 2;
// The maximum life is read once per particle, at its birth.
constexpr int32_t MaxLifeLevel = 3;
constexpr ValueKind MaxLifeDefaultKind = ValueKind::Fixed;
// The ratio block's input keys.
constexpr int32_t RatioAgeKey = 1;
// Keys run one ahead of the input indices: key 2 is the input that readFromEmitter checks as
// inputType(1).
constexpr int32_t RatioMaxLifeKey = 2;
constexpr int32_t RatioHomeForce = 2;

// Calls make with a null pointer of the terminator class of the type (a maximum life for every
// type but the path's).
template <typename Make>
std::unique_ptr<TerminationBase> forTerminator(uint8_t type, Make&& make)
{
    // An unknown stored type also ends up as a maximum life, so a new terminator class needs its
    // own branch here before its type is written.
    if (type == TerminationBase::PathType) {
        return make(static_cast<TerminationPath*>(nullptr));
    }
    return make(static_cast<TerminationMaxLife*>(nullptr));
}

// The id a terminator stored before ids were kept gets: its index in the first four bytes.
boost::uuids::uuid indexId(uint32_t index)
{
    // The lowest byte comes first: index 258 gives the bytes 2, 1, 0, 0 and then twelve zeros.
    boost::uuids::uuid id{};
    for (int i = 0; i < 4; ++i) {
        id.data[i] = static_cast<uint8_t>(index >> (8 * i));
    }
    return id;
}

} // namespace

// ---- TerminationBase

TerminationBase::TerminationBase(EmitterGuide& guide)
    : Base(guide)
    , id_(randomUuid())
{
}

TerminationBase::TerminationBase(EmitterGuide& guide, Sl::Loader& loader)
    : Base(guide)
{
    Sl::LoaderGroup group(loader, PartRevision);
    Sl::loadUuid(loader, id_);
}

void TerminationBase::save(Sl::Saver& saver) const
{
    {
        // The inner scope closes the id group before saveKind opens its own. Loading has the same
        // shape: the base constructor's group has ended when the derived constructor opens the
        // next one.
        Sl::SaverGroup group(saver, PartRevision);
        Sl::saveUuid(nullptr, saver, id_);
    }
    saveKind(saver);
}

// ---- TerminationMaxLife

std::unique_ptr<ValueFactory> TerminationMaxLife::createFactory(EmitterGuide& guide)
{
    auto factory = ValueFactory::make(guide, MaxLifeLevel, MaxLifeDefaultKind, glm::vec3(2.0f), sameRanges(1.0f, 3.0f),
                                      sameCurves(linearCurve(1.0f, 3.0f)), straightPath());
    factory->setName("Max Life", true);
    return factory;
}

TerminationMaxLife::TerminationMaxLife(EmitterGuide& guide)
    : TerminationBase(guide)
    , valid_(true)
{
    // The terminator is valid from the start although no link exists yet: writeToEmitter skips an
    // invalid one, so a read before the first write would clear the flag and the links would never
    // be made.
    auto termLess = BlockTermLess::create();
    // Both sides have to come from links, the age on the lesser and the maximum life on the
    // greater; readFromEmitter turns down a block without these two flags.
    termLess->setLesserExternal(true);
    termLess->setGreaterExternal(true);
    termLessBlockId_ = addBlock(guide, std::move(termLess));

    auto ratio = BlockFuncExpression::create();
    ratio->setExpression(std::string(RatioExpression));
    ratio->setNumInputs(2u);
    ratio->setHomeForce(RatioHomeForce);
    ratioBlockId_ = addPlacedBlock(guide, std::move(ratio));

    // Made before the value, which is built from it by reference.
    factory_ = createFactory(guide);
    maxLife_ = std::make_unique<MultiValue>(guide, *factory_, uint8_t{1});
}

TerminationMaxLife::TerminationMaxLife(EmitterGuide& guide, Sl::Loader& loader)
    : TerminationBase(guide, loader)
    , factory_(createFactory(guide))
{
    Sl::LoaderGroup group(loader, PartRevision);
    loader.readBool(&valid_);
    Sl::loadUuid(loader, termLessBlockId_);
    Sl::loadUuid(loader, ratioBlockId_);
    maxLife_ = std::make_unique<MultiValue>(guide, *factory_, loader);
}

TerminationMaxLife::TerminationMaxLife(EmitterGuide& guide, std::unique_ptr<MultiValue> maxLife,
                                       std::unique_ptr<ValueFactory> factory, const boost::uuids::uuid& ratioBlockId,
                                       const boost::uuids::uuid& termLessBlockId)
    : TerminationBase(guide)
    , termLessBlockId_(termLessBlockId)
    , ratioBlockId_(ratioBlockId)
    , factory_(std::move(factory))
    , maxLife_(std::move(maxLife))
{
    // The block ids come from the caller, so whether the blocks and their links fit is found by
    // reading and not assumed.
    readFromEmitter();
}

TerminationMaxLife::TerminationMaxLife(EmitterGuide& guide, SyncTag)
    : TerminationBase(guide)
    , factory_(createFactory(guide))
{
}

TerminationMaxLife::~TerminationMaxLife()
{
    // Releases the value while the factory it was built with still exists, whatever the order of
    // the members.
    maxLife_.reset();
}

boost::optional<ConnectorRef> TerminationMaxLife::lifeRatioRef() const
{
    // Depends on the block alone and not on valid_, so a ratio block with broken links still gives
    // its connector.
    const Block* ratio = findBlock(guide(), ratioBlockId_);
    return ratio ? ratio->findConnectorRef(BlockFuncExpression::OutputKey) : boost::none;
}

void TerminationMaxLife::readFromEmitter()
{
    valid_ = false;
    if (!maxLife_) {
        return;
    }
    maxLife_->readFromEmitter();
    const auto output = maxLife_->outputConnector();
    if (!maxLife_->isValid() || !output) {
        return;
    }
    const Emitter& emitter = guide().constEmitter();
    // dynamic_cast gives null both for a missing block and for one of another class, so a single
    // test covers the two cases.
    const auto* termLess = dynamic_cast<const BlockTermLess*>(emitter.findBlock(termLessBlockId_));
    if (!termLess || !termLess->isLesserExternal() || !termLess->isGreaterExternal()) {
        return;
    }
    // The age comes from the guide's particle time block, which the maximum life terminators
    // share; that is why removeBlocks leaves it in place.
    const auto* age = dynamic_cast<const BlockParamLifetime*>(emitter.findBlock(guide().particleTimeBlockId()));
    const auto* ratio = dynamic_cast<const BlockFuncExpression*>(emitter.findBlock(ratioBlockId_));
    if (!age || !ratio) {
        return;
    }
    if (ratio->numInputs() != 2 || ratio->inputType(0) != EnumConnectorType::Float
        || ratio->inputType(1) != EnumConnectorType::Float || ratio->expression() != RatioExpression) {
        return;
    }
    // Four links are needed: the maximum life into the greater side and ratio input 2, the age
    // into the lesser side and ratio input 1. Losing one of them makes the terminator invalid.
    valid_ = emitter.findLinkIndexByEnds(*output, *termLess, BlockTermLess::GreaterKey)
             && emitter.findLinkIndexBetween(*age, BlockParamLifetime::OutputKey, *termLess, BlockTermLess::LesserKey)
             && emitter.findLinkIndexBetween(*age, BlockParamLifetime::OutputKey, *ratio, RatioAgeKey)
             && emitter.findLinkIndexByEnds(*output, *ratio, RatioMaxLifeKey);
}

void TerminationMaxLife::writeToEmitter()
{
    if (!valid_ || !maxLife_) {
        return;
    }
    maxLife_->writeToEmitter();
    const auto output = maxLife_->outputConnector();
    Emitter& emitter = guide().emitter();
    const auto* termLess = dynamic_cast<const BlockTermLess*>(emitter.findBlock(termLessBlockId_));
    const Block* age = emitter.findBlock(guide().particleTimeBlockId());
    const Block* ratio = emitter.findBlock(ratioBlockId_);
    // The ends are checked together before the first link is made, so a missing block means no new
    // links here rather than some of the four.
    if (!output || !termLess || !age || !ratio) {
        return;
    }
    emitter.connectToBlock(*output, *termLess, BlockTermLess::GreaterKey);
    emitter.connectBlocks(*age, BlockParamLifetime::OutputKey, *termLess, BlockTermLess::LesserKey);
    emitter.connectBlocks(*age, BlockParamLifetime::OutputKey, *ratio, RatioAgeKey);
    emitter.connectToBlock(*output, *ratio, RatioMaxLifeKey);
}

void TerminationMaxLife::removeBlocks()
{
    if (maxLife_) {
        maxLife_->removeBlocks();
    }
    removeBlock(guide(), termLessBlockId_);
    removeBlock(guide(), ratioBlockId_);
}

boost::optional<ConnectorRef> TerminationMaxLife::outputConnector() const
{
    return maxLife_ ? maxLife_->outputConnector() : boost::none;
}

void TerminationMaxLife::syncReflection(const Base& source)
{
    const auto& other = static_cast<const TerminationMaxLife&>(source);
    valid_ = other.valid_;
    // The block ids are translated only for a valid source, while the maximum life is synced
    // either way.
    if (valid_) {
        termLessBlockId_ = guide().counterpartBlockId(other.guide(), other.termLessBlockId_);
        ratioBlockId_ = guide().counterpartBlockId(other.guide(), other.ratioBlockId_);
    }
    syncPart(maxLife_, other.maxLife_.get(), *factory_);
}

void TerminationMaxLife::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, maxLife_);
}

std::unique_ptr<TerminationBase> TerminationMaxLife::createEmpty(EmitterGuide& guide) const
{
    return std::make_unique<TerminationMaxLife>(guide, SyncTag{});
}

void TerminationMaxLife::saveKind(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, PartRevision);
    saver.writeBool(nullptr, valid_);
    Sl::saveUuid(nullptr, saver, termLessBlockId_);
    Sl::saveUuid(nullptr, saver, ratioBlockId_);
    // Needs the value to be there: a terminator made with SyncTag has to be synced before it is
    // saved.
    maxLife_->save(saver);
}

// ---- TerminationPath

TerminationPath::TerminationPath(EmitterGuide& guide)
    : TerminationBase(guide)
{
    termPathBlockId_ = addBlock(guide, BlockTermPath::create());
    // This kind has no links to wait for, so reading straight away finds the new block, takes its
    // path and sets the flag.
    readFromEmitter();
}

TerminationPath::TerminationPath(EmitterGuide& guide, Sl::Loader& loader)
    : TerminationBase(guide, loader)
{
    Sl::LoaderGroup group(loader, PartRevision);
    loader.readBool(&valid_);
    Sl::loadUuid(loader, termPathBlockId_);
    loadRefl(loader, path_);
}

TerminationPath::TerminationPath(EmitterGuide& guide, SyncTag)
    : TerminationBase(guide)
{
}

TerminationPath::~TerminationPath() = default;

void TerminationPath::resetPathOverride()
{
    // The override is cleared here and in the block under one lock; if only path_ were reset, the
    // next readFromEmitter would bring the old path back.
    const auto lock = guide().lockUpdates();
    path_.resetOverride();
    if (auto* block = findBlock<BlockTermPath>(guide(), termPathBlockId_)) {
        block->setPath(boost::none);
    }
}

void TerminationPath::readFromEmitter()
{
    valid_ = false;
    if (auto* block = findBlock<BlockTermPath>(guide(), termPathBlockId_)) {
        path_.readFrom(block->pathProp());
        valid_ = true;
    }
}

void TerminationPath::removeBlocks()
{
    removeBlock(guide(), termPathBlockId_);
}

void TerminationPath::syncReflection(const Base& source)
{
    const auto& other = static_cast<const TerminationPath&>(source);
    valid_ = other.valid_;
    // An invalid source changes nothing but the flag: the id and the path held here stay.
    if (!valid_) {
        return;
    }
    termPathBlockId_ = guide().counterpartBlockId(other.guide(), other.termPathBlockId_);
    path_.reflectFrom(other.path_);
}

std::unique_ptr<TerminationBase> TerminationPath::createEmpty(EmitterGuide& guide) const
{
    return std::make_unique<TerminationPath>(guide, SyncTag{});
}

void TerminationPath::saveKind(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, PartRevision);
    saver.writeBool(nullptr, valid_);
    Sl::saveUuid(nullptr, saver, termPathBlockId_);
    saveRefl(saver, nullptr, path_);
}

// ---- Termination

Termination::Termination(EmitterGuide& guide)
    : Base(guide)
    , listRevision_(randomUuid())
{
}

Termination::Termination(EmitterGuide& guide, Sl::Loader& loader)
    : Base(guide)
{
    Sl::LoaderGroup group(loader, SectionRevision);
    loader.readBool(&storedFlag_);
    uint16_t count = 0;
    loader.readUInt16(&count);
    entries_.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        Entry entry;
        {
            Sl::LoaderGroup sourceGroup(loader, PartRevision);
            bool hasSource = false;
            loader.readBool(&hasSource);
            if (hasSource) {
                boost::uuids::uuid sourceId{};
                Sl::loadUuid(loader, sourceId);
                entry.sourceId = sourceId;
            }
        }
        // The type lies between the source group and the terminator's own groups, and it picks the
        // constructor that reads on from there.
        uint8_t type = 0;
        loader.readUInt8(&type);
        entry.terminator = forTerminator(type, [&guide, &loader](auto* terminator) -> std::unique_ptr<TerminationBase> {
            using Terminator = std::remove_pointer_t<decltype(terminator)>;
            return std::make_unique<Terminator>(guide, loader);
        });
        if (group.version == 0) {
            // Ids were not kept: the index stands for the terminator and for the entry's source.
            entry.terminator->setId(indexId(i));
            if (entry.sourceId) {
                entry.sourceId = entry.terminator->id();
            }
        }
        entries_.push_back(std::move(entry));
    }
    Sl::loadUuid(loader, listRevision_);
}

Termination::~Termination() = default;

std::unique_ptr<Termination> Termination::newInstance(EmitterGuide& guide)
{
    return std::make_unique<Termination>(guide);
}

std::unique_ptr<Termination> Termination::fromLegacyMaxLife(EmitterGuide& guide, std::unique_ptr<MultiValue> maxLife,
                                                            std::unique_ptr<ValueFactory> factory,
                                                            const boost::uuids::uuid& ratioBlockId,
                                                            const boost::uuids::uuid& termLessBlockId)
{
    auto section = std::make_unique<Termination>(guide);
    Entry entry;
    // The entry's sourceId stays empty because the terminator was not copied from another section,
    // so a later sync into this one finds no match for it and does not reuse it.
    entry.terminator = std::make_unique<TerminationMaxLife>(guide, std::move(maxLife), std::move(factory),
                                                            ratioBlockId, termLessBlockId);
    section->entries_.push_back(std::move(entry));
    section->listRevision_ = randomUuid();
    // Makes syncReflection end with a read from the emitter, so the terminators' flags then come
    // from this guide's blocks and not from the source.
    section->rereadOnAssign_ = true;
    return section;
}

size_t Termination::countOfType(uint8_t type) const
{
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                             [type](const Entry& e) { return e.terminator->type() == type; }));
}

std::unique_ptr<TerminationBase> Termination::createTerminator(uint8_t type)
{
    return forTerminator(type, [this](auto* terminator) -> std::unique_ptr<TerminationBase> {
        using Terminator = std::remove_pointer_t<decltype(terminator)>;
        return std::make_unique<Terminator>(guide());
    });
}

void Termination::listChanged()
{
    // Renewed before the event goes out, so that a handler comparing revisions already sees the
    // new one.
    listRevision_ = randomUuid();
    guide().sendEvent(EventTerminationChanged());
}

bool Termination::addTerminator(uint8_t type)
{
    if (entries_.size() >= MaxEntries) {
        return false;
    }
    const auto lock = guide().lockUpdates();
    Entry entry;
    entry.terminator = createTerminator(type);
    entries_.push_back(std::move(entry));
    listChanged();
    return true;
}

bool Termination::removeAt(size_t index)
{
    if (index >= entries_.size()) {
        return false;
    }
    const auto lock = guide().lockUpdates();
    // The terminator holds the ids of its blocks, so they have to be removed before the entry is
    // erased.
    entries_[index].terminator->removeBlocks();
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    listChanged();
    return true;
}

void Termination::readFromEmitter()
{
    for (const Entry& entry : entries_) {
        entry.terminator->readFromEmitter();
    }
}

void Termination::writeToEmitter()
{
    for (const Entry& entry : entries_) {
        entry.terminator->writeToEmitter();
    }
}

void Termination::removeBlocks()
{
    for (const Entry& entry : entries_) {
        entry.terminator->removeBlocks();
    }
}

void Termination::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, SectionRevision);
    saver.writeBool(nullptr, storedFlag_);
    // The count has the same limit as the loop below; if the two differed, the loader would take
    // entries for the revision id or the other way round.
    saver.writeUInt16(nullptr, static_cast<uint16_t>(std::min(entries_.size(), MaxEntries)));
    for (size_t i = 0; i < entries_.size() && i < MaxEntries; ++i) {
        const Entry& entry = entries_[i];
        {
            Sl::SaverGroup sourceGroup(saver, PartRevision);
            saver.writeBool(nullptr, entry.sourceId.has_value());
            if (entry.sourceId) {
                Sl::saveUuid(nullptr, saver, *entry.sourceId);
            }
        }
        saver.writeUInt8(nullptr, entry.terminator->type());
        entry.terminator->save(saver);
    }
    Sl::saveUuid(nullptr, saver, listRevision_);
}

void Termination::syncReflection(const Base& source)
{
    const auto& other = static_cast<const Termination&>(source);
    // A different length shows additions or removals; at equal length, one terminator swapped for
    // another shows as a new entry in the loop. A change of order alone keeps the revision.
    bool changed = entries_.size() != other.entries_.size();
    std::vector<Entry> synced;
    synced.reserve(other.entries_.size());
    for (const Entry& sourceEntry : other.entries_) {
        const TerminationBase& from = *sourceEntry.terminator;
        const auto own = std::find_if(entries_.begin(), entries_.end(), [&from](const Entry& e) {
            // Entries already moved into synced remain in the old list with a null terminator. The
            // first test skips them, so two source terminators with the same id can't claim one
            // entry.
            return e.terminator && e.sourceId && *e.sourceId == from.id();
        });
        const TerminationBase* ownTerminator = own != entries_.end() ? own->terminator.get() : nullptr;
        // The exact class has to match, because the terminators' syncReflection casts its source
        // without a check.
        if (ownTerminator && typeid(*ownTerminator) == typeid(from)) {
            synced.push_back(std::move(*own));
        } else {
            Entry entry;
            entry.sourceId = from.id();
            entry.terminator = from.createEmpty(guide());
            synced.push_back(std::move(entry));
            changed = true;
        }
        synced.back().terminator->syncReflection(from);
    }
    // Entries the source no longer has go with the old list; their blocks stay.
    entries_ = std::move(synced);
    if (changed) {
        listRevision_ = randomUuid();
    }
    // Done after the new list is in place, so that the read covers the synced entries and replaces
    // the flags just copied.
    if (rereadOnAssign_) {
        readFromEmitter();
    }
}

void Termination::forEachPart(const PartVisitor& visit) const
{
    for (const Entry& entry : entries_) {
        visit(*entry.terminator);
    }
}

// ---- LegacyMaxLife

LegacyMaxLife LegacyMaxLife::load(EmitterGuide& guide, Sl::Loader& loader)
{
    // The factory is made first and returned along with the value, which is loaded with a
    // reference to it; TerminationMaxLife later takes over both.
    LegacyMaxLife result;
    result.factory = TerminationMaxLife::createFactory(guide);
    Sl::LoaderGroup group(loader, LegacyRevision);
    // The flag is not used but has to be consumed, or the value would be read from the wrong
    // place.
    loader.skipBool();
    result.value = loadMultiValue(*result.factory, loader, group.version >= 2);
    if (group.version >= 1) {
        loader.skipBool();
    }
    return result;
}

} // namespace Plm::Eg

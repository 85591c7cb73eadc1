/*
 * Implements a generator whose shots are a variable-length list of keys, each holding a time and a
 * value property. The key count is itself a property, so whatever changes it must bring the key
 * list to the same length: the constructor and setNumKeys go through resizeKeys, while loading and
 * reflection rebuild the list themselves. Connectors are derived from which properties are
 * external and so come after the list is settled. Bodies are saved as the settings followed by the
 * keys, and an older text form is still read.
 */
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"
#include "particle_layout_model/props/prop_changer.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/saver.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <charconv>
#include <string>

namespace Plm {

namespace {

// Used only for the key of a newly constructed block; keys that resizeKeys adds later start at 0.
constexpr float CreatedKeyValue = 25.0f;

// A whole field as a number, in the classic notation whatever the locale; an optional leading
// "+" is allowed. Anything else is corrupted data.
template <typename T>
T parseField(const std::string& field)
{
    const char* begin = field.data();
    const char* end = begin + field.size();
    // std::from_chars does not accept a leading plus sign, so it is stepped over here: "+1.5"
    // gives 1.5.
    if (begin != end && *begin == '+') {
        ++begin;
    }
    T value{};
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // The parse must use up the whole field. "1.5x" stops at the x and is refused, and so are an
    // empty field and a lone "+".
    if (begin == end || ec != std::errc() || ptr != end) {
        throw Sl::CorruptedDataException();
    }
    return value;
}

} // namespace

BlockGenApproxManual::Key::Key(PropsOwner& owner)
    : time(owner)
    , value(owner)
{
}

// Save and load both walk this one list. It includes the key count, which is why loadBody knows
// how many keys follow once the list has been read.
const auto& BlockGenApproxManual::propList()
{
    using B = BlockGenApproxManual;
    static const PropList list(propField("startTime", &B::startTime_, 0.0f),
                               propField("periodLength", &B::periodLength_, 1.0f),
                               propField("periodsInterval", &B::periodsInterval_, 0.0f),
                               propField("looped", &B::looped_, true), propField("numKeys", &B::numKeys_, 1u));
    return list;
}

BlockGenApproxManual::BlockGenApproxManual()
{
    propList().initialise(*this);
    // The default count of 1 set just above makes this create one key at 0, 0, so front() on the
    // next line is valid.
    resizeKeys();
    keys_.front()->value.initialise(CreatedKeyValue, ExternalMode::Internal);
    updateConnectors();
}

BlockGenApproxManual::BlockGenApproxManual(const BlockGenApproxManual& other)
    : BlockKind()
{
    propList().copy(*this, other);
    for (uint32_t i = 0; i < numKeys() && i < other.keys_.size(); ++i) {
        // Keys are owned through unique_ptr and their properties are bound to a block, so the copy
        // builds new keys bound to itself and transfers only the property state. The count was
        // copied before the loop.
        auto key = std::make_unique<Key>(*this);
        key->time.copyFrom(other.keys_[i]->time);
        key->value.copyFrom(other.keys_[i]->value);
        keys_.push_back(std::move(key));
    }
}

void BlockGenApproxManual::setNumKeys(const boost::optional<uint32_t>& value)
{
    // The override goes in first because resizeKeys reads the effective count, and the connectors
    // come after the resize because they are built from the key list. Going from 3 keys to 1 thus
    // also drops the inputs of the removed keys.
    numKeys_.setOverride(value);
    resizeKeys();
    updateConnectors();
    touch(true);
}

std::unique_ptr<PropChanger<float>> BlockGenApproxManual::keyTimeChanger(uint32_t i)
{
    // The callback captures the block pointer and the index, so the changer must not be used after
    // the block is gone. An index past the last key throws std::out_of_range here.
    return makePropChanger(keys_.at(i)->time, [this, i](const boost::optional<float>& v) { setKeyTime(i, v); });
}

std::unique_ptr<PropChanger<float>> BlockGenApproxManual::keyValueChanger(uint32_t i)
{
    return makePropChanger(keys_.at(i)->value, [this, i](const boost::optional<float>& v) { setKeyValue(i, v); });
}

void BlockGenApproxManual::resizeKeys()
{
    const uint32_t count = numKeys();
    if (keys_.size() > count) {
        // Shrinking destroys keys from the end; the remaining ones keep their times and values.
        keys_.resize(count);
        return;
    }
    while (keys_.size() < count) {
        keys_.push_back(std::make_unique<Key>(*this));
        keys_.back()->time.initialise(0.0f, ExternalMode::Internal);
        keys_.back()->value.initialise(0.0f, ExternalMode::Internal);
    }
}

void BlockGenApproxManual::updateConnectors()
{
    std::vector<Connector> connectors;
    const std::pair<const PropBaseTyped<float>*, int32_t> periods[] = {
        {&startTime_, StartTimeKey}, {&periodLength_, PeriodLengthKey}, {&periodsInterval_, PeriodsIntervalKey}};
    for (const auto& [prop, key] : periods) {
        if (prop->isExternal()) {
            connectors.push_back(inputConnector(EnumConnectorType::Float, key));
        }
    }
    for (uint32_t i = 0; i < keys_.size(); ++i) {
        // Each key takes two consecutive numbers, the even one for time: key 2 gets 20 + 2 * 2 =
        // 24 for its time and 25 for its value. The numbers depend on the index alone, so a key's
        // input stays the same whether or not other keys are external.
        const auto key = static_cast<int32_t>(FirstKeyTimeKey + 2 * i);
        if (keys_[i]->time.isExternal()) {
            connectors.push_back(inputConnector(EnumConnectorType::Float, key));
        }
        if (keys_[i]->value.isExternal()) {
            connectors.push_back(inputConnector(EnumConnectorType::Float, key + 1));
        }
    }
    setConnectors(std::move(connectors));
}

void BlockGenApproxManual::compileForInit(ExportChainBuilder& /*builder*/, const Link& /*link*/) const {}

void BlockGenApproxManual::syncReflection(const ReflectionSources& sources)
{
    // The settings are merged first because the merged key count decides how long the key list has
    // to be.
    mergeReflectedProps(*this, sources, propList());
    const uint32_t count = numKeys();
    if (keys_.size() > count) {
        keys_.resize(count);
    }
    while (keys_.size() < count) {
        // Unlike in resizeKeys, the new key is left uninitialised, so that hasValue below can tell
        // whether a source supplied anything.
        keys_.push_back(std::make_unique<Key>(*this));
    }
    // A source that is null or a block of another kind becomes null here and takes no part. The
    // positions match the indices 0, 1 and 2 passed to keyOf.
    const BlockGenApproxManual* ordered[] = {dynamic_cast<const BlockGenApproxManual*>(sources.systemSource),
                                             dynamic_cast<const BlockGenApproxManual*>(sources.emitterSource),
                                             dynamic_cast<const BlockGenApproxManual*>(sources.directSource)};
    // Key i of each source that has it; sources with fewer keys take no part for that key.
    const auto keyOf = [&ordered](size_t source, uint32_t i) -> const Key* {
        const BlockGenApproxManual* block = ordered[source];
        return (block && i < block->keys_.size()) ? block->keys_[i].get() : nullptr;
    };
    for (uint32_t i = 0; i < count; ++i) {
        const Key* a = keyOf(0, i);
        const Key* b = keyOf(1, i);
        const Key* c = keyOf(2, i);
        Key& key = *keys_[i];
        mergeReflectedProp<float>(key.time, {a ? &a->time : nullptr, b ? &b->time : nullptr, c ? &c->time : nullptr});
        mergeReflectedProp<float>(key.value,
                                  {a ? &a->value : nullptr, b ? &b->value : nullptr, c ? &c->value : nullptr});
        for (Prop<float>* prop : {&key.time, &key.value}) {
            if (!prop->hasValue()) {
                prop->initialise(0.0f, ExternalMode::Internal);
            }
        }
    }
}

void BlockGenApproxManual::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group(KindName, saver, BodyRevision);
    propList().save(*this, saver);
    // The keys carry no count of their own; loadBody takes it from the settings saved before them.
    // The time then value order must match the loading loop.
    Sl::SaverGroup keyGroup(nullptr, saver, 0);
    for (const std::unique_ptr<Key>& key : keys_) {
        key->time.save("keyTime", saver);
        key->value.save("keyValue", saver);
    }
}

void BlockGenApproxManual::loadBody(Sl::Loader& loader)
{
    // Both the current and the text path append keys, so leftovers from an earlier state have to
    // go first.
    keys_.clear();
    Sl::LoaderGroup group(loader, BodyRevision);
    if (group.version == 0) {
        loadLegacyText(loader);
        return;
    }
    propList().load(*this, loader);
    Sl::LoaderGroup keyGroup(loader, 0);
    for (uint32_t i = 0; i < numKeys(); ++i) {
        keys_.push_back(std::make_unique<Key>(*this));
        keys_.back()->time.load(loader);
        keys_.back()->value.load(loader);
    }
}

void BlockGenApproxManual::loadLegacyText(Sl::Loader& loader)
{
    std::string text;
    {
        // The text was stored as a property, so a temporary one bound to this block reads it and
        // is destroyed at the end of the scope.
        Prop<std::string> stored(*this);
        stored.load(loader);
        text = stored.value();
    }
    std::vector<std::string> fields;
    boost::split(fields, text, boost::is_any_of(";"));
    if (fields.size() < 4) {
        throw Sl::CorruptedDataException();
    }
    startTime_.initialise(parseField<float>(fields[0]), ExternalMode::Internal);
    periodLength_.initialise(parseField<float>(fields[1]), ExternalMode::Internal);
    periodsInterval_.initialise(parseField<float>(fields[2]), ExternalMode::Internal);
    // The flag is parsed as an integer, so "0" and "1" are accepted but "1.0" is refused as
    // corrupted.
    looped_.initialise(parseField<int64_t>(fields[3]) != 0, ExternalMode::Internal);
    uint32_t pairs = 0;
    // Time and value pairs start at field 4. "0;1;0;1;0;25;0.5;75" has 8 fields and gives two
    // keys, (0, 25) and (0.5, 75). A last field without a partner, such as the empty one after a
    // closing semicolon, is not parsed.
    for (size_t i = 4; i + 1 < fields.size(); i += 2, ++pairs) {
        auto key = std::make_unique<Key>(*this);
        key->time.initialise(parseField<float>(fields[i]), ExternalMode::Internal);
        key->value.initialise(parseField<float>(fields[i + 1]), ExternalMode::Internal);
        keys_.push_back(std::move(key));
    }
    // The count is taken from the pairs read, which keeps it equal to the length of the key list;
    // it is 0 when only the four settings are present.
    numKeys_.initialise(pairs, ExternalMode::Internal);
}

template class BlockKind<BlockGenApproxManual, BlockGenerator>;

} // namespace Plm

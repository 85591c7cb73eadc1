#pragma once

#include "particle_layout_model/blocks/block_generator.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include <memory>
#include <vector>

namespace Plm {

template <typename T>
class PropChanger;

// Emission drawn by hand as shots ("gen_approx_manual"): after the start time, working periods
// of a fixed length, each firing every key once at its time with its share (percent) of the
// capacity; looped periods repeat after the interval.
class BlockGenApproxManual final : public BlockKind<BlockGenApproxManual, BlockGenerator> {
public:
    static constexpr int32_t StartTimeKey = 0;
    static constexpr int32_t PeriodLengthKey = 1;
    static constexpr int32_t PeriodsIntervalKey = 2;
    // Key i's time has input key 20 + 2i, its value 21 + 2i.
    static constexpr int32_t FirstKeyTimeKey = 20;

    // One shot: two properties of the block.
    struct Key {
        explicit Key(PropsOwner& owner);

        Prop<float> time;
        Prop<float> value;
    };

    // One key at time 0 with value 25.
    BlockGenApproxManual();
    using BlockKind::BlockKind;
    explicit BlockGenApproxManual(const BlockGenApproxManual& other);

    float startTime() const { return startTime_.value(); }
    float periodLength() const { return periodLength_.value(); }
    float periodsInterval() const { return periodsInterval_.value(); }
    bool looped() const { return looped_.value(); }
    uint32_t numKeys() const { return numKeys_.value(); }
    // i below numKeys.
    float keyTime(uint32_t i) const { return keys_.at(i)->time.value(); }
    float keyValue(uint32_t i) const { return keys_.at(i)->value.value(); }
    PropBaseTyped<float>& startTimeProp() { return startTime_; }
    const PropBaseTyped<float>& startTimeProp() const { return startTime_; }
    PropBaseTyped<float>& periodLengthProp() { return periodLength_; }
    const PropBaseTyped<float>& periodLengthProp() const { return periodLength_; }
    PropBaseTyped<float>& periodsIntervalProp() { return periodsInterval_; }
    const PropBaseTyped<float>& periodsIntervalProp() const { return periodsInterval_; }
    PropBaseTyped<bool>& loopedProp() { return looped_; }
    PropBaseTyped<uint32_t>& numKeysProp() { return numKeys_; }
    PropBaseTyped<float>& keyTimeProp(uint32_t i) { return keys_.at(i)->time; }
    const PropBaseTyped<float>& keyTimeProp(uint32_t i) const { return keys_.at(i)->time; }
    PropBaseTyped<float>& keyValueProp(uint32_t i) { return keys_.at(i)->value; }
    const PropBaseTyped<float>& keyValueProp(uint32_t i) const { return keys_.at(i)->value; }

    void setStartTime(const boost::optional<float>& value) { startTime_.edit(value); }
    void setPeriodLength(const boost::optional<float>& value) { periodLength_.edit(value); }
    void setPeriodsInterval(const boost::optional<float>& value) { periodsInterval_.edit(value); }
    void setLooped(const boost::optional<bool>& value) { looped_.edit(value); }
    // Resizes the key list to the new count (new keys 0, 0), rebuilds the connectors, touches.
    void setNumKeys(const boost::optional<uint32_t>& value);
    void setKeyTime(uint32_t i, const boost::optional<float>& value) { keys_.at(i)->time.edit(value); }
    void setKeyValue(uint32_t i, const boost::optional<float>& value) { keys_.at(i)->value.edit(value); }

    // Changers over key i's time or value that write through the key setters.
    std::unique_ptr<PropChanger<float>> keyTimeChanger(uint32_t i);
    std::unique_ptr<PropChanger<float>> keyValueChanger(uint32_t i);

    void updateConnectors() override;
    // No outputs to read: nothing.
    void compileForInit(ExportChainBuilder& builder, const Link& link) const override;
    // The settings (the switch "looped" included), then key by key from the sources that have
    // that key; a key no source has gets time 0 and value 0.
    void syncReflection(const ReflectionSources& sources) override;
    void saveBody(Sl::Saver& saver) const override;
    // Revision 0 held one text "start;length;interval;looped;time;value;...": fewer than four
    // fields, or a field that is not a number, is refused with Sl::CorruptedDataException.
    void loadBody(Sl::Loader& loader) override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "gen_approx_manual";
    static constexpr uint32_t BodyRevision = 1;

    static const auto& propList();

    // Makes the key list as long as the effective key count.
    void resizeKeys();
    void loadLegacyText(Sl::Loader& loader);

    Prop<float> startTime_{*this};
    Prop<float> periodLength_{*this};
    Prop<float> periodsInterval_{*this};
    Prop<bool> looped_{*this};
    SharedProp<uint32_t> numKeys_{*this};
    std::vector<std::unique_ptr<Key>> keys_;
};

} // namespace Plm

#pragma once

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"
#include "particle_layout_model/props/prop_changer.h"

#include "utils/curves/plot.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Plm {

// Reads one curve per output component at its float input ("func_curves"): one, two or three
// tracks give a float, vec2 or vec3 output. Keeps the curve editor's view bytes, which it never
// interprets.
class BlockFuncCurves final : public BlockKind<BlockFuncCurves, BlockFunc> {
public:
    static constexpr int32_t InputKey = 0;
    static constexpr int32_t OutputKey = 1;

    // One track with an empty curve; connectors built.
    BlockFuncCurves();
    using BlockKind::BlockKind;
    // Tracks copied; the editor bytes are not.
    explicit BlockFuncCurves(const BlockFuncCurves& other);

    unsigned int numTracks() const { return numTracks_.value(); }
    // The list always holds numTracks() entries; the index is not checked.
    const Plot& track(unsigned int index) const { return tracks_[index]->value(); }
    PropBaseTyped<Plot>& trackProp(unsigned int index) { return *tracks_[index]; }
    const PropBaseTyped<Plot>& trackProp(unsigned int index) const { return *tracks_[index]; }
    PropBaseTyped<unsigned int>& numTracksProp() { return numTracks_; }
    // A changer of the track through setTrack; the caller owns it.
    std::unique_ptr<PropChanger<Plot>> trackChanger(unsigned int index);
    // The editor bytes, or null when there are none.
    const std::vector<uint8_t>* curveEdSave() const { return curveEdSave_.empty() ? nullptr : &curveEdSave_; }

    // Sets or clears the override, resizes the track list to the effective count (new tracks
    // empty, removed ones deleted from the end), rebuilds the connectors, touches (deep).
    void setNumTracks(const boost::optional<unsigned int>& count);
    void setTrack(unsigned int index, const boost::optional<Plot>& curve);
    // Replaces the editor bytes; no touch, the revision stays.
    void setCurveEdSave(std::vector<uint8_t> bytes) { curveEdSave_ = std::move(bytes); }

    // Input float 0; output 1 of float, vec2 or (for any other count) vec3.
    void updateConnectors() override;
    // The count from the sources, then track j from the sources that have a track j; a track no
    // source has keeps its value (an empty curve when new). The editor bytes are not merged.
    void syncReflection(const ReflectionSources& sources) override;
    void saveBody(Sl::Saver& saver) const override;
    // As many tracks as the stored count says, read one at a time.
    void loadBody(Sl::Loader& loader) override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "func_curves";

    static const auto& propList();
    void resizeTracks(unsigned int count);

    SharedProp<unsigned int> numTracks_{*this};
    std::vector<std::unique_ptr<Prop<Plot>>> tracks_;
    std::vector<uint8_t> curveEdSave_;
};

} // namespace Plm

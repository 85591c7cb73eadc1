#pragma once

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include "utils/area/area.h"
#include "utils/area/area_ed_settings.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Plm {

// A point on a painted area ("func_area"): the float input in [0, 1] picks where the cumulative
// painted intensity reaches that fraction; a second output gives the painted area's size. The mask
// is reduced by "opt_pix_size" for export. Keeps the area editor's tool bytes.
class BlockFuncArea final : public BlockKind<BlockFuncArea, BlockFunc> {
public:
    static constexpr int32_t InputKey = 0;
    static constexpr int32_t PointKey = 1;
    static constexpr int32_t SizeKey = 2;
    // The operations of the block in a chain: sampling (the point) and the painted size.
    static constexpr unsigned int PointOperation = 0;
    static constexpr unsigned int SizeOperation = 1;
    static constexpr uint32_t BodyRevision = 1;

    // A filled disc of diameter 64 centred on the origin, "opt_pix_size" 10; connectors built.
    BlockFuncArea() { initialiseKind(); }
    using BlockKind::BlockKind;
    // Properties copied; the editor bytes are not.
    explicit BlockFuncArea(const BlockFuncArea& other)
        : BlockKind(other)
    {
        copyKind(other);
    }

    static Area defaultArea();

    const Area& area() const { return area_.value(); }
    unsigned int optPixSize() const { return optPixSize_.value(); }
    // The block's own export test: the effective area is valid.
    bool hasValidArea() const { return area_.value().valid; }
    PropBaseTyped<Area>& areaProp() { return area_; }
    PropBaseTyped<unsigned int>& optPixSizeProp() { return optPixSize_; }
    // The editor bytes, or null when there are none.
    const std::vector<uint8_t>* edData() const { return edData_.empty() ? nullptr : &edData_; }
    // The area editor's tool settings kept in the editor bytes (the defaults when there are none
    // or they cannot be read), with the brush radius held within 0 and the longer side of the
    // effective mask, so that a kernel built from it never outgrows the mask.
    Ple::Preview::AreaEdSettings edSettings() const;

    // Each sets the override, or clears it for none; then touches (deep).
    void setArea(const boost::optional<Area>& value) { area_.edit(value); }
    void setOptPixSize(const boost::optional<unsigned int>& value) { optPixSize_.edit(value); }
    // Replaces the editor bytes; no touch, the revision stays.
    void setEdData(std::vector<uint8_t> bytes) { edData_ = std::move(bytes); }

    // Input float 0; outputs vec2 1 (point) and float 2 (size).
    void updateConnectors() override;
    // The export check first; then the size alone is a root operation (no input, no cycle test),
    // any other request compiles the sampling like every function block.
    void compileWithInputs(ExportChainBuilder& builder, const Link* link, CompileRequest request) const override;
    void saveBody(Sl::Saver& saver) const override;
    // Revision 1; revision 0 holds a group of another layout where the editor bytes are now,
    // which is skipped.
    void loadBody(Sl::Loader& loader) override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "func_area";

    static const auto& propList();

    Prop<Area> area_{*this};
    Prop<unsigned int> optPixSize_{*this};
    std::vector<uint8_t> edData_;
};

} // namespace Plm

#pragma once

#include "particle_layout_model/blocks/block_func.h"

#include <memory>

namespace Plm {

// The X, Y and Z axes of a rotation's frame ("func_axis_from_rotation").
class BlockFuncAxisFromRotation final : public BlockFunc {
public:
    static constexpr int32_t InputKey = 0;
    // Axis i goes out on key FirstOutputKey + i.
    static constexpr int32_t FirstOutputKey = 1;

    BlockFuncAxisFromRotation();
    explicit BlockFuncAxisFromRotation(LoadTag tag);
    explicit BlockFuncAxisFromRotation(const BlockFuncAxisFromRotation& other);

    static std::unique_ptr<BlockFuncAxisFromRotation> create();
    static const utils::HashedString& staticFactoryName();

    // The rotation input key 0, then three vec3 outputs.
    void updateConnectors() override;
    bool checkExport(EmitterExportValidityChecker& checker) const override;
    void writeExport(EmitterExportWriterBase& writer, unsigned int key) const override;
    const utils::HashedString& factoryName() const override { return staticFactoryName(); }
    std::unique_ptr<Block> clone() const override;
    // The function-block section and an empty kind section.
    void saveBody(Sl::Saver& saver) const override;
    void loadBody(Sl::Loader& loader) override;
};

} // namespace Plm

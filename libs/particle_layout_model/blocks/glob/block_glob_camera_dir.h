/*
 * Defines a source block with one Vec3 output and no inputs; BlockGlobValue does all the work and
 * calls back only for the name.
 */
#pragma once

#include "particle_layout_model/blocks/glob/block_glob_value.h"

namespace Plm {

// The camera's direction ("glob_camera_dir").
class BlockGlobCameraDir final : public BlockGlobValue<BlockGlobCameraDir, EnumConnectorType::Vec3> {
public:
    BlockGlobCameraDir() = default;
    explicit BlockGlobCameraDir(LoadTag tag)
        : BlockGlobValue(tag)
    {
    }

    static const utils::HashedString& staticFactoryName();
};

} // namespace Plm

#pragma once

#include "particle_layout_model/blocks/block_kinds_fwd.h"

// The declarations of every writeBlock override, in a writer's class.
// clang-format off
#define PLM_DECLARE_WRITE_BLOCK_OVERRIDE(Name, ...)                                                                    \
    void writeBlock(const PLM_BLOCK_KIND_CLASS(__VA_ARGS__)& block, unsigned int key) override;
#define PLM_WRITE_BLOCK_OVERRIDES PLM_BLOCK_KINDS(PLM_DECLARE_WRITE_BLOCK_OVERRIDE)
// clang-format on

namespace Plm {

// A target's writer of block operations: one writeBlock per block kind of the list
// (block_kinds_fwd.h). The key tells which of the block's operations is written; it is 0 unless
// the kind makes several operations. A writer declares its overrides with
// PLM_WRITE_BLOCK_OVERRIDES and defines one per kind.
class EmitterExportWriterBase {
public:
    virtual ~EmitterExportWriterBase() = default;

    // clang-format off
#define PLM_DECLARE_WRITE_BLOCK(Name, ...)                                                                             \
    virtual void writeBlock(const PLM_BLOCK_KIND_CLASS(__VA_ARGS__)& block, unsigned int key) = 0;
    PLM_BLOCK_KINDS(PLM_DECLARE_WRITE_BLOCK)
#undef PLM_DECLARE_WRITE_BLOCK
    // clang-format on

protected:
    EmitterExportWriterBase() = default;
    EmitterExportWriterBase(const EmitterExportWriterBase&) = default;
    EmitterExportWriterBase& operator=(const EmitterExportWriterBase&) = default;
};

} // namespace Plm

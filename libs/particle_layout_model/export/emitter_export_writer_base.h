#pragma once

#include <cstddef>

namespace Plm {

class Block;

// A target's writer of block operations. A block asks writeKind with its kind's place in the list
// (blocks/block_kinds.h); the key tells which of the block's operations is written, 0 unless
// the kind makes several operations. A writer declares a member template
// `template <typename Kind> void writeBlock(const Kind& block, unsigned int key);`, specialised
// for each kind where the kind's family is written, and defines writeKind in the one source that
// reads the list, handing the block on as its kind with visitBlockKind
// (export/block_kind_visit.h).
class EmitterExportWriterBase {
public:
    virtual ~EmitterExportWriterBase() = default;

    virtual void writeKind(size_t slot, const Block& block, unsigned int key) = 0;

protected:
    EmitterExportWriterBase() = default;
    EmitterExportWriterBase(const EmitterExportWriterBase&) = default;
    EmitterExportWriterBase& operator=(const EmitterExportWriterBase&) = default;
};

} // namespace Plm

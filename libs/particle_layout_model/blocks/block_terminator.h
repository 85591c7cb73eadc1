#pragma once

#include "particle_layout_model/graph/block.h"

namespace Plm {

// Category of the blocks that end particles; each is a root of the termination chain.
class BlockTerminator : public Block {
public:
    BlockTerminator* asTerminator() override { return this; }

    // The terminator's inputs in the terminator context, then the terminator itself.
    void compileChain(ExportChainBuilder& builder) const;

protected:
    BlockTerminator() = default;
    explicit BlockTerminator(LoadTag tag);
};

} // namespace Plm

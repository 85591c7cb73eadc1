#pragma once

#include "particle_layout_model/graph/block.h"

namespace Plm {

// Category of the block that decides when particles are born; the root of the generator chain.
class BlockGenerator : public Block {
public:
    BlockGenerator* asGenerator() override { return this; }

    // Reports the link as circular while the generator's inputs are compiled; adds nothing.
    void compileForGenerator(ExportChainBuilder& builder, const Link& link) const override;
    // The generator takes no part in these chains.
    void compileForUpdate(ExportChainBuilder& builder, const Link& link) const override;
    void compileForTerminator(ExportChainBuilder& builder, const Link& link) const override;
    void compileForConstructor(ExportChainBuilder& builder, const Link& link) const override;

protected:
    BlockGenerator() = default;
    explicit BlockGenerator(LoadTag tag);

    // The outputs that initialisation chains read: a request through the first output adds the
    // root operation (block, 0), through the second (block, 1); any other adds nothing.
    void compileRootOutput(ExportChainBuilder& builder, const Link& link, int32_t firstOutputKey,
                           int32_t secondOutputKey) const;
};

} // namespace Plm

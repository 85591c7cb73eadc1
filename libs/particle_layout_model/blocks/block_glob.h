#pragma once

#include "particle_layout_model/graph/block.h"

namespace Plm {

// Category of the blocks that bring an emitter-level value into the graph. They have no inputs
// and take part in no cycle test.
class BlockGlob : public Block {
public:
    BlockGlob* asGlob() override { return this; }

    // Every context adds the block once when the target accepts it, else marks it invalid.
    void compileForGenerator(ExportChainBuilder& builder, const Link& link) const override;
    void compileForInit(ExportChainBuilder& builder, const Link& link) const override;
    void compileForUpdate(ExportChainBuilder& builder, const Link& link) const override;
    void compileForTerminator(ExportChainBuilder& builder, const Link& link) const override;
    void compileForConstructor(ExportChainBuilder& builder, const Link& link) const override;

    virtual void compileWithInputs(ExportChainBuilder& builder, const Link* link, CompileRequest request) const;

protected:
    BlockGlob() = default;
    explicit BlockGlob(LoadTag tag);
};

} // namespace Plm

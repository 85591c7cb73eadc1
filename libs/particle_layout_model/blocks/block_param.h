#pragma once

#include "particle_layout_model/graph/block.h"

namespace Plm {

class BlockParamEmitter;
class BlockParamUser;

// Category of the per-particle attributes, each with its own initialisation and update.
class BlockParam : public Block {
public:
    BlockParam* asParam() override { return this; }

    // Adds the parameter's operations, after those of its inputs, to the initialisation and
    // initialisation-at-burst chains.
    virtual void compileInit(ExportChainBuilder& init, ExportChainBuilder& initBurst) const = 0;
    // The same for the update chain.
    virtual void compileUpdate(ExportChainBuilder& update) const = 0;
    virtual BlockParamUser* asParamUser() { return nullptr; }
    virtual BlockParamEmitter* asParamEmitter() { return nullptr; }
    const BlockParamUser* asParamUser() const { return const_cast<BlockParam*>(this)->asParamUser(); }
    const BlockParamEmitter* asParamEmitter() const { return const_cast<BlockParam*>(this)->asParamEmitter(); }

protected:
    BlockParam() = default;
    explicit BlockParam(LoadTag tag);
};

} // namespace Plm

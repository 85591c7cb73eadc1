#pragma once

#include "particle_layout_model/graph/block.h"

#include <glm/vec2.hpp>

namespace Plm {

// Category of the blocks that compute values from their inputs. Carries the block's place in
// the scheme and how the scheme's floating layout treats it.
class BlockFunc : public Block {
public:
    BlockFunc* asFunc() override { return this; }

    // Every context compiles the block with its inputs, in that same context.
    void compileForGenerator(ExportChainBuilder& builder, const Link& link) const override;
    void compileForInit(ExportChainBuilder& builder, const Link& link) const override;
    void compileForUpdate(ExportChainBuilder& builder, const Link& link) const override;
    void compileForTerminator(ExportChainBuilder& builder, const Link& link) const override;
    void compileForConstructor(ExportChainBuilder& builder, const Link& link) const override;

    // A link that leads back into the block while it is compiled is reported as circular;
    // otherwise the block's inputs, then the block itself enter the chain when the target
    // accepts it, else it is marked invalid and its inputs are not visited.
    virtual void compileWithInputs(ExportChainBuilder& builder, const Link* link, CompileRequest request) const;

    // The category step of every function kind's reflection sync: pinned and home force from the
    // emitter source (else the system source), and its position when it is pinned. No touch.
    void syncReflection(const ReflectionSources& sources) override;
    // The "block_func" section that precedes the kind's own group.
    void saveBody(Sl::Saver& saver) const override;
    void loadBody(Sl::Loader& loader) override;

    const glm::vec2& position() const { return position_; }
    // No touch: moving a block in the scheme is not a change of the block.
    void setPosition(const glm::vec2& position) { position_ = position; }
    bool pinned() const { return pinned_; }
    int32_t homeForce() const { return homeForce_; }
    // Both touch (not deep) when the value changes.
    void setPinned(bool pinned);
    void setHomeForce(int32_t homeForce);

protected:
    BlockFunc() = default;
    explicit BlockFunc(LoadTag tag);
    // For clones: a fresh identity and the copied scheme fields.
    explicit BlockFunc(const BlockFunc& other);

    // The block's own operations, after its inputs in compileWithInputs: operation 0.
    virtual void addOperations(ExportChainBuilder& builder) const;

private:
    glm::vec2 position_{0.0f, 0.0f};
    bool pinned_ = false;
    int32_t homeForce_ = 0;
};

} // namespace Plm

#pragma once

#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/blocks/block_param.h"

#include <memory>

namespace Plm {

// The particle's age ("param_lifetime"): a float output only, computed by the targets.
class BlockParamLifetime final : public BlockKindExport<BlockParamLifetime, BlockParam> {
public:
    static constexpr int32_t OutputKey = 0;

    BlockParamLifetime() = default;
    explicit BlockParamLifetime(LoadTag tag);

    // A new block with its output.
    static std::unique_ptr<BlockParamLifetime> create();
    static const utils::HashedString& staticFactoryName();

    void updateConnectors() override;
    // Readable in an init chain only once the lifetime's own initialisation is in it.
    void compileForInit(ExportChainBuilder& builder, const Link& link) const override;
    void compileForUpdate(ExportChainBuilder& builder, const Link& link) const override;
    void compileForTerminator(ExportChainBuilder& builder, const Link& link) const override;
    void compileForConstructor(ExportChainBuilder& builder, const Link& link) const override;
    const utils::HashedString& factoryName() const override { return staticFactoryName(); }
    void syncReflection(const ReflectionSources& sources) override;
    std::unique_ptr<Block> clone() const override;
    // The body is empty.
    void saveBody(Sl::Saver& saver) const override;
    void loadBody(Sl::Loader& loader) override;
    void compileInit(ExportChainBuilder& init, ExportChainBuilder& initBurst) const override;
    void compileUpdate(ExportChainBuilder& update) const override;
};

} // namespace Plm

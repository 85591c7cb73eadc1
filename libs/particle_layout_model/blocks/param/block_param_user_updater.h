#pragma once

#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/blocks/block_param.h"
#include "particle_layout_model/props/enum_connector_type.h"

#include <boost/uuid/uuid.hpp>

#include <memory>

namespace Plm {

class BlockParamUser;

// Writes a new value into one user parameter on every update, from the block linked to its
// input ("param_user_updater").
class BlockParamUserUpdater final : public BlockKindExport<BlockParamUserUpdater, BlockParam> {
public:
    static constexpr int32_t InputKey = 0;

    // Bound to the parameter: its value type and id; its input built.
    explicit BlockParamUserUpdater(const BlockParamUser& param);
    explicit BlockParamUserUpdater(LoadTag tag);
    // The same binding, waiting for the owning emitter to re-bind it.
    explicit BlockParamUserUpdater(const BlockParamUserUpdater& other);

    static const utils::HashedString& staticFactoryName();

    BlockParamUserUpdater* asParamUserUpdater() override { return this; }

    EnumConnectorType type() const { return type_; }
    const boost::uuids::uuid& paramId() const { return paramId_; }
    // Stores the id and clears the pending re-binding; no touch, no connector change.
    void setParamId(const boost::uuids::uuid& id);
    bool isRebindPending() const { return rebindPending_; }
    // The bound user parameter of the owning emitter, or null when there is none (no emitter,
    // or the id names no user parameter of it).
    const BlockParamUser* targetParam() const;

    // Nothing: the updater takes no part in the init chains.
    void compileInit(ExportChainBuilder& init, ExportChainBuilder& initBurst) const override;
    // Its input in the update context, then itself; marked invalid when its parameter is gone.
    void compileUpdate(ExportChainBuilder& update) const override;

    void updateConnectors() override;
    const utils::HashedString& factoryName() const override { return staticFactoryName(); }
    // Nothing to merge.
    void syncReflection(const ReflectionSources& sources) override;
    std::unique_ptr<Block> clone() const override;
    void saveBody(Sl::Saver& saver) const override;
    // A stored value type above the known codes is refused with Sl::CorruptedDataException.
    void loadBody(Sl::Loader& loader) override;

private:
    EnumConnectorType type_ = EnumConnectorType::Float;
    boost::uuids::uuid paramId_{};
    bool rebindPending_ = false;
};

} // namespace Plm

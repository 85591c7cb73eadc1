#pragma once

#include "particle_layout_model/blocks/block_param.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Plm {

class Emitter;

// Attaches another emitter of the same effect to each particle ("param_emitter"). The attached
// emitter's global parameters become the block's inputs, keyed by their id words. Note that
// emitterId here is the attached emitter; the block's own emitter id is Block::emitterId.
class BlockParamEmitter final : public BlockKind<BlockParamEmitter, BlockParam> {
public:
    // Drawing order of the attached emitter relative to its parent.
    enum class EnumDrawOrder : int32_t { BeforeParent = 0, AfterParent = 1 };
    enum class AttachedMaterialMode : uint8_t {};
    enum class AttachedSortingMode : uint8_t {};

    // Operation numbers: the attachment in the init chains, its update, and 100 + i for setting
    // global parameter i.
    static constexpr unsigned int AttachOperation = 0;
    static constexpr unsigned int UpdateOperation = 1;
    static constexpr unsigned int FirstParamOperation = 100;

    // Attaches nothing; no inputs.
    BlockParamEmitter();
    using BlockKind::BlockKind;
    explicit BlockParamEmitter(const BlockParamEmitter& other);

    BlockParamEmitter* asParamEmitter() override { return this; }

    boost::optional<boost::uuids::uuid> emitterId() const { return emitterId_.value(); }
    bool onTerminate() const { return onTerminate_.value(); }
    EnumDrawOrder drawOrder() const { return drawOrder_.value(); }
    AttachedMaterialMode materialMode() const { return materialMode_.value(); }
    AttachedSortingMode sortingMode() const { return sortingMode_.value(); }
    PropBaseTyped<boost::optional<boost::uuids::uuid>>& emitterIdProp() { return emitterId_; }
    PropBaseTyped<bool>& onTerminateProp() { return onTerminate_; }
    PropBaseTyped<EnumDrawOrder>& drawOrderProp() { return drawOrder_; }

    // Sets or clears the override, then rebuilds the inputs (which touches, deep).
    void setEmitterId(const boost::optional<boost::optional<boost::uuids::uuid>>& id);
    void setOnTerminate(const boost::optional<bool>& value) { onTerminate_.edit(value); }
    void setDrawOrder(const boost::optional<EnumDrawOrder>& value) { drawOrder_.edit(value); }
    void setMaterialMode(const boost::optional<AttachedMaterialMode>& value) { materialMode_.edit(value); }
    void setSortingMode(const boost::optional<AttachedSortingMode>& value) { sortingMode_.edit(value); }

    // The attached emitter in the block's effect, or null (none named, outside an effect, or
    // the named emitter is gone).
    Emitter* attachedEmitter() const;
    // One input per global parameter of the attached emitter, in its order (none without one).
    std::vector<Connector> attachedInputs() const;
    // Takes the attached inputs as the connectors, then touches (deep).
    void rebuildInputs();
    // The id word of the attached emitter's global parameter i, or 0 when it has none.
    uint32_t attachedGlobalParamId(unsigned int index) const;
    // The name of the attached emitter's first global parameter with the id word, or "".
    std::string attachedGlobalParamName(int32_t key) const;
    // The attached emitter exists, is enabled and still has, for every input, the global
    // parameter at its place.
    bool attachedEmitterEnabled() const;

    // The attachment, after its inputs, then the parameter settings, into both init chains;
    // nothing when the target refuses the block.
    void compileInit(ExportChainBuilder& init, ExportChainBuilder& initBurst) const override;
    // The parameter settings after their inputs, then the update of the attachment.
    void compileUpdate(ExportChainBuilder& update) const override;

    // Leaves the inputs alone: they follow the attached emitter, not the properties.
    void updateConnectors() override;
    // The attached emitter is translated into this effect through the emitters' system ids.
    void syncReflection(const ReflectionSources& sources) override;
    void loadBody(Sl::Loader& loader) override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "param_emitter";
    static constexpr uint32_t BodyRevision = 2;

    static const auto& propList();

    Prop<boost::optional<boost::uuids::uuid>> emitterId_{*this};
    Prop<bool> onTerminate_{*this};
    Prop<EnumDrawOrder> drawOrder_{*this};
    Prop<AttachedMaterialMode> materialMode_{*this};
    Prop<AttachedSortingMode> sortingMode_{*this};
};

template <>
struct StoredEnumCodes<BlockParamEmitter::EnumDrawOrder>
    : EnumCodes<BlockParamEmitter::EnumDrawOrder::BeforeParent, BlockParamEmitter::EnumDrawOrder::AfterParent> {};
// Only the effect reads the attached modes (the material mode, compared with 1): every code is kept.
template <>
struct StoredEnumCodes<BlockParamEmitter::AttachedMaterialMode>
    : EnumCodes<BlockParamEmitter::AttachedMaterialMode{0}, BlockParamEmitter::AttachedMaterialMode{255}> {};
template <>
struct StoredEnumCodes<BlockParamEmitter::AttachedSortingMode>
    : EnumCodes<BlockParamEmitter::AttachedSortingMode{0}, BlockParamEmitter::AttachedSortingMode{255}> {};

} // namespace Plm

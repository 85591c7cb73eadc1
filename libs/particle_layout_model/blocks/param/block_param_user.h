#pragma once

#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/blocks/block_param.h"
#include "particle_layout_model/props/prop.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <string>

namespace Plm {

// A named per-particle value of the artist's choice: its initial value comes from "init" (or the
// block linked to its input), its current value goes out through its output.
class BlockParamUser : public BlockParam {
public:
    static constexpr int32_t InitKey = 0;
    static constexpr int32_t OutputKey = 1;

    BlockParamUser* asParamUser() override { return this; }

    virtual EnumConnectorType valueType() const = 0;
    virtual bool isInitExternal() const = 0;
    // Makes "init" external or internal (rebuilding the connectors), then touches (deep).
    virtual void setInitExternal(bool external) = 0;

    const std::string& name() const { return name_.value(); }
    bool sharedBurst() const { return sharedBurst_.value(); }
    PropBaseTyped<std::string>& nameProp() { return name_; }
    PropBaseTyped<bool>& sharedBurstProp() { return sharedBurst_; }
    // A layout-only change: touches (not deep).
    void setName(const boost::optional<std::string>& name);
    void setSharedBurst(const boost::optional<bool>& shared) { sharedBurst_.edit(shared); }

    // Clears both visiting stacks, compiles the input into the init chain (and, unless the burst
    // shares it, into the init burst chain), then adds the parameter to both.
    void compileInit(ExportChainBuilder& init, ExportChainBuilder& initBurst) const override;
    // The parameter alone, as a root operation.
    void compileUpdate(ExportChainBuilder& update) const override;
    // Readable in the init chains only after the parameter itself.
    void compileForInit(ExportChainBuilder& builder, const Link& link) const override;
    void compileForUpdate(ExportChainBuilder& builder, const Link& link) const override;
    void compileForTerminator(ExportChainBuilder& builder, const Link& link) const override;
    void compileForConstructor(ExportChainBuilder& builder, const Link& link) const override;

protected:
    BlockParamUser();
    explicit BlockParamUser(LoadTag tag);
    explicit BlockParamUser(const BlockParamUser& other);

    // The unnamed user-parameter section.
    void saveUserSection(Sl::Saver& saver) const;
    void loadUserSection(Sl::Loader& loader);
    void syncUserSection(const ReflectionSources& sources);

private:
    // The user-parameter section's properties in stored order.
    static const auto& userPropList();

    SharedProp<std::string> name_{*this};
    SharedProp<bool> sharedBurst_{*this};
};

// A user parameter of value type T ("param_user_float", "_vec2", "_vec3", "_quat").
template <typename T>
class BlockParamUserTyped : public BlockKindExport<BlockParamUserTyped<T>, BlockParamUser> {
    using Kind = BlockKindExport<BlockParamUserTyped<T>, BlockParamUser>;

public:
    using LoadTag = Block::LoadTag;

    // "init" zero (identity for quat), external; its connectors built.
    BlockParamUserTyped();
    explicit BlockParamUserTyped(LoadTag tag);
    explicit BlockParamUserTyped(const BlockParamUserTyped& other);

    static std::unique_ptr<BlockParamUserTyped> create();
    static const utils::HashedString& staticFactoryName();

    EnumConnectorType valueType() const override;
    bool isInitExternal() const override { return init_.isExternal(); }
    void setInitExternal(bool external) override;

    const T& init() const { return init_.value(); }
    PropBaseTyped<T>& initProp() { return init_; }
    const PropBaseTyped<T>& initProp() const { return init_; }
    void setInit(const boost::optional<T>& value) { init_.edit(value); }
    // The revision of the stored kind section; only on a loaded block.
    const boost::optional<int32_t>& storedRevision() const { return storedRevision_; }

    // Input key 0 while "init" is external, then output key 1.
    void updateConnectors() override;
    const utils::HashedString& factoryName() const override { return staticFactoryName(); }
    void syncReflection(const ReflectionSources& sources) override;
    std::unique_ptr<Block> clone() const override;
    void saveBody(Sl::Saver& saver) const override;
    void loadBody(Sl::Loader& loader) override;

protected:
    // The kind section under the block's own factory name, holding "init".
    void saveInitSection(Sl::Saver& saver) const;
    void loadInitSection(Sl::Loader& loader);

private:
    Prop<T> init_{*this};
    boost::optional<int32_t> storedRevision_;
};

extern template class BlockParamUserTyped<float>;
extern template class BlockParamUserTyped<glm::vec2>;
extern template class BlockParamUserTyped<glm::vec3>;
extern template class BlockParamUserTyped<glm::quat>;

} // namespace Plm

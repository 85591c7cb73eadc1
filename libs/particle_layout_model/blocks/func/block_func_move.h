#pragma once

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/enum_connector_type.h"
#include "particle_layout_model/props/prop.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <memory>

namespace Plm {

// Moves its input at "speed" per second ("func_move"): input + speed * frame time step, for a
// float, vec2 or vec3 value chosen by "type".
class BlockFuncMove final : public BlockKindExport<BlockFuncMove, BlockFunc> {
public:
    static constexpr int32_t InputKey = 0;
    static constexpr int32_t SpeedKey = 1;
    static constexpr int32_t OutputKey = 2;

    // Type Float, Vec2 or Vec3 (others are taken as Vec3); zero speed; connectors built.
    explicit BlockFuncMove(EnumConnectorType type);
    explicit BlockFuncMove(LoadTag tag);
    explicit BlockFuncMove(const BlockFuncMove& other);

    static std::unique_ptr<BlockFuncMove> create(EnumConnectorType type);
    static const utils::HashedString& staticFactoryName();

    EnumConnectorType type() const { return type_.value(); }
    PropBaseTyped<EnumConnectorType>& typeProp() { return type_; }
    bool isSpeedExternal() const { return speed_->isExternal(); }
    PropBase& speedPropBase() { return *speed_; }
    // The speed property when it holds values of T, else null.
    template <typename T>
    PropBaseTyped<T>* speedProp()
    {
        return dynamic_cast<PropBaseTyped<T>*>(speed_.get());
    }
    template <typename T>
    const PropBaseTyped<T>* speedProp() const
    {
        return dynamic_cast<const PropBaseTyped<T>*>(speed_.get());
    }
    // Each is ignored unless the block's type matches the value type.
    void setSpeed(const boost::optional<float>& value);
    void setSpeed(const boost::optional<glm::vec2>& value);
    void setSpeed(const boost::optional<glm::vec3>& value);
    // Nothing when the flag is unchanged; else the connectors are rebuilt and the block touched.
    void setSpeedExternal(bool external);

    // The input key 0, input "speed" (1) while external, then the output key 2, all of the type.
    void updateConnectors() override;
    const utils::HashedString& factoryName() const override { return staticFactoryName(); }
    // The type follows the sources; the speed merges from the sources of the merged type only.
    void syncReflection(const ReflectionSources& sources) override;
    std::unique_ptr<Block> clone() const override;
    void saveBody(Sl::Saver& saver) const override;
    // Refuses a type other than float, vec2 and vec3 as corrupted data.
    void loadBody(Sl::Loader& loader) override;

private:
    template <typename T>
    void editSpeed(const boost::optional<T>& value);
    // A new speed property of the type: zero when withValue, else without a value.
    void replaceSpeed(EnumConnectorType type, bool withValue);

    SharedProp<EnumConnectorType> type_{*this};
    std::unique_ptr<PropBase> speed_;
};

} // namespace Plm

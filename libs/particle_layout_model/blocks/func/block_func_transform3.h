#pragma once

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"
#include "particle_layout_model/props/prop_changer.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace Plm {

// A chain of steps over a 3D frame that starts at a position and a rotation ("func_transform3"):
// a shift moves the position by a vector in the current rotated frame, a rotation composes onto
// the current rotation. Outputs the final position and rotation; each step's value can be an
// input while the step is of its type.
class BlockFuncTransform3 final : public BlockKind<BlockFuncTransform3, BlockFunc> {
public:
    enum class EnumOperType : uint32_t { Shift = 0, Rotation = 1 };

    // One step: its type (any value but 0 is a rotation), shift and rotation, registered with the
    // block.
    struct Oper {
        // Without values, for loading.
        explicit Oper(PropsOwner& owner);
        // The values of a new step.
        Oper(PropsOwner& owner, EnumOperType type);
        Oper(PropsOwner& owner, const Oper& other);

        bool isShift() const { return type.value() == EnumOperType::Shift; }

        SharedProp<EnumOperType> type;
        Prop<glm::vec3> shift;
        Prop<glm::quat> rotation;
    };

    static constexpr int32_t StartPosKey = 0;
    static constexpr int32_t StartRotKey = 1;
    static constexpr int32_t PositionKey = 2;
    static constexpr int32_t RotationKey = 3;
    static constexpr int32_t FirstOperKey = 10;
    // The operations of the block in a chain: the stores of the start values, and step i.
    static constexpr unsigned int PositionStoreOperation = 0;
    static constexpr unsigned int RotationStoreOperation = 1;
    static constexpr unsigned int FirstStepOperation = 10;
    // The output of step i, referred to by the later steps of the block.
    static constexpr int32_t FirstStepOutputKey = 100;

    // Start (0, 0, 0) and identity, one rotation step; connectors built.
    BlockFuncTransform3();
    using BlockKind::BlockKind;
    explicit BlockFuncTransform3(const BlockFuncTransform3& other);

    glm::vec3 startPos() const { return startPos_.value(); }
    glm::quat startRot() const { return startRot_.value(); }
    unsigned int numOpers() const { return static_cast<unsigned int>(opers_.size()); }
    // Index below numOpers(); not checked.
    EnumOperType operType(unsigned int i) const { return opers_[i]->type.value(); }
    glm::vec3 operShift(unsigned int i) const { return opers_[i]->shift.value(); }
    glm::quat operRotation(unsigned int i) const { return opers_[i]->rotation.value(); }
    bool isShiftOper(unsigned int i) const { return opers_[i]->isShift(); }
    bool isStartPosExternal() const { return startPos_.isExternal(); }
    bool isStartRotExternal() const { return startRot_.isExternal(); }
    bool isOperShiftExternal(unsigned int i) const { return opers_[i]->shift.isExternal(); }
    bool isOperRotationExternal(unsigned int i) const { return opers_[i]->rotation.isExternal(); }

    // Whether some step is a shift (a rotation); whether no step after i is a shift (a rotation).
    bool hasShiftOper() const;
    bool hasRotationOper() const;
    bool isLastShiftOper(unsigned int i) const;
    bool isLastRotationOper(unsigned int i) const;

    PropBaseTyped<glm::vec3>& startPosProp() { return startPos_; }
    PropBaseTyped<glm::quat>& startRotProp() { return startRot_; }
    const PropBaseTyped<glm::vec3>& startPosProp() const { return startPos_; }
    const PropBaseTyped<glm::quat>& startRotProp() const { return startRot_; }
    PropBaseTyped<unsigned int>& numOpersProp() { return numOpers_; }
    PropBaseTyped<EnumOperType>& operTypeProp(unsigned int i) { return opers_[i]->type; }
    PropBaseTyped<glm::vec3>& operShiftProp(unsigned int i) { return opers_[i]->shift; }
    PropBaseTyped<glm::quat>& operRotationProp(unsigned int i) { return opers_[i]->rotation; }
    const PropBaseTyped<glm::vec3>& operShiftProp(unsigned int i) const { return opers_[i]->shift; }
    const PropBaseTyped<glm::quat>& operRotationProp(unsigned int i) const { return opers_[i]->rotation; }

    // Each sets the override, or clears it for none; then touches (deep).
    void setStartPos(const boost::optional<glm::vec3>& value) { startPos_.edit(value); }
    void setStartRot(const boost::optional<glm::quat>& value) { startRot_.edit(value); }
    void setOperShift(unsigned int i, const boost::optional<glm::vec3>& value) { opers_[i]->shift.edit(value); }
    void setOperRotation(unsigned int i, const boost::optional<glm::quat>& value) { opers_[i]->rotation.edit(value); }
    // The list follows the new effective count: removed steps are deleted from the end, new ones
    // alternate from the type opposite to the last step's (a rotation first after a shift or on
    // an empty list); connectors rebuilt; touches (deep).
    void setNumOpers(const boost::optional<unsigned int>& value);
    // Connectors rebuilt; touches (deep).
    void setOperType(unsigned int i, const boost::optional<EnumOperType>& value);
    // The property's external flag (connectors rebuilt, touched), then a touch (deep).
    void setStartRotExternal(bool external);
    void setOperShiftExternal(unsigned int i, bool external);

    // Changers of step i's properties through the setters above; the caller owns them.
    std::unique_ptr<PropChanger<EnumOperType>> operTypeChanger(unsigned int i);
    std::unique_ptr<PropChanger<glm::vec3>> operShiftChanger(unsigned int i);
    std::unique_ptr<PropChanger<glm::quat>> operRotationChanger(unsigned int i);

    // Outputs first (vec3 2, quat 3), then the external start position (vec3 0) and rotation
    // (quat 1), then step i's value (10 + i) while external and of the step's type.
    void updateConnectors() override;
    // Start values and count from the sources; then step j from the sources that have a step j.
    void syncReflection(const ReflectionSources& sources) override;
    void saveBody(Sl::Saver& saver) const override;
    // As many steps as the stored count says, read one at a time.
    void loadBody(Sl::Loader& loader) override;

private:
    // One operation per step (10 + i), preceded by the position store (0) when no step is a
    // shift and the rotation store (1) when none is a rotation.
    void addOperations(ExportChainBuilder& builder) const override;

    friend BlockKind;
    static constexpr const char* KindName = "func_transform3";

    static const auto& propList();
    void resizeOpers(unsigned int count);

    Prop<glm::vec3> startPos_{*this};
    Prop<glm::quat> startRot_{*this};
    SharedProp<unsigned int> numOpers_{*this};
    std::vector<std::unique_ptr<Oper>> opers_;
};

// Every code but 0 is a rotation.
template <>
struct StoredEnumCodes<BlockFuncTransform3::EnumOperType>
    : EnumCodes<BlockFuncTransform3::EnumOperType::Shift, BlockFuncTransform3::EnumOperType::Rotation, true> {};

} // namespace Plm

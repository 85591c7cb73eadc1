#pragma once

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <vector>

namespace Plm {

// Moves a point by constant forces and by a drag towards the sum of the winds
// ("func_force_move2", "func_force_move3"). Position and velocity come in, the moved position
// and the new velocity go out.
template <typename T>
class BlockFuncForceMove final : public BlockKindExport<BlockFuncForceMove<T>, BlockFunc> {
    using Kind = BlockKindExport<BlockFuncForceMove<T>, BlockFunc>;

public:
    using LoadTag = Block::LoadTag;

    static constexpr int32_t PositionKey = 0;
    static constexpr int32_t VelocityKey = 1;
    static constexpr int32_t MovedPositionKey = 2;
    static constexpr int32_t NewVelocityKey = 3;
    static constexpr int32_t DragKey = 4;
    static constexpr int32_t FirstForceKey = 256;
    static constexpr int32_t FirstVelKey = 512;
    // The most forces and the most winds; the exported record stores each count in one byte.
    static constexpr unsigned int MaxCount = 255;

    // One zero force, no wind, no drag; connectors built.
    BlockFuncForceMove();
    explicit BlockFuncForceMove(LoadTag tag);
    explicit BlockFuncForceMove(const BlockFuncForceMove& other);

    static std::unique_ptr<BlockFuncForceMove> create();
    static const utils::HashedString& staticFactoryName();

    unsigned int numForces() const { return static_cast<unsigned int>(forces_.size()); }
    unsigned int numVels() const { return static_cast<unsigned int>(vels_.size()); }
    const T& force(unsigned int index) const { return forces_[index]->value(); }
    const T& vel(unsigned int index) const { return vels_[index]->value(); }
    float drag() const { return drag_.value(); }
    PropBaseTyped<unsigned int>& numForcesProp() { return numForces_; }
    PropBaseTyped<unsigned int>& numVelsProp() { return numVels_; }
    PropBaseTyped<T>& forceProp(unsigned int index) { return *forces_[index]; }
    PropBaseTyped<T>& velProp(unsigned int index) { return *vels_[index]; }
    PropBaseTyped<float>& dragProp() { return drag_; }
    const PropBaseTyped<T>& forceProp(unsigned int index) const { return *forces_[index]; }
    const PropBaseTyped<T>& velProp(unsigned int index) const { return *vels_[index]; }
    const PropBaseTyped<float>& dragProp() const { return drag_; }

    void setDrag(const boost::optional<float>& value) { drag_.edit(value); }
    // Ignored for an index outside the list.
    void setForce(unsigned int index, const boost::optional<T>& value);
    void setVel(unsigned int index, const boost::optional<T>& value);
    // Counts above MaxCount are taken as MaxCount. The list follows the new effective count
    // (new entries zero, internal); connectors rebuilt; touches (deep).
    void setNumForces(const boost::optional<unsigned int>& count);
    void setNumVels(const boost::optional<unsigned int>& count);

    // Position, velocity in; moved position, new velocity out; then the external drag, forces
    // (256 + i) and winds (512 + i).
    void updateConnectors() override;
    const utils::HashedString& factoryName() const override { return staticFactoryName(); }
    // Counts follow the sources; entry i is merged from the sources that have one.
    void syncReflection(const ReflectionSources& sources) override;
    std::unique_ptr<Block> clone() const override;
    void saveBody(Sl::Saver& saver) const override;
    // Refuses counts above MaxCount as corrupted data.
    void loadBody(Sl::Loader& loader) override;

private:
    using Entries = std::vector<std::unique_ptr<Prop<T>>>;

    void resize(Entries& entries, unsigned int count);
    void mergeEntries(Entries& entries, const ReflectionSources& sources, Entries BlockFuncForceMove::*member);
    void loadEntries(Entries& entries, const PropBaseTyped<unsigned int>& count, Sl::Loader& loader);

    SharedProp<unsigned int> numForces_{*this};
    Entries forces_;
    SharedProp<unsigned int> numVels_{*this};
    Entries vels_;
    Prop<float> drag_{*this};
};

extern template class BlockFuncForceMove<glm::vec2>;
extern template class BlockFuncForceMove<glm::vec3>;

} // namespace Plm

/*
 * Holds the state of the change part that sums the owner's angle with a value of its own. The part
 * is filled in one of three ways: built with new blocks, read from a loader, or created empty and
 * then synced from a counterpart.
 */
#pragma once

#include "particle_layout_model/guide/sections/rotation_controlled_base.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <memory>

namespace Plm {
class BlockFuncExpression;
} // namespace Plm

namespace Plm::Eg {

class MultiValue;
class ValueFactory;

// A value added to the starting angle by a "func_expression" block "a + b".
class RotationChangeGraph final : public RotationControlledBase {
public:
    RotationChangeGraph(EmitterGuide& guide, RotationControlled& owner);
    // No value and no blocks, not valid.
    RotationChangeGraph(EmitterGuide& guide, RotationControlled& owner, SyncTag);
    RotationChangeGraph(EmitterGuide& guide, RotationControlled& owner, RestoreTag);
    // Reads the stored state and keeps the stored expression id.
    RotationChangeGraph(EmitterGuide& guide, RotationControlled& owner, Sl::Loader& loader);
    ~RotationChangeGraph() override;

    // Null in a part made with SyncTag until it is loaded or synced.
    MultiValue* value() const { return value_.get(); }
    const boost::uuids::uuid& exprBlockId() const { return exprBlockId_; }

    void loadAndRebuild(Sl::Loader& loader) override;
    // Keeps the present settings and makes new blocks for them; the owner calls it after loading
    // this part as a piece of its own body.
    void rebuildBlocks() override;
    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    // The expression's output while valid.
    boost::optional<ConnectorRef> outputConnector() const override;
    void save(Sl::Saver& saver) const override;
    void syncReflection(const Base& source) override;
    void forEachPart(const PartVisitor& visit) const override;
    void clearBlockIds() override;
    std::unique_ptr<RotationControlledBase> createEmpty(EmitterGuide& guide, RotationControlled& owner) const override;

private:
    void createBlocks();
    void loadBody(Sl::Loader& loader);
    BlockFuncExpression* exprBlock() const;

    // Not owned: the owner holds this part and must outlive it, as its angle is asked for on each
    // read and write.
    RotationControlled* owner_;
    bool valid_ = false;
    // Declared before value_ so that it is destroyed after the value made from it.
    std::unique_ptr<ValueFactory> factory_;
    std::unique_ptr<MultiValue> value_;
    boost::uuids::uuid exprBlockId_{};
};

} // namespace Plm::Eg

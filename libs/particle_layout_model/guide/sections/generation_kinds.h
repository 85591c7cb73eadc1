#pragma once

#include "particle_layout_model/guide/core/base.h"

#include <boost/uuid/uuid.hpp>

#include <memory>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm {

class BlockGenApproxDistance;
class BlockGenApproxManual;
class BlockGenApproxRate;
class BlockGenDistance;
class BlockGenEvenPeriodic;
class BlockGenPeriodic;

namespace Eg {

class MultiValue;
class ValueFactory;

// A generation kind: one generator block of its own block kind and one parameter that drives a
// property of that block (written into it as a fixed value, else fed through the block's input 0).
class GenerationBase : public Base {
public:
    // An object of the same kind made with SyncTag for the guide; syncReflection fills it.
    virtual std::unique_ptr<GenerationBase> createEmpty(EmitterGuide& guide) const = 0;
    virtual const boost::uuids::uuid& generatorBlockId() const = 0;
    // Reads a cached body and builds fresh blocks for it (a new generator block with the kind's
    // first values, then the parameter's blocks).
    virtual void loadAndRebuild(Sl::Loader& loader) = 0;
    virtual MultiValue& value() const = 0;

protected:
    using Base::Base;
};

// The shared work of the six kinds; Kind names the block class and gives the kind's numbers.
template <typename Kind, typename BlockT>
class GenerationKind : public GenerationBase {
public:
    using BlockType = BlockT;

    ~GenerationKind() override;

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override;
    void save(Sl::Saver& saver) const override;
    void syncReflection(const Base& source) override;
    void forEachPart(const PartVisitor& visit) const override;
    void clearBlockIds() override;

    std::unique_ptr<GenerationBase> createEmpty(EmitterGuide& guide) const override;
    const boost::uuids::uuid& generatorBlockId() const override { return blockId_; }
    void loadAndRebuild(Sl::Loader& loader) override;
    MultiValue& value() const override { return *value_; }
    bool hasValue() const { return value_ != nullptr; }

    // A new kind: its generator block and a one-element fixed parameter that writes into it.
    explicit GenerationKind(EmitterGuide& guide);
    // No block, no parameter, not valid.
    GenerationKind(EmitterGuide& guide, SyncTag);
    GenerationKind(EmitterGuide& guide, RestoreTag);
    GenerationKind(EmitterGuide& guide, Sl::Loader& loader);

private:
    void initFactory();
    void loadBody(Sl::Loader& loader);
    void createGeneratorBlock();

    bool valid_ = false;
    boost::uuids::uuid blockId_{};
    std::unique_ptr<ValueFactory> factory_;
    std::unique_ptr<MultiValue> value_;
};

// Particles per second ("gen_periodic", "fixed_rate").
class GenerationPeriodic final : public GenerationKind<GenerationPeriodic, BlockGenPeriodic> {
public:
    using GenerationKind::GenerationKind;
};

// One particle per distance the emitter travels ("gen_distance", "distance").
class GenerationDistance final : public GenerationKind<GenerationDistance, BlockGenDistance> {
public:
    using GenerationKind::GenerationKind;
};

// Approximate rate, in percent of the capacity ("gen_approx_rate", "fixed_rate").
class GenerationApproxRate final : public GenerationKind<GenerationApproxRate, BlockGenApproxRate> {
public:
    using GenerationKind::GenerationKind;
};

// The distance that stands for the whole capacity ("gen_approx_distance", "distance").
class GenerationApproxDistance final : public GenerationKind<GenerationApproxDistance, BlockGenApproxDistance> {
public:
    using GenerationKind::GenerationKind;
};

// Rate in percent of the capacity, evenly spread ("gen_even_periodic", "fixed_rate").
class GenerationEvenPeriodic final : public GenerationKind<GenerationEvenPeriodic, BlockGenEvenPeriodic> {
public:
    using GenerationKind::GenerationKind;
};

// Shots drawn by hand; the parameter is the start time ("gen_approx_manual", "startTime").
class GenerationApproxManual final : public GenerationKind<GenerationApproxManual, BlockGenApproxManual> {
public:
    using GenerationKind::GenerationKind;
};

} // namespace Eg
} // namespace Plm

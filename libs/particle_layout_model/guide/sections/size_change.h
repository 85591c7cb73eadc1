#pragma once

#include "particle_layout_model/guide/values/base_dimensions.h"

#include <boost/uuid/uuid.hpp>

#include <memory>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm::Eg {

class MultiValue;
class Size;
class ValueFactory;

// How the size section changes the starting size over a particle's life; its count follows the
// section's (1 quad, 2 rect).
class SizeChangeBase : public BaseDimensions {
public:
    // An object of the same class made with SyncTag for the guide and size section.
    virtual std::unique_ptr<SizeChangeBase> createEmpty(EmitterGuide& guide, Size& size) const = 0;
    // Reads a body its save wrote (count group, then body) into an object made with RestoreTag
    // and makes its blocks anew.
    virtual void loadAndRebuild(Sl::Loader& loader) = 0;

protected:
    SizeChangeBase(EmitterGuide& guide, uint8_t n);
    SizeChangeBase(EmitterGuide& guide, Sl::Loader& loader);
    // Count 1.
    explicit SizeChangeBase(EmitterGuide& guide);

    // Reads the count group a save wrote and takes the count.
    void loadDimensions(Sl::Loader& loader);
};

// Change 0, "None": the size is constant; no blocks, the section's output passes through.
class ChangeNone final : public SizeChangeBase {
public:
    ChangeNone(EmitterGuide& guide, Size& size, uint8_t n);
    ChangeNone(EmitterGuide& guide, Size& size, Sl::Loader& loader);
    // Count 1.
    ChangeNone(EmitterGuide& guide, Size& size, SyncTag);
    ChangeNone(EmitterGuide& guide, Size& size, RestoreTag);

    bool isValid() const override { return true; }
    void readFromEmitter() override {}
    void writeToEmitter() override {}
    void removeBlocks() override {}
    // The size section's output.
    boost::optional<ConnectorRef> outputConnector() const override;
    void reshape(uint8_t /*n*/) override {}
    void saveBody(Sl::Saver& /*saver*/) const override {}
    std::unique_ptr<SizeChangeBase> createEmpty(EmitterGuide& guide, Size& size) const override;
    void loadAndRebuild(Sl::Loader& loader) override;

private:
    Size* size_;
};

// Change 1, "Multiplier": the starting size times the "Size mult." value (by default a curve over
// the particle's life from 1 to 0) in an "a * b" expression block, whose output is the result.
class SizeChangeGraph final : public SizeChangeBase {
public:
    static constexpr int32_t OutputKey = 0;
    static constexpr int32_t SizeInputKey = 1;
    static constexpr int32_t MultiplierInputKey = 2;

    // The multiplier of n components with its blocks and a new product block.
    SizeChangeGraph(EmitterGuide& guide, Size& size, uint8_t n);
    SizeChangeGraph(EmitterGuide& guide, Size& size, Sl::Loader& loader);
    // Count 1, valid, no multiplier and no block.
    SizeChangeGraph(EmitterGuide& guide, Size& size, SyncTag);
    SizeChangeGraph(EmitterGuide& guide, Size& size, RestoreTag);
    ~SizeChangeGraph() override;

    static std::unique_ptr<ValueFactory> createFactory(EmitterGuide& guide);

    const boost::uuids::uuid& productBlockId() const { return productBlockId_; }
    // Null only in an object made with a tag before it is filled.
    MultiValue* multiplier() const { return multiplier_.get(); }

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    // The product block's output while valid and the block is an expression block.
    boost::optional<ConnectorRef> outputConnector() const override;
    void syncReflection(const Base& source) override;
    void forEachPart(const PartVisitor& visit) const override;
    void clearBlockIds() override;
    // The multiplier takes n components; the product block is made anew for the count.
    void reshape(uint8_t n) override;
    void saveBody(Sl::Saver& saver) const override;
    std::unique_ptr<SizeChangeBase> createEmpty(EmitterGuide& guide, Size& size) const override;
    void loadAndRebuild(Sl::Loader& loader) override;

private:
    void loadBody(Sl::Loader& loader);
    // A new "a * b" block of float (count 1) or vec2 inputs; its id becomes productBlockId.
    void createProductBlock(uint8_t n);

    Size* size_;
    bool valid_ = true;
    boost::uuids::uuid productBlockId_{};
    std::unique_ptr<ValueFactory> factory_;
    std::unique_ptr<MultiValue> multiplier_;
};

} // namespace Plm::Eg

#pragma once

#include "particle_layout_model/guide/core/base.h"
#include "particle_layout_model/guide/core/kind_cache.h"

#include <cstdint>
#include <memory>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm::Eg {

class MultiValue;
class SizeChangeBase;
class ValueFactory;

// The particles' size: a starting size value and a change applied over it, the result linked into
// the guide's quads constructor block: its float "size" (input 3) for a square quad, its vec2 size
// (input 8) for a rectangle. The change kinds switched away from are kept in a kind cache.
class Size final : public ReflectableBase {
public:
    static constexpr int32_t Quad = 0;
    static constexpr int32_t Rect = 1;
    static constexpr int32_t ChangeNoneType = 0;
    static constexpr int32_t MultiplierType = 1;

    // A fixed square size of 30 without change; the quads block takes square sizes through its
    // inputs.
    explicit Size(EmitterGuide& guide);
    // No value and no change, not valid.
    Size(EmitterGuide& guide, SyncTag);
    Size(EmitterGuide& guide, Sl::Loader& loader);
    ~Size() override;

    // The factory of the starting size values ("Size").
    static std::unique_ptr<ValueFactory> createFactory(EmitterGuide& guide);

    // 0 quad (one component), any other type a rectangle (two components).
    int32_t sizeType() const { return sizeType_; }
    // Value and change take the type's count; false for the current type. Acts on an invalid
    // section too.
    bool setSizeType(int32_t type);
    // 1 multiplier, any other type none.
    int32_t changeType() const { return changeType_; }
    // Caches the current change, removes its blocks and restores the new type's cached change or
    // makes a new one; false for the current type.
    bool setChangeType(int32_t type);
    // Null only in a section made by createEmpty before its syncReflection.
    MultiValue* value() const { return value_.get(); }
    SizeChangeBase* changePart() const { return changePart_.get(); }
    const KindCache& changeCache() const { return changeCache_; }
    bool collapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed) { collapsed_ = collapsed; }
    // The component count of the size type.
    uint8_t dimensionsForType() const { return sizeType_ != Quad ? 2 : 1; }

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    // The starting size value's output (not the change's result).
    boost::optional<ConnectorRef> outputConnector() const override;
    void save(Sl::Saver& saver) const override;
    // Takes the source's flags, value, change and cache; the collapsed state stays.
    void syncReflection(const Base& source) override;
    void forEachPart(const PartVisitor& visit) const override;
    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override;

private:
    // The change objects of a change type: a new one, one rebuilt from a cached body and one read
    // back.
    std::unique_ptr<SizeChangeBase> createChange(int32_t type);
    std::unique_ptr<SizeChangeBase> restoreChange(int32_t type, Sl::Loader& loader);
    std::unique_ptr<SizeChangeBase> loadChange(int32_t type, Sl::Loader& loader);
    // The quads block's size input for the size type.
    int32_t quadsSizeKey() const;

    bool valid_ = false;
    int32_t sizeType_ = Quad;
    std::unique_ptr<ValueFactory> factory_;
    std::unique_ptr<MultiValue> value_;
    int32_t changeType_ = ChangeNoneType;
    std::unique_ptr<SizeChangeBase> changePart_;
    bool collapsed_ = false;
    KindCache changeCache_;
};

} // namespace Plm::Eg

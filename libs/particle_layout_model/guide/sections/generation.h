#pragma once

#include "particle_layout_model/guide/core/base.h"
#include "particle_layout_model/guide/core/kind_cache.h"

#include <cstdint>
#include <memory>

namespace Sl {
class Loader;
class Saver;
} // namespace Sl

namespace Plm::Eg {

class GenerationBase;

// How the emitter emits particles: one generation kind, chosen by a type number, that owns the
// generator block and its parameter. The kinds switched away from are kept in a kind cache, so
// that switching back restores their settings with fresh blocks.
class Generation final : public Base {
public:
    // Type numbers; any other number makes a periodic kind but is kept as it is.
    static constexpr int32_t Periodic = 0;
    static constexpr int32_t Distance = 1;
    static constexpr int32_t ApproxRate = 10;
    static constexpr int32_t ApproxDistance = 11;
    static constexpr int32_t EvenPeriodic = 12;
    static constexpr int32_t ApproxManual = 13;

    // The periodic kind with its generator block.
    explicit Generation(EmitterGuide& guide);
    // No kind, not valid.
    Generation(EmitterGuide& guide, SyncTag);
    Generation(EmitterGuide& guide, Sl::Loader& loader);
    ~Generation() override;

    int32_t type() const { return type_; }
    GenerationBase* current() const { return current_.get(); }
    const KindCache& kindCache() const { return kindCache_; }
    bool collapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed) { collapsed_ = collapsed; }

    // Switches the kind, also while the section is not valid; false for the current type.
    bool setType(int32_t type);

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override;
    void save(Sl::Saver& saver) const override;
    void syncReflection(const Base& source) override;
    void forEachPart(const PartVisitor& visit) const override;

    // The kind objects of a type number (periodic for numbers outside the table): a new one, one
    // rebuilt from a cached body and one read back.
    static std::unique_ptr<GenerationBase> createKind(EmitterGuide& guide, int32_t type);
    static std::unique_ptr<GenerationBase> restoreKind(EmitterGuide& guide, int32_t type, Sl::Loader& loader);
    static std::unique_ptr<GenerationBase> loadKind(EmitterGuide& guide, int32_t type, Sl::Loader& loader);

private:
    bool valid_ = false;
    int32_t type_ = Periodic;
    std::unique_ptr<GenerationBase> current_;
    bool collapsed_ = false;
    KindCache kindCache_;
};

} // namespace Plm::Eg

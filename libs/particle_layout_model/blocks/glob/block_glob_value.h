#pragma once

#include "particle_layout_model/blocks/block_glob.h"
#include "particle_layout_model/blocks/block_kind.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

#include <memory>

namespace Plm {

// The shared shape of the global value kinds: one output of the given value type with key 0, no
// inputs, no properties and an empty body group named by the factory name. Derived supplies
// staticFactoryName.
template <typename Derived, EnumConnectorType OutputType>
class BlockGlobValue : public BlockKindExport<Derived, BlockGlob> {
public:
    using LoadTag = Block::LoadTag;

    static constexpr int32_t OutputKey = 0;

    // A new block with fresh identifiers and its output.
    static std::unique_ptr<Derived> create()
    {
        std::unique_ptr<Derived> block(new Derived());
        block->updateConnectors();
        return block;
    }

    void updateConnectors() override { this->setConnectors({outputConnector(OutputType, OutputKey)}); }

    const utils::HashedString& factoryName() const override { return Derived::staticFactoryName(); }

    // Nothing to merge.
    void syncReflection(const ReflectionSources& /*sources*/) override {}

    // Fresh identifiers and no connectors until attached; the kind holds nothing to copy.
    std::unique_ptr<Block> clone() const override { return std::unique_ptr<Block>(new Derived()); }

    void saveBody(Sl::Saver& saver) const override
    {
        Sl::SaverGroup group(Derived::staticFactoryName().text().c_str(), saver, 0);
    }

    void loadBody(Sl::Loader& loader) override { Sl::LoaderGroup group(loader, 0); }

protected:
    BlockGlobValue() = default;
    explicit BlockGlobValue(LoadTag tag)
        : BlockKindExport<Derived, BlockGlob>(tag)
    {
    }
};

} // namespace Plm

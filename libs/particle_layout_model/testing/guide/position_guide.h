#pragma once

// An emitter with a new guide, and the look-ups the tests of the position sections and values
// share.

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/position_start.h"

#include "utils/hash/hashed_string.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace Plm {

// For the messages of failed expectations.
inline std::ostream& operator<<(std::ostream& out, const ConnectorRef& ref)
{
    return out << ref.blockId << " dir " << ref.connector.dir << " type " << static_cast<int>(ref.connector.type)
               << " key " << ref.connector.index;
}

} // namespace Plm

namespace PlmGuideTest {

struct PositionGuide : testing::Test {
    Plm::Emitter emitter{"emitter"};
    std::unique_ptr<Plm::EmitterGuide> guide = std::make_unique<Plm::EmitterGuide>(emitter);

    Plm::Eg::PositionStart& positionStart() const { return *guide->positionStart(); }
    Plm::Eg::PositionChange& positionChange() const { return *guide->positionChange(); }

    // The emitter's blocks of the kind, in "all_blocks" order.
    std::vector<Plm::Block*> blocksNamed(const std::string& factoryName) const
    {
        std::vector<Plm::Block*> found;
        for (Plm::Block& block : emitter.allBlocks()) {
            if (block.factoryName().text() == factoryName) {
                found.push_back(&block);
            }
        }
        return found;
    }
    size_t count(const std::string& factoryName) const { return blocksNamed(factoryName).size(); }
    uint32_t numBlocks() const { return emitter.allBlocks().size(); }
    bool has(const boost::uuids::uuid& id) const { return emitter.findBlock(id) != nullptr; }

    template <typename T>
    T* block(const boost::uuids::uuid& id) const
    {
        return dynamic_cast<T*>(const_cast<Plm::Emitter&>(emitter).findBlock(id));
    }

    // The emitter tells its guide about a change made outside it.
    void reread() { guide->onEmitterChanged(); }
    // A batch without changes: the guide writes itself into the emitter.
    void writeBack() { (void)guide->lockUpdates(); }

    // Whether the output is linked into the input key of the block.
    bool linked(const Plm::ConnectorRef& output, const Plm::Block& input, int32_t key) const
    {
        return emitter.findLinkIndexByEnds(output, input, key).has_value();
    }
    bool linked(const Plm::Block& output, int32_t outputKey, const Plm::Block& input, int32_t inputKey) const
    {
        return emitter.findLinkIndexBetween(output, outputKey, input, inputKey).has_value();
    }
};

} // namespace PlmGuideTest

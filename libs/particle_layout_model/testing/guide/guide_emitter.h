#pragma once

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/guide/core/emitter_guide.h"

#include "utils/hash/hashed_string.h"

#include <boost/uuid/uuid.hpp>

#include <memory>
#include <string>
#include <vector>

namespace PlmTest {

// An emitter with an emitter guide: a new guide with its default sections, or one made with
// SyncTag whose parts a test builds itself.
struct GuideEmitter {
    GuideEmitter()
        : guide(std::make_shared<Plm::EmitterGuide>(emitter))
    {
        emitter.setGuide(guide);
    }
    explicit GuideEmitter(Plm::Eg::SyncTag)
        : guide(std::make_shared<Plm::EmitterGuide>(emitter, Plm::Eg::SyncTag{}))
    {
        emitter.setGuide(guide);
    }

    // The blocks of the class, in "all_blocks" order.
    template <typename T>
    std::vector<T*> blocksOf()
    {
        std::vector<T*> result;
        for (const boost::uuids::uuid& id : emitter.allBlocks().ids()) {
            if (auto* block = dynamic_cast<T*>(emitter.findBlock(id))) {
                result.push_back(block);
            }
        }
        return result;
    }
    template <typename T>
    T* blockOf(const boost::uuids::uuid& id)
    {
        return dynamic_cast<T*>(emitter.findBlock(id));
    }
    // The number of blocks with the factory name.
    size_t countOf(const std::string& factoryName)
    {
        size_t count = 0;
        for (const boost::uuids::uuid& id : emitter.allBlocks().ids()) {
            if (emitter.findBlock(id)->factoryName().text() == factoryName) {
                ++count;
            }
        }
        return count;
    }
    bool linked(const Plm::ConnectorRef& output, const Plm::Block& input, int32_t inputKey) const
    {
        return emitter.findLinkIndexByEnds(output, input, inputKey).has_value();
    }

    // Declared first: the guide goes before the emitter's blocks.
    Plm::Emitter emitter{"e"};
    std::shared_ptr<Plm::EmitterGuide> guide;
};

} // namespace PlmTest

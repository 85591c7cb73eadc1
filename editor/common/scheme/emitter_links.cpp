// The scheme's links: connectors and labels, link and reflection-link items, export results.
#include "common/scheme/emitter.h"

#include "common/scheme/block.h"
#include "common/scheme/block_link.h"
#include "common/scheme/block_reflection_link.h"
#include "common/scheme/item_map.h"
#include "common/scheme/link_index.h"
#include "common/scheme/temp_block_link.h"

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"

#include <algorithm>
#include <set>

namespace Ple {

// Runs in passes over the whole scene: connectors of every block first, then labels, then both
// kinds of link items, so that no later pass works with a connector that has yet to be laid out.
// When the emitter cannot be reached, the items stay as they are.
void Emitter::refreshLinks()
{
    const Plm::Emitter* emitter = plmEmitter();
    if (!emitter) {
        return;
    }
    // Held to the end of the function so that linkIndex() stays set during all passes; inside
    // floatBlocks the outer index is reused.
    const auto index = indexLinks(*emitter);
    const std::vector<Uuid>& all = emitter->allBlocks().ids();
    for (const Uuid& id : all) {
        if (Es::Block* item = tryFindBlock(id)) {
            item->layoutConnectors();
        }
    }
    // Cleared once for all blocks, since placeLabel avoids the areas taken so far; clearing per
    // block would let labels of different blocks overlap.
    labelAreas_.clear();
    for (const Uuid& id : all) {
        if (Es::Block* item = tryFindBlock(id)) {
            item->placeLabels();
        }
    }
    refreshReflectionLinks();
    refreshLinkItems(*emitter);
    if (tempLink_) {
        tempLink_->updatePath();
    }
}

void Emitter::refreshLinkItems(const Plm::Emitter& emitter)
{
    const uint32_t n = emitter.numLinks();
    std::vector<Plm::Link> records;
    records.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        records.push_back(emitter.linkAt(i));
    }
    // The binary search below needs this order, which is Link's own and not the input-only order
    // of links_.
    std::sort(records.begin(), records.end());
    Scheme::deleteItemsWhere(links_, [&records](const Plm::Link& link) {
        return !std::binary_search(records.begin(), records.end(), link);
    });
    // Goes by model index rather than over the sorted copy, because isReflectedLinkIndex takes the
    // index.
    for (uint32_t i = 0; i < n; ++i) {
        const Plm::Link& link = emitter.linkAt(i);
        const bool reflected = emitter.isReflectedLinkIndex(i);
        const auto it = links_.find(link);
        if (it != links_.end()) {
            it->second->updatePath(reflected);
            continue;
        }
        auto* item = new BlockLink(this, link);
        addItem(item);
        item->updatePath(reflected);
        links_.emplace(link, item);
    }
}

void Emitter::refreshReflectionLinks()
{
    const Plm::Emitter* emitter = plmEmitter();
    if (!emitter) {
        return;
    }
    // The blocks that reflect a block of the same resource, in "all_blocks" order.
    std::vector<std::pair<Uuid, Uuid>> keys;
    const Plm::IdList<Plm::Block>& all = emitter->allBlocks();
    for (uint32_t i = 0; i < all.size(); ++i) {
        const auto& source = all.get(i).reflSource();
        // A source with a path is skipped, as is one without an id.
        if (source && !source->path && source->id) {
            keys.emplace_back(*source->id, all.at(i));
        }
    }
    // If B and C both reflect A, the keys are (A, B) and (A, C), so each gets its own item.
    const std::set<std::pair<Uuid, Uuid>> counting(keys.begin(), keys.end());
    Scheme::deleteItemsWhere(reflectionLinks_, [&counting](const auto& key) { return !counting.count(key); });
    for (const auto& key : keys) {
        const auto it = reflectionLinks_.find(key);
        if (it != reflectionLinks_.end()) {
            it->second->updatePath();
            continue;
        }
        auto* item = new BlockReflectionLink(this, key.first, key.second);
        addItem(item);
        item->updatePath();
        reflectionLinks_.emplace(key, item);
    }
}

// Uses only the existing items, so it needs no reachable emitter; items created later receive
// nothing from this call.
void Emitter::applyExportResults(const ExportCompilers& compilers)
{
    for (const auto& [id, item] : blocks_) {
        item->setExportIssues(compilers);
    }
    for (const auto& [link, item] : links_) {
        item->setExportIssues(compilers);
    }
}

} // namespace Ple

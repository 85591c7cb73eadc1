/*
 * Stores and edits the links between connectors of an emitter's blocks. The connect calls check
 * that both ends belong to this emitter, turn keys into connector refs and hand the result to
 * addLink, which replaces an own link at the same input. Own links lie in links_, links taken over
 * by reflection in reflLinks_; lookups see both as one numbered list, while removal here works on
 * links_ alone. A change is followed by renewRevisions and then notify, except in
 * removeStoredLinksAt, which leaves both to its caller.
 */
#include "particle_layout_model/emitter/emitter.h"

#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/graph/block.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Plm {

namespace {

[[noreturn]] void refuseForeignEnd(const char* operation)
{
    throw std::invalid_argument(std::string("Emitter::") + operation + ": a link end is not a block of the emitter");
}

} // namespace

void Emitter::requireOwnEnd(const Uuid& blockId, const char* operation) const
{
    if (findBlock(blockId) == nullptr) {
        refuseForeignEnd(operation);
    }
}

void Emitter::requireOwnBlock(const Block& block, const char* operation) const
{
    // Addresses are compared, not just ids, so a copy of a block that carries the same id is
    // refused, as is an id unknown here.
    if (findBlock(block.id()) != &block) {
        refuseForeignEnd(operation);
    }
}

bool Emitter::addLink(const Link& link)
{
    // An optional holding index 0 still counts as found, so a repeat of the first link is refused
    // too. Refusal comes before the removal below, so it leaves the old links in place.
    if (findLink(link) || link.output.connector.type != link.input.connector.type) {
        return false;
    }
    removeStoredLinksAt(link.input);
    links_.push_back(link);
    renewRevisions();
    notify(true, true);
    return true;
}

void Emitter::connectBlocks(const Block& output, int32_t outputKey, const Block& input, int32_t inputKey)
{
    requireOwnBlock(output, "connectBlocks");
    requireOwnBlock(input, "connectBlocks");
    addLink({output.connectorRefByKey(outputKey), input.connectorRefByKey(inputKey)});
}

void Emitter::connectToBlock(const ConnectorRef& output, const Block& input, int32_t inputKey)
{
    // A bare ref carries just an id, so its existence is checked; the input is a real block and
    // must be the very object stored here.
    requireOwnEnd(output.blockId, "connectToBlock");
    requireOwnBlock(input, "connectToBlock");
    addLink({output, input.connectorRefByKey(inputKey)});
}

void Emitter::connectFromBlock(const Block& output, int32_t outputKey, const ConnectorRef& input)
{
    requireOwnBlock(output, "connectFromBlock");
    requireOwnEnd(input.blockId, "connectFromBlock");
    addLink({output.connectorRefByKey(outputKey), input});
}

bool Emitter::removeStoredLinksAt(const ConnectorRef& connector)
{
    bool removed = false;
    // Walking from the back keeps the indices still to visit valid after an erase. With three
    // links i runs 2, 1, 0; with none the body is not entered.
    for (size_t i = links_.size(); i-- > 0;) {
        if (links_[i].hasEnd(connector)) {
            links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        }
    }
    return removed;
}

void Emitter::removeLinksAt(const ConnectorRef& connector)
{
    if (removeStoredLinksAt(connector)) {
        renewRevisions();
        notify(true, true);
    }
}

void Emitter::dropInvalidLinks(const Block& block)
{
    // The block must already carry its new connectors when this runs, since they decide which ends
    // are gone.
    const auto gone = [&block](const ConnectorRef& end) {
        return end.blockId == block.id() && !block.indexOfConnector(end.connector);
    };
    const auto oldSize = links_.size();
    links_.erase(std::remove_if(links_.begin(), links_.end(),
                                [&gone](const Link& l) { return gone(l.input) || gone(l.output); }),
                 links_.end());
    if (links_.size() != oldSize) {
        renewRevisions();
        notify(true, true);
    }
}

void Emitter::rekeyAttachedInputLinks(
    const std::function<boost::optional<Connector>(const BlockParamEmitter&, const Connector&)>& rekey)
{
    bool moved = false;
    for (std::vector<Link>* list : {&links_, &reflLinks_}) {
        for (Link& link : *list) {
            Block* input = findBlock(link.input.blockId);
            BlockParam* param = input ? input->asParam() : nullptr;
            const BlockParamEmitter* block = param ? param->asParamEmitter() : nullptr;
            const boost::optional<Connector> to = block ? rekey(*block, link.input.connector) : boost::none;
            if (!to || *to == link.input.connector) {
                continue;
            }
            const ConnectorRef target{link.input.blockId, *to};
            // A link keeps its old connector when another link in the same list already holds the
            // target input, so a move cannot put two links on one input.
            const auto taken = [&target](const Link& other) { return other.input == target; };
            if (std::none_of(list->begin(), list->end(), taken)) {
                link.input = target;
                moved = true;
            }
        }
    }
    if (moved) {
        renewRevisions();
        notify(true, true);
    }
}

const Link& Emitter::linkAt(uint32_t index) const
{
    // With 3 own and 2 reflected links, index 4 gives reflLinks_[1], and index 5 throws
    // std::out_of_range from at().
    return index < links_.size() ? links_[index] : reflLinks_.at(index - links_.size());
}

boost::optional<uint32_t> Emitter::findLink(const Link& link) const
{
    for (uint32_t i = 0; i < numLinks(); ++i) {
        if (linkAt(i) == link) {
            return i;
        }
    }
    return boost::none;
}

boost::optional<uint32_t> Emitter::findLinkIndex(const ConnectorRef& connector) const
{
    for (uint32_t i = 0; i < numLinks(); ++i) {
        if (linkAt(i).hasEnd(connector)) {
            return i;
        }
    }
    return boost::none;
}

boost::optional<uint32_t> Emitter::findLinkIndexByEnds(const ConnectorRef& output, const Block& input,
                                                       int32_t inputKey) const
{
    // A key the block does not have means no such link, reported as none.
    const boost::optional<ConnectorRef> inputRef = input.findConnectorRef(inputKey);
    if (!inputRef) {
        return boost::none;
    }
    return findLink({output, *inputRef});
}

boost::optional<uint32_t> Emitter::findLinkIndexBetween(const Block& output, int32_t outputKey, const Block& input,
                                                        int32_t inputKey) const
{
    const boost::optional<ConnectorRef> outputRef = output.findConnectorRef(outputKey);
    if (!outputRef) {
        return boost::none;
    }
    return findLinkIndexByEnds(*outputRef, input, inputKey);
}

} // namespace Plm

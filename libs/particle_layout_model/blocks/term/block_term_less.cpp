/*
 * Declares the two float inputs of a particle terminator and turns their external flags into a
 * connector list. An external setter changes the flag and then touches the block.
 */
#include "particle_layout_model/blocks/term/block_term_less.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"

namespace Plm {

const auto& BlockTermLess::propList()
{
    using B = BlockTermLess;
    // Built on the first call and shared by all instances, so it holds member pointers and
    // defaults, not values.
    static const PropList list(propField("lesser", &B::lesser_, 0.0f, ExternalMode::External),
                               propField("greater", &B::greater_, 1.0f));
    return list;
}

void BlockTermLess::setLesserExternal(bool external)
{
    lesser_.setExternal(external);
    touch(true);
}

void BlockTermLess::setGreaterExternal(bool external)
{
    greater_.setExternal(external);
    touch(true);
}

void BlockTermLess::updateConnectors()
{
    std::vector<Connector> connectors;
    if (lesser_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, LesserKey));
    }
    if (greater_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, GreaterKey));
    }
    // Keys are fixed, not positional: with only "greater" external, the list holds one connector,
    // still with key 1.
    setConnectors(std::move(connectors));
}

template class BlockKind<BlockTermLess, BlockTerminator>;

} // namespace Plm

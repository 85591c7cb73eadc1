/*
 * Keeps one table of the block kinds, each with its saved name, its type and a function that makes
 * a block, and answers look-ups from it. The table is expanded from the PLM_BLOCK_KINDS list on
 * first use, so the list's order fixes a kind's index, and the span, the slot search and the name
 * list agree on it. Kinds whose creation takes arguments have specialisations of makeKind;
 * expression blocks are built apart from the table.
 */
#include "particle_layout_model/testing/export_kinds.h"

#include "particle_layout_model/blocks/block_kinds.h"

#include <string>

namespace PlmTest {

namespace {

// A new block of the kind; the kinds made from arguments have their own below.
template <typename Kind>
std::unique_ptr<Plm::Block> makeKind()
{
    return Kind::create();
}

template <>
std::unique_ptr<Plm::Block> makeKind<Plm::BlockParamUserUpdater>()
{
    // Static, so that the parameter passed by reference stays alive after the return; the updaters
    // made here are all given this same one.
    static const auto updated = Plm::BlockParamUserTyped<float>::create();
    return std::make_unique<Plm::BlockParamUserUpdater>(*updated);
}

template <>
std::unique_ptr<Plm::Block> makeKind<Plm::BlockFuncMove>()
{
    return Plm::BlockFuncMove::create(Plm::EnumConnectorType::Vec3);
}

template <>
std::unique_ptr<Plm::Block> makeKind<Plm::BlockFuncTransform>()
{
    return Plm::BlockFuncTransform::create(true);
}

template <>
std::unique_ptr<Plm::Block> makeKind<Plm::BlockFuncRandomVec>()
{
    return Plm::BlockFuncRandomVec::create(Plm::EnumVectorTypes::Vec3);
}

template <typename Kind>
KindEntry entry()
{
    // The entry holds a bare pointer to the text, so the kind's static name has to outlive the
    // table.
    return {Kind::staticFactoryName().text().c_str(), typeid(Kind), &makeKind<Kind>};
}

const std::vector<KindEntry>& entries()
{
// Each expansion ends in a comma, which turns the list into the elements of the braced initialiser
// below.
#define PLM_KIND_ENTRY(Name, ...) entry<PLM_BLOCK_KIND_CLASS(__VA_ARGS__)>(),
    static const std::vector<KindEntry> list{PLM_BLOCK_KINDS(PLM_KIND_ENTRY)};
#undef PLM_KIND_ENTRY
    return list;
}

} // namespace

std::span<const KindEntry> everyKind()
{
    return entries();
}

int kindSlot(std::string_view name)
{
    const std::vector<KindEntry>& list = entries();
    for (size_t i = 0; i < list.size(); ++i) {
        if (name == list[i].name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::span<const char* const> exportKindNames()
{
    static const std::vector<const char*> names = [] {
        std::vector<const char*> list;
        for (const KindEntry& kind : entries()) {
            list.push_back(kind.name);
        }
        return list;
    }();
    return names;
}

std::unique_ptr<Plm::BlockFuncExpression> expressionBlock(
    const char* text, const std::vector<std::pair<const char*, Plm::EnumConnectorType>>& inputs)
{
    auto block = Plm::BlockFuncExpression::create();
    block->setNumInputs(static_cast<unsigned int>(inputs.size()));
    for (unsigned int i = 0; i < inputs.size(); ++i) {
        block->setInputName(i, std::string(inputs[i].first));
        block->setInputType(i, inputs[i].second);
    }
    block->setExpression(std::string(text));
    return block;
}

} // namespace PlmTest

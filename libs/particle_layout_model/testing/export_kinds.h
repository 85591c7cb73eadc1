#pragma once

#include "particle_layout_model/props/enum_connector_type.h"

#include <memory>
#include <span>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

namespace Plm {
class Block;
class BlockFuncExpression;
} // namespace Plm

namespace PlmTest {

// One block kind of the list (block_kinds.h).
struct KindEntry {
    // Its saved name ("func_lerp_float").
    const char* name;
    std::type_index type;
    // A new block of the kind, free (no owner), made as a user makes one: the vector kinds of a
    // type switch as vec3, the transform inverted, the updater of a float parameter of its own.
    std::unique_ptr<Plm::Block> (*make)();
};

// Every block kind, in the list's order: a kind's place in it is the slot the recording visitors
// record for it.
std::span<const KindEntry> everyKind();
// The slot of the kind saved under the name; -1 for no kind.
int kindSlot(std::string_view name);

// The saved names of the block kinds, in the list's order.
std::span<const char* const> exportKindNames();

// An expression block with the formula over the named inputs of the types.
std::unique_ptr<Plm::BlockFuncExpression> expressionBlock(
    const char* text, const std::vector<std::pair<const char*, Plm::EnumConnectorType>>& inputs);

} // namespace PlmTest

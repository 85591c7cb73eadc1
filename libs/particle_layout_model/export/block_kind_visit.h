#pragma once

// The block as its kind, found by its place in the list (blocks/block_kinds.h): for the few
// sources that serve every kind (the export dispatch, a writer's writeKind). Reads every kind's
// header.

#include "particle_layout_model/blocks/block_kinds.h"

#include <cstddef>

namespace Plm {

// The number of kinds of the list.
inline constexpr size_t BlockKindCount = 0
#define PLM_COUNT_BLOCK_KIND(Name, ...) +1
    PLM_BLOCK_KINDS(PLM_COUNT_BLOCK_KIND)
#undef PLM_COUNT_BLOCK_KIND
    ;

// A kind's place in the list, first 0.
template <typename Kind>
inline constexpr size_t BlockKindSlot = BlockKindCount;

namespace BlockKindVisitDetail {
enum Slot : size_t {
#define PLM_BLOCK_KIND_ENUMERATOR(Name, ...) Name,
    PLM_BLOCK_KINDS(PLM_BLOCK_KIND_ENUMERATOR)
#undef PLM_BLOCK_KIND_ENUMERATOR
};
} // namespace BlockKindVisitDetail

#define PLM_BLOCK_KIND_SLOT(Name, ...)                                                                                 \
    template <>                                                                                                        \
    inline constexpr size_t BlockKindSlot<PLM_BLOCK_KIND_CLASS(__VA_ARGS__)> = BlockKindVisitDetail::Name;
PLM_BLOCK_KINDS(PLM_BLOCK_KIND_SLOT)
#undef PLM_BLOCK_KIND_SLOT

// visit(block as the kind at slot), whose answer is R; slot is below BlockKindCount.
template <typename R, typename Visit>
R visitBlockKind(size_t slot, const Block& block, Visit&& visit)
{
    using Call = R (*)(Visit&, const Block&);
    // clang-format off
#define PLM_BLOCK_KIND_CALL(Name, ...)                                                                                 \
    [](Visit& v, const Block& b) -> R { return v(static_cast<const PLM_BLOCK_KIND_CLASS(__VA_ARGS__)&>(b)); },
    static constexpr Call calls[] = {PLM_BLOCK_KINDS(PLM_BLOCK_KIND_CALL)};
#undef PLM_BLOCK_KIND_CALL
    // clang-format on
    return calls[slot](visit, block);
}

} // namespace Plm

// The export dispatch of every kind of the list: a kind's checkExport and writeExport reach the
// checker's and the writer's entry with the kind's place in the list. The one source of the
// model's export side that reads the list.
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/export/block_kind_visit.h"
#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"

namespace Plm {

template <typename Kind>
bool checkBlockKind(EmitterExportValidityChecker& checker, const Kind& block)
{
    static_assert(BlockKindSlot<Kind> < BlockKindCount, "a kind of the list");
    return checker.checkKind(BlockKindSlot<Kind>, block);
}

template <typename Kind>
void writeBlockKind(EmitterExportWriterBase& writer, const Kind& block, unsigned int key)
{
    static_assert(BlockKindSlot<Kind> < BlockKindCount, "a kind of the list");
    writer.writeKind(BlockKindSlot<Kind>, block, key);
}

// clang-format off
#define PLM_INSTANTIATE_DISPATCH(Name, ...)                                                                            \
    template bool checkBlockKind(EmitterExportValidityChecker&, const PLM_BLOCK_KIND_CLASS(__VA_ARGS__)&);             \
    template void writeBlockKind(EmitterExportWriterBase&, const PLM_BLOCK_KIND_CLASS(__VA_ARGS__)&, unsigned int);
PLM_BLOCK_KINDS(PLM_INSTANTIATE_DISPATCH)
#undef PLM_INSTANTIATE_DISPATCH
// clang-format on

namespace {

// The check of a kind: the checker's own for the checked kinds, yes for every other.
struct CheckOfKind {
    EmitterExportValidityChecker& checker;

    template <typename Kind>
    bool operator()(const Kind&) const
    {
        return true;
    }

#define PLM_CHECK_OF_KIND(Name, Class)                                                                                 \
    bool operator()(const Class& block) const                                                                          \
    {                                                                                                                  \
        return checker.check##Name(block);                                                                             \
    }
    PLM_CHECKED_BLOCK_KINDS(PLM_CHECK_OF_KIND)
#undef PLM_CHECK_OF_KIND
};

} // namespace

bool EmitterExportValidityChecker::checkKind(size_t slot, const Block& block)
{
    return visitBlockKind<bool>(slot, block, CheckOfKind{*this});
}

} // namespace Plm

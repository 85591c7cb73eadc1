// The dispatch of every block kind to its GPU33 writer: the one source of the writer that reads
// the list of kinds.
#include "exporters/gpu33/writer/emitter_export_writer.h"

#include "particle_layout_model/export/block_kind_visit.h"

namespace Plm::GPU33 {

// The writer of every kind, each defined in the source of the kind's family (func/formula_writers.cpp):
// a kind of the list without one fails to link, naming it.
#define PLM_GPU33_WRITER_DECLARATION(Name, ...)                                                                        \
    template <>                                                                                                        \
    void EmitterExportWriter::writeBlock(const PLM_BLOCK_KIND_CLASS(__VA_ARGS__) & block, unsigned int subStep);
PLM_BLOCK_KINDS(PLM_GPU33_WRITER_DECLARATION)
#undef PLM_GPU33_WRITER_DECLARATION

void EmitterExportWriter::writeKind(size_t slot, const Block& block, unsigned int subStep)
{
    visitBlockKind<void>(slot, block, [&](const auto& kind) { writeBlock(kind, subStep); });
}

} // namespace Plm::GPU33

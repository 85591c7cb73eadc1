// The dispatch of every block kind to its GPU33 writer: the one source of the writer that reads
// the list of kinds.
#include "exporters/gpu33/construct/construct_writers.h"
#include "exporters/gpu33/func/func_writers.h"
#include "exporters/gpu33/gen/gen_writers.h"
#include "exporters/gpu33/glob/glob_writers.h"
#include "exporters/gpu33/param/param_writers.h"
#include "exporters/gpu33/term/term_writers.h"
#include "exporters/gpu33/writer/emitter_export_writer.h"

#include "particle_layout_model/export/block_kind_visit.h"

namespace Plm::GPU33 {

void EmitterExportWriter::writeKind(size_t slot, const Block& block, unsigned int subStep)
{
    visitBlockKind<void>(slot, block, [&](const auto& kind) { writeBlock(kind, subStep); });
}

} // namespace Plm::GPU33

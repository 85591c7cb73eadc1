#include "particle_layout_model/export/psbin/emitter_export_writer.h"

// The records of the kinds that are not part of the model yet. No block of such a kind can exist,
// so these are never reached; should one be, the emitter is refused rather than written without
// its record. Each moves to emitter_export_writer.cpp, writing the kind's record, when the kind
// is added.
namespace Plm::PSBin {

void EmitterExportWriter::writeBlock(const BlockConstructStrip&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncTransform3&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncArea&, unsigned int)
{
    markFailed();
}

} // namespace Plm::PSBin

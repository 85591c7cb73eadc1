// The GLSL of the generator blocks. The distance and periodic kinds are refused by the target and
// write nothing in any pass; the other generator kinds write nothing yet.
#include "exporters/gpu33/writer/emitter_export_writer.h"

namespace Plm::GPU33 {

void EmitterExportWriter::writeBlock(const BlockGenApproxManual&, unsigned int) {}
void EmitterExportWriter::writeBlock(const BlockGenEvenPeriodic&, unsigned int) {}
void EmitterExportWriter::writeBlock(const BlockGenApproxDistance&, unsigned int) {}
void EmitterExportWriter::writeBlock(const BlockGenApproxRate&, unsigned int) {}
void EmitterExportWriter::writeBlock(const BlockGenDistance&, unsigned int) {}
void EmitterExportWriter::writeBlock(const BlockGenPeriodic&, unsigned int) {}

} // namespace Plm::GPU33

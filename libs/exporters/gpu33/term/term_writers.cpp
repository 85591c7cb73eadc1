// The GLSL of the terminator blocks; they write nothing yet.
#include "exporters/gpu33/writer/emitter_export_writer.h"

namespace Plm::GPU33 {

void EmitterExportWriter::writeBlock(const BlockTermPath&, unsigned int) {}
void EmitterExportWriter::writeBlock(const BlockTermLess&, unsigned int) {}

} // namespace Plm::GPU33

// The GLSL of the constructor blocks. The strip kind is refused by the target and writes nothing
// in any pass; the quads kind writes nothing yet.
#include "exporters/gpu33/writer/emitter_export_writer.h"

namespace Plm::GPU33 {

void EmitterExportWriter::writeBlock(const BlockConstructQuads&, unsigned int) {}
void EmitterExportWriter::writeBlock(const BlockConstructStrip&, unsigned int) {}

} // namespace Plm::GPU33

#pragma once

// The GPU33 writers of the constructor kinds, defined in construct_writers.cpp, for the dispatch of
// every kind (writer/kind_writers.cpp).

#include "exporters/gpu33/writer/emitter_export_writer.h"

namespace Plm {

class BlockConstructQuads;
class BlockConstructStrip;

} // namespace Plm

namespace Plm::GPU33 {

template <>
void EmitterExportWriter::writeBlock(const BlockConstructQuads& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockConstructStrip& block, unsigned int subStep);

} // namespace Plm::GPU33

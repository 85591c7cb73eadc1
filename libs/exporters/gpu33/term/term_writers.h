#pragma once

// The GPU33 writers of the terminator kinds, defined in term_writers.cpp, for the dispatch of every
// kind (writer/kind_writers.cpp).

#include "exporters/gpu33/writer/emitter_export_writer.h"

namespace Plm {

class BlockTermLess;
class BlockTermPath;

} // namespace Plm

namespace Plm::GPU33 {

template <>
void EmitterExportWriter::writeBlock(const BlockTermPath& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockTermLess& block, unsigned int subStep);

} // namespace Plm::GPU33

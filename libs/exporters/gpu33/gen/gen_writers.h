#pragma once

// The GPU33 writers of the generator kinds, defined in gen_writers.cpp, for the dispatch of every
// kind (writer/kind_writers.cpp).

#include "exporters/gpu33/writer/emitter_export_writer.h"

namespace Plm {

class BlockGenApproxDistance;
class BlockGenApproxManual;
class BlockGenApproxRate;
class BlockGenDistance;
class BlockGenEvenPeriodic;
class BlockGenPeriodic;

} // namespace Plm

namespace Plm::GPU33 {

template <>
void EmitterExportWriter::writeBlock(const BlockGenApproxManual& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockGenEvenPeriodic& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockGenApproxDistance& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockGenApproxRate& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockGenDistance& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockGenPeriodic& block, unsigned int subStep);

} // namespace Plm::GPU33

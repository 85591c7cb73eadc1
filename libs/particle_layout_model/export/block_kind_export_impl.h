#pragma once

// The members of BlockKindExport. Included only by a kind's source, which instantiates the base
// explicitly once the checker and the writer are complete here.

#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"

namespace Plm {

template <typename Derived, typename Base>
bool BlockKindExport<Derived, Base>::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkBlock(static_cast<const Derived&>(*this));
}

template <typename Derived, typename Base>
void BlockKindExport<Derived, Base>::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(static_cast<const Derived&>(*this), key);
}

} // namespace Plm

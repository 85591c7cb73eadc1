#include "common/block_editors/rows_editor.h"

#include "particle_layout_model/blocks/func/block_func_random_vec.h"

#include <QString>

namespace Ple::Be {

// A random vector: "Radius", whatever its vector type.
void addKindRows(RowsEditor& editor, Plm::BlockFuncRandomVec& block)
{
    editor.addRow(nullptr, QStringLiteral("Radius"),
                  changerOf(block.radiusProp(), block, &Plm::BlockFuncRandomVec::setRadius), LinkIcon::With, FromZero);
}

} // namespace Ple::Be

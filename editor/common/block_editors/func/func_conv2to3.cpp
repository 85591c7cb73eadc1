#include "common/block_editors/rows_editor.h"

#include "particle_layout_model/blocks/func/block_func_conv2to3.h"

#include <QString>

namespace Ple::Be {

// A 2D vector made 3D: "Z".
void addKindRows(RowsEditor& editor, Plm::BlockFuncConv2to3& block)
{
    editor.addRow(nullptr, QStringLiteral("Z"), changerOf(block.zProp(), block, &Plm::BlockFuncConv2to3::setZ));
}

} // namespace Ple::Be

#include "common/block_editors/param/positioner.h"

#include "particle_layout_model/blocks/param/block_positioner.h"

#include <QString>

namespace Ple::Be {

void addKindRows(RowsEditor& editor, Plm::BlockPositioner& block)
{
    editor.addRow(nullptr, QStringLiteral("Position"),
                  changerOf(block.positionProp(), block, &Plm::BlockPositioner::setPosition));
}

} // namespace Ple::Be

#include "common/block_editors/rows_editor.h"

#include "particle_layout_model/blocks/func/block_func_rot2vec.h"

#include <QString>

namespace Ple::Be {

// A 2D vector from an angle in degrees: "Angle" and "Length".
void addKindRows(RowsEditor& editor, Plm::BlockFuncRot2Vec& block)
{
    using Rot2Vec = Plm::BlockFuncRot2Vec;
    editor.addRow(nullptr, QStringLiteral("Angle"), changerOf(block.angleProp(), block, &Rot2Vec::setAngle),
                  "Angle in degrees.");
    editor.addRow(nullptr, QStringLiteral("Length"), changerOf(block.lengthProp(), block, &Rot2Vec::setLength),
                  LinkIcon::With, FromZero, "Length of resulting vector.");
}

} // namespace Ple::Be

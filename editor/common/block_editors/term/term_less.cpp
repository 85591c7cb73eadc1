#include "common/block_editors/rows_editor.h"

#include "particle_layout_model/blocks/term/block_term_less.h"

#include <QString>

namespace Ple::Be {

// The terminator comparing two values: "Less. value" and "Great. value".
void addKindRows(RowsEditor& editor, Plm::BlockTermLess& block)
{
    using Less = Plm::BlockTermLess;
    editor.addRow(nullptr, QStringLiteral("Less. value"), changerOf(block.lesserProp(), block, &Less::setLesser));
    editor.addRow(nullptr, QStringLiteral("Great. value"), changerOf(block.greaterProp(), block, &Less::setGreater));
}

} // namespace Ple::Be

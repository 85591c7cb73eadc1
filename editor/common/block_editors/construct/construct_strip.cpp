/*
 * Fills an editor with the fixed list of rows for a strip block. No row depends on the value of
 * another, so there is nothing to rebuild after an edit. Each row pairs a property with its setter
 * on the block passed in, and they are added in the order of the calls.
 */
#include "common/block_editors/rows_editor.h"

#include "particle_layout_model/blocks/construct/block_construct_strip.h"

#include <QString>

namespace Ple::Be {

// The strip constructor: its texture, rotation switch, size, colour, opacity and texture repeat.
void addKindRows(RowsEditor& editor, Plm::BlockConstructStrip& block)
{
    using Strip = Plm::BlockConstructStrip;
    editor.addRow(nullptr, QStringLiteral("Exportable"),
                  changerOf(block.exportableProp(), block, &Strip::setExportable));
    // The cast fixes which signature of setTexture is meant, the one taking an optional string, so
    // that the member pointer has a definite type.
    editor.addFileRow(nullptr, QStringLiteral("Texture"), FileKind::Texture,
                      changerOf(block.textureProp(), block,
                                static_cast<void (Strip::*)(const boost::optional<std::string>&)>(&Strip::setTexture)));
    editor.addRow(nullptr, QStringLiteral("Free rotation"),
                  changerOf(block.hasFreeRotationProp(), block, &Strip::setHasFreeRotation));
    editor.addRow(nullptr, QStringLiteral("Size"), changerOf(block.sizeProp(), block, &Strip::setSize), LinkIcon::With,
                  FromZero);
    editor.addRow(nullptr, QStringLiteral("Color"), changerOf(block.colorProp(), block, &Strip::setColor),
                  LinkIcon::With, Range{0.0f, 1.0f});
    editor.addRow(nullptr, QStringLiteral("Alpha"), changerOf(block.alphaProp(), block, &Strip::setAlpha),
                  LinkIcon::With, Range{0.0f, 1.0f});
    editor.addRow(nullptr, QStringLiteral("Tex. repeat dist."), changerOf(block.texRepProp(), block, &Strip::setTexRep),
                  LinkIcon::With, FromZero);
}

} // namespace Ple::Be

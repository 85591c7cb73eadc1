/*
 * Lays out the rows of a noise block in one pass: the noise settings at the top level, then the
 * output scale and limits under a group row. Rows are bound to the block through a property and
 * its setter, and since the set of rows does not depend on the block's values, nothing has to be
 * rebuilt later.
 */
#include "common/block_editors/rows_editor.h"

#include "particle_layout_model/blocks/func/block_func_noise.h"

#include <QString>

#include <vector>

namespace Ple::Be {

// A noise vector: its switches and smoothness, then the "Output range" group.
void addKindRows(RowsEditor& editor, Plm::BlockFuncNoise& block)
{
    using Noise = Plm::BlockFuncNoise;
    using Type = Plm::EnumFuncNoise3Type;
    // The list is built on the first call and shared by later ones; its numbers are the enum's own
    // values, which tie an item to the type stored in the block.
    static const std::vector<PropertyBrowserObject::EnumItem> types{{static_cast<int>(Type::Linear), "Linear"},
                                                                    {static_cast<int>(Type::Cubic), "Cubic"}};

    editor.addRow(nullptr, QStringLiteral("Additive"), changerOf(block.additiveProp(), block, &Noise::setAdditive),
                  "<p>If additive, the result will be position + noise, otherwise only noise.");
    editor.addEnumRow(nullptr, QStringLiteral("Type"), changerOf(block.typeProp(), block, &Noise::setType), types,
                      "<p>Type of interpolation for the noise. Linear will produce less smooth noise texture, but "
                      "with much less calculations.");
    // The range keeps the smoothness entered here at 1 or more.
    editor.addRow(nullptr, QStringLiteral("Smoothness"),
                  changerOf(block.smoothnessProp(), block, &Noise::setSmoothness), LinkIcon::With,
                  Range{1.0f, MaxFloat},
                  "<p>Size of noise texture in the space. Making it bigger will lead to more smooth "
                  "changes of the noise when moving over the space.");
    // The empty braces fill the range argument's place so that the help text can follow it.
    editor.addRow(nullptr, QStringLiteral("Animation speed"),
                  changerOf(block.animationProp(), block, &Noise::setAnimation), LinkIcon::Without, {},
                  "Velocity vector for noise texture in the space.");

    // The returned group is the parent of the three rows below, so it has to be made first.
    QtProperty* range = editor.addGroupRow(nullptr, QStringLiteral("Output range"),
                                           "<p>Output range allows to re-map noise to desired values.");
    editor.addRow(range, QStringLiteral("Scale"), changerOf(block.outputScaleProp(), block, &Noise::setOutputScale),
                  "<p>Scale of resulting vector.");
    editor.addRow(range, QStringLiteral("Low"), changerOf(block.outputLowProp(), block, &Noise::setOutputLow),
                  LinkIcon::Without, {}, "Low limits for the noise texture. By default {-1; -1; -1}.");
    editor.addRow(range, QStringLiteral("High"), changerOf(block.outputHighProp(), block, &Noise::setOutputHigh),
                  LinkIcon::Without, {}, "High limits for the noise texture. By default {1; 1; 1}.");
}

} // namespace Ple::Be

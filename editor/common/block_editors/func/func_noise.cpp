#include "common/block_editors/func/func_noise.h"

#include "particle_layout_model/blocks/func/block_func_noise.h"

#include <QString>

#include <vector>

namespace Ple::Be {

void addKindRows(RowsEditor& editor, Plm::BlockFuncNoise& block)
{
    using Noise = Plm::BlockFuncNoise;
    using Type = Plm::EnumFuncNoise3Type;
    static const std::vector<PropertyBrowserObject::EnumItem> types{{static_cast<int>(Type::Linear), "Linear"},
                                                                    {static_cast<int>(Type::Cubic), "Cubic"}};

    QtProperty* additive = editor.addRow(nullptr, QStringLiteral("Additive"),
                                         changerOf(block.additiveProp(), block, &Noise::setAdditive));
    editor.describe(additive, "<p>If additive, the result will be position + noise, otherwise only noise.");
    QtProperty* type = editor.addEnumRow(nullptr, QStringLiteral("Type"),
                                         changerOf(block.typeProp(), block, &Noise::setType), types);
    editor.describe(type, "<p>Type of interpolation for the noise. Linear will produce less smooth noise texture, but "
                          "with much less calculations.");
    QtProperty* smoothness = editor.addRow(nullptr, QStringLiteral("Smoothness"),
                                           changerOf(block.smoothnessProp(), block, &Noise::setSmoothness),
                                           LinkIcon::With, Range{1.0f, MaxFloat});
    editor.describe(smoothness, "<p>Size of noise texture in the space. Making it bigger will lead to more smooth "
                                "changes of the noise when moving over the space.");
    QtProperty* animation = editor.addRow(nullptr, QStringLiteral("Animation speed"),
                                          changerOf(block.animationProp(), block, &Noise::setAnimation),
                                          LinkIcon::Without);
    editor.describe(animation, "Velocity vector for noise texture in the space.");

    QtProperty* range = editor.addGroupRow(nullptr, QStringLiteral("Output range"));
    editor.describe(range, "<p>Output range allows to re-map noise to desired values.");
    QtProperty* scale = editor.addRow(range, QStringLiteral("Scale"),
                                      changerOf(block.outputScaleProp(), block, &Noise::setOutputScale));
    editor.describe(scale, "<p>Scale of resulting vector.");
    QtProperty* low = editor.addRow(range, QStringLiteral("Low"),
                                    changerOf(block.outputLowProp(), block, &Noise::setOutputLow), LinkIcon::Without);
    editor.describe(low, "Low limits for the noise texture. By default {-1; -1; -1}.");
    QtProperty* high = editor.addRow(range, QStringLiteral("High"),
                                     changerOf(block.outputHighProp(), block, &Noise::setOutputHigh),
                                     LinkIcon::Without);
    editor.describe(high, "High limits for the noise texture. By default {1; 1; 1}.");
}

} // namespace Ple::Be

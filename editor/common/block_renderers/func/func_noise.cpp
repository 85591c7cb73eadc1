/*
 * Sums up a 3D noise block as four lines of text: smoothness, low end, high end and scale of the
 * output. The labels, caption and help are static data, and bodyText reads the settings from the
 * block. makeRenderer joins both in a KindRenderer.
 */
#include "common/block_renderers/format.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/func/block_func_noise.h"

#include <QCoreApplication>

namespace Ple::Br {

// The 3D turbulence: smoothness, output range and scale on four lines.
template <>
struct Kind<Plm::BlockFuncNoise> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncNoise& block);
};

using FuncNoise = KindRenderer<Func, Plm::BlockFuncNoise>;

const KeyLabel Kind<Plm::BlockFuncNoise>::Labels[] = {{Plm::BlockFuncNoise::InputKey, "position"},
                                                      {Plm::BlockFuncNoise::SmoothnessKey, "smooth"},
                                                      {Plm::BlockFuncNoise::OutputScaleKey, "rangeScale"}};

const KindFace Kind<Plm::BlockFuncNoise>::Face{
    .caption = "Noise3",
    .fit = FitBounds{1, 4, 2, 2},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Function. Calculates 3D turbulence vector in certain position of the space."),
             174},
};

QString Kind<Plm::BlockFuncNoise>::bodyText(const Plm::BlockFuncNoise& block)
{
    // The "~" marks the smoothness in both cases, followed by the input's name or the stored
    // number.
    QString text = block.isSmoothnessExternal() ? QStringLiteral("~{@smooth}")
                                                : QStringLiteral("~") + formatFloat(block.smoothness());
    text += QLatin1Char('\n');
    // The additive mark goes in front of "low" on the same line, so the text keeps its four lines
    // with or without it.
    if (block.additive()) {
        text += QStringLiteral("+ ");
    }
    // The two ends of the range are written from their stored values in every case, unlike the
    // smoothness and the scale, which may come through inputs.
    text += QStringLiteral("low") + formatVec3(block.outputLow());
    text += QStringLiteral("\nhigh") + formatVec3(block.outputHigh());
    text += block.isOutputScaleExternal() ? QStringLiteral("\n*{@range scale}")
                                          : QStringLiteral("\n*") + formatFloat(block.outputScale());
    return text;
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncNoise>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncNoise>(std::move(accessor));
}

} // namespace Ple::Br

#include "common/block_renderers/func/func_noise.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/func/block_func_noise.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

const KeyLabel Labels[] = {{Plm::BlockFuncNoise::InputKey, "position"},
                           {Plm::BlockFuncNoise::SmoothnessKey, "smooth"},
                           {Plm::BlockFuncNoise::OutputScaleKey, "rangeScale"}};

} // namespace

FuncNoise::FuncNoise(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(QStringLiteral("Noise3"));
    setFit(1, 4, 2, 2);
}

boost::optional<QString> FuncNoise::connectorLabel(const Plm::Connector& connector) const
{
    return labelOf(Labels, connector.index);
}

QString FuncNoise::helpText() const
{
    return Br::helpText(
        QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                          "Function. Calculates 3D turbulence vector in certain position of the space."),
        174);
}

boost::optional<QString> FuncNoise::bodyText() const
{
    const Plm::BlockFuncNoise* block = block_.get();
    if (!block) {
        return boost::none;
    }
    QString text = block->isSmoothnessExternal() ? QStringLiteral("~{@smooth}")
                                                 : QStringLiteral("~") + formatFloat(block->smoothness());
    text += QLatin1Char('\n');
    if (block->additive()) {
        text += QStringLiteral("+ ");
    }
    text += QStringLiteral("low") + formatVec3(block->outputLow());
    text += QStringLiteral("\nhigh") + formatVec3(block->outputHigh());
    text += block->isOutputScaleExternal() ? QStringLiteral("\n*{@range scale}")
                                           : QStringLiteral("\n*") + formatFloat(block->outputScale());
    return text;
}

} // namespace Ple::Br

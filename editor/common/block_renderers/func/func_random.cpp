#include "common/block_renderers/func/func_random.h"

#include "common/block_renderers/format.h"

#include "particle_layout_model/blocks/func/block_func_random.h"

#include <QCoreApplication>

namespace Ple::Br {

const KeyLabel Kind<Plm::BlockFuncRandom>::Labels[] = {{Plm::BlockFuncRandom::StartKey, "start"},
                                                       {Plm::BlockFuncRandom::EndKey, "end"}};

const KindFace Kind<Plm::BlockFuncRandom>::Face{
    .caption = "Random",
    .icon = "layout_func_random_icon.png",
    .fit = FitBounds{1, 4, 1, 1},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Function. Outputs random value in specified range. The result value will be greater or "
                               "equal to Start and less than End. It will never equal to End."),
             159},
};

QString Kind<Plm::BlockFuncRandom>::bodyText(const Plm::BlockFuncRandom& block)
{
    return QStringLiteral("[") + valueOrInput(block.startProp().isExternal(), "start", formatNumber(block.start()))
           + QStringLiteral("; ") + valueOrInput(block.endProp().isExternal(), "end", formatNumber(block.end()))
           + QStringLiteral(")");
}

} // namespace Ple::Br

/*
 * Supplies what KindRenderer needs to show the random-number block: the fixed look in Face, the
 * input names in Labels and a body text built from the block's current values. makeRenderer joins
 * these to the Func family and passes the block's accessor on to the new renderer. The tables are
 * constant and bodyText keeps no state between calls.
 */
#include "common/block_renderers/format.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/func/block_func_random.h"

#include <QCoreApplication>

namespace Ple::Br {

// The random number: its range as "[start; end)".
template <>
struct Kind<Plm::BlockFuncRandom> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncRandom& block);
};

using FuncRandom = KindRenderer<Func, Plm::BlockFuncRandom>;

// The class declares this array without a bound, so it is defined ahead of Face, whose initialiser
// takes it.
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
    // Each end is decided by itself, so a number and an input's name can stand in the same range.
    // The square bracket marks start as included and the parenthesis marks end as excluded, as the
    // help text promises.
    return QStringLiteral("[") + valueOrInput(block.startProp().isExternal(), "start", formatNumber(block.start()))
           + QStringLiteral("; ") + valueOrInput(block.endProp().isExternal(), "end", formatNumber(block.end()))
           + QStringLiteral(")");
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncRandom>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncRandom>(std::move(accessor));
}

} // namespace Ple::Br

/*
 * Shows the comparison terminator as four centred lines of text, built from the block's two values
 * by bodyText. The rest comes from Face and the Terminator base, whose 3 × 2 size applies because
 * Face sets none.
 */
#include "common/block_renderers/format.h"
#include "common/block_renderers/kind_renderer.h"
#include "common/block_renderers/term/terminator.h"

#include "particle_layout_model/blocks/term/block_term_less.h"

#include <QCoreApplication>

namespace Ple::Br {

// The comparison terminator: "kill if", the lesser value, ">", the greater value.
template <>
struct Kind<Plm::BlockTermLess> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockTermLess& block);
};

using TermLess = KindRenderer<Terminator, Plm::BlockTermLess>;

// The label names are the ones bodyText puts in its braces, so both places must change together.
const KeyLabel Kind<Plm::BlockTermLess>::Labels[] = {{Plm::BlockTermLess::LesserKey, "less"},
                                                     {Plm::BlockTermLess::GreaterKey, "great"}};

const KindFace Kind<Plm::BlockTermLess>::Face{
    .caption = "TerminatorCondit",
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Terminator. Compares two inputs and if <i>Less. value</i> is "
                                                     "bigger than <i>Great. value</i>, the particle is terminated."),
             185},
};

// A value that comes through an input is shown as a placeholder, a stored one as a number. With
// the lesser external and the greater stored, the lines are "kill if", "{@less}", ">" and the
// formatted greater value.
QString Kind<Plm::BlockTermLess>::bodyText(const Plm::BlockTermLess& block)
{
    return QStringLiteral("kill if\n")
           + (block.isLesserExternal() ? QStringLiteral("{@less}") : formatFloat(block.lesser()))
           + QStringLiteral("\n>\n")
           + (block.isGreaterExternal() ? QStringLiteral("{@great}") : formatFloat(block.greater()));
}

template <>
RendererPtr makeRenderer<Plm::BlockTermLess>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<TermLess>(std::move(accessor));
}

} // namespace Ple::Br

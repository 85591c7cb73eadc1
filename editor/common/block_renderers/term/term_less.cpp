#include "common/block_renderers/term/term_less.h"

#include "common/block_renderers/format.h"

#include "particle_layout_model/blocks/term/block_term_less.h"

#include <QCoreApplication>

namespace Ple::Br {

const KeyLabel Kind<Plm::BlockTermLess>::Labels[] = {{Plm::BlockTermLess::LesserKey, "less"},
                                                     {Plm::BlockTermLess::GreaterKey, "great"}};

const KindFace Kind<Plm::BlockTermLess>::Face{
    .caption = "TerminatorCondit",
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Terminator. Compares two inputs and if <i>Less. value</i> is "
                                                     "bigger than <i>Great. value</i>, the particle is terminated."),
             185},
};

QString Kind<Plm::BlockTermLess>::bodyText(const Plm::BlockTermLess& block)
{
    return QStringLiteral("kill if\n")
           + (block.isLesserExternal() ? QStringLiteral("{@less}") : formatFloat(block.lesser()))
           + QStringLiteral("\n>\n")
           + (block.isGreaterExternal() ? QStringLiteral("{@great}") : formatFloat(block.greater()));
}

} // namespace Ple::Br

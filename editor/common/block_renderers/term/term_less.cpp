#include "common/block_renderers/term/term_less.h"

#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/term/block_term_less.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

const KeyLabel Labels[] = {{Plm::BlockTermLess::LesserKey, "less"}, {Plm::BlockTermLess::GreaterKey, "great"}};

} // namespace

TermLess::TermLess(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(QStringLiteral("TerminatorCondit"));
    refreshContent();
}

boost::optional<QString> TermLess::connectorLabel(const Plm::Connector& connector) const
{
    return labelOf(Labels, connector.index);
}

QString TermLess::helpText() const
{
    return Br::helpText(QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                                          "Terminator. Compares two inputs and if <i>Less. value</i> is bigger than "
                                          "<i>Great. value</i>, the particle is terminated."),
                        185);
}

boost::optional<QString> TermLess::bodyText() const
{
    const Plm::BlockTermLess* block = block_.get();
    if (!block) {
        return boost::none;
    }
    return QStringLiteral("kill if\n") +
        (block->isLesserExternal() ? QStringLiteral("{@less}") : formatFloat(block->lesser())) +
        QStringLiteral("\n>\n") +
        (block->isGreaterExternal() ? QStringLiteral("{@great}") : formatFloat(block->greater()));
}

} // namespace Ple::Br

#include "common/block_renderers/func/func_random.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/func/block_func_random.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

const KeyLabel Labels[] = {{Plm::BlockFuncRandom::StartKey, "start"}, {Plm::BlockFuncRandom::EndKey, "end"}};

} // namespace

FuncRandom::FuncRandom(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(QStringLiteral("Random"));
    setIcon(kindIcon("layout_func_random_icon.png"));
    setFit(1, 4, 1, 1);
    refreshContent();
}

boost::optional<QString> FuncRandom::connectorLabel(const Plm::Connector& connector) const
{
    return labelOf(Labels, connector.index);
}

QString FuncRandom::helpText() const
{
    return Br::helpText(QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                                          "Function. Outputs random value in specified range. The result value will be "
                                          "greater or equal to Start and less than End. It will never equal to End."),
                        159);
}

boost::optional<QString> FuncRandom::bodyText() const
{
    const Plm::BlockFuncRandom* block = block_.get();
    if (!block) {
        return boost::none;
    }
    return QStringLiteral("[") + valueOrInput(block->startProp().isExternal(), "start", formatNumber(block->start())) +
        QStringLiteral("; ") + valueOrInput(block->endProp().isExternal(), "end", formatNumber(block->end())) +
        QStringLiteral(")");
}

} // namespace Ple::Br

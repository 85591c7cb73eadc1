#include "common/block_renderers/func/func_random_vec.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/func/block_func_random_vec.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

const KeyLabel Labels[] = {{Plm::BlockFuncRandomVec::RadiusKey, "length"}};

} // namespace

FuncRandomVec::FuncRandomVec(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    const Plm::BlockFuncRandomVec* block = block_.get();
    const bool vec2 = block && !block->is3d();
    setCaption(vec2 ? QStringLiteral("RandomVec2") : QStringLiteral("RandomVec3"));
    setIcon(kindIcon(vec2 ? "layout_func_random2_icon.png" : "layout_func_random3_icon.png"));
    setFit(2, 4, 1, 1);
    refreshContent();
}

boost::optional<QString> FuncRandomVec::connectorLabel(const Plm::Connector& connector) const
{
    return labelOf(Labels, connector.index);
}

QString FuncRandomVec::helpText() const
{
    return Br::helpText(
        QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. Outputs random 2D or 3D vector with specified length."),
        160);
}

boost::optional<QString> FuncRandomVec::bodyText() const
{
    const Plm::BlockFuncRandomVec* block = block_.get();
    if (!block) {
        return boost::none;
    }
    return block->isRadiusExternal() ? QStringLiteral("@length")
                                     : QStringLiteral("|") + formatNumber(block->radius()) + QStringLiteral("|");
}

} // namespace Ple::Br

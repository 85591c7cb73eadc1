#include "common/block_renderers/func/func_conv2to3.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/func/block_func_conv2to3.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

const KeyLabel Labels[] = {{Plm::BlockFuncConv2to3::InputKey, "xy"},
                           {Plm::BlockFuncConv2to3::ZKey, "z"},
                           {Plm::BlockFuncConv2to3::OutputKey, "xyz"}};

} // namespace

FuncConv2to3::FuncConv2to3(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(QStringLiteral("Vec3 (2+1)"));
    setFit(1, 3, 1, 1);
    refreshContent();
}

boost::optional<QString> FuncConv2to3::connectorLabel(const Plm::Connector& connector) const
{
    return labelOf(Labels, connector.index);
}

QString FuncConv2to3::helpText() const
{
    return Br::helpText(
        QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. Converts 2D value (vector) to 3D by adding Z coordinate. "),
        162);
}

boost::optional<QString> FuncConv2to3::bodyText() const
{
    const Plm::BlockFuncConv2to3* block = block_.get();
    if (!block) {
        return boost::none;
    }
    return QStringLiteral("{@xy; ") + valueOrInput(block->isZExternal(), "z", formatNumber(block->z())) +
        QStringLiteral("}");
}

} // namespace Ple::Br

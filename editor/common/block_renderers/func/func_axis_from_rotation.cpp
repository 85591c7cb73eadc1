#include "common/block_renderers/func/func_axis_from_rotation.h"

#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/func/block_func_axis_from_rotation.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

const KeyLabel Labels[] = {{0, "rotation"}, {1, "x"}, {2, "y"}};

} // namespace

FuncAxisFromRotation::FuncAxisFromRotation(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(QStringLiteral("AxesFromRot"));
    setSize(2.0f, 1.0f);
    setIcon(kindIcon("layout_func_axes_from_rot_icon.png"));
}

boost::optional<QString> FuncAxisFromRotation::connectorLabel(const Plm::Connector& connector) const
{
    const boost::optional<QString> label = labelOf(Labels, connector.index);
    return label ? label : QStringLiteral("z");
}

QString FuncAxisFromRotation::helpText() const
{
    return Br::helpText(
        QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. Converts rotation to it's coordinate system axes in space."),
        161);
}

} // namespace Ple::Br

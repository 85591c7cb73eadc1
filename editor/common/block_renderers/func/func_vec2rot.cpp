#include "common/block_renderers/func/func_vec2rot.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/func/block_func_vec2rot.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

const KeyLabel Labels[] = {{Plm::BlockFuncVec2Rot::InputKey, "vector"}};

} // namespace

FuncVec2Rot::FuncVec2Rot(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(QStringLiteral("AngleFromVec2"));
    setIcon(kindIcon("layout_func_vec2_from_angle_icon.png"));
    setFit(2, 4, 1, 1);
    refreshContent();
}

boost::optional<QString> FuncVec2Rot::connectorLabel(const Plm::Connector& connector) const
{
    return labelOf(Labels, connector.index);
}

QString FuncVec2Rot::helpText() const
{
    return Br::helpText(
        QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. Calculates rotation angle of 2D vector in degrees."), 165);
}

boost::optional<QString> FuncVec2Rot::bodyText() const
{
    const Plm::BlockFuncVec2Rot* block = block_.get();
    if (!block) {
        return boost::none;
    }
    if (block->isInputExternal()) {
        return QStringLiteral("{@vector}\n");
    }
    const glm::vec2 input = block->input();
    return QStringLiteral("\u03B1{") + formatNumber(input.x) + QStringLiteral(", ") + formatNumber(input.y) +
        QStringLiteral("}");
}

} // namespace Ple::Br

#include "common/block_renderers/func/func_move.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/func/block_func_move.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

const KeyLabel Labels[] = {{Plm::BlockFuncMove::InputKey, "position"}, {Plm::BlockFuncMove::SpeedKey, "speed"}};

// The speed in the notation of its type; empty when the property holds another type.
QString speedText(const Plm::BlockFuncMove& block)
{
    if (const auto* speed = block.speedProp<float>()) {
        return formatFloat(speed->value());
    }
    if (const auto* speed = block.speedProp<glm::vec2>()) {
        return formatVec2(speed->value());
    }
    if (const auto* speed = block.speedProp<glm::vec3>()) {
        return formatVec3(speed->value());
    }
    return {};
}

} // namespace

FuncMove::FuncMove(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    const Plm::BlockFuncMove* block = block_.get();
    const Plm::EnumConnectorType type = block ? block->type() : Plm::EnumConnectorType::Float;
    setCaption(type == Plm::EnumConnectorType::Vec2       ? QStringLiteral("Move2")
                   : type == Plm::EnumConnectorType::Vec3 ? QStringLiteral("Move3")
                                                          : QStringLiteral("Move"));
    setFit(1, 5, 1, 1);
    refreshContent();
}

boost::optional<QString> FuncMove::connectorLabel(const Plm::Connector& connector) const
{
    return labelOf(Labels, connector.index);
}

QString FuncMove::helpText() const
{
    return Br::helpText(QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. Changes input value with specified speed."),
                        169);
}

boost::optional<QString> FuncMove::bodyText() const
{
    const Plm::BlockFuncMove* block = block_.get();
    if (!block) {
        return boost::none;
    }
    return (block->isSpeedExternal() ? QStringLiteral("{@speed}") : speedText(*block)) + QStringLiteral("\nper sec.");
}

} // namespace Ple::Br

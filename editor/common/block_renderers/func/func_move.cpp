#include "common/block_renderers/format.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/func/block_func_move.h"

#include <QCoreApplication>

namespace Ple::Br {

// The movement at a speed: the speed per second; captioned by the moved value's type.
template <>
struct Kind<Plm::BlockFuncMove> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static const KindFace& faceOf(const Plm::BlockFuncMove& block);
    static QString bodyText(const Plm::BlockFuncMove& block);
};

using FuncMove = KindRenderer<Func, Plm::BlockFuncMove>;

const KeyLabel Kind<Plm::BlockFuncMove>::Labels[] = {{Plm::BlockFuncMove::InputKey, "position"},
                                                     {Plm::BlockFuncMove::SpeedKey, "speed"}};

namespace {

// The faces of the three value types differ in their captions only.
constexpr KindFace moveFace(const char* caption)
{
    return {
        .caption = caption,
        .fit = FitBounds{1, 5, 1, 1},
        .labels = Kind<Plm::BlockFuncMove>::Labels,
        .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. Changes input value with specified speed."), 169}};
}

const KindFace Move2Face = moveFace("Move2");
const KindFace Move3Face = moveFace("Move3");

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

const KindFace Kind<Plm::BlockFuncMove>::Face = moveFace("Move");

const KindFace& Kind<Plm::BlockFuncMove>::faceOf(const Plm::BlockFuncMove& block)
{
    const Plm::EnumConnectorType type = block.type();
    return type == Plm::EnumConnectorType::Vec2 ? Move2Face : type == Plm::EnumConnectorType::Vec3 ? Move3Face : Face;
}

QString Kind<Plm::BlockFuncMove>::bodyText(const Plm::BlockFuncMove& block)
{
    return (block.isSpeedExternal() ? QStringLiteral("{@speed}") : speedText(block)) + QStringLiteral("\nper sec.");
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncMove>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncMove>(std::move(accessor));
}

} // namespace Ple::Br

/*
 * Draws the face of the linear interpolation blocks for floats and for 2D and 3D vectors. A single
 * template supplies the labels, caption and help, and bodyText writes the two end values with an
 * arrow between them, then the interpolation when it is a stored number. Each makeRenderer
 * specialisation at the end fixes one value type.
 */
#include "common/block_renderers/format.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/func/block_func_lerp.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <QCoreApplication>

namespace Ple::Br {

// The linear interpolation (T = float, glm::vec2, glm::vec3): "a -> b" and the interpolation.
template <typename T>
struct Kind<Plm::BlockFuncLerp<T>> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncLerp<T>& block);
};

template <typename T>
using FuncLerp = KindRenderer<Func, Plm::BlockFuncLerp<T>>;

// These names reappear in bodyText, where a connected end is written as its bare letter.
template <typename T>
const KeyLabel Kind<Plm::BlockFuncLerp<T>>::Labels[] = {{0, "a"}, {1, "b"}, {2, "interp."}};

// The caption follows T at compile time: float gives "Lerp", glm::vec2 "Lerp2", and anything else
// "Lerp3".
template <typename T>
const KindFace Kind<Plm::BlockFuncLerp<T>>::Face{
    .caption = std::is_same_v<T, float>       ? "Lerp"
               : std::is_same_v<T, glm::vec2> ? "Lerp2"
                                              : "Lerp3",
    .fit = FitBounds{1, 5, 1, 1},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Function. Outputs linear interpolation (linear smooth change) between two values. "
                               "Basically it is <i>A + (B - A) * Interp.</i>"),
             158},
};

template <typename T>
QString Kind<Plm::BlockFuncLerp<T>>::bodyText(const Plm::BlockFuncLerp<T>& block)
{
    // Each end is decided on its own, so a stored value and a letter can be mixed on the same
    // line.
    QString text = block.fromProp().isExternal() ? QStringLiteral("a") : formatValue(block.from());
    text += QStringLiteral(" -> ");
    text += block.toProp().isExternal() ? QStringLiteral("b") : formatValue(block.to());
    // A connected interpolation has no line of its own, which leaves the text one line long. With
    // both ends connected and a stored interpolation of 0.5 the text is "a -> b" and below it
    // "i{0.5}".
    if (!block.interpProp().isExternal()) {
        text += QStringLiteral("\ni{") + formatNumber(block.interp()) + QStringLiteral("}");
    }
    return text;
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncLerp<glm::vec3>>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncLerp<glm::vec3>>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncLerp<glm::vec2>>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncLerp<glm::vec2>>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncLerp<float>>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncLerp<float>>(std::move(accessor));
}

} // namespace Ple::Br

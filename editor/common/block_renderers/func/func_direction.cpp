/*
 * Builds the face of the blocks that give a direction between two points, for 2D and 3D vectors
 * alike. One template holds the labels, caption, icon and help and turns the block's properties
 * into body text. The makeRenderer specialisations at the end pick the vector type and pass the
 * accessor on to the renderer.
 */
#include "common/block_renderers/format.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/func/block_func_direction.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <QCoreApplication>

#include <cmath>
#include <limits>

namespace Ple::Br {

// The direction from one point to another (T = glm::vec2, glm::vec3): both points, then the length
// between bars unless it is 1.
template <typename T>
struct Kind<Plm::BlockFuncDirection<T>> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncDirection<T>& block);
};

template <typename T>
using FuncDirection = KindRenderer<Func, Plm::BlockFuncDirection<T>>;

template <typename T>
const KeyLabel Kind<Plm::BlockFuncDirection<T>>::Labels[] = {{0, "from"}, {1, "to"}, {2, "length"}};

// The caption is settled at compile time, and a T other than glm::vec2 is captioned "Direction3".
template <typename T>
const KindFace Kind<Plm::BlockFuncDirection<T>>::Face{
    .caption = std::is_same_v<T, glm::vec2> ? "Direction2" : "Direction3",
    .icon = "layout_func_direction_icon.png",
    .fit = FitBounds{1, 5, 1, 2},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Function. Outputs direction vector from one point to another with specified length. "
                               "Basically, it is <i>normalize(to - from) * length.</i>"),
             154},
};

template <typename T>
QString Kind<Plm::BlockFuncDirection<T>>::bodyText(const Plm::BlockFuncDirection<T>& block)
{
    // A connected point is shown by the name of its input, because the value stored in the block
    // is not the one in use then.
    QString text = block.fromProp().isExternal() ? QStringLiteral("{@from}") : formatValue(block.from());
    text += QLatin1Char('\n');
    text += block.toProp().isExternal() ? QStringLiteral("{@to}") : formatValue(block.to());
    const bool lengthExternal = block.lengthProp().isExternal();
    // The threshold is the smallest normal float, so in practice only a length of exactly 1 is
    // left out. A length of 2 adds the line "|2|", while a connected length adds "|@length|"
    // whatever number is stored.
    if (lengthExternal || std::fabs(block.length() - 1.0f) > std::numeric_limits<float>::min()) {
        text += lengthExternal ? QStringLiteral("\n|@length|")
                               : QStringLiteral("\n|") + formatNumber(block.length()) + QStringLiteral("|");
    }
    return text;
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncDirection<glm::vec3>>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncDirection<glm::vec3>>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncDirection<glm::vec2>>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncDirection<glm::vec2>>(std::move(accessor));
}

} // namespace Ple::Br

#include "common/block_renderers/func/func_direction.h"

#include "common/block_renderers/format.h"

#include "particle_layout_model/blocks/func/block_func_direction.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

namespace Ple::Br {

template <typename T>
const KeyLabel Kind<Plm::BlockFuncDirection<T>>::Labels[] = {{0, "from"}, {1, "to"}, {2, "length"}};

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
    QString text = block.fromProp().isExternal() ? QStringLiteral("{@from}") : formatValue(block.from());
    text += QLatin1Char('\n');
    text += block.toProp().isExternal() ? QStringLiteral("{@to}") : formatValue(block.to());
    const bool lengthExternal = block.lengthProp().isExternal();
    if (lengthExternal || std::fabs(block.length() - 1.0f) > std::numeric_limits<float>::min()) {
        text += lengthExternal ? QStringLiteral("\n|@length|")
                               : QStringLiteral("\n|") + formatNumber(block.length()) + QStringLiteral("|");
    }
    return text;
}

template struct Kind<Plm::BlockFuncDirection<glm::vec2>>;
template struct Kind<Plm::BlockFuncDirection<glm::vec3>>;

} // namespace Ple::Br

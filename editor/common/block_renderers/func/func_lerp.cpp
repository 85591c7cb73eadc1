#include "common/block_renderers/func/func_lerp.h"

#include "common/block_renderers/format.h"

#include "particle_layout_model/blocks/func/block_func_lerp.h"

#include <QCoreApplication>

namespace Ple::Br {

template <typename T>
const KeyLabel Kind<Plm::BlockFuncLerp<T>>::Labels[] = {{0, "a"}, {1, "b"}, {2, "interp."}};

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
    QString text = block.fromProp().isExternal() ? QStringLiteral("a") : formatValue(block.from());
    text += QStringLiteral(" -> ");
    text += block.toProp().isExternal() ? QStringLiteral("b") : formatValue(block.to());
    if (!block.interpProp().isExternal()) {
        text += QStringLiteral("\ni{") + formatNumber(block.interp()) + QStringLiteral("}");
    }
    return text;
}

template struct Kind<Plm::BlockFuncLerp<float>>;
template struct Kind<Plm::BlockFuncLerp<glm::vec2>>;
template struct Kind<Plm::BlockFuncLerp<glm::vec3>>;

} // namespace Ple::Br

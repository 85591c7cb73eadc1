#include "common/block_renderers/func/func_rot2vec.h"

#include "common/block_renderers/format.h"

#include "particle_layout_model/blocks/func/block_func_rot2vec.h"

#include <QCoreApplication>

namespace Ple::Br {

const KeyLabel Kind<Plm::BlockFuncRot2Vec>::Labels[] = {{Plm::BlockFuncRot2Vec::AngleKey, "angle"},
                                                        {Plm::BlockFuncRot2Vec::LengthKey, "length"}};

const KindFace Kind<Plm::BlockFuncRot2Vec>::Face{
    .caption = "Vec2FromAngle",
    .icon = "layout_func_vec2_from_angle_icon.png",
    .fit = FitBounds{2, 4, 1, 1},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. Calculates 2D vector by angle and length."), 164},
};

QString Kind<Plm::BlockFuncRot2Vec>::bodyText(const Plm::BlockFuncRot2Vec& block)
{
    QString text = block.isAngleExternal()
                       ? QStringLiteral("\u03B1{@angle}\n")
                       : QStringLiteral("\u03B1{") + formatNumber(block.angle()) + QStringLiteral("}\n");
    text += block.isLengthExternal() ? QStringLiteral("|@length|")
                                     : QStringLiteral("|") + formatNumber(block.length()) + QStringLiteral("|");
    return text;
}

} // namespace Ple::Br

/*
 * Shows the block that makes a 2D vector from an angle and a length. Face and Labels hold the
 * constant look and input names, and bodyText builds the part that changes with the block.
 * makeRenderer binds them to an accessor through KindRenderer.
 */
#include "common/block_renderers/format.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/func/block_func_rot2vec.h"

#include <QCoreApplication>

namespace Ple::Br {

// The 2D vector from an angle: the angle and the length.
template <>
struct Kind<Plm::BlockFuncRot2Vec> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncRot2Vec& block);
};

using FuncRot2Vec = KindRenderer<Func, Plm::BlockFuncRot2Vec>;

const KeyLabel Kind<Plm::BlockFuncRot2Vec>::Labels[] = {{Plm::BlockFuncRot2Vec::AngleKey, "angle"},
                                                        {Plm::BlockFuncRot2Vec::LengthKey, "length"}};

const KindFace Kind<Plm::BlockFuncRot2Vec>::Face{
    .caption = "Vec2FromAngle",
    .icon = "layout_func_vec2_from_angle_icon.png",
    .fit = FitBounds{2, 4, 1, 1},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. Calculates 2D vector by angle and length."), 164},
};

// Gives two lines in every case, the angle first. With plain values that format as 30 and 2 the
// text is "α{30}" over "|2|"; with both inputs external it is "α{@angle}" over "|@length|".
QString Kind<Plm::BlockFuncRot2Vec>::bodyText(const Plm::BlockFuncRot2Vec& block)
{
    QString text = block.isAngleExternal()
                       ? QStringLiteral("\u03B1{@angle}\n")
                       : QStringLiteral("\u03B1{") + formatNumber(block.angle()) + QStringLiteral("}\n");
    // The length is tested apart from the angle, so one line can show a number while the other
    // shows an input.
    text += block.isLengthExternal() ? QStringLiteral("|@length|")
                                     : QStringLiteral("|") + formatNumber(block.length()) + QStringLiteral("|");
    return text;
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncRot2Vec>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncRot2Vec>(std::move(accessor));
}

} // namespace Ple::Br

/*
 * Shows the block that computes the angle of a 2D vector. The constant look is in Face, the single
 * input's name in Labels, and bodyText shows either the stored vector or the name of the input
 * that supplies it. makeRenderer passes the accessor to a KindRenderer of the Func family.
 */
#include "common/block_renderers/format.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/func/block_func_vec2rot.h"

#include <QCoreApplication>

namespace Ple::Br {

// The angle of a 2D vector: the vector.
template <>
struct Kind<Plm::BlockFuncVec2Rot> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncVec2Rot& block);
};

using FuncVec2Rot = KindRenderer<Func, Plm::BlockFuncVec2Rot>;

const KeyLabel Kind<Plm::BlockFuncVec2Rot>::Labels[] = {{Plm::BlockFuncVec2Rot::InputKey, "vector"}};

const KindFace Kind<Plm::BlockFuncVec2Rot>::Face{
    .caption = "AngleFromVec2",
    .icon = "layout_func_vec2_from_angle_icon.png",
    .fit = FitBounds{2, 4, 1, 1},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. Calculates rotation angle of 2D vector in degrees."),
             165},
};

QString Kind<Plm::BlockFuncVec2Rot>::bodyText(const Plm::BlockFuncVec2Rot& block)
{
    // Both components come through one connector, so a single test settles the whole text and the
    // stored vector is left unread.
    if (block.isInputExternal()) {
        return QStringLiteral("{@vector}\n");
    }
    const glm::vec2 input = block.input();
    // A vector whose components format as 1 and 0 reads "α{1, 0}".
    return QStringLiteral("\u03B1{") + formatNumber(input.x) + QStringLiteral(", ") + formatNumber(input.y)
           + QStringLiteral("}");
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncVec2Rot>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncVec2Rot>(std::move(accessor));
}

} // namespace Ple::Br

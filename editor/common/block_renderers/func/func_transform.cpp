/*
 * Shows the block that applies a 2D affine transformation, or its inverse, to a point. The block's
 * inverted flag selects one of two constant faces in faceOf, and bodyText lists the parameters.
 * The faces have neither an icon nor labels.
 */
#include "common/block_renderers/format.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/func/block_func_transform.h"

#include <QCoreApplication>

namespace Ple::Br {

// The 2D affine transformation or its inverse: translation, rotation and scale.
template <>
struct Kind<Plm::BlockFuncTransform> {
    // The transformation's, not inverted.
    static const KindFace Face;
    static const KindFace& faceOf(const Plm::BlockFuncTransform& block);
    static QString bodyText(const Plm::BlockFuncTransform& block);
};

using FuncTransform = KindRenderer<Func, Plm::BlockFuncTransform>;

namespace {

// Kept outside Kind as only faceOf uses it. Its bounds equal those of Face, so switching the flag
// leaves the limits of the block's size alone.
const KindFace InvertedFace{
    .caption = "InvTransform2",
    .fit = FitBounds{1, 5, 1, 1},
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. Applies inverted affine transformation to a point."),
             172},
};

} // namespace

const KindFace Kind<Plm::BlockFuncTransform>::Face{
    .caption = "Transform2",
    .fit = FitBounds{1, 5, 1, 1},
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. Applies affine transformation to a point."), 171},
};

const KindFace& Kind<Plm::BlockFuncTransform>::faceOf(const Plm::BlockFuncTransform& block)
{
    return block.inverted() ? InvertedFace : Face;
}

// The flag has no part in the text: a block and its inverse with equal parameters read alike, and
// only the caption and help tell them apart.
QString Kind<Plm::BlockFuncTransform>::bodyText(const Plm::BlockFuncTransform& block)
{
    const glm::vec2 position = block.position();
    // Position is in braces, then come rotation and scale. A shift of 1 and 2, a rotation of 90
    // and a scale of 3 read "{1; 2}; 90; 3" when the numbers format that way.
    return QStringLiteral("{") + formatNumber(position.x) + QStringLiteral("; ") + formatNumber(position.y)
           + QStringLiteral("}; ") + formatNumber(block.rotation()) + QStringLiteral("; ")
           + formatNumber(block.scale());
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncTransform>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncTransform>(std::move(accessor));
}

} // namespace Ple::Br

#include "common/block_renderers/func/func_transform.h"

#include "common/block_renderers/format.h"

#include "particle_layout_model/blocks/func/block_func_transform.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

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

QString Kind<Plm::BlockFuncTransform>::bodyText(const Plm::BlockFuncTransform& block)
{
    const glm::vec2 position = block.position();
    return QStringLiteral("{") + formatNumber(position.x) + QStringLiteral("; ") + formatNumber(position.y)
           + QStringLiteral("}; ") + formatNumber(block.rotation()) + QStringLiteral("; ")
           + formatNumber(block.scale());
}

} // namespace Ple::Br

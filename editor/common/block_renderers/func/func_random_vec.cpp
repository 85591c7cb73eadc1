#include "common/block_renderers/func/func_random_vec.h"

#include "common/block_renderers/format.h"

#include "particle_layout_model/blocks/func/block_func_random_vec.h"

#include <QCoreApplication>

namespace Ple::Br {

const KeyLabel Kind<Plm::BlockFuncRandomVec>::Labels[] = {{Plm::BlockFuncRandomVec::RadiusKey, "length"}};

namespace {

// The faces of the two dimensions differ in their captions and icons only.
constexpr KindFace randomVecFace(const char* caption, const char* icon)
{
    return {.caption = caption,
            .icon = icon,
            .fit = FitBounds{2, 4, 1, 1},
            .labels = Kind<Plm::BlockFuncRandomVec>::Labels,
            .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                                       "Function. Outputs random 2D or 3D vector with specified length."),
                     160}};
}

const KindFace Vec2Face = randomVecFace("RandomVec2", "layout_func_random2_icon.png");

} // namespace

const KindFace Kind<Plm::BlockFuncRandomVec>::Face = randomVecFace("RandomVec3", "layout_func_random3_icon.png");

const KindFace& Kind<Plm::BlockFuncRandomVec>::faceOf(const Plm::BlockFuncRandomVec& block)
{
    return block.is3d() ? Face : Vec2Face;
}

QString Kind<Plm::BlockFuncRandomVec>::bodyText(const Plm::BlockFuncRandomVec& block)
{
    return block.isRadiusExternal() ? QStringLiteral("@length")
                                    : QStringLiteral("|") + formatNumber(block.radius()) + QStringLiteral("|");
}

} // namespace Ple::Br

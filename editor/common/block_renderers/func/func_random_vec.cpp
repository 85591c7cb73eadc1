/*
 * Shows the random-vector block, one block class that stands for two dimensions. The look is
 * therefore picked per block: faceOf asks the block for its dimension and returns one of two
 * constant faces built by the same function. The body text depends on the length alone and reads
 * the same for 2D and 3D.
 */
#include "common/block_renderers/format.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/func/block_func_random_vec.h"

#include <QCoreApplication>

namespace Ple::Br {

// The random 2D or 3D vector: its length between bars; captioned and drawn by its dimension.
template <>
struct Kind<Plm::BlockFuncRandomVec> {
    static const KeyLabel Labels[];
    // The 3D vector's.
    static const KindFace Face;
    // The reference is to an object of static storage duration, so it stays valid after the block
    // is gone.
    static const KindFace& faceOf(const Plm::BlockFuncRandomVec& block);
    static QString bodyText(const Plm::BlockFuncRandomVec& block);
};

using FuncRandomVec = KindRenderer<Func, Plm::BlockFuncRandomVec>;

const KeyLabel Kind<Plm::BlockFuncRandomVec>::Labels[] = {{Plm::BlockFuncRandomVec::RadiusKey, "length"}};

namespace {

// The faces of the two dimensions differ in their captions and icons only.
constexpr KindFace randomVecFace(const char* caption, const char* icon)
{
    // Bounds, labels and help are written once here, so a change to them reaches both dimensions.
    // Labels must already be defined above, since its size is unknown from the class alone.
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
    // The bars go around a number only: a radius that formats as 2 gives "|2|", while an external
    // one gives the bare "@length". The key is named for the radius, but the user sees "length"
    // here and in Labels.
    return block.isRadiusExternal() ? QStringLiteral("@length")
                                    : QStringLiteral("|") + formatNumber(block.radius()) + QStringLiteral("|");
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncRandomVec>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncRandomVec>(std::move(accessor));
}

} // namespace Ple::Br

/*
 * Describes how the 2D to 3D conversion block looks in the editor: its connector labels, its
 * caption, size bounds and help, and a one-line body text. KindRenderer takes these static parts
 * from the Kind specialisation, and makeRenderer wraps a block accessor in that renderer.
 */
#include "common/block_renderers/format.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/func/block_func_conv2to3.h"

#include <QCoreApplication>

namespace Ple::Br {

// The 2D to 3D conversion: the input with the added z.
template <>
struct Kind<Plm::BlockFuncConv2to3> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncConv2to3& block);
};

using FuncConv2to3 = KindRenderer<Func, Plm::BlockFuncConv2to3>;

const KeyLabel Kind<Plm::BlockFuncConv2to3>::Labels[] = {{Plm::BlockFuncConv2to3::InputKey, "xy"},
                                                         {Plm::BlockFuncConv2to3::ZKey, "z"},
                                                         {Plm::BlockFuncConv2to3::OutputKey, "xyz"}};

const KindFace Kind<Plm::BlockFuncConv2to3>::Face{
    .caption = "Vec3 (2+1)",
    .fit = FitBounds{1, 3, 1, 1},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Function. Converts 2D value (vector) to 3D by adding Z coordinate. "),
             162},
};

QString Kind<Plm::BlockFuncConv2to3>::bodyText(const Plm::BlockFuncConv2to3& block)
{
    // The xy part is written as an input reference in every case, and only z can appear as a
    // number. An unconnected z of 2.5 gives "{@xy; 2.5}", a connected one "{@xy; @z}".
    return QStringLiteral("{@xy; ") + valueOrInput(block.isZExternal(), "z", formatNumber(block.z()))
           + QStringLiteral("}");
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncConv2to3>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncConv2to3>(std::move(accessor));
}

} // namespace Ple::Br

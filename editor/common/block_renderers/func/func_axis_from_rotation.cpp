/*
 * Describes the face of the block that splits a rotation into its axes. There is no drawing code
 * of its own: KindRenderer over Func is used as it stands, and the table in Kind supplies what
 * differs.
 */
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/func/block_func_axis_from_rotation.h"

#include <QCoreApplication>

namespace Ple::Br {

// The axes of a rotation's frame: icon only.
template <>
struct Kind<Plm::BlockFuncAxisFromRotation> {
    static const KeyLabel Labels[];
    static const KindFace Face;
};

using FuncAxisFromRotation = KindRenderer<Func, Plm::BlockFuncAxisFromRotation>;

// Keyed by connector index. The third axis has no entry and gets its "z" from otherLabel in the
// face below, as would any further connector.
const KeyLabel Kind<Plm::BlockFuncAxisFromRotation>::Labels[] = {{0, "rotation"}, {1, "x"}, {2, "y"}};

const KindFace Kind<Plm::BlockFuncAxisFromRotation>::Face{
    .caption = "AxesFromRot",
    .icon = "layout_func_axes_from_rot_icon.png",
    .size = Cells{2.0f, 1.0f},
    .labels = Labels,
    .otherLabel = "z",
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Function. Converts rotation to it's coordinate system axes in space."),
             161},
};

template <>
RendererPtr makeRenderer<Plm::BlockFuncAxisFromRotation>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncAxisFromRotation>(std::move(accessor));
}

} // namespace Ple::Br

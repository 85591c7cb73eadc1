#include "common/block_renderers/func/func_axis_from_rotation.h"

#include <QCoreApplication>

namespace Ple::Br {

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

} // namespace Ple::Br

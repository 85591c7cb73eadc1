#include "common/block_renderers/func/func_split_vec.h"

#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/func/block_func_split_vec.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

const KeyLabel Labels[] = {{0, "vec"}, {1, "x"}, {2, "y"}};

} // namespace

FuncSplitVec::FuncSplitVec(std::shared_ptr<BlockAccessor> accessor)
    : accessor_(std::move(accessor))
{
    const bool split2 =
        dynamic_cast<const Plm::BlockFuncSplitVec<glm::vec2>*>(accessor_ ? accessor_->block() : nullptr);
    setCaption(split2 ? QStringLiteral("SplitVec2") : QStringLiteral("SplitVec3"));
    setSize(2.0f, 1.0f);
    setIcon(kindIcon(split2 ? "layout_func_split_vec2_icon.png" : "layout_func_split_vec3_icon.png"));
}

boost::optional<QString> FuncSplitVec::connectorLabel(const Plm::Connector& connector) const
{
    const boost::optional<QString> label = labelOf(Labels, connector.index);
    return label ? label : QStringLiteral("z");
}

QString FuncSplitVec::helpText() const
{
    return Br::helpText(
        QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. Splits 2D or 3D value (vector) to X, Y, Z components."),
        163);
}

} // namespace Ple::Br

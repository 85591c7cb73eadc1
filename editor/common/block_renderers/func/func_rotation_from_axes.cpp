#include "common/block_renderers/func/func_rotation_from_axes.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"

#include <QCoreApplication>

#include <utility>

namespace Ple::Br {

namespace {

// The names of the two axes by the block's type; none for a type outside the table.
std::pair<const char*, const char*> axisNames(const Plm::BlockFuncRotationFromAxes& block)
{
    static const std::pair<const char*, const char*> Names[] = {{"x", "y"}, {"x", "z"}, {"y", "x"},
                                                                {"y", "z"}, {"z", "x"}, {"z", "y"}};
    const auto type = static_cast<size_t>(block.type());
    return type < std::size(Names) ? Names[type] : std::pair<const char*, const char*>{"", ""};
}

} // namespace

FuncRotationFromAxes::FuncRotationFromAxes(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(QStringLiteral("RotFromAxes"));
    setIcon(kindIcon("layout_func_rot_from_axes_icon.png"));
    setFit(2, 5, 1, 1);
    refreshContent();
}

boost::optional<QString> FuncRotationFromAxes::connectorLabel(const Plm::Connector& connector) const
{
    return readLabel([&]() -> boost::optional<QString> {
        const Plm::BlockFuncRotationFromAxes* block = block_.get();
        if (!block) {
            return boost::none;
        }
        const auto [first, second] = axisNames(*block);
        const KeyLabel labels[] = {{Plm::BlockFuncRotationFromAxes::FirstAxisKey, first},
                                   {Plm::BlockFuncRotationFromAxes::SecondAxisKey, second}};
        return labelOf(labels, connector.index);
    });
}

QString FuncRotationFromAxes::helpText() const
{
    return Br::helpText(
        QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                          "Function. Outputs rotation calculated from two axes of it's coordinate system "
                          "in space."),
        156);
}

boost::optional<QString> FuncRotationFromAxes::bodyText() const
{
    const Plm::BlockFuncRotationFromAxes* block = block_.get();
    if (!block) {
        return boost::none;
    }
    const auto [first, second] = axisNames(*block);
    const auto axis = [](const char* name, bool external, const glm::vec3& value) {
        return QLatin1String(name) +
            (external ? QStringLiteral("{@") + QLatin1String(name) + QStringLiteral("}") : formatVec3(value));
    };
    return axis(first, block->isFirstAxisExternal(), block->firstAxis()) + QLatin1Char('\n') +
        axis(second, block->isSecondAxisExternal(), block->secondAxis());
}

} // namespace Ple::Br

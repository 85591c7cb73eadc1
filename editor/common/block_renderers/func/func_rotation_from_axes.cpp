/*
 * Shows the block that builds a rotation from two axes, where the block's type decides which two
 * axes they are. axisNames turns the type into a pair of names, and both the body text and the
 * connector labels take their names from it, so the two agree. As the names change with the block,
 * there is no constant Labels table as for kinds with fixed inputs.
 */
#include "common/block_renderers/format.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"

#include <QCoreApplication>

#include <utility>

namespace Ple::Br {

// The rotation from two axes of its frame: each axis named by the block's type with its value.
template <>
struct Kind<Plm::BlockFuncRotationFromAxes> {
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncRotationFromAxes& block);
    static boost::optional<QString> connectorLabel(const Plm::BlockFuncRotationFromAxes* block,
                                                   const Plm::Connector& connector);
};

using FuncRotationFromAxes = KindRenderer<Func, Plm::BlockFuncRotationFromAxes>;

namespace {

// The names of the two axes by the block's type; none for a type outside the table.
std::pair<const char*, const char*> axisNames(const Plm::BlockFuncRotationFromAxes& block)
{
    // Indexed by the numeric value of the block's type, so the order must follow that enumeration.
    // Type 3, for example, gives first "y" and second "z".
    static const std::pair<const char*, const char*> Names[] = {{"x", "y"}, {"x", "z"}, {"y", "x"},
                                                                {"y", "z"}, {"z", "x"}, {"z", "y"}};
    const auto type = static_cast<size_t>(block.type());
    // A negative type becomes a huge size_t in the cast above, so this one comparison rejects
    // values on both sides of the table.
    return type < std::size(Names) ? Names[type] : std::pair<const char*, const char*>{"", ""};
}

} // namespace

const KindFace Kind<Plm::BlockFuncRotationFromAxes>::Face{
    .caption = "RotFromAxes",
    .icon = "layout_func_rot_from_axes_icon.png",
    .fit = FitBounds{2, 5, 1, 1},
    .help = {QT_TRANSLATE_NOOP(
                 "Ple::BlockRenderer",
                 "Function. Outputs rotation calculated from two axes of it's coordinate system in space."),
             156},
};

QString Kind<Plm::BlockFuncRotationFromAxes>::bodyText(const Plm::BlockFuncRotationFromAxes& block)
{
    const auto [first, second] = axisNames(block);
    // The name stands before the value in both cases: an external x axis reads "x{@x}", a plain
    // one "x" followed by its formatted vector.
    const auto axis = [](const char* name, bool external, const glm::vec3& value) {
        return QLatin1String(name)
               + (external ? QStringLiteral("{@") + QLatin1String(name) + QStringLiteral("}") : formatVec3(value));
    };
    return axis(first, block.isFirstAxisExternal(), block.firstAxis()) + QLatin1Char('\n')
           + axis(second, block.isSecondAxisExternal(), block.secondAxis());
}

boost::optional<QString> Kind<Plm::BlockFuncRotationFromAxes>::connectorLabel(
    const Plm::BlockFuncRotationFromAxes* block, const Plm::Connector& connector)
{
    return readLabel([&]() -> boost::optional<QString> {
        // Without a block there is no type, hence no names to choose from.
        if (!block) {
            return boost::none;
        }
        const auto [first, second] = axisNames(*block);
        // Built anew on each call, since the names follow the block's present type; the keys stay
        // the same whatever the type.
        const KeyLabel labels[] = {{Plm::BlockFuncRotationFromAxes::FirstAxisKey, first},
                                   {Plm::BlockFuncRotationFromAxes::SecondAxisKey, second}};
        return labelOf(labels, connector.index);
    });
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncRotationFromAxes>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncRotationFromAxes>(std::move(accessor));
}

} // namespace Ple::Br

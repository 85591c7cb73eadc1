#include "common/block_renderers/func/func_lerp.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/func/block_func_lerp.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

const KeyLabel Labels[] = {{0, "a"}, {1, "b"}, {2, "interp."}};

} // namespace

template <typename T>
FuncLerp<T>::FuncLerp(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(std::is_same_v<T, float>           ? QStringLiteral("Lerp")
                   : std::is_same_v<T, glm::vec2> ? QStringLiteral("Lerp2")
                                                  : QStringLiteral("Lerp3"));
    // The kind has no picture among the images: the icon stays null and takes no room.
    setIcon(kindIcon("layout_func_lerp_icon.png"));
    setFit(1, 5, 1, 1);
    refreshContent();
}

template <typename T>
boost::optional<QString> FuncLerp<T>::connectorLabel(const Plm::Connector& connector) const
{
    return labelOf(Labels, connector.index);
}

template <typename T>
QString FuncLerp<T>::helpText() const
{
    return Br::helpText(QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                                          "Function. Outputs linear interpolation (linear smooth change) between two "
                                          "values. Basically it is <i>A + (B - A) * Interp.</i>"),
                        158);
}

template <typename T>
boost::optional<QString> FuncLerp<T>::bodyText() const
{
    const Plm::BlockFuncLerp<T>* block = block_.get();
    if (!block) {
        return boost::none;
    }
    QString text = block->fromProp().isExternal() ? QStringLiteral("a") : formatValue(block->from());
    text += QStringLiteral(" -> ");
    text += block->toProp().isExternal() ? QStringLiteral("b") : formatValue(block->to());
    if (!block->interpProp().isExternal()) {
        text += QStringLiteral("\ni{") + formatNumber(block->interp()) + QStringLiteral("}");
    }
    return text;
}

template class FuncLerp<float>;
template class FuncLerp<glm::vec2>;
template class FuncLerp<glm::vec3>;

} // namespace Ple::Br

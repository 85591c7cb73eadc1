#include "common/block_renderers/func/func_distrib.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/func/block_func_distrib.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

const KeyLabel Labels[] = {{1, "x"}, {2, "y"}, {3, "z"}};

} // namespace

template <typename T>
FuncDistrib<T>::FuncDistrib(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(std::is_same_v<T, float>           ? QStringLiteral("Value")
                   : std::is_same_v<T, glm::vec2> ? QStringLiteral("Value2")
                                                  : QStringLiteral("Value3"));
    setFit(1, 4, 1, 1);
    refreshContent();
}

template <typename T>
boost::optional<QString> FuncDistrib<T>::connectorLabel(const Plm::Connector& connector) const
{
    return labelOf(Labels, connector.index);
}

template <typename T>
QString FuncDistrib<T>::helpText() const
{
    return Br::helpText(QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                                          "Function. Outputs 1D, 2D or 3D value specified in the block properties."),
                        153);
}

template <typename T>
QString FuncDistrib<T>::componentText(unsigned int i) const
{
    const Plm::BlockFuncDistrib<T>* block = block_.get();
    if (!block || i >= block->numComponents() || i >= 3) {
        return {};
    }
    const Plm::PropBaseTyped<float>& component = block->component(i);
    static const char* const Inputs[] = {"x", "y", "z"};
    return valueOrInput(component.isExternal(), Inputs[i], formatNumber(component.value()));
}

template <typename T>
QString FuncDistrib<T>::valueText() const
{
    const Plm::BlockFuncDistrib<T>* block = block_.get();
    QString text;
    for (unsigned int i = 0; block && i < block->numComponents() && i < 3; ++i) {
        if (i > 0) {
            text += QStringLiteral("; ");
        }
        text += componentText(i);
    }
    return text;
}

template <typename T>
boost::optional<QString> FuncDistrib<T>::bodyText() const
{
    if (!block_.get()) {
        return boost::none;
    }
    return QStringLiteral("{") + valueText() + QStringLiteral("}");
}

template class FuncDistrib<float>;
template class FuncDistrib<glm::vec2>;
template class FuncDistrib<glm::vec3>;

} // namespace Ple::Br

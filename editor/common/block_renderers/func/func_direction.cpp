#include "common/block_renderers/func/func_direction.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/func/block_func_direction.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

namespace Ple::Br {

namespace {

const KeyLabel Labels[] = {{0, "from"}, {1, "to"}, {2, "length"}};

} // namespace

template <typename T>
FuncDirection<T>::FuncDirection(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(std::is_same_v<T, glm::vec2> ? QStringLiteral("Direction2") : QStringLiteral("Direction3"));
    setIcon(kindIcon("layout_func_direction_icon.png"));
    setFit(1, 5, 1, 2);
    refreshContent();
}

template <typename T>
boost::optional<QString> FuncDirection<T>::connectorLabel(const Plm::Connector& connector) const
{
    return labelOf(Labels, connector.index);
}

template <typename T>
QString FuncDirection<T>::helpText() const
{
    return Br::helpText(QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                                          "Function. Outputs direction vector from one point to another with specified "
                                          "length. Basically, it is <i>normalize(to - from) * length.</i>"),
                        154);
}

template <typename T>
boost::optional<QString> FuncDirection<T>::bodyText() const
{
    const Plm::BlockFuncDirection<T>* block = block_.get();
    if (!block) {
        return boost::none;
    }
    QString text = block->fromProp().isExternal() ? QStringLiteral("{@from}") : formatValue(block->from());
    text += QLatin1Char('\n');
    text += block->toProp().isExternal() ? QStringLiteral("{@to}") : formatValue(block->to());
    const bool lengthExternal = block->lengthProp().isExternal();
    if (lengthExternal || std::fabs(block->length() - 1.0f) > std::numeric_limits<float>::min()) {
        text += lengthExternal ? QStringLiteral("\n|@length|")
                               : QStringLiteral("\n|") + formatNumber(block->length()) + QStringLiteral("|");
    }
    return text;
}

template class FuncDirection<glm::vec2>;
template class FuncDirection<glm::vec3>;

} // namespace Ple::Br

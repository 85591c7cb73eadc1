#include "common/block_renderers/glob/glob_param.h"

#include "common/block_renderers/format.h"

#include "particle_layout_model/blocks/glob/block_glob_param.h"

#include <QCoreApplication>

namespace Ple::Br {

template <typename T>
const KindFace Kind<Plm::BlockGlobParamTyped<T>>::Face{
    .caption = std::is_same_v<T, float>       ? "CustomProperty"
               : std::is_same_v<T, glm::vec2> ? "CustomProperty2"
               : std::is_same_v<T, glm::vec3> ? "CustomProperty3"
                                              : "CustomPropertyR",
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Emitter's property. These blocks add custom properties to the emitter. These "
                               "properties can be used to pass parameters to emitter instances."),
             180},
};

template <typename T>
QString Kind<Plm::BlockGlobParamTyped<T>>::bodyText(Plm::BlockGlobParamTyped<T>& block)
{
    QString text = QString::fromStdString(block.name());
    const Plm::PropBaseTyped<T>& value = block.valueProp();
    if (!value.isExternal()) {
        text += QLatin1Char('\n') + formatValue(value.value());
    }
    return text;
}

template struct Kind<Plm::BlockGlobParamTyped<float>>;
template struct Kind<Plm::BlockGlobParamTyped<glm::vec2>>;
template struct Kind<Plm::BlockGlobParamTyped<glm::vec3>>;
template struct Kind<Plm::BlockGlobParamTyped<glm::quat>>;

} // namespace Ple::Br

/*
 * Renders the emitter's custom property blocks for four value types from one template. Kind
 * supplies the caption, help and body text for a given T, GlobParam joins it to the Glob base, and
 * each makeRenderer specialization at the end instantiates the pair for one type. A further type
 * needs a caption case and a factory of its own.
 */
#include "common/block_renderers/format.h"
#include "common/block_renderers/glob/glob.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/glob/block_glob_param.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <QCoreApplication>

namespace Ple::Br {

// The emitter's custom properties (T = float, glm::vec2, glm::vec3, glm::quat): the name, then the
// value unless it comes through a connector.
template <typename T>
struct Kind<Plm::BlockGlobParamTyped<T>> {
    static const KindFace Face;
    static QString bodyText(Plm::BlockGlobParamTyped<T>& block);
};

template <typename T>
using GlobParam = KindRenderer<Glob, Plm::BlockGlobParamTyped<T>>;

// The caption is picked at compile time; whatever is not float, glm::vec2 or glm::vec3 takes the
// last one, which among the four types means glm::quat. No size is given, so the 3 × 1 cells set
// by Glob stay.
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
    // The line break belongs to the value, so a connected property shows its name with no empty
    // line below. A property named "Speed" has two lines with its own value and one when
    // connected.
    if (!value.isExternal()) {
        text += QLatin1Char('\n') + formatValue(value.value());
    }
    return text;
}

template <>
RendererPtr makeRenderer<Plm::BlockGlobParamTyped<glm::quat>>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<GlobParam<glm::quat>>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockGlobParamTyped<glm::vec3>>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<GlobParam<glm::vec3>>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockGlobParamTyped<glm::vec2>>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<GlobParam<glm::vec2>>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockGlobParamTyped<float>>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<GlobParam<float>>(std::move(accessor));
}

} // namespace Ple::Br

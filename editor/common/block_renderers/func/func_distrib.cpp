/*
 * Shows a 1D, 2D or 3D value as text in braces and shares the pieces of that text through the
 * header. componentText writes one component, valueText joins them, and bodyText adds the braces
 * for the face. The two shared templates are defined here and instantiated by hand for the three
 * value types, while makeRenderer has one specialisation per type.
 */
#include "common/block_renderers/func/func_distrib.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/func/block_func_distrib.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <QCoreApplication>

namespace Ple::Br {

// The value: its components in braces.
template <typename T>
struct Kind<Plm::BlockFuncDistrib<T>> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncDistrib<T>& block);
};

template <typename T>
using FuncDistrib = KindRenderer<Func, Plm::BlockFuncDistrib<T>>;

// Connector keys start at 1 but component indices start at 0, so key 1 belongs to component 0. The
// same three labels serve every T.
template <typename T>
const KeyLabel Kind<Plm::BlockFuncDistrib<T>>::Labels[] = {{1, "x"}, {2, "y"}, {3, "z"}};

template <typename T>
const KindFace Kind<Plm::BlockFuncDistrib<T>>::Face{
    .caption = std::is_same_v<T, float>       ? "Value"
               : std::is_same_v<T, glm::vec2> ? "Value2"
                                              : "Value3",
    .fit = FitBounds{1, 4, 1, 1},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Function. Outputs 1D, 2D or 3D value specified in the block properties."),
             153},
};

template <typename T>
QString Kind<Plm::BlockFuncDistrib<T>>::bodyText(const Plm::BlockFuncDistrib<T>& block)
{
    return QStringLiteral("{") + valueText(block) + QStringLiteral("}");
}

template <typename T>
QString componentText(const Plm::BlockFuncDistrib<T>& block, unsigned int i)
{
    // Two limits apply: the block's own number of components, and the three names in Inputs. An
    // index beyond either gives an empty text instead of a read out of range.
    if (i >= block.numComponents() || i >= 3) {
        return {};
    }
    const Plm::PropBaseTyped<float>& component = block.component(i);
    static const char* const Inputs[] = {"x", "y", "z"};
    return valueOrInput(component.isExternal(), Inputs[i], formatNumber(component.value()));
}

template <typename T>
QString valueText(const Plm::BlockFuncDistrib<T>& block)
{
    QString text;
    // The separator goes before each component but the first, so none trails. A 2D value of 1 and
    // 2.5 becomes "1; 2.5" and bodyText makes it "{1; 2.5}".
    for (unsigned int i = 0; i < block.numComponents() && i < 3; ++i) {
        if (i > 0) {
            text += QStringLiteral("; ");
        }
        text += componentText(block, i);
    }
    return text;
}

// The header only declares these templates, so callers elsewhere link against the instantiations
// below. A further value type needs its own pair, or such calls fail at link time.
template QString componentText(const Plm::BlockFuncDistrib<float>&, unsigned int);
template QString componentText(const Plm::BlockFuncDistrib<glm::vec2>&, unsigned int);
template QString componentText(const Plm::BlockFuncDistrib<glm::vec3>&, unsigned int);
template QString valueText(const Plm::BlockFuncDistrib<float>&);
template QString valueText(const Plm::BlockFuncDistrib<glm::vec2>&);
template QString valueText(const Plm::BlockFuncDistrib<glm::vec3>&);

template <>
RendererPtr makeRenderer<Plm::BlockFuncDistrib<glm::vec3>>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncDistrib<glm::vec3>>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncDistrib<glm::vec2>>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncDistrib<glm::vec2>>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncDistrib<float>>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncDistrib<float>>(std::move(accessor));
}

} // namespace Ple::Br

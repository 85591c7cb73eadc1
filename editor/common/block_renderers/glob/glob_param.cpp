#include "common/block_renderers/glob/glob_param.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/glob/block_glob_param.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

// The value's property of a typed global parameter, or null for another type.
template <typename T>
Plm::PropBaseTyped<T>* valueOf(Plm::BlockGlobParam& block)
{
    auto* typed = dynamic_cast<Plm::BlockGlobParamTyped<T>*>(&block);
    return typed ? &typed->valueProp() : nullptr;
}

// "\n" and the value in the notation of its type; empty while it comes through a connector.
QString valueLine(Plm::BlockGlobParam& block)
{
    if (const auto* value = valueOf<float>(block)) {
        return value->isExternal() ? QString() : QLatin1Char('\n') + formatFloat(value->value());
    }
    if (const auto* value = valueOf<glm::vec2>(block)) {
        return value->isExternal() ? QString() : QLatin1Char('\n') + formatVec2(value->value());
    }
    if (const auto* value = valueOf<glm::vec3>(block)) {
        return value->isExternal() ? QString() : QLatin1Char('\n') + formatVec3(value->value());
    }
    if (const auto* value = valueOf<glm::quat>(block)) {
        return value->isExternal() ? QString() : QLatin1Char('\n') + formatQuat(value->value());
    }
    return {};
}

} // namespace

GlobParam::GlobParam(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    static const char* const Captions[] = {"CustomProperty", "CustomProperty2", "CustomProperty3", "CustomPropertyR"};
    const Plm::BlockGlobParam* block = block_.get();
    const auto type = block ? static_cast<size_t>(block->valueType()) : 0;
    setCaption(QString::fromLatin1(type < std::size(Captions) ? Captions[type] : Captions[0]));
}

QString GlobParam::helpText() const
{
    return Br::helpText(
        QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                          "Emitter's property. These blocks add custom properties to the emitter. These "
                          "properties can be used to pass parameters to emitter instances."),
        180);
}

boost::optional<QString> GlobParam::bodyText() const
{
    Plm::BlockGlobParam* block = block_.get();
    if (!block) {
        return boost::none;
    }
    return QString::fromStdString(block->name()) + valueLine(*block);
}

} // namespace Ple::Br

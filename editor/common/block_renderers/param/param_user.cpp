/*
 * Renders the user parameters of four value types together with the particle's position and
 * velocity, which are handled as user parameters with extra options. Each kind has a static face
 * and a bodyText that joins a burst mark, the options where there are some, the name and perhaps
 * the initial value. A line feed in that text separates the two lines the parameter family draws.
 * ParamUser adds the marker stripe under them, and the makeRenderer specialisations at the end tie
 * each block class to its renderer.
 */
#include "common/block_renderers/format.h"
#include "common/block_renderers/kind_renderer.h"
#include "common/block_renderers/param/param.h"

#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <QCoreApplication>

namespace Ple::Br {

// The user parameters: the name (with "*" for a shared burst), then the initial value unless it
// comes through the input.
template <typename T>
struct Kind<Plm::BlockParamUserTyped<T>> {
    static const KindFace Face;
    static QString bodyText(const Plm::BlockParamUserTyped<T>& block);
};

// The particle's position: a user parameter with its option in brackets ("[R]" when it turns with
// the emitter).
template <>
struct Kind<Plm::BlockParamPosition> {
    static const KindFace Face;
    static QString bodyText(const Plm::BlockParamPosition& block);
};

// The particle's velocity: a user parameter with its options in brackets ("V" when it adds the
// emitter's velocity, "R" when it turns with the emitter).
template <>
struct Kind<Plm::BlockParamVelocity> {
    static const KindFace Face;
    static QString bodyText(const Plm::BlockParamVelocity& block);
};

// A user parameter (BlockT = Plm::BlockParamUserTyped<T>, Plm::BlockParamPosition,
// Plm::BlockParamVelocity) with its marker stripe.
template <typename BlockT>
class ParamUser final : public KindRenderer<Param, BlockT> {
public:
    using KindRenderer<Param, BlockT>::KindRenderer;

protected:
    void paintContent(QPainter* painter, const QSize& size) override;
};

namespace {

// Shared by the faces below, which keep only a span of it, so it must have static storage.
const KeyLabel ParamUserLabels[] = {{Plm::BlockParamUser::InitKey, "init"}, {Plm::BlockParamUser::OutputKey, "value"}};

// "*" for a shared burst.
QString burstMark(const Plm::BlockParamUser& block)
{
    // The mark is a prefix: callers put it first, ahead of the brackets and the name.
    return block.sharedBurst() ? QStringLiteral("*") : QString();
}

// The name, then the initial value in the notation of its type unless it comes through the input.
template <typename T>
QString nameAndInit(const Plm::BlockParamUserTyped<T>& block)
{
    QString text = QString::fromStdString(block.name());
    // A parameter "Size" with its own initial value gives "Size", a line feed and the formatted
    // value, hence two lines; fed through the input it gives "Size" alone, and init() is not read.
    if (!block.isInitExternal()) {
        text += QLatin1Char('\n') + formatValue(block.init());
    }
    return text;
}

} // namespace

// One definition serves the four value types, and the caption is picked at compile time. The last
// branch takes whatever is not float, vec2 or vec3, so a new value type needs its own branch or it
// will be captioned as the rotation.
template <typename T>
const KindFace Kind<Plm::BlockParamUserTyped<T>>::Face{
    .caption = std::is_same_v<T, float>       ? "CustomProperty"
               : std::is_same_v<T, glm::vec2> ? "CustomProperty2"
               : std::is_same_v<T, glm::vec3> ? "CustomProperty3"
                                              : "CustomPropertyR",
    .labels = ParamUserLabels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Particle's properties. These blocks store a custom value for a particle. Possible "
                               "value types are: 1D, 2D, 3D value and Rotation (see block name suffix)."),
             147},
};

template <typename T>
QString Kind<Plm::BlockParamUserTyped<T>>::bodyText(const Plm::BlockParamUserTyped<T>& block)
{
    // A shared burst named "Property" starts with "*Property"; there are no brackets, unlike for
    // position and velocity.
    QString text = burstMark(block);
    text += nameAndInit(block);
    return text;
}

const KindFace Kind<Plm::BlockParamPosition>::Face{
    .caption = "Position",
    .labels = ParamUserLabels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Particle's property. The block works in the same way as CustomProperty3 does, but when "
                               "particle is created it will add emitter position to Init value of the block."),
             148},
};

QString Kind<Plm::BlockParamPosition>::bodyText(const Plm::BlockParamPosition& block)
{
    QString text = burstMark(block);
    // The brackets stay when the option is off, so a position reads "[]Position" or "[R]Position".
    text += block.applyRot() ? QStringLiteral("[R]") : QStringLiteral("[]");
    // T is deduced from the BlockParamUserTyped base of the block, so the position needs no value
    // type named here.
    text += nameAndInit(block);
    return text;
}

const KindFace Kind<Plm::BlockParamVelocity>::Face{
    .caption = "Velocity",
    .labels = ParamUserLabels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Particle's property. The block works in the same way as CustomProperty3 does, but when "
                               "particle is created emitter's velocity will be added to the Init value."),
             149},
};

QString Kind<Plm::BlockParamVelocity>::bodyText(const Plm::BlockParamVelocity& block)
{
    QString text = burstMark(block);
    text += QLatin1Char('[');
    // The two options are independent and V comes before R, giving "[]", "[V]", "[R]" or "[VR]"; a
    // shared burst with both on reads "*[VR]Velocity".
    if (block.addVel()) {
        text += QLatin1Char('V');
    }
    if (block.applyRot()) {
        text += QLatin1Char('R');
    }
    text += QLatin1Char(']');
    text += nameAndInit(block);
    return text;
}

template <typename BlockT>
void ParamUser<BlockT>::paintContent(QPainter* painter, const QSize& size)
{
    // The stripe goes first because it recolours whatever is already painted in its columns; drawn
    // after the base call, it would cover the icon and text there. When the block cannot be
    // fetched, only the stripe is left out, and the stored icon and lines are still drawn. The
    // base class depends on BlockT, so block() has to be reached through this.
    if (const BlockT* param = this->block()) {
        paintUserParamStripe(painter, size, param->emitter(), param->id());
    }
    Param::paintContent(painter, size);
}

// The flag for palette previews is left unnamed here and in the specialisations below, as these
// renderers are made the same way in both cases.
template <>
RendererPtr makeRenderer<Plm::BlockParamVelocity>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<ParamUser<Plm::BlockParamVelocity>>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockParamPosition>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<ParamUser<Plm::BlockParamPosition>>(std::move(accessor));
}

// The value types are written out one by one because a function template cannot be partially
// specialised over T, as the Kind struct above is. A new value type therefore needs a
// specialisation of its own here.
template <>
RendererPtr makeRenderer<Plm::BlockParamUserTyped<glm::quat>>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<ParamUser<Plm::BlockParamUserTyped<glm::quat>>>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockParamUserTyped<glm::vec3>>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<ParamUser<Plm::BlockParamUserTyped<glm::vec3>>>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockParamUserTyped<glm::vec2>>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<ParamUser<Plm::BlockParamUserTyped<glm::vec2>>>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockParamUserTyped<float>>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<ParamUser<Plm::BlockParamUserTyped<float>>>(std::move(accessor));
}

} // namespace Ple::Br

#include "common/block_renderers/param/param_user.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

const KeyLabel Labels[] = {{Plm::BlockParamUser::InitKey, "init"}, {Plm::BlockParamUser::OutputKey, "value"}};

const char* const UserHelp = QT_TRANSLATE_NOOP(
    "Ple::BlockRenderer",
    "Particle's properties. These blocks store a custom value for a particle. Possible value types are: 1D, 2D, 3D "
    "value and Rotation (see block name suffix).");
const char* const PositionHelp = QT_TRANSLATE_NOOP(
    "Ple::BlockRenderer",
    "Particle's property. The block works in the same way as CustomProperty3 does, but when particle is created it "
    "will add emitter position to Init value of the block.");
const char* const VelocityHelp = QT_TRANSLATE_NOOP(
    "Ple::BlockRenderer",
    "Particle's property. The block works in the same way as CustomProperty3 does, but when particle is created "
    "emitter's velocity will be added to the Init value.");

// The initial value in the notation of its type.
QString initText(const Plm::BlockParamUser& block)
{
    if (const auto* typed = dynamic_cast<const Plm::BlockParamUserTyped<float>*>(&block)) {
        return formatFloat(typed->init());
    }
    if (const auto* typed = dynamic_cast<const Plm::BlockParamUserTyped<glm::vec2>*>(&block)) {
        return formatVec2(typed->init());
    }
    if (const auto* typed = dynamic_cast<const Plm::BlockParamUserTyped<glm::vec3>*>(&block)) {
        return formatVec3(typed->init());
    }
    if (const auto* typed = dynamic_cast<const Plm::BlockParamUserTyped<glm::quat>*>(&block)) {
        return formatQuat(typed->init());
    }
    return {};
}

} // namespace

ParamUser::ParamUser(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    const Plm::BlockParamUser* block = block_.get();
    if (dynamic_cast<const Plm::BlockParamPosition*>(block)) {
        setCaption(QStringLiteral("Position"));
        help_ = PositionHelp;
        helpPage_ = 148;
    } else if (dynamic_cast<const Plm::BlockParamVelocity*>(block)) {
        setCaption(QStringLiteral("Velocity"));
        help_ = VelocityHelp;
        helpPage_ = 149;
    } else {
        static const char* const Captions[] = {"CustomProperty", "CustomProperty2", "CustomProperty3",
                                               "CustomPropertyR"};
        const auto type = block ? static_cast<size_t>(block->valueType()) : 0;
        setCaption(QString::fromLatin1(type < std::size(Captions) ? Captions[type] : Captions[0]));
        help_ = UserHelp;
        helpPage_ = 147;
    }
}

boost::optional<QString> ParamUser::connectorLabel(const Plm::Connector& connector) const
{
    return labelOf(Labels, connector.index);
}

QString ParamUser::helpText() const
{
    return Br::helpText(help_, helpPage_);
}

boost::optional<QString> ParamUser::bodyText() const
{
    const Plm::BlockParamUser* block = block_.get();
    if (!block) {
        return boost::none;
    }
    QString text;
    if (block->sharedBurst()) {
        text += QLatin1Char('*');
    }
    if (const auto* velocity = dynamic_cast<const Plm::BlockParamVelocity*>(block)) {
        text += QLatin1Char('[');
        if (velocity->addVel()) {
            text += QLatin1Char('V');
        }
        if (velocity->applyRot()) {
            text += QLatin1Char('R');
        }
        text += QLatin1Char(']');
    } else if (const auto* position = dynamic_cast<const Plm::BlockParamPosition*>(block)) {
        text += position->applyRot() ? QStringLiteral("[R]") : QStringLiteral("[]");
    }
    text += QString::fromStdString(block->name());
    if (!block->isInitExternal()) {
        text += QLatin1Char('\n') + initText(*block);
    }
    return text;
}

void ParamUser::paintContent(QPainter* painter, const QSize& size)
{
    if (const Plm::BlockParamUser* block = block_.get()) {
        paintUserParamStripe(painter, size, block->emitter(), block->id());
    }
    Param::paintContent(painter, size);
}

} // namespace Ple::Br

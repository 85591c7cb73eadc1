#include "common/block_renderers/kind_renderer.h"
#include "common/block_renderers/param/param.h"

#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/emitter/emitter.h"

#include <QCoreApplication>
#include <QImage>

#include <algorithm>

namespace Ple::Br {

template <>
struct Kind<Plm::BlockParamEmitter> {
    static const KindFace Face;
};

// The attachment of another emitter: the attached emitter's name, or "(emitter)" when there is
// none to name; one row for every two connectors; its inputs labelled with the names of the
// attached emitter's global parameters.
class ParamEmitter final : public KindRenderer<Param, Plm::BlockParamEmitter> {
public:
    explicit ParamEmitter(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;

protected:
    boost::optional<QString> bodyText() const override;
    void updateContent() override;
};

const KindFace Kind<Plm::BlockParamEmitter>::Face{
    .caption = "AttachedEmitter",
    .help = {QT_TRANSLATE_NOOP(
                 "Ple::BlockRenderer",
                 "Particle's property. Attaches another emitter from the same effect to each particle of the current "
                 "emitter. You can't attach emitter to itself and you can't attach reflection of current emitter."),
             150},
};

ParamEmitter::ParamEmitter(std::shared_ptr<BlockAccessor> accessor)
    : KindRenderer(std::move(accessor))
{
    // Read from the file as it is stored; kindIcon would give a premultiplied copy.
    setIcon(QImage(QStringLiteral(":/editor/images/layout_prop_emitter.png")));
}

boost::optional<QString> ParamEmitter::connectorLabel(const Plm::Connector& connector) const
{
    if (connector.index == 0) {
        return QStringLiteral("position");
    }
    if (!accessor()) {
        return boost::none;
    }
    // Outside an emitter of an effect, or for a key no global parameter has: an empty label.
    return readLabel([&]() -> boost::optional<QString> {
        const Plm::BlockParamEmitter* attachment = block();
        return attachment ? QString::fromStdString(attachment->attachedGlobalParamName(connector.index)) : QString();
    });
}

boost::optional<QString> ParamEmitter::bodyText() const
{
    const Plm::BlockParamEmitter* attachment = block();
    const Plm::Emitter* attached = attachment ? attachment->attachedEmitter() : nullptr;
    return attached ? QString::fromStdString(attached->name()) : QStringLiteral("(emitter)");
}

void ParamEmitter::updateContent()
{
    Param::updateContent();
    if (!accessor()) {
        return;
    }
    const Plm::BlockParamEmitter* attachment = block();
    const uint32_t connectors = attachment ? attachment->numConnectors() : 0;
    setSize(defaultWidth(), static_cast<float>((std::max(connectors, 1u) - 1) / 2 + 1));
}

template <>
RendererPtr makeRenderer<Plm::BlockParamEmitter>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<ParamEmitter>(std::move(accessor));
}

} // namespace Ple::Br

#include "common/block_renderers/param/param_emitter.h"

#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/emitter/emitter.h"

#include <QCoreApplication>
#include <QImage>

#include <algorithm>

namespace Ple::Br {

ParamEmitter::ParamEmitter(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(QStringLiteral("AttachedEmitter"));
    setIcon(QImage(QStringLiteral(":/editor/images/layout_prop_emitter.png")));
}

boost::optional<QString> ParamEmitter::connectorLabel(const Plm::Connector& connector) const
{
    if (connector.index == 0) {
        return QStringLiteral("position");
    }
    if (!block_.accessor()) {
        return boost::none;
    }
    // Outside an emitter of an effect, or for a key no global parameter has: an empty label.
    return readLabel([&]() -> boost::optional<QString> {
        const Plm::BlockParamEmitter* block = block_.get();
        return block ? QString::fromStdString(block->attachedGlobalParamName(connector.index)) : QString();
    });
}

QString ParamEmitter::helpText() const
{
    return Br::helpText(
        QT_TRANSLATE_NOOP(
            "Ple::BlockRenderer",
            "Particle's property. Attaches another emitter from the same effect to each particle of the "
            "current emitter. You can't attach emitter to itself and you can't attach reflection of current "
            "emitter."),
        150);
}

boost::optional<QString> ParamEmitter::bodyText() const
{
    const Plm::BlockParamEmitter* block = block_.get();
    const Plm::Emitter* attached = block ? block->attachedEmitter() : nullptr;
    return attached ? QString::fromStdString(attached->name()) : QStringLiteral("(emitter)");
}

void ParamEmitter::updateContent()
{
    Param::updateContent();
    if (!block_.accessor()) {
        return;
    }
    const Plm::BlockParamEmitter* block = block_.get();
    const uint32_t connectors = block ? block->numConnectors() : 0;
    setSize(defaultWidth(), static_cast<float>((std::max(connectors, 1u) - 1) / 2 + 1));
}

} // namespace Ple::Br

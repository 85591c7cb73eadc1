#include "common/block_renderers/func/func_transform.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/func/block_func_transform.h"

#include <QCoreApplication>

namespace Ple::Br {

FuncTransform::FuncTransform(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    const Plm::BlockFuncTransform* block = block_.get();
    inverted_ = block && block->inverted();
    setCaption(inverted_ ? QStringLiteral("InvTransform2") : QStringLiteral("Transform2"));
    setFit(1, 5, 1, 1);
    refreshContent();
}

QString FuncTransform::helpText() const
{
    return inverted_
        ? Br::helpText(
              QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. Applies inverted affine transformation to a point."),
              172)
        : Br::helpText(QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. Applies affine transformation to a point."),
                       171);
}

boost::optional<QString> FuncTransform::bodyText() const
{
    const Plm::BlockFuncTransform* block = block_.get();
    if (!block) {
        return boost::none;
    }
    const glm::vec2 position = block->position();
    return QStringLiteral("{") + formatNumber(position.x) + QStringLiteral("; ") + formatNumber(position.y) +
        QStringLiteral("}; ") + formatNumber(block->rotation()) + QStringLiteral("; ") + formatNumber(block->scale());
}

} // namespace Ple::Br

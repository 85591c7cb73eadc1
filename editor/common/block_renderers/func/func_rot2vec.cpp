#include "common/block_renderers/func/func_rot2vec.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/func/block_func_rot2vec.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

const KeyLabel Labels[] = {{Plm::BlockFuncRot2Vec::AngleKey, "angle"}, {Plm::BlockFuncRot2Vec::LengthKey, "length"}};

} // namespace

FuncRot2Vec::FuncRot2Vec(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(QStringLiteral("Vec2FromAngle"));
    setIcon(kindIcon("layout_func_vec2_from_angle_icon.png"));
    setFit(2, 4, 1, 1);
    refreshContent();
}

boost::optional<QString> FuncRot2Vec::connectorLabel(const Plm::Connector& connector) const
{
    return labelOf(Labels, connector.index);
}

QString FuncRot2Vec::helpText() const
{
    return Br::helpText(QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. Calculates 2D vector by angle and length."),
                        164);
}

boost::optional<QString> FuncRot2Vec::bodyText() const
{
    const Plm::BlockFuncRot2Vec* block = block_.get();
    if (!block) {
        return boost::none;
    }
    QString text = block->isAngleExternal()
        ? QStringLiteral("\u03B1{@angle}\n")
        : QStringLiteral("\u03B1{") + formatNumber(block->angle()) + QStringLiteral("}\n");
    text += block->isLengthExternal() ? QStringLiteral("|@length|")
                                      : QStringLiteral("|") + formatNumber(block->length()) + QStringLiteral("|");
    return text;
}

} // namespace Ple::Br

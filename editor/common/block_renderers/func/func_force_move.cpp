#include "common/block_renderers/func/func_force_move.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/func/block_func_force_move.h"

#include <QCoreApplication>

#include <limits>

namespace Ple::Br {

namespace {

using Plm::BlockFuncForceMove;
using Move2 = BlockFuncForceMove<glm::vec2>;

const KeyLabel Labels[] = {{Move2::PositionKey, "position"},
                           {Move2::VelocityKey, "velocity"},
                           {Move2::MovedPositionKey, "position"},
                           {Move2::NewVelocityKey, "velocity"},
                           {Move2::DragKey, "air resist."}};

} // namespace

template <typename T>
FuncForceMove<T>::FuncForceMove(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(std::is_same_v<T, glm::vec2> ? QStringLiteral("ForceMove2") : QStringLiteral("ForceMove3"));
    setSize(2.0f, 2.0f);
    setIcon(kindIcon("layout_func_force_move_icon.png"));
    setFit(2, 4, 1, 5);
    refreshContent();
}

template <typename T>
boost::optional<QString> FuncForceMove<T>::connectorLabel(const Plm::Connector& connector) const
{
    const int32_t key = connector.index;
    if (key >= Move2::FirstVelKey) {
        return QStringLiteral("wind #%1").arg(key - Move2::FirstVelKey);
    }
    if (key >= Move2::FirstForceKey) {
        return QStringLiteral("force #%1").arg(key - Move2::FirstForceKey);
    }
    return labelOf(Labels, key);
}

template <typename T>
QString FuncForceMove<T>::helpText() const
{
    return Br::helpText(QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                                          "Function. Takes position and speed of an object (particle) and changes them "
                                          "accordingly to forces, winds and air resistance specified. Basically it's a "
                                          "physics simulating block."),
                        170);
}

template <typename T>
boost::optional<QString> FuncForceMove<T>::bodyText() const
{
    const BlockFuncForceMove<T>* block = block_.get();
    if (!block) {
        return boost::none;
    }
    QString text;
    for (unsigned int i = 0; i < block->numForces(); ++i) {
        appendLine(text,
                   block->forceProp(i).isExternal() ? QStringLiteral("F{@force%1}").arg(i)
                                                    : QStringLiteral("F") + formatValue(block->force(i)));
    }
    for (unsigned int j = 0; j < block->numVels(); ++j) {
        appendLine(text,
                   block->velProp(j).isExternal() ? QStringLiteral("W{@vel%1}").arg(j)
                                                  : QStringLiteral("W") + formatValue(block->vel(j)));
    }
    if (block->dragProp().isExternal()) {
        appendLine(text, QStringLiteral("{@air resist.}"));
    } else if (block->drag() > std::numeric_limits<float>::min()) {
        appendLine(text, QStringLiteral("Air=") + formatNumber(block->drag()));
    }
    return text;
}

template class FuncForceMove<glm::vec2>;
template class FuncForceMove<glm::vec3>;

} // namespace Ple::Br

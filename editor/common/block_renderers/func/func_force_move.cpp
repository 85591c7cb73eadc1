/*
 * Presents the block that moves a particle by forces, winds and air resistance, in 2D and 3D. A
 * block can have several forces and winds, so their text lines and connector labels are generated
 * from an index, while the fixed connectors take theirs from a table. bodyText reads the block's
 * properties, whereas connectorLabel works from the connector key alone.
 */
#include "common/block_renderers/format.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/func/block_func_force_move.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <QCoreApplication>

#include <limits>

namespace Ple::Br {

// The movement by forces (T = glm::vec2, glm::vec3): one line per force and wind, then the air
// resistance; the forces' and winds' inputs numbered from 0.
template <typename T>
struct Kind<Plm::BlockFuncForceMove<T>> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncForceMove<T>& block);
    static boost::optional<QString> connectorLabel(const Plm::BlockFuncForceMove<T>* block,
                                                   const Plm::Connector& connector);
};

template <typename T>
using FuncForceMove = KindRenderer<Func, Plm::BlockFuncForceMove<T>>;

namespace {

using Plm::BlockFuncForceMove;
using Move2 = BlockFuncForceMove<glm::vec2>;

} // namespace

// The keys come from the 2D class for both vector types, so the 3D block has to number its
// connectors in the same way. "position" and "velocity" stand twice because the value taken in and
// the value after the move have separate keys.
template <typename T>
const KeyLabel Kind<BlockFuncForceMove<T>>::Labels[] = {{Move2::PositionKey, "position"},
                                                        {Move2::VelocityKey, "velocity"},
                                                        {Move2::MovedPositionKey, "position"},
                                                        {Move2::NewVelocityKey, "velocity"},
                                                        {Move2::DragKey, "air resist."}};

template <typename T>
const KindFace Kind<BlockFuncForceMove<T>>::Face{
    .caption = std::is_same_v<T, glm::vec2> ? "ForceMove2" : "ForceMove3",
    .icon = "layout_func_force_move_icon.png",
    // Kept while the lines cannot be read; they fit it otherwise.
    .size = Cells{2.0f, 2.0f},
    .fit = FitBounds{2, 4, 1, 5},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP(
                 "Ple::BlockRenderer",
                 "Function. Takes position and speed of an object (particle) and changes them accordingly to forces, "
                 "winds and air resistance specified. Basically it's a physics simulating block."),
             170},
};

template <typename T>
QString Kind<BlockFuncForceMove<T>>::bodyText(const BlockFuncForceMove<T>& block)
{
    QString text;
    // Forces come first, each marked "F". If force 1 is connected its line is "F{@force1}",
    // otherwise the letter is followed by the stored vector.
    for (unsigned int i = 0; i < block.numForces(); ++i) {
        appendLine(text, block.forceProp(i).isExternal() ? QStringLiteral("F{@force%1}").arg(i)
                                                         : QStringLiteral("F") + formatValue(block.force(i)));
    }
    // Winds are counted from 0 again, apart from the forces, so a connected first wind reads
    // "W{@vel0}" however many forces precede it.
    for (unsigned int j = 0; j < block.numVels(); ++j) {
        appendLine(text, block.velProp(j).isExternal() ? QStringLiteral("W{@vel%1}").arg(j)
                                                       : QStringLiteral("W") + formatValue(block.vel(j)));
    }
    // A connected air resistance is shown whatever its stored value. A stored one appears only
    // when it is above the smallest normal float, so zero and negative values add no line, and 0.5
    // adds "Air=0.5".
    if (block.dragProp().isExternal()) {
        appendLine(text, QStringLiteral("{@air resist.}"));
    } else if (block.drag() > std::numeric_limits<float>::min()) {
        appendLine(text, QStringLiteral("Air=") + formatNumber(block.drag()));
    }
    return text;
}

template <typename T>
boost::optional<QString> Kind<BlockFuncForceMove<T>>::connectorLabel(const BlockFuncForceMove<T>* /*block*/,
                                                                     const Plm::Connector& connector)
{
    const int32_t key = connector.index;
    // Winds must be tested before forces: their keys start above the force keys, so with the tests
    // swapped a wind would be labelled as a force. Key FirstVelKey + 2 gives "wind #2". The number
    // is not checked against the block's own counts.
    if (key >= Move2::FirstVelKey) {
        return QStringLiteral("wind #%1").arg(key - Move2::FirstVelKey);
    }
    if (key >= Move2::FirstForceKey) {
        return QStringLiteral("force #%1").arg(key - Move2::FirstForceKey);
    }
    // Only keys below FirstForceKey get this far, so a new fixed connector needs a key under that
    // limit to be found in the table.
    return Face.label(key);
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncForceMove<glm::vec3>>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncForceMove<glm::vec3>>(std::move(accessor));
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncForceMove<glm::vec2>>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncForceMove<glm::vec2>>(std::move(accessor));
}

} // namespace Ple::Br

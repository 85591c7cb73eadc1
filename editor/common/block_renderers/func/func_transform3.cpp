/*
 * Shows the block that runs a 3D position and rotation through a list of steps. The list can
 * differ in length and kind from block to block, so only the four fixed connectors are in Labels,
 * while connectorLabel works out the names of the steps' inputs from the block. bodyText and
 * connectorLabel number the steps alike, from 0, and use the same words, so "shift2" in the body
 * is the connector of that name.
 */
#include "common/block_renderers/format.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/func/block_func_transform3.h"

#include <QCoreApplication>

namespace Ple::Br {

// The chain of 3D transformations: the start values that differ from the identity, then one line
// per step.
template <>
struct Kind<Plm::BlockFuncTransform3> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncTransform3& block);
    static boost::optional<QString> connectorLabel(const Plm::BlockFuncTransform3* block,
                                                   const Plm::Connector& connector);
};

using FuncTransform3 = KindRenderer<Func, Plm::BlockFuncTransform3>;

namespace {

using Plm::BlockFuncTransform3;

} // namespace

// An entry is reached by connectorLabel only while its key is below FirstOperKey; from there on
// keys are taken as steps.
const KeyLabel Kind<BlockFuncTransform3>::Labels[] = {{BlockFuncTransform3::StartPosKey, "initial pos."},
                                                      {BlockFuncTransform3::StartRotKey, "initial rot."},
                                                      {BlockFuncTransform3::PositionKey, "result pos."},
                                                      {BlockFuncTransform3::RotationKey, "result rot."}};

const KindFace Kind<BlockFuncTransform3>::Face{
    .caption = "Transform3",
    .fit = FitBounds{2, 5, 1, 5},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Function. Applies a chain of transformations on 3D coordinate system represented by 3D "
                               "position (Start position) and 3D rotation (Start rotation)."),
             173},
};

QString Kind<BlockFuncTransform3>::bodyText(const BlockFuncTransform3& block)
{
    QString text;
    // The external test comes first, so a connected start position is listed even if the stored
    // value is zero. With plain identity values and no steps the whole text stays empty.
    if (block.isStartPosExternal()) {
        appendLine(text, QStringLiteral("ipos{@initial pos.}"));
    } else if (block.startPos() != glm::vec3(0.0f)) {
        appendLine(text, QStringLiteral("ipos") + formatVec3(block.startPos()));
    }
    if (block.isStartRotExternal()) {
        // glm::quat takes w first, so this is the identity. The comparison is by component: the
        // quaternion (-1, 0, 0, 0) is the same rotation but still gets a line.
        appendLine(text, QStringLiteral("irot{@initial rot.}"));
    } else if (block.startRot() != glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) {
        appendLine(text, QStringLiteral("irot") + formatQuat(block.startRot()));
    }
    for (unsigned int i = 0; i < block.numOpers(); ++i) {
        if (block.operType(i) != BlockFuncTransform3::EnumOperType::Shift) {
            // QString::arg replaces every %1 in the string, so one call fills both places: step 2
            // gives "r2{rotation2}".
            appendLine(text, block.isOperRotationExternal(i)
                                 ? QStringLiteral("r%1{rotation%1}").arg(i)
                                 : QStringLiteral("r%1").arg(i) + formatQuat(block.operRotation(i)));
        } else {
            appendLine(text, block.isOperShiftExternal(i)
                                 ? QStringLiteral("s%1{shift%1}").arg(i)
                                 : QStringLiteral("s%1").arg(i) + formatVec3(block.operShift(i)));
        }
    }
    return text;
}

// The steps' inputs are named by their type and number.
boost::optional<QString> Kind<BlockFuncTransform3>::connectorLabel(const BlockFuncTransform3* block,
                                                                   const Plm::Connector& connector)
{
    const int32_t key = connector.index;
    // The fixed names need no block, so they are found even when it is null. The early return also
    // keeps the subtraction below from going negative.
    if (key < BlockFuncTransform3::FirstOperKey) {
        return Face.label(key);
    }
    return readLabel([&]() -> boost::optional<QString> {
        const auto step = static_cast<unsigned int>(key - BlockFuncTransform3::FirstOperKey);
        // The key may name a step the block does not have; operType is asked only for an index
        // below numOpers.
        if (!block || step >= block->numOpers()) {
            return boost::none;
        }
        switch (block->operType(step)) {
        case BlockFuncTransform3::EnumOperType::Shift:
            return QStringLiteral("shift%1").arg(step);
        case BlockFuncTransform3::EnumOperType::Rotation:
            return QStringLiteral("rotation%1").arg(step);
        }
        // Reached for a type outside the two cases. With no default in the switch, compilers can
        // warn when an enumerator is added.
        return boost::none;
    });
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncTransform3>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncTransform3>(std::move(accessor));
}

} // namespace Ple::Br

#include "common/block_renderers/func/func_transform3.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/func/block_func_transform3.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

using Plm::BlockFuncTransform3;

const KeyLabel Labels[] = {{BlockFuncTransform3::StartPosKey, "initial pos."},
                           {BlockFuncTransform3::StartRotKey, "initial rot."},
                           {BlockFuncTransform3::PositionKey, "result pos."},
                           {BlockFuncTransform3::RotationKey, "result rot."}};

} // namespace

FuncTransform3::FuncTransform3(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(QStringLiteral("Transform3"));
    setFit(2, 5, 1, 5);
    refreshContent();
}

boost::optional<QString> FuncTransform3::connectorLabel(const Plm::Connector& connector) const
{
    const int32_t key = connector.index;
    if (key < BlockFuncTransform3::FirstOperKey) {
        return labelOf(Labels, key);
    }
    return readLabel([&]() -> boost::optional<QString> {
        const BlockFuncTransform3* block = block_.get();
        const auto step = static_cast<unsigned int>(key - BlockFuncTransform3::FirstOperKey);
        if (!block || step >= block->numOpers()) {
            return boost::none;
        }
        switch (block->operType(step)) {
        case BlockFuncTransform3::EnumOperType::Shift:
            return QStringLiteral("shift%1").arg(step);
        case BlockFuncTransform3::EnumOperType::Rotation:
            return QStringLiteral("rotation%1").arg(step);
        }
        return boost::none;
    });
}

QString FuncTransform3::helpText() const
{
    return Br::helpText(
        QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                          "Function. Applies a chain of transformations on 3D coordinate system "
                          "represented by 3D position (Start position) and 3D rotation (Start rotation)."),
        173);
}

boost::optional<QString> FuncTransform3::bodyText() const
{
    const BlockFuncTransform3* block = block_.get();
    if (!block) {
        return boost::none;
    }
    QString text;
    if (block->isStartPosExternal()) {
        appendLine(text, QStringLiteral("ipos{@initial pos.}"));
    } else if (block->startPos() != glm::vec3(0.0f)) {
        appendLine(text, QStringLiteral("ipos") + formatVec3(block->startPos()));
    }
    if (block->isStartRotExternal()) {
        appendLine(text, QStringLiteral("irot{@initial rot.}"));
    } else if (block->startRot() != glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) {
        appendLine(text, QStringLiteral("irot") + formatQuat(block->startRot()));
    }
    for (unsigned int i = 0; i < block->numOpers(); ++i) {
        if (block->operType(i) != BlockFuncTransform3::EnumOperType::Shift) {
            appendLine(text,
                       block->isOperRotationExternal(i)
                           ? QStringLiteral("r%1{rotation%1}").arg(i)
                           : QStringLiteral("r%1").arg(i) + formatQuat(block->operRotation(i)));
        } else {
            appendLine(text,
                       block->isOperShiftExternal(i) ? QStringLiteral("s%1{shift%1}").arg(i)
                                                     : QStringLiteral("s%1").arg(i) + formatVec3(block->operShift(i)));
        }
    }
    return text;
}

} // namespace Ple::Br

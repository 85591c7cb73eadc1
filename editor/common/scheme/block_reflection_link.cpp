/*
 * Draws the dotted line from a reflecting block to the source it reflects. When both blocks have
 * items in the scene, the line joins their centres and is rebuilt only when one of them has moved.
 * When only the reflecting block has one, the source is looked up among the effect's system
 * resources and its name is shown beside the block on a leader line.
 */
#include "common/scheme/block_reflection_link.h"

#include "common/block_renderers/block_renderer.h"
#include "common/scheme/block.h"
#include "common/scheme/emitter.h"
#include "common/scheme/scene_block.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource.h"
#include "particle_layout_model/emitter/emitter.h"

#include <QBrush>
#include <QGraphicsSimpleTextItem>
#include <QPainterPath>
#include <QPen>

namespace Ple {

namespace {

// The source's name sits this far right of and above the block's centre.
constexpr double NameOffset = 50.0;
constexpr double PenWidth = 2.0;

} // namespace

BlockReflectionLink::BlockReflectionLink(Emitter* scene, const boost::uuids::uuid& sourceId,
                                         const boost::uuids::uuid& blockId)
    : sourceId_(sourceId)
    , blockId_(blockId)
    , scene_(scene)
{
    // One step below the ordinary links, which lie at -1.
    setZValue(-2.0);
    name_ = new QGraphicsSimpleTextItem(this);
    name_->setVisible(false);
    name_->setPen(Qt::NoPen);
    name_->setBrush(QBrush(QColor::fromRgb(0x008000), Qt::SolidPattern));
}

BlockReflectionLink::~BlockReflectionLink() = default;

void BlockReflectionLink::updatePath()
{
    const Es::Block* source = scene_->tryFindBlock(sourceId_);
    const Es::Block* block = scene_->tryFindBlock(blockId_);
    if (!block) {
        // The reflecting block has no item: nothing to draw.
        name_->setVisible(false);
        setPath(QPainterPath());
        cachedStart_.reset();
        cachedEnd_.reset();
        return;
    }
    // Set before the cache test, so a changed border colour shows even when neither block has
    // moved.
    setPen(QPen(QBrush(block->renderer()->borderColor(), Qt::SolidPattern), PenWidth, Qt::DotLine, Qt::SquareCap,
                Qt::BevelJoin));
    const QPointF end = block->sceneBlock()->sceneBoundingRect().center();
    if (source) {
        // The name only stands in for a source without an item, so it goes once the source block
        // is found.
        name_->setVisible(false);
        const QPointF start = source->sceneBlock()->sceneBoundingRect().center();
        if (cachedStart_ && cachedEnd_ && *cachedStart_ == start && *cachedEnd_ == end) {
            return;
        }
        cachedStart_ = start;
        cachedEnd_ = end;
        QPainterPath line(start);
        line.lineTo(end);
        setPath(line);
        return;
    }
    const Plm::Emitter* emitter = scene_->plmEmitter();
    if (!emitter) {
        return;
    }
    const Plm::System* effect = emitter->system();
    const Plm::SystemResource* resource = effect ? effect->findSystemResource(sourceId_) : nullptr;
    if (!resource) {
        name_->setVisible(false);
        return;
    }
    name_->setText(QString::fromStdString(resource->name()));
    name_->setVisible(true);
    // A source block that appears later draws its line anew.
    cachedStart_.reset();
    cachedEnd_ = end;
    const QRectF label = name_->boundingRect();
    const QPointF corner(end.x() + NameOffset, end.y() - NameOffset);
    // The name stands on the leader, which underlines it and then runs to the block. With the
    // centre at (200, 300) and a name of 80 by 15, the corner is (250, 250), the text starts at
    // (250, 235), and the leader goes from (330, 250) over the corner to the centre.
    name_->setPos(corner.x(), corner.y() - label.height());
    QPainterPath leader(QPointF(corner.x() + label.width(), corner.y()));
    leader.lineTo(corner);
    leader.lineTo(end);
    setPath(leader);
}

} // namespace Ple

/*
 * Keeps a graphics scene in step with the model's emitter and finds what lies at a point. In
 * syncWithModel a changed revision makes syncBlocks drop and create items and re-reads
 * paramOrder_; then the items refresh, and layout and links follow as far as something changed.
 * blocks_ maps ids to items and serves the block and connector hit tests, in id order rather than
 * stacking order. paramOrder_ is a working copy that moveParam changes and applyParamOrder writes
 * to the model.
 */
#include "common/scheme/emitter.h"

#include "common/accessors/block_accessor.h"
#include "common/accessors/emitter_accessor.h"
#include "common/block_renderers/block_renderer.h"
#include "common/block_renderers/create_renderer.h"
#include "common/scheme/block.h"
#include "common/scheme/connector.h"
#include "common/scheme/item_map.h"
#include "common/scheme/link_index.h"
#include "common/scheme/scene_block.h"
#include "common/scheme/scheme_geometry.h"
#include "common/scheme/scheme_styles.h"
#include "common/scheme/temp_block_link.h"
#include "common/widgets/pixmap_cache.h"
#include "common/widgets/tooltip.h"

#include "particle_layout_model/blocks/block_param.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/vector_serializers.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneHelpEvent>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace Ple {

namespace {

const char* const AnchorPixmap = ":/editor/images/layout_anchor.png";

// The bounding rectangle is in the item's own coordinates, so the scene point is mapped into them
// first; transparent pixels inside it count as a hit.
QGraphicsPixmapItem* anchorAt(QGraphicsPixmapItem* anchor, const QPointF& point)
{
    return anchor->boundingRect().contains(anchor->mapFromScene(point)) ? anchor : nullptr;
}

bool isFinitePoint(const QPointF& point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

} // namespace

Emitter::Emitter(QWidget* parentWidget, Project* project, System* owner, std::shared_ptr<EmitterAccessor> accessor)
    : parentWidget_(parentWidget)
    , project_(project)
    , owner_(owner)
    , accessor_(std::move(accessor))
{
    setItemIndexMethod(QGraphicsScene::NoIndex);
    const QPixmap anchor = PixmapCache::instance().get(AnchorPixmap);
    globalsAnchor_ = addPixmap(anchor);
    paramsAnchor_ = addPixmap(anchor);
    constructsAnchor_ = addPixmap(anchor);
    selectionRect_ = addRect(QRectF());
    selectionRect_->setVisible(false);
    connect(EmitterStyle::instance(), &StaticStyle::stylePropertyChanged, this, [this] { updateSelectionRectPen(); });
    updateSelectionRectPen();
    syncWithModel();
    // Taken after the sync, since the centre depends on the items created and laid out there.
    viewPoint_ = itemsCentre();
}

Emitter::~Emitter()
{
    // The items go with the scene; the temp link first, as it refers to the block items.
    hideTempLink();
}

Plm::Emitter* Emitter::plmEmitter() const
{
    return accessor_ ? accessor_->emitter() : nullptr;
}

const boost::filesystem::path& Emitter::resourcePath() const
{
    static const boost::filesystem::path none;
    return accessor_ ? accessor_->resourcePath() : none;
}

void Emitter::updateSelectionRectPen()
{
    const EmitterStyle* style = EmitterStyle::instance();
    selectionRect_->setPen(QPen(QBrush(style->selectionRectColor(), Qt::SolidPattern), style->selectionRectWidth(),
                                Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
}

QPointF Emitter::itemsCentre() const
{
    return itemsBoundingRect().center();
}

void Emitter::setViewPoint(const QPointF& point)
{
    const QRectF rect = itemsBoundingRect();
    QPointF p = point;
    // Tested before the clamp, which would let NaN through and turn an infinity into an edge. A
    // finite point outside is pulled to the nearest edge: with items from 0 to 100 on both axes,
    // (150, 40) becomes (100, 40).
    if (!isFinitePoint(p)) {
        p = rect.center();
    } else if (!rect.contains(p)) {
        p.setX(std::clamp(p.x(), rect.left(), rect.right()));
        p.setY(std::clamp(p.y(), rect.top(), rect.bottom()));
    }
    viewPoint_ = Scheme::roundAwayFromZero(p);
}

Es::Block* Emitter::findBlock(const Uuid& id) const
{
    // Throws std::out_of_range for an id without an item; tryFindBlock returns null instead.
    return blocks_.at(id);
}

Es::Block* Emitter::tryFindBlock(const Uuid& id) const
{
    const auto it = blocks_.find(id);
    return it == blocks_.end() ? nullptr : it->second;
}

Connector* Emitter::findConnectorItem(const Plm::ConnectorRef& ref) const
{
    const Es::Block* block = tryFindBlock(ref.blockId);
    return block ? block->sceneBlock()->findConnector(ref.connector) : nullptr;
}

// Steps through overlapping blocks: each call returns the first hit whose id follows that of the
// given block. With A, B and C in id order and a point over A and C, null gives A, A gives C, and
// C gives null, as the search does not wrap round.
Es::Block* Emitter::blockAt(const QPointF& point, const Es::Block* after) const
{
    auto it = blocks_.begin();
    if (after) {
        it = blocks_.upper_bound(after->sceneBlock()->blockId());
    }
    for (; it != blocks_.end(); ++it) {
        if (it->second->bodyRect().contains(point)) {
            return it->second;
        }
    }
    return nullptr;
}

void Emitter::blocksAt(const QPointF& point, std::vector<Es::Block*>& found) const
{
    for (const auto& [id, block] : blocks_) {
        if (block->bodyRect().contains(point)) {
            found.push_back(block);
        }
    }
}

Connector* Emitter::connectorAt(const QPointF& point) const
{
    for (const auto& [id, block] : blocks_) {
        if (Connector* connector = block->sceneBlock()->connectorAtScenePos(point)) {
            return connector;
        }
    }
    return nullptr;
}

QGraphicsPixmapItem* Emitter::globalsAnchorAt(const QPointF& point) const
{
    return anchorAt(globalsAnchor_, point);
}

QGraphicsPixmapItem* Emitter::paramsAnchorAt(const QPointF& point) const
{
    return anchorAt(paramsAnchor_, point);
}

QGraphicsPixmapItem* Emitter::constructsAnchorAt(const QPointF& point) const
{
    return anchorAt(constructsAnchor_, point);
}

// The index is in the working order, which can differ from the model's list between moveParam and
// applyParamOrder.
boost::optional<size_t> Emitter::paramIndex(const Uuid& id) const
{
    const auto it = std::find(paramOrder_.begin(), paramOrder_.end(), id);
    if (it == paramOrder_.end()) {
        return boost::none;
    }
    return static_cast<size_t>(it - paramOrder_.begin());
}

// The target counts places after the removal: in A, B, C, D a move from 0 to 2 gives B, C, A, D. A
// target past the end appends, and a source past the end does nothing.
void Emitter::moveParam(size_t from, size_t to)
{
    if (from >= paramOrder_.size()) {
        return;
    }
    const Uuid id = paramOrder_[from];
    paramOrder_.erase(paramOrder_.begin() + static_cast<std::ptrdiff_t>(from));
    paramOrder_.insert(paramOrder_.begin() + static_cast<std::ptrdiff_t>(std::min(to, paramOrder_.size())), id);
}

void Emitter::applyParamOrder()
{
    Plm::Emitter* emitter = plmEmitter();
    if (!emitter) {
        return;
    }
    Plm::IdList<Plm::BlockParam>& list = emitter->paramBlocks();
    uint32_t k = 0;
    for (const Uuid& id : paramOrder_) {
        // Ids the model no longer has are skipped without using up a place: for C, X, A with X
        // gone, C goes to 0 and A to 1.
        if (const auto j = list.find(id)) {
            if (*j != k) {
                list.move(*j, k);
            }
            ++k;
        }
    }
    emitter->touch(true);
}

utils::ScopedValue<std::shared_ptr<const LinkIndex>> Emitter::indexLinks(const Plm::Emitter& emitter)
{
    // An index already in place is reused, so a nested call does not build a second one.
    return {linkIndex_, linkIndex_ ? linkIndex_ : std::make_shared<const LinkIndex>(emitter)};
}

void Emitter::syncWithModel()
{
    Plm::Emitter* emitter = plmEmitter();
    if (!emitter) {
        return;
    }
    const auto index = indexLinks(*emitter);
    bool stampChanged = false;
    if (cachedRevision_ != emitter->revision()) {
        syncBlocks();
        // Replaces the working order, so moves not yet written by applyParamOrder are dropped
        // here.
        paramOrder_ = emitter->paramBlocks().ids();
        cachedRevision_ = emitter->revision();
        stampChanged = true;
    }
    bool itemChanged = false;
    for (const Uuid& id : emitter->allBlocks().ids()) {
        if (Es::Block* item = tryFindBlock(id)) {
            // The refresh stands on the left so that it runs for each item; the other way round,
            // the first change would short-circuit the rest.
            itemChanged = item->refresh() || itemChanged;
        }
    }
    // A changed item calls for a new layout and a refresh of the links, a new revision alone for a
    // layout and the reflection links; with neither, the layout stays as it is.
    if (itemChanged) {
        layoutAll(true);
        refreshLinks();
    } else if (stampChanged) {
        layoutAll(true);
        refreshReflectionLinks();
    } else {
        refreshReflectionLinks();
    }
}

void Emitter::syncBlocks()
{
    Plm::Emitter* emitter = plmEmitter();
    if (!emitter) {
        return;
    }
    Scheme::deleteItemsWhere(blocks_, [emitter](const Uuid& id) { return !emitter->findBlock(id); });
    const Plm::IdList<Plm::Block>& all = emitter->allBlocks();
    for (uint32_t i = 0; i < all.size(); ++i) {
        if (blocks_.count(all.at(i))) {
            continue;
        }
        // A block without a renderer gets no entry, so code that walks the model's blocks has to
        // expect ids without an item. It is tried again at the next changed revision.
        if (Es::Block* item = createBlockItem(all.get(i))) {
            blocks_.emplace(all.at(i), item);
        }
    }
}

Es::Block* Emitter::createBlockItem(Plm::Block& block)
{
    std::shared_ptr<BlockAccessor> accessor = makeBlockAccessor(block);
    std::unique_ptr<BlockRenderer> renderer = Br::createRenderer(accessor, false);
    if (!renderer) {
        return nullptr;
    }
    // The accessor is moved only here, after the renderer was created from it. The scene then owns
    // the item, and blocks_ keeps a plain pointer.
    auto* item = new Es::Block(project_, this, std::move(accessor), std::move(renderer));
    addItem(item);
    return item;
}

void Emitter::setSelectionRect(const boost::optional<QRectF>& rect)
{
    if (rect) {
        selectionRect_->setRect(*rect);
        selectionRect_->setVisible(true);
    } else {
        selectionRect_->setVisible(false);
    }
}

// The connector is read only when the link is created; later calls move the end point alone, so
// starting from another connector takes hideTempLink first.
void Emitter::showTempLink(const Connector* connector, const QPointF& point)
{
    if (!tempLink_) {
        tempLink_ = new TempBlockLink(this, connector->ref(), point);
        addItem(tempLink_);
    } else {
        tempLink_->setEndPoint(point);
    }
    tempLink_->updatePath();
}

void Emitter::hideTempLink()
{
    delete tempLink_;
    tempLink_ = nullptr;
}

void Emitter::saveUiState(Sl::Saver& saver) const
{
    Sl::SaverGroup group("emitter", saver, 0);
    const QPointF point = Scheme::roundAwayFromZero(viewPoint_);
    Sl::saveVec2("view_point", saver, glm::vec2(static_cast<float>(point.x()), static_cast<float>(point.y())));
}

void Emitter::loadUiState(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    glm::vec2 point{0.0f, 0.0f};
    Sl::loadVec2(loader, point);
    const QPointF loaded(point.x, point.y);
    // Unlike in setViewPoint, a finite point is not clamped to the items; only NaN or an infinity
    // is replaced, by their centre.
    viewPoint_ = Scheme::roundAwayFromZero(isFinitePoint(loaded) ? loaded : itemsCentre());
}

void Emitter::helpEvent(QGraphicsSceneHelpEvent* event)
{
    const QPointF position = event->scenePos();
    // The topmost items come first; those that are hidden, are no QObject or have no tooltip let
    // the search go on to what lies beneath.
    for (QGraphicsItem* item : items(Qt::DescendingOrder)) {
        auto* object = dynamic_cast<QObject*>(item);
        if (!object || !item->isVisible() || !item->sceneBoundingRect().contains(position)) {
            continue;
        }
        const QString text = item->toolTip();
        if (text.isEmpty()) {
            continue;
        }
        TooltipFilter::instance()->showTooltip(event->screenPos(), text, object);
        event->accept();
        return;
    }
    TooltipFilter::instance()->scheduleHide();
}

} // namespace Ple

#include "moc_emitter.cpp"

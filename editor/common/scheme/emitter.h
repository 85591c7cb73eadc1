#pragma once

#include "common/scheme/label_areas.h"

#include "particle_layout_model/graph/link.h"

#include "utils/scope/scope_guard.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <glm/vec2.hpp>

#include <QGraphicsScene>
#include <QPointF>
#include <QRectF>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class QGraphicsPixmapItem;
class QGraphicsRectItem;

namespace Plm {
class Block;
class Emitter;
class EmitterExportCompilerBase;
} // namespace Plm

namespace Sl {
class Loader;
class Saver;
} // namespace Sl

namespace Ple {

class BlockLink;
class BlockReflectionLink;
class Connector;
class EmitterAccessor;
class LinkIndex;
class Project;
class System;
class TempBlockLink;

namespace Es {
class Block;
}

// The scheme of one model emitter: a graphics scene with one block item per block, one link
// item per link, one reflection-link item per block that reflects a block of the same resource,
// the three layout anchors, the rubber band and the link being dragged. It never keeps the
// model emitter: every use reaches it through the accessor, and while the resource is closed or
// reloaded without it the scene does nothing and keeps its items.
//
// syncWithModel keeps it in step (creating and deleting items only when the emitter's revision
// changed): the generator and globals row, the constructs row (positioner, terminators,
// constructors) and the parameter column are laid out from their anchors, function blocks sit
// at their model positions, and floatBlocks moves the unpinned function blocks one step of a
// simple force layout. GUI thread only.
class Emitter : public QGraphicsScene, public std::enable_shared_from_this<Emitter> {
    Q_OBJECT

public:
    using Uuid = boost::uuids::uuid;
    using ExportCompilers = std::vector<std::shared_ptr<Plm::EmitterExportCompilerBase>>;
    // Link items are keyed by the link's input end alone: an input has at most one link.
    struct InputEndLess {
        bool operator()(const Plm::Link& a, const Plm::Link& b) const { return a.input < b.input; }
    };
    using BlockItems = std::map<Uuid, Es::Block*>;
    using LinkItems = std::map<Plm::Link, BlockLink*, InputEndLess>;
    // Keyed by (source block id, reflecting block id).
    using ReflectionLinkItems = std::map<std::pair<Uuid, Uuid>, BlockReflectionLink*>;

    // The project and the owner (the effect window object, null for a stand-alone emitter
    // resource) are only kept; parentWidget is handed to the block renderers. Synchronises with
    // the model and centres the view point on the items.
    Emitter(QWidget* parentWidget, Project* project, System* owner, std::shared_ptr<EmitterAccessor> accessor);
    ~Emitter() override;
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    // The model emitter, or null when it cannot be reached.
    Plm::Emitter* plmEmitter() const;
    Project* project() const { return project_; }
    System* owner() const { return owner_; }
    QWidget* parentWidget() const { return parentWidget_; }
    const boost::filesystem::path& resourcePath() const;
    // The model emitter's revision at the last structural synchronisation.
    boost::optional<Uuid> cachedRevision() const { return cachedRevision_; }

    // The scene point the view shows at its centre.
    QPointF viewPoint() const { return viewPoint_; }
    // Clamped into the items' bounding rectangle and rounded half away from zero; a point that
    // is not finite takes the rectangle's centre.
    void setViewPoint(const QPointF& point);

    // The item of a block id that has one; tryFindBlock also takes ids without one (null).
    Es::Block* findBlock(const Uuid& id) const;
    Es::Block* tryFindBlock(const Uuid& id) const;
    // The item of a connector, or null when its block or the connector has none.
    Connector* findConnectorItem(const Plm::ConnectorRef& ref) const;
    // The first block item in block-id order whose body holds the point, after the given item
    // when there is one.
    Es::Block* blockAt(const QPointF& point, const Es::Block* after = nullptr) const;
    // Appends every block item whose body holds the point, in block-id order.
    void blocksAt(const QPointF& point, std::vector<Es::Block*>& found) const;
    // The first connector item, blocks in block-id order, whose shape holds the point.
    Connector* connectorAt(const QPointF& point) const;
    // The anchor when the point lies on it, else null.
    QGraphicsPixmapItem* globalsAnchorAt(const QPointF& point) const;
    QGraphicsPixmapItem* paramsAnchorAt(const QPointF& point) const;
    QGraphicsPixmapItem* constructsAnchorAt(const QPointF& point) const;

    const std::vector<Uuid>& paramOrder() const { return paramOrder_; }
    boost::optional<size_t> paramIndex(const Uuid& id) const;
    // The slot of the params column at the point's height: 0 above the column, none below it;
    // a slot reaches down at most limit pixels.
    boost::optional<size_t> paramSlotAt(const QPointF& point, float limit) const;
    void moveParam(size_t from, size_t to);
    // Orders the model's parameter list as paramOrder and touches the emitter.
    void applyParamOrder();

    // Follows the model: items, layout and links; the structure only when the revision changed.
    void syncWithModel();
    // Deletes the items of blocks the model no longer has and makes items for its new blocks.
    void syncBlocks();
    // The params column, the globals and constructs rows and the function blocks' positions.
    void layoutAll(bool refreshLinksAfter);
    void layoutParams(bool refreshLinksAfter);
    void layoutGlobals(bool refreshLinksAfter);
    void layoutConstructs(bool refreshLinksAfter);
    // Moves the function block items to their model positions.
    void syncFuncPositions(bool refreshLinksAfter);
    // Connectors, labels, reflection links and link items.
    void refreshLinks();
    void refreshReflectionLinks();

    // One step of the floating layout of the unpinned function blocks: pushed apart by their
    // neighbours, pulled along their links and, by their home-force setting, toward the fixed
    // rows; dragged by their speed. A block under the cursor or held by the mouse stays. Whether a
    // block moved: once none does, the blocks rest until something changes.
    bool floatBlocks(float dt, const QPointF& cursor);
    // The push of rectangle b on rectangle a: full while the circles around them overlap, none
    // at range pixels of clearance; none beyond.
    static boost::optional<glm::vec2> proximityPush(const QRectF& a, const QRectF& b, float range);

    // Shows the rubber band with the rectangle, or hides it.
    void setSelectionRect(const boost::optional<QRectF>& rect);
    QGraphicsRectItem* selectionRectItem() const { return selectionRect_; }
    // Starts the link being dragged at the connector or moves its free end to the point.
    void showTempLink(const Connector* connector, const QPointF& point);
    void hideTempLink();
    TempBlockLink* tempLink() const { return tempLink_; }

    // Marks a scene rectangle as taken by a caption or label during a link refresh.
    void reserveLabelArea(const QRectF& rect);
    // A free rectangle of the size next to anchor p, on the side away from the reference point
    // q, stepping outward until it overlaps no taken area or lies 50 pixels away; it is taken.
    QRectF placeLabel(const glm::vec2& p, const glm::vec2& q, const QSizeF& size);
    const std::vector<QRectF>& labelAreas() const { return labelAreas_.rects(); }

    // Hands the export compilers' results to every block item, then to every link item.
    void applyExportResults(const ExportCompilers& compilers);

    // The group "emitter" with the rounded "view_point".
    void saveUiState(Sl::Saver& saver) const;
    // Reads what saveUiState wrote; a view point that is not finite takes the items' centre.
    void loadUiState(Sl::Loader& loader);

    // The model's first link at each connector while one of the scene's passes over the links
    // runs (synchronisation, link refresh, floating step); null otherwise.
    const LinkIndex* linkIndex() const { return linkIndex_.get(); }

    const BlockItems& blockItems() const { return blocks_; }
    const LinkItems& linkItems() const { return links_; }
    const ReflectionLinkItems& reflectionLinkItems() const { return reflectionLinks_; }
    QGraphicsPixmapItem* globalsAnchor() const { return globalsAnchor_; }
    QGraphicsPixmapItem* paramsAnchor() const { return paramsAnchor_; }
    QGraphicsPixmapItem* constructsAnchor() const { return constructsAnchor_; }

protected:
    // Shows the tool tip of the topmost visible item (that is a QObject) under the pointer, or
    // lets the shown one go after a short while.
    void helpEvent(QGraphicsSceneHelpEvent* event) override;

private:
    Es::Block* createBlockItem(Plm::Block& block);
    // One step of the layout on the reachable model emitter, then the link refresh when asked.
    void layoutWith(void (Emitter::*step)(const Plm::Emitter&), bool refreshLinksAfter);
    void updateSelectionRectPen();
    void layoutParamsOf(const Plm::Emitter& emitter);
    void layoutGlobalsOf(const Plm::Emitter& emitter);
    void layoutConstructsOf(const Plm::Emitter& emitter);
    void syncFuncPositionsOf(const Plm::Emitter& emitter);
    void refreshLinkItems(const Plm::Emitter& emitter);
    // Where the items' bounding rectangle centres.
    QPointF itemsCentre() const;
    // Makes the link index for the scope of one pass unless an outer pass made it.
    utils::ScopedValue<std::shared_ptr<const LinkIndex>> indexLinks(const Plm::Emitter& emitter);

    QWidget* parentWidget_;
    Project* project_;
    System* owner_;
    std::shared_ptr<EmitterAccessor> accessor_;
    boost::optional<Uuid> cachedRevision_;
    QGraphicsPixmapItem* globalsAnchor_;
    QGraphicsPixmapItem* paramsAnchor_;
    QGraphicsPixmapItem* constructsAnchor_;
    QGraphicsRectItem* selectionRect_;
    BlockItems blocks_;
    LinkItems links_;
    ReflectionLinkItems reflectionLinks_;
    TempBlockLink* tempLink_ = nullptr;
    QPointF viewPoint_;
    LabelAreas labelAreas_;
    std::shared_ptr<const LinkIndex> linkIndex_;
    std::vector<Uuid> paramOrder_;
};

} // namespace Ple

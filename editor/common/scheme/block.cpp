/*
 * Builds one block of the scheme as a group item and keeps its picture, outlines, connectors and
 * labels in step with the model block. The constructor fixes the orientation by the block's kind;
 * every later render seen here is followed by applyOrientation and updateOutline, because both
 * depend on the body's shape. layoutConnectors aims connectors at the blocks they are linked to,
 * using a contour scan cached per render and scene transform. placeLabels reads the connectors'
 * positions, so it gives current results only after the layout. The model block is looked up at
 * each use and may be null.
 */
#include "common/scheme/block.h"

#include "common/accessors/block_accessor.h"
#include "common/block_renderers/block_renderer.h"
#include "common/scheme/connector.h"
#include "common/scheme/connector_label.h"
#include "common/scheme/emitter.h"
#include "common/scheme/item_map.h"
#include "common/scheme/link_index.h"
#include "common/scheme/scene_block.h"
#include "common/scheme/scheme_geometry.h"
#include "common/scheme/scheme_styles.h"
#include "common/scheme/stroke_path_item.h"

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/emitter_export_compiler_base.h"
#include "particle_layout_model/graph/block.h"

#include "qt_ext/accessible_events.h"
#include "qt_ext/point_conversions.h"

#include <QAccessibleEvent>
#include <QBrush>
#include <QGraphicsPathItem>
#include <QGraphicsSimpleTextItem>
#include <QPainterPathStroker>
#include <QPen>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace Ple::Es {

namespace {

// The selection outline runs 4 pixels outside the body edge, the error outline 9.
constexpr double SelectionStrokeWidth = 8.0;
constexpr double ErrorStrokeWidth = 18.0;
constexpr double OutlinePenWidth = 3.0;
// Connectors of one block keep this many pixels of contour apart.
constexpr float ConnectorSpacing = 10.0f;
// The steps of the nearest-point scan along the contour.
constexpr float OutlineScanStep = 0.01f;

// The path widened by half the stroke width on both sides, united with the path itself.
QPainterPath widened(const QPainterPath& path, double strokeWidth)
{
    QPainterPathStroker stroker;
    // The stroker returns only a band around the path. Uniting it with the path fills the middle,
    // so that after simplifying just the outer edge is left to draw; the mitre join keeps the
    // corners sharp.
    stroker.setWidth(strokeWidth);
    stroker.setJoinStyle(Qt::MiterJoin);
    return stroker.createStroke(path).united(path).simplified();
}

// The parameters of the nearest-point scan: from 0 in single-precision steps of 0.01 below 1.
const std::vector<float>& outlineScanParams()
{
    // Built once and shared by all blocks. Rounding adds up over the steps, so take the number of
    // entries from size() and do not assume 100.
    static const std::vector<float> params = [] {
        std::vector<float> result;
        for (float t = 0.0f; t < 1.0f; t += OutlineScanStep) {
            result.push_back(t);
        }
        return result;
    }();
    return params;
}

// The kind of the block decides how its item is turned.
BlockOrientation orientationOf(const Plm::Block* block)
{
    if (!block) {
        return OrientationParam;
    }
    // The first query that answers decides. A null block and any kind not listed here end up as
    // OrientationParam, which leaves the item as drawn.
    if (block->asGlob()) {
        return OrientationGlob;
    }
    if (block->asGenerator()) {
        return OrientationGenerator;
    }
    if (block->asFunc()) {
        return OrientationFunc;
    }
    if (block->asTerminator() || block->asConstruct() || block->asPositioner()) {
        return OrientationOutput;
    }
    return OrientationParam;
}

} // namespace

// The export-error or export-note outline: a QObject, so that the scene shows its tool tip (the
// compilers' messages or notes) where the outline reaches beyond the picture.
class Block::ExportOutline : public QObject, public StrokePathItem {
public:
    explicit ExportOutline(QGraphicsItem* parent)
        : StrokePathItem(parent)
    {
    }
};

Block::Block(Project* project, Emitter* scene, std::shared_ptr<BlockAccessor> accessor,
             std::unique_ptr<BlockRenderer> renderer)
    : project_(project)
    , scene_(scene)
{
    // The renderer and the accessor are moved into the picture here; from this line on they are
    // reached through sceneBlock_ only, as the parameters are empty.
    sceneBlock_ = new SceneBlock(std::move(renderer), std::move(accessor), false);
    sceneBlock_->setParentItem(this);
    sceneBlock_->setZValue(1.0);
    orientation_ = orientationOf(sceneBlock_->plmBlock());

    selectionItem_ = new StrokePathItem(this);
    selectionItem_->setBrush(Qt::NoBrush);
    selectionItem_->setVisible(selected_);
    // Among the child items the picture lies on top at 1, the selection outline below it at -1 and
    // the export outlines lowest at -2.
    selectionItem_->setZValue(-1.0);

    errorItem_ = new ExportOutline(this);
    errorItem_->setBrush(Qt::NoBrush);
    errorItem_->setPen(QPen(QBrush(QColor::fromRgb(0xFF0000), Qt::SolidPattern), OutlinePenWidth, Qt::DotLine,
                            Qt::SquareCap, Qt::BevelJoin));
    errorItem_->setOpacity(1.0);
    errorItem_->setVisible(false);
    errorItem_->setZValue(-2.0);
    // Shares its depth with the error outline, which is harmless since setExportIssues never shows
    // both at once.
    noteItem_ = new ExportOutline(this);
    noteItem_->setBrush(Qt::NoBrush);
    noteItem_->setPen(QPen(QBrush(QColor::fromRgb(0xFFB000), Qt::SolidPattern), OutlinePenWidth, Qt::DashLine,
                           Qt::SquareCap, Qt::BevelJoin));
    noteItem_->setOpacity(1.0);
    noteItem_->setVisible(false);
    noteItem_->setZValue(-2.0);

    applyStyle();
    // Passing this as the context ends the connection with the block, so the lambda cannot run on
    // a destroyed one.
    connect(BlockStyle::instance(), &StaticStyle::stylePropertyChanged, this, [this] { applyStyle(); });

    // The renderer learns its orientation before the first render, and the outline is taken from
    // the renderer after it.
    applyOrientation();
    sceneBlock_->refreshPicture(true);
    updateOutline();
    // A style change renders the picture again (the picture's own connection runs first); the
    // body may have changed its size.
    connect(sceneBlock_->renderer(), &BlockRenderer::stylePropertyChanged, this, [this] {
        applyOrientation();
        updateOutline();
    });
}

Block::~Block() = default;

Plm::Block* Block::plmBlock() const
{
    return sceneBlock_->plmBlock();
}

std::shared_ptr<BlockAccessor> Block::accessor() const
{
    return sceneBlock_->accessor();
}

BlockRenderer* Block::renderer() const
{
    return sceneBlock_->renderer();
}

QGraphicsPathItem* Block::errorItem() const
{
    return errorItem_;
}

QGraphicsPathItem* Block::noteItem() const
{
    return noteItem_;
}

QRectF Block::bodyRect() const
{
    return sceneBlock_->sceneBoundingRect();
}

bool Block::isEmitterLevel() const
{
    // The orientation was chosen by the same kind queries, and a block keeps its kind.
    return orientation_ == OrientationGlob || orientation_ == OrientationGenerator;
}

bool Block::isOutputStage() const
{
    return orientation_ == OrientationOutput;
}

bool Block::isParticleParam() const
{
    const Plm::Block* block = plmBlock();
    // The kind is asked of the model here because the orientation cannot tell: OrientationParam
    // also covers unlisted kinds and a null block.
    return block && (block->asParam() || block->asParamUserUpdater());
}

void Block::setSelected(bool selected)
{
    selected_ = selected;
    selectionItem_->setVisible(selected);
}

void Block::applyStyle()
{
    // Only the selection outline follows the style; the colours of the export outlines are fixed
    // in the constructor.
    selectionItem_->setPen(QPen(QBrush(BlockStyle::instance()->selectedBlockOutline(), Qt::SolidPattern),
                                OutlinePenWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
}

void Block::updateOutline()
{
    // The path is in the body's own coordinates, before any turn. The outline items carry the same
    // transform as the picture, so the widened paths need no turning here.
    const QPainterPath& path = renderer()->outlinePath();
    outline_ = widened(path, SelectionStrokeWidth);
    selectionItem_->setPath(outline_);
    errorItem_->setPath(widened(path, ErrorStrokeWidth));
    // The note outline reuses the path just computed for the error outline, which spares a second
    // stroking.
    noteItem_->setPath(errorItem_->path());
}

void Block::applyOrientation()
{
    const QRectF r = sceneBlock_->localBodyRect();
    // Starts from the identity on each call, so repeated calls do not add up. The offsets come
    // from the body rectangle, which is why a change of size needs this method again.
    QTransform t;
    switch (orientation_) {
    case OrientationGenerator:
        // A quarter turn clockwise with the former bottom-left corner at the origin.
        sceneBlock_->setConnectorRotation(-90.0f);
        // The connector rotation undoes the item's turn, here -90 against 90, so the connectors
        // stay upright. The other turned cases pair their angles in the same way.
        renderer()->setOrientation(3);
        t.rotate(90.0);
        // QTransform applies the call made last to a point first: the body is shifted, then
        // turned. With a body from (0, 0) to (100, 40), the bottom-left corner (0, 40) goes to the
        // origin and the top-right corner (100, 0) goes to (40, 100).
        t.translate(-r.x(), -r.bottom());
        break;
    case OrientationGlob:
        // Turned 135° about the origin, then moved by the body's size.
        sceneBlock_->setConnectorRotation(-135.0f);
        renderer()->setOrientation(2);
        sceneBlock_->setCaptionFlipped(true);
        // Here the turn is the later call and so acts first; the shift then runs along the
        // parent's axes, not the turned ones.
        t.translate(r.right(), r.bottom());
        t.rotate(135.0);
        break;
    case OrientationOutput:
        // A quarter turn counter-clockwise with the former top-right corner at the origin.
        sceneBlock_->setConnectorRotation(90.0f);
        renderer()->setOrientation(1);
        t.rotate(-90.0);
        // With the same body from (0, 0) to (100, 40), the top-right corner (100, 0) goes to the
        // origin and the bottom-left corner (0, 40) to (40, 100).
        t.translate(-r.right(), -r.y());
        break;
    // Functions and parameters keep the identity transform, and their connector rotation is not
    // touched.
    default:
        break;
    }
    sceneBlock_->setTransform(t);
    selectionItem_->setTransform(t);
    errorItem_->setTransform(t);
    noteItem_->setTransform(t);
}

bool Block::refresh()
{
    // Without a new render the body keeps its size, so transform and outline still hold. The links
    // may have changed all the same, hence the new layout of the connectors.
    if (!sceneBlock_->refreshPicture(false)) {
        layoutConnectors();
        return false;
    }
    applyOrientation();
    updateOutline();
    return true;
}

// Works in two stages: localScan_ holds contour points in the picture's coordinates and lasts
// until the next render, sceneScan_ holds them mapped to the scene and also falls when the
// transform changes. Dragging a block thus repeats only the mapping. The returned reference points
// at the cache, which a later call may refill.
const std::vector<QPointF>& Block::outlineScan() const
{
    const QTransform toScene = sceneBlock_->sceneTransform();
    if (scanRender_ != sceneBlock_->renderCount()) {
        localScan_.clear();
        for (const float t : outlineScanParams()) {
            localScan_.push_back(renderer()->contourPoint(t));
        }
        scanRender_ = sceneBlock_->renderCount();
        // Emptied so that the test below maps the new points even when the transform has stayed
        // the same.
        sceneScan_.clear();
    }
    if (sceneScan_.empty() || toScene != scanTransform_) {
        sceneScan_.clear();
        for (const QPointF& point : localScan_) {
            sceneScan_.push_back(toScene.map(point));
        }
        scanTransform_ = toScene;
    }
    return sceneScan_;
}

float Block::nearestOutlineParam(const QPointF& scenePoint) const
{
    // Point i was computed from parameter i, so both lists must keep the same order.
    const std::vector<float>& params = outlineScanParams();
    const std::vector<QPointF>& points = outlineScan();
    float best = 0.0f;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < points.size(); ++i) {
        // Squared distances order the points just as real ones would, without the root. The strict
        // comparison keeps the smallest parameter on a tie, and an empty scan gives 0.
        const float d = QtExt::squaredDistance(points[i], scenePoint);
        if (d < bestDistance) {
            bestDistance = d;
            best = params[i];
        }
    }
    return best;
}

void Block::layoutConnectors()
{
    const Plm::Block* block = plmBlock();
    // Blocks of other kinds return here and keep their connectors where they are.
    if (!block || !(block->asFunc() || block->asParam() || block->asParamUserUpdater())) {
        return;
    }
    const Plm::Emitter* emitter = scene_->plmEmitter();
    if (!emitter) {
        return;
    }
    // The scene's index of the links when one of its passes runs, else the model's own look-ups.
    const LinkIndex* index = scene_->linkIndex();
    // An output can feed several links; the connector aims at the one with the lowest index, so
    // the result does not depend on where the blocks lie.
    const auto firstFrom = [emitter, index](const Plm::ConnectorRef& ref) -> boost::optional<uint32_t> {
        if (index) {
            return index->firstFrom(ref);
        }
        for (uint32_t l = 0; l < emitter->numLinks(); ++l) {
            if (emitter->linkAt(l).output == ref) {
                return l;
            }
        }
        return boost::none;
    };
    std::vector<Connector*> work;
    for (uint32_t i = 0; i < block->numConnectors(); ++i) {
        const Plm::ConnectorRef ref = block->connectorRefAt(i);
        Connector* item = sceneBlock_->findConnector(ref.connector);
        if (!item) {
            continue;
        }
        work.push_back(item);
        const Block* other = nullptr;
        // An output looks at the block on the link's input end, an input at the block on its
        // output end.
        if (ref.connector.isOutput()) {
            if (const auto found = firstFrom(ref)) {
                other = scene_->tryFindBlock(emitter->linkAt(*found).input.blockId);
            }
        } else if (const auto found = index ? index->firstAt(ref) : emitter->findLinkIndex(ref)) {
            other = scene_->tryFindBlock(emitter->linkAt(*found).output.blockId);
        }
        // A connector without a link, or whose partner has no item in the scene, keeps its earlier
        // target but still takes part in the spreading.
        if (other) {
            item->setTargetParam(nearestOutlineParam(other->bodyRect().center()));
        }
    }
    // The connectors are spread in the order of their targets along the contour. The stable sort
    // leaves equal targets in the model's order, so connectors aimed at the same block do not swap
    // places between calls.
    std::stable_sort(work.begin(), work.end(),
                     [](const Connector* a, const Connector* b) { return a->targetParam() < b->targetParam(); });
    // Each connector moves to its target, then the spreading passes move it on: worked out on
    // the parameters first, so that every connector moves once.
    std::vector<float> params;
    params.reserve(work.size());
    for (const Connector* item : work) {
        const float target = item->targetParam();
        params.push_back(std::fabs(target - item->param()) > FLT_MIN ? target : item->param());
    }
    // Turns the spacing from pixels into a share of the contour: on a contour 400 pixels long, 10
    // pixels are 0.025. The parameters are changed in place, and entry i still belongs to work[i]
    // below.
    Scheme::spreadAlongOutline(params, ConnectorSpacing / renderer()->contourLength());
    for (size_t i = 0; i < work.size(); ++i) {
        work[i]->setParam(params[i]);
    }
}

void Block::placeLabels()
{
    // The caption's area is reserved before any label of this block asks the scene for a place.
    scene_->reserveLabelArea(sceneBlock_->captionItem()->sceneBoundingRect());
    // Labels go when their connector item is gone, and the loop below adds those for new
    // connectors; the remaining labels are reused.
    Scheme::deleteItemsWhere(labels_, [this](const Plm::Connector& key) { return !sceneBlock_->findConnector(key); });
    if (const Plm::Block* block = plmBlock()) {
        for (const Plm::Connector& connector : block->connectors()) {
            if (!labels_.count(connector)) {
                labels_.emplace(connector, new ConnectorLabel(this));
            }
        }
    }

    struct Entry {
        float distance;
        Plm::Connector key;
        ConnectorLabel* label;
        Connector* item;
    };
    std::vector<Entry> work;
    const QRectF picture = sceneBlock_->sceneBoundingRect();
    for (const auto& [key, label] : labels_) {
        Connector* item = sceneBlock_->findConnector(key);
        // A label without text or connector item is hidden but kept, and takes no place in the
        // scene.
        if (!item || item->label().isEmpty()) {
            label->setVisible(false);
            continue;
        }
        label->setText(item->label());
        label->setVisible(true);
        const auto distance = static_cast<float>(
            std::abs(item->sceneBoundingRect().center().x() - picture.center().x()));
        work.push_back({distance, key, label, item});
    }
    // Equal distances fall back to the key, which is unique in the map, so the order is the same
    // on each run. With the centre at x = 100 and connectors at 40, 130 and 160, the distances are
    // 60, 30 and 60: the two outer ones come first, the larger key leading, then the one at 130.
    std::sort(work.begin(), work.end(), [](const Entry& a, const Entry& b) {
        if (a.distance != b.distance) {
            return a.distance > b.distance;
        }
        return b.key < a.key;
    });
    const glm::vec2 centre = QtExt::toVec2(picture.center());
    for (const Entry& entry : work) {
        const QPointF p = entry.item->mapToScene(QPointF(0.0, 0.0));
        const QRectF r = scene_->placeLabel(QtExt::toVec2(p), centre, entry.label->textItem()->boundingRect().size());
        // The scene answers in scene coordinates while the label's position is relative to the
        // block, so the corner is mapped before it is rounded.
        const QPointF position = Scheme::roundAwayFromZero(mapFromScene(r.topLeft()));
        if (position != entry.label->pos()) {
            entry.label->setPos(position);
        }
        // Set even when the label stays put, because the connector may have moved relative to it.
        entry.label->setConnectorPoint(p);
    }
}

void Block::setExportIssues(const ExportCompilers& compilers)
{
    const Plm::Block* block = plmBlock();
    // While the block cannot be reached, outlines, tool tips and rings stay as they were.
    if (!block) {
        return;
    }
    bool invalid = false;
    QStringList messages;
    QStringList notes;
    for (const auto& compiler : compilers) {
        if (!compiler) {
            continue;
        }
        if (compiler->isInvalidBlock(*block)) {
            invalid = true;
            for (const std::string& message : compiler->blockMessages(block->id())) {
                messages << QString::fromStdString(message);
            }
        }
        // A target compiled twice (the preview's renderer and an export) notes the block once.
        for (const std::string& note : compiler->blockNotes(block->id())) {
            if (!notes.contains(QString::fromStdString(note))) {
                notes << QString::fromStdString(note);
            }
        }
    }
    // An invalid block takes precedence: with one message and two notes it shows the error outline
    // and all three texts in its tool tip. Once valid, it shows the note outline with the two
    // notes alone.
    errorItem_->setVisible(invalid);
    errorItem_->setToolTip(invalid ? (messages + notes).join(QStringLiteral("\n\n")) : QString());
    noteItem_->setVisible(!invalid && !notes.isEmpty());
    noteItem_->setToolTip(invalid ? QString() : notes.join(QStringLiteral("\n\n")));
    // Clients hear only of a real change, however often this runs. The new texts are stored before
    // the event goes out, so a client that reads them in response gets the current ones.
    if (messages + notes != exportMessages_) {
        exportMessages_ = messages + notes;
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QtExt::sendAccessibleEvent(event);
    }
    // Every connector item is set on each call, so an empty compiler list clears all rings;
    // otherwise a single compiler that lists the input is enough.
    for (size_t i = 0; i < sceneBlock_->numConnectorItems(); ++i) {
        Connector* item = sceneBlock_->connectorItem(i);
        const Plm::ConnectorRef ref = item->ref();
        const bool ring = std::any_of(compilers.begin(), compilers.end(), [&ref](const auto& compiler) {
            return compiler && compiler->isUnconnectedInput(ref);
        });
        item->setRingVisible(ring);
    }
}

void Block::setLabelsHighlighted(bool highlighted)
{
    for (const auto& [key, label] : labels_) {
        label->setHighlighted(highlighted);
    }
}

} // namespace Ple::Es

#include "moc_block.cpp"

#pragma once

#include "common/scheme/graphics_item_empty.h"

#include "particle_layout_model/graph/connector.h"

#include <glm/vec2.hpp>

#include <QObject>
#include <QPainterPath>
#include <QStringList>
#include <QTransform>

#include <map>
#include <memory>
#include <vector>

class QGraphicsPathItem;

namespace Plm {
class Block;
class EmitterExportCompilerBase;
} // namespace Plm

namespace Ple {

class BlockAccessor;
class BlockRenderer;
class Connector;
class ConnectorLabel;
class Emitter;
class Project;
class SceneBlock;

namespace Es {

// How a block item is turned, by the kind of its block.
enum BlockOrientation {
    OrientationFunc = 0,      // a function: as drawn
    OrientationGenerator = 1, // turned 90°, content and connectors upright
    OrientationParam = 2,     // particle parameters, updaters and anything else: as drawn
    OrientationOutput = 3,    // a terminator, a constructor or the positioner: turned -90°
    OrientationGlob = 5,      // a global: turned 135°, the caption under the body
};

// One block of the scheme: an invisible group item that carries the block's picture (with its
// connectors and caption), one label per connector, the selection outline (4 pixels outside
// the body) and the export-error or export-note outline (9 pixels outside), and moves them as
// one piece. Its
// position is the block's scheme position. It reaches the model block through the accessor at
// each use and does nothing while the block cannot be reached.
class Block : public QObject, public GraphicsItemEmpty {
    Q_OBJECT

public:
    using ExportCompilers = std::vector<std::shared_ptr<Plm::EmitterExportCompilerBase>>;

    // Builds the item tree for the accessor's block with its renderer (which must not be null).
    Block(Project* project, Emitter* scene, std::shared_ptr<BlockAccessor> accessor,
          std::unique_ptr<BlockRenderer> renderer);
    ~Block() override;

    Plm::Block* plmBlock() const;
    std::shared_ptr<BlockAccessor> accessor() const;
    SceneBlock* sceneBlock() const { return sceneBlock_; }
    BlockRenderer* renderer() const;
    Project* project() const { return project_; }
    Emitter* scene() const { return scene_; }
    BlockOrientation orientation() const { return orientation_; }
    // The picture's scene bounding rectangle: the drawn body with its margin, after orientation.
    QRectF bodyRect() const;

    // A generator or a global.
    bool isEmitterLevel() const;
    // A terminator, a constructor or the positioner.
    bool isOutputStage() const;
    // A particle parameter or a parameter updater.
    bool isParticleParam() const;

    virtual bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHeld() const { return held_; }
    void setHeld(bool held) { held_ = held; }
    glm::vec2 velocity() const { return velocity_; }
    void setVelocity(const glm::vec2& velocity) { velocity_ = velocity; }

    // Renders again after a model change; true when the picture was rendered again. Otherwise
    // the connectors are laid out anew.
    bool refresh();
    // Aims the connectors of function blocks, particle parameters and updaters at the blocks they
    // are linked to and spreads them 10 pixels of contour apart.
    void layoutConnectors();
    // Keeps one label per connector and places the labels beside their connectors through the
    // scene, farthest from the block's vertical centre line first.
    void placeLabels();
    // Shows the error outline when a compiler lists the block as not exportable (its tool tip
    // the compilers' messages about the block) and the ring of every connector a compiler lists;
    // otherwise the note outline when a compiler notes the block runs otherwise on its target than
    // in the preview (its tool tip the notes). Tells the accessibility clients a change.
    void setExportIssues(const ExportCompilers& compilers);
    // The compilers' messages about the block, then their notes, each once.
    const QStringList& exportMessages() const { return exportMessages_; }
    void setLabelsHighlighted(bool highlighted);

    // The contour parameter (in steps of 0.01) whose scene point lies nearest to the point.
    float nearestOutlineParam(const QPointF& scenePoint) const;

    QGraphicsPathItem* selectionItem() const { return selectionItem_; }
    QGraphicsPathItem* errorItem() const;
    QGraphicsPathItem* noteItem() const;
    const QPainterPath& outline() const { return outline_; }
    const std::map<Plm::Connector, ConnectorLabel*>& labels() const { return labels_; }

private:
    class ExportOutline;

    void applyStyle();
    void applyOrientation();
    void updateOutline();
    // The scene points of the nearest-point scan, kept while picture and transform stay.
    const std::vector<QPointF>& outlineScan() const;

    Project* project_;
    Emitter* scene_;
    SceneBlock* sceneBlock_;
    BlockOrientation orientation_ = OrientationParam;
    QPainterPath outline_;
    QGraphicsPathItem* selectionItem_;
    bool selected_ = false;
    ExportOutline* errorItem_;
    ExportOutline* noteItem_;
    QStringList exportMessages_;
    std::map<Plm::Connector, ConnectorLabel*> labels_;
    glm::vec2 velocity_{0.0f, 0.0f};
    bool held_ = false;
    mutable std::vector<QPointF> localScan_;
    mutable std::vector<QPointF> sceneScan_;
    mutable uint64_t scanRender_ = 0;
    mutable QTransform scanTransform_;
};

} // namespace Es
} // namespace Ple

#pragma once

#include "common/block_renderers/settings_provider.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <QGraphicsPixmapItem>
#include <QObject>

#include <memory>
#include <vector>

class QGraphicsSimpleTextItem;

namespace Plm {
class Block;
struct Connector;
} // namespace Plm

namespace Ple {

class BlockAccessor;
class BlockRenderer;
class Connector;

// The picture of one block with its connectors and caption: the renderer's pixmap, placed so
// that the body's top-left corner is the item's origin (the renderer's margin lies at negative
// coordinates). It tells its renderer the block's scheme state and renders again only when the
// block's revision or its reflected state changed; connector items are rebuilt only when the
// block's connector set changed. Used in the scheme under a block item and alone for the
// pictures of blocks outside a scheme (palettePreview: connectors without error rings).
class SceneBlock : public QObject, public QGraphicsPixmapItem, public Br::SettingsProvider {
    Q_OBJECT

public:
    // Takes the block's renderer, which must not be null; the accessor must yield the block.
    SceneBlock(std::unique_ptr<BlockRenderer> renderer, std::shared_ptr<BlockAccessor> accessor, bool palettePreview);
    ~SceneBlock() override;
    SceneBlock(const SceneBlock&) = delete;
    SceneBlock& operator=(const SceneBlock&) = delete;

    // Renders when forced or when the block's revision or reflected state changed since the
    // last render; true when it rendered. A block that cannot be reached is not rendered.
    bool refreshPicture(bool force);

    BlockRenderer* renderer() const { return renderer_.get(); }
    const std::shared_ptr<BlockAccessor>& accessor() const { return accessor_; }
    // The model block, or null when it cannot be reached.
    Plm::Block* plmBlock() const;
    const boost::uuids::uuid& blockId() const { return blockId_; }
    QGraphicsSimpleTextItem* captionItem() const { return caption_; }
    bool isPalettePreview() const { return palettePreview_; }
    // How many times the picture was rendered.
    uint64_t renderCount() const { return renderCount_; }

    size_t numConnectorItems() const { return connectors_.size(); }
    Connector* connectorItem(size_t index) const { return connectors_[index]; }
    // The first connector item of equal direction, value type and key; null when none.
    Connector* findConnector(const Plm::Connector& connector) const;
    // The first connector item whose shape holds the scene point; null when none.
    Connector* connectorAtScenePos(const QPointF& scenePoint) const;
    // (0, 0, body width, body height).
    QRectF localBodyRect() const;
    void setConnectorRotation(float degrees);
    // Flipped: the caption under the body, turned 180°; otherwise upright above it.
    void setCaptionFlipped(bool flipped);

    bool hasReflectionSource() const override;
    bool isReflected() const override;
    bool isHighlighted() const override { return false; }
    bool hasOverrides() const override;
    bool isPinned() const override;

private:
    void applyStyle();
    void rebuildConnectors(const Plm::Block& block);
    bool connectorsMatch(const Plm::Block& block) const;

    std::shared_ptr<BlockAccessor> accessor_;
    boost::uuids::uuid blockId_{};
    boost::optional<boost::uuids::uuid> cachedRevision_;
    boost::optional<bool> cachedReflected_;
    bool palettePreview_;
    std::unique_ptr<BlockRenderer> renderer_;
    std::vector<Connector*> connectors_;
    QGraphicsSimpleTextItem* caption_ = nullptr;
    uint64_t renderCount_ = 0;
    float connectorRotation_ = 0.0f;
    bool captionFlipped_ = false;
};

} // namespace Ple

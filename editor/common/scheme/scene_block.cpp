/*
 * Keeps a block's pixmap, caption and connector items in step with the model. refreshPicture
 * compares the block's revision and reflected state with those of the last render, and on a
 * difference renders, realigns the pixmap and updates or rebuilds the connectors. The renderer in
 * turn can ask this object for the block's state through the settings provider methods, which read
 * the model at each call. Style changes arrive by signal and go through applyStyle or a forced
 * refresh.
 */
#include "common/scheme/scene_block.h"

#include "common/accessors/block_accessor.h"
#include "common/block_renderers/block_renderer.h"
#include "common/scheme/connector.h"
#include "common/scheme/scheme_styles.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/graph/block.h"

#include <QFont>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsSimpleTextItem>

#include <stdexcept>

namespace Ple {

SceneBlock::SceneBlock(std::unique_ptr<BlockRenderer> renderer, std::shared_ptr<BlockAccessor> accessor,
                       bool palettePreview)
    : accessor_(std::move(accessor))
    , palettePreview_(palettePreview)
    , renderer_(std::move(renderer))
{
    if (!renderer_) {
        throw std::invalid_argument("A block picture needs a renderer");
    }
    if (const Plm::Block* block = plmBlock()) {
        blockId_ = block->id();
    }
    setTransformationMode(Qt::SmoothTransformation);
    // Set before the first render at the end of the constructor, so that the renderer can already
    // ask for the block's state.
    renderer_->setSettingsProvider(this);
    setToolTip(renderer_->helpText());
    // Forced, because a style change leaves the block's revision as it was and the comparison
    // would skip it.
    connect(renderer_.get(), &BlockRenderer::stylePropertyChanged, this, [this] { refreshPicture(true); });
    // Must exist before applyStyle(), which sets its font, brush and position.
    caption_ = new QGraphicsSimpleTextItem(renderer_->caption(), this);
    caption_->setPen(Qt::NoPen);
    caption_->setZValue(1.0);
    applyStyle();
    connect(SceneBlockStyle::instance(), &StaticStyle::stylePropertyChanged, this, [this] { applyStyle(); });
    refreshPicture(false);
}

SceneBlock::~SceneBlock()
{
    // The renderer goes first: it must not call back into a half-destroyed provider.
    renderer_->setSettingsProvider(nullptr);
}

Plm::Block* SceneBlock::plmBlock() const
{
    return accessor_->block();
}

void SceneBlock::applyStyle()
{
    const SceneBlockStyle* style = SceneBlockStyle::instance();
    if (style->shadowEnabled()) {
        auto* shadow = new QGraphicsDropShadowEffect;
        shadow->setBlurRadius(style->shadowBlurRadius());
        QColor colour = renderer_->borderColor();
        colour.setAlpha(static_cast<int>(style->shadowAlpha()));
        shadow->setColor(colour);
        shadow->setOffset(style->shadowOffset(), style->shadowOffset());
        // The item takes ownership of the effect and deletes the previous one, hence a new effect
        // on each call.
        setGraphicsEffect(shadow);
    } else {
        setGraphicsEffect(nullptr);
    }
    caption_->setFont(QFont(style->captionFontName(), style->captionFontSize(), -1, false));
    caption_->setBrush(QBrush(style->captionColor(), Qt::SolidPattern));
    // Places the caption again, because the style's displacement may have changed too.
    setCaptionFlipped(captionFlipped_);
}

void SceneBlock::setCaptionFlipped(bool flipped)
{
    captionFlipped_ = flipped;
    const float displace = SceneBlockStyle::instance()->captionDisplace();
    if (flipped) {
        const QRectF body = localBodyRect();
        // The text turns about its own top-left corner and so extends left and up from this point.
        // With a body of 100 × 40 and a displacement of 15 it sits at (100, 55), and a text of 30
        // × 12 covers x 70 to 100 and y 43 to 55, just below the body.
        caption_->setPos(body.width(), body.height() + displace);
        caption_->setRotation(180.0);
    } else {
        caption_->setPos(0.0, -displace);
        caption_->setRotation(0.0);
    }
}

bool SceneBlock::refreshPicture(bool force)
{
    const Plm::Block* block = plmBlock();
    if (!block) {
        return false;
    }
    const boost::uuids::uuid revision = block->revision();
    const bool reflected = isReflected();
    // Both cached values are empty before the first render and an empty optional equals no value,
    // so the first call renders even unforced.
    if (!force && cachedRevision_ == revision && cachedReflected_ == reflected) {
        return false;
    }
    renderer_->render();
    ++renderCount_;
    setPixmap(renderer_->pixmap());
    const QRect body = renderer_->bodyRect();
    // Moves the body's corner to the item's origin: a body at (12, 8) in the pixmap gives the
    // offset (-12, -8).
    setOffset(-body.left(), -body.top());
    if (connectorsMatch(*block)) {
        for (Connector* connector : connectors_) {
            connector->setLabel(renderer_->connectorLabel(connector->connector()).value_or(QString()));
            connector->updatePosition();
        }
    } else {
        rebuildConnectors(*block);
    }
    // Stored only after the work is done, so a render that throws is tried again at the next call.
    cachedRevision_ = revision;
    cachedReflected_ = reflected;
    return true;
}

bool SceneBlock::connectorsMatch(const Plm::Block& block) const
{
    // The count has to be compared as well: after a connector is added to the block, each old item
    // would still be found.
    if (connectors_.size() != block.numConnectors()) {
        return false;
    }
    for (const Connector* connector : connectors_) {
        if (!block.indexOfConnector(connector->connector())) {
            return false;
        }
    }
    return true;
}

// Pointers to connector items obtained earlier are invalid after this call.
void SceneBlock::rebuildConnectors(const Plm::Block& block)
{
    for (Connector* connector : connectors_) {
        delete connector;
    }
    connectors_.clear();
    const uint32_t n = block.numConnectors();
    for (uint32_t i = 0; i < n; ++i) {
        // Spaces the connectors evenly and off both ends: three get 0.25, 0.5 and 0.75, a single
        // one 0.5.
        const float t = static_cast<float>(i + 1) / static_cast<float>(n + 1);
        auto* connector = new Connector(this, block.connectorAt(i), t, palettePreview_);
        // New items start unrotated, and setConnectorRotation reaches only those existing when it
        // is called.
        connector->setRotation(connectorRotation_);
        connectors_.push_back(connector);
    }
}

Connector* SceneBlock::findConnector(const Plm::Connector& connector) const
{
    for (Connector* item : connectors_) {
        if (item->connector() == connector) {
            return item;
        }
    }
    return nullptr;
}

Connector* SceneBlock::connectorAtScenePos(const QPointF& scenePoint) const
{
    for (Connector* item : connectors_) {
        // The shape is in the item's own coordinates; mapFromScene also undoes the connector's
        // rotation.
        if (item->shape().contains(item->mapFromScene(scenePoint))) {
            return item;
        }
    }
    return nullptr;
}

QRectF SceneBlock::localBodyRect() const
{
    const QRect body = renderer_->bodyRect();
    return QRectF(0.0, 0.0, body.width(), body.height());
}

void SceneBlock::setConnectorRotation(float degrees)
{
    connectorRotation_ = degrees;
    for (Connector* connector : connectors_) {
        connector->setRotation(degrees);
    }
}

bool SceneBlock::hasReflectionSource() const
{
    const Plm::Block* block = plmBlock();
    return block && block->reflSource();
}

bool SceneBlock::isReflected() const
{
    const Plm::Block* block = plmBlock();
    return block && block->isReflected();
}

bool SceneBlock::hasOverrides() const
{
    const Plm::Block* block = plmBlock();
    return block && block->hasOverrides();
}

// Only a function block can be pinned; other kinds, and a block that cannot be reached, give
// false.
bool SceneBlock::isPinned() const
{
    const Plm::Block* block = plmBlock();
    const Plm::BlockFunc* func = block ? block->asFunc() : nullptr;
    return func && func->pinned();
}

} // namespace Ple

#include "moc_scene_block.cpp"

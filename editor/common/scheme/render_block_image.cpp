/*
 * Draws a block by putting a temporary SceneBlock into a scene of its own and rendering that scene
 * into an image. The texts come from the same renderer, so they are written only once one exists.
 */
#include "common/scheme/render_block_image.h"

#include "common/accessors/block_accessor.h"
#include "common/block_renderers/block_renderer.h"
#include "common/block_renderers/create_renderer.h"
#include "common/scheme/scene_block.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

namespace Ple {

namespace {

// The picture's margin right of and below the scene's content.
constexpr double ImageMargin = 10.0;

} // namespace

std::unique_ptr<QImage> renderBlockImage(const Plm::Block* block, const QColor& background, QString* helpText,
                                         QString* caption)
{
    // The picture only reads the block.
    auto accessor = std::make_shared<BlockAccessorDirect>(const_cast<Plm::Block*>(block));
    std::unique_ptr<BlockRenderer> renderer = Br::createRenderer(accessor, true);
    if (!renderer) {
        return nullptr;
    }
    QGraphicsScene scene;
    // The scene owns the picture once it is added and deletes it on return.
    auto* picture = new SceneBlock(std::move(renderer), accessor, true);
    scene.addItem(picture);
    if (helpText) {
        *helpText = picture->renderer()->helpText();
    }
    if (caption) {
        *caption = picture->renderer()->caption();
    }
    const QRectF rect = scene.itemsBoundingRect().adjusted(0.0, 0.0, ImageMargin, ImageMargin);
    // The fraction is cut off after adding 1, so the image is never narrower than the content: a
    // rect 130.5 wide gives 131 pixels.
    auto image = std::make_unique<QImage>(static_cast<int>(rect.width() + 1), static_cast<int>(rect.height() + 1),
                                          QImage::Format_ARGB32);
    image->fill(background);
    QPainter painter(image.get());
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // The source rect may start at negative coordinates; mapping it to (0, 0) keeps the renderer's
    // left and top margin in the image.
    scene.render(&painter, QRectF(0.0, 0.0, rect.width(), rect.height()), rect, Qt::KeepAspectRatio);
    painter.end();
    return image;
}

} // namespace Ple

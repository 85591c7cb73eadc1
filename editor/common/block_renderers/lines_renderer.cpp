/*
 * Draws a block's face from an optional icon and a list of text lines. updateContent asks the
 * virtual bodyText for the text, and setBodyText cuts it into the stored lines. paintContent works
 * from the stored icon and lines alone, so a changed text reaches the picture only through one of
 * those two calls.
 */
#include "common/block_renderers/lines_renderer.h"

#include "common/block_renderers/style.h"
#include "common/widgets/pixmap_cache.h"

#include "qt_ext/painter_state_guard.h"

#include <QPainter>

namespace Ple::Br {

LinesRenderer::LinesRenderer(EnumShape shape, StyleInstance styleInstance, const Layout& layout)
    : BlockRenderer(shape, styleInstance)
    , layout_(layout)
{
}

void LinesRenderer::setBodyText(const boost::optional<QString>& text)
{
    if (text) {
        // An empty text still yields one empty line, so the icon keeps its place at the left; only
        // a missing text empties the list.
        bodyLines_ = text->split(QLatin1Char('\n'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    } else {
        bodyLines_.clear();
    }
}

boost::optional<QString> LinesRenderer::bodyText() const
{
    return boost::none;
}

void LinesRenderer::updateContent()
{
    setBodyText(bodyText());
}

void LinesRenderer::paintContent(QPainter* painter, const QSize& size)
{
    QtExt::PainterStateGuard guard(painter);
    int width = size.width();
    const int height = size.height();
    const auto count = static_cast<int>(bodyLines_.size());
    if (!icon_.isNull()) {
        QRect rect = icon_.rect();
        rect.moveCenter(count > 0 ? QPoint(rect.width() / 2 + layout_.iconGap, height / 2)
                                  : QPoint(width / 2, height / 2));
        painter->drawImage(rect, icon_);
        width -= icon_.width();
        // Moves the origin past the icon so that both branches below can start their boxes at x =
        // 0 with the reduced width.
        painter->translate(icon_.width(), 0);
    }
    if (count == 0) {
        return;
    }
    painter->setFont(font());
    painter->setPen(QPen(contentFontColor()));
    if (layout_.fixedRowHeight > 0) {
        const int row = layout_.fixedRowHeight;
        const int box = layout_.lineBoxHeight > 0 ? layout_.lineBoxHeight : row;
        // Centres the block of rows: height 60 with three rows of 14 starts at 30 - 21 = 9.
        int y = height / 2 - (count * row) / 2;
        for (const QString& line : bodyLines_) {
            painter->drawText(QRect(0, y, width, box), static_cast<int>(layout_.lineAlignment), line);
            y += row;
        }
    } else {
        const float row = style()->textRowHeight();
        const int box = layout_.lineBoxHeight > 0 ? layout_.lineBoxHeight : static_cast<int>(row);
        auto y = static_cast<int>(static_cast<float>(height / 2) - static_cast<float>(count) * row * 0.5f);
        for (const QString& line : bodyLines_) {
            painter->drawText(QRect(0, y, width, box), static_cast<int>(layout_.lineAlignment), line);
            // The fraction is dropped at each row: from 10 with rows of 12.5 the next tops are 22
            // and 34.
            y = static_cast<int>(static_cast<float>(y) + row);
        }
    }
}

QImage kindIcon(const char* name)
{
    const QByteArray path = QByteArrayLiteral(":/editor/images/") + name;
    return PixmapCache::instance().get(path.constData()).toImage();
}

} // namespace Ple::Br

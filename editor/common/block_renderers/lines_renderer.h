#pragma once

#include "common/block_renderers/block_renderer.h"

#include <QImage>
#include <QStringList>

namespace Ple::Br {

// The face made of an icon at the left and body text lines centred in the rest, common to the
// parameter, function, global, terminator and generator families; the family sets the layout and
// a kind says what it shows (icon, caption, text).
class LinesRenderer : public BlockRenderer {
public:
    // Where the icon and the lines go.
    struct Layout {
        // Gap between the body's left edge and an icon that stands beside lines.
        int iconGap;
        // Rows of this many pixels, placed in whole pixels; 0 takes the style's textRowHeight.
        int fixedRowHeight;
        // Height of the box each line is drawn in; 0 takes the row height.
        int lineBoxHeight;
        Qt::Alignment lineAlignment;
    };

    const QImage& icon() const { return icon_; }
    const QStringList& bodyLines() const { return bodyLines_; }

    // Replaces the icon; the next render shows it.
    void setIcon(const QImage& icon) { icon_ = icon; }
    // With a text the lines become the text split at every line feed (a text ending in one ends
    // with an empty line); without one there are no lines.
    void setBodyText(const boost::optional<QString>& text);

protected:
    LinesRenderer(EnumShape shape, StyleInstance styleInstance, const Layout& layout);

    // The kind's body text from the block's current values; none in the base.
    virtual boost::optional<QString> bodyText() const;

    // Sets the lines from bodyText.
    void updateContent() override;
    // The icon centred vertically at the left (in the whole body without lines), then the lines
    // centred in the rest.
    void paintContent(QPainter* painter, const QSize& size) override;

private:
    Layout layout_;
    QImage icon_;
    QStringList bodyLines_;
};

// The icon of a kind from the editor's images (":/editor/images/<name>"), through the pixmap
// cache; a null image when there is none.
QImage kindIcon(const char* name);

} // namespace Ple::Br

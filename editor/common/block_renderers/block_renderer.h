#pragma once

#include <boost/core/noncopyable.hpp>
#include <boost/optional.hpp>

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <array>

class QPainter;

namespace Plm {
struct Connector;
}

namespace Ple {

namespace Br {
class Outline;
class SettingsProvider;
class Style;
} // namespace Br

// The picture of one block: a body of whole or fractional grid cells, filled and bordered in the
// colours of the kind's style, with the kind's content (icon, caption, body text, small graphs)
// between background and border. Keeps the last picture, its outline and a contour sampled along
// the outline, on which the scheme places connectors and link ends. Each kind's renderer
// (Ple::Br::<Kind>) says what its block shows; its family base lays it out.
class BlockRenderer : public QObject, private boost::noncopyable {
    Q_OBJECT

public:
    // Rounded: all four corners rounded, the contour runs all round. Tab: square left corners; the
    // contour runs down the right side only.
    enum EnumShape { Rounded = 0, Tab = 1 };
    // The shared style of a family, created on demand.
    using StyleInstance = Br::Style* (*)();

    // Contour samples: 0 to 99 along the contour, the last one repeating sample 99.
    static constexpr int ContourSamples = 101;

    ~BlockRenderer() override;

    // The label of the block's connector, or none.
    virtual boost::optional<QString> connectorLabel(const Plm::Connector& connector) const;
    // The kind's help text (rich text), shown as tool tip; empty in the base.
    virtual QString helpText() const;

    void setSize(float cellsWide, float cellsHigh);
    void setCaption(const QString& caption) { caption_ = caption; }
    // Not owned; null paints the block as plain (not reflected, not highlighted, not pinned).
    void setSettingsProvider(Br::SettingsProvider* provider) { provider_ = provider; }
    // Quarter turns of the content, 0 to 3; the body keeps its shape.
    void setOrientation(int orientation) { orientation_ = orientation; }

    // Rebuilds the content from the block, the outline and the contour, and paints the picture:
    // the body with a 3-pixel margin on every side.
    void render();
    // Paints the last render's state (background, content, border) with the painter's origin at
    // the body's top-left corner; render paints its picture with it.
    void paint(QPainter* painter);

    QPixmap pixmap() const { return pixmap_; }
    const QString& caption() const { return caption_; }
    float cellsWide() const { return cellsWide_; }
    float cellsHigh() const { return cellsHigh_; }
    int orientation() const { return orientation_; }
    // The outline of the last render, in body coordinates.
    const QPainterPath& outlinePath() const { return outline_; }
    // The body inside the picture: (3, 3, cell width × cells wide, cell height × cells high).
    QRect bodyRect() const;

    // The contour of the last render at t in [0, 1] (outside values are clamped), in body
    // coordinates; (0, 0) before the first render.
    QPointF contourPoint(float t) const;
    // The outline's direction at t in degrees, clockwise on screen, taken the short way round.
    float contourAngle(float t) const;
    // The length of the polyline through the contour samples.
    float contourLength() const { return contourLength_; }
    // Between two neighbouring contour angles a0 and a1 at f in [0, 1], across the 0/360 seam the
    // short way, negated into screen orientation: 350 and 10 at 0.25 give 5.
    static float interpolateAngle(float a0, float a1, float f);

    // The content font: "Sarala" at the style's content size (the system's fallback where the
    // family is not installed).
    QFont font() const;
    QColor contentFontColor() const;
    float cellWidth() const;
    float cellHeight() const;
    // What the background and the border would be painted with now.
    QBrush backgroundBrush() const;
    QPen borderPen() const;
    QColor borderColor() const;
    // The kind's style; a style deleted at quit is made again on demand.
    Br::Style* style() const;

Q_SIGNALS:
    // The style changed: the owner renders again.
    void stylePropertyChanged();

protected:
    BlockRenderer(EnumShape shape, StyleInstance styleInstance);

    virtual void paintBackground(QPainter* painter);
    // The kind's content in a body of the given size, already turned by the orientation.
    virtual void paintContent(QPainter* painter, const QSize& size);
    virtual void paintBorder(QPainter* painter);
    // Rebuilds body text and size from the block's current values.
    virtual void updateContent();

    // updateContent, for the kinds' constructors too: a block whose values cannot be read
    // (one not completely loaded) keeps the content it had.
    void refreshContent();

private:
    void buildOutline();
    void sampleContour(const Br::Outline& outline, float width, float height, float radius);
    void attachStyle() const;

    Br::SettingsProvider* provider_ = nullptr;
    QPixmap pixmap_;
    QString caption_;
    float cellsWide_ = 1.0f;
    float cellsHigh_ = 1.0f;
    StyleInstance styleInstance_;
    mutable QPointer<Br::Style> style_;
    EnumShape shape_;
    QPainterPath outline_;
    std::array<QPointF, ContourSamples> contourPoints_{};
    std::array<float, ContourSamples> contourAngles_{};
    float contourLength_ = 0.0f;
    float contourStart_ = 0.0f;
    float contourEnd_ = 1.0f;
    mutable QFont font_;
    int orientation_ = 0;
};

} // namespace Ple

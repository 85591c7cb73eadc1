/*
 * Lets a test paint with an ordinary QPainter and then read back what was drawn. QPainter gets the
 * engine from the device and reports changes of pen, transform and composition mode through
 * updateState(). The drawing calls that follow are stored with their geometry mapped by the
 * current transform. The record is a separate base of the engine, so a test can copy it out
 * without the engine. Nothing clears it, so painting again on the same device adds to it.
 */
#pragma once

// A paint device that keeps what is drawn on it, in device coordinates, for the tests that check
// where things go rather than which pixels change.

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <QList>
#include <QPixmap>

#include <vector>

namespace BrTest {

struct DrawnLine {
    QLineF line;
    QPen pen;
};

// The source rectangle is not recorded, so a drawing of part of an image is kept with the whole
// image.
struct DrawnImage {
    QRectF target;
    QImage image;
};

struct DrawnText {
    QPointF baseline;
    QString text;
};

struct DrawnPath {
    QPainterPath path;
    QPen pen;
};

// Everything drawn, in drawing order per kind.
struct Drawn {
    std::vector<DrawnLine> lines;
    std::vector<DrawnPath> paths;
    std::vector<DrawnImage> images;
    std::vector<DrawnText> texts;
};

class RecordingEngine final : public QPaintEngine, public Drawn {
public:
    // Claiming every feature makes QPainter leave transforms to the engine instead of applying
    // them itself, which is why the drawing methods map their points.
    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    // False here would make QPainter refuse to start.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override
    {
        // Only the parts marked dirty are taken over; the others keep their last value.
        if (state.state() & DirtyPen) {
            pen_ = state.pen();
        }
        if (state.state() & DirtyTransform) {
            transform_ = state.transform();
        }
        if (state.state() & DirtyCompositionMode) {
            compositionMode = state.compositionMode();
        }
    }

    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            // The parameter hides the list of the same name, hence this->.
            this->lines.push_back({transform_.map(lines[i]), pen_});
        }
    }
    void drawPath(const QPainterPath& path) override { paths.push_back({transform_.map(path), pen_}); }
    // Kept as an unclosed path; the mode, which tells polygons from polylines and the fill rule,
    // is dropped.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override
    {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        paths.push_back({transform_.map(path), pen_});
    }
    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF&) override
    {
        // mapRect() gives the bounding rectangle, so under a rotation the target is larger than
        // the image drawn.
        images.push_back({transform_.mapRect(target), pixmap.toImage()});
    }
    void drawImage(const QRectF& target, const QImage& image, const QRectF&, Qt::ImageConversionFlags) override
    {
        images.push_back({transform_.mapRect(target), image});
    }
    void drawTextItem(const QPointF& point, const QTextItem& item) override
    {
        texts.push_back({transform_.map(point), item.text()});
    }

    const QTransform& transform() const { return transform_; }

    QPainter::CompositionMode compositionMode = QPainter::CompositionMode_SourceOver;

private:
    QPen pen_;
    QTransform transform_;
};

class RecordingDevice final : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }

    // Mutable because paintEngine() is const but has to hand out an engine that can be written to.
    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 400;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // The same ratio of 1 in Qt's fixed-point form; both answers must agree, so that one
            // unit stays one device pixel.
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 0;
        }
    }
};

} // namespace BrTest

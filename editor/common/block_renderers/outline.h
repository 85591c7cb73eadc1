#pragma once

#include <QPainterPath>
#include <QPointF>

#include <vector>

namespace Ple::Br {

// A body outline of straight edges and quadratic corner curves, with its arc length worked out
// once, so that points and directions along it cost a table look-up each instead of the path's
// own length walk.
class Outline {
public:
    // Starts a closed outline at the point.
    explicit Outline(QPointF start);

    // Each appends a segment from the current end; one of no length is dropped, as the path
    // drops it.
    void lineTo(QPointF to);
    void quadTo(QPointF control, QPointF to);

    // The outline as a painter path (moveTo, lineTo, quadTo).
    const QPainterPath& path() const { return path_; }
    float length() const { return pieces_.empty() ? 0.0f : pieces_.back().endLength; }
    // The point at an arc length along the outline, clamped to its ends.
    QPointF pointAtLength(float length) const;
    // The outline's direction there in degrees, counter-clockwise from the x axis, in [0, 360)
    // (QPainterPath::angleAtPercent's convention).
    float angleAtLength(float length) const;

private:
    struct Segment {
        QPointF from;
        QPointF control;
        QPointF to;
        bool curved;
    };
    // A straight part of the flattened outline: the parameter range of its segment it covers.
    struct Piece {
        int segment;
        float t0;
        float t1;
        float startLength;
        float endLength;
    };

    static QPointF pointOf(const Segment& segment, float t);
    static QPointF tangentOf(const Segment& segment, float t);
    // The segment and its parameter at the arc length.
    std::pair<const Segment*, float> locate(float length) const;

    QPainterPath path_;
    QPointF end_;
    std::vector<Segment> segments_;
    std::vector<Piece> pieces_;
};

} // namespace Ple::Br

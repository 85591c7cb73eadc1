/*
 * Builds a painter path and, beside it, the tables that answer questions by arc length. Each
 * appended segment is stored with its control point and cut into pieces that carry their running
 * start and end lengths. A query clamps the length, finds its piece by binary search, turns it
 * into a curve parameter and evaluates the exact segment there, not the flattened chord.
 */
#include "common/block_renderers/outline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Ple::Br {

namespace {

// Straight pieces per corner curve: the flattened length is then within a thousandth of a pixel
// of the curve's for corners of up to 15 pixels.
constexpr int CurvePieces = 32;

float distance(QPointF a, QPointF b)
{
    return static_cast<float>(std::hypot(b.x() - a.x(), b.y() - a.y()));
}

} // namespace

Outline::Outline(QPointF start)
    : end_(start)
{
    path_.moveTo(start);
}

void Outline::lineTo(QPointF to)
{
    if (to == end_) {
        return;
    }
    path_.lineTo(to);
    segments_.push_back({end_, end_, to, false});
    // Read before the push, because length() is the end of the last piece.
    const float start = length();
    pieces_.push_back({static_cast<int>(segments_.size()) - 1, 0.0f, 1.0f, start, start + distance(end_, to)});
    end_ = to;
}

void Outline::quadTo(QPointF control, QPointF to)
{
    // A curve that returns to its start is kept as long as its control point lies elsewhere.
    if (to == end_ && control == end_) {
        return;
    }
    path_.quadTo(control, to);
    segments_.push_back({end_, control, to, true});
    // The reference stays valid through the loop, which grows only pieces_.
    const Segment& segment = segments_.back();
    const int index = static_cast<int>(segments_.size()) - 1;
    QPointF previous = end_;
    for (int i = 1; i <= CurvePieces; ++i) {
        const float t = static_cast<float>(i) / CurvePieces;
        const QPointF point = pointOf(segment, t);
        const float start = length();
        pieces_.push_back(
            {index, static_cast<float>(i - 1) / CurvePieces, t, start, start + distance(previous, point)});
        previous = point;
    }
    end_ = to;
}

QPointF Outline::pointOf(const Segment& segment, float t)
{
    if (!segment.curved) {
        return segment.from + (segment.to - segment.from) * t;
    }
    const float u = 1.0f - t;
    return segment.from * (u * u) + segment.control * (2.0f * u * t) + segment.to * (t * t);
}

QPointF Outline::tangentOf(const Segment& segment, float t)
{
    if (!segment.curved) {
        return segment.to - segment.from;
    }
    // The derivative of the quadratic, not normalised; its one caller needs only the direction.
    return (segment.control - segment.from) * (2.0f * (1.0f - t)) + (segment.to - segment.control) * (2.0f * t);
}

std::pair<const Outline::Segment*, float> Outline::locate(float length) const
{
    if (pieces_.empty()) {
        return {nullptr, 0.0f};
    }
    const float clamped = std::clamp(length, 0.0f, this->length());
    // The first piece that ends at or past the length.
    auto piece = std::lower_bound(pieces_.begin(), pieces_.end(), clamped,
                                  [](const Piece& p, float l) { return p.endLength < l; });
    if (piece == pieces_.end()) {
        piece = std::prev(pieces_.end());
    }
    const float span = piece->endLength - piece->startLength;
    // A quarter of the way along a piece gives f = 0.25 and a parameter a quarter of the way from
    // t0 to t1. A piece of no length gives t0 and avoids dividing by zero.
    const float f = span > 0.0f ? (clamped - piece->startLength) / span : 0.0f;
    return {&segments_[static_cast<size_t>(piece->segment)], piece->t0 + (piece->t1 - piece->t0) * f};
}

QPointF Outline::pointAtLength(float length) const
{
    const auto [segment, t] = locate(length);
    return segment ? pointOf(*segment, t) : end_;
}

float Outline::angleAtLength(float length) const
{
    const auto [segment, t] = locate(length);
    if (!segment) {
        return 0.0f;
    }
    const QPointF d = tangentOf(*segment, t);
    // Counter-clockwise with y pointing down on screen.
    float degrees = static_cast<float>(std::atan2(-d.y(), d.x()) * 180.0 / std::numbers::pi);
    // atan2 gives -180 to 180 degrees: a direction straight down the screen comes out as -90 and
    // is returned as 270.
    if (degrees < 0.0f) {
        degrees += 360.0f;
    }
    return degrees;
}

} // namespace Ple::Br

// The path editor's hit tests and its geometry in view pixels: chords, nearest points, the
// insertion marker and the places of a paste.
#include "preview/editors/path_ed.h"

#include "utils/curves/path_editing.h"
#include "utils/qt_ext/point_conversions.h"

#include <glm/geometric.hpp>

#include <cfloat>

namespace Ple::Preview {

namespace {

using glm::vec2;
using QtExt::toVec2;

// Answers what lies under a scene point and where a marker or a paste would land on the path. The
// hit tests convert scene distances to view pixels, so a tolerance feels the same at any zoom, and
// they return the first match in index order, not the nearest. Segment queries go through
// closestSegmentParam(), whose precision follows the zoom by way of chordCount(). The paste
// placement works the other way round, converting its pixel radii to scene lengths once and
// comparing there.
float squared(const vec2& v)
{
    return glm::dot(v, v);
}

} // namespace

float PathEd::pixelDistance(const vec2& a, const vec2& b) const
{
    return lengthFromScene(glm::length(a - b));
}

// Where keys overlap, the lowest index wins. The limit is inclusive: at 2 pixels per scene unit, a
// key 4 units away is 8 pixels off and still hit.
std::optional<uint32_t> PathEd::keyAt(const QPointF& point) const
{
    const vec2 q = toVec2(point);
    for (uint32_t k = 0; k < path_.numKeys(); ++k) {
        if (pixelDistance(path_.key(k).value, q) <= KeyHitPixels) {
            return k;
        }
    }
    return std::nullopt;
}

std::optional<uint32_t> PathEd::segmentAt(const QPointF& point) const
{
    const vec2 q = toVec2(point);
    for (uint32_t s = 0; s < path_.numSegments(); ++s) {
        const std::optional<float> t = closestSegmentParam(s, point);
        // A broken segment has no parameter, so t is tested before it is used and such a segment
        // is never hit.
        if (t && pixelDistance(path_.segmentPoint(s, *t), q) <= SegmentHitPixels) {
            return s;
        }
    }
    return std::nullopt;
}

std::optional<PathEd::HandleRef> PathEd::handleAt(const QPointF& point) const
{
    const vec2 q = toVec2(point);
    for (uint32_t s = 0; s < path_.numSegments(); ++s) {
        const Segment& segment = path_.segment(s);
        // Only selected Bezier segments offer their handles.
        if (segment.type != PathSegmentType::Bezier || !isSegmentSelected(s)) {
            continue;
        }
        // The first handle is tried first, so it wins when both lie within reach.
        if (pixelDistance(segment.inCtrl, q) < HandleHitPixels) {
            return HandleRef{s, 0};
        }
        if (pixelDistance(segment.outCtrl, q) < HandleHitPixels) {
            return HandleRef{s, 1};
        }
    }
    return std::nullopt;
}

int PathEd::chordCount(uint32_t s) const
{
    const float chords = lengthFromScene(PathEditing::segmentLength(path_, s)) / ChordPixels;
    // The negated test also catches NaN, which must not reach the cast to int below; a segment
    // shorter than 20 pixels gets one chord.
    if (!(chords >= 2.0f)) {
        return 1;
    }
    // Capping before the cast keeps huge or infinite lengths out of the int conversion. A 95 pixel
    // segment gives 9.5, cut to 9 chords.
    return chords >= float(MaxChords) ? MaxChords : static_cast<int>(chords);
}

std::optional<float> PathEd::closestSegmentParam(uint32_t s, const QPointF& point) const
{
    return PathEditing::closestSegmentParam(path_, s, toVec2(point), chordCount(s));
}

void PathEd::updateInsertMarker(std::optional<QPointF> point)
{
    if (!point) {
        // A redraw is asked for only when there was a marker to remove.
        if (insertMarker_) {
            insertMarker_.reset();
            setDirty(true);
        }
        return;
    }
    const vec2 q = toVec2(*point);
    for (uint32_t s = 0; s < path_.numSegments(); ++s) {
        const std::optional<float> t = closestSegmentParam(s, *point);
        if (!t) {
            continue;
        }
        const vec2 c = path_.segmentPoint(s, *t);
        if (!insertMarker_ || squared(*insertMarker_ - q) > squared(c - q)) {
            insertMarker_ = c;
        }
    }
    point.reset();
    setDirty(true);
}

std::optional<PastePlacement> PathEd::pastePlacement(const QPointF& point) const
{
    const vec2 p = toVec2(point);
    // An empty path has no end keys, and numKeys() - 1 would wrap around, so the keys go in at the
    // point itself.
    if (path_.isEmpty()) {
        return PastePlacement{PastePlacement::AtFront, 0, 0.0f, p};
    }
    const float endRadius = lengthToScene(PasteEndPixels);
    const float segmentRadius = lengthToScene(PasteSegmentPixels);
    const vec2 first = path_.key(0).value;
    const vec2 last = path_.key(path_.numKeys() - 1).value;
    const float dFirst = glm::length(p - first);
    const float dLast = glm::length(p - last);
    // Stays at FLT_MAX when no segment yields a parameter, which leaves the front test unhindered
    // and fails the segment test below.
    float dSegment = FLT_MAX;
    uint32_t segment = 0;
    float param = 0.0f;
    for (uint32_t s = 0; s < path_.numSegments(); ++s) {
        if (const std::optional<float> t = closestSegmentParam(s, point)) {
            const float d = glm::length(p - path_.segmentPoint(s, *t));
            // The strict comparison keeps the lower segment when two are equally near.
            if (d < dSegment) {
                dSegment = d;
                segment = s;
                param = *t;
            }
        }
    }
    // Equal distances to both ends favour the front, so a path of one key, which is both first and
    // last, never gives AtEnd.
    if (dFirst < endRadius && dFirst <= dLast && dFirst <= dSegment) {
        return PastePlacement{PastePlacement::AtFront, 0, 0.0f, first};
    }
    if (dLast < endRadius && dLast < dFirst) {
        return PastePlacement{PastePlacement::AtEnd, 0, 0.0f, last};
    }
    // Passing this test means the loop found a segment, so segment and param belong together. This
    // radius is inclusive, unlike the end radius.
    if (dSegment <= segmentRadius) {
        return PastePlacement{PastePlacement::IntoSegment, segment, param, path_.segmentPoint(segment, param)};
    }
    return std::nullopt;
}

} // namespace Ple::Preview

// Painting of the path editor's overlay: segments, keys, handles, markers and the paste target.
#include "preview/editors/path_ed.h"

#include "preview/editors/path_ed_style.h"

#include "utils/curves/path_editing.h"
#include "utils/qt_ext/arrow_head.h"
#include "utils/qt_ext/point_conversions.h"

#include <QFont>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <cmath>
#include <utility>

namespace Ple::Preview {

namespace {

using glm::vec2;
using PathEditing::unitDirection;
using QtExt::toQPointF;
using QtExt::toVec2;

// Marker sizes, view pixels.
constexpr double InsertMarkerRadius = 5.0;
// Added after the centre is mapped to the view, so the cross keeps its size at every zoom.
constexpr double PivotCrossHalf = 20.0;
constexpr double HandleDiscRadius = 3.0;
// This length and the next go through lengthToScene, because the paste mark is built from scene
// points and mapped afterwards.
constexpr double PasteAcross = 25.0;
constexpr double PasteArrow = 15.0;
constexpr double PasteDiscRadius = 4.0;
const QColor PasteColor(80, 200, 255);

QPen overlayPen(const QColor& color, double width, Qt::PenStyle style = Qt::SolidLine)
{
    return QPen(color, width, style, Qt::SquareCap, Qt::BevelJoin);
}

// The shape an arrow head covers when filled and outlined with a solid pen of the width: the
// triangle grown by half the pen, bevelled at its corners; empty for a degenerate triangle.
QPolygonF arrowOutline(const QPointF& tip, const QPointF& direction, double penWidth)
{
    const QPolygonF triangle = QtExt::arrowHeadPolygon(tip, direction, PathEd::ArrowLength, PathEd::ArrowWidth);
    const double half = penWidth * 0.5;
    // The triangle's winding decides which side of each edge is outside.
    const double area = (triangle[1].x() - triangle[0].x()) * (triangle[2].y() - triangle[0].y()) -
                        (triangle[2].x() - triangle[0].x()) * (triangle[1].y() - triangle[0].y());
    const double outward = area > 0.0 ? -1.0 : 1.0;
    QPointF normals[3];
    for (int i = 0; i < 3; ++i) {
        const QPointF edge = triangle[(i + 1) % 3] - triangle[i];
        const double length = std::hypot(edge.x(), edge.y());
        // Written as a negation so that a NaN length is caught too. The empty polygon returned
        // here makes drawPolygon draw nothing.
        if (!(length > 0.0)) {
            return {};
        }
        normals[i] = QPointF(edge.y(), -edge.x()) * (outward * half / length);
    }
    QPolygonF grown;
    for (int i = 0; i < 3; ++i) {
        // Each corner gives two points, shifted by the normals of the edge before it and the edge
        // after it: corner 0 takes normals 2 and 0. The result has six points.
        grown << triangle[i] + normals[(i + 2) % 3] << triangle[i] + normals[i];
    }
    return grown;
}

} // namespace

// Draws from back to front: segments, keys, selection band, paste target, then the insert and
// pivot markers. The helpers change pen and brush freely, so each is wrapped in a save and restore
// here, except the paste overlay, which does its own.
void PathEd::paint(QPainter* painter)
{
    const PathEdStyle* style = PathEdStyle::instance();
    painter->setRenderHint(QPainter::Antialiasing, true);

    painter->save();
    drawSegments(painter);
    painter->restore();

    painter->save();
    drawKeys(painter);
    painter->restore();

    if (selectionRect_) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        // Mapping to the view may flip an axis and swap the corners, which is why the band is
        // normalized before it is drawn.
        const QRectF band(mapFromScene(selectionRect_->topLeft()), mapFromScene(selectionRect_->bottomRight()));
        // A solid line in the back colour goes under the dashed front one, so the gaps between the
        // dashes show the back colour.
        painter->setPen(overlayPen(style->selectionRectBackColor(), 1.0));
        painter->drawRect(band.normalized());
        painter->setPen(overlayPen(style->selectionRectFrontColor(), 1.0, Qt::DashLine));
        painter->drawRect(band.normalized());
        painter->restore();
    }

    drawPasteOverlay(painter);

    // The markers are bare rings, so a brush left over from before must not fill them.
    painter->setBrush(Qt::NoBrush);
    if (insertMarker_) {
        const QPointF c = mapFromScene(insertMarker_->x, insertMarker_->y);
        // Three pixels of outline colour under one pixel of marker colour leave a rim one pixel
        // wide on both sides of the line.
        painter->setPen(overlayPen(style->nearestPointOutlineColor(), 3.0));
        painter->drawEllipse(c, InsertMarkerRadius, InsertMarkerRadius);
        painter->setPen(overlayPen(style->nearestPointColor(), 1.0));
        painter->drawEllipse(c, InsertMarkerRadius, InsertMarkerRadius);
    }
    if (pivotMarker_) {
        const QPointF c = mapFromScene(pivotMarker_->x, pivotMarker_->y);
        for (const auto& [color, width] : {std::pair(style->centerCrossOutlineColor(), 3.0),
                                           std::pair(style->centerCrossColor(), 1.0)}) {
            painter->setPen(overlayPen(color, width));
            painter->drawLine(c - QPointF(PivotCrossHalf, 0), c + QPointF(PivotCrossHalf, 0));
            painter->drawLine(c - QPointF(0, PivotCrossHalf), c + QPointF(0, PivotCrossHalf));
        }
    }
}

// Builds what drawSegments needs for segment i, in view coordinates: the polylines to stroke and
// the tip and direction of the arrow head. The index must be below numSegments(), as key i + 1 is
// read as the segment's end. The direction is optional, and without one no head is drawn.
PathEd::SegmentShape PathEd::segmentShape(uint32_t i) const
{
    SegmentShape shape;
    const Segment& segment = path_.segment(i);
    const QPointF end = mapFromScene(toQPointF(path_.key(i + 1).value));
    if (segment.type != PathSegmentType::Bezier) {
        const QPointF start = mapFromScene(toQPointF(path_.key(i).value));
        shape.runs.push_back(QPolygonF({start, end}));
        shape.arrowDirection = unitDirection(toVec2(end - start));
    } else {
        // Chords of about ChordPixels; only those with both ends in the view, joined into runs.
        const int n = chordCount(i);
        const float step = 1.0f / static_cast<float>(n);
        QPolygonF run;
        // The previous point stays in scene coordinates for isInsideView and is mapped only when
        // it opens a run.
        QPointF previous = toQPointF(path_.segmentPoint(i, 0.0f));
        float t = 0.0f;
        for (int c = 0; c < n; ++c) {
            t += step;
            const QPointF current = toQPointF(path_.segmentPoint(i, t));
            // A chord that fails the test closes the current run, and the next one that passes
            // opens another from its own start point. Of four chords with the third failing, the
            // first two give a run of three points and the fourth a run of two.
            if (isInsideView(previous, current)) {
                if (run.isEmpty()) {
                    run.append(mapFromScene(previous));
                }
                run.append(mapFromScene(current));
            } else if (!run.isEmpty()) {
                shape.runs.push_back(run);
                run.clear();
            }
            previous = current;
        }
        if (!run.isEmpty()) {
            shape.runs.push_back(run);
        }
        // A Bezier curve arrives at its end along the line from its last control point, so the
        // head is aligned with that line and not with the last chord.
        shape.arrowDirection = unitDirection(toVec2(end - mapFromScene(toQPointF(segment.outCtrl))));
    }
    shape.arrowTip = end;
    return shape;
}

// Works out every segment's shape once and reuses it in up to four passes. Unselected segments
// come before selected ones, so a selected segment is never hidden under its neighbours, and
// within each group the outline lies under the line.
void PathEd::drawSegments(QPainter* painter)
{
    const PathEdStyle* style = PathEdStyle::instance();
    const size_t count = path_.numSegments();
    std::vector<SegmentShape> shapes(count);
    std::vector<char> selected(count, 0);
    for (uint32_t s : selectedSegments_) {
        // Skips a selected index that the path no longer has, which would write past the vector's
        // end.
        if (s < count) {
            selected[s] = 1;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        shapes[i] = segmentShape(i);
    }
    struct Pass {
        bool selected;
        QColor color;
        float width;
    };
    const float width = style->segmentWidth();
    const float outlineWidth = width * style->outlineScale();
    const Pass passes[] = {{false, style->segmentOutlineColor(), outlineWidth},
                           {false, style->segmentColor(), width},
                           {true, style->selectionOutlineColor(), outlineWidth},
                           {true, style->selectionColor(), width}};
    // With the same colour for outline and line (the default for unselected segments) the
    // outline pass already covers the line: it is drawn once, the outline's width wide.
    for (size_t p = 0; p < 4; ++p) {
        const Pass& pass = passes[p];
        // Only the odd passes draw a line over an outline, so pass 1 is compared with pass 0 and
        // pass 3 with pass 2.
        const bool covered = p % 2 == 1 && passes[p - 1].color == pass.color;
        if (covered) {
            continue;
        }
        // The pass's lines first, then its arrow heads: one pen change each, not one per segment.
        const QPen solid = overlayPen(pass.color, pass.width);
        const QPen dashed = overlayPen(pass.color, pass.width, Qt::DashLine);
        painter->setBrush(pass.color);
        for (uint32_t i = 0; i < count; ++i) {
            if (bool(selected[i]) != pass.selected) {
                continue;
            }
            // A broken segment is stroked with the dashed pen, and its head is drawn at once with
            // that same pen. The heads of the other types follow in the second loop.
            const bool broken = path_.segment(i).type == PathSegmentType::Broken;
            painter->setPen(broken ? dashed : solid);
            for (const QPolygonF& run : shapes[i].runs) {
                painter->drawPolyline(run);
            }
            if (broken && shapes[i].arrowDirection) {
                QtExt::drawArrowHead(painter, shapes[i].arrowTip, toQPointF(*shapes[i].arrowDirection), ArrowLength,
                                     ArrowWidth);
            }
        }
        // A solid outline around a filled head covers the head grown by half the pen: one polygon.
        painter->setPen(Qt::NoPen);
        for (uint32_t i = 0; i < count; ++i) {
            if (bool(selected[i]) == pass.selected && path_.segment(i).type != PathSegmentType::Broken &&
                shapes[i].arrowDirection) {
                painter->drawPolygon(arrowOutline(shapes[i].arrowTip, toQPointF(*shapes[i].arrowDirection), pass.width));
            }
        }
    }
    // Handles come after all passes, so that no segment covers them.
    for (uint32_t i = 0; i < count; ++i) {
        if (selected[i] && path_.segment(i).type == PathSegmentType::Bezier) {
            drawBezierHandles(painter, i);
        }
    }
}

// Joins inCtrl to key i and outCtrl to key i + 1 with dotted lines and puts a disc on each. Pen
// and brush are left changed, which the restore in paint() undoes.
void PathEd::drawBezierHandles(QPainter* painter, uint32_t i)
{
    const QColor color = PathEdStyle::instance()->bezierHandleColor();
    const Segment& segment = path_.segment(i);
    const QPointF c1 = mapFromScene(toQPointF(segment.inCtrl));
    const QPointF c2 = mapFromScene(toQPointF(segment.outCtrl));
    painter->setPen(overlayPen(color, 1.0, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawLine(mapFromScene(toQPointF(path_.key(i).value)), c1);
    painter->drawLine(mapFromScene(toQPointF(path_.key(i + 1).value)), c2);
    painter->setPen(overlayPen(color, 1.0));
    painter->setBrush(color);
    painter->drawEllipse(c1, HandleDiscRadius, HandleDiscRadius);
    painter->drawEllipse(c2, HandleDiscRadius, HandleDiscRadius);
}

void PathEd::drawKeys(QPainter* painter)
{
    const PathEdStyle* style = PathEdStyle::instance();
    const double d = style->keySize() * style->outlineScale();
    // The outline shape reaches d + half from the centre and the inside d - half. With a key size
    // of 4 and an outline scale of 1.5, d is 6 and half is 0.5, so the two reach 6.5 and 5.5.
    const double half = (style->outlineScale() - 1.0) * style->keySize() * 0.25;
    std::vector<char> selected(path_.numKeys(), 0);
    for (uint32_t k : selectedKeys_) {
        if (k < selected.size()) {
            selected[k] = 1;
        }
    }
    painter->setPen(Qt::NoPen);
    for (uint32_t k = 0; k < path_.numKeys(); ++k) {
        const Key& key = path_.key(k);
        const QPointF c = mapFromScene(toQPointF(key.value));
        const QColor& outline = selected[k] ? style->selectedKeyOutlineColor() : style->keyOutlineColor();
        const QColor& inside = selected[k] ? style->selectedKeyColor() : style->keyColor();
        // The outline pen's band is drawn as a filled shape under the filled inside: the pixels of
        // a stroked shape without stroking a curve per key; one shape when both colours agree.
        const std::pair<const QColor*, double> layers[] = {{&outline, d + half}, {&inside, d - half}};
        for (const auto& [color, r] : layers) {
            // The pointer comparison tells which layer this is: the inside is skipped when it has
            // the outline's colour, the outline never for that reason.
            if (!(r > 0.0) || (color == &inside && inside == outline)) {
                continue;
            }
            painter->setBrush(*color);
            if (key.corner) {
                painter->drawRect(QRectF(c.x() - r, c.y() - r, 2.0 * r, 2.0 * r));
            } else {
                painter->drawEllipse(c, r, r);
            }
        }
    }
}

// Marks where the paste would go: a bar across the path, a disc at the point and, at either end of
// the path, an arrow pointing onward. Draws nothing while the state has no target.
void PathEd::drawPasteOverlay(QPainter* painter)
{
    const std::optional<PathEdStates::PasteTarget> target = pasteTarget();
    if (!target) {
        return;
    }
    const vec2 p = target->point;
    const vec2 d = target->direction;
    // The direction turned by a quarter, for the bar and the barbs of the arrow.
    const vec2 across(-d.y, d.x);
    const float reach = lengthToScene(static_cast<float>(PasteAcross));
    painter->save();
    painter->setPen(overlayPen(PasteColor, 2.0));
    painter->drawLine(mapFromScene(toQPointF(p + reach * across)), mapFromScene(toQPointF(p - reach * across)));
    painter->setPen(Qt::NoPen);
    painter->setBrush(PasteColor);
    painter->drawEllipse(mapFromScene(toQPointF(p)), PasteDiscRadius, PasteDiscRadius);
    if (target->place != PathEdStates::PasteTarget::OnSegment) {
        const float e = lengthToScene(static_cast<float>(PasteArrow));
        const vec2 tip = p + e * d;
        // The barbs run from the tip back to half the arrow's length. With p at (0, 0), d (1, 0)
        // and e 15, the tip is (15, 0) and the barbs end at (7.5, 4.5) and (7.5, -4.5).
        const vec2 base = p + 0.5f * e * d;
        painter->setPen(overlayPen(PasteColor, 2.0));
        painter->drawLine(mapFromScene(toQPointF(p)), mapFromScene(toQPointF(tip)));
        painter->drawLine(mapFromScene(toQPointF(tip)), mapFromScene(toQPointF(base + 0.3f * e * across)));
        painter->drawLine(mapFromScene(toQPointF(tip)), mapFromScene(toQPointF(base - 0.3f * e * across)));
    }
    QFont font = painter->font();
    font.setPointSize(10);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(QRectF(0, 10, viewWidth(), 20), Qt::AlignCenter, pasteCaption(target->place));
    painter->restore();
}

QString PathEd::pasteCaption(PathEdStates::PasteTarget::EnumPlace place)
{
    // There is no default case, so a compiler can warn when a new place is added without a
    // caption.
    switch (place) {
    case PathEdStates::PasteTarget::AtStart:
        return tr("Paste at start");
    case PathEdStates::PasteTarget::AtEnd:
        return tr("Paste at end");
    case PathEdStates::PasteTarget::OnSegment:
        break;
    }
    return tr("Paste here (click to insert)");
}

} // namespace Ple::Preview

// Selection, hit tests and key edits of PlotEdWidget.
#include "curve_editor/plot_ed_widget.h"

#include "utils/curves/plot.h"

#include <QFontMetricsF>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

// The pick limits and the broken-key offset are in screen pixels. Hit tests multiply curve-unit
// differences by pixelScale() before comparing, so the tolerance on screen stays the same at every
// zoom.
constexpr float KeyPickDistance = 8.0f;
constexpr float SegmentPickDistance = 8.0f;
constexpr float HandlePickDistance = 6.0f;
constexpr float LinePickDistance = 8.0f;
constexpr float BrokenSideOffset = 4.0f;

// An index past the last key gives false, so callers may pass s + 1 or a stale index without a
// check.
bool isBroken(const Plot& plot, size_t k)
{
    return k < plot.numKeys() && plot.key(k).type() == PlotKeyBroken::TypeCode;
}

// Needs both end keys as well as the segment itself, so a true result means key s and key s + 1
// can both be read.
bool isBezier(const Plot& plot, size_t s)
{
    return s < plot.numSegments() && s + 1 < plot.numKeys() && plot.segment(s).isBezier();
}

// Orders by key index alone. The stable sort keeps entries of the same key in the order they were
// added.
void sortRefs(std::vector<PlotKeyRef>& refs)
{
    std::stable_sort(refs.begin(), refs.end(), [](const PlotKeyRef& a, const PlotKeyRef& b) { return a.key < b.key; });
}

// Expects refs to be sorted by key already; upper_bound puts the new entry after those with the
// same key, which matches what sortRefs does with an appended one.
void insertSortedRef(std::vector<PlotKeyRef>& refs, PlotKeyRef r)
{
    auto at = std::upper_bound(refs.begin(), refs.end(), r, [](const PlotKeyRef& a, const PlotKeyRef& b) { return a.key < b.key; });
    refs.insert(at, r);
}

// Does not look for duplicates; selectKey tests isSegmentSelected before each call.
void addSegmentSorted(std::vector<size_t>& segments, size_t s)
{
    segments.push_back(s);
    std::sort(segments.begin(), segments.end());
}

} // namespace

// ---- Selection

void PlotEdWidget::selectKey(PlotKeyRef r)
{
    // Adds a key or one side of it, keeps the list sorted by key, then selects each neighbouring
    // segment whose two ends are now both selected.
    if (!selection_) {
        return;
    }
    // A chosen handle and selected keys exclude each other, so selecting a key drops the handle.
    selection_->handle.reset();
    auto& refs = selection_->keys;
    bool merged = false;
    if (r.side != PlotKeySide::Whole) {
        // Selecting the second side of a key joins both into one Whole entry: with {3, In}
        // present, adding {3, Out} leaves {3, Whole}. The key index does not change, so no sort is
        // needed.
        for (PlotKeyRef& s : refs) {
            if (s.key == r.key && s.side != PlotKeySide::Whole && s.side != r.side) {
                s.side = PlotKeySide::Whole;
                merged = true;
                break;
            }
        }
    }
    if (!merged) {
        refs.push_back(r);
        sortRefs(refs);
    }
    const Plot* p = activePlot();
    const size_t segments = p ? p->numSegments() : 0;
    // Segment s runs from the Out side of key s to the In side of key s + 1. With key 2 selected
    // whole, selecting key 3 whole adds segment 2 through the second test below.
    if ((r.side == PlotKeySide::Whole || r.side == PlotKeySide::Out) && r.key < segments && !isSegmentSelected(r.key)
        && isKeySelected({r.key + 1, PlotKeySide::In})) {
        addSegmentSorted(selection_->segments, r.key);
    }
    // The r.key > 0 test must come before r.key - 1, which would wrap around for the unsigned
    // index 0.
    if ((r.side == PlotKeySide::Whole || r.side == PlotKeySide::In) && r.key > 0 && r.key - 1 < segments
        && !isSegmentSelected(r.key - 1) && isKeySelected({r.key - 1, PlotKeySide::Out})) {
        addSegmentSorted(selection_->segments, r.key - 1);
    }
}

void PlotEdWidget::deselectKey(PlotKeyRef r)
{
    if (!selection_) {
        return;
    }
    auto& refs = selection_->keys;
    // When a larger entry covers r, only r's side goes and the entry shrinks to the opposite side:
    // taking In from {3, Whole} leaves {3, Out}. Otherwise an exactly equal entry is erased, and
    // no match leaves the keys as they are.
    auto covering = std::find_if(refs.begin(), refs.end(), [&r](const PlotKeyRef& s) { return s.covers(r); });
    if (covering != refs.end()) {
        covering->side = r.side == PlotKeySide::In ? PlotKeySide::Out : PlotKeySide::In;
    } else {
        auto equal = std::find(refs.begin(), refs.end(), r);
        if (equal != refs.end()) {
            refs.erase(equal);
        }
    }
    // Segments that relied on the side just removed have to leave the selection too.
    pruneSegmentSelection();
}

bool PlotEdWidget::isKeySelected(PlotKeyRef r) const
{
    if (!selection_) {
        return false;
    }
    // Handles are not stored in the keys list; they are compared with the single chosen handle,
    // and only while it is still valid.
    if (r.isHandle()) {
        return chosenHandle() == r;
    }
    return std::any_of(selection_->keys.begin(), selection_->keys.end(), [&r](const PlotKeyRef& s) { return s == r || s.covers(r); });
}

PlotKeyRef PlotEdWidget::selectedKey(size_t i) const
{
    // Requires a selection; an index past the end throws std::out_of_range.
    return selection_->keys.at(i);
}

size_t PlotEdWidget::selectedKeyCount() const
{
    return selection_ ? selection_->keys.size() : 0;
}

QtExt::FocusedItem PlotEdWidget::focusedKey() const
{
    const Plot* plot = activePlot();
    // The chosen handle counts only when no keys are selected, and its owning key is then
    // reported.
    if (plot && selectedKeyCount() == 0) {
        if (const boost::optional<PlotKeyRef> handle = chosenHandle()) {
            return handle->key;
        }
    }
    if (!plot || selectedKeyCount() == 0 || selectedKey(0).key >= plot->numKeys()) {
        return std::nullopt;
    }
    // The list is sorted by key, so entry 0 is the selected key with the lowest index.
    return selectedKey(0).key;
}

std::vector<PlotKeyRef> PlotEdWidget::keyParts(size_t plotIndex) const
{
    const Plot& p = *plots_.at(plotIndex).plot;
    std::vector<PlotKeyRef> parts;
    // This is a size hint, not a limit: a broken key gives two parts and can make the vector grow.
    parts.reserve(p.numKeys() + 2 * p.numSegments());
    // Parts follow the curve from left to right: incoming handle, the key or its In and Out sides,
    // outgoing handle. Two unbroken keys joined by a Bezier segment give key 0, its OutHandle, the
    // InHandle of key 1, key 1. focusedKeyPart returns indices into this order, so changing it
    // changes those indices.
    for (size_t k = 0; k < p.numKeys(); ++k) {
        if (k > 0 && isBezier(p, k - 1)) {
            parts.push_back({k, PlotKeySide::InHandle});
        }
        if (isBroken(p, k)) {
            parts.push_back({k, PlotKeySide::In});
            parts.push_back({k, PlotKeySide::Out});
        } else {
            parts.push_back({k, PlotKeySide::Whole});
        }
        if (isBezier(p, k)) {
            parts.push_back({k, PlotKeySide::OutHandle});
        }
    }
    return parts;
}

QtExt::FocusedItem PlotEdWidget::focusedKeyPart() const
{
    const boost::optional<size_t> active = activePlotIndex();
    if (!active || !focusedKey()) {
        return std::nullopt;
    }
    const std::vector<PlotKeyRef> parts = keyParts(*active);
    if (selectedKeyCount() == 0) {
        // Dereferencing is valid here: focusedKey() returned a value with no keys selected, which
        // can only come from a chosen handle.
        const PlotKeyRef handle = *chosenHandle();
        const auto at = std::find(parts.begin(), parts.end(), handle);
        return at != parts.end() ? QtExt::FocusedItem(static_cast<size_t>(at - parts.begin())) : std::nullopt;
    }
    const PlotKeyRef first = selectedKey(0);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].isHandle()) {
            continue;
        }
        // A Whole entry on a broken key has no equal part, so it matches by key index and gives
        // the In part, which comes before Out.
        if (parts[i] == first || (parts[i].key == first.key && first.side == PlotKeySide::Whole)) {
            return i;
        }
    }
    return std::nullopt;
}

glm::vec2 PlotEdWidget::keyPartPixels(size_t plotIndex, PlotKeyRef part) const
{
    const Plot& plot = *plots_.at(plotIndex).plot;
    if (part.isHandle()) {
        return unitsToPixels(plot.controlPoint(part.handleSegment(), part.handleSegmentSide()));
    }
    const PlotKey& key = plot.key(part.key);
    // Only the Out side uses the outgoing value; In and Whole both sit at the incoming one.
    const float value = part.side == PlotKeySide::Out ? key.outValue() : key.inValue();
    const float offset = part.side == PlotKeySide::In ? -BrokenSideOffset
                         : part.side == PlotKeySide::Out ? BrokenSideOffset
                                                         : 0.0f;
    // The offset is added after the conversion, so the two sides of a broken key stay 4 pixels
    // left and right of its time at any zoom.
    return unitsToPixels({key.time(), value}) + glm::vec2(offset, 0.0f);
}

void PlotEdWidget::chooseHandle(PlotKeyRef handle)
{
    if (!selection_) {
        return;
    }
    // Must run before the assignment, because clearKeySelection also resets the handle.
    clearKeySelection();
    selection_->handle = handle;
}

boost::optional<PlotKeyRef> PlotEdWidget::chosenHandle() const
{
    const Plot* p = activePlot();
    if (!p || !selection_->handle) {
        return boost::none;
    }
    const PlotKeyRef h = *selection_->handle;
    // The stored handle is checked against the current plot on each call, so one whose segment is
    // gone or no longer Bezier reads as none. The h.key > 0 test rejects an incoming handle on key
    // 0, which has no segment before it.
    const bool valid = h.isHandle() && (h.side == PlotKeySide::OutHandle || h.key > 0) && isBezier(*p, h.handleSegment());
    return valid ? selection_->handle : boost::none;
}

void PlotEdWidget::selectSegment(size_t s)
{
    if (!selection_) {
        return;
    }
    selection_->handle.reset();
    const Plot* p = activePlot();
    selection_->segments.push_back(s);
    std::sort(selection_->segments.begin(), selection_->segments.end());
    // Selecting a segment also selects its ends. A broken end gets only the side facing the
    // segment, an unbroken one is taken whole, and an end already selected is not added again.
    if (!isKeySelected({s, PlotKeySide::Out})) {
        insertSortedRef(selection_->keys, {s, isBroken(*p, s) ? PlotKeySide::Out : PlotKeySide::Whole});
    }
    if (!isKeySelected({s + 1, PlotKeySide::In})) {
        insertSortedRef(selection_->keys, {s + 1, isBroken(*p, s + 1) ? PlotKeySide::In : PlotKeySide::Whole});
    }
}

void PlotEdWidget::deselectSegment(size_t s)
{
    if (!selection_) {
        return;
    }
    auto& segs = selection_->segments;
    // The segment is removed first; its end keys are then dropped only if no other selected
    // segment needs them.
    segs.erase(std::remove(segs.begin(), segs.end(), s), segs.end());
    const Plot* p = activePlot();
    const PlotKeyRef r1{s, isBroken(*p, s) ? PlotKeySide::Out : PlotKeySide::Whole};
    const PlotKeyRef r2{s + 1, isBroken(*p, s + 1) ? PlotKeySide::In : PlotKeySide::Whole};
    // An unbroken key is shared with the previous segment. With segments 1 and 2 selected,
    // deselecting 2 keeps key 2 because segment 1 still ends there. A broken key gives up only its
    // Out side, so the neighbour does not matter. Testing s == 0 first avoids s - 1 wrapping
    // around.
    if (isKeySelected(r1) && (s == 0 || isBroken(*p, s) || !isSegmentSelected(s - 1))) {
        deselectKey(r1);
    }
    // The same rule for the right end, where the last segment has no following neighbour to check.
    if (isKeySelected(r2) && (s + 1 == p->numSegments() || isBroken(*p, s + 1) || !isSegmentSelected(s + 1))) {
        deselectKey(r2);
    }
}

bool PlotEdWidget::isSegmentSelected(size_t s) const
{
    return selection_ && std::find(selection_->segments.begin(), selection_->segments.end(), s) != selection_->segments.end();
}

size_t PlotEdWidget::selectedSegment(size_t i) const
{
    return selection_->segments.at(i);
}

size_t PlotEdWidget::selectedSegmentCount() const
{
    return selection_ ? selection_->segments.size() : 0;
}

void PlotEdWidget::pruneSegmentSelection()
{
    if (!selection_) {
        return;
    }
    auto& segs = selection_->segments;
    // A segment stays selected only while the Out side of its left key and the In side of its
    // right key are both selected.
    segs.erase(std::remove_if(segs.begin(), segs.end(),
                              [this](size_t s) { return !isKeySelected({s, PlotKeySide::Out}) || !isKeySelected({s + 1, PlotKeySide::In}); }),
               segs.end());
}

void PlotEdWidget::clearKeySelection()
{
    if (selection_) {
        selection_->keys.clear();
        selection_->segments.clear();
        selection_->handle.reset();
    }
}

void PlotEdWidget::setSelectionRect(const boost::optional<QRectF>& rect)
{
    if (selection_) {
        selection_->rect = rect;
    }
}

// ---- Hit tests

glm::vec2 PlotEdWidget::closestPointOnSegment(size_t plotIndex, size_t segment, const glm::vec2& point) const
{
    return plots_.at(plotIndex).plot->closestPointOnSegment(segment, point, pixelScale());
}

boost::optional<size_t> PlotEdWidget::pickSegment(size_t plotIndex, const glm::vec2& point) const
{
    const Plot& p = *plots_.at(plotIndex).plot;
    const glm::vec2 scale = pixelScale();
    // The first segment within reach wins, even if a later one is closer. The curve point is found
    // in curve units, but its distance is measured in pixels.
    for (size_t s = 0; s < p.numSegments(); ++s) {
        const glm::vec2 c = p.closestPointOnSegment(s, point, scale);
        if (glm::length((c - point) * scale) <= SegmentPickDistance) {
            return s;
        }
    }
    return boost::none;
}

boost::optional<PlotKeyRef> PlotEdWidget::pickKey(size_t plotIndex, const glm::vec2& point) const
{
    const Plot& p = *plots_.at(plotIndex).plot;
    const glm::vec2 scale = pixelScale();
    boost::optional<PlotKeyRef> best;
    float bestDistance = 0.0f;
    // Keeps the nearest part within reach. Since the comparison is strict, a tie goes to the
    // earlier part: a click exactly on a broken key with equal values is 4 pixels from both sides
    // and picks In.
    auto consider = [&](const glm::vec2& target, float offsetPixels, PlotKeyRef ref) {
        glm::vec2 d = (point - target) * scale;
        // Shifts the target to where keyPartPixels places that side: a click 4 pixels left of a
        // broken key has d.x = -4, and subtracting the In offset of -4 gives 0.
        d.x -= offsetPixels;
        const float distance = glm::length(d);
        if (distance <= KeyPickDistance && (!best || distance < bestDistance)) {
            best = ref;
            bestDistance = distance;
        }
    };
    // The parts the keys choose among are the ones a click picks.
    for (const PlotKeyRef& part : keyParts(plotIndex)) {
        const PlotKey& key = p.key(part.key);
        if (part.isHandle()) {
            continue;
        }
        if (part.side == PlotKeySide::Whole) {
            consider({key.time(), key.inValue()}, 0.0f, part);
        } else if (part.side == PlotKeySide::In) {
            consider({key.time(), key.inValue()}, -BrokenSideOffset, part);
        } else {
            consider({key.time(), key.outValue()}, BrokenSideOffset, part);
        }
    }
    return best;
}

boost::optional<std::pair<size_t, int>> PlotEdWidget::pickBezierHandle(size_t plotIndex, const glm::vec2& point) const
{
    const Plot& p = *plots_.at(plotIndex).plot;
    const glm::vec2 scale = pixelScale();
    // The handles the keys choose among are the ones a click grabs; the first on the curve wins.
    for (const PlotKeyRef& part : keyParts(plotIndex)) {
        if (!part.isHandle()) {
            continue;
        }
        const size_t s = part.handleSegment();
        const int side = part.handleSegmentSide();
        if (glm::length((p.controlPoint(s, side) - point) * scale) < HandlePickDistance) {
            return std::make_pair(s, side);
        }
    }
    return boost::none;
}

boost::optional<glm::vec2> PlotEdWidget::pickLineBeforeFirstKey(size_t plotIndex, const glm::vec2& point) const
{
    const Plot& p = *plots_.at(plotIndex).plot;
    // A plot without keys is treated as a horizontal line at value 0, which can be hit at any
    // time.
    const float value = p.numKeys() > 0 ? p.key(0).inValue() : 0.0f;
    if (p.numKeys() > 0 && !(point.x < p.key(0).time())) {
        return boost::none;
    }
    if (std::abs((point.y - value) * pixelScale().y) <= LinePickDistance) {
        // The result lies on the line itself: it keeps the time of the point and takes the line's
        // value.
        return glm::vec2(point.x, value);
    }
    return boost::none;
}

boost::optional<glm::vec2> PlotEdWidget::pickLineAfterLastKey(size_t plotIndex, const glm::vec2& point) const
{
    const Plot& p = *plots_.at(plotIndex).plot;
    const size_t n = p.numKeys();
    // Beyond the last key the line continues at its outgoing value, whereas the line before the
    // first key uses the incoming one.
    const float value = n > 0 ? p.key(n - 1).outValue() : 0.0f;
    if (n > 0 && !(point.x > p.key(n - 1).time())) {
        return boost::none;
    }
    if (std::abs((point.y - value) * pixelScale().y) <= LinePickDistance) {
        return glm::vec2(point.x, value);
    }
    return boost::none;
}

QRectF PlotEdWidget::plotNameRect(size_t i) const
{
    // The font has to match the plot's active state, since the measured width sets the left edge
    // of the rectangle.
    const bool active = selection_ && selection_->plotIndex == i;
    const QFontMetricsF metrics(active ? activeNameFont_ : nameFont_);
    const qreal width = metrics.horizontalAdvance(plots_.at(i).name);
    const qreal w = canvasSize_ ? canvasSize_->x : 0.0;
    // Names are right-aligned 30 pixels from the canvas edge in rows of 20 pixels. On an 800 pixel
    // wide canvas, a 50 pixel name at index 2 starts at x = 720, y = 50.
    return QRectF(w - (width + 30), static_cast<qreal>(i) * 20 + 10, width, 20);
}

boost::optional<size_t> PlotEdWidget::pickPlot(const glm::vec2& point) const
{
    // Curve tests take the point in curve units, but name rectangles are in pixels, so both forms
    // are needed.
    const glm::vec2 pixels = unitsToPixels(point);
    for (size_t i = 0; i < plots_.size(); ++i) {
        // Plots are tried in index order, so where several overlap the lowest index wins,
        // whichever part of it was hit.
        if (pickSegment(i, point) || pickKey(i, point) || pickLineBeforeFirstKey(i, point) || pickLineAfterLastKey(i, point)
            || plotNameRect(i).contains(QPointF(pixels.x, pixels.y))) {
            return i;
        }
    }
    return boost::none;
}

// ---- Edits

void PlotEdWidget::setSelectedKeysType(int type)
{
    Plot* p = activePlot();
    if (!p) {
        return;
    }
    const glm::vec2 scale = pixelScale();
    for (const PlotKeyRef& r : selection_->keys) {
        if (r.key >= p->numKeys()) {
            continue;
        }
        const PlotKey& old = p->key(r.key);
        // Time and values are copied out first because setKey replaces the key that old refers to.
        const float time = old.time();
        const float in = old.inValue();
        const float out = old.outValue();
        // Smooth and corner keys take a single value, so the outgoing one is dropped: a broken key
        // with in 1 and out 3 becomes smooth at 1. Turning a key into a broken one keeps both
        // values. An unknown type changes no key.
        if (type == PlotKeySmooth::TypeCode) {
            p->setKey(r.key, PlotKeySmooth(time, in), scale);
        } else if (type == PlotKeyCorner::TypeCode) {
            p->setKey(r.key, PlotKeyCorner(time, in), scale);
        } else if (type == PlotKeyBroken::TypeCode) {
            p->setKey(r.key, PlotKeyBroken(time, in, out), scale);
        }
    }
    notifyActivePlotEdited();
    updateToolbar();
}

void PlotEdWidget::setSelectedSegmentsType(int type)
{
    Plot* p = activePlot();
    if (!p) {
        return;
    }
    for (size_t s : selection_->segments) {
        // Indices past the end of the plot are skipped; the notification and toolbar update still
        // run once after the loop.
        if (s < p->numSegments()) {
            p->setSegmentType(s, type, pixelScale());
        }
    }
    notifyActivePlotEdited();
    updateToolbar();
}

void PlotEdWidget::deleteKey(size_t plotIndex, PlotKeyRef r)
{
    Plot& p = *plots_.at(plotIndex).plot;
    // Only a Whole reference removes the key. Deleting one side turns it into a corner key holding
    // the other side's value: with in 1 and out 3, deleting In leaves a corner at 3.
    if (r.side == PlotKeySide::Whole) {
        p.removeKey(r.key, pixelScale());
        return;
    }
    const PlotKey& key = p.key(r.key);
    const float kept = r.side == PlotKeySide::In ? key.outValue() : key.inValue();
    p.setKey(r.key, PlotKeyCorner(key.time(), kept), pixelScale());
}

void PlotEdWidget::deleteSelectedKeys()
{
    Plot* p = activePlot();
    if (!p) {
        return;
    }
    // One action per key: after a change of kind a key can hold a whole entry and a side entry.
    std::map<size_t, PlotKeySide, std::greater<>> perKey;
    for (const PlotKeyRef& r : selection_->keys) {
        // When the key is already in the map, emplace changes nothing and returns the existing
        // entry. Two different sides then become Whole, so selecting In and Out separately deletes
        // the key entirely.
        auto [it, inserted] = perKey.emplace(r.key, r.side);
        if (!inserted && it->second != r.side) {
            it->second = PlotKeySide::Whole;
        }
    }
    for (const auto& [key, side] : perKey) {
        if (key < p->numKeys()) {
            deleteKey(selection_->plotIndex, {key, side});
        }
    }
}

// The path editor's selection of keys and segments, and the edits of the selected keys.
#include "preview/editors/path_ed.h"

#include "utils/curves/path_editing.h"

#include <algorithm>

namespace Ple::Preview {

using glm::vec2;

bool PathEd::isKeySelected(uint32_t k) const
{
    return std::find(selectedKeys_.begin(), selectedKeys_.end(), k) != selectedKeys_.end();
}

bool PathEd::isSegmentSelected(uint32_t s) const
{
    return std::find(selectedSegments_.begin(), selectedSegments_.end(), s) != selectedSegments_.end();
}

// Adds key k and each segment beside it whose other end is already selected: with keys 1 and 3
// selected, key 2 brings in segments 1 and 2. The key must not be selected yet, because a
// duplicate would count twice in selectionCentroid(). The keys stay sorted, which
// Idle::removeSelected() relies on.
void PathEd::selectKey(uint32_t k)
{
    selectedKeys_.push_back(k);
    std::sort(selectedKeys_.begin(), selectedKeys_.end());
    if (k < path_.numSegments() && !isSegmentSelected(k) && isKeySelected(k + 1)) {
        selectedSegments_.push_back(k);
    }
    if (k > 0 && !isSegmentSelected(k - 1) && isKeySelected(k - 1)) {
        selectedSegments_.push_back(k - 1);
    }
}

// Selects the segment with both its end keys. Unlike selectKey(), it adds no neighbouring segment.
void PathEd::selectSegment(uint32_t s)
{
    selectedSegments_.push_back(s);
    for (uint32_t k : {s, s + 1}) {
        if (!isKeySelected(k)) {
            selectedKeys_.push_back(k);
        }
    }
    std::sort(selectedKeys_.begin(), selectedKeys_.end());
}

void PathEd::clearSelection()
{
    selectedKeys_.clear();
    selectedSegments_.clear();
}

void PathEd::deselectKey(uint32_t k)
{
    std::erase(selectedKeys_, k);
    // Runs after the key is erased, since it drops the segments that have lost an end.
    std::erase_if(selectedSegments_, [this](uint32_t s) { return !isKeySelected(s) || !isKeySelected(s + 1); });
}

// Drops an end key only when no other selected segment uses it. With segments 1 and 2 selected,
// deselecting 1 drops key 1 and keeps key 2.
void PathEd::deselectSegment(uint32_t s)
{
    std::erase(selectedSegments_, s);
    if (isKeySelected(s) && (s == 0 || !isSegmentSelected(s - 1))) {
        deselectKey(s);
    }
    if (isKeySelected(s + 1) && (s + 1 == path_.numSegments() || !isSegmentSelected(s + 1))) {
        deselectKey(s + 1);
    }
}

void PathEd::dropInvalidSelection()
{
    const size_t keys = path_.numKeys();
    const size_t segments = path_.numSegments();
    std::erase_if(selectedKeys_, [keys](uint32_t k) { return k >= keys; });
    std::erase_if(selectedSegments_, [segments](uint32_t s) { return s >= segments; });
}

glm::vec2 PathEd::selectionCentroid() const
{
    // An empty selection would divide by zero below.
    if (selectedKeys_.empty()) {
        return vec2(0.0f);
    }
    vec2 sum(0.0f);
    for (uint32_t k : selectedKeys_) {
        sum += path_.key(k).value;
    }
    return sum / static_cast<float>(selectedKeys_.size());
}

void PathEd::setSelectedKeysCorner(bool corner)
{
    PathEditing::setKeysCorner(path_, selectedKeys_, corner);
    Q_EMIT contentChanged();
    setDirty(true);
    updateActions();
}

void PathEd::setSelectedSegmentsType(PathSegmentType type)
{
    for (uint32_t s : selectedSegments_) {
        PathEditing::setSegmentType(path_, s, type);
    }
    Q_EMIT contentChanged();
    setDirty(true);
    updateActions();
}

// Places the selected keys from their positions in source, so a drag that passes its start path on
// every move gathers no rounding or snapping errors. With exact set, the grid is left out.
void PathEd::applyKeyTransform(const Path2& source, bool exact, KeyFunction keyFunction, HandleFunction handleFunction)
{
    const auto place = [&](const vec2& p) {
        const vec2 placed = keyFunction(p);
        return exact ? placed : snapPoint(placed);
    };
    PathEditing::transformKeys(path_, source, selectedKeys_, place, handleFunction);
}

} // namespace Ple::Preview

#pragma once

#include "utils/curves/plot_key.h"
#include "utils/curves/plot_segment.h"
#include "utils/containers/poly_vector.h"

#include <boost/optional.hpp>
#include <boost/variant/get.hpp>
#include <boost/variant/variant.hpp>
#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Sl {
class Saver;
class Loader;
} // namespace Sl

// Where a time lies when no segment holds it.
enum class PlotTimePosition : int32_t { BeforeFirstKey = 0, AfterLastKey = 1, NoKeys = 2 };

// The result of Plot::findSegment: a position or the index of the segment that holds the time.
using PlotSegmentLookup = boost::variant<PlotTimePosition, size_t>;

struct PlotRect {
    float minTime;
    float minValue;
    float maxTime;
    float maxValue;

    bool operator==(const PlotRect&) const = default;
};

// One row of a curve's sampled form: values spread evenly over [startTime, startTime + duration].
struct PlotSegmentSamples {
    float startTime = 0.0f;
    float duration = 0.0f;
    std::vector<float> values;
};

// A curve of one float over time: keys in time order joined by linear or Bezier segments, with
// optional repetition of its span before the first key (looped back) and after the last (looped
// front). Keys and segments live in two contiguous pools; references into them stay valid only
// until the next change of the curve.
class Plot {
public:
    Plot() = default;

    uint32_t numKeys() const { return static_cast<uint32_t>(keys_.size()); }
    uint32_t numSegments() const { return static_cast<uint32_t>(segments_.size()); }
    PlotKey& key(size_t i) { return *static_cast<PlotKey*>(keys_.at(i)); }
    const PlotKey& key(size_t i) const { return *static_cast<const PlotKey*>(keys_.at(i)); }
    PlotSegment& segment(size_t i) { return *static_cast<PlotSegment*>(segments_.at(i)); }
    const PlotSegment& segment(size_t i) const { return *static_cast<const PlotSegment*>(segments_.at(i)); }

    bool loopedBack() const { return loopedBack_; }
    bool loopedFront() const { return loopedFront_; }
    void setLoopedBack(bool looped) { loopedBack_ = looped; }
    void setLoopedFront(bool looped) { loopedFront_ = looped; }

    // Appends a copy of the key (class by type code) and, from the second key on, a linear segment.
    void addKey(const PlotKey& key);
    // Appends a copy of the key and always a copy of the segment before it.
    void addKey(const PlotKey& key, const PlotSegment& segment);

    // Side 0: the start control point of segment i, side 1: its end control point; for a linear
    // segment the start and end points themselves.
    glm::vec2 controlPoint(size_t i, int side) const;
    // The value inside segment i at a fraction of its duration.
    float segmentValue(size_t i, float fraction) const;
    float value(float time) const;
    PlotSegmentLookup findSegment(float time) const;
    // The extent of the curve united with acc.
    boost::optional<PlotRect> boundingRect(boost::optional<PlotRect> acc) const;
    // Replaces out with the curve's sampled rows; a Bezier segment gives count + 1 values.
    void sampleSegments(std::vector<PlotSegmentSamples>& out, uint32_t count) const;

    // Editing. `scale` is the view's pixels per time unit and per value unit; handle operations do
    // nothing on linear segments, and index arguments must be valid.
    void appendKeyAtTime(float time, const glm::vec2& scale);
    void prependKeyAtTime(float time, const glm::vec2& scale);
    void prependKey(const PlotKey& key, const PlotSegment& segment);
    // Inserts the key at i + 1, replaces segment i by before and inserts after at i + 1.
    void insertKey(size_t i, const PlotKey& key, const PlotSegment& before, const PlotSegment& after);
    // Splits segment i at the key's time; a Bezier segment keeps its shape as far as it can.
    void insertKeyInSegment(size_t i, const PlotKey& key, const glm::vec2& scale);
    // Pool-level insertions that leave the other pool alone.
    void insertKeyAt(size_t index, const PlotKey& key);
    void insertSegmentAt(size_t index, const PlotSegment& segment);
    void replaceKey(size_t i, const PlotKey& key);
    void setKey(size_t i, const PlotKey& key, const glm::vec2& scale);
    void replaceSegment(size_t i, const PlotSegment& segment);
    void setSegment(size_t i, const PlotSegment& segment);
    void setSegmentType(size_t i, int32_t type, const glm::vec2& scale);
    void removeKey(size_t i, const glm::vec2& scale);
    void setControlPoint(size_t i, int side, const glm::vec2& point);
    PlotHandle handle(size_t i, int side) const;
    void setHandle(size_t i, int side, const PlotHandle& handle);
    // Turns a handle, keeping its length as it appears on screen.
    void setHandleDirection(size_t i, int side, const glm::vec2& direction, const glm::vec2& scale);
    // Turns a handle next to a smooth key to point away from the other handle at that key.
    void alignSmoothHandle(size_t i, int side, const glm::vec2& scale);
    void updateSmoothTangents(size_t k, const glm::vec2& scale);
    // Shortens the handles of segment i so that both control points lie within its time span.
    void clampHandles(size_t i);
    // Sets every key within the tolerance of time to value; inserts a key when there is none.
    void setValueAt(float time, float value, float tolerance, const glm::vec2& scale);
    void insertValueAt(float time, float value, float tolerance, const glm::vec2& scale);
    // The point (time, value) of segment i nearest to point, measured in pixels.
    glm::vec2 closestPointOnSegment(size_t i, const glm::vec2& point, const glm::vec2& scale) const;

    bool operator==(const Plot& other) const;

private:
    void setSegmentHandle(size_t i, int side, const PlotHandle& handle);
    // Distance on screen of a control point from its key.
    float screenHandleLength(size_t i, int side, const glm::vec2& scale) const;

    PolyVector keys_;
    PolyVector segments_;
    bool loopedBack_ = false;
    bool loopedFront_ = false;
};

// The sampled rows of a curve (Plot::sampleSegments).
std::vector<PlotSegmentSamples> sampledPlot(const Plot& plot, uint32_t count);

// A curve as one group under name (no version); loadPlot appends what it reads to plot.
void savePlot(const char* name, Sl::Saver& saver, const Plot& plot);
void loadPlot(Sl::Loader& loader, Plot& plot);

#pragma once

#include <boost/optional.hpp>
#include <glm/vec2.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Sl {
class Saver;
class Loader;
} // namespace Sl

// A key of a path: its position and the editor's corner flag.
template <typename T>
struct PathKey {
    bool corner = false;
    T value{};

    bool operator==(const PathKey&) const = default;
};

// The stored type numbers of the path segments.
enum class PathSegmentType : uint32_t { Linear = 0, Bezier = 1, Broken = 2 };

// The piece of a path between two neighbouring keys. Only a Bezier segment uses its control
// points: inCtrl next to the start key, outCtrl next to the end key.
template <typename T>
struct PathSegment {
    PathSegmentType type = PathSegmentType::Linear;
    T inCtrl{};
    T outCtrl{};

    static PathSegment linear() { return {}; }
    static PathSegment broken() { return {PathSegmentType::Broken, T{}, T{}}; }
    static PathSegment bezier(const T& inCtrl, const T& outCtrl) { return {PathSegmentType::Bezier, inCtrl, outCtrl}; }

    bool operator==(const PathSegment&) const = default;
};

// An editable path: keys joined by linear, Bezier or broken segments; segment i joins key i and
// key i + 1, so a path of N keys (N >= 1) has N - 1 segments. A value type.
template <typename T>
class Path {
public:
    using Key = PathKey<T>;
    using Segment = PathSegment<T>;

    size_t numKeys() const { return keys_.size(); }
    size_t numSegments() const { return segments_.size(); }
    bool isEmpty() const { return keys_.empty(); }
    const Key& key(size_t i) const { return keys_[i]; }
    const Segment& segment(size_t i) const { return segments_[i]; }
    // In-place access for editors; the number of keys and segments stays.
    Key& key(size_t i) { return keys_[i]; }
    Segment& segment(size_t i) { return segments_[i]; }

    // Each appends the key and, when the path then holds two keys or more, the segment before it.
    void pushBackLinear(const Key& key) { pushBack(key, Segment::linear()); }
    void pushBackBroken(const Key& key) { pushBack(key, Segment::broken()); }
    void pushBackBezier(const Key& key, const Segment& bezier) { pushBack(key, bezier); }
    // Each inserts the key as key 0 and, when the path then holds two keys or more, the segment
    // after it as segment 0.
    void pushFrontLinear(const Key& key) { pushFront(key, Segment::linear()); }
    void pushFrontBezier(const Key& key, const Segment& bezier) { pushFront(key, bezier); }

    // Replaces segment i by first and second around the new key i + 1; later keys and segments
    // move up by one. Requires an existing segment.
    void splitSegment(size_t i, const Key& key, const Segment& first, const Segment& second)
    {
        keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(i) + 1, key);
        segments_[i] = second;
        segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(i), first);
    }
    // Removes key i and, while there are segments, segment min(i, last segment): for an inner key
    // the one after it, so the one before it then runs to the former key i + 1.
    void eraseKey(size_t i)
    {
        keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
        if (!segments_.empty()) {
            segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(std::min(i, segments_.size() - 1)));
        }
    }
    void clear()
    {
        keys_.clear();
        segments_.clear();
    }

    // The point of segment i at t in [0, 1].
    T segmentPoint(size_t i, float t) const
    {
        const T& s = keys_[i].value;
        const T& e = keys_[i + 1].value;
        const Segment& segment = segments_[i];
        switch (segment.type) {
        case PathSegmentType::Bezier: {
            const float u = 1.0f - t;
            return u * u * u * s + 3.0f * u * u * t * segment.inCtrl + 3.0f * u * t * t * segment.outCtrl +
                t * t * t * e;
        }
        case PathSegmentType::Broken:
            return t < 0.5f ? s : e;
        case PathSegmentType::Linear:
            break;
        }
        return s + (e - s) * t;
    }

    bool operator==(const Path&) const = default;

private:
    void pushBack(const Key& key, const Segment& segment)
    {
        if (!keys_.empty()) {
            segments_.push_back(segment);
        }
        keys_.push_back(key);
    }

    void pushFront(const Key& key, const Segment& segment)
    {
        if (!keys_.empty()) {
            segments_.insert(segments_.begin(), segment);
        }
        keys_.insert(keys_.begin(), key);
    }

    std::vector<Key> keys_;
    std::vector<Segment> segments_;
};

// A path as one group under name (no version): "num_keys", then per key "value" and "corner"
// and, from the second key on, "seg" and a Bezier segment's "in_ctrl" and "out_ctrl".
void savePath(Sl::Saver& saver, const char* name, const Path<glm::vec2>& path);
// Appends what it reads to path; a "seg" other than linear (0) and broken (2) reads as Bezier.
void loadPath(Sl::Loader& loader, Path<glm::vec2>& path);
// A group under name holding a bool (present) and, when true, an unnamed path group.
void saveOptionalPath(Sl::Saver& saver, const char* name, const boost::optional<Path<glm::vec2>>& path);
void loadOptionalPath(Sl::Loader& loader, boost::optional<Path<glm::vec2>>& path);

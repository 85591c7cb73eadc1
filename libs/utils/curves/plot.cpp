/*
 * Evaluates, samples, measures, compares and serializes a curve held in two pools, where segment i
 * joins key i to key i + 1. Everything that needs a point on the curve goes through segmentValue:
 * value first maps the time into the span and picks a segment, while boundingRect and
 * sampleSegments walk the segments at even fractions. A segment runs from the leaving value of its
 * first key to the arriving value of its second, so a jump at a broken key falls between segments.
 * loadPlot reads fields in exactly the order savePlot writes them and rebuilds the curve through
 * addKey.
 */
#include "utils/curves/plot.h"

#include "utils/curves/bezier.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/vector_serializers.h"

#include <algorithm>
#include <cmath>

namespace {

// The step between 1 and the next float, used as an absolute limit for fractions of a segment and
// for the span of the curve.
constexpr float FloatEpsilon = 1.1920929e-7f;

} // namespace

void Plot::insertKeyAt(size_t index, const PlotKey& key)
{
    // The class follows the type code; values are taken through the virtual accessors so that
    // any key object can be copied.
    switch (key.type()) {
    case PlotKeySmooth::TypeCode:
        keys_.insert(index, PlotKeySmooth(key.time(), key.outValue()));
        break;
    case PlotKeyCorner::TypeCode:
        keys_.insert(index, PlotKeyCorner(key.time(), key.outValue()));
        break;
    // Any other type code is stored as a broken key, the one class here that takes two values.
    default:
        keys_.insert(index, PlotKeyBroken(key.time(), key.inValue(), key.outValue()));
        break;
    }
}

// A linear source is stored as a fresh linear segment, so handle values left in it are not carried
// over.
void Plot::insertSegmentAt(size_t index, const PlotSegment& segment)
{
    if (segment.isBezier()) {
        segments_.insert(index,
                         PlotSegment::bezier(segment.inCtrl, segment.inLength, segment.outCtrl, segment.outLength));
    } else {
        segments_.insert(index, PlotSegment::linear());
    }
}

void Plot::addKey(const PlotKey& key)
{
    // Must be read before the insertion, which makes the count nonzero. The first key adds no
    // segment, the second adds segment 0.
    const bool hadKeys = numKeys() > 0;
    insertKeyAt(numKeys(), key);
    if (hadKeys) {
        insertSegmentAt(numSegments(), PlotSegment::linear());
    }
}

void Plot::addKey(const PlotKey& key, const PlotSegment& segment)
{
    insertKeyAt(numKeys(), key);
    insertSegmentAt(numSegments(), segment);
}

// Handle lengths are fractions of the segment's duration, so the offset from the key is length *
// duration * direction. With keys at times 2 and 6, inLength 0.25 and inCtrl (1, 0), the start
// control point lies at time 2 + 0.25 * 4 = 3.
glm::vec2 Plot::controlPoint(size_t i, int side) const
{
    const PlotKey& a = key(i);
    const PlotKey& b = key(i + 1);
    const PlotSegment& s = segment(i);
    const glm::vec2 p0(a.time(), a.outValue());
    const glm::vec2 p3(b.time(), b.inValue());
    if (!s.isBezier()) {
        return side == 0 ? p0 : p3;
    }
    const float duration = b.time() - a.time();
    if (side == 0) {
        return p0 + s.inLength * duration * s.inCtrl;
    }
    return p3 + s.outLength * duration * s.outCtrl;
}

// A Bezier segment is a curve in (time, value), so the fraction x is not its parameter: the time
// at x is first solved for u, and the value is then taken at u.
float Plot::segmentValue(size_t i, float x) const
{
    const PlotKey& a = key(i);
    const PlotKey& b = key(i + 1);
    const PlotSegment& s = segment(i);
    if (!s.isBezier()) {
        return a.outValue() * (1.0f - x) + b.inValue() * x;
    }
    const float t0 = a.time();
    const float t1 = b.time();
    // Over so short a segment the time hardly changes with u and cannot be solved for reliably, so
    // the start value stands for all of it.
    if (t1 - t0 <= 1.1920929e-6f) {
        return a.outValue();
    }
    const glm::vec2 p1 = controlPoint(i, 0);
    const glm::vec2 p2 = controlPoint(i, 1);
    float u;
    // Both ends skip the solver, so rounding there cannot make it miss a root at the border of the
    // range.
    if (x < FloatEpsilon) {
        u = 0.0f;
    } else if (x + FloatEpsilon >= 1.0f) {
        u = 1.0f;
    } else {
        const BezierTimeSolution solved = solveBezierTime(t0, p1.x, p2.x, t1, (1.0f - x) * t0 + x * t1);
        if (!solved.found) {
            return 0.0f;
        }
        u = solved.u;
    }
    return bezierValue(a.outValue(), p1.y, p2.y, b.inValue(), u);
}

float Plot::value(float t) const
{
    const uint32_t n = numKeys();
    if (n == 0) {
        return 0.0f;
    }
    if (n == 1) {
        const PlotKey& only = key(0);
        // A single key acts as a step: the arriving value before its time, the leaving value from
        // that time on.
        return t < only.time() ? only.inValue() : only.outValue();
    }
    const PlotKey& first = key(0);
    const PlotKey& last = key(n - 1);
    const float t0 = first.time();
    const float t1 = last.time();
    const float span = t1 - t0;
    // Keys that share one time leave no span to repeat, and fmod by a zero span would give NaN, so
    // the whole curve is treated as one step.
    if (span < FloatEpsilon) {
        return t < t0 ? first.inValue() : last.outValue();
    }
    float s = t;
    if (s <= t0) {
        if (!loopedBack_) {
            return first.inValue();
        }
        // With keys from 10 to 14, time 9 becomes 14 - 1 = 13 and time 3 becomes 14 - fmod(7, 4) =
        // 11. A time a whole number of spans before t0 becomes t1 and goes on into the next test.
        s = t1 - std::fmod(t0 - t, span);
    }
    if (s >= t1) {
        if (!loopedFront_) {
            return last.outValue();
        }
        // With keys from 10 to 14, time 15.5 becomes 10 + 1.5 = 11.5.
        s = t0 + std::fmod(s - t1, span);
    }
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const float start = key(i).time();
        const float end = key(i + 1).time();
        // The first segment whose end reaches s wins, so exactly at an inner key the result is the
        // value arriving there.
        if (end >= s) {
            const float duration = end - start;
            // A segment of no duration is evaluated at its end, which avoids dividing by zero.
            return segmentValue(i, duration > 0.0f ? (s - start) / duration : 1.0f);
        }
    }
    // A NaN time fails the comparisons above and ends here.
    return last.outValue();
}

// Looping plays no part here. Both ends of a segment count as inside, so a time on an inner key
// gives the earlier segment; a single key has no segment, so its own time gives AfterLastKey.
PlotSegmentLookup Plot::findSegment(float t) const
{
    const uint32_t n = numKeys();
    if (n == 0) {
        return PlotTimePosition::NoKeys;
    }
    if (t < key(0).time()) {
        return PlotTimePosition::BeforeFirstKey;
    }
    for (uint32_t i = 0; i + 1 < n; ++i) {
        if (key(i).time() <= t && t <= key(i + 1).time()) {
            return size_t(i);
        }
    }
    return PlotTimePosition::AfterLastKey;
}

// The extent comes from nine samples per segment, both ends included, so for a Bezier segment it
// is the extent of the samples. The first key adds both of its values.
boost::optional<PlotRect> Plot::boundingRect(boost::optional<PlotRect> acc) const
{
    boost::optional<PlotRect> own;
    const auto widen = [&own](float time, float value) {
        own->minTime = std::min(own->minTime, time);
        own->maxTime = std::max(own->maxTime, time);
        own->minValue = std::min(own->minValue, value);
        own->maxValue = std::max(own->maxValue, value);
    };
    if (numSegments() > 0) {
        const PlotKey& first = key(0);
        own = PlotRect{first.time(), std::min(first.inValue(), first.outValue()), first.time(),
                       std::max(first.inValue(), first.outValue())};
        // A segment without a key after it (the two-argument addKey on an empty curve) is skipped.
        for (uint32_t i = 0; i < numSegments() && i + 1 < numKeys(); ++i) {
            const float t0 = key(i).time();
            const float t1 = key(i + 1).time();
            for (int j = 0; j <= 8; ++j) {
                // Eighths are exact in binary, so j = 8 gives exactly 1 and the segment's end is
                // sampled.
                const float f = static_cast<float>(j) * 0.125f;
                widen((1.0f - f) * t0 + f * t1, segmentValue(i, f));
            }
        }
    } else if (numKeys() == 1) {
        const PlotKey& only = key(0);
        own = PlotRect{only.time(), std::min(only.inValue(), only.outValue()), only.time(),
                       std::max(only.inValue(), only.outValue())};
    }
    if (own && acc) {
        return PlotRect{std::min(own->minTime, acc->minTime), std::min(own->minValue, acc->minValue),
                        std::max(own->maxTime, acc->maxTime), std::max(own->maxValue, acc->maxValue)};
    }
    // An empty curve passes acc through unchanged, so rectangles can be gathered over several
    // curves in a chain.
    return own ? own : acc;
}

// Rows follow the order of the keys, a linear segment needing just its two end values. With count
// 4 a Bezier segment gives five values, at fractions 0, 0.25, 0.5, 0.75 and 1.
void Plot::sampleSegments(std::vector<PlotSegmentSamples>& out, uint32_t count) const
{
    out.clear();
    const uint32_t n = numKeys();
    if (n == 0) {
        out.push_back({0.0f, 1.0f, {0.0f, 0.0f}});
        return;
    }
    if (n == 1) {
        out.push_back({0.0f, 1.0f, {key(0).inValue(), key(0).outValue()}});
        return;
    }
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const PlotKey& a = key(i);
        const PlotKey& b = key(i + 1);
        // Segments this short give no row, so a row's index is not a segment's index, and keys
        // that all share one time may leave out empty.
        if (std::abs(b.time() - a.time()) < 1e-6f) {
            continue;
        }
        PlotSegmentSamples row{a.time(), b.time() - a.time(), {}};
        if (segment(i).isBezier()) {
            row.values.reserve(size_t(count) + 1);
            for (uint32_t j = 0; j <= count; ++j) {
                // A count of 0 gives one value at the segment's start instead of dividing 0 by 0.
                const float f = count == 0 ? 0.0f : static_cast<float>(j) / static_cast<float>(count);
                row.values.push_back(segmentValue(i, f));
            }
        } else {
            row.values = {a.outValue(), b.inValue()};
        }
        out.push_back(std::move(row));
    }
    const PlotKey& first = key(0);
    // The value held before a broken first key appears in no segment's row, so a narrow flat row
    // shows it. A first key at time 2 with values 5 and 1 gives a row from 1.999 holding 5 twice.
    // When looped back, the repeated span takes that place.
    if (!loopedBack_ && first.type() == PlotKeyBroken::TypeCode && !(first.inValue() == first.outValue())) {
        out.insert(out.begin(), {first.time() - 0.001f, 0.001f, {first.inValue(), first.inValue()}});
    }
    const PlotKey& last = key(n - 1);
    if (!loopedFront_ && last.type() == PlotKeyBroken::TypeCode && !(last.inValue() == last.outValue())) {
        out.push_back({last.time(), 0.001f, {last.outValue(), last.outValue()}});
    }
}

std::vector<PlotSegmentSamples> sampledPlot(const Plot& plot, uint32_t count)
{
    std::vector<PlotSegmentSamples> rows;
    plot.sampleSegments(rows, count);
    return rows;
}

// Floats are compared exactly, so a curve that holds a NaN is not equal even to itself. The counts
// are compared first because the loops index both curves.
bool Plot::operator==(const Plot& other) const
{
    if (loopedBack_ != other.loopedBack_ || loopedFront_ != other.loopedFront_ || numKeys() != other.numKeys()
        || numSegments() != other.numSegments()) {
        return false;
    }
    for (uint32_t i = 0; i < numKeys(); ++i) {
        const PlotKey& a = key(i);
        const PlotKey& b = other.key(i);
        if (a.type() != b.type() || a.time() != b.time() || a.inValue() != b.inValue()
            || a.outValue() != b.outValue()) {
            return false;
        }
    }
    for (uint32_t i = 0; i < numSegments(); ++i) {
        const PlotSegment& a = segment(i);
        const PlotSegment& b = other.segment(i);
        if (a.type != b.type || a.inCtrl != b.inCtrl || a.inLength != b.inLength || a.outCtrl != b.outCtrl
            || a.outLength != b.outLength) {
            return false;
        }
    }
    return true;
}

// Each segment is written after the key that ends it: key 0, key 1, segment 0, key 2, segment 1.
// The loader can then add a key together with the segment before it. The reads take no names, so a
// change of order here must be made in loadPlot too.
void savePlot(const char* name, Sl::Saver& saver, const Plot& plot)
{
    Sl::SaverGroup group(name, saver, 0);
    saver.writeBool("looped_back", plot.loopedBack());
    saver.writeBool("looped_front", plot.loopedFront());
    saver.writeUInt32("num_keys", plot.numKeys());
    for (uint32_t i = 0; i < plot.numKeys(); ++i) {
        const PlotKey& key = plot.key(i);
        {
            Sl::SaverGroup keyGroup("key", saver, 0);
            saver.writeUInt8("type", static_cast<uint8_t>(key.type()));
            saver.writeFloat("time", key.time());
            if (key.type() == PlotKeySmooth::TypeCode || key.type() == PlotKeyCorner::TypeCode) {
                saver.writeFloat("value", key.outValue());
            } else {
                saver.writeFloat("in_value", key.inValue());
                saver.writeFloat("out_value", key.outValue());
            }
        }
        if (i == 0) {
            continue;
        }
        const PlotSegment& segment = plot.segment(i - 1);
        saver.writeUInt8("seg", segment.isBezier() ? 1 : 0);
        if (segment.isBezier()) {
            Sl::saveVec2("in_ctrl", saver, segment.inCtrl);
            saver.writeFloat("in_length", segment.inLength);
            Sl::saveVec2("out_ctrl", saver, segment.outCtrl);
            saver.writeFloat("out_length", segment.outLength);
        }
    }
}

void loadPlot(Sl::Loader& loader, Plot& plot)
{
    Sl::LoaderGroup group(loader, 0);
    bool looped = false;
    loader.readBool(&looped);
    plot.setLoopedBack(looped);
    loader.readBool(&looped);
    plot.setLoopedFront(looped);
    uint32_t count = 0;
    loader.readUInt32(&count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t type = 0;
        float time = 0.0f;
        float in = 0.0f;
        float out = 0.0f;
        {
            Sl::LoaderGroup keyGroup(loader, 0);
            loader.readUInt8(&type);
            loader.readFloat(&time);
            if (type == PlotKeySmooth::TypeCode || type == PlotKeyCorner::TypeCode) {
                loader.readFloat(&in);
                out = in;
            } else {
                loader.readFloat(&in);
                loader.readFloat(&out);
            }
        }
        // With no argument this calls the addKey that takes a key alone, with one argument the
        // addKey that takes a key and its segment.
        const auto addWith = [&](const auto&... segment) {
            if (type == PlotKeySmooth::TypeCode) {
                plot.addKey(PlotKeySmooth(time, in), segment...);
            } else if (type == PlotKeyCorner::TypeCode) {
                plot.addKey(PlotKeyCorner(time, in), segment...);
            } else {
                plot.addKey(PlotKeyBroken(time, in, out), segment...);
            }
        };
        if (i == 0) {
            // The first key read carries no segment. If plot already holds keys, addKey joins it
            // to them by a linear segment.
            addWith();
            continue;
        }
        uint8_t segmentType = 0;
        loader.readUInt8(&segmentType);
        PlotSegment segment;
        // Any nonzero code is read as Bezier, and four handle fields must then follow.
        if (segmentType != 0) {
            segment.type = PlotSegment::Bezier;
            Sl::loadVec2(loader, segment.inCtrl);
            loader.readFloat(&segment.inLength);
            Sl::loadVec2(loader, segment.outCtrl);
            loader.readFloat(&segment.outLength);
        }
        addWith(segment);
    }
}

/*
 * Turns a run of path keys into text for the clipboard, reads such text back and pastes the keys
 * into a path. copyText writes positions relative to the first key, compresses the record, encodes
 * it in base64 and puts it between two marker lines. readText undoes these steps and returns no
 * value for text it cannot accept, so apply receives only complete, finite keys from it. apply
 * then shifts them to the anchor, joins them with the path and returns the index of the first
 * pasted key.
 */
#include "preview/editors/path_clipboard.h"

#include "serializer/exceptions.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver_bin_flex.h"

#include <glm/geometric.hpp>

#include <QByteArray>

#include <cmath>
#include <exception>

namespace Ple::Preview::PathClipboard {

const char* const BeginLine = "------------- BEGIN PATH KEYS -----------";
const char* const EndLine = "------------- END PATH KEYS -------------";

namespace {

using glm::vec2;
using Path2 = Path<vec2>;
using Key = Path2::Key;
using Segment = Path2::Segment;

// Handles shorter than this give no direction at a junction.
constexpr float JunctionEpsilon = 1e-4f;
// A zlib stream cannot grow data by more than about 1032 times; a claimed size beyond that, or
// beyond the largest record of MaxKeys keys, is a forgery.
constexpr qsizetype ZlibMaxRatio = 1032;
// A key takes 9 bytes, a corner byte and two floats of four; a Bezier segment takes 17, a type
// byte and four floats.
constexpr qsizetype MaxRecordBytes = 1 + 5 + MaxKeys * 9 + 5 + MaxKeys * 17;

bool finite(const vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// The segment of a pasted key's type with its controls mapped.
Segment pastedSegment(const PastedKey& key, const vec2& offset)
{
    switch (key.segmentType) {
    case PathSegmentType::Bezier:
        return Segment::bezier(key.inControl + offset, key.outControl + offset);
    case PathSegmentType::Broken:
        return Segment::broken();
    case PathSegmentType::Linear:
        break;
    }
    return Segment::linear();
}

// Appends the key with the segment before it (ignored for the first key).
void pushBack(Path2& path, const Key& key, const Segment& segment)
{
    path.pushBackBezier(key, segment);
}

// qCompress puts the unpacked size in four big-endian bytes before the zlib stream. That size is
// checked before qUncompress can allocate for it: a payload of 20 bytes has 16 of stream, so a
// claim above 16 × 1032 = 16512 is refused. An empty result means failure.
QByteArray uncompressChecked(const QByteArray& payload)
{
    if (payload.size() < 5) {
        return {};
    }
    const auto* b = reinterpret_cast<const uchar*>(payload.constData());
    const qsizetype claimed = (qsizetype(b[0]) << 24) | (qsizetype(b[1]) << 16) | (qsizetype(b[2]) << 8) | qsizetype(b[3]);
    if (claimed == 0 || claimed > MaxRecordBytes || claimed > (payload.size() - 4) * ZlibMaxRatio) {
        return {};
    }
    return qUncompress(payload);
}

} // namespace

// Needs lo <= hi, with both keys in the path. Keys 3 to 5 give 3 keys and the 2 segments between
// them, 3 and 4.
QString copyText(const Path2& path, uint32_t lo, uint32_t hi)
{
    const vec2 origin = path.key(lo).value;
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    saver.writeUInt32("num_keys", hi - lo + 1);
    for (uint32_t k = lo; k <= hi; ++k) {
        const Key& key = path.key(k);
        saver.writeUInt8("corner", key.corner ? 1 : 0);
        saver.writeFloat("x", key.value.x - origin.x);
        saver.writeFloat("y", key.value.y - origin.y);
    }
    saver.writeUInt32("num_segments", hi - lo);
    for (uint32_t s = lo; s < hi; ++s) {
        const Segment& segment = path.segment(s);
        saver.writeUInt8("seg_type", static_cast<uint8_t>(segment.type));
        if (segment.type == PathSegmentType::Bezier) {
            saver.writeFloat("in_x", segment.inCtrl.x - origin.x);
            saver.writeFloat("in_y", segment.inCtrl.y - origin.y);
            saver.writeFloat("out_x", segment.outCtrl.x - origin.x);
            saver.writeFloat("out_y", segment.outCtrl.y - origin.y);
        }
    }
    const std::vector<uint8_t> bytes = saver.bytes();
    const QByteArray payload =
        qCompress(reinterpret_cast<const uchar*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QByteArray text = payload.toBase64();
    // The step is one more than the line length because each inserted break moves the rest along:
    // with lines of 4, ten characters get breaks at 4 and 9 and become 4, 4 and 2.
    for (qsizetype at = LineLength; at < text.size(); at += LineLength + 1) {
        text.insert(at, '\n');
    }
    return QString::fromLatin1(BeginLine) + QLatin1Char('\n') + QString::fromLatin1(text) + QLatin1Char('\n') +
           QString::fromLatin1(EndLine);
}

std::optional<std::vector<PastedKey>> readText(const QString& text)
{
    const QString begin = QString::fromLatin1(BeginLine);
    const qsizetype b = text.indexOf(begin);
    if (b < 0) {
        return std::nullopt;
    }
    const qsizetype start = b + begin.size() + 1;
    const qsizetype e = text.indexOf(QString::fromLatin1(EndLine), b + begin.size());
    if (e < 0 || e < start) {
        return std::nullopt;
    }
    QString body = text.mid(start, e - start);
    // The strict decoding below refuses foreign characters, so the line breaks must go first.
    body.remove(QLatin1Char('\n'));
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(body.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    const QByteArray bytes = uncompressChecked(*decoded);
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    try {
        Sl::LoaderBinArray loader(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                  static_cast<uint32_t>(bytes.size()));
        uint32_t n = 0;
        loader.readUInt32(&n);
        // Zero is refused here, so n - 1 below cannot wrap.
        if (n == 0 || n > MaxKeys) {
            return std::nullopt;
        }
        // Grown as keys are read, never reserved from the claimed count.
        std::vector<PastedKey> keys;
        for (uint32_t k = 0; k < n; ++k) {
            PastedKey key;
            uint8_t corner = 0;
            loader.readUInt8(&corner);
            loader.readFloat(&key.position.x);
            loader.readFloat(&key.position.y);
            key.corner = corner != 0;
            keys.push_back(key);
        }
        uint32_t segments = 0;
        loader.readUInt32(&segments);
        if (segments != n - 1) {
            return std::nullopt;
        }
        for (uint32_t s = 0; s < segments; ++s) {
            uint8_t type = 0;
            loader.readUInt8(&type);
            // Segment s is stored with the key it starts from, so the last key has none.
            PastedKey& key = keys[s];
            if (type == static_cast<uint8_t>(PathSegmentType::Bezier)) {
                key.segmentType = PathSegmentType::Bezier;
                loader.readFloat(&key.inControl.x);
                loader.readFloat(&key.inControl.y);
                loader.readFloat(&key.outControl.x);
                loader.readFloat(&key.outControl.y);
            } else if (type == static_cast<uint8_t>(PathSegmentType::Broken)) {
                key.segmentType = PathSegmentType::Broken;
            } else if (type != static_cast<uint8_t>(PathSegmentType::Linear)) {
                return std::nullopt;
            }
        }
        // A path never holds a non-finite value.
        for (const PastedKey& key : keys) {
            if (!finite(key.position) || !finite(key.inControl) || !finite(key.outControl)) {
                return std::nullopt;
            }
        }
        return keys;
    } catch (const Sl::Exception&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The result is 0 also when nothing is pasted. In a segment, inCtrl belongs to its start key and
// outCtrl to its end key.
uint32_t apply(Path2& path, const std::vector<PastedKey>& keys, const PastePlacement& placement)
{
    const size_t n = keys.size();
    if (n == 0) {
        return 0;
    }
    const vec2 anchor = placement.anchor;
    switch (placement.kind) {
    case PastePlacement::AtEnd: {
        if (path.isEmpty()) {
            break;
        }
        const size_t last = path.numKeys() - 1;
        const vec2 offset = anchor - keys[0].position;
        // The last key stands in for the first pasted one: it stays in place and takes only the
        // corner flag. Three keys and four pasted make six, and 2 is returned.
        path.key(last).corner = keys[0].corner;
        for (size_t i = 1; i < n; ++i) {
            pushBack(path, {keys[i].corner, keys[i].position + offset}, pastedSegment(keys[i - 1], offset));
        }
        // At a smooth key between two Bezier segments, the pasted handle keeps its length but is
        // turned opposite the arriving one. With the anchor at (10, 0), an arriving control at (7,
        // 0) and a length of 5, the new control is (15, 0).
        if (n >= 2 && last > 0 && !keys[0].corner && path.segment(last - 1).type == PathSegmentType::Bezier &&
            keys[0].segmentType == PathSegmentType::Bezier) {
            const vec2 arriving = path.segment(last - 1).outCtrl - anchor;
            const float length = glm::length(keys[0].inControl - keys[0].position);
            if (glm::length(arriving) > JunctionEpsilon && length > JunctionEpsilon) {
                path.segment(last).inCtrl = anchor - glm::normalize(arriving) * length;
            }
        }
        return static_cast<uint32_t>(last);
    }
    case PastePlacement::IntoSegment: {
        const uint32_t s = placement.segment;
        if (s >= path.numSegments()) {
            return 0;
        }
        const vec2 offset = anchor - keys[0].position;
        const Segment split = path.segment(s);
        const vec2 p0 = path.key(s).value;
        const vec2 p3 = path.key(s + 1).value;
        // Built aside and moved into path at the end, as the old keys are still read meanwhile.
        Path2 out;
        for (uint32_t k = 0; k <= s; ++k) {
            pushBack(out, path.key(k), k > 0 ? path.segment(k - 1) : Segment::linear());
        }
        Segment first = split;
        Segment second = split;
        const bool bezier = split.type == PathSegmentType::Bezier;
        vec2 q2(0.0f);
        if (bezier) {
            const float t = placement.t;
            // De Casteljau's split of the curve at t. With t = 0.5 and the points (0, 0), (0, 4),
            // (8, 4) and (8, 0), q0 is (0, 2), q1 (4, 4), q2 (8, 2), r0 (2, 3) and r1 (6, 3), so
            // the halves meet at (4, 3).
            const vec2 q0 = glm::mix(p0, split.inCtrl, t);
            const vec2 q1 = glm::mix(split.inCtrl, split.outCtrl, t);
            q2 = glm::mix(split.outCtrl, p3, t);
            vec2 r0 = glm::mix(q0, q1, t);
            vec2 r1 = glm::mix(q1, q2, t);
            if (!keys[0].corner && glm::length(r1 - r0) > JunctionEpsilon) {
                // Both handles are put on one line through the anchor, each at its old distance,
                // so the key stays smooth even if the anchor is off the curve.
                const vec2 dir = glm::normalize(r1 - r0);
                r0 = anchor - dir * glm::length(r0 - anchor);
                r1 = anchor + dir * glm::length(r1 - anchor);
            }
            first = Segment::bezier(q0, r0);
            second = Segment::bezier(r1, q2);
        }
        pushBack(out, {keys[0].corner, anchor}, first);
        for (size_t i = 1; i < n; ++i) {
            Segment segment = pastedSegment(keys[i - 1], offset);
            if (i == 1 && bezier && segment.type == PathSegmentType::Bezier) {
                segment.inCtrl = second.inCtrl;
            }
            pushBack(out, {keys[i].corner, keys[i].position + offset}, segment);
        }
        Segment closing = second;
        if (n >= 2) {
            const vec2 lastKey = keys[n - 1].position + offset;
            if (bezier) {
                // The last piece arrives at the old key with the split's handle q2 and leaves the
                // last pasted key straight towards that old key, a third of the way.
                closing = Segment::bezier(lastKey + (p3 - lastKey) / 3.0f, q2);
            } else {
                closing = keys[n - 2].segmentType == PathSegmentType::Broken ? Segment::broken() : Segment::linear();
            }
        }
        pushBack(out, path.key(s + 1), closing);
        for (size_t k = s + 2; k < path.numKeys(); ++k) {
            pushBack(out, path.key(k), path.segment(k - 1));
        }
        path = std::move(out);
        return s + 1;
    }
    case PastePlacement::AtFront:
        break;
    }

    // At the front, and into an empty path: the last pasted key lands on the anchor.
    const vec2 offset = anchor - keys[n - 1].position;
    Path2 out;
    for (size_t i = 0; i + 1 < n; ++i) {
        pushBack(out, {keys[i].corner, keys[i].position + offset}, i > 0 ? pastedSegment(keys[i - 1], offset) : Segment::linear());
    }
    pushBack(out, {keys[n - 1].corner, anchor}, n >= 2 ? pastedSegment(keys[n - 2], offset) : Segment::linear());
    // The path's first key is left out, since the last pasted key takes its place. The old segment
    // 0 then follows the pasted ones as segment n - 1.
    for (size_t k = 1; k < path.numKeys(); ++k) {
        pushBack(out, path.key(k), path.segment(k - 1));
    }
    // The mirror of the junction at the end: here the last pasted curve's arriving handle is
    // turned opposite the handle of the path's old first segment, which can still be read because
    // path is replaced only afterwards.
    if (n >= 2 && path.numSegments() > 0 && path.segment(0).type == PathSegmentType::Bezier && !keys[n - 1].corner &&
        keys[n - 2].segmentType == PathSegmentType::Bezier) {
        const vec2 leaving = path.segment(0).inCtrl - anchor;
        const float length = glm::length(keys[n - 2].outControl - keys[n - 1].position);
        if (glm::length(leaving) > JunctionEpsilon && length > JunctionEpsilon) {
            out.segment(n - 2).outCtrl = anchor - glm::normalize(leaving) * length;
        }
    }
    path = std::move(out);
    return 0;
}

} // namespace Ple::Preview::PathClipboard

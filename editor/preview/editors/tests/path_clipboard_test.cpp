// Path keys on the clipboard: the text format, reading hostile texts, and where pasted keys land,
// alone and through the path editor's paste state.
#include "preview/editors/path_clipboard.h"
#include "preview/editors/path_ed.h"

#include "preview/window/testing/fake_view_provider.h"

#include "preview/testing/test_app.h"
#include "serializer/saver_bin_flex.h"
#include "utils/testing/path_testing.h"
#include "utils/fsm/editor_fsm.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QSignalSpy>
#include <QStringList>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

using Ple::Preview::PastedKey;
using Ple::Preview::PastePlacement;
using Ple::Preview::PathEd;
namespace Clip = Ple::Preview::PathClipboard;
using UtilsTesting::expectNear;
using glm::vec2;
using Path2 = Path<vec2>;
using Seg = Path2::Segment;

// Tests the clipboard form of path keys from both sides: texts made by copying are taken apart
// down to their bytes, and texts built by hand are given to the reader. The helpers work in
// layers, where linearKeys writes the fields, record compresses them and frame adds Base64, line
// breaks and the marker lines, so a test can spoil exactly one layer. Further tests apply pasted
// keys directly to a path and check positions, the returned index and the handles at the joint.
// The last fixture goes through the path editor, where startPaste only arms the paste and a later
// mouse press carries it out or cancels it.
Path2 sample()
{
    // Segment i runs from key i to key i + 1, so here segment 2 is the Bezier, segment 3 the
    // broken one and the rest are linear. Keys 1 and 4 are corners.
    Path2 path;
    path.pushBackLinear({false, {0, 0}});
    path.pushBackLinear({true, {10, 0}});
    path.pushBackLinear({false, {20, 5}});
    path.pushBackBezier({false, {30, 0}}, Seg::bezier({23, 8}, {27, 8}));
    path.pushBackBroken({true, {40, 10}});
    path.pushBackLinear({false, {50, 0}});
    path.pushBackLinear({false, {60, 0}});
    return path;
}

// Puts a payload between the marker lines as Base64; a line length of 0 leaves it on a single
// line.
QString frame(const QByteArray& payload, int lineLength = Clip::LineLength)
{
    QByteArray text = payload.toBase64();
    if (lineLength > 0) {
        // Each inserted break shifts the rest by one, hence the step of lineLength + 1: for 7 the
        // breaks go in at 7, 15 and 23. The bound stops a break from being added after the last
        // character.
        for (qsizetype at = lineLength; at < text.size(); at += lineLength + 1) {
            text.insert(at, '\n');
        }
    }
    return QString::fromLatin1(Clip::BeginLine) + "\n" + QString::fromLatin1(text) + "\n" +
           QString::fromLatin1(Clip::EndLine);
}

// A framed record written by the function.
QString record(const std::function<void(Sl::SaverBinFlex&)>& write)
{
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    write(saver);
    const std::vector<uint8_t> bytes = saver.bytes();
    // qCompress puts the uncompressed length in four big-endian bytes before the zlib stream, and
    // the reader expects that prefix.
    return frame(qCompress(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// n linear keys along x, with the segment count given.
QString linearKeys(uint32_t n, uint32_t segments, uint8_t segType = 0, float x = 1.0f)
{
    // The segment count is separate from the key count so that records whose counts don't fit
    // together can be made; a fitting record has n - 1 segments.
    return record([=](Sl::SaverBinFlex& s) {
        s.writeUInt32("num_keys", n);
        for (uint32_t k = 0; k < n; ++k) {
            s.writeUInt8("corner", 0);
            // With x as NaN even key 0 is NaN, since 0 * NaN is NaN.
            s.writeFloat("x", k * x);
            s.writeFloat("y", 0.0f);
        }
        s.writeUInt32("num_segments", segments);
        for (uint32_t j = 0; j < segments; ++j) {
            // Only the type is written, which is all a linear segment has; a curve would need its
            // control points as well.
            s.writeUInt8("seg_type", segType);
        }
    });
}

TEST(PathClipboardTest, CopiedTextIsFramedWrappedAndReadsBackRelativeToTheFirstKey)
{
    const QString text = Clip::copyText(sample(), 2, 5);
    const QStringList lines = text.split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.front(), "------------- BEGIN PATH KEYS -----------");
    EXPECT_EQ(lines.back(), "------------- END PATH KEYS -------------");
    // Covers the body lines except the last one, which may be shorter and is checked after the
    // loop.
    for (qsizetype i = 1; i + 2 < lines.size(); ++i) {
        EXPECT_EQ(lines[i].size(), 49) << i;
    }
    EXPECT_LE(lines[lines.size() - 2].size(), 49);
    // Dropping the first and last line removes the markers; what is left is joined back into one
    // Base64 string.
    const QByteArray raw = qUncompress(QByteArray::fromBase64(lines.mid(1, lines.size() - 2).join("").toLatin1()));
    ASSERT_FALSE(raw.isEmpty());
    EXPECT_EQ(uint8_t(raw[0]), 0x04) << "host order, no type tags";

    const auto keys = Clip::readText(text);
    ASSERT_TRUE(keys.has_value());
    ASSERT_EQ(keys->size(), 4u) << "keys 2..5 with the unselected ones between";
    EXPECT_EQ((*keys)[0].position, vec2(0, 0));
    // Positions are relative to the first copied key: (30, 0) - (20, 5) = (10, -5).
    EXPECT_EQ((*keys)[1].position, vec2(10, -5));
    EXPECT_EQ((*keys)[2].position, vec2(20, 5));
    EXPECT_TRUE((*keys)[2].corner);
    // A key carries the segment that leaves it, so the first copied key holds the Bezier from (20,
    // 5) to (30, 0).
    EXPECT_EQ((*keys)[0].segmentType, PathSegmentType::Bezier);
    // Control points are relative to the first copied key as well: (23, 8) - (20, 5) = (3, 3).
    EXPECT_EQ((*keys)[0].inControl, vec2(3, 3));
    EXPECT_EQ((*keys)[0].outControl, vec2(7, 3));
    EXPECT_EQ((*keys)[1].segmentType, PathSegmentType::Broken);
    EXPECT_EQ((*keys)[2].segmentType, PathSegmentType::Linear);
}

TEST(PathClipboardTest, AnyLineLengthReadsTheSame)
{
    const QString text = Clip::copyText(sample(), 0, 6);
    const auto expected = Clip::readText(text);
    ASSERT_TRUE(expected.has_value());
    QString body = text;
    // Removing the markers and breaks gives back the payload, which is then framed again with
    // other line lengths.
    body.remove(Clip::BeginLine).remove(Clip::EndLine).remove('\n');
    const QByteArray payload = QByteArray::fromBase64(body.toLatin1());
    // 0 means no breaks at all and 1 a break after every character. The text around the frame must
    // be skipped too.
    for (int length : {0, 1, 7, 76}) {
        const auto keys = Clip::readText("some text before\n" + frame(payload, length) + "\nafter");
        ASSERT_TRUE(keys.has_value()) << length;
        ASSERT_EQ(keys->size(), expected->size());
        for (size_t i = 0; i < keys->size(); ++i) {
            EXPECT_EQ((*keys)[i].position, (*expected)[i].position);
            EXPECT_EQ((*keys)[i].segmentType, (*expected)[i].segmentType);
        }
    }
}

TEST(PathClipboardTest, HostileTextsAreRefused)
{
    // The unspoiled text has to be readable, otherwise the refusals below would prove nothing
    // about the fault each case puts in.
    const QString good = linearKeys(3, 2);
    ASSERT_TRUE(Clip::readText(good).has_value());
    QByteArray bomb(4, '\0');
    bomb[0] = char(0x7F); // claims about 2 GB from a few bytes
    // mid(4) drops the true length prefix and keeps the real zlib stream, so the stream itself is
    // valid and only the claimed size is wrong.
    bomb += qCompress(QByteArray("x")).mid(4);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        // Names the case in the failure message. The 10001 keys come with the matching 10000
        // segments, so it is the limit that refuses them and not a mismatch, whereas 3 keys must
        // have exactly 2 segments.
        const char* what;
        QString text;
    } cases[] = {
        {"empty", ""},
        {"no begin line", QString(good).remove(Clip::BeginLine)},
        {"no end line", QString(good).remove(Clip::EndLine)},
        {"end before begin", QString(Clip::EndLine) + "\n" + Clip::BeginLine},
        {"not Base64", frame("").replace("\n\n", "\n!!!!\n")},
        {"empty payload", frame("")},
        {"not zlib", frame("\x00\x00\x00\x10garbage-garbage!")},
        {"claimed size beyond zlib", frame(bomb)},
        {"no keys", linearKeys(0, 0)},
        {"10001 keys", linearKeys(10001, 10000)},
        {"3 keys 3 segments", linearKeys(3, 3)},
        {"3 keys 1 segment", linearKeys(3, 1)},
        {"unknown segment type", linearKeys(3, 2, 7)},
        {"NaN key", linearKeys(3, 2, 0, nan)},
        {"truncated", record([](Sl::SaverBinFlex& s) {
             // Claims five keys but ends after the first one's corner flag, before its
             // coordinates.
             s.writeUInt32("num_keys", 5);
             s.writeUInt8("corner", 0);
         })},
        {"a claimed count with no keys", record([](Sl::SaverBinFlex& s) { s.writeUInt32("num_keys", 10000); })},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Clip::readText(c.text).has_value()) << c.what;
    }
    // The limit is inclusive: 10000 keys with their 9999 segments pass, one key more is refused
    // above.
    EXPECT_TRUE(Clip::readText(linearKeys(10000, 9999)).has_value()) << "10000 keys are accepted";
}

// Only the first key is a corner, so a test can see whose flag the merged key ends up with.
std::vector<PastedKey> twoKeys()
{
    return {{{0, 0}, true, PathSegmentType::Linear, {}, {}}, {{10, 10}, false, PathSegmentType::Linear, {}, {}}};
}

TEST(PathClipboardTest, PastingOnAnEndJoinsTheKeysThere)
{
    Path2 line;
    line.pushBackLinear({false, {0, 0}});
    line.pushBackLinear({false, {100, 0}});

    Path2 end = line;
    // The first pasted key is moved onto (100, 0), so the second lands at (110, 10). The return
    // value is the index of the first pasted key in the resulting path, here the old end key 1.
    EXPECT_EQ(Clip::apply(end, twoKeys(), {PastePlacement::AtEnd, 0, 0, {100, 0}}), 1u);
    ASSERT_EQ(end.numKeys(), 3u) << "the first pasted key merges into the end key";
    EXPECT_TRUE(end.key(1).corner) << "and gives it its corner flag";
    EXPECT_EQ(end.key(2).value, vec2(110, 10));

    Path2 front = line;
    // At the front it is the last pasted key that meets the path: moving (10, 10) to (0, 0) shifts
    // both by (-10, -10), and the first pasted key becomes key 0.
    EXPECT_EQ(Clip::apply(front, twoKeys(), {PastePlacement::AtFront, 0, 0, {0, 0}}), 0u);
    ASSERT_EQ(front.numKeys(), 3u);
    EXPECT_EQ(front.key(0).value, vec2(-10, -10));
    EXPECT_EQ(front.key(1).value, vec2(0, 0)) << "the last pasted key lies on the first path key";
    EXPECT_EQ(front.key(2).value, vec2(100, 0));

    // An empty path has no key to merge with, so both keys are kept; the shift is (50, 50) - (10,
    // 10) = (40, 40).
    Path2 empty;
    Clip::apply(empty, twoKeys(), {PastePlacement::AtFront, 0, 0, {50, 50}});
    ASSERT_EQ(empty.numKeys(), 2u);
    EXPECT_EQ(empty.key(1).value, vec2(50, 50)) << "the last pasted key at the click";
    EXPECT_EQ(empty.key(0).value, vec2(40, 40));
}

TEST(PathClipboardTest, PastingIntoABezierSegmentKeepsTheCurveUpToTheFirstPastedKey)
{
    Path2 path;
    path.pushBackLinear({false, {0, 0}});
    path.pushBackBezier({false, {100, 0}}, Seg::bezier({0, 60}, {100, 60}));
    const Path2 before = path;
    const float t = 0.3f;
    // The point on the curve at t is where the segment is split and where the first pasted key has
    // to lie.
    const vec2 anchor = before.segmentPoint(0, t);
    EXPECT_EQ(Clip::apply(path, twoKeys(), {PastePlacement::IntoSegment, 0, t, anchor}), 1u);
    // Nothing merges inside a segment: two path keys and two pasted ones make four.
    ASSERT_EQ(path.numKeys(), 4u);
    EXPECT_EQ(path.key(1).value, anchor);
    EXPECT_EQ(path.key(2).value, anchor + vec2(10, 10));
    EXPECT_EQ(path.key(3).value, vec2(100, 0));
    for (float u : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        const vec2 a = path.segmentPoint(0, u);
        // The first part of the split curve covers 0 to t of the old one, so its parameter u
        // matches t * u there: u = 0.5 corresponds to 0.15.
        const vec2 b = before.segmentPoint(0, t * u);
        EXPECT_NEAR(a.x, b.x, 1e-3f) << u;
        EXPECT_NEAR(a.y, b.y, 1e-3f) << u;
    }
    EXPECT_EQ(path.segment(2).type, PathSegmentType::Bezier) << "back to the segment's end";
    for (size_t s = 0; s < path.numSegments(); ++s) {
        EXPECT_TRUE(std::isfinite(path.segment(s).inCtrl.x) && std::isfinite(path.segment(s).outCtrl.y));
    }
}

TEST(PathClipboardTest, TheRecordOfCopiedKeysIsTheSerializersBytesCompressedAndFramed)
{
    Path2 path;
    path.pushBackLinear({false, {10, 20}});
    path.pushBackBezier({true, {13, 24}}, Seg::bezier({11, 22}, {12, 23}));
    // Flags 0x04 (host order, no type tags); varint counts; one byte per corner flag and segment
    // type; floats little-endian, relative to the first key.
    const QByteArray record("\x04"
                            "\x02"
                            "\x00" "\x00\x00\x00\x00" "\x00\x00\x00\x00"
                            "\x01" "\x00\x00\x40\x40" "\x00\x00\x80\x40"
                            "\x01"
                            "\x01" "\x00\x00\x80\x3f" "\x00\x00\x00\x40" "\x00\x00\x00\x40" "\x00\x00\x40\x40",
                            38);
    QString body = Clip::copyText(path, 0, 1);
    body.remove(Clip::BeginLine).remove(Clip::EndLine).remove('\n');
    const QByteArray payload = QByteArray::fromBase64(body.toLatin1());
    ASSERT_GT(payload.size(), 6);
    // 38 bytes, or 0x26: the flags, a key count, two keys of 9 bytes, a segment count, a type byte
    // and four floats of 4 bytes, so 1 + 1 + 18 + 1 + 1 + 16.
    EXPECT_EQ(payload.left(4), QByteArray("\x00\x00\x00\x26", 4)) << "the record's length, big-endian";
    EXPECT_EQ(payload.mid(4, 2), QByteArray("\x78\x9c", 2)) << "a zlib stream at the default level";
    EXPECT_EQ(qUncompress(payload), record);
    // Compares the compressed bytes too, so a change of compression level would fail here even
    // though the text could still be read.
    EXPECT_EQ(payload, qCompress(record));

    // Counts of 128 and more take two varint bytes.
    Path2 longPath;
    // 200 keys have 199 segments, so both counts are past 127, the largest value that fits in one
    // varint byte.
    for (int k = 0; k < 200; ++k) {
        longPath.pushBackLinear({false, {float(k), 0}});
    }
    body = Clip::copyText(longPath, 0, 199);
    body.remove(Clip::BeginLine).remove(Clip::EndLine).remove('\n');
    const QByteArray longRecord = qUncompress(QByteArray::fromBase64(body.toLatin1()));
    // Flags, a two-byte count, 9 bytes per key, another two-byte count and one type byte per
    // linear segment: 2004 bytes in all.
    ASSERT_EQ(longRecord.size(), 1 + 2 + 200 * 9 + 2 + 199);
    // A varint holds the low seven bits first, with the top bit set when more follows: 200 = 1 *
    // 128 + 72 gives 72 + 128 = 0xC8 and then 0x01.
    EXPECT_EQ(longRecord.mid(1, 2), QByteArray("\xc8\x01", 2));
    EXPECT_EQ(longRecord.mid(3 + 200 * 9, 2), QByteArray("\xc7\x01", 2));
}

// Two keys pasted onto an end of the path: a key (0, 0) with the segment to a key (30, 0).
struct Junction {
    const char* what;
    // Whether the pasted handle at the shared key is expected to turn into line with the path's
    // curve; otherwise it is just moved along with its key.
    bool joined;
    // The defaults from here on describe the case that joins, so each other entry changes just the
    // conditions that prevent it.
    bool cornerKey = false;
    bool pathCurve = true;
    bool pastedCurve = true;
    // Puts the handle on its own key, which leaves no length for the joined handle to keep.
    bool pastedHandleOfNoLength = false;
    // Puts the path's handle on the shared key, so the path gives no direction to continue.
    bool pathHandleOnItsEndKey = false;
    bool pathOfOneKey = false;
};

// The values are given by position, so they must stay in the order of the fields. Only the first
// case joins.
const Junction Junctions[] = {
    {"a smooth key onto a curve", true},
    {"a corner key", false, true},
    {"onto a straight end", false, false, false},
    {"a straight pasted segment", false, false, true, false},
    {"a pasted handle of no length", false, false, true, true, true},
    {"a path handle on its end key", false, false, true, true, false, true},
    {"onto a path of one key", false, false, true, true, false, false, true},
};

TEST(PathClipboardTest, AKeyPastedOntoTheEndOfACurveContinuesItsTangentWithItsOwnHandleLength)
{
    for (const Junction& c : Junctions) {
        // Keys (0, 0) and (100, 0); the curve arrives at (100, 0) from (70, 40).
        Path2 path;
        // Without this key the next call leaves just the key at (100, 0), and no segment arrives
        // there to give a direction.
        if (!c.pathOfOneKey) {
            path.pushBackLinear({false, {0, 0}});
        }
        const vec2 arriving = c.pathHandleOnItsEndKey ? vec2(100, 0) : vec2(70, 40);
        path.pushBackBezier({false, {100, 0}}, c.pathCurve ? Seg::bezier({30, 40}, arriving) : Seg::linear());
        // The pasted handle (0, 10) is 10 long and points elsewhere than the path's tangent, so a
        // turned handle can be told from one that was only moved.
        const PastedKey first{{0, 0}, c.cornerKey, c.pastedCurve ? PathSegmentType::Bezier : PathSegmentType::Linear,
                              c.pastedHandleOfNoLength ? vec2(0, 0) : vec2(0, 10), {20, 10}};
        const PastedKey second{{30, 0}, false, PathSegmentType::Linear, {}, {}};
        // 1 for the path of two keys and 0 for the path of one; it is also the index of the pasted
        // segment that starts at the shared key.
        const uint32_t end = static_cast<uint32_t>(path.numKeys() - 1);

        EXPECT_EQ(Clip::apply(path, {first, second}, {PastePlacement::AtEnd, 0, 0, {100, 0}}), end) << c.what;
        ASSERT_EQ(path.numKeys(), end + 2u) << c.what;
        EXPECT_EQ(path.key(end).value, vec2(100, 0)) << c.what;
        EXPECT_EQ(path.key(end).corner, c.cornerKey) << c.what;
        EXPECT_EQ(path.key(end + 1).value, vec2(130, 0)) << c.what;
        const Seg& pasted = path.segment(end);
        ASSERT_EQ(pasted.type, first.segmentType) << c.what;
        if (!c.pastedCurve) {
            continue;
        }
        // The handle at the far key is not part of the joint, so it is only shifted: (20, 10) +
        // (100, 0) = (120, 10).
        expectNear(pasted.outCtrl, {120, 10}, c.what);
        // Away from (70, 40) through the end key, 10 long as the pasted handle is.
        const vec2 unjoined = vec2(100, 0) + first.inControl;
        // From (70, 40) to (100, 0) is (30, -40), 50 long; scaled to the pasted length of 10 that
        // is (6, -8), which gives (106, -8).
        expectNear(pasted.inCtrl, c.joined ? vec2(106, -8) : unjoined, c.what);
    }
}

TEST(PathClipboardTest, AKeyPastedOntoTheStartOfACurveContinuesItsTangentWithItsOwnHandleLength)
{
    for (const Junction& c : Junctions) {
        // Keys (0, 0) and (100, 0); the curve leaves (0, 0) toward (30, 40).
        Path2 path;
        path.pushBackLinear({false, {0, 0}});
        // When skipped, (0, 0) is the only key and no segment leaves it.
        if (!c.pathOfOneKey) {
            const vec2 leaving = c.pathHandleOnItsEndKey ? vec2(0, 0) : vec2(30, 40);
            path.pushBackBezier({false, {100, 0}}, c.pathCurve ? Seg::bezier(leaving, {70, 40}) : Seg::linear());
        }
        // The second pasted key lands on the start; the handle that reaches it is 10 * sqrt(2) long.
        const PastedKey first{{0, 0}, false, c.pastedCurve ? PathSegmentType::Bezier : PathSegmentType::Linear,
                              {5, -10}, c.pastedHandleOfNoLength ? vec2(30, 0) : vec2(20, -10)};
        // At the front the second pasted key is the one that merges, so it carries the corner flag
        // of the case.
        const PastedKey second{{30, 0}, c.cornerKey, PathSegmentType::Linear, {}, {}};
        const size_t keys = path.numKeys();

        EXPECT_EQ(Clip::apply(path, {first, second}, {PastePlacement::AtFront, 0, 0, {0, 0}}), 0u) << c.what;
        ASSERT_EQ(path.numKeys(), keys + 1) << c.what;
        EXPECT_EQ(path.key(0).value, vec2(-30, 0)) << c.what;
        EXPECT_EQ(path.key(1).value, vec2(0, 0)) << c.what;
        EXPECT_EQ(path.key(1).corner, c.cornerKey) << c.what;
        const Seg& pasted = path.segment(0);
        ASSERT_EQ(pasted.type, first.segmentType) << c.what;
        if (!c.pastedCurve) {
            continue;
        }
        // The whole paste shifts by (-30, 0), and the handle at the far key just follows: (5, -10)
        // becomes (-25, -10).
        expectNear(pasted.inCtrl, {-25, -10}, c.what);
        const float length = 10.0f * std::sqrt(2.0f);
        const vec2 unjoined = first.outControl - vec2(30, 0);
        // The curve leaves toward (30, 40), so its tangent continues backwards along (-0.6, -0.8).
        // The handle keeps the length of (20, -10) - (30, 0) = (-10, -10), about 14.14.
        expectNear(pasted.outCtrl, c.joined ? vec2(-0.6f, -0.8f) * length : unjoined, c.what);
    }
}

class PathPasteTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so the application exists before the
    // editor and the signal spy.
    struct App {
        App() { PreviewTesting::ensureApp(); }
    } app;
    bool mouse(int type, QPointF pos)
    {
        const EditorFsm::EventMouse event{&pos, false, false, type};
        return ed.fsm()->eventMouse(event);
    }

    // Declared before the editor, which gets its address, and so also destroyed after it.
    WindowTesting::FakeViewProvider view;
    PathEd ed{nullptr, &view};
    // Counts from the moment the fixture is built, so signals sent while a test prepares its path
    // would be counted too.
    QSignalSpy changed{&ed, &PathEd::contentChanged};
};

TEST_F(PathPasteTest, AClickOnAnEndPastesOnceAndSelectsThePastedKeys)
{
    Path2 line;
    line.pushBackLinear({false, {0, 0}});
    line.pushBackLinear({false, {100, 0}});
    ed.setPath(line, true);
    // Keys 0 to 2 of the sample: three keys, of which the first will merge with the path's end.
    const QString text = Clip::copyText(sample(), 0, 2);
    EXPECT_FALSE(ed.startPaste("no keys here", {0, 0}));
    ASSERT_TRUE(ed.startPaste(text, {300, 300}));
    EXPECT_TRUE(ed.isPasting());
    EXPECT_EQ(ed.path(), line) << "nothing changes before the click";
    // The point is about 11 from the end key at (100, 0), so the target is found near an end and
    // not just exactly on it.
    mouse(EditorFsm::MouseMove, {110, 5});
    ASSERT_TRUE(ed.pasteTarget().has_value());
    mouse(EditorFsm::MouseLeftPress, {110, 5});
    EXPECT_EQ(changed.count(), 1);
    // Two path keys and three pasted ones, less the one merged. The paste already happens on the
    // press, before the release.
    ASSERT_EQ(ed.path().numKeys(), 4u);
    EXPECT_EQ(ed.selectedKeys(), (std::vector<uint32_t>{1, 2, 3}));
    mouse(EditorFsm::MouseLeftRelease, {110, 5});
    EXPECT_FALSE(ed.isBusy());
    EXPECT_EQ(ed.selectedKeys(), (std::vector<uint32_t>{1})) << "the click's own release selects its key";
}

TEST_F(PathPasteTest, AClickAwayEscapeOrARightPressCancels)
{
    Path2 line;
    line.pushBackLinear({false, {0, 0}});
    line.pushBackLinear({false, {100, 0}});
    ed.setPath(line, true);
    ed.selectKey(0);
    const QString text = Clip::copyText(sample(), 0, 2);
    // The left press is 40 away from the line, too far for a target. The right press is exactly on
    // an end, where a left press would paste, so there the button decides.
    const std::vector<std::function<void()>> cancels{
        [&] { mouse(EditorFsm::MouseLeftPress, {50, 40}); },
        [&] { mouse(EditorFsm::MouseRightPress, {100, 0}); },
        [&] { ed.fsm()->eventKey({EditorFsm::KeyPress, Qt::Key_Escape}); },
    };
    for (const auto& cancel : cancels) {
        // The same editor is used for each way of cancelling, so each must leave it ready to start
        // another paste.
        ASSERT_TRUE(ed.startPaste(text, {50, 40}));
        EXPECT_TRUE(ed.selectedKeys().empty());
        cancel();
        EXPECT_FALSE(ed.isPasting());
        EXPECT_EQ(ed.path(), line);
    }
    // Holds for the whole test: neither setting the path nor any of the three cancelled pastes
    // reports a change.
    EXPECT_EQ(changed.count(), 0);
}

} // namespace

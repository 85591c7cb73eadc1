// Areas (8-bit masks painted with brushes, stored deflated) and the settings of the area editor.
//
// Sections and their suites:
//   1. Areas and brushes     Area
//   2. Area editor settings  AreaEdSettings

#include "utils/area/area.h"
#include "utils/area/area_brush.h"
#include "utils/area/area_ed_settings.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/testing/bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>

#include <zlib.h>

namespace {

// ---- Areas and brushes ----

namespace AreaTests {

using namespace SlTest;
using Plm::Area;

// An area whose pixel at column c, row r is f(c, r).
Area areaOf(int32_t x, int32_t y, uint32_t w, uint32_t h, const std::function<uint8_t(uint32_t, uint32_t)>& f)
{
    std::vector<uint8_t> pixels(size_t(w) * h);
    for (uint32_t r = 0; r < h; ++r) {
        for (uint32_t c = 0; c < w; ++c) {
            pixels[size_t(r) * w + c] = f(c, r);
        }
    }
    return Area(x, y, w, h, pixels.data());
}

Area filled(int32_t x, int32_t y, uint32_t w, uint32_t h, uint8_t value)
{
    return areaOf(x, y, w, h, [=](uint32_t, uint32_t) { return value; });
}

// Pixels lie row after row without padding, so column c of row r is at r * width + c. The index is
// not checked; callers stay inside the area.
uint8_t pixel(const Area& area, uint32_t c, uint32_t r)
{
    return area.pixels[size_t(r) * area.width + c];
}

// The state of an area that was never valid or has lost its content: position and size are zero
// too. This is stricter than valid being false, since a resize to zero width leaves an invalid
// area that still has a height.
void expectEmpty(const Area& area)
{
    EXPECT_FALSE(area.valid);
    EXPECT_EQ(area.x, 0);
    EXPECT_EQ(area.y, 0);
    EXPECT_EQ(area.width, 0u);
    EXPECT_EQ(area.height, 0u);
    EXPECT_TRUE(area.pixels.empty());
}

Area roundTrip(const Area& area)
{
    // The target starts as a valid 1 × 1 area at (1, 2), so that loading an invalid area has to
    // clear it and fields left unread would show in the comparison.
    Area loaded(1, 2, 1, 1, nullptr);
    readAll(bytesOf([&](Sl::Saver& s) { Plm::saveArea("area", s, area); }, Tags::On),
               [&](Sl::Loader& l) { Plm::loadArea(l, loaded); });
    return loaded;
}

// The stored fields of a valid area, written by hand.
struct StoredArea {
    // The fields are independent of each other so that a test can make them disagree: imageSize
    // need not be width * height, nor procImageSize the length of image.
    int32_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
    bool compressed = false;
    uint32_t imageSize = 0;
    uint32_t procImageSize = 0;
    std::vector<uint8_t> image;
    // When false the stream ends after the sizes, for cases in which the sizes alone must get the
    // area refused.
    bool writeImage = true;

    Bytes bytes() const
    {
        return bytesOf([&](Sl::Saver& s) {
            Sl::SaverGroup group("area", s, 0);
            s.writeBool("is_valid", true);
            s.writeInt32("x", x);
            s.writeInt32("y", y);
            s.writeUInt32("width", width);
            s.writeUInt32("height", height);
            s.writeBool("compressed", compressed);
            s.writeUInt32("image_size", imageSize);
            // The packed size is present only in compressed areas; a reader has to look at the
            // flag before it knows which field follows image_size.
            if (compressed) {
                s.writeUInt32("proc_image_size", procImageSize);
            }
            if (writeImage) {
                s.writeBlob("image", image.data(), static_cast<uint32_t>(image.size()));
            }
        }, Tags::On);
    }
};

std::vector<uint8_t> deflated(const std::vector<uint8_t>& raw)
{
    // compressBound gives the largest size the stream can need. compress2 takes that capacity in
    // size and puts the real length there, to which the buffer is then cut.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

TEST(Area, BlendOperations)
{
    struct Case {
        Plm::BlendOperation op;
        uint8_t d, s, expected;
    };
    // The results saturate instead of wrapping: 100 + 154 = 254 still fits, 100 + 155 = 255 just
    // reaches the top, 100 + 200 = 300 is held at 255, and 50 - 100 is held at 0. Copying ignores
    // the destination value.
    const Case cases[] = {
        {Plm::blendAdd, 100, 200, 255}, {Plm::blendAdd, 100, 154, 254}, {Plm::blendAdd, 100, 155, 255},
        {Plm::blendAdd, 0, 0, 0},       {Plm::blendAdd, 255, 0, 255},   {Plm::blendSubtract, 50, 100, 0},
        {Plm::blendSubtract, 100, 50, 50}, {Plm::blendSubtract, 50, 50, 0}, {Plm::blendCopy, 7, 9, 9},
        {Plm::blendCopy, 255, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.op(c.d, c.s), c.expected) << int(c.d) << " " << int(c.s);
    }
}

TEST(Area, BrushKernel)
{
    uint32_t size = 0;
    // The arguments are the radius up to which the brush has full strength, the radius where it
    // has faded to nothing, and the strength. The side is 2 * 25 + 1 = 51, so the centre is pixel
    // (25, 25).
    const auto hard = Plm::makeBrushKernel(22.5f, 25.0f, 1.0f, size);
    ASSERT_EQ(size, 51u);
    ASSERT_EQ(hard.size(), 51u * 51u);
    EXPECT_EQ(hard[25 + 51 * 25], 255);
    EXPECT_EQ(hard[0], 0);
    EXPECT_EQ(hard[50], 0);
    EXPECT_EQ(hard[51 * 50], 0);
    EXPECT_EQ(hard[51 * 51 - 1], 0);
    EXPECT_EQ(hard[0 + 51 * 25], 0);        // exactly at the radius
    // Column 2, row 24 lies 23 and 1 pixels from the centre, hence 23² + 1² = 530 and a distance
    // of 23.02. The fade runs over 25 - 22.5 = 2.5 pixels, so t = 0.52 / 2.5.
    EXPECT_EQ(hard[2 + 51 * 24], 201); // distance sqrt(530): t = 0.2087, trunc(0.7913 * 255)
    // Equality under transposition and under the left-right mirror together implies the top-bottom
    // mirror as well, so the kernel is symmetric in all eight ways.
    for (uint32_t j = 0; j < size; ++j) {
        for (uint32_t i = 0; i < size; ++i) {
            EXPECT_EQ(hard[i + size * j], hard[j + size * i]);
            EXPECT_EQ(hard[i + size * j], hard[(size - 1 - i) + size * j]);
        }
    }

    // A fractional radius is cut to whole pixels for the side: 2 * 2 + 1 = 5. The strength of 0.1
    // scales the centre to 25.5, which is truncated and not rounded.
    const auto soft = Plm::makeBrushKernel(0.69f, 2.3f, 0.1f, size);
    ASSERT_EQ(size, 5u);
    EXPECT_EQ(soft[2 + 5 * 2], 25); // trunc(0.1 * 255)
    EXPECT_EQ(soft[0], 0);          // distance 2.83 beyond the radius

    // Degenerate radii give a single pixel rather than a huge or negative size.
    for (const float radius : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        // Converting NaN to an integer is undefined in C++, and NaN fails every ordered
        // comparison, so a mere test for radius < 0 would not catch it before the side is
        // computed.
        const auto dot = Plm::makeBrushKernel(0.0f, radius, 1.0f, size);
        EXPECT_EQ(size, 1u);
        EXPECT_EQ(dot.size(), 1u);
    }
}

TEST(Area, BlendRectClipsToTheDestination)
{
    const std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6}; // 3 × 2
    struct Case {
        int32_t ox, oy;
        std::vector<uint8_t> expected; // 4 × 3 destination
    };
    const int32_t big = std::numeric_limits<int32_t>::max();
    const int32_t small = std::numeric_limits<int32_t>::min();
    // The offset is where the source's top left pixel falls in the destination. At (-2, -1) two
    // columns and one row are cut off, which leaves the source's last pixel, 6, at the
    // destination's origin. The offsets (4, 0), (-3, 0) and (0, 3) put the source just past an
    // edge. At the limits of int32_t, adding the source's width to the offset in 32 bits would
    // overflow.
    const Case cases[] = {
        {0, 0, {1, 2, 3, 0, 4, 5, 6, 0, 0, 0, 0, 0}},
        {-2, -1, {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {3, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}, // a single overlapping pixel
        {4, 0, std::vector<uint8_t>(12, 0)},
        {-3, 0, std::vector<uint8_t>(12, 0)},
        {0, 3, std::vector<uint8_t>(12, 0)},
        {big, big, std::vector<uint8_t>(12, 0)},
        {small, small, std::vector<uint8_t>(12, 0)},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dst(12, 0);
        Plm::blendRect(src.data(), 3, 2, dst.data(), 4, 3, c.ox, c.oy, Plm::blendCopy);
        EXPECT_EQ(dst, c.expected) << c.ox << ", " << c.oy;
    }
    // A source without width changes nothing; the destination is filled with 9 so that a stray
    // write of zeros would show as well.
    std::vector<uint8_t> dst(12, 9);
    Plm::blendRect(src.data(), 0, 2, dst.data(), 4, 3, 0, 0, Plm::blendCopy);
    EXPECT_EQ(dst, std::vector<uint8_t>(12, 9));
}

TEST(Area, ContentBounds)
{
    // 4 × 3 bytes; content is what lies at or above the threshold.
    const std::vector<uint8_t> image = {0, 0, 0, 0,
                                        0, 5, 0, 9,
                                        0, 0, 12, 0};
    struct Case {
        uint8_t threshold;
        bool found;
        int32_t left, top, right, bottom;
    };
    // The bounds are inclusive on all sides. At threshold 9 the content is the 9 at (3, 1) and the
    // 12 at (2, 2), so left and top come from different pixels: 2 and 1, with right 3 and bottom
    // 2. At threshold 0 even zeros count, which gives the whole image.
    const Case cases[] = {
        {0, true, 0, 0, 3, 2},
        {5, true, 1, 1, 3, 2},
        {9, true, 2, 1, 3, 2},
        {10, true, 2, 2, 2, 2},
        {13, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t left = -1, top = -1, right = -1, bottom = -1;
        ASSERT_EQ(Plm::findContentBounds(image.data(), 4, 3, c.threshold, left, top, right, bottom), c.found)
            << int(c.threshold);
        // Without content only the return value is checked, so callers must not rely on what the
        // bounds then hold.
        if (c.found) {
            EXPECT_EQ(left, c.left) << int(c.threshold);
            EXPECT_EQ(top, c.top) << int(c.threshold);
            EXPECT_EQ(right, c.right) << int(c.threshold);
            EXPECT_EQ(bottom, c.bottom) << int(c.threshold);
        }
    }
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // With no columns there is nothing to find, even at threshold 0 where any pixel would count.
    EXPECT_FALSE(Plm::findContentBounds(image.data(), 0, 3, 0, left, top, right, bottom));
}

TEST(Area, ApplyBrush)
{
    const std::vector<uint8_t> kernel(9, 100);
    Area invalid;
    invalid.applyBrush(kernel, 3, 0, 0, false);
    expectEmpty(invalid);

    // A brush overlapping only the last column changes that column.
    Area area = filled(10, 10, 5, 4, 200);
    // The position is that of the kernel's top left corner, in the area's own pixels and not in
    // scene coordinates (the area lies at 10, 10). A side of 3 at (4, -1) covers columns 4 to 6
    // and rows -1 to 1, of which column 4 in rows 0 and 1 exists; there 200 + 100 is held at 255.
    area.applyBrush(kernel, 3, 4, -1, false);
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 5; ++c) {
            EXPECT_EQ(pixel(area, c, r), (c == 4 && r < 2) ? 255 : 200) << c << "," << r;
        }
    }
    // The last argument makes the brush subtract. It covers columns 0 to 2 and rows 1 to 3, where
    // 200 becomes 100; column 3 is just outside.
    area.applyBrush(kernel, 3, 0, 1, true);
    EXPECT_EQ(pixel(area, 0, 1), 100);
    EXPECT_EQ(pixel(area, 2, 3), 100);
    EXPECT_EQ(pixel(area, 3, 3), 200);
    // The first of these two strokes takes 100 to 0, and the second must stay at 0 instead of
    // wrapping to 156.
    area.applyBrush(kernel, 3, 0, 1, true);
    area.applyBrush(kernel, 3, 0, 1, true);
    EXPECT_EQ(pixel(area, 1, 2), 0);

    // A kernel shorter than its announced side is not read.
    const Area before = area;
    // A side of 4 calls for 16 values where the kernel has 9. A side of -3 squares to exactly 9,
    // so comparing the square with the kernel's length is not enough: the sign has to be checked
    // too.
    area.applyBrush(kernel, 4, 0, 0, false);
    area.applyBrush(kernel, -3, 0, 0, false);
    EXPECT_EQ(area, before);
}

TEST(Area, Resize)
{
    Area wide = filled(0, 0, 4, 4, 9);
    // A side beyond 2048 is cut to 2048 around the middle of the requested span: x moves by (3000
    // - 2048) / 2 = 476. The height of 10 is within the limit, so y stays.
    wide.resize(0, 0, 3000, 10);
    EXPECT_TRUE(wide.valid);
    EXPECT_EQ(wide.x, 476);
    EXPECT_EQ(wide.y, 0);
    EXPECT_EQ(wide.width, 2048u);
    EXPECT_EQ(wide.height, 10u);
    EXPECT_EQ(wide.pixels.size(), 2048u * 10u);
    EXPECT_EQ(wide.pixels[0], 0); // the old pixels at scene 0..3 lie left of the new canvas

    Area flat = filled(3, 3, 2, 2, 9);
    // A zero side makes the area invalid and drops its pixels, yet the requested height is still
    // stored.
    flat.resize(3, 3, 0, 5);
    EXPECT_FALSE(flat.valid);
    EXPECT_EQ(flat.height, 5u);
    EXPECT_TRUE(flat.pixels.empty());

    // Growing and shifting keeps every old pixel at its scene position; shrinking drops the rest.
    const Area original = areaOf(10, 20, 3, 2, [](uint32_t c, uint32_t r) { return uint8_t(1 + c + 3 * r); });
    Area grown = original;
    // The origin moves from (10, 20) to (8, 19), so old pixel (0, 0) lands at column 2, row 1, and
    // the 3 × 2 block fills columns 2 to 4 of rows 1 and 2. The new pixels around it are zero.
    grown.resize(8, 19, 6, 4);
    EXPECT_EQ(grown, areaOf(8, 19, 6, 4, [](uint32_t c, uint32_t r) {
                  return (c >= 2 && c < 5 && r >= 1 && r < 3) ? uint8_t(1 + (c - 2) + 3 * (r - 1)) : uint8_t(0);
              }));
    Area shrunk = original;
    // The new origin is the old pixel (1, 1), whose value is 1 + 1 + 3 * 1 = 5, followed by 6. The
    // old area ends there, so the third column is new and zero.
    shrunk.resize(11, 21, 5, 5);
    EXPECT_EQ(shrunk.pixels[0], 5);
    EXPECT_EQ(shrunk.pixels[1], 6);
    EXPECT_EQ(shrunk.pixels[2], 0);

    // A never-valid area becomes a zero canvas at the requested place.
    Area fresh;
    fresh.resize(-5, 7, 3, 2);
    EXPECT_EQ(fresh, filled(-5, 7, 3, 2, 0));
}

TEST(Area, Trim)
{
    Area faint = filled(0, 0, 8, 8, 9);
    // Every pixel is 9, one below the threshold of 10, so there is no content and the whole area
    // is given up, position included.
    faint.trim(10, 0.125f);
    expectEmpty(faint);

    Area invalid;
    invalid.trim(10, 0.125f);
    expectEmpty(invalid);

    // Content touching all four edges keeps the area as it is.
    const Area frame = areaOf(5, 6, 20, 10, [](uint32_t c, uint32_t r) {
        return uint8_t((c == 0 || r == 0 || c == 19 || r == 9) ? 200 : 0);
    });
    Area framed = frame;
    framed.trim(10, 0.125f);
    EXPECT_EQ(framed, frame);

    // A single painted row far inside a large canvas is cropped on all four sides.
    Area row = areaOf(10, 20, 100, 100, [](uint32_t c, uint32_t r) { return uint8_t(r == 50 && c >= 30 && c <= 60 ? 200 : 0); });
    // The content spans columns 30 to 60 and row 50, which leaves 31 × 1 pixels. The origin moves
    // with the crop, to 10 + 30 = 40 and 20 + 50 = 70, so the paint stays at its scene position.
    row.trim(10, 0.125f);
    EXPECT_EQ(row, filled(40, 70, 31, 1, 200));

    // A band no wider than the margin is kept: only the far sides are cut.
    Area corner = areaOf(0, 0, 100, 100, [](uint32_t c, uint32_t r) { return uint8_t(c == 5 && r == 12 ? 99 : 0); });
    // The margin of 0.125 is 12.5 pixels of a side of 100. The empty bands on the left (5) and at
    // the top (12) are within it and stay; the right and the bottom are cut just after the
    // content, giving 5 + 1 = 6 by 12 + 1 = 13.
    corner.trim(10, 0.125f);
    EXPECT_EQ(corner.x, 0);
    EXPECT_EQ(corner.y, 0);
    EXPECT_EQ(corner.width, 6u);
    EXPECT_EQ(corner.height, 13u);
    EXPECT_EQ(pixel(corner, 5, 12), 99);
}

TEST(Area, DownsampleSizesAndValues)
{
    struct Case {
        uint32_t w, h, factor, outW, outH;
    };
    // Each reduced side is side / factor, rounded down, plus 1: 100 / 4 + 1 = 26 and 50 / 4 + 1 =
    // 13. It is therefore at least 1, also when the factor exceeds the side (7 / 8 + 1 = 1) or the
    // source is empty.
    const Case cases[] = {{100, 50, 4, 26, 13}, {10, 10, 1, 11, 11}, {7, 3, 8, 1, 1}, {0, 0, 3, 1, 1}};
    for (const Case& c : cases) {
        const Area area = filled(-3, 4, c.w, c.h, 0);
        Area out;
        EXPECT_EQ(area.downsample(out, c.factor), 0.0f);
        EXPECT_TRUE(out.valid);
        // The position is carried over as it is and not divided by the factor.
        EXPECT_EQ(out.x, -3);
        EXPECT_EQ(out.y, 4);
        EXPECT_EQ(out.width, c.outW);
        EXPECT_EQ(out.height, c.outH);
        EXPECT_EQ(out.pixels.size(), size_t(c.outW) * c.outH);
    }

    // Partly covered pixels weigh by their covered fraction: 4 × 1 by 2 gives boxes 4/3 wide.
    const std::vector<uint8_t> line = {0, 255, 255, 0};
    // The first box covers source columns 0 to 1.33: all of the 0 and a third of a 255, so 85 /
    // (4/3) = 63.75. The middle box lies wholly on painted pixels, and the last mirrors the first.
    // The target starts as a 9 × 9 area of ones to show that its old size and pixels are replaced.
    Area out = filled(0, 0, 9, 9, 1);
    const float amount = Area(0, 0, 4, 1, line.data()).downsample(out, 2);
    ASSERT_EQ(out.width, 3u);
    ASSERT_EQ(out.height, 1u);
    EXPECT_NEAR(out.pixels[0], 63, 1);
    EXPECT_NEAR(out.pixels[1], 255, 1);
    EXPECT_NEAR(out.pixels[2], 63, 1);
    const float sum = float(out.pixels[0] + out.pixels[1] + out.pixels[2]);
    // The amount is computed from the reduced pixels after rounding: their sum over 255, times the
    // source area that one box covers (4/3 × 1), over 10,000. With 63 + 255 + 63 = 381 that is
    // about 1.99 pixels, or 0.000199.
    EXPECT_FLOAT_EQ(amount, 4.0f / 3.0f * (sum / 10000.0f / 255.0f));

    // A fully painted area reports its pixel count in units of 10,000; out may be the area itself.
    Area full = filled(0, 0, 200, 100, 255);
    // 200 * 100 = 20,000 painted pixels make 2.0; the tolerance leaves room for the rounding of
    // the reduced pixels. As source and target are one object, the source must not be overwritten
    // while it is still being read.
    EXPECT_NEAR(full.downsample(full, 4), 2.0f, 0.02f);
    EXPECT_EQ(full.width, 51u);
    EXPECT_EQ(full.pixels.size(), 51u * 26u);

    // An empty source gives 255; a zero factor reduces like 1 instead of dividing by zero.
    Area none(0, 0, 0, 0, nullptr);
    Area cell;
    // The single pixel is 255 although the amount is 0, so the amount and not the pixel tells that
    // nothing is painted.
    EXPECT_EQ(none.downsample(cell, 2), 0.0f);
    EXPECT_EQ(cell.pixels, std::vector<uint8_t>{255});
    Area same;
    filled(0, 0, 5, 5, 100).downsample(same, 0);
    EXPECT_EQ(same.width, 6u);
}

TEST(Area, StorageRoundTrip)
{
    std::mt19937 rng(3);
    // An area that was never valid and a valid one without pixels are different values and must
    // both come back as they were. The noise and the even fills take different ways of storage,
    // raw and deflated. The fixed seed gives the same bytes on each run.
    const Area cases[] = {
        Area(),
        Area(-4, 9, 0, 0, nullptr),
        filled(1, 1, 1, 1, 77),
        filled(0, 0, 200, 200, 0),
        areaOf(-100, 50, 64, 48, [&](uint32_t, uint32_t) { return uint8_t(rng()); }),
        areaOf(7, -7, 300, 20, [](uint32_t c, uint32_t r) { return uint8_t((c * r) % 256); }),
    };
    for (const Area& area : cases) {
        EXPECT_EQ(roundTrip(area), area) << area.width << "x" << area.height;
    }
}

TEST(Area, StoredLayout)
{
    struct Case {
        Area area;
        bool compressed;
    };
    std::mt19937 rng(5);
    // Deflating is used where it saves space: 40,000 zeros shrink, while a single byte would grow
    // by the stream's own header and checksum, and random bytes do not shrink at all.
    const Case cases[] = {
        {Area(-4, 9, 0, 0, nullptr), false},
        {filled(1, 1, 1, 1, 0), false},
        {filled(0, 0, 200, 200, 0), true},
        {areaOf(0, 0, 32, 32, [&](uint32_t, uint32_t) { return uint8_t(rng()); }), false},
    };
    for (const Case& c : cases) {
        const Area& a = c.area;
        // save writes the bare fields without a group around them, unlike saveArea, so they can be
        // read here one after the other. Reading by hand pins their order and types apart from the
        // loader.
        const Bytes bytes = bytesOf([&](Sl::Saver& s) { a.save(s); }, Tags::On);
        readAll(bytes, [&](Sl::Loader& l) {
            bool b = false;
            int32_t i = 0;
            uint32_t u = 0;
            l.readBool(&b);
            EXPECT_TRUE(b);
            l.readInt32(&i);
            EXPECT_EQ(i, a.x);
            l.readInt32(&i);
            EXPECT_EQ(i, a.y);
            l.readUInt32(&u);
            EXPECT_EQ(u, a.width);
            l.readUInt32(&u);
            EXPECT_EQ(u, a.height);
            l.readBool(&b);
            EXPECT_EQ(b, c.compressed);
            l.readUInt32(&u);
            EXPECT_EQ(u, a.pixels.size());
            // Without pixels no blob follows image_size, so reading on would run past the end of
            // the area.
            if (a.pixels.empty()) {
                return;
            }
            std::vector<uint8_t> image;
            if (c.compressed) {
                uint32_t packed = 0;
                l.readUInt32(&packed);
                // The packed length is stored twice, as a field and as the blob's own length, and
                // the two must agree.
                EXPECT_EQ(l.readBlobSize(), packed);
                EXPECT_LT(packed, a.pixels.size());
                image.resize(packed);
                l.readBlobData(image.data());
                std::vector<uint8_t> raw(a.pixels.size());
                // uncompress takes the room available in size and puts the number of bytes written
                // there.
                uLongf size = static_cast<uLongf>(raw.size());
                EXPECT_EQ(uncompress(raw.data(), &size, image.data(), packed), Z_OK);
                EXPECT_EQ(raw, a.pixels);
            } else {
                image.resize(l.readBlobSize());
                l.readBlobData(image.data());
                EXPECT_EQ(image, a.pixels);
            }
        });
    }
    const Bytes empty = bytesOf([](Sl::Saver& s) { Area().save(s); }, Tags::On);
    readAll(empty, [](Sl::Loader& l) {
        // Starts as true so that the check fails when the read leaves it untouched.
        bool b = true;
        l.readBool(&b);
        EXPECT_FALSE(b);
    });
}

TEST(Area, LoadRefusesSizesThatDisagree)
{
    const std::vector<uint8_t> raw(6, 42);
    const std::vector<uint8_t> packed = deflated(raw);
    const auto packedSize = static_cast<uint32_t>(packed.size());
    struct Case {
        const char* name;
        StoredArea stored;
    };
    // Each case has one disagreement that matters. 65536 × 65536 is 2^32, which wraps to 0 in 32
    // bits and would match the stored image size of 0, so the product needs 64 bits. The packed
    // stream inflates to 6 bytes, one too few for 7 × 1 and one too many for 5 × 1. 60000 × 60000
    // = 3,600,000,000 does fit 32 bits, but four bytes of input cannot yield that much, so it must
    // be refused before allocating.
    const Case cases[] = {
        {"image size is not width × height", {0, 0, 3, 2, false, 5, 0, std::vector<uint8_t>(5, 1)}},
        {"width × height overflows 32 bits", {0, 0, 65536, 65536, false, 0, 0, {}, false}},
        {"raw blob shorter", {0, 0, 3, 2, false, 6, 0, std::vector<uint8_t>(5, 1)}},
        {"raw blob longer", {0, 0, 3, 2, false, 6, 0, std::vector<uint8_t>(7, 1)}},
        {"stream blob length differs", {0, 0, 3, 2, true, 6, packedSize + 1, packed}},
        {"stream inflates to fewer bytes", {0, 0, 7, 1, true, 7, packedSize, packed}},
        {"stream inflates to more bytes", {0, 0, 5, 1, true, 5, packedSize, packed}},
        {"not a zlib stream", {0, 0, 3, 2, true, 6, 4, {1, 2, 3, 4}}},
        {"announced image beyond what the stream can hold", {0, 0, 60000, 60000, true, 3600000000u, 4, {1, 2, 3, 4}}},
    };
    for (const Case& c : cases) {
        const Bytes bytes = c.stored.bytes();
        const Area old = filled(1, 2, 2, 2, 5);
        // The target holds a valid area beforehand: a refused load must leave it untouched, so the
        // loader may change it only once all checks have passed.
        Area target = old;
        Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_THROW(Plm::loadArea(loader, target), Sl::CorruptedDataException) << c.name;
        EXPECT_EQ(target, old) << c.name;
    }

    // The well-formed versions of the same streams load.
    for (const StoredArea& good : {StoredArea{4, 5, 3, 2, false, 6, 0, raw}, StoredArea{4, 5, 3, 2, true, 6, packedSize, packed}}) {
        Area target;
        readAll(good.bytes(), [&](Sl::Loader& l) { Plm::loadArea(l, target); });
        EXPECT_EQ(target, Area(4, 5, 3, 2, raw.data()));
    }

    // A stream that ends early keeps the old value too.
    Bytes cut = bytesOf([](Sl::Saver& s) { Plm::saveArea("area", s, filled(0, 0, 10, 10, 3)); }, Tags::On);
    cut.resize(cut.size() - 3);
    const Area old = filled(1, 2, 2, 2, 5);
    Area target = old;
    Sl::LoaderBinArray loader(cut.data(), static_cast<uint32_t>(cut.size()));
    // Running out of data is reported by its own exception, not as the corruption that disagreeing
    // sizes give.
    EXPECT_THROW(Plm::loadArea(loader, target), Sl::EndOfBufferException);
    EXPECT_EQ(target, old);
}

TEST(Area, LoadRefusesSidesBeyondTheCanvasLimit)
{
    // A side longer than any canvas is refused before its pixels are allocated, even where the
    // stream could inflate to that many bytes.
    const std::vector<uint8_t> row(2049, 0);
    const std::vector<uint8_t> packedRow = deflated(row);
    const auto rowSize = static_cast<uint32_t>(packedRow.size());
    const std::vector<uint8_t> tiny = deflated(std::vector<uint8_t>(4, 0));
    // In the last case 65535 * 65537 = 2^32 - 1, the largest 32-bit value: the product does not
    // wrap and equals the stored image size, so an overflow check alone would let it through.
    const StoredArea refused[] = {
        {0, 0, 2049, 1, true, 2049, rowSize, packedRow},
        {0, 0, 1, 2049, true, 2049, rowSize, packedRow},
        {0, 0, 2049, 1, false, 2049, 0, row},
        {0, 0, 65535, 65537, true, 65535u * 65537u, static_cast<uint32_t>(tiny.size()), tiny},
    };
    for (const StoredArea& stored : refused) {
        const Bytes bytes = stored.bytes();
        Area target;
        Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_THROW(Plm::loadArea(loader, target), Sl::CorruptedDataException) << stored.width << " x " << stored.height;
        EXPECT_FALSE(target.valid);
    }

    // The largest canvas loads.
    Area largest;
    largest.resize(0, 0, Area::MaxSide, Area::MaxSide);
    // The last pixel differs from the zeros of the new canvas, so a load that stopped short of the
    // end would be noticed.
    largest.pixels.back() = 9;
    Area target;
    readAll(bytesOf([&](Sl::Saver& s) { Plm::saveArea("area", s, largest); }),
        [&](Sl::Loader& l) { Plm::loadArea(l, target); });
    EXPECT_EQ(target, largest);
}

TEST(Area, DamagedStreamsNeverBreakTheArea)
{
    // Damaged files come from disk: every mutation loads a consistent area or throws a
    // serializer exception, without reading or allocating beyond what the stream holds.
    std::mt19937 rng(17);
    // The even fill is stored deflated and the noise raw, so the damage reaches both ways of
    // loading.
    const Area sources[] = {filled(3, 4, 40, 30, 0),
                            areaOf(-2, 9, 16, 16, [&](uint32_t, uint32_t) { return uint8_t(rng()); })};
    for (const Area& source : sources) {
        for (const bool tags : {false, true}) {
            const Bytes original = bytesOf([&](Sl::Saver& s) { Plm::saveArea("area", s, source); }, tags ? Tags::On : Tags::Off);
            for (int round = 0; round < 1500; ++round) {
                Bytes bytes = original;
                const int flips = 1 + static_cast<int>(rng() % 4);
                for (int f = 0; f < flips; ++f) {
                    // One to four bytes are overwritten, at places that may coincide and with
                    // values that may equal the old ones. The first byte is spared, hence the 1 +
                    // and the size less one.
                    bytes[1 + rng() % (bytes.size() - 1)] = static_cast<uint8_t>(rng());
                }
                // About a quarter of the streams are also cut, to a length between 1 and their
                // full size.
                if (rng() % 4 == 0) {
                    bytes.resize(1 + rng() % bytes.size());
                }
                Area target = filled(0, 0, 1, 1, 1);
                // Either outcome is fine, but only serializer exceptions are caught: a
                // std::bad_alloc or std::length_error from an unchecked size would leave the loop
                // and fail the test.
                try {
                    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
                    Plm::loadArea(loader, target);
                } catch (const Sl::Exception&) {
                }
                // Pixel access relies on this relation without checking it. It must hold after a
                // refused load as well, where the target is still the 1 × 1 area.
                ASSERT_EQ(target.pixels.size(), size_t(target.width) * target.height);
            }
        }
    }
}

} // namespace AreaTests

// ---- Area editor settings ----

namespace AreaEdSettingsTests {

using Ple::Preview::AreaEdSettings;

using SlTest::bytesOf;
using SlTest::Tags;

TEST(AreaEdSettings, DefaultsArePaintHard25)
{
    const AreaEdSettings settings;
    EXPECT_EQ(settings.tool, AreaEdSettings::ToolPaint);
    EXPECT_EQ(settings.brush, AreaEdSettings::BrushHard);
    EXPECT_EQ(settings.brushRadius, 25.0f);

    // Editor data may be absent, which must not throw. The numbers 0 and 1 are spelled out because
    // files store them: renumbering the enumerators would change the meaning of saved settings.
    const AreaEdSettings fromNothing = AreaEdSettings::fromEditorData({});
    EXPECT_EQ(fromNothing.tool, 0);
    EXPECT_EQ(fromNothing.brush, 1);
    EXPECT_EQ(fromNothing.brushRadius, 25.0f);
}

TEST(AreaEdSettings, ReadsTheStoredGroup)
{
    // Written field by field as stored files hold it, in every stream flavour.
    const auto write = [](Sl::Saver& saver) {
        // The stored 2 stands for ToolMove and 0 for BrushSoft. All three values differ from the
        // defaults, so a field that was not read would show.
        saver.beginGroup("area_ed_set", 0);
        saver.writeUInt8("tool", 2);
        saver.writeUInt8("brush", 0);
        saver.writeFloat("brush_radius", 40.0f);
        saver.endGroup();
    };
    for (auto order : {Sl::EnumByteOrder::Little, Sl::EnumByteOrder::Big}) {
        for (bool noTags : {true, false}) {
            // The same stream serves both directions: it is loaded here, and below the loaded
            // settings must save to identical bytes, in each of the four pairings of byte order
            // and tags.
            const auto bytes = bytesOf(write, noTags ? Tags::Off : Tags::On, order);
            const AreaEdSettings settings = AreaEdSettings::fromEditorData(bytes);
            EXPECT_EQ(settings.tool, AreaEdSettings::ToolMove);
            EXPECT_EQ(settings.brush, AreaEdSettings::BrushSoft);
            EXPECT_EQ(settings.brushRadius, 40.0f);

            // save writes exactly that stream.
            Sl::SaverBinFlex saver(order, noTags);
            settings.save(saver);
            EXPECT_EQ(saver.bytes(), bytes);
        }
    }
}

TEST(AreaEdSettings, RefusesNewerAndDamagedData)
{
    const auto newer = bytesOf([](Sl::Saver& saver) {
        // Version 1 is above the 0 that the loader knows. It is refused even though the fields are
        // the familiar ones, since a newer layout could not be told from them.
        saver.beginGroup("area_ed_set", 1);
        saver.writeUInt8("tool", 1);
        saver.writeUInt8("brush", 1);
        saver.writeFloat("brush_radius", 3.0f);
        saver.endGroup();
    });
    EXPECT_THROW(AreaEdSettings::fromEditorData(newer), Sl::OldLoaderVersionException);

    auto cut = bytesOf([](Sl::Saver& saver) { AreaEdSettings().save(saver); });
    // The missing two bytes make the load fail after the group has begun. The stream holds the
    // default ToolPaint, so ToolErase survives only if load assigns nothing before the whole group
    // is read.
    cut.resize(cut.size() - 2);
    AreaEdSettings settings;
    settings.tool = AreaEdSettings::ToolErase;
    Sl::LoaderBinArray loader(cut.data(), static_cast<uint32_t>(cut.size()));
    EXPECT_THROW(settings.load(loader), Sl::Exception);
    EXPECT_EQ(settings.tool, AreaEdSettings::ToolErase);
}

} // namespace AreaEdSettingsTests

} // namespace

/*
 * Edits, reduces and stores painted masks that have a position in the scene. Painting, cropping
 * and resizing hand the pixel work to blendRect and findContentBounds, which take bare pointers,
 * so the pixel buffer is first brought to width × height bytes. trim crops by calling resize,
 * which moves the old pixels onto a new canvas. save and load must keep the same field order,
 * including the fields that are present only in some cases.
 */
#include "utils/area/area.h"

#include "utils/area/area_brush.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/saver.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Plm {

namespace {

// Deflate cannot expand data by more than this factor (plus the stream's own framing).
constexpr uint64_t MaxInflateRatio = 1032;
constexpr uint64_t InflateSlack = 4096;

// Widens before multiplying: 65536 × 65536 would wrap to 0 in 32 bits.
uint64_t pixelCount(uint32_t width, uint32_t height)
{
    return uint64_t(width) * height;
}

// The pixels of the area, padded or cut to width × height when a caller broke that invariant.
const uint8_t* checkedPixels(const Area& area, std::vector<uint8_t>& scratch)
{
    // The result points either into the area or into scratch, so both must outlive its use.
    const uint64_t count = pixelCount(area.width, area.height);
    if (area.pixels.size() == count) {
        return area.pixels.data();
    }
    scratch = area.pixels;
    scratch.resize(count);
    return scratch.data();
}

bool fitsInt32(int64_t value)
{
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

} // namespace

// A non-null data must hold width × height bytes; null gives an unpainted mask of that size.
Area::Area(int32_t x, int32_t y, uint32_t width, uint32_t height, const uint8_t* data)
    : valid(true)
    , x(x)
    , y(y)
    , width(width)
    , height(height)
{
    const uint64_t count = pixelCount(width, height);
    if (data != nullptr) {
        pixels.assign(data, data + count);
    } else {
        pixels.assign(count, 0);
    }
}

void Area::resize(int32_t newX, int32_t newY, uint32_t newWidth, uint32_t newHeight)
{
    const uint32_t w = std::min(newWidth, MaxSide);
    const uint32_t h = std::min(newHeight, MaxSide);
    // Half of what the limit cuts off goes to each side: a requested width of 3048 becomes 2048
    // and starts 500 further right. The sum is unsigned so that a position near the int32 limit
    // wraps instead of overflowing a signed value.
    const int32_t left = static_cast<int32_t>(static_cast<uint32_t>(newX) + (newWidth - w) / 2);
    const int32_t top = static_cast<int32_t>(static_cast<uint32_t>(newY) + (newHeight - h) / 2);
    std::vector<uint8_t> canvas(pixelCount(w, h), 0);
    // Where the old top-left pixel falls on the new canvas: an old x of 10 and a new left of 4
    // give column 6. The offset is negative when the new canvas starts further right.
    const int64_t offsetX = int64_t(x) - left;
    const int64_t offsetY = int64_t(y) - top;
    // blendRect takes 32-bit offsets; when one does not fit, the old pixels are dropped and the
    // canvas stays unpainted.
    if (valid && fitsInt32(offsetX) && fitsInt32(offsetY)) {
        std::vector<uint8_t> scratch;
        blendRect(checkedPixels(*this, scratch), width, height, canvas.data(), w, h, static_cast<int32_t>(offsetX),
                  static_cast<int32_t>(offsetY), blendCopy);
    }
    // The members change only after the blend, which still reads the old pixels and sizes.
    x = left;
    y = top;
    width = w;
    height = h;
    pixels = std::move(canvas);
    valid = w != 0 && h != 0;
}

void Area::applyBrush(const std::vector<uint8_t>& kernel, int32_t kernelSize, int32_t brushX, int32_t brushY,
                      bool erase)
{
    // A kernel shorter than its announced side is refused rather than read past its end.
    if (!valid || kernelSize <= 0 || kernel.size() < pixelCount(uint32_t(kernelSize), uint32_t(kernelSize))) {
        return;
    }
    // blendRect relies on the sizes it is given, so the buffer must really have width × height
    // bytes.
    pixels.resize(pixelCount(width, height));
    // brushX and brushY count from the mask's own corner, not from the scene origin.
    blendRect(kernel.data(), uint32_t(kernelSize), uint32_t(kernelSize), pixels.data(), width, height, brushX, brushY,
              erase ? blendSubtract : blendAdd);
}

// Looks at each side separately and moves it right up to the content when the empty band is wide
// enough. With width 100 and a fraction of 0.25, the left side moves when the first painted column
// is above 25 and the right side when the last one is below 75. A side that moves keeps no margin.
void Area::trim(uint8_t threshold, float marginFraction)
{
    if (!valid) {
        return;
    }
    pixels.resize(pixelCount(width, height));
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // A valid area with a zero side has no content either and also ends up as the empty area.
    if (!findContentBounds(pixels.data(), width, height, threshold, left, top, right, bottom)) {
        *this = Area();
        return;
    }
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    int64_t newLeft = x;
    // The right and bottom edges are inclusive, hence the -1 here and the + 1 when the size is
    // computed. 64 bits keep the sum from overflowing for positions near the int32 limit.
    int64_t newRight = int64_t(x) + width - 1;
    int64_t newTop = y;
    int64_t newBottom = int64_t(y) + height - 1;
    bool cropped = false;
    if (static_cast<float>(left) > w * marginFraction) {
        newLeft = int64_t(x) + left;
        cropped = true;
    }
    if (w - w * marginFraction > static_cast<float>(right)) {
        newRight = int64_t(x) + right;
        cropped = true;
    }
    if (static_cast<float>(top) > h * marginFraction) {
        newTop = int64_t(y) + top;
        cropped = true;
    }
    if (h - h * marginFraction > static_cast<float>(bottom)) {
        newBottom = int64_t(y) + bottom;
        cropped = true;
    }
    if (cropped) {
        // resize takes scene positions, so the remaining pixels stay where they were. With x = 10
        // and content in columns 30 to 60, both sides cropped, the edges are 40 and 70 and the
        // width is 31.
        resize(static_cast<int32_t>(newLeft), static_cast<int32_t>(newTop), uint32_t(newRight - newLeft + 1),
               uint32_t(newBottom - newTop + 1));
    }
}

// Each output pixel is the mean of the source box it covers, where pixels on the rim of the box
// count by the covered fraction.
float Area::downsample(Area& out, uint32_t factor) const
{
    // A factor of 0 (a damaged setting) would divide by zero: it reduces like 1.
    factor = std::max(factor, 1u);
    // The + 1 keeps the sides above zero even when the factor exceeds the size. The box is
    // therefore a little smaller than factor: width 10 and factor 4 give 3 columns of about 3.33
    // pixels.
    const uint32_t outW = width / factor + 1;
    const uint32_t outH = height / factor + 1;
    std::vector<uint8_t> scratch;
    const uint8_t* src = checkedPixels(*this, scratch);
    // Built aside, so that out may be this area.
    std::vector<uint8_t> reduced(pixelCount(outW, outH));
    const float bw = static_cast<float>(width) / static_cast<float>(outW);
    const float bh = static_cast<float>(height) / static_cast<float>(outH);
    // An edge that falls exactly on a pixel boundary has the fraction 0, but the pixel next to it
    // is fully covered and must count as 1.
    const auto edgeWeight = [](float w) { return w == 0.0f ? 1.0f : w; };
    uint64_t total = 0;
    for (uint32_t i = 0; i < outH; ++i) {
        const float y0 = static_cast<float>(i) * bh;
        const float y1 = y0 + bh;
        const int64_t firstRow = static_cast<int64_t>(std::floor(y0));
        // The limit keeps a y1 that was rounded up past the height from reaching beyond the last
        // row.
        const int64_t lastRow = std::min<int64_t>(static_cast<int64_t>(std::ceil(y1)), height) - 1;
        const float firstRowWeight = edgeWeight(std::ceil(y0) - y0);
        const float lastRowWeight = edgeWeight(y1 - std::floor(y1));
        for (uint32_t j = 0; j < outW; ++j) {
            const float x0 = static_cast<float>(j) * bw;
            const float x1 = x0 + bw;
            // For width 10 and three columns, column 1 spans 3.33 to 6.67: it takes source columns
            // 3 to 6 with weights 0.67, 1, 1 and 0.67, which add up to the box width.
            const int64_t firstColumn = static_cast<int64_t>(std::floor(x0));
            const int64_t lastColumn = std::min<int64_t>(static_cast<int64_t>(std::ceil(x1)), width) - 1;
            const float firstColumnWeight = edgeWeight(std::ceil(x0) - x0);
            const float lastColumnWeight = edgeWeight(x1 - std::floor(x1));
            float sum = 0.0f;
            for (int64_t r = firstRow; r <= lastRow; ++r) {
                const float rowWeight = r == firstRow ? firstRowWeight : (r == lastRow ? lastRowWeight : 1.0f);
                const uint8_t* row = src + size_t(r) * width;
                for (int64_t c = firstColumn; c <= lastColumn; ++c) {
                    const float columnWeight =
                        c == firstColumn ? firstColumnWeight : (c == lastColumn ? lastColumnWeight : 1.0f);
                    sum += static_cast<float>(row[c]) * columnWeight * rowWeight;
                }
            }
            const float mean = sum / (bw * bh);
            // A source side of 0 makes this 0 / 0, which must be caught because converting NaN to
            // an integer is undefined. The cap at 255 absorbs rounding in the weights.
            const uint8_t value = std::isnan(mean) ? uint8_t(255) : static_cast<uint8_t>(std::min(mean, 255.0f));
            reduced[size_t(i) * outW + j] = value;
            total += value;
        }
    }
    // total / 255 counts fully painted output pixels, and the ratio of the sizes turns that into
    // source pixels. A fully painted 100 × 100 mask gives about 1. It is computed before out is
    // written, because out may be this area.
    const float painted = static_cast<float>(pixelCount(width, height)) / static_cast<float>(pixelCount(outW, outH))
        * (static_cast<float>(total) / 10000.0f / 255.0f);
    out.valid = true;
    out.x = x;
    out.y = y;
    out.width = outW;
    out.height = outH;
    out.pixels = std::move(reduced);
    return painted;
}

void Area::save(Sl::Saver& saver) const
{
    saver.writeBool("is_valid", valid);
    if (!valid) {
        // An invalid area consists of this one flag, and load stops at the same point.
        return;
    }
    saver.writeInt32("x", x);
    saver.writeInt32("y", y);
    saver.writeUInt32("width", width);
    saver.writeUInt32("height", height);
    std::vector<uint8_t> scratch;
    const uint8_t* raw = checkedPixels(*this, scratch);
    const uint32_t size = static_cast<uint32_t>(pixelCount(width, height));
    // An empty image has no blob; load skips the blob when image_size is 0.
    if (size == 0) {
        saver.writeBool("compressed", false);
        saver.writeUInt32("image_size", 0);
        return;
    }
    // The buffer is no larger than the raw image, so compress2 fails when the result would not
    // fit, and the raw pixels are stored instead.
    std::vector<uint8_t> packed(size);
    uLongf packedSize = size;
    const bool compressed = compress2(packed.data(), &packedSize, raw, size, 9) == Z_OK && packedSize < size;
    saver.writeBool("compressed", compressed);
    saver.writeUInt32("image_size", size);
    if (compressed) {
        // This size exists only in the compressed form, so load must read compressed before it can
        // know whether to expect it.
        saver.writeUInt32("proc_image_size", static_cast<uint32_t>(packedSize));
        saver.writeBlob("image", packed.data(), static_cast<uint32_t>(packedSize));
    } else {
        saver.writeBlob("image", raw, size);
    }
}

void Area::load(Sl::Loader& loader)
{
    bool isValid = false;
    loader.readBool(&isValid);
    if (!isValid) {
        *this = Area();
        return;
    }
    // Everything is read into locals, so an exception further down leaves the area as it was.
    int32_t newX = 0, newY = 0;
    uint32_t newWidth = 0, newHeight = 0, imageSize = 0;
    bool compressed = false;
    loader.readInt32(&newX);
    loader.readInt32(&newY);
    loader.readUInt32(&newWidth);
    loader.readUInt32(&newHeight);
    loader.readBool(&compressed);
    loader.readUInt32(&imageSize);
    // Every size is checked against the canvas limit and the others before anything is
    // allocated: no canvas operation makes a side longer than MaxSide.
    if (newWidth > MaxSide || newHeight > MaxSide || pixelCount(newWidth, newHeight) != imageSize) {
        throw Sl::CorruptedDataException();
    }
    std::vector<uint8_t> image;
    if (!compressed) {
        if (imageSize > 0) {
            // The blob's own length must match before its data is copied into a buffer of
            // imageSize bytes.
            if (loader.readBlobSize() != imageSize) {
                throw Sl::CorruptedDataException();
            }
            image.resize(imageSize);
            loader.readBlobData(image.data());
        }
    } else {
        uint32_t packedSize = 0;
        loader.readUInt32(&packedSize);
        if (imageSize > 0) {
            // Refuses a small blob that claims a large image before memory is taken for it. A full
            // 2048 × 2048 image of 4,194,304 bytes needs at least 4061 packed bytes to pass.
            if (imageSize > uint64_t(packedSize) * MaxInflateRatio + InflateSlack
                || loader.readBlobSize() != packedSize) {
                throw Sl::CorruptedDataException();
            }
            std::vector<uint8_t> packed(packedSize);
            loader.readBlobData(packed.data());
            image.resize(imageSize);
            uLongf inflated = imageSize;
            uLong consumed = packedSize;
            // Data that inflates to more than imageSize makes the call fail; data that yields less
            // is caught by comparing the length.
            if (uncompress2(image.data(), &inflated, packed.data(), &consumed) != Z_OK || inflated != imageSize) {
                throw Sl::CorruptedDataException();
            }
        }
    }
    Area loaded;
    loaded.valid = true;
    loaded.x = newX;
    loaded.y = newY;
    loaded.width = newWidth;
    loaded.height = newHeight;
    loaded.pixels = std::move(image);
    *this = std::move(loaded);
}

void saveArea(const char* name, Sl::Saver& saver, const Area& area)
{
    Sl::SaverGroup group(name, saver, 0);
    area.save(saver);
}

void loadArea(Sl::Loader& loader, Area& area)
{
    Sl::LoaderGroup group(loader, 0);
    area.load(loader);
}

} // namespace Plm

/*
 * Builds round brush kernels, blends one 8-bit image into another and finds the painted bounds of
 * a mask. blendRect does the clipping and calls a blend operation for each overlapping pixel, so
 * an operation sees only two values and no positions. Images are plain row-by-row buffers, and the
 * caller must make sure that they hold width × height bytes.
 */
#include "utils/area/area_brush.h"

#include <algorithm>
#include <cmath>

namespace Plm {

namespace {

// trunc(v) kept to its low 8 bits; a value that is not a number gives 0.
uint8_t lowByte(float v)
{
    if (!(v == v)) {
        return 0;
    }
    // Converting a float outside the int32 range is undefined, so it is clamped first, in double
    // because float cannot represent 2147483647. A value of 300.7 becomes 300 and then 44.
    const double clamped = std::clamp(static_cast<double>(v), -2147483648.0, 2147483647.0);
    return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(clamped)) & 0xFFu);
}

} // namespace

uint8_t blendAdd(uint8_t d, uint8_t s)
{
    // 255 - d is computed as int and is the room left: with d = 200 and s = 100 the room is 55, so
    // the result stays at 255.
    return s < 255 - d ? static_cast<uint8_t>(d + s) : uint8_t(255);
}

uint8_t blendSubtract(uint8_t d, uint8_t s)
{
    return s < d ? static_cast<uint8_t>(d - s) : uint8_t(0);
}

uint8_t blendCopy(uint8_t, uint8_t s)
{
    return s;
}

// Full strength applies inside innerRadius, nothing beyond radius, and a linear falloff in
// between.
std::vector<uint8_t> makeBrushKernel(float innerRadius, float radius, float strength, uint32_t& size)
{
    const float diameter = std::ceil(2.0f * radius);
    // A radius that is not a positive number gives a single pixel.
    const int32_t whole = diameter > 0.0f ? static_cast<int32_t>(std::min(diameter, 1073741824.0f)) : 0;
    const int32_t half = whole >> 1;
    // The side is odd so that one pixel is the exact centre: a radius of 2.5 gives 5 and a radius
    // of 3 gives 7.
    size = static_cast<uint32_t>(2 * half + 1);
    std::vector<uint8_t> kernel(size_t(size) * size);
    for (uint32_t j = 0; j < size; ++j) {
        for (uint32_t i = 0; i < size; ++i) {
            const float di = static_cast<float>(static_cast<int32_t>(i) - half);
            const float dj = static_cast<float>(static_cast<int32_t>(j) - half);
            const float distance = std::sqrt(di * di + dj * dj);
            uint8_t value = 0;
            if (distance > radius) {
                value = 0;
            } else if (distance < innerRadius) {
                value = lowByte(strength * 255.0f);
            } else {
                // With radii 2 and 4, distance 3 gives t = 0.5 and v = 127, and strength 0.5 then
                // gives 63. Equal radii make this 0 / 0 for a pixel exactly at that distance,
                // which lowByte turns into 0.
                const float t = (distance - innerRadius) / (radius - innerRadius);
                const uint8_t v = lowByte((1.0f - t) * 255.0f);
                value = lowByte(static_cast<float>(v) * strength);
            }
            kernel[i + size_t(size) * j] = value;
        }
    }
    return kernel;
}

// The offset is the position of the source's first pixel in the destination and may be negative.
void blendRect(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint8_t* dst, uint32_t dstWidth,
               uint32_t dstHeight, int32_t offsetX, int32_t offsetY, BlendOperation operation)
{
    // 64-bit arithmetic: an offset near the int32 limits must not wrap into the canvas.
    if (srcWidth == 0 || srcHeight == 0 || dstWidth == 0 || dstHeight == 0) {
        return;
    }
    const int64_t lastX = int64_t(offsetX) + srcWidth - 1;
    const int64_t lastY = int64_t(offsetY) + srcHeight - 1;
    // Must come before the clamping, which would otherwise pull a rectangle lying outside onto the
    // nearest edge.
    if (lastX < 0 || offsetX > int64_t(dstWidth) - 1 || lastY < 0 || offsetY > int64_t(dstHeight) - 1) {
        return;
    }
    // With offset -3, a source width of 10 and a destination width of 5, columns 0 to 4 are
    // written from source columns 3 to 7.
    const int64_t x0 = std::clamp<int64_t>(offsetX, 0, dstWidth - 1);
    const int64_t x1 = std::clamp<int64_t>(lastX, 0, dstWidth - 1);
    const int64_t y0 = std::clamp<int64_t>(offsetY, 0, dstHeight - 1);
    const int64_t y1 = std::clamp<int64_t>(lastY, 0, dstHeight - 1);
    for (int64_t y = y0; y <= y1; ++y) {
        uint8_t* row = dst + size_t(y) * dstWidth;
        const uint8_t* srcRow = src + size_t(y - offsetY) * srcWidth;
        for (int64_t x = x0; x <= x1; ++x) {
            // The destination value goes first; blendSubtract and blendCopy depend on that order.
            row[x] = operation(row[x], srcRow[x - offsetX]);
        }
    }
}

// The first and last content pixels in storage order give the top and bottom rows, and the columns
// are then searched between those rows only. With width 5 and content at indices 7 and 16, the
// rows are 1 to 3 and the columns 1 to 2. All bounds are inclusive.
bool findContentBounds(const uint8_t* data, uint32_t width, uint32_t height, uint8_t threshold, int32_t& left,
                       int32_t& top, int32_t& right, int32_t& bottom)
{
    const size_t total = size_t(width) * height;
    const auto isContent = [&](size_t i) { return data[i] >= threshold; };
    size_t first = 0;
    while (first < total && !isContent(first)) {
        ++first;
    }
    if (first == total) {
        // The four results stay untouched here, also for an image without pixels.
        return false;
    }
    size_t last = total - 1;
    // Needs no lower limit, because the pixel at first stops it at the latest.
    while (!isContent(last)) {
        --last;
    }
    const size_t topRow = first / width;
    const size_t bottomRow = last / width;
    const auto columnHasContent = [&](size_t column) {
        for (size_t row = topRow; row <= bottomRow; ++row) {
            if (isContent(row * width + column)) {
                return true;
            }
        }
        return false;
    };
    size_t leftColumn = 0;
    // Both column searches end for the same reason: some column between these rows has content.
    while (!columnHasContent(leftColumn)) {
        ++leftColumn;
    }
    size_t rightColumn = width - 1;
    while (!columnHasContent(rightColumn)) {
        --rightColumn;
    }
    left = static_cast<int32_t>(leftColumn);
    top = static_cast<int32_t>(topRow);
    right = static_cast<int32_t>(rightColumn);
    bottom = static_cast<int32_t>(bottomRow);
    return true;
}

} // namespace Plm

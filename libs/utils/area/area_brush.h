#pragma once

#include <cstdint>
#include <vector>

namespace Plm {

// Blend operations of the mask: each takes the destination byte d and the source byte s and
// returns the new destination byte.
uint8_t blendAdd(uint8_t d, uint8_t s);
uint8_t blendSubtract(uint8_t d, uint8_t s);
uint8_t blendCopy(uint8_t d, uint8_t s);

using BlendOperation = uint8_t (*)(uint8_t d, uint8_t s);

// A round brush of size × size bytes: full strength inside innerRadius, falling off linearly to
// 0 at radius. The side, 2 × floor(ceil(2 × radius) / 2) + 1, is returned through size.
std::vector<uint8_t> makeBrushKernel(float innerRadius, float radius, float strength, uint32_t& size);

// Combines the source rectangle, placed at (offsetX, offsetY) of the destination, into the
// destination pixel by pixel; the part outside the destination is dropped.
void blendRect(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint8_t* dst, uint32_t dstWidth,
               uint32_t dstHeight, int32_t offsetX, int32_t offsetY, BlendOperation operation);

// The bounding box, in pixel indices, of the bytes at or above threshold; false when there are none.
bool findContentBounds(const uint8_t* data, uint32_t width, uint32_t height, uint8_t threshold, int32_t& left,
                       int32_t& top, int32_t& right, int32_t& bottom);

} // namespace Plm

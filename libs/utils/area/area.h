#pragma once

#include <cstdint>
#include <vector>

namespace Sl {
class Saver;
class Loader;
} // namespace Sl

namespace Plm {

// A painted mask: an 8-bit coverage image (0 unpainted, 255 fully painted) placed with its top-left
// pixel at scene position (x, y), one pixel per scene unit. Rows are stored one after another,
// width bytes each; pixels always holds width × height bytes. When valid is false there is no area.
class Area {
public:
    // The canvas operations keep width and height at most this.
    static constexpr uint32_t MaxSide = 2048;

    // The empty area: not valid, all numbers 0, no pixels.
    Area() = default;
    // A valid area with width × height bytes copied from data.
    Area(int32_t x, int32_t y, uint32_t width, uint32_t height, const uint8_t* data);

    // A new canvas of at most MaxSide × MaxSide (centred on the request when clamped) that keeps
    // the old pixels at their scene positions. Valid exactly when both sides are non-zero.
    void resize(int32_t x, int32_t y, uint32_t width, uint32_t height);
    // Adds (paint) or subtracts (erase) a square kernel whose top-left corner lies at column x,
    // row y of the mask; kernel pixels outside the canvas are dropped.
    void applyBrush(const std::vector<uint8_t>& kernel, int32_t kernelSize, int32_t x, int32_t y, bool erase);
    // Crops the sides whose empty band is wider than marginFraction of the size; an area without
    // pixels at or above threshold becomes the empty area.
    void trim(uint8_t threshold, float marginFraction);
    // Box-filters the mask by factor (at least 1) into out, at the same position; returns the
    // painted amount in units of 10,000 fully painted pixels.
    float downsample(Area& out, uint32_t factor) const;

    // The stored fields, in the caller's current group.
    void save(Sl::Saver& saver) const;
    // Reads what save wrote. Sizes that do not agree or a side longer than MaxSide throw
    // Sl::CorruptedDataException; on any failure the area keeps its old value.
    void load(Sl::Loader& loader);

    bool operator==(const Area&) const = default;

    bool valid = false;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

// The area as a version-0 group under name (which may be null).
void saveArea(const char* name, Sl::Saver& saver, const Area& area);
void loadArea(Sl::Loader& loader, Area& area);

} // namespace Plm

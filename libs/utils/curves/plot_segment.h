#pragma once

#include <glm/vec2.hpp>

#include <cstdint>

// The part of a curve between two neighbouring keys. A Bezier segment's handles are unit
// directions in (time, value) units with lengths as fractions of the segment's duration; the end
// handle points back into the segment. A linear segment keeps its handle fields at zero.
struct PlotSegment {
    static constexpr int32_t Linear = 0;
    static constexpr int32_t Bezier = 1;

    int32_t type = Linear;
    glm::vec2 inCtrl{0.0f, 0.0f};
    float inLength = 0.0f;
    glm::vec2 outCtrl{0.0f, 0.0f};
    float outLength = 0.0f;

    bool isBezier() const { return type != Linear; }

    static PlotSegment linear() { return PlotSegment{}; }
    static PlotSegment bezier(const glm::vec2& inCtrl, float inLength, const glm::vec2& outCtrl, float outLength)
    {
        return PlotSegment{Bezier, inCtrl, inLength, outCtrl, outLength};
    }
};

// One Bezier handle of a segment: its unit direction and its length.
struct PlotHandle {
    glm::vec2 direction{0.0f, 0.0f};
    float length = 0.0f;
};

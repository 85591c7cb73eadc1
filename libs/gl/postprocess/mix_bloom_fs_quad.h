#pragma once

#include "gl/postprocess/full_screen_quad.h"

#include <array>

namespace gl::postprocess {

// The last bloom pass: the colour texture divided by its multiplier plus the four highlight
// textures divided by theirs.
class MixBloomFSQuad : public FullScreenQuad {
public:
    static constexpr size_t HighlightCount = 4;

    helpers::ErrorResult init(const char* versionHeader, bool flipY, float mainTexColorMultiplier,
                              float downsampleColorMultiplier);
    // Draws the mix of the colour texture (unit 0) and the highlights (units 1 to 4).
    void draw(uint32_t colorTexture, const std::array<uint32_t, HighlightCount>& highlights);

    // The fragment text: the two multipliers as constants, then the body.
    static std::string fragmentBody(float mainTexColorMultiplier, float downsampleColorMultiplier);

private:
    int32_t colorTexLocation_ = -1;
    std::array<int32_t, HighlightCount> highlightLocations_{-1, -1, -1, -1};
};

} // namespace gl::postprocess

#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <QSize>

#include <cstdint>
#include <vector>

class QPainter;
template <typename T>
class Path;

namespace Plm {
class Area;
}

namespace Ple::Br {

// Drawing helpers of the block faces. Painting happens in body coordinates: origin at the body's
// top-left corner, size the body's size in pixels.

// Fills palette with the 24 marker colours of the user parameters: red, yellow, green, cyan, blue,
// magenta, then the blends of each with the next one halfway, a quarter and three quarters of the
// way.
void makeColorPalette(std::vector<glm::vec3>& palette);
// The colour of index (modulo the palette's size) as 0x00RRGGBB, each channel cut toward zero.
uint32_t paletteColor(const std::vector<glm::vec3>& palette, uint64_t index);

// Draws the painted mask fitted into size with its aspect ratio kept and centred, rows growing
// upward, the mask values as the opacity of rgb. Nothing for an invalid or empty area, or one
// whose pixels do not fill width × height.
void paintAreaMask(QPainter* painter, QSize size, const Plm::Area& area, uint32_t rgb);
// Draws the path fitted into size by its keys with its aspect ratio kept and centred, y growing
// upward, 1-pixel lines in rgb: Bezier segments as ten pieces, broken segments dashed. Nothing for
// fewer than two keys, keys that all lie on one point or a key that is not finite.
void paintPath(QPainter* painter, QSize size, const Path<glm::vec2>& path, uint32_t rgb);

} // namespace Ple::Br

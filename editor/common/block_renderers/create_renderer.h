#pragma once

#include <memory>

namespace Ple {

class BlockAccessor;
class BlockRenderer;

namespace Br {

// The renderer of the accessor's block, found by its kind's saved name; the caller owns it. Null
// only when the accessor yields no block: a block of no kind of the list, or one whose renderer
// cannot read it, gets a plain face captioned with its kind's name. palettePreview is true for
// pictures outside a scheme (the constructors then show no texture).
std::unique_ptr<BlockRenderer> createRenderer(const std::shared_ptr<BlockAccessor>& accessor, bool palettePreview);
// Whether the renderer is that plain face, the one of a block whose kind has no row of the table.
bool isPlainFace(const BlockRenderer& renderer);

} // namespace Br
} // namespace Ple

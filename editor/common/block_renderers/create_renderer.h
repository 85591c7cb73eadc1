#pragma once

#include <memory>

class QWidget;

namespace Ple {

class BlockAccessor;
class BlockRenderer;

namespace Br {

// The renderer of the accessor's block, chosen by the block's class; the caller owns it. Null only
// when the accessor yields no block: a block of a class without a renderer of its own, or one
// whose renderer cannot read it, gets a plain face captioned with its kind's name. context is
// accepted for the callers and not read; palettePreview is true for pictures outside a scheme
// (the constructors then show no texture).
std::unique_ptr<BlockRenderer> createRenderer(QWidget* context, const std::shared_ptr<BlockAccessor>& accessor,
                                              bool palettePreview);
// Whether the renderer is that plain face, the one of a block whose class has no row of the table.
bool isPlainFace(const BlockRenderer& renderer);

} // namespace Br
} // namespace Ple

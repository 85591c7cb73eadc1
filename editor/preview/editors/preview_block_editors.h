#pragma once

namespace Ple::Preview {

// Gives the block kinds whose property editors work over the preview (the painted area) their
// rows in the block editor table; the program calls it once before any block is edited.
void registerPreviewBlockEditors();

} // namespace Ple::Preview

#pragma once

#include "common/block_editors/create_editor.h"

#include <vector>

namespace Ple::Preview {

// The block editor table with the rows of the kinds whose property editors work over the preview
// (the painted area, the paths) given their makers; the program hands it to the scheme view.
std::vector<Be::EditorRow> blockEditorRows();

} // namespace Ple::Preview

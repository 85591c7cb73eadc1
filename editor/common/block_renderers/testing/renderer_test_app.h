#pragma once

namespace BrTest {

// The process's QApplication (offscreen unless a platform is chosen) with the editor's style
// sheet applied, so that the renderers' styles take the program's colours and cell sizes. Call
// before the first renderer is made.
void ensureRendererApp();

} // namespace BrTest

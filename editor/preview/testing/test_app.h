#pragma once

namespace PreviewTesting {

// The test program's application, with OpenGL 3.3 core as the default surface format and the
// contexts shared as the program shares them; made on first use (test discovery runs without one).
void ensureApp();

} // namespace PreviewTesting

#pragma once

namespace PreviewTesting {

// The test program's application, with OpenGL 3.3 core as the default surface format; made on
// first use (test discovery runs without one).
void ensureApp();

} // namespace PreviewTesting

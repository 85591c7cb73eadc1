#pragma once

// The test program's QApplication, created on first use (test discovery runs without one).
void ensureTestApp();

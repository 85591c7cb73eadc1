#pragma once

// The test program's QApplication, created on first use (test discovery runs without one), with
// the fence around the telling path watching the dialogs it shows.
void ensureTestApp();

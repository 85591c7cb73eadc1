#pragma once

// The test program's QApplication, created on first use (test discovery runs without one).
void ensureTestApp();

// A first base or member of a fixture whose widgets need the application.
struct TestApp {
    TestApp() { ensureTestApp(); }
};

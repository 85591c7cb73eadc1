#pragma once

// The folders a test program keeps its caches, settings and data in, never the user's. The build
// gives every test a home of the test run's own (CORVANE_TEST_HOME, in the build folder, with the
// XDG folders in it); a test program started by hand keeps the user's home but puts its XDG folders
// in the temporary folder, removed at its end, so that nothing it runs (Qt, Mesa, a file dialog)
// writes into the user's caches or settings. Made first in main, before anything reads them.
#include "utils/testing/test_files.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace utils::testing {

class TestHome {
public:
    // Sets HOME (under the build's home) and the XDG folders of the process, which the programs
    // it starts inherit; makes the folders.
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    // The XDG folders (caches, settings, data, state) the environment names now.
    static std::vector<std::filesystem::path> folders();

private:
    std::unique_ptr<TestFiles::TempDir> own_;
};

} // namespace utils::testing

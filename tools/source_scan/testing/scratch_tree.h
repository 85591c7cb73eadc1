#pragma once

// A throw-away tree of sources for the tests of the checks: each file written whole with its
// folders, under a fresh temporary folder that goes with everything in it.
#include "source_scan/source_scan.h"
#include "utils/testing/test_files.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ScanTest {

class ScratchTree {
public:
    // The file, a path relative to the tree's root, holds the text.
    void write(const std::string& path, std::string_view text) const;
    std::filesystem::path root() const;

private:
    TestFiles::TempDir dir_;
};

// What the check finds in the tree, its allowed places taken out, each as format gives it; the
// allowed places that allow nothing there are not told (they name the real tree's files).
std::vector<std::string> findingsIn(const ScratchTree& tree, const SourceScan::Check& check);

} // namespace ScanTest

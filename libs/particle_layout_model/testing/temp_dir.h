#pragma once

#include "utils/testing/test_files.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace PlmTest {

// A fresh folder under the system's temporary folder, removed with everything in it.
using TempDir = TestFiles::TempDir;

inline void writeFile(const boost::filesystem::path& path, const std::string& text)
{
    TestFiles::makeFolders(path.parent_path());
    TestFiles::writeFile(path, text);
}

inline std::string readFile(const boost::filesystem::path& path)
{
    std::ifstream stream(path.string(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

} // namespace PlmTest

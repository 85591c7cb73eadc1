#pragma once

#include "utils/testing/test_files.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <fstream>
#include <map>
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

// Every entry below the folder, links not followed, by its path from the folder: a regular file
// with its bytes, a link as "-> " and where it leads, a folder with '/' after its name and no
// content, anything else as "(special)".
inline std::map<std::string, std::string> contentsOf(const boost::filesystem::path& folder)
{
    namespace fs = boost::filesystem;
    std::map<std::string, std::string> contents;
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
        const fs::file_status own = fs::symlink_status(it->path());
        const std::string name = it->path().lexically_relative(folder).generic_string();
        if (fs::is_symlink(own)) {
            contents[name] = "-> " + fs::read_symlink(it->path()).string();
        } else if (fs::is_directory(own)) {
            contents[name + "/"] = std::string();
        } else if (fs::is_regular_file(own)) {
            contents[name] = readFile(it->path());
        } else {
            contents[name] = "(special)";
        }
    }
    return contents;
}

} // namespace PlmTest

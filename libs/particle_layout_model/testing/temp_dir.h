#pragma once

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace PlmTest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir()
        : path_(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("corvane-%%%%-%%%%-%%%%"))
    {
        boost::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        boost::system::error_code error;
        boost::filesystem::remove_all(path_, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const boost::filesystem::path& path() const { return path_; }
    boost::filesystem::path operator/(const boost::filesystem::path& relative) const { return path_ / relative; }

private:
    boost::filesystem::path path_;
};

inline void writeFile(const boost::filesystem::path& path, const std::string& text)
{
    boost::filesystem::create_directories(path.parent_path());
    std::ofstream(path.string(), std::ios::binary) << text;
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

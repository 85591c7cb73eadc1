#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace SlTest {

// A file of the system's temporary folder, named for this process, removed with the object: the
// serializer's tests write their files through it (the utils' test kit lies above them).
class TemporaryFile {
public:
    // The name is made this process's own; the file holds the bytes.
    explicit TemporaryFile(const std::string& name, std::string_view bytes = {});
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // The file holds the bytes, whatever it held before.
    void write(std::string_view bytes) const;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace SlTest

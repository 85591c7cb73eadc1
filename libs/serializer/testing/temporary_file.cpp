/*
 * Keeps a file in the temporary folder for the lifetime of an object, with the process id in its
 * name so that parallel test processes do not share it.
 */
#include "serializer/testing/temporary_file.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace SlTest {

TemporaryFile::TemporaryFile(const std::string& name, std::string_view bytes)
    : path_(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid())))
{
    write(bytes);
}

TemporaryFile::~TemporaryFile()
{
    // With an error code remove reports failure without throwing, which a destructor must not do.
    std::error_code error;
    std::filesystem::remove(path_, error);
}

void TemporaryFile::write(std::string_view bytes) const
{
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write error that appears only then still reaches the check
    // below.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path_.string());
    }
}

} // namespace SlTest

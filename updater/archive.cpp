#include "archive.h"

#include "console.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace Updater {
namespace {

std::vector<std::string_view> components(std::string_view path)
{
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        path.remove_prefix(slash + 1);
    }
    return parts;
}

struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

const char* errorOf(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? text : "unknown error";
}

// Copies the entry's data; libarchive returns ARCHIVE_WARN for problems it could work around.
bool copyData(archive* reader, archive* writer)
{
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(reader, &block, &size, &offset);
        if (r == ARCHIVE_EOF) {
            return true;
        }
        if (r < ARCHIVE_WARN) {
            printError("ZIP extraction failed: %s", errorOf(reader));
            return false;
        }
        if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN) {
            printError("ZIP extraction failed: %s", errorOf(writer));
            return false;
        }
    }
}

bool extractHere(const std::string& archivePath);

// True when the entry path, read relative to the destination, stays inside it.
bool isSafeEntryPath(const std::string& path)
{
    if (path.empty() || path.front() == '/') {
        return false;
    }
    for (const std::string_view part : components(path)) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

// True when a symbolic link stored at `linkPath` with `target` points inside the destination (read
// lexically; writing through links is refused by the extraction itself).
bool isSafeLinkTarget(const std::string& linkPath, const std::string& target)
{
    if (target.empty() || target.front() == '/') {
        return false;
    }
    // Depth below the destination while walking from the link's folder along the target.
    std::vector<std::string_view> folder = components(linkPath);
    if (!folder.empty()) {
        folder.pop_back();
    }
    long depth = static_cast<long>(folder.size());
    for (const std::string_view part : components(target)) {
        depth += part == ".." ? -1 : 1;
        if (depth < 0) {
            return false;
        }
    }
    return true;
}

} // namespace

bool extractArchive(const std::string& archivePath, const std::string& destination)
{
    // Entries are written relative to the destination, so that the checks for links on the way
    // look only at folders of the archive, not at those above the installation.
    const int previous = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (chdir(destination.c_str()) != 0) {
        printError("Failed to open destination folder: %s", std::strerror(errno));
        if (previous >= 0) {
            close(previous);
        }
        return false;
    }
    const bool ok = extractHere(archivePath);
    if (previous >= 0) {
        [[maybe_unused]] const int r = fchdir(previous);
        close(previous);
    }
    return ok;
}

namespace {

bool extractHere(const std::string& archivePath)
{
    std::unique_ptr<archive, ReaderDeleter> reader(archive_read_new());
    archive_read_support_format_all(reader.get());
    archive_read_support_filter_all(reader.get());
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), 64 * 1024) != ARCHIVE_OK) {
        printError("Failed to open ZIP archive: %s", errorOf(reader.get()));
        return false;
    }

    std::unique_ptr<archive, WriterDeleter> writer(archive_write_disk_new());
    archive_write_disk_set_options(writer.get(),
                                   ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                       | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                       | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    archive_write_disk_set_standard_lookup(writer.get());

    long count = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF) {
            break;
        }
        if (r < ARCHIVE_WARN) {
            printError("ZIP extraction failed: %s", errorOf(reader.get()));
            return false;
        }
        const char* rawPath = archive_entry_pathname(entry);
        const std::string path = rawPath ? rawPath : "";
        if (!isSafeEntryPath(path)) {
            printError("ZIP extraction failed: unsafe entry \"%s\"", path.c_str());
            return false;
        }
        if (const char* link = archive_entry_hardlink(entry)) {
            if (!isSafeEntryPath(link)) {
                printError("ZIP extraction failed: unsafe link \"%s\"", path.c_str());
                return false;
            }
        }
        if (archive_entry_filetype(entry) == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target || !isSafeLinkTarget(path, target)) {
                printError("ZIP extraction failed: unsafe link \"%s\"", path.c_str());
                return false;
            }
        }

        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
            printError("ZIP extraction failed: %s", errorOf(writer.get()));
            return false;
        }
        if (!copyData(reader.get(), writer.get())) {
            return false;
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
            printError("ZIP extraction failed: %s", errorOf(writer.get()));
            return false;
        }
        ++count;
    }
    if (archive_write_close(writer.get()) < ARCHIVE_WARN) {
        printError("ZIP extraction failed: %s", errorOf(writer.get()));
        return false;
    }
    printLine("  %ld items extracted", count);
    return true;
}

} // namespace

} // namespace Updater

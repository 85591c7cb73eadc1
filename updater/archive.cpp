#include "archive.h"

#include "console.h"
#include "link_table.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace Updater {
namespace {

// Bounds the work of the link checks, which look at every link again for each new one.
constexpr size_t MaxLinks = 4096;

struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;

const char* errorOf(archive* a)
{
    if (const char* text = archive_error_string(a)) {
        return text;
    }
    const int code = archive_errno(a);
    return code > 0 ? std::strerror(code) : "the archive is damaged or incomplete";
}

// The archive opened for reading. Only ZIP archives with their central directory are read: a file
// cut short lacks it and is refused whole, where a reader that walks the entries would stop early
// and report the entries before the cut as the whole archive.
Reader openZip(const std::string& archivePath)
{
    Reader reader(archive_read_new());
    archive_read_support_format_zip_seekable(reader.get());
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), 64 * 1024) != ARCHIVE_OK) {
        printError("Failed to open ZIP archive: %s", errorOf(reader.get()));
        return nullptr;
    }
    return reader;
}

std::string pathOf(archive_entry* entry)
{
    const char* path = archive_entry_pathname(entry);
    return path ? path : "";
}

// Calls visit with each entry in order while it returns true; false when it does not or a header
// cannot be read (printed after the words of the failure).
template <typename Visit>
bool forEachEntry(archive* reader, const char* failure, Visit&& visit)
{
    for (;;) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(reader, &entry);
        if (r == ARCHIVE_EOF) {
            return true;
        }
        if (r != ARCHIVE_OK) {
            printError("%s: %s", failure, errorOf(reader));
            return false;
        }
        if (!visit(entry)) {
            return false;
        }
    }
}

uint64_t roundUp(uint64_t value, uint64_t unit)
{
    return unit == 0 ? value : (value + unit - 1) / unit * unit;
}

// Copies the entry's data; every result other than ARCHIVE_OK fails, as libarchive reports a
// short write (a full disk) and a wrong size or checksum of the data as warnings.
bool copyData(archive* reader, archive* writer, const char* path, la_int64_t declaredSize)
{
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(reader, &block, &size, &offset);
        if (r == ARCHIVE_EOF) {
            return true;
        }
        if (r != ARCHIVE_OK) {
            printError("ZIP extraction failed: %s", errorOf(reader));
            return false;
        }
        if (offset < 0 || static_cast<uint64_t>(offset) + size > static_cast<uint64_t>(declaredSize)) {
            printError("ZIP extraction failed: \"%s\" is larger than the archive declares", path);
            return false;
        }
        if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK) {
            printError("ZIP extraction failed: %s", errorOf(writer));
            return false;
        }
    }
}

bool extractHere(const std::string& archivePath);

} // namespace

bool checkArchive(const std::string& archivePath, const std::string& installation)
{
    const Reader reader = openZip(archivePath);
    if (!reader) {
        return false;
    }
    struct statvfs disk {};
    if (statvfs(installation.c_str(), &disk) != 0) {
        printError("Failed to read the free disk space: %s", std::strerror(errno));
        return false;
    }
    const uint64_t block = disk.f_frsize;
    uint64_t unpacked = 0;
    // Every entry takes at least a block of the disk besides its data.
    uint64_t needed = 0;
    const bool read = forEachEntry(reader.get(), "Failed to read ZIP archive", [&](archive_entry* entry) {
        const la_int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
        if (size < 0) {
            printError("Failed to read ZIP archive: no size for \"%s\"", pathOf(entry).c_str());
            return false;
        }
        unpacked += static_cast<uint64_t>(size);
        needed += roundUp(static_cast<uint64_t>(size), block) + block;
        return true;
    });
    if (!read) {
        return false;
    }

    struct stat archiveFile {};
    const uint64_t archiveSize = stat(archivePath.c_str(), &archiveFile) == 0 ? static_cast<uint64_t>(archiveFile.st_size) : 0;
    const uint64_t bound = std::min(MaxUnpackedBytes, MaxExpansion * std::max<uint64_t>(archiveSize, 1));
    if (unpacked > bound) {
        printError("Update archive unpacks to %llu bytes, more than the %llu bytes an update may take",
                   static_cast<unsigned long long>(unpacked), static_cast<unsigned long long>(bound));
        return false;
    }
    const uint64_t available = static_cast<uint64_t>(disk.f_bavail) * block;
    if (needed > available) {
        printError("Not enough disk space: the update needs %llu bytes, %llu bytes are free",
                   static_cast<unsigned long long>(needed), static_cast<unsigned long long>(available));
        return false;
    }
    return true;
}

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

// Refuses entries that would reach outside the destination; a refused entry is named.
bool checkEntry(archive_entry* entry, const std::string& path, LinkTable& links)
{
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
    if (archive_entry_filetype(entry) != AE_IFLNK) {
        if (!links.remove(path)) {
            printError("ZIP extraction failed: unsafe entry \"%s\"", path.c_str());
            return false;
        }
        return true;
    }
    const char* target = archive_entry_symlink(entry);
    if (links.size() >= MaxLinks) {
        printError("ZIP extraction failed: more than %zu links", MaxLinks);
        return false;
    }
    if (!target || !links.add(path, target)) {
        printError("ZIP extraction failed: unsafe link \"%s\"", path.c_str());
        return false;
    }
    return true;
}

bool extractHere(const std::string& archivePath)
{
    const Reader reader = openZip(archivePath);
    if (!reader) {
        return false;
    }
    std::unique_ptr<archive, WriterDeleter> writer(archive_write_disk_new());
    archive_write_disk_set_options(writer.get(),
                                   ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                       | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                       | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    archive_write_disk_set_standard_lookup(writer.get());

    LinkTable links;
    long count = 0;
    const bool extracted = forEachEntry(reader.get(), "ZIP extraction failed", [&](archive_entry* entry) {
        const std::string path = pathOf(entry);
        if (!checkEntry(entry, path, links)) {
            return false;
        }
        const la_int64_t declaredSize = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            printError("ZIP extraction failed: %s", errorOf(writer.get()));
            return false;
        }
        if (!copyData(reader.get(), writer.get(), path.c_str(), declaredSize)) {
            return false;
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            printError("ZIP extraction failed: %s", errorOf(writer.get()));
            return false;
        }
        ++count;
        return true;
    });
    if (!extracted) {
        return false;
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        printError("ZIP extraction failed: %s", errorOf(writer.get()));
        return false;
    }
    printLine("  %ld items extracted", count);
    return true;
}

} // namespace

} // namespace Updater

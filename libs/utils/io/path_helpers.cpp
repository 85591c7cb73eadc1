/*
 * Works on paths in two ways: lexically, on the text alone, and by asking the file system. The
 * lexical functions first turn backslashes into slashes through withSlashes, and makeRelativePath
 * builds on normalizePath so that it compares elements already free of "." and resolvable "..".
 * The queries use error codes for their status checks, so a missing file is an ordinary result
 * there.
 */
#include "utils/io/path_helpers.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <vector>

namespace fs = boost::filesystem;

namespace utils {

namespace {

fs::path withSlashes(const fs::path& path)
{
    std::string text = path.string();
    std::replace(text.begin(), text.end(), '\\', '/');
    return fs::path(text);
}

bool isRootElement(const fs::path& element, const fs::path& whole)
{
    return element == whole.root_name() || element == whole.root_directory();
}

} // namespace

fs::path makeAbsolutePath(const fs::path& path, const fs::path& base)
{
    const fs::path p = withSlashes(path);
    return p.is_absolute() ? p : withSlashes(base) / p;
}

// Keeps the elements as a stack whose first rootCount entries are the root, which ".." can never
// pop. "/a/../../b" becomes "/b", while "a/../../b" becomes "../b"; "a/.." leaves an empty path.
fs::path normalizePath(const fs::path& path)
{
    const fs::path p = withSlashes(path);
    std::vector<fs::path> elements;
    size_t rootCount = 0;
    for (auto it = p.begin(); it != p.end(); ++it) {
        const fs::path& element = *it;
        if (elements.size() == rootCount && rootCount < 2 && isRootElement(element, p)) {
            elements.push_back(element);
            ++rootCount;
        } else if (element == ".") {
            continue;
        } else if (element == "..") {
            // A ".." already kept must not be cancelled by the next one, or "../.." would collapse
            // to nothing.
            if (elements.size() > rootCount && elements.back() != "..") {
                elements.pop_back();
            } else if (!p.has_root_directory()) {
                // "/.." is the root itself; only a relative path keeps leading "..".
                elements.push_back(element);
            }
        } else {
            elements.push_back(element);
        }
    }
    fs::path result;
    for (const fs::path& element : elements) {
        result /= element;
    }
    return result;
}

boost::optional<fs::path> makeRelativePath(const fs::path& base, const fs::path& path)
{
    const fs::path b = normalizePath(base);
    const fs::path p = normalizePath(path);
    if (!b.is_absolute() || !p.is_absolute()) {
        return boost::none;
    }
    if (!boost::algorithm::iequals(b.root_name().string(), p.root_name().string())) {
        return boost::none;
    }
    auto bi = b.begin();
    auto pi = p.begin();
    // Root names are equal only up to case here, so they are stepped over before the exact
    // comparison below, which would otherwise stop at "C:" against "c:".
    if (b.has_root_name()) {
        ++bi;
        ++pi;
    }
    while (bi != b.end() && pi != p.end() && *bi == *pi) {
        ++bi;
        ++pi;
    }
    fs::path result;
    // Climbs out of what is left of base, then descends into what is left of the path: from
    // "/p/scenes" to "/p/textures/a.png" gives "../textures/a.png".
    for (; bi != b.end(); ++bi) {
        result /= "..";
    }
    for (; pi != p.end(); ++pi) {
        result /= *pi;
    }
    return result;
}

boost::optional<fs::path> canonicalPath(const fs::path& path, const fs::path& base)
{
    const fs::path absolute = makeAbsolutePath(path, base);
    boost::system::error_code ec;
    const fs::file_status status = fs::status(absolute, ec);
    if (ec || !fs::exists(status)) {
        return boost::none;
    }
    fs::path result = fs::canonical(absolute, ec);
    // The file may vanish between the two calls, so this error also means none.
    if (ec) {
        return boost::none;
    }
    return result;
}

// The status is that of a link's target, so a link to a folder counts as a folder.
bool isDirectory(const fs::path& path)
{
    boost::system::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && fs::is_directory(status);
}

bool isRegularFile(const fs::path& path)
{
    boost::system::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && fs::is_regular_file(status);
}

bool existsWithExactCase(const fs::path& path)
{
    boost::system::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
        return false;
    }
    const fs::path canonical = fs::canonical(path);
    const fs::path parent = path.parent_path();
    // On a file system that ignores case, the status check also succeeds for another spelling, so
    // the names are compared with those the folder lists.
    for (const fs::directory_entry& entry : fs::directory_iterator(parent.empty() ? fs::path(".") : parent)) {
        if (parent / entry.path().filename() == canonical) {
            return true;
        }
    }
    return false;
}

} // namespace utils

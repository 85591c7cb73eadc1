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
    if (b.has_root_name()) {
        ++bi;
        ++pi;
    }
    while (bi != b.end() && pi != p.end() && *bi == *pi) {
        ++bi;
        ++pi;
    }
    fs::path result;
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
    if (ec) {
        return boost::none;
    }
    return result;
}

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
    for (const fs::directory_entry& entry : fs::directory_iterator(parent.empty() ? fs::path(".") : parent)) {
        if (parent / entry.path().filename() == canonical) {
            return true;
        }
    }
    return false;
}

namespace {

// The path with every link resolved as far as it exists, the rest appended as written (".."
// resolved lexically); none on an error or at a link that leads nowhere, since whatever writes
// through it writes where it points.
boost::optional<fs::path> resolveExisting(const fs::path& path)
{
    boost::system::error_code ec;
    fs::path head = fs::absolute(path, fs::current_path(ec));
    if (ec) {
        return boost::none;
    }
    std::vector<fs::path> tail;
    while (!head.empty() && head != head.root_path()) {
        // A missing file is reported as an error as well as by its status.
        const fs::file_status own = fs::symlink_status(head, ec);
        if (ec && own.type() != fs::file_not_found) {
            return boost::none;
        }
        if (fs::exists(own)) {
            if (fs::is_symlink(own) && !fs::exists(fs::status(head, ec))) {
                return boost::none;
            }
            break;
        }
        // A trailing separator reads as a last element ".".
        if (head.filename() != ".") {
            tail.push_back(head.filename());
        }
        head = head.parent_path();
    }
    fs::path result = fs::canonical(head.empty() ? fs::path("/") : head, ec);
    if (ec) {
        return boost::none;
    }
    for (auto it = tail.rbegin(); it != tail.rend(); ++it) {
        result /= *it;
    }
    return result.lexically_normal();
}

} // namespace

bool isInsideFolder(const fs::path& path, const fs::path& folder)
{
    const boost::optional<fs::path> root = resolveExisting(folder);
    const boost::optional<fs::path> resolved = resolveExisting(path);
    if (!root || !resolved) {
        return false;
    }
    const auto [inRoot, inResolved] = std::mismatch(root->begin(), root->end(), resolved->begin(), resolved->end());
    return inRoot == root->end() && inResolved != resolved->end();
}

} // namespace utils

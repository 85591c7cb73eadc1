/*
 * Decides from path text alone, without touching the disk, whether symbolic links stay inside the
 * destination. Each change to the table is made first, then every recorded link is walked again,
 * and the old table is put back if one of them leaves.
 */
#include "link_table.h"

#include <deque>
#include <string_view>
#include <vector>

namespace Updater {
namespace {

// As the system does, a walk that follows more links than this is refused.
constexpr int MaxLinkExpansions = 40;

// The parts of a relative path without empty ones and ".".
std::vector<std::string> components(std::string_view path)
{
    // "a//./b/" gives a and b; ".." is kept for the caller to judge.
    std::vector<std::string> parts;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        path.remove_prefix(slash + 1);
    }
    return parts;
}

// Builds the table's key, so that "./a//b" and "a/b" name the same link.
std::string joined(const std::vector<std::string>& parts)
{
    std::string path;
    for (const std::string& part : parts) {
        if (!path.empty()) {
            path += '/';
        }
        path += part;
    }
    return path;
}

bool isRelative(const std::string& path)
{
    return !path.empty() && path.front() != '/';
}

} // namespace

bool isSafeEntryPath(const std::string& path)
{
    if (!isRelative(path)) {
        return false;
    }
    // Refuses ".." anywhere, even in "a/../b", which would end up inside.
    for (const std::string& part : components(path)) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

// All links are checked, as a new one can redirect an old one. With p -> "d/.." recorded, adding d
// -> "." is refused: p now follows d to the destination itself, and its ".." then leaves it.
template <typename Change>
bool LinkTable::changeIfAllStayInside(Change&& change)
{
    std::map<std::string, std::string> previous = links_;
    change();
    for (const auto& [link, target] : links_) {
        if (!staysInside(link, target)) {
            links_ = std::move(previous);
            return false;
        }
    }
    return true;
}

bool LinkTable::add(const std::string& path, const std::string& target)
{
    return changeIfAllStayInside([&] { links_[joined(components(path))] = target; });
}

bool LinkTable::remove(const std::string& path)
{
    const std::string key = joined(components(path));
    if (!links_.count(key)) {
        return true;
    }
    // A link that went through this one now walks the entry that replaces it.
    return changeIfAllStayInside([&] { links_.erase(key); });
}

// Walks the target part by part, with folder as the current place below the destination. For a
// link a/l, folder starts as [a]: "../b" ends at [b] and passes, while "../../b" meets its second
// ".." with folder empty and fails.
bool LinkTable::staysInside(const std::string& path, const std::string& target) const
{
    if (!isRelative(target)) {
        return false;
    }
    std::vector<std::string> folder = components(path);
    if (!folder.empty()) {
        folder.pop_back();
    }
    const std::vector<std::string> parts = components(target);
    std::deque<std::string> pending(parts.begin(), parts.end());
    int expansions = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == "..") {
            if (folder.empty()) {
                return false;
            }
            folder.pop_back();
            continue;
        }
        folder.push_back(part);
        const auto link = links_.find(joined(folder));
        // A part that is no recorded link counts as a plain name, whether or not it exists.
        if (link == links_.end()) {
            continue;
        }
        // The link is followed from its own folder.
        if (++expansions > MaxLinkExpansions || !isRelative(link->second)) {
            return false;
        }
        folder.pop_back();
        const std::vector<std::string> next = components(link->second);
        // The link's parts go ahead of those still pending, so the rest of the path continues from
        // where the link leads. Links that point at each other keep refilling the queue until the
        // expansion limit refuses them.
        pending.insert(pending.begin(), next.begin(), next.end());
    }
    return true;
}

} // namespace Updater

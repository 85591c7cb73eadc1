#include "gpu33/v1.0/runtime/renderer/source/glsl_unused_functions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace GPU33 {

namespace {

// Names whose definitions always stay: the entry point, and the control words whose blocks
// ("else if (x) {") read like definitions.
constexpr std::array<std::string_view, 4> KeptNames = {"main", "if", "while", "switch"};

bool isWord(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The white space of the candidate pattern: blank, tab, line feed, vertical tab, form feed,
// carriage return.
bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The white space taken after a definition's body.
bool isTrailingSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

struct Definition {
    size_t name; // index into the list of distinct names
    size_t start;
    size_t length;
};

// Where a definition matched at a word start ends its header (just after the "{"), or 0, and its
// name. The shape: word, white space, name, white space, "(", word characters, white space and
// commas, ")", white space, "{".
size_t matchHeader(const std::string& text, size_t pos, std::string_view& name)
{
    const size_t n = text.size();
    size_t i = pos;
    while (i < n && isWord(text[i])) {
        ++i;
    }
    const size_t gap = i;
    while (i < n && isSpace(text[i])) {
        ++i;
    }
    if (i == gap) {
        return 0;
    }
    const size_t nameStart = i;
    while (i < n && isWord(text[i])) {
        ++i;
    }
    if (i == nameStart) {
        return 0;
    }
    name = std::string_view(text).substr(nameStart, i - nameStart);
    while (i < n && isSpace(text[i])) {
        ++i;
    }
    if (i == n || text[i] != '(') {
        return 0;
    }
    ++i;
    while (i < n && (isWord(text[i]) || isSpace(text[i]) || text[i] == ',')) {
        ++i;
    }
    if (i == n || text[i] != ')') {
        return 0;
    }
    ++i;
    while (i < n && isSpace(text[i])) {
        ++i;
    }
    if (i == n || text[i] != '{') {
        return 0;
    }
    return i + 1;
}

// Finds every occurrence of a set of names in one pass over a text (Aho-Corasick over the word
// characters; the names hold nothing else, so any other character starts afresh).
class NameMatcher {
public:
    explicit NameMatcher(const std::vector<std::string>& names)
        : nodes_(1)
    {
        for (size_t id = 0; id < names.size(); ++id) {
            int32_t node = 0;
            for (const char c : names[id]) {
                const uint64_t key = edgeKey(node, c);
                auto found = edges_.find(key);
                if (found == edges_.end()) {
                    found = edges_.emplace(key, static_cast<int32_t>(nodes_.size())).first;
                    nodes_.push_back({});
                    nodes_.back().depth = nodes_[node].depth + 1;
                }
                node = found->second;
            }
            nodes_[node].name = static_cast<int32_t>(id);
        }
        linkFailures();
    }

    // For each name, one past the start of its last occurrence in the text (0 when it has none).
    std::vector<size_t> lastOccurrences(const std::string& text, size_t nameCount) const
    {
        std::vector<size_t> last(nameCount, 0);
        int32_t node = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (!isWord(c)) {
                node = 0;
                continue;
            }
            node = step(node, c);
            for (int32_t out = nodes_[node].name >= 0 ? node : nodes_[node].output; out > 0; out = nodes_[out].output) {
                const Node& match = nodes_[out];
                last[static_cast<size_t>(match.name)] = i + 2 - static_cast<size_t>(match.depth);
            }
        }
        return last;
    }

private:
    struct Node {
        int32_t failure = 0;
        int32_t output = 0; // nearest node on the failure chain that ends a name, 0 for none
        int32_t name = -1;
        int32_t depth = 0;
    };

    static uint64_t edgeKey(int32_t node, char c)
    {
        return (static_cast<uint64_t>(node) << 8) | static_cast<unsigned char>(c);
    }

    int32_t child(int32_t node, char c) const
    {
        const auto found = edges_.find(edgeKey(node, c));
        return found == edges_.end() ? -1 : found->second;
    }

    int32_t step(int32_t node, char c) const
    {
        for (;;) {
            const int32_t next = child(node, c);
            if (next >= 0) {
                return next;
            }
            if (node == 0) {
                return 0;
            }
            node = nodes_[node].failure;
        }
    }

    void linkFailures()
    {
        // Breadth first: a node's failure link is known before its children's.
        std::vector<std::vector<std::pair<char, int32_t>>> children(nodes_.size());
        for (const auto& [key, node] : edges_) {
            children[key >> 8].emplace_back(static_cast<char>(key & 0xFF), node);
        }
        std::vector<int32_t> queue{0};
        for (size_t head = 0; head < queue.size(); ++head) {
            const int32_t parent = queue[head];
            for (const auto& [c, node] : children[parent]) {
                if (parent != 0) {
                    const int32_t failure = step(nodes_[parent].failure, c);
                    nodes_[node].failure = failure;
                    nodes_[node].output = nodes_[failure].name >= 0 ? failure : nodes_[failure].output;
                }
                queue.push_back(node);
            }
        }
    }

    std::vector<Node> nodes_;
    std::unordered_map<uint64_t, int32_t> edges_;
};

// Every candidate definition, in text order; names collects their distinct names.
std::vector<Definition> findDefinitions(const std::string& text, std::vector<std::string>& names)
{
    std::unordered_map<std::string_view, size_t> nameIds;
    std::vector<Definition> definitions;
    const size_t n = text.size();
    size_t pos = 0;
    while (pos < n) {
        if (!isWord(text[pos]) || (pos > 0 && isWord(text[pos - 1]))) {
            ++pos;
            continue;
        }
        std::string_view name;
        const size_t headerEnd = matchHeader(text, pos, name);
        if (headerEnd == 0) {
            while (pos < n && isWord(text[pos])) {
                ++pos;
            }
            continue;
        }
        if (std::find(KeptNames.begin(), KeptNames.end(), name) == KeptNames.end()) {
            size_t end = headerEnd;
            for (int depth = 1; end < n && depth > 0; ++end) {
                depth += text[end] == '{' ? 1 : text[end] == '}' ? -1 : 0;
            }
            while (end < n && isTrailingSpace(text[end])) {
                ++end;
            }
            const auto [id, added] = nameIds.emplace(name, names.size());
            if (added) {
                names.emplace_back(name);
            }
            definitions.push_back({id->second, pos, end - pos});
        }
        pos = headerEnd;
    }
    return definitions;
}

} // namespace

std::string removeUnusedGlslFunctions(std::string text)
{
    std::vector<std::string> names;
    std::vector<Definition> definitions = findDefinitions(text, names);
    if (definitions.empty()) {
        return text;
    }
    const NameMatcher matcher(names);
    for (;;) {
        // A definition goes when its name does not start anywhere after it. Removing a definition
        // changes nothing after it, so one pass decides over the text as the pass found it.
        const std::vector<size_t> last = matcher.lastOccurrences(text, names.size());
        std::vector<bool> removed(definitions.size(), false);
        bool any = false;
        for (size_t k = 0; k < definitions.size(); ++k) {
            const Definition& d = definitions[k];
            if (last[d.name] < d.start + d.length + 1) {
                removed[k] = true;
                any = true;
            }
        }
        if (!any) {
            return text;
        }

        // Cut the removed ranges. Candidates inside a removed range go with it, and every kept
        // definition around a removed one shrinks by it.
        std::string kept;
        kept.reserve(text.size());
        std::vector<Definition> next;
        std::vector<std::pair<size_t, size_t>> enclosing; // kept definitions around the position: index in next, old end
        size_t copied = 0; // the text before this is handled
        size_t shift = 0;  // characters cut so far
        for (size_t k = 0; k < definitions.size(); ++k) {
            const Definition& d = definitions[k];
            if (d.start < copied) {
                continue;
            }
            while (!enclosing.empty() && enclosing.back().second <= d.start) {
                enclosing.pop_back();
            }
            const size_t end = std::min(text.size(), d.start + d.length);
            if (!removed[k]) {
                enclosing.emplace_back(next.size(), end);
                next.push_back({d.name, d.start - shift, d.length});
                continue;
            }
            kept.append(text, copied, d.start - copied);
            for (const auto& [index, oldEnd] : enclosing) {
                next[index].length -= std::min(end, oldEnd) - d.start;
            }
            shift += end - d.start;
            copied = end;
        }
        kept.append(text, copied, std::string::npos);
        text = std::move(kept);
        definitions = std::move(next);
        if (definitions.empty()) {
            return text;
        }
    }
}

} // namespace GPU33

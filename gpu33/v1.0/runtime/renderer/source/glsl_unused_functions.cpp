#include "gpu33/v1.0/runtime/renderer/source/glsl_unused_functions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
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
// characters; the names hold nothing else, so any other character starts afresh). Nodes are
// numbered breadth first and keep their children side by side, sorted by character; the root's
// children are a table.
class NameMatcher {
public:
    explicit NameMatcher(const std::vector<std::string>& names)
    {
        // A trie of the names, in insertion order.
        std::vector<std::vector<std::pair<char, int32_t>>> children(1);
        std::vector<int32_t> nameAt(1, -1);
        for (size_t id = 0; id < names.size(); ++id) {
            int32_t node = 0;
            for (const char c : names[id]) {
                auto& list = children[static_cast<size_t>(node)];
                const auto found = std::find_if(list.begin(), list.end(), [c](const auto& e) { return e.first == c; });
                if (found != list.end()) {
                    node = found->second;
                    continue;
                }
                const auto next = static_cast<int32_t>(children.size());
                list.emplace_back(c, next);
                children.emplace_back();
                nameAt.push_back(-1);
                node = next;
            }
            nameAt[static_cast<size_t>(node)] = static_cast<int32_t>(id);
        }

        // Breadth-first numbering, children sorted.
        std::vector<int32_t> order{0};
        std::vector<int32_t> number(children.size(), 0);
        for (size_t head = 0; head < order.size(); ++head) {
            auto& list = children[static_cast<size_t>(order[head])];
            std::sort(list.begin(), list.end());
            for (const auto& [c, child] : list) {
                number[static_cast<size_t>(child)] = static_cast<int32_t>(order.size());
                order.push_back(child);
            }
        }
        nodes_.resize(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            Node& node = nodes_[i];
            const auto& list = children[static_cast<size_t>(order[i])];
            node.name = nameAt[static_cast<size_t>(order[i])];
            node.firstChild = static_cast<uint32_t>(childChars_.size());
            node.childCount = static_cast<uint32_t>(list.size());
            for (const auto& [c, child] : list) {
                const int32_t renumbered = number[static_cast<size_t>(child)];
                childChars_.push_back(c);
                childNodes_.push_back(renumbered);
                nodes_[static_cast<size_t>(renumbered)].depth = node.depth + 1;
            }
        }
        rootChildren_.fill(-1);
        for (uint32_t k = 0; k < nodes_[0].childCount; ++k) {
            rootChildren_[static_cast<unsigned char>(childChars_[k])] = childNodes_[k];
        }

        // Failure links, parents before children.
        for (size_t i = 0; i < nodes_.size(); ++i) {
            const Node& parent = nodes_[i];
            for (uint32_t k = parent.firstChild; k < parent.firstChild + parent.childCount; ++k) {
                Node& node = nodes_[static_cast<size_t>(childNodes_[k])];
                if (i != 0) {
                    node.failure = step(parent.failure, childChars_[k]);
                    const Node& failure = nodes_[static_cast<size_t>(node.failure)];
                    node.output = failure.name >= 0 ? node.failure : failure.output;
                }
            }
        }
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
            const Node& at = nodes_[static_cast<size_t>(node)];
            for (int32_t out = at.name >= 0 ? node : at.output; out > 0; out = nodes_[static_cast<size_t>(out)].output) {
                const Node& match = nodes_[static_cast<size_t>(out)];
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
        uint32_t firstChild = 0;
        uint32_t childCount = 0;
    };

    int32_t child(int32_t node, char c) const
    {
        if (node == 0) {
            return rootChildren_[static_cast<unsigned char>(c)];
        }
        const Node& n = nodes_[static_cast<size_t>(node)];
        for (uint32_t k = n.firstChild; k < n.firstChild + n.childCount; ++k) {
            if (childChars_[k] == c) {
                return childNodes_[k];
            }
        }
        return -1;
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
            node = nodes_[static_cast<size_t>(node)].failure;
        }
    }

    std::vector<Node> nodes_;
    std::vector<char> childChars_;
    std::vector<int32_t> childNodes_;
    std::array<int32_t, 256> rootChildren_{};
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

#include "source_scan.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace SourceScan {

namespace {

constexpr const char* ScannedFolders[] = {"libs", "runtime", "editor", "updater", "gpu33"};
// Folders allowed wherever they sit: they test, measure or fuzz the code with files of their own.
constexpr std::string_view TestFolderNames[] = {"tests", "testing", "benchmarks", "fuzz"};

bool isAllowed(const fs::path& relative, const std::vector<Allowed>& allowed)
{
    for (const fs::path& part : relative.parent_path()) {
        if (std::find(std::begin(TestFolderNames), std::end(TestFolderNames), part.string())
            != std::end(TestFolderNames)) {
            return true;
        }
    }
    const std::string path = relative.generic_string();
    return std::any_of(allowed.begin(), allowed.end(), [&path](const Allowed& place) {
        return place.path.ends_with('/') ? path.starts_with(place.path) : path == place.path;
    });
}

} // namespace

int lineAt(std::string_view code, size_t offset)
{
    return 1 + static_cast<int>(std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

std::string lineText(std::string_view text, int line)
{
    size_t start = 0;
    for (int k = 1; k < line; ++k) {
        start = text.find('\n', start);
        if (start == std::string_view::npos) {
            return {};
        }
        ++start;
    }
    const size_t end = text.find('\n', start);
    return trimmed(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

namespace {

// Whether a preprocessor line defines a macro.
bool isDefinition(const std::string& line)
{
    return trimmed(std::string_view(line).substr(1)).starts_with("define");
}

bool isIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The code with its preprocessor lines, and the lines that continue them, blanked; lines kept.
std::string withoutPreprocessor(const std::string& code)
{
    std::string out = code;
    bool directive = false;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) {
            end = out.size();
        }
        const std::string_view line(out.data() + start, end - start);
        const bool opens = trimmed(line).starts_with('#');
        if (directive || opens) {
            directive = !line.empty() && trimmed(line).ends_with('\\');
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(start), out.begin() + static_cast<std::ptrdiff_t>(end), ' ');
        }
        start = end + 1;
    }
    return out;
}

// The bracket that closes the one at open, counting only brackets of its kind; npos when none does.
size_t closingOf(const std::string& text, size_t open, size_t end)
{
    const char opener = text[open];
    const char closer = opener == '(' ? ')' : opener == '[' ? ']' : opener == '<' ? '>' : '}';
    int depth = 0;
    for (size_t i = open; i < end; ++i) {
        if (text[i] == opener) {
            ++depth;
        } else if (text[i] == closer && --depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}

// The qualified name that ends just before position at ("Ple::Tree::refresh", "~Tree",
// "operator=="); empty when no name does.
std::string nameBefore(const std::string& head, size_t at)
{
    size_t end = at;
    while (end > 0 && std::isspace(static_cast<unsigned char>(head[end - 1]))) {
        --end;
    }
    size_t begin = end;
    while (begin > 0 && (isIdentifierChar(head[begin - 1]) || head[begin - 1] == ':' || head[begin - 1] == '~')) {
        --begin;
    }
    std::string name = head.substr(begin, end - begin);
    if (name.empty()) {
        // An operator: its symbol follows the word.
        const size_t word = head.rfind("operator", end);
        if (word != std::string::npos && word < end) {
            size_t first = word;
            while (first > 0 && (isIdentifierChar(head[first - 1]) || head[first - 1] == ':')) {
                --first;
            }
            return trimmed(std::string_view(head).substr(first, end - first));
        }
    }
    return name.empty() || std::isdigit(static_cast<unsigned char>(name.front())) ? std::string() : name;
}

// Whether what follows a function's parameter list is the rest of a definition's head: its
// qualifiers, a trailing return type, a constructor's initializers.
bool isFunctionTail(const std::string& tail)
{
    static const std::regex qualifiers(
        R"(^(\s*(const|volatile|noexcept(\s*\([^)]*\))?|override|final|mutable|try|&&?|Q_DECL_\w+))*\s*(->[\s\S]*)?$)");
    const std::string rest = trimmed(tail);
    return (rest.starts_with(':') && !rest.starts_with("::")) || std::regex_match(rest, qualifiers);
}

enum class Block { Namespace, Class, Transparent, Function, MemberInitializer, Other };

// What the '{' that ends a declaration's head opens; name gets the namespace's, class's or
// function's name.
Block blockOf(std::string head, std::string& name)
{
    // Access labels and templates lead the next declaration.
    static const std::regex labels(R"(^(\s*((public|protected|private)(\s+(Q_SLOTS|Q_SIGNALS))?|Q_SLOTS|Q_SIGNALS)\s*:(?!:))+)");
    head = trimmed(std::regex_replace(head, labels, ""));
    while (head.starts_with("template")) {
        const size_t open = head.find('<');
        const size_t close = open == std::string::npos ? open : closingOf(head, open, head.size());
        if (close == std::string::npos) {
            break;
        }
        head = trimmed(std::string_view(head).substr(close + 1));
    }
    static const std::regex scope(R"(^(inline\s+)?namespace\b\s*([\w:]*))");
    static const std::regex type(R"(^(typedef\s+)?(class|struct|union)\b([^(]*)$)");
    std::smatch match;
    if (std::regex_search(head, match, scope)) {
        name = match[2].str();
        return Block::Namespace;
    }
    if (head == "extern \"S\"") {
        return Block::Transparent;
    }
    if (head.starts_with("enum")) {
        return Block::Other;
    }
    if (std::regex_match(head, match, type)) {
        // The last name before the base classes: export macros and "final" stand before it.
        std::string declared = match[3].str();
        declared = declared.substr(0, declared.find(':') == std::string::npos ? declared.size() : declared.find(':'));
        static const std::regex words(R"(\w+)");
        for (auto it = std::sregex_iterator(declared.begin(), declared.end(), words); it != std::sregex_iterator(); ++it) {
            if (it->str() != "final") {
                name = it->str();
            }
        }
        return Block::Class;
    }
    for (size_t open = head.find('('); open != std::string::npos; open = head.find('(', open + 1)) {
        const size_t close = closingOf(head, open, head.size());
        if (close == std::string::npos) {
            return Block::Other;
        }
        const std::string declared = nameBefore(head, open);
        if (!declared.empty() && isFunctionTail(head.substr(close + 1))) {
            name = declared;
            // A member's braced initializer inside a constructor's initializers: the body follows it.
            const std::string tail = trimmed(std::string_view(head).substr(close + 1));
            const char last = head.empty() ? ' ' : head.back();
            const bool initializers = tail.starts_with(':') && !tail.starts_with("::");
            if (initializers && (isIdentifierChar(last) || last == '>')) {
                return Block::MemberInitializer;
            }
            return Block::Function;
        }
        open = close;
    }
    return Block::Other;
}

// Where a declaration's head begins: its first character that is no blank, after any access label.
size_t firstOf(const std::string& text, size_t head, size_t end)
{
    static const std::regex label(R"(^\s*((public|protected|private)(\s+(Q_SLOTS|Q_SIGNALS))?|Q_SLOTS|Q_SIGNALS)\s*:(?!:))");
    std::smatch match;
    const std::string part = text.substr(head, end - head);
    size_t at = std::regex_search(part, match, label) ? head + static_cast<size_t>(match.length(0)) : head;
    while (at < end && std::isspace(static_cast<unsigned char>(text[at]))) {
        ++at;
    }
    return at;
}

void collectFunctions(const std::string& text, size_t begin, size_t end, const std::string& prefix,
                      std::vector<FunctionSpan>& functions)
{
    size_t head = begin;
    for (size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c == '(' || c == '[') {
            // Braces inside brackets (a lambda in an argument) are the argument's.
            const size_t close = closingOf(text, i, end);
            i = close == std::string::npos ? end : close;
        } else if (c == ';') {
            // A function's declaration: its name stands for its lines as well.
            std::string name;
            if (blockOf(text.substr(head, i - head), name) == Block::Function) {
                functions.push_back({prefix + name, lineAt(text, firstOf(text, head, i)), lineAt(text, i)});
            }
            head = i + 1;
        } else if (c == '}') {
            head = i + 1;
        } else if (c == '{') {
            const size_t close = closingOf(text, i, end);
            const size_t last = close == std::string::npos ? end : close;
            std::string name;
            const Block block = blockOf(text.substr(head, i - head), name);
            const std::string inner = name.empty() ? prefix : prefix + name + "::";
            switch (block) {
            case Block::Class:
                functions.push_back({prefix + name, lineAt(text, firstOf(text, head, i)), lineAt(text, last)});
                collectFunctions(text, i + 1, last, inner, functions);
                break;
            case Block::Namespace:
            case Block::Transparent:
                collectFunctions(text, i + 1, last, inner, functions);
                break;
            case Block::Function:
                functions.push_back({prefix + name, lineAt(text, firstOf(text, head, i)), lineAt(text, last)});
                break;
            case Block::MemberInitializer:
            case Block::Other:
                break;
            }
            i = last;
            if (block != Block::MemberInitializer) {
                head = last + 1;
            }
        }
    }
}

} // namespace

std::string codeOf(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    const auto keepNewlines = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < text.size(); ++k) {
            if (text[k] == '\n') {
                out += '\n';
            }
        }
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            const size_t end = text.find('\n', i);
            i = end == std::string_view::npos ? text.size() : end;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            const size_t stop = end == std::string_view::npos ? text.size() : end + 2;
            keepNewlines(i, stop);
            out += ' ';
            i = stop;
        } else if (c == 'R' && i + 1 < text.size() && text[i + 1] == '"'
                   && (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))) {
            // A raw string: R"delim( ... )delim"
            const size_t open = text.find('(', i + 2);
            if (open == std::string_view::npos) {
                out += c;
                ++i;
                continue;
            }
            const std::string closing = ")" + std::string(text.substr(i + 2, open - i - 2)) + "\"";
            const size_t end = text.find(closing, open + 1);
            const size_t stop = end == std::string_view::npos ? text.size() : end + closing.size();
            const bool resource = text.substr(open + 1, 2) == ":/";
            out += resource ? "\"R\"" : "\"S\"";
            keepNewlines(i, stop);
            i = stop;
        } else if (c == '"' || c == '\'') {
            size_t k = i + 1;
            while (k < text.size() && text[k] != c && text[k] != '\n') {
                k += text[k] == '\\' ? 2 : 1;
            }
            if (c == '"') {
                const bool resource = text.substr(i + 1, 2) == ":/";
                out += resource ? "\"R\"" : "\"S\"";
            } else {
                out += "' '";
            }
            i = std::min(k + 1, text.size());
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::vector<std::string> argumentsAt(const std::string& code, size_t open)
{
    std::vector<std::string> args;
    std::string current;
    int depth = 0;
    for (size_t i = open; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '(' || c == '[' || c == '{') {
            if (depth++ > 0) {
                current += c;
            }
        } else if (c == ')' || c == ']' || c == '}') {
            if (--depth == 0) {
                if (!current.empty() || !args.empty()) {
                    args.push_back(current);
                }
                return args;
            }
            current += c;
        } else if (c == ',' && depth == 1) {
            args.push_back(current);
            current.clear();
        } else if (depth > 0) {
            current += c;
        }
    }
    return {};
}

std::string trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

bool namesAFile(const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > 2) {
        return false;
    }
    const std::string first = trimmed(args[0]);
    if (first.empty() || first.find("\"R\"") != std::string::npos) {
        return false;
    }
    if (first.find("\"S\"") != std::string::npos) {
        return true;
    }
    if (!isCall(args)) {
        return false;
    }
    static const std::regex pathLike(
        R"(QString|fromStdString|fromUtf8|fromLocal8Bit|filePath|absolute|[Pp]ath|[Ff]ile|[Nn]ame)");
    return std::regex_search(first, pathLike);
}

bool isCall(const std::vector<std::string>& args)
{
    // A parameter of a function's declaration ("const char* name"), not an argument.
    static const std::regex parameter(R"(^(const\s+)?[\w:<>]+(\s*[*&]+\s*|\s+)\w+(\s*=.*)?$)");
    return args.empty() || !std::regex_match(trimmed(args[0]), parameter);
}

std::vector<Finding> findIn(const fs::path& file, std::string_view text, const std::vector<Pattern>& patterns,
                            const std::vector<std::string_view>& words)
{
    // Most sources name none of the words: they are not parsed.
    if (std::none_of(words.begin(), words.end(),
                     [&](std::string_view word) { return text.find(word) != std::string_view::npos; })) {
        return {};
    }
    const std::string code = codeOf(text);
    std::vector<Finding> findings;
    std::vector<int> lines;
    for (const Pattern& pattern : patterns) {
        for (auto it = std::sregex_iterator(code.begin(), code.end(), pattern.regex); it != std::sregex_iterator();
             ++it) {
            const size_t at = static_cast<size_t>(it->position(0));
            const int line = lineAt(code, at);
            // Preprocessor lines (includes) and forward declarations act on nothing; a macro's
            // definition does what its uses do.
            const std::string codeLine = lineText(code, line);
            if ((codeLine.starts_with('#') && !isDefinition(codeLine)) || codeLine.starts_with("class ")) {
                continue;
            }
            // The arguments of the call the match ends with ("grab().save(" saves), else of its first.
            const size_t end = at + static_cast<size_t>(it->length(0));
            const size_t open = end > at && code[end - 1] == '(' ? end - 1 : code.find('(', at);
            if (pattern.arguments && !pattern.arguments(argumentsAt(code, open))) {
                continue;
            }
            if (std::find(lines.begin(), lines.end(), line) != lines.end()) {
                continue;
            }
            lines.push_back(line);
            std::string what = pattern.what;
            if (const size_t group = what.find("%1"); group != std::string::npos) {
                what.replace(group, 2, it->str(1));
            }
            findings.push_back({file, line, what, lineText(text, line)});
        }
    }
    std::sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return findings;
}

std::vector<FunctionSpan> functionsIn(const std::string& code)
{
    const std::string text = withoutPreprocessor(code);
    std::vector<FunctionSpan> functions;
    collectFunctions(text, 0, text.size(), std::string(), functions);
    return functions;
}

bool namesFunction(std::string_view qualified, std::string_view name)
{
    if (name.ends_with("::")) {
        // Inside the scope: at the start, or after another scope's "::".
        const size_t at = qualified.find(name);
        return at != std::string_view::npos && (at == 0 || qualified.substr(at - 2, 2) == "::");
    }
    return qualified == name
           || (qualified.size() > name.size() + 2 && qualified.ends_with(name)
               && qualified.substr(qualified.size() - name.size() - 2, 2) == "::");
}

namespace {

// Every source under the tree's folders that keep passes, relative to the root and sorted.
std::vector<fs::path> sourcesWhere(const fs::path& root, const std::function<bool(const fs::path&)>& keep)
{
    std::vector<fs::path> files;
    for (const char* folder : ScannedFolders) {
        std::error_code error;
        if (!fs::is_directory(root / folder, error)) {
            continue;
        }
        for (auto it = fs::recursive_directory_iterator(root / folder, error); !error && it != fs::end(it);
             it.increment(error)) {
            const fs::path& path = it->path();
            const std::string ext = path.extension().string();
            if (it->is_regular_file(error) && (ext == ".cpp" || ext == ".h" || ext == ".hpp" || ext == ".cc")) {
                const fs::path relative = path.lexically_relative(root);
                if (keep(relative)) {
                    files.push_back(relative);
                }
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string readSource(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

std::vector<fs::path> checkedSources(const fs::path& root, const std::vector<Allowed>& allowed)
{
    return sourcesWhere(root, [&allowed](const fs::path& relative) { return !isAllowed(relative, allowed); });
}

std::vector<Finding> checkTree(const fs::path& root, const std::vector<Allowed>& allowed,
                               const std::function<std::vector<Finding>(const fs::path& file, std::string_view text)>& check)
{
    std::vector<Finding> findings;
    for (const fs::path& relative : checkedSources(root, allowed)) {
        for (Finding& finding : check(relative, readSource(root / relative))) {
            findings.push_back(std::move(finding));
        }
    }
    return findings;
}

std::vector<Finding> checkEverySource(const fs::path& root, const std::vector<AllowedFunction>& allowed,
                                      const std::function<std::vector<Finding>(const fs::path& file,
                                                                               std::string_view text)>& check)
{
    std::vector<Finding> findings;
    for (const fs::path& relative : sourcesWhere(root, [](const fs::path&) { return true; })) {
        const std::string text = readSource(root / relative);
        std::vector<Finding> found = check(relative, text);
        std::vector<std::string_view> names;
        for (const AllowedFunction& place : allowed) {
            if (relative.generic_string() == place.path) {
                names.push_back(place.function);
            }
        }
        std::vector<FunctionSpan> spans;
        if (!found.empty() && !names.empty()) {
            for (FunctionSpan& span : functionsIn(codeOf(text))) {
                if (std::any_of(names.begin(), names.end(),
                                [&span](std::string_view name) { return namesFunction(span.name, name); })) {
                    spans.push_back(std::move(span));
                }
            }
        }
        for (Finding& finding : found) {
            const bool inAllowed = std::any_of(spans.begin(), spans.end(), [&finding](const FunctionSpan& span) {
                return span.firstLine <= finding.line && finding.line <= span.lastLine;
            });
            if (!inAllowed) {
                findings.push_back(std::move(finding));
            }
        }
    }
    return findings;
}

std::string format(const Finding& finding)
{
    std::ostringstream out;
    out << finding.file.generic_string() << ':' << finding.line << ": " << finding.what << ": " << finding.text;
    return out.str();
}

int runCheck(int argc, char** argv, const std::string& program,
             const std::function<std::vector<Finding>(const fs::path& root)>& check, const std::string& advice)
{
    if (argc != 2) {
        std::cerr << "usage: " << program << " <tree root>\n";
        return 2;
    }
    const std::vector<Finding> findings = check(argv[1]);
    for (const Finding& finding : findings) {
        std::cout << format(finding) << '\n';
    }
    if (!findings.empty()) {
        std::cout << findings.size() << ' ' << advice << '\n';
        return 1;
    }
    return 0;
}

} // namespace SourceScan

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
            // Preprocessor lines (includes) and forward declarations act on nothing.
            const std::string codeLine = lineText(code, line);
            if (codeLine.starts_with('#') || codeLine.starts_with("class ")) {
                continue;
            }
            if (pattern.arguments && !pattern.arguments(argumentsAt(code, code.find('(', at)))) {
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

std::vector<fs::path> checkedSources(const fs::path& root, const std::vector<Allowed>& allowed)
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
                if (!isAllowed(relative, allowed)) {
                    files.push_back(relative);
                }
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<Finding> checkTree(const fs::path& root, const std::vector<Allowed>& allowed,
                               const std::function<std::vector<Finding>(const fs::path& file, std::string_view text)>& check)
{
    std::vector<Finding> findings;
    for (const fs::path& relative : checkedSources(root, allowed)) {
        std::ifstream in(root / relative, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (Finding& finding : check(relative, text)) {
            findings.push_back(std::move(finding));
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

#include "direct_opens.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace DirectOpens {

namespace {

constexpr const char* ScannedFolders[] = {"libs", "runtime", "editor", "updater", "gpu33"};
// Folders allowed wherever they sit: they test, measure or fuzz the code with files of their own.
constexpr std::string_view AllowedFolderNames[] = {"tests", "testing", "benchmarks", "fuzz"};

// The text with comments taken out and string and character literals emptied, lines kept: a
// literal that names a Qt resource (":/...") becomes "R", any other string "S".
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

// The top-level arguments of the call whose '(' is at open; empty when it is not closed.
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

// Whether a picture constructor's first argument names a file: a string that is not a Qt
// resource, or an expression that makes or holds a path.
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
    // A parameter of a function's declaration ("const char* name"), not an argument.
    static const std::regex parameter(R"(^(const\s+)?[\w:<>]+(\s*[*&]+\s*|\s+)\w+$)");
    if (std::regex_match(first, parameter)) {
        return false;
    }
    static const std::regex pathLike(
        R"(QString|fromStdString|fromUtf8|fromLocal8Bit|filePath|absolute|[Pp]ath|[Ff]ile|[Nn]ame)");
    return std::regex_search(first, pathLike);
}

int lineAt(const std::string& code, size_t offset)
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

bool isAllowed(const fs::path& relative)
{
    for (const fs::path& part : relative.parent_path()) {
        if (std::find(std::begin(AllowedFolderNames), std::end(AllowedFolderNames), part.string())
            != std::end(AllowedFolderNames)) {
            return true;
        }
    }
    const std::string path = relative.generic_string();
    for (const Allowed& allowed : allowedPlaces()) {
        if (allowed.path.ends_with('/') ? path.starts_with(allowed.path) : path == allowed.path) {
            return true;
        }
    }
    return false;
}

} // namespace

const std::vector<Allowed>& allowedPlaces()
{
    static const std::vector<Allowed> places = {
        {"libs/utils/io/file_io.cpp", "the file readers: regular files only, opened without waiting, within a bound"},
        {"editor/preview/media/image_file.cpp", "the picture reader: decodes a file opened by the regular-file reader"},
        {"editor/preview/media/image_sequence_loader.cpp",
         "decodes sequence frames from files opened by the regular-file reader"},
        {"editor/common/services/update_checker.cpp", "the editor's own cached update, in its cache folder"},
        {"editor/common/services/update_downloader.cpp", "the editor's own download, in its cache folder"},
        {"editor/common/export/editor_settings_login_provider.cpp", "the editor's own file of saved logins"},
        {"editor/main/startup_steps.cpp", "the program's own version file and its style sheet resource"},
        {"editor/preview/window/render_error.cpp", "creates new error files only, never opens one that exists"},
        {"editor/common/widgets/pixmap_cache.cpp", "the editor's icons: Qt resource paths only, any other is refused"},
    };
    return places;
}

std::vector<Finding> checkText(const fs::path& file, std::string_view text)
{
    struct Pattern {
        std::regex regex;
        const char* what;
        bool picture; // a picture constructor: a finding only when it names a file
    };
    static const std::vector<Pattern> patterns = [] {
        std::vector<Pattern> list;
        list.push_back({std::regex(R"(\bstd::(basic_)?i?fstream\b)"), "std::ifstream", false});
        list.push_back({std::regex(R"((^|[^\w.>])(fopen|freopen|fopen64)\s*\()"), "fopen", false});
        list.push_back({std::regex(R"(\bQImageReader\b(?!\s*::)(?!\s*;))"), "QImageReader", false});
        list.push_back({std::regex(R"(\bnew\s+QFile\s*[({])"), "QFile", false});
        list.push_back({std::regex(R"(\bmake_(unique|shared)\s*<\s*QFile\s*>)"), "QFile", false});
        list.push_back({std::regex(R"(\bQFile\s+\w+\s*[({;])"), "QFile", false});
        list.push_back({std::regex(R"(\bQFile\s*[({])"), "QFile", false});
        list.push_back({std::regex(R"(\bsetSource\s*\(\s*QUrl::fromLocalFile\b)"), "a player handed a file's name",
                        false});
        list.push_back({std::regex(R"(\b(QPixmap|QImage)\s*\()"), nullptr, true});
        list.push_back({std::regex(R"(\b(QPixmap|QImage)\s+\w+\s*\()"), nullptr, true});
        return list;
    }();
    // Most sources name none of these: they are not parsed.
    static constexpr std::string_view Words[] = {"QPixmap", "QImage", "QFile", "fstream", "fopen", "setSource"};
    if (std::none_of(std::begin(Words), std::end(Words),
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
            // Preprocessor lines (includes) and forward declarations open nothing.
            const std::string codeLine = lineText(code, line);
            if (codeLine.starts_with('#') || codeLine.starts_with("class ")) {
                continue;
            }
            std::string what = pattern.what ? pattern.what : "";
            if (pattern.picture) {
                const size_t open = code.find('(', at);
                if (!namesAFile(argumentsAt(code, open))) {
                    continue;
                }
                what = it->str(1) + "(path)";
            }
            if (std::find(lines.begin(), lines.end(), line) != lines.end()) {
                continue;
            }
            lines.push_back(line);
            findings.push_back({file, line, what, lineText(text, line)});
        }
    }
    std::sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return findings;
}

std::vector<Finding> checkTree(const fs::path& root)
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
                files.push_back(path);
            }
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<Finding> findings;
    for (const fs::path& path : files) {
        const fs::path relative = path.lexically_relative(root);
        if (isAllowed(relative)) {
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (Finding& finding : checkText(relative, text)) {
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

} // namespace DirectOpens

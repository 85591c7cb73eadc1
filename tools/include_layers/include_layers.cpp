#include "include_layers/include_layers.h"

#include "source_scan/source_scan.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <tuple>

namespace Layers {

namespace fs = std::filesystem;

namespace {

// The layers, lowest first. The order alone does not say who may include whom: see mayInclude.
enum class Layer {
    Serializer,
    Utils,
    Runtime,
    Gpu33Source,
    Gl,
    Gpu33,
    Model,
    Exporters,
    Differential,
    PropertyBrowser,
    Editor,
    Updater,
    Tools
};

const char* layerName(Layer layer)
{
    switch (layer) {
    case Layer::Serializer: return "serializer";
    case Layer::Utils: return "utils";
    case Layer::Runtime: return "runtime";
    case Layer::Gpu33Source: return "gpu33 source";
    case Layer::Gl: return "libs/gl";
    case Layer::Gpu33: return "gpu33";
    case Layer::Model: return "model";
    case Layer::Exporters: return "exporters";
    case Layer::Differential: return "differential";
    case Layer::PropertyBrowser: return "property_browser";
    case Layer::Editor: return "editor";
    case Layer::Updater: return "updater";
    case Layer::Tools: return "tools";
    }
    return "?";
}

// Folders of the tree that hold layers, and the layer of each library folder in them.
struct LayerFolder {
    const char* prefix;
    Layer layer;
};
constexpr LayerFolder LayerFolders[] = {
    {"libs/serializer/", Layer::Serializer},
    {"libs/utils/", Layer::Utils},
    {"runtime/", Layer::Runtime},
    {"libs/gl/", Layer::Gl},
    // The GPU33 text layer (no OpenGL): the one part of gpu33 below the exporters. Listed before
    // gpu33/, since the first matching folder decides.
    {"gpu33/v1.0/runtime/renderer/source/", Layer::Gpu33Source},
    {"gpu33/", Layer::Gpu33},
    {"libs/particle_layout_model/", Layer::Model},
    {"libs/exporters/", Layer::Exporters},
    // Tests only: the two simulations side by side.
    {"libs/differential/", Layer::Differential},
    {"libs/property_browser/", Layer::PropertyBrowser},
    {"editor/", Layer::Editor},
    {"updater/", Layer::Updater},
    // The source checks: their tests write their trees through the utils' test kit.
    {"tools/", Layer::Tools},
};

constexpr const char* ModelPrefix = "libs/particle_layout_model/";
constexpr const char* QtExtPrefix = "libs/utils/qt_ext/";

// Parts of the model, lowest first; parts of one rank may include each other's headers.
struct ModelPart {
    const char* folder;
    int rank;
};
constexpr ModelPart ModelParts[] = {
    {"props", 0},      {"graph", 1},   {"blocks", 2},  {"reflection", 3}, {"emitter", 3},
    {"effect", 3},     {"guide", 4},   {"project", 4}, {"export", 5},
};

constexpr const char* EditorPrefix = "editor/";

// Areas of the editor, lowest first. A file includes its own area and areas of a lower rank only,
// so areas of one rank never know each other; the longest matching folder names a file's area.
struct EditorArea {
    const char* folder;
    int rank;
};
constexpr EditorArea EditorAreas[] = {
    // Leaves.
    {"common/startup", 0},
    {"common/logging", 0},
    {"common/widgets", 0},
    {"common/project_api", 0},
    {"common/accessors", 0},
    {"curve_editor", 0},
    {"preview/media", 0},
    {"common/notifications", 1},
    {"common/block_renderers", 1},
    {"common/services", 2},
    {"common/comments", 2},
    // Open projects; over them the main window, the project dialogs and the preview's engine.
    {"common/documents", 2},
    {"common/shell", 3},
    {"common/project_dialogs", 3},
    {"common/export", 3},
    {"preview", 3},
    // The windows: each may hold the main window.
    {"common/properties", 4},
    {"common/guide", 4},
    {"common/block_editors", 5},
    {"common/project_window", 5},
    {"common/scheme", 6},
    {"common/resource_window", 7},
    {"preview/window", 7},
    {"preview/editors", 8},
    {"preview/scene", 9},
    // The program: the one place that creates the windows.
    {"main", 10},
};

// Folders of test code: they sit at the top of their layer and no library code includes them.
bool isTestFolder(const std::string& name)
{
    return name == "tests" || name == "testing" || name == "benchmarks" || name == "fuzz";
}

struct Place {
    Layer layer;
    bool testCode = false;
    bool qtExt = false;
    std::optional<int> modelRank; // for model files outside test code
    const EditorArea* editorArea = nullptr; // for editor files
};

bool startsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> components(const std::string& path)
{
    std::vector<std::string> result;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        result.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// The editor area that holds a path under editor/, or null.
const EditorArea* editorAreaOf(const std::string& inner)
{
    const EditorArea* best = nullptr;
    for (const EditorArea& area : EditorAreas) {
        const std::string folder = std::string(area.folder) + "/";
        if (startsWith(inner, folder) && (!best || folder.size() > std::string(best->folder).size() + 1)) {
            best = &area;
        }
    }
    return best;
}

// The place of a file of the tree, or the reason it has none.
std::optional<Place> placeOf(const std::string& path, std::string* why)
{
    for (const LayerFolder& folder : LayerFolders) {
        if (!startsWith(path, folder.prefix)) {
            continue;
        }
        Place place{folder.layer, false, false, std::nullopt};
        const std::vector<std::string> parts = components(path);
        place.testCode = std::any_of(parts.begin(), parts.end() - 1, isTestFolder);
        place.qtExt = startsWith(path, QtExtPrefix);
        if (folder.layer == Layer::Model && !place.testCode) {
            const std::vector<std::string> inner = components(path.substr(std::string(ModelPrefix).size()));
            if (inner.size() < 2) {
                *why = "sits in no part of the model (props, graph, blocks, ...)";
                return std::nullopt;
            }
            for (const ModelPart& part : ModelParts) {
                if (inner.front() == part.folder) {
                    place.modelRank = part.rank;
                }
            }
            if (!place.modelRank) {
                *why = "sits in no part of the model: \"" + inner.front() + "/\" is not one";
                return std::nullopt;
            }
        }
        if (folder.layer == Layer::Editor) {
            place.editorArea = editorAreaOf(path.substr(std::string(EditorPrefix).size()));
            if (!place.editorArea) {
                *why = "sits in no area of the editor: a new area joins the editor's areas of the layering";
                return std::nullopt;
            }
        }
        return place;
    }
    *why = "sits in no layer: its library folder is not one the layering knows";
    return std::nullopt;
}

// Whether code of a layer may include headers of another.
bool mayInclude(Layer from, Layer to, bool testCode)
{
    using L = Layer;
    if (from == to) {
        return true;
    }
    // The exporters' tests run the effects they write on the GPU33 renderer.
    if (testCode && from == L::Exporters && (to == L::Gl || to == L::Gpu33)) {
        return true;
    }
    // The program's tests read its sources as the source checks read them (the key walk's dialogs).
    if (testCode && from == L::Editor && to == L::Tools) {
        return true;
    }
    switch (from) {
    case L::Serializer: return false;
    case L::Utils: return to == L::Serializer;
    case L::Runtime: return to == L::Serializer || to == L::Utils;
    case L::Gpu33Source: return to == L::Serializer || to == L::Utils || to == L::Runtime;
    case L::Gl: return to == L::Serializer || to == L::Utils || to == L::Runtime;
    case L::Gpu33:
        return to == L::Serializer || to == L::Utils || to == L::Runtime || to == L::Gpu33Source || to == L::Gl;
    case L::Model: return to == L::Serializer || to == L::Utils || to == L::Runtime;
    // Of gpu33, only its text layer: nothing that touches OpenGL.
    case L::Exporters:
        return to == L::Serializer || to == L::Utils || to == L::Runtime || to == L::Gpu33Source || to == L::Model;
    // Test code only, over the exporters and the GPU33 renderer.
    case L::Differential:
        return testCode && to != L::PropertyBrowser && to != L::Editor && to != L::Updater && to != L::Tools;
    // Widgets only: nothing of the model or the exporters.
    case L::PropertyBrowser: return to == L::Serializer || to == L::Utils || to == L::Runtime;
    case L::Editor: return to != L::Updater && to != L::Differential && to != L::Tools;
    case L::Updater: return false;
    // The checks include nothing of ours; their tests write through the utils' test kit.
    case L::Tools: return testCode && (to == L::Serializer || to == L::Utils);
    }
    return false;
}

bool isHeader(const fs::path& path)
{
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".hh" || ext == ".hpp" || ext == ".hxx" || ext == ".inl" || ext == ".ipp";
}

// <QString>, <QtCore/QString>, <QtWidgets>: Qt's class headers and module folders.
bool isQtHeader(const std::string& include)
{
    if (startsWith(include, "Qt")) {
        return true;
    }
    return include.size() > 1 && include[0] == 'Q' && std::isupper(static_cast<unsigned char>(include[1]));
}

struct Include {
    int line;
    std::string name;
    bool quoted;
};

// The lines of a source.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Each line that `directive` matches, as `make(line number, match)` gives it.
template <typename Make>
std::vector<Include> matchingLines(const std::vector<std::string>& lines, const std::regex& directive, Make make)
{
    std::vector<Include> result;
    for (size_t k = 0; k < lines.size(); ++k) {
        std::smatch match;
        if (std::regex_search(lines[k], match, directive)) {
            result.push_back(make(static_cast<int>(k + 1), match));
        }
    }
    return result;
}

std::vector<Include> readIncludes(const std::vector<std::string>& lines)
{
    static const std::regex directive(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
    return matchingLines(lines, directive, [](int line, const std::smatch& match) {
        return Include{line, match[2].str(), match[1].str() == "\""};
    });
}

// The settings a file gives an outside library (the standard library, Boost, glm, GoogleTest, Qt):
// they take effect only on that library's headers read after them, which a precompiled header or an
// earlier include has read already. Each is a `#define NAME` in `name`.
std::vector<Include> readOutsideSettings(const std::vector<std::string>& lines)
{
    static const std::regex directive(R"(^\s*#\s*define\s+((?:_GLIBCXX_|BOOST_|GLM_|GTEST_|GMOCK_|QT_)\w*))");
    return matchingLines(lines, directive, [](int line, const std::smatch& match) {
        return Include{line, "#define " + match[1].str(), false};
    });
}

// The using-directives of a test source laid out as chapters (several `// ---- Subject ----`
// headings, each subject opening a named namespace of its own) that stand outside every subject's
// namespace, where each reaches the subjects after it. Sources not laid out so give none.
std::vector<Include> readLeakingUsingDirectives(const std::vector<std::string>& lines)
{
    static const std::regex Heading(R"(^// ---- .+ ----\s*$)");
    static const std::regex Opens(R"(^namespace(\s+[\w:]+)?\s*\{)");
    static const std::regex Closes(R"(^\}\s*//\s*namespace\b)");
    static const std::regex Directive(R"(^using\s+namespace\s+[^;]+;)");
    const auto isSpacing = [](const std::string& text) {
        const size_t first = text.find_first_not_of(" \t");
        return first == std::string::npos || text.compare(first, 2, "//") == 0;
    };
    int headings = 0;
    bool chaptered = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!std::regex_match(lines[i], Heading)) {
            continue;
        }
        ++headings;
        size_t next = i + 1;
        while (next < lines.size() && isSpacing(lines[next]) && !std::regex_match(lines[next], Heading)) {
            ++next;
        }
        std::smatch opens;
        if (next == lines.size() || !std::regex_search(lines[next], opens, Opens) || !opens[1].matched) {
            chaptered = false;
        }
    }
    std::vector<Include> result;
    if (headings < 2 || !chaptered) {
        return result;
    }
    std::vector<bool> open; // each namespace open at the line: whether it is a subject's
    int subjects = 0;
    bool afterHeading = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& text = lines[i];
        std::smatch match;
        if (std::regex_match(text, Heading)) {
            afterHeading = true;
        } else if (std::regex_search(text, match, Opens)) {
            const bool subject = afterHeading && match[1].matched;
            open.push_back(subject);
            subjects += subject ? 1 : 0;
            afterHeading = false;
        } else if (std::regex_search(text, Closes)) {
            if (!open.empty()) {
                subjects -= open.back() ? 1 : 0;
                open.pop_back();
            }
        } else if (!isSpacing(text)) {
            afterHeading = false;
            if (subjects == 0 && std::regex_search(text, match, Directive)) {
                result.push_back({static_cast<int>(i + 1), match[0].str(), false});
            }
        }
    }
    return result;
}

class Checker {
public:
    Checker(fs::path root, const QtWidgetsNames& widgets)
        : root_(std::move(root))
        , widgets_(widgets)
    {
    }

    std::vector<Finding> run()
    {
        for (const fs::path& file : SourceScan::sourceFiles(root_, true)) {
            files_.push_back(file.generic_string());
        }
        std::sort(files_.begin(), files_.end());
        for (const std::string& file : files_) {
            checkFile(file);
        }
        std::sort(findings_.begin(), findings_.end(), [](const Finding& a, const Finding& b) {
            return std::tie(a.file, a.line) < std::tie(b.file, b.line);
        });
        return findings_;
    }

private:
    // What a file reaches of Qt, directly or through our headers: the chain that shows it.
    struct QtReach {
        std::string qt;
        std::string widgets;
    };

    // The tree file an include names, or empty for a header from outside the tree.
    std::string resolve(const std::string& file, const Include& include) const
    {
        return SourceScan::resolveInclude(file, include.name, include.quoted, [this](const fs::path& candidate) {
                   return fs::is_regular_file(root_ / candidate);
               }).generic_string();
    }

    // The lines of a file of the tree, read once.
    const std::vector<std::string>& lines(const std::string& file)
    {
        auto found = lines_.find(file);
        return found != lines_.end() ? found->second
                                     : lines_.emplace(file, linesOf(SourceScan::readFile(root_ / file))).first->second;
    }

    const std::vector<std::pair<Include, std::string>>& includesOf(const std::string& file)
    {
        auto found = includes_.find(file);
        if (found != includes_.end()) {
            return found->second;
        }
        std::vector<std::pair<Include, std::string>> list;
        for (const Include& include : readIncludes(lines(file))) {
            list.emplace_back(include, resolve(file, include));
        }
        return includes_.emplace(file, std::move(list)).first->second;
    }

    const QtReach& qtReach(const std::string& file)
    {
        auto found = reach_.find(file);
        if (found != reach_.end()) {
            return found->second;
        }
        QtReach& reach = reach_[file]; // empty while being computed: cycles end here
        QtReach result;
        for (const auto& [include, target] : includesOf(file)) {
            if (target.empty()) {
                if (!include.quoted && isQtHeader(include.name)) {
                    if (result.qt.empty()) {
                        result.qt = "<" + include.name + ">";
                    }
                    if (result.widgets.empty() && widgets_.contains(include.name)) {
                        result.widgets = "<" + include.name + ">";
                    }
                }
                continue;
            }
            const QtReach inner = qtReach(target);
            if (result.qt.empty() && !inner.qt.empty()) {
                result.qt = target + " -> " + inner.qt;
            }
            if (result.widgets.empty() && !inner.widgets.empty()) {
                result.widgets = target + " -> " + inner.widgets;
            }
        }
        reach = result;
        return reach;
    }

    void add(const std::string& file, int line, const std::string& include, std::string reason)
    {
        findings_.push_back({file, line, include, std::move(reason)});
    }

    void checkFile(const std::string& file)
    {
        std::string why;
        const std::optional<Place> from = placeOf(file, &why);
        if (!from) {
            add(file, 0, {}, why);
            return;
        }
        for (const Include& setting : readOutsideSettings(lines(file))) {
            add(file, setting.line, setting.name,
                "a setting of an outside library whose headers are precompiled, where it would not take effect: "
                "define it for the target in its CMakeLists");
        }
        const bool header = isHeader(file);
        if (from->testCode && !header) {
            for (const Include& directive : readLeakingUsingDirectives(lines(file))) {
                add(file, directive.line, directive.name,
                    "a using-directive outside its subject's namespace, which reaches every subject after it");
            }
        }
        for (const auto& [include, target] : includesOf(file)) {
            const std::string shown = include.quoted ? "\"" + include.name + "\"" : "<" + include.name + ">";
            if (include.name.find("..") != std::string::npos) {
                add(file, include.line, shown, "relative include: name it from its include root");
            }
            if (target.empty()) {
                checkOutside(file, *from, include, shown);
                continue;
            }
            std::string targetWhy;
            const std::optional<Place> to = placeOf(target, &targetWhy);
            if (!to) {
                continue; // reported for the target itself
            }
            if (!mayInclude(from->layer, to->layer, from->testCode)) {
                add(file, include.line, shown,
                    std::string("a ") + layerName(from->layer) + " file includes the " + layerName(to->layer) +
                        " layer");
            }
            if (to->testCode && !from->testCode) {
                add(file, include.line, shown, "library code includes test code");
            }
            if (qtBanned(*from) && to->qtExt) {
                add(file, include.line, shown,
                    std::string("the Qt helpers of utils/qt_ext/ in the ") + layerName(from->layer) + " layer");
            }
            if (from->editorArea && to->editorArea && from->editorArea != to->editorArea &&
                to->editorArea->rank >= from->editorArea->rank) {
                add(file, include.line, shown,
                    std::string("editor/") + from->editorArea->folder + " includes editor/" + to->editorArea->folder +
                        (to->editorArea->rank == from->editorArea->rank ? ", an area of its own rank"
                                                                         : ", an area above it"));
            }
            if (header && from->modelRank && to->modelRank && *to->modelRank > *from->modelRank) {
                add(file, include.line, shown,
                    "a model header includes a higher part: forward-declare what it needs");
            }
            checkQtThrough(file, *from, include, shown, target);
        }
    }

    bool qtBanned(const Place& place) const
    {
        return place.layer == Layer::Serializer || place.layer == Layer::Runtime || place.layer == Layer::Gpu33Source ||
               (place.layer == Layer::Utils && !place.qtExt);
    }

    void checkOutside(const std::string& file, const Place& from, const Include& include, const std::string& shown)
    {
        if (include.quoted || !isQtHeader(include.name)) {
            return;
        }
        if (qtBanned(from)) {
            add(file, include.line, shown, std::string("Qt in the ") + layerName(from.layer) + " layer");
        } else if (from.layer == Layer::Model && widgets_.contains(include.name)) {
            add(file, include.line, shown, "Qt Widgets in the model");
        }
    }

    void checkQtThrough(const std::string& file, const Place& from, const Include& include,
                        const std::string& shown, const std::string& target)
    {
        const QtReach& reach = qtReach(target);
        if (qtBanned(from) && !reach.qt.empty() && !startsWith(target, QtExtPrefix)) {
            add(file, include.line, shown,
                std::string("Qt in the ") + layerName(from.layer) + " layer, through " + target + " -> " + reach.qt);
        } else if (from.layer == Layer::Model && !reach.widgets.empty()) {
            add(file, include.line, shown, "Qt Widgets in the model, through " + target + " -> " + reach.widgets);
        }
    }

    fs::path root_;
    const QtWidgetsNames& widgets_;
    std::vector<std::string> files_;
    std::map<std::string, std::vector<std::string>> lines_;
    std::map<std::string, std::vector<std::pair<Include, std::string>>> includes_;
    std::map<std::string, QtReach> reach_;
    std::vector<Finding> findings_;
};

// The folder of a layer, without its trailing slash.
std::string folderOf(Layer layer)
{
    for (const LayerFolder& folder : LayerFolders) {
        if (folder.layer == layer) {
            const std::string prefix = folder.prefix;
            return prefix.substr(0, prefix.size() - 1);
        }
    }
    return layerName(layer);
}

// The layers that code of a layer includes directly, top first: those it may include that it
// does not reach through another of them.
std::vector<Layer> layersRightBelow(Layer from, bool testCode)
{
    std::vector<Layer> result;
    for (int to = static_cast<int>(Layer::Tools); to >= 0; --to) {
        const Layer target = static_cast<Layer>(to);
        if (target == from || !mayInclude(from, target, testCode)) {
            continue;
        }
        bool through = false;
        for (int via = 0; via <= static_cast<int>(Layer::Tools) && !through; ++via) {
            const Layer step = static_cast<Layer>(via);
            through = step != from && step != target && mayInclude(from, step, testCode) &&
                      mayInclude(step, target, false);
        }
        if (!through) {
            result.push_back(target);
        }
    }
    return result;
}

std::string joined(const std::vector<Layer>& layers)
{
    std::string text;
    for (const Layer layer : layers) {
        text += (text.empty() ? "" : ", ") + folderOf(layer);
    }
    return text;
}

} // namespace

QtWidgetsNames QtWidgetsNames::fromFolders(const std::vector<fs::path>& folders)
{
    QtWidgetsNames names;
    for (const fs::path& folder : folders) {
        if (!fs::is_directory(folder)) {
            continue;
        }
        const std::string module = folder.filename().string();
        names.headers.insert(module);
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                const std::string name = entry.path().filename().string();
                names.headers.insert(name);
                names.headers.insert(module + "/" + name);
            }
        }
    }
    return names;
}

bool QtWidgetsNames::contains(const std::string& include) const
{
    return headers.count(include) > 0 || startsWith(include, "QtWidgets/") ||
           startsWith(include, "QtOpenGLWidgets/");
}

std::vector<Finding> checkTree(const fs::path& root, const QtWidgetsNames& widgets)
{
    return Checker(root, widgets).run();
}

std::string format(const Finding& finding)
{
    std::string text = finding.file;
    if (finding.line > 0 && (finding.include.starts_with("#") || finding.include.starts_with("using "))) {
        text += ":" + std::to_string(finding.line) + ": " + finding.include + ": ";
    } else if (finding.line > 0) {
        text += ":" + std::to_string(finding.line) + ": includes " + finding.include + ": ";
    } else {
        text += ": ";
    }
    return text + finding.reason;
}

std::string layerGraph()
{
    size_t width = 0;
    for (const LayerFolder& folder : LayerFolders) {
        width = std::max(width, std::string(folder.prefix).size() + 2);
    }
    std::string text;
    for (int index = static_cast<int>(Layer::Tools); index >= 0; --index) {
        const Layer layer = static_cast<Layer>(index);
        std::string line = folderOf(layer);
        line.resize(width, ' ');
        const std::vector<Layer> below = layersRightBelow(layer, false);
        line += below.empty() ? "includes nothing of ours" : "over " + joined(below);
        std::vector<Layer> testsOnly;
        for (const Layer target : layersRightBelow(layer, true)) {
            if (std::find(below.begin(), below.end(), target) == below.end()) {
                testsOnly.push_back(target);
            }
        }
        if (!testsOnly.empty()) {
            line += "; its tests also over " + joined(testsOnly);
        }
        text += line + "\n";
    }
    return text;
}

std::string editorAreaTable()
{
    std::map<int, std::string> byRank;
    for (const EditorArea& area : EditorAreas) {
        std::string& areas = byRank[area.rank];
        areas += (areas.empty() ? "`" : ", `") + std::string(area.folder) + "`";
    }
    std::string text = "| rank | areas |\n|---|---|\n";
    for (const auto& [rank, areas] : byRank) {
        text += "| " + std::to_string(rank) + " | " + areas + " |\n";
    }
    return text;
}

} // namespace Layers

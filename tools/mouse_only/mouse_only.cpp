#include "mouse_only.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <tuple>

namespace fs = std::filesystem;

namespace MouseOnly {

namespace {

enum class Kind {
    Press,     // a press, release or double click; a key handler or a shortcut is its key
    ViewClick, // an item view's click; the view's activation or a key handler is its key
    Link,      // a label's link; links reachable by keyboard are its key
    MouseLink, // links made reachable by the mouse alone: no key helps
};

struct Construct {
    std::regex regex;
    Kind kind;
};

// The gestures; the first group names the construct.
const std::vector<Construct>& gestureConstructs()
{
    static const std::vector<Construct> list = {
        {std::regex(R"(\bvoid\s+(?:\w+\s*::\s*)*(mousePressEvent|mouseReleaseEvent|mouseDoubleClickEvent)\s*\()"),
         Kind::Press},
        {std::regex(R"(\b(QEvent\s*::\s*(?:MouseButtonPress|MouseButtonRelease|MouseButtonDblClick|)"
                    R"(GraphicsSceneMousePress|GraphicsSceneMouseRelease|GraphicsSceneMouseDoubleClick))\b)"),
         Kind::Press},
        {std::regex(R"((?:::\s*|SIGNAL\s*\(\s*)(itemClicked|itemDoubleClicked|itemPressed|doubleClicked|cellClicked|)"
                    R"(cellDoubleClicked|cellPressed)\b)"),
         Kind::ViewClick},
        {std::regex(R"(\b(Q\w*(?:View|ListWidget|TreeWidget|TableWidget)\s*::\s*(?:clicked|pressed))\b)"), Kind::ViewClick},
        {std::regex(R"((?:::\s*|SIGNAL\s*\(\s*)(linkActivated)\b)"), Kind::Link},
        {std::regex(R"(\b(setOpenExternalLinks)\s*\(\s*true\b)"), Kind::Link},
        {std::regex(R"(\b(Qt\s*::\s*LinksAccessibleByMouse)\b)"), Kind::MouseLink},
    };
    return list;
}

const std::regex& keyHandlerConstructs()
{
    static const std::regex keys(R"(\b(?:keyPressEvent|keyReleaseEvent)\b|)"
                                 R"(\bQEvent\s*::\s*(?:KeyPress|KeyRelease|ShortcutOverride)\b)");
    return keys;
}

const std::regex& shortcutConstructs()
{
    static const std::regex shortcuts(R"(\bQShortcut\b|\bsetShortcuts?\s*\()");
    return shortcuts;
}

const std::regex& activationConstructs()
{
    static const std::regex activation(R"((?:::\s*|SIGNAL\s*\(\s*)(?:itemActivated|activated)\b)");
    return activation;
}

const std::regex& keyboardLinkConstructs()
{
    static const std::regex links(R"(\bQt\s*::\s*(?:LinksAccessibleByKeyboard|TextBrowserInteraction)\b)");
    return links;
}

// Words without which a source holds no gesture: most sources are not parsed.
constexpr std::string_view GestureWords[] = {"mouse",      "Mouse",         "Clicked", "Pressed", "linkActivated",
                                             "OpenExternalLinks", "LinksAccessibleByMouse", "::clicked", "::pressed"};

bool mayHoldGestures(std::string_view text)
{
    return std::any_of(std::begin(GestureWords), std::end(GestureWords),
                       [text](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

bool isIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

size_t skipSpaces(const std::string& code, size_t at)
{
    while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at])) != 0) {
        ++at;
    }
    return at;
}

std::string identifierAt(const std::string& code, size_t at)
{
    size_t end = at;
    while (end < code.size() && isIdentifierChar(code[end])) {
        ++end;
    }
    return code.substr(at, end - at);
}

// The bracket that closes the one at open; npos when there is none.
size_t closing(const std::string& code, size_t open)
{
    const char opening = code[open];
    const char closer = opening == '(' ? ')' : opening == '{' ? '}' : opening == '[' ? ']' : '>';
    int depth = 0;
    for (size_t i = open; i < code.size(); ++i) {
        if (code[i] == opening) {
            ++depth;
        } else if (code[i] == closer && --depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}

int lineAt(const std::string& code, size_t offset)
{
    return 1 + static_cast<int>(std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

std::string lineText(std::string_view text, int line)
{
    size_t start = 0;
    for (int k = 1; k < line && start != std::string_view::npos; ++k) {
        start = text.find('\n', start);
        start = start == std::string_view::npos ? start : start + 1;
    }
    if (start == std::string_view::npos) {
        return {};
    }
    const size_t end = text.find('\n', start);
    return SourceScan::trimmed(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// A class's body or a member function's definition outside its class: [begin, end] in the code.
struct Span {
    size_t begin;
    size_t end;
    std::string owner;
    bool classBody;
};

// The body of the class whose key word ends at `at`: the name and the '{'; none for a forward
// declaration, a template parameter or an elaborated type.
bool classBodyAt(const std::string& code, size_t at, std::string& name, size_t& open)
{
    size_t i = at;
    name.clear();
    while (true) {
        i = skipSpaces(code, i);
        if (i >= code.size()) {
            return false;
        }
        if (isIdentifierChar(code[i])) {
            const std::string word = identifierAt(code, i);
            if (word != "final") {
                name = word;
            }
            i += word.size();
        } else if (code.compare(i, 2, "::") == 0) {
            i += 2;
        } else if (code[i] == ':') {
            const size_t stop = code.find_first_of("{;", i);
            if (stop == std::string::npos || code[stop] != '{') {
                return false;
            }
            open = stop;
            return !name.empty();
        } else if (code[i] == '{') {
            open = i;
            return !name.empty();
        } else {
            return false;
        }
    }
}

// The '{' of the body of the function whose parameters open at paren; npos for a call.
size_t functionBodyAt(const std::string& code, size_t paren)
{
    constexpr size_t None = std::string::npos;
    size_t i = closing(code, paren);
    if (i == None) {
        return None;
    }
    // Qualifiers.
    for (i = skipSpaces(code, i + 1); i < code.size(); i = skipSpaces(code, i)) {
        if (code[i] == '&') {
            ++i;
            continue;
        }
        const std::string word = identifierAt(code, i);
        if (word != "const" && word != "override" && word != "final" && word != "noexcept" && word != "volatile") {
            break;
        }
        i += word.size();
    }
    if (i >= code.size()) {
        return None;
    }
    if (code[i] == '{') {
        return i;
    }
    if (code[i] != ':' || code.compare(i, 2, "::") == 0) {
        return None;
    }
    // A constructor's initializers, name(...) or name{...}, separated by commas; then the body.
    for (i = skipSpaces(code, i + 1);; i = skipSpaces(code, i + 1)) {
        const size_t nameStart = i;
        while (i < code.size()) {
            if (isIdentifierChar(code[i])) {
                ++i;
            } else if (code.compare(i, 2, "::") == 0) {
                i += 2;
            } else if (code[i] == '<' && (i = closing(code, i)) != None) {
                ++i;
            } else {
                break;
            }
        }
        if (i == None || i == nameStart) {
            return None;
        }
        i = skipSpaces(code, i);
        if (i >= code.size() || (code[i] != '(' && code[i] != '{') || (i = closing(code, i)) == None) {
            return None;
        }
        i = skipSpaces(code, i + 1);
        if (i >= code.size() || (code[i] != ',' && code[i] != '{')) {
            return None;
        }
        if (code[i] == '{') {
            return i;
        }
    }
}

std::vector<Span> spansOf(const std::string& code)
{
    std::vector<Span> spans;
    static const std::regex classKey(R"(\b(class|struct)\b)");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), classKey); it != std::sregex_iterator(); ++it) {
        const size_t at = static_cast<size_t>(it->position(0));
        // Not an enum's.
        size_t before = at;
        while (before > 0 && std::isspace(static_cast<unsigned char>(code[before - 1])) != 0) {
            --before;
        }
        if (before >= 4 && code.compare(before - 4, 4, "enum") == 0) {
            continue;
        }
        std::string name;
        size_t open = 0;
        if (classBodyAt(code, at + static_cast<size_t>(it->length(0)), name, open)) {
            const size_t end = closing(code, open);
            if (end != std::string::npos) {
                spans.push_back({open, end, name, true});
            }
        }
    }
    static const std::regex member(R"(\b(\w+)\s*::\s*~?\w+\s*\()");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), member); it != std::sregex_iterator(); ++it) {
        const size_t paren = static_cast<size_t>(it->position(0) + it->length(0) - 1);
        const size_t open = functionBodyAt(code, paren);
        if (open == std::string::npos) {
            continue;
        }
        const size_t end = closing(code, open);
        if (end != std::string::npos) {
            spans.push_back({static_cast<size_t>(it->position(0)), end, it->str(1), false});
        }
    }
    return spans;
}

// The innermost span that holds the offset; null for code outside every class.
const Span* spanAt(const std::vector<Span>& spans, size_t offset)
{
    const Span* found = nullptr;
    for (const Span& span : spans) {
        if (span.begin <= offset && offset <= span.end && (!found || span.begin >= found->begin)) {
            found = &span;
        }
    }
    return found;
}

// The statement around the offset: from the previous ';', '{' or '}' to the next ';'.
std::string statementAt(const std::string& code, size_t offset)
{
    const size_t start = code.find_last_of(";{}", offset);
    const size_t end = code.find(';', offset);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    return code.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

using OwnerKey = std::tuple<std::string, std::string>;

struct Gesture {
    Finding finding;
    Kind kind;
};

struct Collected {
    Owner owner;
    std::vector<Kind> kinds;
};

void collect(const fs::path& file, const std::string& text, std::map<OwnerKey, Collected>& owners)
{
    const std::string code = SourceScan::codeOf(text);
    const std::vector<Span> spans = spansOf(code);
    const auto ownerAt = [&](size_t offset) -> Collected& {
        const Span* span = spanAt(spans, offset);
        const fs::path folder = span ? file.parent_path() : file;
        const std::string name = span ? span->owner : std::string();
        Collected& owner = owners[OwnerKey(folder.generic_string(), name)];
        owner.owner.folder = folder;
        owner.owner.name = name;
        return owner;
    };
    for (const Span& span : spans) {
        if (span.classBody) {
            std::vector<fs::path>& declared = ownerAt(span.begin).owner.declaredIn;
            if (std::find(declared.begin(), declared.end(), file) == declared.end()) {
                declared.push_back(file);
            }
        }
    }
    std::set<std::pair<const Collected*, int>> lines;
    for (const Construct& construct : gestureConstructs()) {
        for (auto it = std::sregex_iterator(code.begin(), code.end(), construct.regex); it != std::sregex_iterator();
             ++it) {
            const size_t at = static_cast<size_t>(it->position(1));
            const int line = lineAt(code, at);
            if (lineText(code, line).starts_with('#')) {
                continue;
            }
            if (construct.kind == Kind::MouseLink
                && statementAt(code, at).find("LinksAccessibleByKeyboard") != std::string::npos) {
                continue;
            }
            Collected& owner = ownerAt(at);
            if (!lines.insert({&owner, line}).second) {
                continue;
            }
            std::string name = it->str(1);
            name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                       name.end());
            if (construct.kind == Kind::Link && name == "setOpenExternalLinks") {
                name += "(true)";
            }
            owner.owner.gestures.push_back({file, line, name, lineText(text, line)});
            owner.kinds.push_back(construct.kind);
        }
    }
    const auto mark = [&](const std::regex& regex, bool Owner::*flag) {
        for (auto it = std::sregex_iterator(code.begin(), code.end(), regex); it != std::sregex_iterator(); ++it) {
            ownerAt(static_cast<size_t>(it->position(0))).owner.*flag = true;
        }
    };
    mark(keyHandlerConstructs(), &Owner::keyHandler);
    mark(shortcutConstructs(), &Owner::shortcut);
    mark(activationConstructs(), &Owner::activation);
    mark(keyboardLinkConstructs(), &Owner::keyboardLinks);
}

std::vector<Collected> collectAll(const std::vector<Source>& sources)
{
    std::map<OwnerKey, Collected> owners;
    for (const auto& [file, text] : sources) {
        collect(file, text, owners);
    }
    std::vector<Collected> result;
    for (auto& [key, owner] : owners) {
        if (!owner.owner.gestures.empty()) {
            result.push_back(std::move(owner));
        }
    }
    return result;
}

// What a gesture lacks, or an empty text when its owner gives it a key.
std::string missing(const Owner& owner, Kind kind)
{
    switch (kind) {
    case Kind::Press:
        return owner.keyHandler || owner.shortcut ? std::string() : "without a key";
    case Kind::ViewClick:
        return owner.activation || owner.keyHandler ? std::string() : "without the view's activation";
    case Kind::Link:
        return owner.keyboardLinks || owner.keyHandler ? std::string() : "without links reachable by keyboard";
    case Kind::MouseLink:
        return "reachable by the mouse only";
    }
    return {};
}

bool isListed(const Owner& owner)
{
    return std::any_of(listedClasses().begin(), listedClasses().end(), [&owner](const Listed& listed) {
        return !owner.name.empty() && listed.owner == owner.name
               && fs::path(listed.file).parent_path() == owner.folder;
    });
}

} // namespace

const std::vector<Listed>& listedClasses()
{
    static const std::vector<Listed> listed = {
        {"libs/property_browser/qtbooledit.h", "QtBoolEdit",
         "a press on the cell toggles its check box, the editor's focus proxy, which Space toggles"},
        {"editor/common/scheme/palette/block_picker_popup.h", "BlockItem",
         "an entry of the block picker, whose arrows highlight an entry and whose Return inserts it, as a press "
         "and a drag do (BlockPickerPopup)"},
        {"editor/common/widgets/drag_spin_box.h", "LineEditExt",
         "the text of a drag field, which hands presses and drags to its spin box's drag; the spin box takes the "
         "same changes by keys (Up, Down, Page Up, Page Down and typing, however the focus came)"},
        {"editor/common/widgets/tooltip.h", "Tooltip",
         "a tool tip window, which takes no focus and closes on its own; it shows a control's tool tip, which a "
         "screen reader reads as the control's description, and a block's help, links included, is also the "
         "box F1 shows for the selected block, whose links Tab reaches (EmitterWnd)"},
    };
    return listed;
}

std::vector<Owner> ownersOf(const std::vector<Source>& sources)
{
    std::vector<Owner> owners;
    for (Collected& collected : collectAll(sources)) {
        owners.push_back(std::move(collected.owner));
    }
    return owners;
}

std::vector<Finding> checkSources(const std::vector<Source>& sources)
{
    std::vector<Finding> findings;
    for (const Collected& collected : collectAll(sources)) {
        const Owner& owner = collected.owner;
        if (isListed(owner)) {
            continue;
        }
        for (size_t i = 0; i < owner.gestures.size(); ++i) {
            const std::string lack = missing(owner, collected.kinds[i]);
            if (lack.empty()) {
                continue;
            }
            Finding finding = owner.gestures[i];
            finding.what += " " + lack + (owner.name.empty() ? std::string() : " (" + owner.name + ")");
            findings.push_back(std::move(finding));
        }
    }
    std::sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return std::tie(a.file, a.line) < std::tie(b.file, b.line);
    });
    return findings;
}

std::vector<Finding> checkText(const fs::path& file, std::string_view text)
{
    return checkSources({{file, std::string(text)}});
}

std::vector<Finding> checkTree(const fs::path& root)
{
    std::vector<Source> sources;
    std::set<fs::path> folders;
    for (const fs::path& relative : SourceScan::checkedSources(root, {})) {
        std::ifstream in(root / relative, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (mayHoldGestures(text)) {
            folders.insert(relative.parent_path());
        }
        sources.emplace_back(relative, std::move(text));
    }
    // A class's key may lie in the other file of its pair: every source of a folder with gestures.
    std::erase_if(sources, [&folders](const Source& source) { return !folders.contains(source.first.parent_path()); });
    return checkSources(sources);
}

} // namespace MouseOnly

#include "mouse_only/mouse_only.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <tuple>

namespace fs = std::filesystem;

namespace MouseOnly {

namespace {

using Names = std::set<std::string>;
using SourceScan::Calls;
using SourceScan::callsIn;
using SourceScan::nameBefore;

// How deep the functions a handler calls are followed for the actions it reaches: the scheme's
// keys reach the view's point through the selection they reveal, three calls deep.
constexpr int CallDepth = 3;

// The handlers of the mouse and the keys, and the events an editor state's handlers read: the
// names of what receives an event, never actions of their own.
const Names PressHandlers = {"mousePressEvent", "mouseReleaseEvent", "mouseDoubleClickEvent"};
const Names StateMouseHandlers = {"eventMouse", "eventMouseDoubleClick", "eventColorStripMouse"};
const Names KeyHandlers = {"keyPressEvent", "keyReleaseEvent", "eventKey"};
const Names Receivers = {"mousePressEvent", "mouseReleaseEvent", "mouseDoubleClickEvent", "mouseMoveEvent",
                         "keyPressEvent",   "keyReleaseEvent",   "eventKey",              "eventMouse",
                         "eventMouseDoubleClick", "eventColorStripMouse", "event",    "eventFilter",
                         "sceneEvent",      "viewportEvent"};
// The signals of an item view's click, of a button's, and those of a key's path.
const Names ViewClicks = {"itemClicked", "itemDoubleClicked", "itemPressed", "doubleClicked",
                          "cellClicked", "cellDoubleClicked", "cellPressed"};
const Names ButtonClicks = {"clicked", "pressed", "released", "toggled", "stateChanged", "checkStateChanged"};
const Names KeyPathSignals = {"activated", "itemActivated", "triggered"};
const std::vector<std::string> ButtonTypes = {"QToolButton", "QPushButton", "QAbstractButton", "QCheckBox", "QRadioButton"};
// A focus policy that Tab never reaches: a control set to it takes no focus from the keyboard.
constexpr const char* NoTabFocus = R"(Qt\s*::\s*(?:FocusPolicy\s*::\s*)?(?:NoFocus|ClickFocus))";
// The functions that a view's drop runs: the move a drag-to-reorder list makes.
const Names DropHandlers = {"dropEvent", "dropMimeData", "moveRows"};
// The handlers of every event, where an event's class is told by a cast.
const Names EventHandlers = {"event", "eventFilter", "sceneEvent", "viewportEvent"};

enum class Kind {
    Action,    // its action must be reached by a key
    Link,      // a label's link: reached when the label takes links by keyboard
    MouseLink, // links given to the mouse alone: never reached
};


struct Gesture {
    Finding finding;
    std::string owner;  // its class; empty outside classes
    std::string folder; // its area
    Calls calls;        // the functions its handler calls
    Kind kind = Kind::Action;
};


// A key path: the pair of its file, what it calls, and its class (empty outside classes).
struct KeyPath {
    std::string pair;
    Calls calls;
    std::string owner;
};

// What an area's sources (a folder of the tree three deep, with the folders in it:
// editor/common/scheme) define and do with keys.
struct Area {
    std::map<std::string, std::vector<Calls>> functions; // the calls of each body, by the function's name
    Names actions;      // the functions that change something (not declared const, no signals) that
                        // it defines, or that the headers its sources include declare
    Names signalNames;  // the signals it declares
    std::vector<KeyPath> keyPaths;
    Names keyboardLinks; // the classes whose labels take links by keyboard
};

// A file with its pair: the header and the source of one name in one folder.
std::string pairOf(const fs::path& file)
{
    return (file.parent_path() / file.stem()).generic_string();
}

// The area of a file: its folder's first three parts.
std::string areaOf(const fs::path& file)
{
    std::string area;
    int parts = 0;
    for (const fs::path& part : file.parent_path()) {
        if (parts++ == 3) {
            break;
        }
        area += (area.empty() ? "" : "/") + part.generic_string();
    }
    return area;
}

std::string lastPart(const std::string& qualified)
{
    const size_t colon = qualified.rfind("::");
    return colon == std::string::npos ? qualified : qualified.substr(colon + 2);
}

std::string ownerOf(const std::string& qualified)
{
    const size_t colon = qualified.rfind("::");
    return colon == std::string::npos ? std::string() : lastPart(qualified.substr(0, colon));
}

// The names of a function's parameters that hold an event ("QMouseEvent* event",
// "const EditorFsm::EventMouse& e").
Names eventParameters(const std::string& head)
{
    static const std::regex parameter(R"((?:\w+::)*\w*Event\w*\s*[*&]*\s*(\w+)\s*[,)])");
    Names names;
    for (auto it = std::sregex_iterator(head.begin(), head.end(), parameter); it != std::sregex_iterator(); ++it) {
        names.insert((*it)[1].str());
    }
    return names;
}

// Whether a function's declaration or definition head says it changes nothing (const).
bool isConst(const std::string& head)
{
    const size_t close = head.rfind(')');
    return close != std::string::npos && SourceScan::holdsWord(head.substr(close), "const");
}

// The part of a body an event's case reaches: the block after an "if (... QEvent::X ...)", the
// statements after a "case QEvent::X:" up to the next case, or the statement that names it.
std::string reachOf(const std::string& body, size_t at)
{
    // A case label: up to the next label or the end of the switch.
    size_t start = body.find_last_of(";{}:", at);
    const std::string before = SourceScan::trimmed(body.substr(start == std::string::npos ? 0 : start + 1,
                                                               at - (start == std::string::npos ? 0 : start + 1)));
    if (before == "case") {
        static const std::regex next(R"(\bcase\b|\bdefault\s*:|\}\s*$)");
        const size_t colon = body.find(':', at);
        std::smatch match;
        const std::string rest = body.substr(colon == std::string::npos ? at : colon + 1);
        const size_t end = std::regex_search(rest, match, next) ? static_cast<size_t>(match.position(0)) : rest.size();
        return rest.substr(0, end);
    }
    // The condition of an if: its block or statement.
    int depth = 0;
    for (size_t k = at; k-- > 0;) {
        if (body[k] == ')') {
            ++depth;
        } else if (body[k] == '(' && depth-- == 0) {
            if (nameBefore(body, k) == "if") {
                const size_t close = SourceScan::closingOf(body, k);
                if (close != std::string::npos) {
                    size_t from = close + 1;
                    while (from < body.size() && std::isspace(static_cast<unsigned char>(body[from]))) {
                        ++from;
                    }
                    const size_t end = from < body.size() && body[from] == '{' ? SourceScan::closingOf(body, from)
                                                                             : body.find(';', from);
                    return body.substr(close, end == std::string::npos ? std::string::npos : end - close + 1);
                }
            }
            break;
        }
    }
    // The statement.
    const size_t end = body.find(';', at);
    start = body.find_last_of(";{}", at);
    start = start == std::string::npos ? 0 : start + 1;
    return body.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// What an argument hands the call: a lambda's calls, or a function named by address or macro.
bool receiverCalls(const std::string& argument, Calls& calls)
{
    const std::string text = SourceScan::trimmed(argument);
    if (text.starts_with('[')) {
        const size_t body = text.find('{');
        calls = callsIn(body == std::string::npos ? text : text.substr(body), {});
        return true;
    }
    const SourceScan::Member member = SourceScan::memberNamed(text);
    if (!member.name.empty()) {
        calls.members.insert(member.name);
        if (!member.byMacro) {
            calls.qualified.insert(member.owner + "::" + member.name);
        }
        return true;
    }
    return false;
}

class Reader {
public:
    // Reads the gestures and keys of the sources; the headers of the whole tree tell which of its
    // functions, named with their class or namespace, change something.
    Reader(const std::vector<Source>& sources, const std::vector<Source>& tree)
        : sources_(sources)
    {
        std::vector<std::pair<const Source*, std::vector<SourceScan::FunctionSpan>>> headers;
        for (const Source& source : tree) {
            if (source.file.extension() != ".cpp") {
                headers.emplace_back(&source, SourceScan::functionsIn(source.code));
                for (const SourceScan::FunctionSpan& span : headers.back().second) {
                    if (span.kind == SourceScan::FunctionSpan::Class) {
                        classNames_.insert(lastPart(span.name));
                        noteSceneItem(source.code, span);
                    }
                }
            }
        }
        std::map<fs::path, const Source*> everySource;
        std::map<const Source*, Names> headerActions;
        for (const auto& [source, spans] : headers) {
            const Names signalNames = signalsOf(source->code);
            for (const SourceScan::FunctionSpan& span : spans) {
                if (changes(source->code, span, signalNames)) {
                    qualifiedActions_.insert(ownerOf(span.name) + "::" + lastPart(span.name));
                    headerActions[source].insert(lastPart(span.name));
                }
            }
        }
        for (const Source& source : tree) {
            everySource.emplace(source.file, &source);
        }
        // What the headers an area's sources include change counts as the area's own actions: a
        // member a gesture calls on an object of another area (a project's save). A file's family
        // is its pair and the pairs of its folder it includes or that include it.
        for (const Source& source : sources_) {
            Names& actions = areas_[areaOf(source.file)].actions;
            for (const Source* header : SourceScan::includedSources(source, everySource)) {
                if (header->file.parent_path() == source.file.parent_path()) {
                    families_[pairOf(source.file)].insert(pairOf(header->file));
                    families_[pairOf(header->file)].insert(pairOf(source.file));
                }
                const auto found = headerActions.find(header);
                if (found != headerActions.end()) {
                    actions.insert(found->second.begin(), found->second.end());
                }
            }
        }
        for (const Source& source : sources_) {
            tree_.emplace(source.file, &source);
            spans_.push_back(SourceScan::functionsIn(source.code));
            for (const SourceScan::FunctionSpan& span : spans_.back()) {
                if (span.kind == SourceScan::FunctionSpan::Class) {
                    classNames_.insert(lastPart(span.name));
                    noteSceneItem(source.code, span);
                }
            }
            const Names signalNames = signalsOf(source.code);
            areas_[areaOf(source.file)].signalNames.insert(signalNames.begin(), signalNames.end());
        }
        // A member declared const, or static and changing nothing, changes nothing where it is
        // defined either.
        for (size_t k = 0; k < sources_.size(); ++k) {
            for (const SourceScan::FunctionSpan& span : spans_[k]) {
                if (span.kind == SourceScan::FunctionSpan::Declaration && !changes(sources_[k].code, span, {})) {
                    pure_.insert(ownerOf(span.name) + "::" + lastPart(span.name));
                }
            }
        }
        for (size_t k = 0; k < sources_.size(); ++k) {
            readFunctions(sources_[k], spans_[k]);
            // The classes of buttons that take no focus, before their instances are looked for.
            findFocuslessTypes(sources_[k], spans_[k]);
        }
        for (size_t k = 0; k < sources_.size(); ++k) {
            read(sources_[k], spans_[k]);
        }
        // A list's drop, wherever its class defines it; without one the view moves the rows itself,
        // which no key reaches.
        for (Gesture& list : dragLists_) {
            const auto drop = dropCalls_.find(list.folder + "|" + list.owner);
            if (drop != dropCalls_.end()) {
                list.calls = drop->second;
            }
            gestures_.push_back(std::move(list));
        }
        for (const auto& [key, declaration] : declaredHandlers_) {
            if (!definedHandlers_.count(key)) {
                gestures_.push_back(declaration);
            }
        }
    }

    std::vector<Finding> findings() const
    {
        std::vector<Finding> found;
        for (const Gesture& gesture : gestures_) {
            const std::string lack = missing(gesture);
            if (!lack.empty()) {
                Finding finding = gesture.finding;
                finding.what += " " + lack + (gesture.owner.empty() ? std::string() : " (" + gesture.owner + ")");
                found.push_back(std::move(finding));
            }
        }
        std::sort(found.begin(), found.end(), [](const Finding& a, const Finding& b) {
            return std::tie(a.file, a.line, a.what) < std::tie(b.file, b.line, b.what);
        });
        found.erase(std::unique(found.begin(), found.end(),
                                [](const Finding& a, const Finding& b) { return a.file == b.file && a.line == b.line; }),
                    found.end());
        return found;
    }

private:
    static std::string headOf(const std::string& code, const SourceScan::FunctionSpan& span)
    {
        return code.substr(span.begin, (span.open == std::string::npos ? span.end : span.open) - span.begin);
    }

    // The signals a source's code declares: the void members of its Q_SIGNALS sections.
    static Names signalsOf(const std::string& code)
    {
        static const std::regex section(R"(\bQ_SIGNALS\s*:)");
        static const std::regex sectionEnd(R"(\b(?:public|protected|private)\b[^:;{}]*:|\bQ_SIGNALS\s*:|\};)");
        static const std::regex declaration(R"(\bvoid\s+(\w+)\s*\()");
        static const std::regex single(R"(\bQ_SIGNAL\s+void\s+(\w+)\s*\()");
        Names names;
        if (code.find("Q_SIGNAL") == std::string::npos) {
            return names;
        }
        for (auto it = std::sregex_iterator(code.begin(), code.end(), single); it != std::sregex_iterator(); ++it) {
            names.insert((*it)[1].str());
        }
        for (auto it = std::sregex_iterator(code.begin(), code.end(), section); it != std::sregex_iterator(); ++it) {
            const std::string rest = code.substr(static_cast<size_t>(it->position(0) + it->length(0)));
            std::smatch end;
            const std::string body = std::regex_search(rest, end, sectionEnd) ? rest.substr(0, static_cast<size_t>(end.position(0))) : rest;
            for (auto d = std::sregex_iterator(body.begin(), body.end(), declaration); d != std::sregex_iterator(); ++d) {
                names.insert((*d)[1].str());
            }
        }
        return names;
    }

    // Whether a function of the span changes something: a member not declared const, a free
    // function that returns nothing or takes something to change (a reference or a pointer not to
    // const); never a signal or a handler of events.
    bool changes(const std::string& code, const SourceScan::FunctionSpan& span, const Names& signalNames) const
    {
        const std::string name = lastPart(span.name);
        if (span.kind == SourceScan::FunctionSpan::Class || signalNames.count(name) || Receivers.count(name)) {
            return false;
        }
        const std::string head = headOf(code, span);
        if (pure_.count(ownerOf(span.name) + "::" + name)) {
            return false;
        }
        if (classNames_.count(ownerOf(span.name)) && !SourceScan::holdsWord(head, "static")) {
            return !isConst(head);
        }
        const size_t open = head.find('(');
        if (open == std::string::npos) {
            return false;
        }
        static const std::regex changed(R"((?:^|,)\s*(?!\s|const\b)[\w:<>\s]*[&*])");
        const std::string parameters = head.substr(open + 1);
        return SourceScan::holdsWord(head.substr(0, open), "void") || std::regex_search(parameters, changed);
    }

    // What a gesture lacks, or nothing when a key reaches it.
    std::string missing(const Gesture& gesture) const
    {
        const auto area = areas_.find(gesture.folder);
        switch (gesture.kind) {
        case Kind::MouseLink:
            return "reachable by the mouse only";
        case Kind::Link:
            if (area != areas_.end() && (area->second.keyboardLinks.count(gesture.owner) || reached(gesture, area->second))) {
                return {};
            }
            return "without links reachable by keyboard";
        case Kind::Action:
            break;
        }
        return area != areas_.end() && reached(gesture, area->second) ? std::string() : "without a key to its action";
    }

    // Whether a key path of the gesture's family reaches one of its actions.
    bool reached(const Gesture& gesture, const Area& area) const
    {
        const Names actions = actionsOf(gesture.calls, area);
        const auto family = families_.find(pairOf(gesture.finding.file));
        // A scene item's own gesture is reached by its own keys alone: a key of the view that
        // calls the same functions on the items it knows never reaches an item of another kind.
        const bool sceneItem = sceneItems_.count(gesture.owner) > 0;
        for (const KeyPath& keyPath : area.keyPaths) {
            if (keyPath.pair != pairOf(gesture.finding.file)
                && (family == families_.end() || !family->second.count(keyPath.pair))) {
                continue;
            }
            if (sceneItem && keyPath.owner != gesture.owner) {
                continue;
            }
            const Names reached = actionsOf(keyPath.calls, area);
            if (std::any_of(actions.begin(), actions.end(), [&reached](const std::string& name) { return reached.count(name); })) {
                return true;
            }
        }
        return false;
    }

    // The actions of a body's calls: the functions of its area that change something, called by
    // name or on an object, and those of the tree called by their qualified name.
    Names actionsIn(const Calls& calls, const Area& area) const
    {
        Names actions;
        for (const Names* names : {&calls.unqualified, &calls.members}) {
            for (const std::string& name : *names) {
                if (area.actions.count(name)) {
                    actions.insert(name);
                }
            }
        }
        for (const std::string& name : calls.qualified) {
            if (qualifiedActions_.count(name) || area.actions.count(lastPart(name))) {
                actions.insert(lastPart(name));
            }
        }
        return actions;
    }

    // The actions a handler's calls reach, and those the functions of its area that it calls
    // reach in turn, CallDepth calls deep.
    Names actionsOf(const Calls& calls, const Area& area) const
    {
        Names actions = actionsIn(calls, area);
        Names seen;
        std::vector<std::string> level;
        for (const Names* names : {&calls.unqualified, &calls.members}) {
            level.insert(level.end(), names->begin(), names->end());
        }
        for (int depth = 1; depth <= CallDepth && !level.empty(); ++depth) {
            std::vector<std::string> next;
            for (const std::string& name : level) {
                const auto bodies = area.functions.find(name);
                if (!seen.insert(name).second || Receivers.count(name) || bodies == area.functions.end()) {
                    continue;
                }
                for (const Calls& body : bodies->second) {
                    const Names more = actionsIn(body, area);
                    actions.insert(more.begin(), more.end());
                    next.insert(next.end(), body.unqualified.begin(), body.unqualified.end());
                    next.insert(next.end(), body.members.begin(), body.members.end());
                }
            }
            level = std::move(next);
        }
        return actions;
    }

    // Whether a handler hands its event on to another (an editor state's, or its own machine's)
    // rather than acting on it; or does nothing with it.
    static bool handsOn(const Calls& calls, const std::string& body = {}, const Names& events = {})
    {
        const auto handler = [](const std::string& name) { return StateMouseHandlers.count(name) || PressHandlers.count(name); };
        return std::any_of(calls.unqualified.begin(), calls.unqualified.end(), handler)
               || std::any_of(calls.members.begin(), calls.members.end(), handler)
               || (calls.unqualified.empty() && calls.members.empty() && calls.qualified.empty())
               || handsEventToAHandler(body, events);
    }

    // Whether a body hands its event, with a handler it names by address, to a function that
    // calls it ("forwardMouse(event, &EditableEmitter::onMousePress)").
    static bool handsEventToAHandler(const std::string& body, const Names& events)
    {
        static const std::regex call(R"(\b\w+\s*\()");
        if (events.empty() || body.find('&') == std::string::npos) {
            return false;
        }
        for (auto it = std::sregex_iterator(body.begin(), body.end(), call); it != std::sregex_iterator(); ++it) {
            const std::vector<std::string> arguments =
                SourceScan::argumentsAt(body, static_cast<size_t>(it->position(0) + it->length(0) - 1));
            const auto named = [](const std::string& argument) {
                const SourceScan::Member member = SourceScan::memberNamed(argument);
                return !member.name.empty() && !member.byMacro;
            };
            const auto event = [&events](const std::string& argument) { return events.count(SourceScan::trimmed(argument)) != 0; };
            if (std::any_of(arguments.begin(), arguments.end(), named) && std::any_of(arguments.begin(), arguments.end(), event)) {
                return true;
            }
        }
        return false;
    }

    void findFocuslessTypes(const Source& source, const std::vector<SourceScan::FunctionSpan>& spans)
    {
        static const std::regex itself(std::string(R"((?:^|[^\w.>])setFocusPolicy\s*\(\s*)") + NoTabFocus + R"(\s*\))");
        const std::string& code = source.code;
        if (code.find("NoFocus") == std::string::npos && code.find("ClickFocus") == std::string::npos) {
            return;
        }
        for (auto it = std::sregex_iterator(code.begin(), code.end(), itself); it != std::sregex_iterator(); ++it) {
            const size_t at = static_cast<size_t>(it->position(0));
            for (const SourceScan::FunctionSpan& span : spans) {
                if (span.kind == SourceScan::FunctionSpan::Function && span.open <= at && at <= span.end
                    && derivesFromAButton(ownerOf(span.name))) {
                    focuslessTypes_.push_back(ownerOf(span.name));
                }
            }
        }
    }

    bool derivesFromAButton(const std::string& name) const
    {
        for (size_t k = 0; k < sources_.size(); ++k) {
            for (const SourceScan::FunctionSpan& span : spans_[k]) {
                if (span.kind == SourceScan::FunctionSpan::Class && lastPart(span.name) == name) {
                    const std::string head = sources_[k].code.substr(span.begin, span.open - span.begin);
                    if (std::any_of(ButtonTypes.begin(), ButtonTypes.end(),
                                    [&head](const std::string& type) { return SourceScan::holdsWord(head, type); })) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    // The buttons of a source that take no focus: of a class that takes none, or set to take none.
    Names focuslessButtons(const Source& source) const
    {
        std::string declared = source.code;
        for (const Source* header : SourceScan::includedSources(source, tree_)) {
            declared += "\n;\n" + header->code;
        }
        const std::vector<std::string> focusless = SourceScan::variablesOf(declared, focuslessTypes_);
        Names names(focusless.begin(), focusless.end());
        static const std::regex set(std::string(R"((\w+)\s*(?:->|\.)\s*setFocusPolicy\s*\(\s*)") + NoTabFocus + R"(\s*\))");
        const std::string& code = source.code;
        if (code.find("NoFocus") != std::string::npos || code.find("ClickFocus") != std::string::npos) {
            const std::vector<std::string> buttons = SourceScan::variablesOf(declared, ButtonTypes);
            for (auto it = std::sregex_iterator(code.begin(), code.end(), set); it != std::sregex_iterator(); ++it) {
                if (std::find(buttons.begin(), buttons.end(), (*it)[1].str()) != buttons.end()) {
                    names.insert((*it)[1].str());
                }
            }
        }
        return names;
    }

    // A class of a scene's items: one based on Qt's graphics items.
    void noteSceneItem(const std::string& code, const SourceScan::FunctionSpan& span)
    {
        static const std::regex base(R"(:[^{]*\bQGraphics\w*(?:Item|Object|Widget)\b)");
        if (span.open != std::string::npos && span.open > span.begin
            && std::regex_search(code.substr(span.begin, span.open - span.begin), base)) {
            sceneItems_.insert(lastPart(span.name));
        }
    }

    Gesture gestureAt(const Source& source, size_t at, const std::string& what, const std::string& owner) const
    {
        const int line = SourceScan::lineAt(source.code, at);
        return Gesture{{source.file, line, what, SourceScan::lineText(source.text, line)}, owner, areaOf(source.file), {},
                       Kind::Action};
    }

    // The class whose body holds the offset, or the class of the function that does.
    static std::string ownerAt(const std::vector<SourceScan::FunctionSpan>& spans, size_t at)
    {
        std::string owner;
        size_t innermost = 0;
        for (const SourceScan::FunctionSpan& span : spans) {
            if (span.open != std::string::npos && span.open <= at && at <= span.end && span.open >= innermost) {
                innermost = span.open;
                owner = span.kind == SourceScan::FunctionSpan::Class ? lastPart(span.name) : ownerOf(span.name);
            }
        }
        return owner;
    }

    // What each function of the area calls, by the function's name, and which change something.
    void readFunctions(const Source& source, const std::vector<SourceScan::FunctionSpan>& spans)
    {
        Area& area = areas_[areaOf(source.file)];
        for (const SourceScan::FunctionSpan& span : spans) {
            if (changes(source.code, span, area.signalNames)) {
                area.actions.insert(lastPart(span.name));
            }
            if (span.kind == SourceScan::FunctionSpan::Function) {
                area.functions[lastPart(span.name)].push_back(
                    callsIn(source.code.substr(span.open, span.end - span.open + 1), eventParameters(headOf(source.code, span))));
            }
        }
    }

    void addGesture(Gesture gesture, const Calls& calls, const std::string& body = {}, const Names& events = {})
    {
        if (!handsOn(calls, body, events)) {
            gesture.calls = calls;
            gestures_.push_back(std::move(gesture));
        }
    }

    // The gestures and key paths of a source.
    void read(const Source& source, const std::vector<SourceScan::FunctionSpan>& spans)
    {
        const std::string& code = source.code;
        const std::string areaName = areaOf(source.file);
        Area& area = areas_[areaName];
        for (const SourceScan::FunctionSpan& span : spans) {
            const std::string name = lastPart(span.name);
            const std::string owner = ownerOf(span.name);
            const auto key = std::make_tuple(source.file.parent_path().generic_string(), owner, name);
            if (span.kind == SourceScan::FunctionSpan::Declaration && PressHandlers.count(name)) {
                declaredHandlers_.emplace(key, gestureAt(source, span.begin, name, owner));
            }
            if (span.kind != SourceScan::FunctionSpan::Function) {
                continue;
            }
            const std::string body = code.substr(span.open, span.end - span.open + 1);
            const Names events = eventParameters(headOf(code, span));
            const Calls calls = callsIn(body, events);
            if (PressHandlers.count(name)) {
                if (headOf(code, span).find("QGraphicsSceneMouseEvent") != std::string::npos) {
                    sceneItems_.insert(owner);
                }
                definedHandlers_.insert(key);
                addGesture(gestureAt(source, span.begin, name, owner), calls, body, events);
            } else if (StateMouseHandlers.count(name) && readsAClick(body)) {
                addGesture(gestureAt(source, span.begin, name, owner), calls, body, events);
            } else if (name == "mouseMoveEvent" && drags(body)) {
                addGesture(gestureAt(source, span.begin, "a drag in mouseMoveEvent", owner), calls, body, events);
            } else if (DropHandlers.count(name)) {
                Calls& drop = dropCalls_[areaName + "|" + owner];
                drop.unqualified.insert(calls.unqualified.begin(), calls.unqualified.end());
                drop.members.insert(calls.members.begin(), calls.members.end());
                drop.qualified.insert(calls.qualified.begin(), calls.qualified.end());
            } else if (KeyHandlers.count(name)) {
                area.keyPaths.push_back({pairOf(source.file), calls, owner});
            }
            readEventCases(source, span, body, area);
        }
        readConnections(source, spans, area);
        readLinks(source, spans, area);
        readDragLists(source, spans);
    }

    // Whether a move handler drags: it starts a drag (a QDrag, a call named for a drag, past the
    // distance a drag starts at), or acts while a button is held.
    static bool drags(const std::string& body)
    {
        static const std::regex drag(R"(\bQDrag\b|\bbuttons\s*\(\s*\)|\bQt\s*::\s*(?:MouseButton\s*::\s*)?LeftButton\b|)"
                                     R"(\bstartDragDistance\b|\b\w*[Dd]rag\w*\s*\()");
        return std::regex_search(body, drag);
    }

    // The part of a handler of every event a cast reaches: the block of the "if" that makes it, or
    // the rest of the body from the cast.
    static std::string castReachOf(const std::string& body, size_t at)
    {
        const std::string reached = reachOf(body, at);
        return reached.find('{') != std::string::npos ? reached : body.substr(at);
    }

    // The views set to move their rows by a drag: each a gesture whose action is what the view's
    // class runs on a drop (its dropEvent, dropMimeData, moveRows), read once the sources are.
    void readDragLists(const Source& source, const std::vector<SourceScan::FunctionSpan>& spans)
    {
        static const std::regex reorder(R"(\bsetDragDropMode\s*\(\s*(?:\w+\s*::\s*)*(InternalMove|DragDrop)\b)");
        const std::string& code = source.code;
        if (code.find("setDragDropMode") == std::string::npos) {
            return;
        }
        for (auto it = std::sregex_iterator(code.begin(), code.end(), reorder); it != std::sregex_iterator(); ++it) {
            const size_t at = static_cast<size_t>(it->position(0));
            dragLists_.push_back(gestureAt(source, at, "a drag-to-reorder list (" + (*it)[1].str() + ")", ownerAt(spans, at)));
        }
    }
    static bool readsAClick(const std::string& body)
    {
        static const std::regex click(R"(\w*(?:Press|Release|DoubleClick|DblClick)\b)");
        return std::regex_search(body, click);
    }

    // An event filter's or event()'s cases of the mouse's clicks and of the keys.
    void readEventCases(const Source& source, const SourceScan::FunctionSpan& span, const std::string& body, Area& area)
    {
        static const std::regex cases(R"(\bQEvent\s*::\s*(?:Type\s*::\s*)?(MouseButtonPress|MouseButtonRelease|)"
                                      R"(MouseButtonDblClick|GraphicsSceneMousePress|GraphicsSceneMouseRelease|)"
                                      R"(GraphicsSceneMouseDoubleClick|KeyPress|KeyRelease|ShortcutOverride)\b)");
        static const std::regex cast(R"(\bdynamic_cast\s*<\s*(?:const\s+)?(QMouseEvent|QGraphicsSceneMouseEvent)\s*\*\s*>)");
        if (body.find("QEvent") == std::string::npos && body.find("MouseEvent") == std::string::npos) {
            return;
        }
        const Names events = eventParameters(headOf(source.code, span));
        // A filter that hands the mouse to its machine acts on none of its cases itself.
        const bool handsTheMouseOn = handsOn(callsIn(body, events));
        // A handler of every event that tells a click by its class, not by its type.
        if (EventHandlers.count(lastPart(span.name)) && !handsTheMouseOn) {
            for (auto it = std::sregex_iterator(body.begin(), body.end(), cast); it != std::sregex_iterator(); ++it) {
                const size_t at = static_cast<size_t>(it->position(0));
                addGesture(gestureAt(source, span.open + at, "dynamic_cast<" + (*it)[1].str() + "*>", ownerOf(span.name)),
                           callsIn(castReachOf(body, at), events));
            }
        }
        for (auto it = std::sregex_iterator(body.begin(), body.end(), cases); it != std::sregex_iterator(); ++it) {
            const std::string event = (*it)[1].str();
            const Calls calls = callsIn(reachOf(body, static_cast<size_t>(it->position(0))), events);
            if (event.starts_with("Key") || event == "ShortcutOverride") {
                area.keyPaths.push_back({pairOf(source.file), calls, ownerOf(span.name)});
            } else if (!handsTheMouseOn) {
                addGesture(gestureAt(source, span.open + static_cast<size_t>(it->position(0)), "QEvent::" + event,
                                     ownerOf(span.name)),
                           calls);
            }
        }
    }

    // The connections of signals: a view's click and a focusless button's are gestures; a view's
    // activation, a shortcut's and an action's are key paths; a shortcut made with its function
    // and an entry added to a menu with its function are key paths too.
    void readConnections(const Source& source, const std::vector<SourceScan::FunctionSpan>& spans, Area& area)
    {
        static const std::regex calls(R"((?:^|[^\w])(connect|addAction|QShortcut)\s*(\w+\s*)?\()");
        const std::string& code = source.code;
        if (code.find("connect") == std::string::npos && code.find("addAction") == std::string::npos
            && code.find("QShortcut") == std::string::npos) {
            return;
        }
        Names buttons;
        bool buttonsRead = false;
        for (auto it = std::sregex_iterator(code.begin(), code.end(), calls); it != std::sregex_iterator(); ++it) {
            const size_t open = static_cast<size_t>(it->position(0) + it->length(0) - 1);
            const std::vector<std::string> arguments = SourceScan::argumentsAt(code, open);
            const std::string kind = (*it)[1].str();
            Calls receiver;
            if (kind != "connect") {
                // A shortcut or a menu's entry made with the function it runs.
                for (size_t k = 1; k < arguments.size(); ++k) {
                    if (receiverCalls(arguments[k], receiver)) {
                        area.keyPaths.push_back(
                            {pairOf(source.file), receiver, ownerAt(spans, static_cast<size_t>(it->position(0)))});
                        break;
                    }
                }
                continue;
            }
            if (arguments.size() < 3) {
                continue;
            }
            const SourceScan::Member named = SourceScan::memberNamed(arguments[1]);
            const std::string& senderClass = named.owner;
            const std::string& signal = named.name;
            if (signal.empty()) {
                continue;
            }
            for (size_t k = 2; k < arguments.size() && !receiverCalls(arguments[k], receiver); ++k) {
            }
            const size_t at = static_cast<size_t>(it->position(1));
            const std::string owner = ownerAt(spans, at);
            if (KeyPathSignals.count(signal)) {
                area.keyPaths.push_back({pairOf(source.file), receiver, owner});
            } else if (ViewClicks.count(signal)
                       || (ButtonClicks.count(signal) && std::regex_search(senderClass, viewClass()))) {
                Gesture gesture = gestureAt(source, at, senderClass.empty() ? signal : senderClass + "::" + signal, owner);
                gesture.calls = receiver;
                gestures_.push_back(std::move(gesture));
            } else if (signal == "linkActivated") {
                Gesture gesture = gestureAt(source, at, signal, owner);
                gesture.kind = Kind::Link;
                gesture.calls = receiver;
                gestures_.push_back(std::move(gesture));
            } else if (ButtonClicks.count(signal)) {
                if (!buttonsRead) {
                    buttons = focuslessButtons(source);
                    buttonsRead = true;
                }
                const std::string sender = SourceScan::trimmed(arguments[0]);
                if (buttons.count(sender)) {
                    Gesture gesture = gestureAt(source, at, "a click of a button that takes no focus (" + sender + ")", owner);
                    gesture.calls = receiver;
                    gestures_.push_back(std::move(gesture));
                }
            }
        }
    }

    static const std::regex& viewClass()
    {
        static const std::regex view(R"(^Q\w*(?:View|ListWidget|TreeWidget|TableWidget)$)");
        return view;
    }

    // The links of labels: opened by a label, given to the mouse alone, or taken by keyboard.
    void readLinks(const Source& source, const std::vector<SourceScan::FunctionSpan>& spans, Area& area)
    {
        static const std::regex opened(R"(\bsetOpenExternalLinks\s*\(\s*true\b)");
        static const std::regex mouseOnly(R"(\bQt\s*::\s*LinksAccessibleByMouse\b)");
        static const std::regex keyboard(R"(\bQt\s*::\s*(?:LinksAccessibleByKeyboard|TextBrowserInteraction)\b)");
        const std::string& code = source.code;
        if (code.find("Links") == std::string::npos && code.find("TextBrowserInteraction") == std::string::npos) {
            return;
        }
        for (auto it = std::sregex_iterator(code.begin(), code.end(), keyboard); it != std::sregex_iterator(); ++it) {
            area.keyboardLinks.insert(ownerAt(spans, static_cast<size_t>(it->position(0))));
        }
        for (auto it = std::sregex_iterator(code.begin(), code.end(), opened); it != std::sregex_iterator(); ++it) {
            const size_t at = static_cast<size_t>(it->position(0));
            Gesture gesture = gestureAt(source, at, "setOpenExternalLinks(true)", ownerAt(spans, at));
            gesture.kind = Kind::Link;
            gestures_.push_back(std::move(gesture));
        }
        for (auto it = std::sregex_iterator(code.begin(), code.end(), mouseOnly); it != std::sregex_iterator(); ++it) {
            const size_t at = static_cast<size_t>(it->position(0));
            const size_t start = code.find_last_of(";{}", at);
            const std::string statement = code.substr(start == std::string::npos ? 0 : start, code.find(';', at) - start);
            if (statement.find("LinksAccessibleByKeyboard") == std::string::npos) {
                Gesture gesture = gestureAt(source, at, "Qt::LinksAccessibleByMouse", ownerAt(spans, at));
                gesture.kind = Kind::MouseLink;
                gestures_.push_back(std::move(gesture));
            }
        }
    }

    const std::vector<Source>& sources_;
    std::map<fs::path, const Source*> tree_;
    std::vector<std::vector<SourceScan::FunctionSpan>> spans_;
    std::vector<std::string> focuslessTypes_;
    std::map<std::string, Area> areas_;
    std::map<std::string, Names> families_; // the pairs of files of a folder that one includes
    Names classNames_;       // the classes the tree's headers declare
    Names sceneItems_;       // the classes of scene items, whose gestures only their own keys reach
    Names pure_;             // "X::f" of the members declared to change nothing
    Names qualifiedActions_; // "X::f" of the tree's functions that change something
    std::vector<Gesture> gestures_;
    std::vector<Gesture> dragLists_;
    std::map<std::string, Calls> dropCalls_; // what each class of an area ("area|class") runs on a drop
    std::map<std::tuple<std::string, std::string, std::string>, Gesture> declaredHandlers_;
    std::set<std::tuple<std::string, std::string, std::string>> definedHandlers_;
};

// Words without which a source holds no gesture: a folder none of whose sources hold one is not
// read.
constexpr std::string_view GestureWords[] = {"mouse",         "Mouse",             "Clicked",
                                             "Pressed",       "linkActivated",     "OpenExternalLinks",
                                             "LinksAccessibleByMouse", "::clicked", "::pressed",
                                             "NoFocus",       "ClickFocus",        "eventMouse",
                                             "setDragDropMode", "stateChanged",    "StateChanged"};

bool mayHoldGestures(const std::string& text)
{
    return std::any_of(std::begin(GestureWords), std::end(GestureWords),
                       [&text](std::string_view word) { return text.find(word) != std::string::npos; });
}

} // namespace

// The reasons that several handlers of one control share.
constexpr std::string_view PickerEntry = "an entry of the block picker, whose arrows highlight an entry and whose Return "
                                         "inserts it, as a press and a drag do (BlockPickerPopup)";
constexpr std::string_view PaletteEntry = "a press and a release on a palette entry only mark the drag its moves start; "
                                          "Return on the entry puts the block into the scheme (BlockWidget::keyPressEvent)";
constexpr std::string_view DragField = "the drag of a drag field, whose spin box takes the same changes by keys (Up, Down, "
                                       "Page Up, Page Down and typing, however the focus came)";
constexpr std::string_view SceneEffect = "an effect of the scene moved, turned or dragged in the view; its rows in "
                                         "Properties (Position, Rotation angle) take the same changes by keys";
constexpr std::string_view ToolTipWindow =
    "a tool tip window, which takes no focus and closes on its own; it shows a control's tool tip, which a screen "
    "reader reads as the control's description, and a block's help, links included, is also the box F1 shows for the "
    "selected block, whose links Tab reaches (EmitterWnd)";
constexpr std::string_view PaintedArea = "no key yet: the painted-area editor's brush and the move of its mask are the "
                                         "mouse's alone";

const std::vector<Allowed>& allowedPlaces()
{
    static const std::vector<Allowed> places = {
        {"libs/property_browser/qtbooledit.cpp:QtBoolEdit::mousePressEvent",
         "a press on the cell toggles its check box, the editor's focus proxy, which Space toggles"},
        {"editor/common/scheme/palette/block_picker_popup.cpp:BlockItem::mousePressEvent", PickerEntry},
        {"editor/common/scheme/palette/block_picker_popup.cpp:BlockItem::mouseMoveEvent", PickerEntry},
        {"editor/common/scheme/palette/block_picker_popup.cpp:BlockItem::mouseReleaseEvent", PickerEntry},
        {"editor/common/scheme/palette/palette_entry_widgets.cpp:BlockWidget::mousePressEvent", PaletteEntry},
        {"editor/common/scheme/palette/palette_entry_widgets.cpp:BlockWidget::mouseMoveEvent", PaletteEntry},
        {"editor/common/scheme/palette/palette_entry_widgets.cpp:BlockWidget::mouseReleaseEvent", PaletteEntry},
        {"editor/common/widgets/drag_spin_box.cpp:IdleState::mousePressEvent", DragField},
        {"editor/common/widgets/drag_spin_box.cpp:DragState::mousePressEvent", DragField},
        {"editor/common/widgets/drag_spin_box.cpp:DragState::mouseReleaseEvent", DragField},
        {"editor/common/block_editors/construct/origin_picker_dialog.cpp:OriginTextureWidget::mouseReleaseEvent",
         "the release ends the drag and reports the origin, as the arrows report the origin they move "
         "(originUpdated, originChanged)"},
        {"editor/common/notifications/notification_status_widget.cpp:NotificationStatusWidget::mousePressEvent",
         "the press emits clicked, as Return, Enter and Space on the field do"},
        {"editor/common/notifications/popup_item.cpp:Item::Item",
         "a pop-up's action buttons never take the focus from the work; the notification history (Ctrl+Shift+M) "
         "offers each notice's actions as buttons that Tab reaches"},
        {"editor/common/project_window/tree_widget_folder_base.cpp:TreeWidgetFolderBase::TreeWidgetFolderBase",
         "the row's create button opens a menu of Create folder and Create effect, which Ctrl+Shift+N and Ctrl+N "
         "run from the project tree"},
        {"editor/common/project_window/tree_widget_root.cpp:TreeWidgetRoot::TreeWidgetRoot",
         "the root row's menu button opens the project's menu, which the menu bar holds, and its save button "
         "writes the project file, as Save all (Ctrl+Shift+S) does"},
        {"editor/preview/scene/tree_widget_rows.cpp:TreeWidgetHeader::TreeWidgetHeader",
         "the header's buttons call the scene list's adds (addPicture and its kin) through a table, which the "
         "list's context menu (the Menu key) runs too"},
        {"editor/preview/editors/view_part_ed_states.cpp:ViewPartEdStates::Idle::eventMouse", SceneEffect},
        {"editor/preview/editors/view_part_ed_states.cpp:ViewPartEdStates::BeforeMove::eventMouse", SceneEffect},
        {"editor/preview/editors/view_part_ed_states.cpp:ViewPartEdStates::Gesture::eventMouse", SceneEffect},
        {"editor/preview/editors/view_pic_ed_states.cpp:ViewPicEdStates::BeforeMove::eventMouse",
         "a press on a picture, sequence or video of the scene that a move starts or a release ends; the move it "
         "starts is its rows' in Properties (Center), which take the same change by keys"},
        {"editor/common/widgets/tooltip.cpp:Tooltip::Tooltip", ToolTipWindow},
        {"editor/common/widgets/tooltip.cpp:Tooltip::mouseReleaseEvent", ToolTipWindow},
        // No key yet: each of these gestures lacks one, and its row goes when the key comes.
        {"editor/common/project_window/tree.cpp:Tree::Tree",
         "no key yet: a click on an effect's row shows its settings in Properties; Return opens the effect"},
        {"editor/preview/editors/area_ed_states.cpp:AreaEdStates::Idle::eventMouse", PaintedArea},
        {"editor/preview/editors/area_ed_states.cpp:AreaEdStates::Draw::eventMouse", PaintedArea},
        {"editor/preview/editors/area_ed_states.cpp:AreaEdStates::Move::eventMouse", PaintedArea},
    };
    return places;
}

std::vector<Finding> checkSources(const std::vector<Source>& sources)
{
    // A gesture's key may lie in any source of its area: every source of an area with gestures.
    std::set<std::string> areas;
    for (const Source& source : sources) {
        if (mayHoldGestures(source.text)) {
            areas.insert(areaOf(source.file));
        }
    }
    std::vector<Source> read;
    for (const Source& source : sources) {
        if (areas.count(areaOf(source.file))) {
            read.push_back(source);
        }
    }
    return Reader(read, sources).findings();
}

std::vector<Finding> checkText(const fs::path& file, std::string_view text)
{
    return checkSources({SourceScan::sourceOf(file, std::string(text))});
}

std::vector<Finding> wideAllowances(const std::vector<Allowed>& allowed, const std::vector<Source>& sources)
{
    const fs::path table = "tools/mouse_only/mouse_only.cpp";
    const Source* tableSource = nullptr;
    for (const Source& source : sources) {
        if (source.file == table) {
            tableSource = &source;
        }
    }
    std::vector<Finding> found;
    for (const Allowed& place : allowed) {
        const std::string file(place.file());
        const std::string name(place.name());
        const auto inPlace = [&](const Source& source) {
            const std::string path = source.file.generic_string();
            return file.ends_with('/') ? path.starts_with(file) : path == file;
        };
        const auto source = std::find_if(sources.begin(), sources.end(), inPlace);
        if (source == sources.end()) {
            continue;
        }
        std::string wide;
        if (name.empty()) {
            wide = file.ends_with('/') ? "a whole folder" : "a whole file";
        } else if (name.ends_with("::")) {
            wide = "every function of a scope";
        } else {
            for (const SourceScan::FunctionSpan& span : SourceScan::functionsIn(source->code)) {
                if (span.kind == SourceScan::FunctionSpan::Class && SourceScan::namesFunction(span.name, name)) {
                    wide = "a whole class";
                }
            }
        }
        if (wide.empty()) {
            continue;
        }
        // Found at its row of the table when the table is read.
        int line = 0;
        if (tableSource) {
            const size_t at = tableSource->text.find("\"" + std::string(place.place) + "\"");
            line = at == std::string::npos ? 0 : SourceScan::lineAt(tableSource->text, at);
        }
        found.push_back({table, line, "an allowance of " + wide + " (" + std::string(place.place) + ")",
                         line > 0 ? SourceScan::lineText(tableSource->text, line) : std::string(place.reason)});
    }
    return found;
}

const SourceScan::Check& check()
{
    static const SourceScan::Check gestures{false, allowedPlaces(), [](const std::vector<Source>& sources) {
                                                std::vector<Finding> found = checkSources(sources);
                                                for (Finding& wide : wideAllowances(allowedPlaces(), sources)) {
                                                    found.push_back(std::move(wide));
                                                }
                                                return found;
                                            }};
    return gestures;
}

} // namespace MouseOnly

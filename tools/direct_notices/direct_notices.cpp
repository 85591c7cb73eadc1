#include "direct_notices/direct_notices.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace DirectNotices {

namespace {

using SourceScan::Pattern;
using Names = std::vector<std::string>;

// The calls of the telling path: its boxes, its alert, its questions and the editor's notifier.
const std::regex& tellingCall()
{
    static const std::regex call(R"((?:^|[^\w])(?:tell|openNotice|announce|ask)\s*\(|(?:\.|->)\s*notify\s*\()");
    return call;
}

// The buttons a literal list of standard buttons names ("QMessageBox::Yes | QMessageBox::No"),
// Help and NoButton not counted: a Help button answers nothing. Nothing for any other expression.
std::optional<int> literalButtons(const std::string& list)
{
    static const std::regex literal(R"(^[\s()|]*(?:(?:QMessageBox::)?(?:StandardButton::)?\w+\b[\s()|]*)*$)");
    static const std::regex name(R"((?:QMessageBox::)?(?:StandardButton::)?(\w+))");
    static const std::set<std::string> standard = {
        "Ok",    "Save",   "SaveAll", "Open",   "Yes",     "YesToAll", "No",    "NoToAll",         "Abort",
        "Retry", "Ignore", "Close",   "Cancel", "Discard", "Apply",    "Reset", "RestoreDefaults", "Help", "NoButton"};
    if (!std::regex_match(list, literal)) {
        return std::nullopt;
    }
    int count = 0;
    for (auto it = std::sregex_iterator(list.begin(), list.end(), name); it != std::sregex_iterator(); ++it) {
        const std::string button = (*it)[1].str();
        if (!standard.count(button)) {
            return std::nullopt;
        }
        count += button != "Help" && button != "NoButton";
    }
    return count;
}

// The buttons a list of standard buttons holds: a literal's, and several for any other expression
// (a variable, a choice between lists).
int buttonsIn(const std::string& list)
{
    return literalButtons(list).value_or(2);
}

// The buttons of a QMessageBox's constructor or static function: the fourth argument of
// QMessageBox(icon, title, text, buttons, ...) and of QMessageBox::warning(parent, title, text,
// buttons, ...); none before it (QMessageBox(parent), or OK added when it shows).
int buttonsOf(const std::vector<std::string>& arguments)
{
    return arguments.size() < 4 ? 0 : buttonsIn(arguments[3]);
}

// Whether a message box built or shown with these arguments only informs: it offers at most one
// button. A box with a choice asks.
bool onlyInforms(const std::vector<std::string>& arguments)
{
    return buttonsOf(arguments) <= 1;
}

using SourceScan::nameBefore;

// The status bars a source's code and its headers' hold: variables of the type, and those given
// a window's status bar.
Names statusBarsOf(const std::string& code)
{
    Names names = SourceScan::variablesOf(code, {"QStatusBar"});
    static const std::regex given(R"((\w+)\s*=[^;=]*?statusBar\s*\(\s*\))");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), given); it != std::sregex_iterator(); ++it) {
        if (std::find(names.begin(), names.end(), (*it)[1].str()) == names.end()) {
            names.push_back((*it)[1].str());
        }
    }
    return names;
}

// The offset of the '{' of the innermost block around the offset; npos outside every block.
size_t blockAround(const std::string& code, size_t at)
{
    int depth = 0;
    for (size_t k = at; k-- > 0;) {
        if (code[k] == '}') {
            ++depth;
        } else if (code[k] == '{' && depth-- == 0) {
            return k;
        }
    }
    return std::string::npos;
}

// Whether the block around the offset is a handler of an exception: "catch (...) {".
bool inCatch(const std::string& code, size_t at)
{
    const size_t open = blockAround(code, at);
    if (open == std::string::npos) {
        return false;
    }
    size_t close = open;
    while (close > 0 && std::isspace(static_cast<unsigned char>(code[close - 1]))) {
        --close;
    }
    if (close == 0 || code[close - 1] != ')') {
        return false;
    }
    int depth = 0;
    size_t k = close;
    while (k-- > 0) {
        depth += code[k] == ')' ? 1 : code[k] == '(' ? -1 : 0;
        if (depth == 0) {
            break;
        }
    }
    return nameBefore(code, k) == "catch";
}

// Whether a text set at the offset shows a failure: painted red (the raw lines of its statement
// name a red colour), an exception's what() or a device's errorString(), or set in a handler of an
// exception.
bool showsAFailure(const Source& source, size_t at, const std::vector<std::string>& arguments)
{
    const std::string& code = source.code;
    const bool fromFailure = std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument.find("what()") != std::string::npos || argument.find("errorString()") != std::string::npos;
    });
    if (fromFailure || inCatch(code, at)) {
        return true;
    }
    const size_t end = code.find(';', at);
    std::string raw;
    for (int line = SourceScan::lineAt(code, at); line <= SourceScan::lineAt(code, end == std::string::npos ? at : end);
         ++line) {
        raw += SourceScan::lineText(source.text, line) + "\n";
    }
    std::transform(raw.begin(), raw.end(), raw.begin(), [](unsigned char c) { return std::tolower(c); });
    // A text that says a failure in its own words, painted or not.
    static const std::regex failureWords(
        R"re("[^"\n]*\b(?:cannot|can't|could not|couldn't|failed|failure|error|unable to|not found|invalid|refused)\b[^"\n]*")re");
    return (raw.find("color") != std::string::npos && SourceScan::holdsWord(raw, "red"))
           || std::regex_search(raw, failureWords);
}

// Whether the function around the offset announces what it shows.
bool announcedAround(const std::string& code, size_t at, const std::vector<SourceScan::FunctionSpan>& spans)
{
    for (const SourceScan::FunctionSpan& span : spans) {
        if (span.kind == SourceScan::FunctionSpan::Function && span.open <= at && at <= span.end) {
            return code.substr(span.open, span.end - span.open).find("announce") != std::string::npos;
        }
    }
    return false;
}

std::vector<Finding> messagesIn(const Source& source, const Names& statusBars)
{
    using SourceScan::patternOf;
    static const std::vector<Pattern> fixed = {
        patternOf(R"(\bQMessageBox::(information|warning|critical)\s*\()", "QMessageBox::%1", {"QMessageBox"}, onlyInforms),
        patternOf(R"(\bQMessageBox::(about|aboutQt)\s*\()", "QMessageBox::%1", {"QMessageBox"}),
        // A box built by hand, on the stack, on the heap or in a smart pointer, with no choice.
        patternOf(R"((?:\bnew\s+QMessageBox|\bQMessageBox\s+\w+|\bmake_(?:unique|shared)<QMessageBox>)\s*\()",
                  "a message box that only informs", {"QMessageBox"}, onlyInforms),
        patternOf(R"(\bQMessageBox\s+\w+\s*;)", "a message box built by hand", {"QMessageBox"}),
        patternOf(R"(\b(QErrorMessage)\b)", "%1", {"QErrorMessage"}),
        patternOf(R"(\bQToolTip::showText\s*\()", "a tool tip put up by hand", {"QToolTip"}),
        patternOf(R"(\bstatusBar\s*\(\s*\)\s*(?:->|\.)\s*showMessage\s*\()", "a status bar's message", {"showMessage"}),
    };
    std::vector<Pattern> patterns = fixed;
    if (!statusBars.empty()) {
        Pattern held = SourceScan::patternOf(R"((?:->|\.)\s*showMessage\s*\()", "a status bar's message", {"showMessage"});
        held.matched = [&statusBars](const std::string& code, size_t at, const std::smatch&) {
            return std::find(statusBars.begin(), statusBars.end(), nameBefore(code, at)) != statusBars.end();
        };
        patterns.push_back(std::move(held));
    }
    // A failure shown in a label or a text by a function that does not announce it.
    auto spans = std::make_shared<std::vector<SourceScan::FunctionSpan>>();
    Pattern shown = SourceScan::patternOf(R"((?:->|\.)\s*(?:setText|setPlainText|setHtml|setInformativeText)\s*\()",
                                          "a failure shown without QtExt::announce",
                                          {"setText", "setPlainText", "setHtml", "setInformativeText"});
    shown.matched = [&source, spans](const std::string& code, size_t at, const std::smatch& match) {
        const std::vector<std::string> arguments =
            SourceScan::argumentsAt(code, at + static_cast<size_t>(match.length(0)) - 1);
        if (arguments.empty() || !showsAFailure(source, at, arguments)) {
            return false;
        }
        if (spans->empty()) {
            *spans = SourceScan::functionsIn(code);
        }
        return !announcedAround(code, at, *spans);
    };
    patterns.push_back(std::move(shown));
    return SourceScan::findIn(source, patterns);
}

// ---- Questions ----

// The message box types the code knows: QMessageBox and the classes it derives from them.
Names boxTypesOf(const std::string& code)
{
    Names types = {"QMessageBox"};
    if (code.find("QMessageBox") == std::string::npos) {
        return types;
    }
    static const std::regex derived(R"(\b(?:class|struct)\s+(\w+)(?:\s+final)?\s*:([^{;]*)\{)");
    for (bool grew = true; grew;) {
        grew = false;
        for (auto it = std::sregex_iterator(code.begin(), code.end(), derived); it != std::sregex_iterator(); ++it) {
            const std::string name = (*it)[1].str();
            const std::string bases = (*it)[2].str();
            if (std::find(types.begin(), types.end(), name) == types.end()
                && std::any_of(types.begin(), types.end(),
                               [&bases](const std::string& type) { return SourceScan::holdsWord(bases, type); })) {
                types.push_back(name);
                grew = true;
            }
        }
    }
    return types;
}

// The buttons a box of a derived class is made with: the most that one of its arguments names,
// a list of standard buttons or an argument named for buttons.
int buttonsOfDerived(const std::vector<std::string>& arguments)
{
    int most = 0;
    for (const std::string& argument : arguments) {
        std::string lower = argument;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        const std::optional<int> literal = literalButtons(argument);
        if (literal) {
            most = std::max(most, *literal);
        } else if (lower.find("button") != std::string::npos) {
            most = std::max(most, 2);
        }
    }
    return most;
}

// What a box variable is given and how it is shown from the offset up to the end: its buttons
// (those it was made with, standard ones set instead, buttons added) and whether it is exec'd,
// opened or shown, or handed on to show: returned, or given to a function ("execModal(&box)").
struct BoxUse {
    int buttons = 0;
    bool shown = false;
};

BoxUse useOf(const std::string& code, const std::string& variable, size_t from, size_t to, int made)
{
    BoxUse use{made, false};
    int added = 0;
    const std::regex called("\\b" + variable + R"(\s*(?:\.|->)\s*(addButton|setStandardButtons|exec|open|show|setVisible)\s*\()");
    // Returned to the caller, or handed to a function ("execModal(&box)"), not tested ("if (box)").
    const std::regex returned("\\breturn\\s+(?:std::move\\s*\\(\\s*)?" + variable + "\\b");
    const std::regex handed(R"(([(,])\s*(?:&|\*|std::move\s*\(\s*)?)" + variable + R"(\s*\)?\s*[,)])");
    const auto begin = code.begin() + static_cast<std::ptrdiff_t>(from);
    const auto end = code.begin() + static_cast<std::ptrdiff_t>(to);
    for (auto it = std::sregex_iterator(begin, end, called); it != std::sregex_iterator(); ++it) {
        const std::string call = (*it)[1].str();
        const std::vector<std::string> arguments =
            SourceScan::argumentsAt(code, from + static_cast<size_t>(it->position(0) + it->length(0)) - 1);
        if (call == "addButton") {
            added += arguments.empty() ? 1 : std::min(1, buttonsIn(arguments[0]));
        } else if (call == "setStandardButtons") {
            use.buttons = arguments.empty() ? 0 : buttonsIn(arguments[0]);
        } else if (call == "setVisible") {
            use.shown = use.shown || (!arguments.empty() && SourceScan::trimmed(arguments[0]) == "true");
        } else {
            use.shown = true;
        }
    }
    use.buttons += added;
    use.shown = use.shown || std::regex_search(begin, end, returned);
    for (auto it = std::sregex_iterator(begin, end, handed); !use.shown && it != std::sregex_iterator(); ++it) {
        static const std::set<std::string> statements = {"if", "while", "switch", "return", "sizeof"};
        const size_t at = from + static_cast<size_t>(it->position(1));
        use.shown = code[at] == ',' || !statements.count(SourceScan::nameBefore(code, at));
    }
    return use;
}

// The questions a source asks around the asking path: QMessageBox::question, a static message
// box given a choice, and a message box (of a class the source or its headers derive from it too)
// made with more than one button, or given them later, that the code shows by hand or hands on to
// show. A box is followed through its variable in the function that makes it, or through the
// whole source when the variable is a member.
// Where a variable made at the offset lives to: the end of its function, or of the whole source for
// a member (a name ending in '_'). The source's functions are read once, when first asked.
size_t scopeEndOf(const std::string& code, const std::string& variable, size_t at,
                  std::vector<SourceScan::FunctionSpan>& spans)
{
    if (variable.ends_with('_')) {
        return code.size();
    }
    if (spans.empty()) {
        spans = SourceScan::functionsIn(code);
    }
    size_t to = code.size();
    for (const SourceScan::FunctionSpan& span : spans) {
        if (span.kind == SourceScan::FunctionSpan::Function && span.open <= at && at <= span.end) {
            to = span.end;
        }
    }
    return to;
}

std::vector<Finding> questionsIn(const Source& source, const Names& boxTypes)
{
    using SourceScan::patternOf;
    static const std::vector<Pattern> fixed = {
        patternOf(R"(\bQMessageBox::(question)\b)", "a question asked by QMessageBox::%1", {"QMessageBox"}),
        patternOf(R"(\bQMessageBox::(information|warning|critical)\s*\()", "a question asked by QMessageBox::%1",
                  {"QMessageBox"}, [](const std::vector<std::string>& arguments) { return !onlyInforms(arguments); }),
    };
    std::vector<Finding> found = SourceScan::findIn(source, fixed);
    const std::string& code = source.code;
    std::vector<SourceScan::FunctionSpan> spans;
    for (const std::string& type : boxTypes) {
        // new T(...), make_unique<T>(...), T name(...), T name; and a temporary T(...).
        const std::regex made("\\bnew\\s+" + type + R"(\s*\(|\bmake_(?:unique|shared)\s*<\s*)" + type
                              + R"(\s*>\s*\(|\b)" + type + R"(\s+(\w+)\s*([(;])|\b)" + type + R"(\s*\()");
        for (auto it = std::sregex_iterator(code.begin(), code.end(), made); it != std::sregex_iterator(); ++it) {
            const size_t at = static_cast<size_t>(it->position(0));
            const size_t open = at + static_cast<size_t>(it->length(0)) - 1;
            std::vector<std::string> arguments;
            size_t after = open + 1;
            if (code[open] == '(') {
                arguments = SourceScan::argumentsAt(code, open);
                const size_t close = SourceScan::closingOf(code, open);
                if (close == std::string::npos || ((*it)[1].matched && !SourceScan::isCall(arguments))) {
                    continue;
                }
                after = close + 1;
            }
            const int buttons = type == "QMessageBox" ? buttonsOf(arguments) : buttonsOfDerived(arguments);
            // The variable: declared here, or given the box ("box = new ...", "box(new ...)").
            std::string variable = (*it)[1].str();
            size_t start = at;
            if (variable.empty()) {
                if (start >= 2 && code.compare(start - 2, 2, "::") == 0 && SourceScan::nameBefore(code, start - 2) == "std") {
                    start = code.rfind("std", start - 2);
                }
                size_t before = start;
                while (before > 0 && std::isspace(static_cast<unsigned char>(code[before - 1]))) {
                    --before;
                }
                if (before > 0 && (code[before - 1] == '=' || code[before - 1] == '(' || code[before - 1] == '{')) {
                    variable = SourceScan::nameBefore(code, before - 1);
                }
            }
            static const std::regex shownAtOnce(R"(^\s*\)?\s*(?:\.|->)\s*(?:exec|open|show)\s*\()");
            BoxUse use{buttons, std::regex_search(code.begin() + static_cast<std::ptrdiff_t>(after), code.end(), shownAtOnce,
                                                  std::regex_constants::match_continuous)
                                    || SourceScan::nameBefore(code, start) == "return"};
            if (!use.shown && !variable.empty()) {
                use = useOf(code, variable, after, scopeEndOf(code, variable, at, spans), buttons);
            }
            if (use.shown && use.buttons > 1) {
                const int line = SourceScan::lineAt(code, at);
                found.push_back({source.file, line, "a question asked in a message box by hand",
                                 SourceScan::lineText(source.text, line)});
            }
        }
    }
    return found;
}

// The questions a source asks in a dialog of Qt's that answers with a value (a file dialog, a text
// dialog) around the asking path: by a static function of theirs (QFileDialog::getOpenFileName,
// QInputDialog::getText, ...), which no path can make a question, or in a dialog made, shown or
// handed on to show, that is never handed to QtExt::makeQuestion. A dialog is followed through its
// variable as a message box is.
std::vector<Finding> pickersIn(const Source& source)
{
    const std::string& code = source.code;
    std::vector<Finding> found;
    if (code.find("QFileDialog") == std::string::npos && code.find("QInputDialog") == std::string::npos) {
        return found;
    }
    static const std::vector<Pattern> asked = {SourceScan::patternOf(
        R"(\b(QFileDialog|QInputDialog)\s*::\s*(get\w+)\s*\()", "a question asked by %1::%2", {"QFileDialog", "QInputDialog"})};
    found = SourceScan::findIn(source, asked);
    std::vector<SourceScan::FunctionSpan> spans;
    static const std::regex made(R"(\bnew\s+(QFileDialog|QInputDialog)\s*[({]|\bmake_(?:unique|shared)\s*<\s*(QFileDialog|QInputDialog)\s*>\s*\(|\b(QFileDialog|QInputDialog)\s+(\w+)\s*([({;]))");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), made); it != std::sregex_iterator(); ++it) {
        const size_t at = static_cast<size_t>(it->position(0));
        const std::string type = (*it)[1].matched ? (*it)[1].str() : (*it)[2].matched ? (*it)[2].str() : (*it)[3].str();
        std::string variable = (*it)[4].str();
        size_t after = at + static_cast<size_t>(it->length(0));
        if ((*it)[5].matched && (*it)[5].str() != ";") {
            const size_t open = after - 1;
            const size_t close = SourceScan::closingOf(code, open);
            if (close == std::string::npos || !SourceScan::isCall(SourceScan::argumentsAt(code, open))) {
                continue; // a function's declaration
            }
            after = close + 1;
        } else if (!(*it)[5].matched) {
            const size_t open = code.find_first_of("({", after - 1);
            const size_t close = open == std::string::npos ? open : SourceScan::closingOf(code, open);
            after = close == std::string::npos ? after : close + 1;
            size_t before = at;
            while (before > 0 && std::isspace(static_cast<unsigned char>(code[before - 1]))) {
                --before;
            }
            if (before >= 5 && code.compare(before - 5, 5, "std::") == 0) {
                before -= 5;
            }
            while (before > 0 && std::isspace(static_cast<unsigned char>(code[before - 1]))) {
                --before;
            }
            if (before > 0 && (code[before - 1] == '=' || code[before - 1] == '(' || code[before - 1] == '{')) {
                variable = SourceScan::nameBefore(code, before - 1);
            }
        }
        // Where the variable lives: its function, or the whole source for a member.
        const size_t from = variable.ends_with('_') ? 0 : after;
        const size_t to = scopeEndOf(code, variable, at, spans);
        bool shown = false;
        if (!variable.empty()) {
            const std::regex question("\\bmakeQuestion\\s*\\(\\s*\\*?\\s*" + variable + "\\b");
            if (std::regex_search(code.begin() + static_cast<std::ptrdiff_t>(from), code.begin() + static_cast<std::ptrdiff_t>(to),
                                  question)) {
                continue;
            }
            shown = useOf(code, variable, after, to, 0).shown;
        } else {
            static const std::regex shownAtOnce(R"(^\s*\)?\s*(?:\.|->)\s*(?:exec|open|show)\s*\()");
            shown = std::regex_search(code.begin() + static_cast<std::ptrdiff_t>(after), code.end(), shownAtOnce,
                                      std::regex_constants::match_continuous);
        }
        if (shown) {
            const int line = SourceScan::lineAt(code, at);
            found.push_back({source.file, line, "a question asked in a " + type + " by hand", SourceScan::lineText(source.text, line)});
        }
    }
    return found;
}

// ---- Signals ----

struct Signal {
    std::string owner; // the class that declares it
    std::string name;
    std::string parameters;
    fs::path file;
    int line = 0;
    std::string text;
};

// The end of the braces opened at `open`: the offset of the matching '}', or the code's end.
size_t closingBrace(const std::string& code, size_t open)
{
    const size_t close = SourceScan::closingOf(code, open);
    return close == std::string::npos ? code.size() : close;
}

// The class whose body holds the offset: the innermost class or struct (not an enum) opened
// before it and not yet closed.
std::string ownerAt(const std::string& code, size_t offset)
{
    static const std::regex opening(R"(\b(enum\s+)?(?:class|struct)\s+([\w\s]+?)\s*(?::[^{;()]*)?\{)");
    std::string owner;
    const std::string before = code.substr(0, offset);
    for (auto it = std::sregex_iterator(before.begin(), before.end(), opening); it != std::sregex_iterator(); ++it) {
        const size_t brace = static_cast<size_t>(it->position(0) + it->length(0) - 1);
        if ((*it)[1].matched || closingBrace(code, brace) < offset) {
            continue;
        }
        // The name is the last word before the bases: an export macro may come first, "final" after.
        std::istringstream words((*it)[2].str());
        for (std::string word; words >> word;) {
            if (word != "final") {
                owner = word;
            }
        }
    }
    return owner;
}

// The signals a source declares: the void members of its Q_SIGNALS sections and those declared
// one by one with Q_SIGNAL, each with its class.
std::vector<Signal> signalsOf(const Source& source)
{
    std::vector<Signal> found;
    const std::string& code = source.code;
    static const std::regex single(R"(\bQ_SIGNAL\s+void\s+(\w+)\s*\(([^)]*)\))");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), single); it != std::sregex_iterator(); ++it) {
        const size_t at = static_cast<size_t>(it->position(0));
        const int line = SourceScan::lineAt(code, at);
        found.push_back({ownerAt(code, at), (*it)[1], (*it)[2], source.file, line, SourceScan::lineText(source.text, line)});
    }
    static const std::regex section(R"(\bQ_SIGNALS\s*:)");
    static const std::regex sectionEnd(R"(\b(?:public|protected|private)\b[^:;{}]*:|\bQ_SIGNALS\s*:|\};)");
    static const std::regex declaration(R"(\bvoid\s+(\w+)\s*\(([^)]*)\))");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), section); it != std::sregex_iterator(); ++it) {
        const size_t begin = static_cast<size_t>(it->position(0) + it->length(0));
        const std::string rest = code.substr(begin);
        std::smatch end;
        const std::string body = std::regex_search(rest, end, sectionEnd)
                                     ? rest.substr(0, static_cast<size_t>(end.position(0)))
                                     : rest;
        const std::string owner = ownerAt(code, static_cast<size_t>(it->position(0)));
        for (auto d = std::sregex_iterator(body.begin(), body.end(), declaration); d != std::sregex_iterator(); ++d) {
            const int line = SourceScan::lineAt(code, begin + static_cast<size_t>(d->position(0)));
            found.push_back({owner, (*d)[1], (*d)[2], source.file, line, SourceScan::lineText(source.text, line)});
        }
    }
    return found;
}

// Whether a signal is for the user: it carries text (a QString, a std::string or a character
// string), or its name says a failure happened, whatever it carries ("errorOccurred(int)",
// "loadError()", "failed()", "pasteRefused()"; not "errorSignClicked()", a click).
bool forTheUser(const Signal& signal)
{
    static const std::regex text(R"(\b(?:QString|QStringView|QLatin1String|std\s*::\s*(?:w?string|string_view))\b|\bchar\s*\*)");
    if (std::regex_search(signal.parameters, text)) {
        return true;
    }
    // The name's words, its last telling what happened.
    static const std::regex word(R"([A-Z]?[a-z0-9]+|[A-Z]+(?![a-z]))");
    std::vector<std::string> words;
    for (auto it = std::sregex_iterator(signal.name.begin(), signal.name.end(), word); it != std::sregex_iterator(); ++it) {
        std::string w = it->str();
        std::transform(w.begin(), w.end(), w.begin(), [](unsigned char c) { return std::tolower(c); });
        words.push_back(std::move(w));
    }
    static const std::set<std::string> failures = {"error", "errors", "failed", "failure", "failures", "refused", "refusal"};
    if (words.empty()) {
        return false;
    }
    return failures.count(words.back()) || (words.size() == 2 && failures.count(words.front()) && words.back() == "occurred");
}

// What a connection hands a signal to: a lambda's body, a function, or another signal.
struct Receiver {
    std::string body;  // a lambda's
    std::string owner; // the class of a function or signal named by address; "*" by Qt's macros
    std::string name;  // the function or signal named; empty for a lambda
};

struct Connection {
    std::string signal;  // "Class::name", or "*::name" when named by the signal macro
    std::string caller;  // the class of the function that connects, whose members a lambda calls
    Receiver receiver;
};

// The calls a body makes, whether it calls the path itself, and the signals it emits.
struct Calls : SourceScan::Calls {
    std::set<std::string> emitted;
    bool tells = false;
};

Calls callsOf(const std::string& body)
{
    Calls calls;
    static_cast<SourceScan::Calls&>(calls) = SourceScan::callsIn(body);
    static const std::regex emitted(R"(\b(?:Q_EMIT|emit)\s+[^;(]*?(\w+)\s*\()");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), emitted); it != std::sregex_iterator(); ++it) {
        calls.emitted.insert((*it)[1].str());
    }
    calls.tells = std::regex_search(body, tellingCall());
    return calls;
}

bool isLambda(const std::string& argument)
{
    return SourceScan::trimmed(argument).starts_with('[');
}

std::string lastPart(const std::string& qualified)
{
    const size_t colon = qualified.rfind("::");
    return colon == std::string::npos ? qualified : qualified.substr(colon + 2);
}

// The qualifier of a qualified name: "Ple::Tree" of "Ple::Tree::refresh".
std::string qualifierOf(const std::string& qualified)
{
    const size_t colon = qualified.rfind("::");
    return colon == std::string::npos ? std::string() : qualified.substr(0, colon);
}

// The connections a source makes: calls of connect (not disconnect) whose second argument names a
// signal and whose receiver a later argument names.
std::vector<Connection> connectionsOf(const Source& source, const std::vector<SourceScan::FunctionSpan>& spans)
{
    std::vector<Connection> found;
    const std::string& code = source.code;
    for (size_t at = code.find("connect"); at != std::string::npos; at = code.find("connect", at + 1)) {
        size_t open = at + 7;
        if ((at > 0 && SourceScan::isIdentifierChar(code[at - 1])) || open >= code.size()) {
            continue;
        }
        while (open < code.size() && std::isspace(static_cast<unsigned char>(code[open]))) {
            ++open;
        }
        if (open >= code.size() || code[open] != '(') {
            continue;
        }
        const std::vector<std::string> arguments = SourceScan::argumentsAt(code, open);
        if (arguments.size() < 3) {
            continue;
        }
        const SourceScan::Member signal = SourceScan::memberNamed(arguments[1]);
        if (signal.name.empty()) {
            continue;
        }
        Connection connection{(signal.byMacro ? std::string("*") : signal.owner) + "::" + signal.name, {}, {}};
        for (const SourceScan::FunctionSpan& span : spans) {
            if (span.kind == SourceScan::FunctionSpan::Function && span.open <= at && at <= span.end) {
                connection.caller = lastPart(qualifierOf(span.name));
            }
        }
        for (size_t k = 2; k < arguments.size(); ++k) {
            if (isLambda(arguments[k])) {
                const size_t body = arguments[k].find('{');
                connection.receiver.body = body == std::string::npos ? arguments[k] : arguments[k].substr(body);
                break;
            }
            const SourceScan::Member receiver = SourceScan::memberNamed(arguments[k]);
            if (!receiver.name.empty()) {
                connection.receiver.owner = receiver.byMacro ? std::string("*") : receiver.owner;
                connection.receiver.name = receiver.name;
                break;
            }
        }
        found.push_back(std::move(connection));
    }
    return found;
}

// The functions of the sources and what reaches the telling path among them and their signals.
class Reach {
public:
    void addFunction(const std::string& qualified, Calls calls)
    {
        const std::string owner = lastPart(qualifierOf(qualified));
        functions_.push_back({owner, lastPart(qualified), std::move(calls)});
    }
    void addClass(const std::string& name) { classes_.insert(name); }
    void addSignal(const std::string& owner, const std::string& name) { signals_.insert(owner + "::" + name); }
    void addConnection(Connection connection)
    {
        lambdas_.push_back(callsOf(connection.receiver.body));
        connections_.push_back(std::move(connection));
    }

    // Grows what reaches the path until it stands.
    void settle()
    {
        for (bool grew = true; grew;) {
            grew = false;
            for (Function& function : functions_) {
                if (!function.tells && reaches(function.calls, function.owner)) {
                    function.tells = true;
                    grew = true;
                }
            }
            for (size_t k = 0; k < connections_.size(); ++k) {
                if (!told_.count(connections_[k].signal) && receives(connections_[k], lambdas_[k])) {
                    told_.insert(connections_[k].signal);
                    grew = true;
                }
            }
        }
    }

    bool told(const std::string& owner, const std::string& name) const
    {
        return told_.count(owner + "::" + name) || told_.count("*::" + name);
    }

private:
    struct Function {
        std::string owner; // its class, or a namespace or nothing for a free function
        std::string name;
        Calls calls;
        bool tells = false;
    };

    // Whether a function of the name tells: of the class when given ("*" for any class or
    // namespace: a call through an object may reach any implementation), else a free function.
    bool tells(const std::string& owner, const std::string& name) const
    {
        return std::any_of(functions_.begin(), functions_.end(), [&](const Function& function) {
            return function.tells && function.name == name
                   && (owner == "*" ? !function.owner.empty()
                                    : owner.empty() ? classes_.count(function.owner) == 0 : function.owner == owner);
        });
    }
    bool hasMember(const std::string& owner, const std::string& name) const
    {
        return std::any_of(functions_.begin(), functions_.end(),
                           [&](const Function& function) { return function.owner == owner && function.name == name; });
    }
    bool toldNamed(const std::string& name) const
    {
        return std::any_of(told_.begin(), told_.end(), [&name](const std::string& signal) { return lastPart(signal) == name; });
    }
    // A body of a member of the class reaches the path: it tells, calls a function that does (its
    // class's own before a free one), or emits a signal that reaches it.
    bool reaches(const Calls& calls, const std::string& owner) const
    {
        return calls.tells
               || std::any_of(calls.unqualified.begin(), calls.unqualified.end(),
                              [&](const std::string& name) {
                                  return hasMember(owner, name) ? tells(owner, name) : tells({}, name) || toldNamed(name);
                              })
               || std::any_of(calls.qualified.begin(), calls.qualified.end(),
                              [&](const std::string& name) { return tells(lastPart(qualifierOf(name)), lastPart(name)); })
               || std::any_of(calls.members.begin(), calls.members.end(),
                              [&](const std::string& name) { return tells("*", name); })
               || std::any_of(calls.emitted.begin(), calls.emitted.end(),
                              [&](const std::string& name) { return toldNamed(name); });
    }
    bool receives(const Connection& connection, const Calls& lambda) const
    {
        const Receiver& receiver = connection.receiver;
        if (receiver.name.empty()) {
            return !receiver.body.empty() && reaches(lambda, connection.caller);
        }
        if (receiver.owner == "*") {
            // Qt's macros name a signal or a slot of the receiver, most often the class that connects.
            return toldNamed(receiver.name)
                   || (hasMember(connection.caller, receiver.name) ? tells(connection.caller, receiver.name)
                                                                   : tells("*", receiver.name));
        }
        // A signal handed on reaches the path when that signal does; a function when it tells.
        return signals_.count(receiver.owner + "::" + receiver.name) ? told_.count(receiver.owner + "::" + receiver.name) != 0
                                                                      : tells(receiver.owner, receiver.name);
    }

    std::vector<Function> functions_;
    std::set<std::string> classes_;
    std::set<std::string> signals_;
    std::vector<Connection> connections_;
    std::vector<Calls> lambdas_;
    std::set<std::string> told_;
};

} // namespace

const std::vector<Allowed>& allowedPlaces()
{
    static const std::vector<Allowed> places = {
        {"libs/utils/qt_ext/notice.cpp:QtExt::questionBox", "the asking path's own box, which ask and openQuestion show"},
        // Signals whose text is no message.
        {"editor/common/properties/paths/image_path_edit.h:ImagePathEdit::signalValueChanged", "the picture's path chosen"},
        {"editor/common/properties/paths/video_path_edit.h:VideoPathEdit::signalValueChanged", "the video's path chosen"},
        {"editor/common/properties/paths/directory_path_edit.h:DirectoryPathEdit::signalValueChanged",
         "the folder's path chosen"},
        {"editor/common/properties/paths/file_edit.h:FileEdit::signalValueChanged", "the file's path chosen"},
        // Signals for the user told by their emitters.
        {"editor/common/services/update_checker.h:UpdateChecker::checkFailed",
         "the check at start-up that the user did not ask for: its failure is logged and nothing is offered"},
        {"editor/preview/editors/area_ed.h:AreaEd::pictureNotLoaded",
         "the area editor tells the refusal through the notifier where it emits it; the signal is for its tests"},
        {"editor/common/documents/process_save_projects_with_resources.h:ProcessSaveProjectsWithResources::failed",
         "the close stops: the user cancelled a question, or the project file's save told its own failure"},
        {"editor/common/documents/process_save_resources_in_folders.h:ProcessSaveResourcesInFolders::failed",
         "the saves stop: the user cancelled a question, or an effect's save told its own failure"},
    };
    return places;
}

std::vector<Finding> checkSource(const Source& source, const std::vector<const Source*>& headers)
{
    std::string declared = source.code;
    for (const Source* header : headers) {
        declared += "\n;\n" + header->code;
    }
    const Names boxTypes = boxTypesOf(declared);
    static const std::vector<std::string_view> words = {"QMessageBox",  "QErrorMessage", "QToolTip",           "showMessage",
                                                        "setText",      "setPlainText",  "setHtml",            "setInformativeText",
                                                        "QFileDialog",  "QInputDialog"};
    if (boxTypes.size() == 1 && std::none_of(words.begin(), words.end(), [&source](std::string_view word) {
            return source.code.find(word) != std::string::npos;
        })) {
        return {};
    }
    const Names statusBars = source.code.find("showMessage") != std::string::npos ? statusBarsOf(declared) : Names();
    std::vector<Finding> questions = questionsIn(source, boxTypes);
    std::vector<Finding> findings;
    // A box that asks is a question, not a notice made by hand.
    for (Finding& notice : messagesIn(source, statusBars)) {
        if (std::none_of(questions.begin(), questions.end(),
                         [&notice](const Finding& question) { return question.line == notice.line; })) {
            findings.push_back(std::move(notice));
        }
    }
    for (Finding& question : questions) {
        findings.push_back(std::move(question));
    }
    for (Finding& question : pickersIn(source)) {
        findings.push_back(std::move(question));
    }
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return findings;
}

std::vector<Finding> checkText(const fs::path& file, std::string_view text)
{
    return checkSource(SourceScan::sourceOf(file, std::string(text)));
}

std::vector<Finding> checkSignals(const std::vector<Source>& sources)
{
    std::vector<Signal> declared;
    Reach reach;
    for (const Source& source : sources) {
        if (source.code.find("Q_SIGNAL") != std::string::npos) {
            for (Signal& signal : signalsOf(source)) {
                reach.addSignal(signal.owner, signal.name);
                declared.push_back(std::move(signal));
            }
        }
        const std::vector<SourceScan::FunctionSpan> spans = SourceScan::functionsIn(source.code);
        for (const SourceScan::FunctionSpan& span : spans) {
            if (span.kind == SourceScan::FunctionSpan::Function) {
                reach.addFunction(span.name, callsOf(source.code.substr(span.open, span.end - span.open + 1)));
            } else if (span.kind == SourceScan::FunctionSpan::Class) {
                reach.addClass(lastPart(span.name));
            }
        }
        if (source.code.find("connect") != std::string::npos) {
            for (Connection& connection : connectionsOf(source, spans)) {
                reach.addConnection(std::move(connection));
            }
        }
    }
    reach.settle();
    std::vector<Finding> findings;
    for (const Signal& signal : declared) {
        if (forTheUser(signal) && !reach.told(signal.owner, signal.name)) {
            findings.push_back({signal.file, signal.line,
                                "a signal for the user that does not reach the telling path (" + signal.owner
                                    + "::" + signal.name + ")",
                                signal.text});
        }
    }
    return findings;
}

std::vector<Finding> checkSources(const std::vector<Source>& sources)
{
    std::map<fs::path, const Source*> tree;
    for (const Source& source : sources) {
        tree.emplace(source.file, &source);
    }
    std::vector<Finding> findings;
    for (const Source& source : sources) {
        for (Finding& finding : checkSource(source, SourceScan::includedSources(source, tree))) {
            findings.push_back(std::move(finding));
        }
    }
    for (Finding& finding : checkSignals(sources)) {
        findings.push_back(std::move(finding));
    }
    return findings;
}

const SourceScan::Check& check()
{
    static const SourceScan::Check notices{false, allowedPlaces(), checkSources};
    return notices;
}

} // namespace DirectNotices

#include "direct_notices.h"

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace DirectNotices {

namespace {

using SourceScan::Pattern;

// Whether a message box built with these arguments only informs: it is given no buttons, or
// only OK (Close, none). A box with a choice, or with buttons held elsewhere, asks.
bool onlyInforms(const std::vector<std::string>& arguments)
{
    // QMessageBox(parent) and QMessageBox(icon, title, text): OK is added when it shows.
    if (arguments.size() < 4) {
        return true;
    }
    static const std::regex informing(R"(^\s*(?:(?:QMessageBox::)?(?:Ok|Close|NoButton)\s*\|?\s*)+$)");
    return std::regex_match(arguments[3], informing);
}

// The name of a signal that reports an error or a notice.
bool reportsSomething(const std::string& name)
{
    static const std::regex words("error|fail|warn|notice|refus|problem|notloaded|alert", std::regex::icase);
    return std::regex_search(name, words);
}

struct Signal {
    std::string owner; // the class that declares it
    std::string name;
    fs::path file;
    int line = 0;
    std::string text;
};

// The end of the braces opened at `open`: the offset of the matching '}', or the code's end.
size_t closingBrace(const std::string& code, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < code.size(); ++i) {
        if (code[i] == '{') {
            ++depth;
        } else if (code[i] == '}' && --depth == 0) {
            return i;
        }
    }
    return code.size();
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

// The signals a header declares: the void members of its Q_SIGNALS sections, each with its class.
std::vector<Signal> signalsOf(const Source& source)
{
    std::vector<Signal> found;
    const std::string code = SourceScan::codeOf(source.text);
    static const std::regex section(R"(\bQ_SIGNALS\s*:)");
    static const std::regex sectionEnd(R"(\b(?:public|protected|private)\b[^:;{}]*:|\bQ_SIGNALS\s*:|\};)");
    static const std::regex declaration(R"(\bvoid\s+(\w+)\s*\()");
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
            found.push_back({owner, (*d)[1], source.file, line, SourceScan::lineText(source.text, line)});
        }
    }
    return found;
}

// Every "Class::signal" that a source refers to as a signal: by address (&Class::signal, the
// class named with or without its namespaces) or in SIGNAL(signal(...)), then as "*::signal".
// References within a call to disconnect are left out.
void collectConnections(const Source& source, std::set<std::string>& connected)
{
    const std::string code = SourceScan::codeOf(source.text);
    static const std::regex byAddress(R"(&\s*(?:\w+::)*(\w+)::(\w+)\b)");
    static const std::regex bySignal(R"(\bSIGNAL\s*\(\s*(\w+)\s*\()");
    const auto inDisconnect = [&code](size_t at) {
        const size_t statement = code.find_last_of(";{}", at);
        const size_t from = statement == std::string::npos ? 0 : statement;
        return code.substr(from, at - from).find("disconnect") != std::string::npos;
    };
    for (auto it = std::sregex_iterator(code.begin(), code.end(), byAddress); it != std::sregex_iterator(); ++it) {
        if (!inDisconnect(static_cast<size_t>(it->position(0)))) {
            connected.insert((*it)[1].str() + "::" + (*it)[2].str());
        }
    }
    for (auto it = std::sregex_iterator(code.begin(), code.end(), bySignal); it != std::sregex_iterator(); ++it) {
        if (!inDisconnect(static_cast<size_t>(it->position(0)))) {
            connected.insert("*::" + (*it)[1].str());
        }
    }
}

bool isAllowedSignal(const std::string& signal)
{
    const std::vector<AllowedSignal>& allowed = allowedSignals();
    return std::any_of(allowed.begin(), allowed.end(),
                       [&signal](const AllowedSignal& a) { return a.signal == signal; });
}

} // namespace

const std::vector<Allowed>& allowedPlaces()
{
    static const std::vector<Allowed> places = {
        {"libs/utils/qt_ext/notice.cpp", "the telling path: the notice boxes, and the alert of what shows a notice"},
    };
    return places;
}

const std::vector<AllowedSignal>& allowedSignals()
{
    static const std::vector<AllowedSignal> signalList = {
        {"AreaEd::pictureNotLoaded",
         "the area editor tells the refusal through the notifier where it emits it; the signal is for its tests"},
    };
    return signalList;
}

std::vector<Finding> checkText(const fs::path& file, std::string_view text)
{
    static const std::vector<Pattern> patterns = [] {
        std::vector<Pattern> list;
        list.push_back(
            {std::regex(R"(\bQMessageBox::(information|warning|critical|about|aboutQt)\s*\()"), "QMessageBox::%1"});
        // A box built by hand, on the stack, on the heap or in a smart pointer, with no choice.
        list.push_back(
            {std::regex(R"((?:\bnew\s+QMessageBox|\bQMessageBox\s+\w+|\bmake_(?:unique|shared)<QMessageBox>)\s*\()"),
             "a message box that only informs", onlyInforms});
        list.push_back({std::regex(R"(\bQMessageBox\s+\w+\s*;)"), "a message box built by hand"});
        list.push_back({std::regex(R"(\b(QErrorMessage)\b)"), "%1"});
        list.push_back({std::regex(R"(\bQToolTip::showText\s*\()"), "a tool tip put up by hand"});
        list.push_back({std::regex(R"(\bstatusBar\s*\(\s*\)\s*->\s*showMessage\s*\()"), "a status bar's message"});
        return list;
    }();
    return SourceScan::findIn(file, text, patterns, {"QMessageBox", "QErrorMessage", "QToolTip", "showMessage"});
}

std::vector<Finding> checkSignals(const std::vector<Source>& sources)
{
    std::vector<Signal> declared;
    std::set<std::string> connected;
    for (const Source& source : sources) {
        if (source.text.find("Q_SIGNALS") != std::string::npos) {
            for (Signal& signal : signalsOf(source)) {
                if (reportsSomething(signal.name)) {
                    declared.push_back(std::move(signal));
                }
            }
        }
        collectConnections(source, connected);
    }
    std::vector<Finding> findings;
    for (const Signal& signal : declared) {
        const std::string name = signal.owner + "::" + signal.name;
        if (connected.count(name) || connected.count("*::" + signal.name) || isAllowedSignal(name)) {
            continue;
        }
        findings.push_back(
            {signal.file, signal.line, "error or notice signal nothing connects to (" + name + ")", signal.text});
    }
    return findings;
}

std::vector<Finding> checkTree(const fs::path& root)
{
    std::vector<Source> sources;
    std::vector<Finding> findings = SourceScan::checkTree(root, allowedPlaces(),
                                                          [&sources](const fs::path& file, std::string_view text) {
                                                              sources.push_back({file, std::string(text)});
                                                              return checkText(file, text);
                                                          });
    for (Finding& finding : checkSignals(sources)) {
        findings.push_back(std::move(finding));
    }
    return findings;
}

} // namespace DirectNotices

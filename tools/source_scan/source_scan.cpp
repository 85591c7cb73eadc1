/*
 * Searches C and C++ sources with regular expressions for constructs that a check forbids and
 * reports the lines that no allowed place covers. Each file is held twice, as its text and as code
 * with comments dropped and literals replaced by marks; patterns run on the code, while reports
 * quote the text. Functions and classes are located by matching brackets and judging the words
 * before them, not by parsing, and give the line spans that allowed places are compared with. A
 * run goes from the tree root through reading, searching and filtering to printed findings and an
 * exit code.
 */
#include "source_scan/source_scan.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace SourceScan {

namespace {

// These folders are walked beneath the tree root. One that does not exist there is skipped, and
// their order does not show in the result, since sourceFiles sorts the paths it has gathered.
const std::vector<std::string> SourceFolders = {"libs", "runtime", "editor", "updater", "gpu33", "tools"};
// Folders of code that tests, measures or fuzzes the tree, wherever they sit.
constexpr std::string_view TestFolderNames[] = {"tests", "testing", "benchmarks", "fuzz"};
// The folders an include names a file from, as the build gives them, the tree root last.
constexpr std::string_view IncludeRoots[] = {"libs/", "runtime/", "editor/", "tools/", ""};

} // namespace

Source sourceOf(fs::path file, std::string text)
{
    // The code has to be made before the text is moved into the Source; the other way round,
    // codeOf would read a string already given away.
    std::string code = codeOf(text);
    return Source{std::move(file), std::move(text), std::move(code)};
}

std::string_view Allowed::file() const
{
    // The first colon splits a place: "libs/a.cpp:Tree::refresh" gives the file "libs/a.cpp" and
    // the name "Tree::refresh". Without a colon, find returns npos and substr takes the whole
    // place as the file.
    return place.substr(0, place.find(':'));
}

std::string_view Allowed::name() const
{
    const size_t colon = place.find(':');
    return colon == std::string_view::npos ? std::string_view() : place.substr(colon + 1);
}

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

bool isIdentifierChar(char c)
{
    // The cast matters for bytes above 127: where char is signed they are negative, and
    // std::isalnum is undefined for such values.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Finds the bracket that closes the one at open, searching up to but not including end. Only
// brackets of the same kind are counted: in "(a(b)c)" the depth runs 1, 2, 1, 0 and the result is
// 6. Brackets within literals would upset the count, so callers pass text from which codeOf has
// removed them. The result is npos when nothing closes it.
size_t closingOf(std::string_view code, size_t open, size_t end)
{
    const char opener = code[open];
    const char closer = opener == '(' ? ')' : opener == '[' ? ']' : opener == '<' ? '>' : '}';
    end = std::min(end, code.size());
    int depth = 0;
    for (size_t i = open; i < end; ++i) {
        if (code[i] == opener) {
            ++depth;
        } else if (code[i] == closer && --depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}

bool holdsWord(std::string_view text, std::string_view word)
{
    // The search goes on one character after a rejected hit. For "open" in "reopen open", the hit
    // at 2 fails because an 'e' stands before it, and the one at 7 is a whole word.
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const auto outside = [&text](size_t k) { return k >= text.size() || !isIdentifierChar(text[k]); };
        if ((at == 0 || outside(at - 1)) && outside(at + word.size())) {
            return true;
        }
    }
    return false;
}

// Steps back over blanks and then over identifier characters: for "file .save" with at on the dot,
// the result is "file". It is empty when something else stands there, such as the ')' of a chained
// call.
std::string nameBefore(const std::string& code, size_t at)
{
    while (at > 0 && std::isspace(static_cast<unsigned char>(code[at - 1]))) {
        --at;
    }
    size_t first = at;
    while (first > 0 && isIdentifierChar(code[first - 1])) {
        --first;
    }
    return code.substr(first, at - first);
}

// Reads a pointer to member or an old-style signal or slot macro. "&Ple::Tree::refresh" gives
// class "Tree" and name "refresh", since the outer scopes are matched but not captured;
// "SLOT(refresh(int))" gives no class, the name "refresh" and true for the macro. An argument of
// another shape gives an empty Member.
Member memberNamed(const std::string& argument)
{
    static const std::regex byAddress(R"(^\s*&\s*(?:\w+::)*(\w+)::(\w+)\s*$)");
    static const std::regex byMacro(R"(^\s*(?:SIGNAL|SLOT)\s*\(\s*(\w+)\s*\()");
    std::smatch match;
    if (std::regex_search(argument, match, byAddress)) {
        return {match[1].str(), match[2].str(), false};
    }
    if (std::regex_search(argument, match, byMacro)) {
        return {{}, match[1].str(), true};
    }
    return {};
}

// Sorts the names before each '(' by what stands in front of them: "a.b()" and "a->b()" put "b"
// among the members, "A::b()" puts "A::b" among the qualified, and a bare "b()" goes to the
// unqualified. Being sets, they hold a repeated call once.
Calls callsIn(const std::string& body, const std::set<std::string>& leftOut)
{
    static const std::regex call(R"(([A-Za-z_]\w*)\s*\()");
    // The words of the language that a parenthesis follows, which call nothing.
    static const std::set<std::string> keywords = {
        "if",        "for",          "while",        "switch",       "return",           "sizeof",  "catch",
        "decltype",  "alignof",      "alignas",      "noexcept",     "static_assert",    "typeid",  "throw",
        "case",      "do",           "else",         "new",          "delete",           "co_await", "co_return",
        "co_yield",  "requires",     "operator",     "static_cast",  "dynamic_cast",     "const_cast",
        "reinterpret_cast", "Q_EMIT", "emit",        "defined"};
    Calls calls;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), call); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1].str();
        if (keywords.count(name)) {
            continue;
        }
        // Blanks are skipped backwards first, so that a call broken across lines after its dot or
        // arrow still counts as a member's.
        size_t before = static_cast<size_t>(it->position(1));
        while (before > 0 && std::isspace(static_cast<unsigned char>(body[before - 1]))) {
            --before;
        }
        if (before > 0 && (body[before - 1] == '.' || (before > 1 && body.compare(before - 2, 2, "->") == 0))) {
            // The object's name ends where the '.' or "->" begins, one or two characters back.
            // Calls on an object named in leftOut are dropped; in "f().g()" the name before the
            // dot is empty, because a ')' stands there.
            const size_t object = body[before - 1] == '.' ? before - 1 : before - 2;
            if (!leftOut.count(nameBefore(body, object))) {
                calls.members.insert(name);
            }
        } else if (before > 1 && body.compare(before - 2, 2, "::") == 0) {
            // Just the nearest scope is kept: "A::B::c()" is stored as "B::c".
            calls.qualified.insert(nameBefore(body, before - 2) + "::" + name);
        } else {
            calls.unqualified.insert(name);
        }
    }
    return calls;
}

namespace {

// Whether a preprocessor line defines a macro.
bool isDefinition(const std::string& line)
{
    // Blanks may stand between the '#' and the word, as in "#  define X". The line has to be
    // trimmed and to begin with '#', as findIn makes sure, for substr(1) to drop the right
    // character.
    return trimmed(std::string_view(line).substr(1)).starts_with("define");
}

// The code with its preprocessor lines, and the lines that continue them, blanked; lines kept.
std::string withoutPreprocessor(const std::string& code)
{
    // Characters are overwritten with blanks, not removed, so every offset and line number found
    // in the result also holds in the code passed in.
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
            // Whether the next line continues this one must be settled before the fill, because
            // line is a view into out and its closing backslash is about to be blanked.
            directive = !line.empty() && trimmed(line).ends_with('\\');
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(start), out.begin() + static_cast<std::ptrdiff_t>(end), ' ');
        }
        start = end + 1;
    }
    return out;
}

// The qualified name that ends just before position at ("Ple::Tree::refresh", "~Tree",
// "operator=="); empty when no name does.
std::string qualifiedNameBefore(const std::string& head, size_t at)
{
    // The characters gathered include ':' and '~', so scopes and a destructor's mark stay in the
    // name. If none are found, the text may end in an operator's symbol: for "bool
    // Ple::operator==" the word is searched for backwards and its scope added, which gives
    // "Ple::operator==".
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
    // A word that starts with a digit is a number, not a name, and counts as none.
    return name.empty() || std::isdigit(static_cast<unsigned char>(name.front())) ? std::string() : name;
}

// Whether what follows a function's parameter list is the rest of a definition's head: its
// qualifiers, a trailing return type, a constructor's initializers.
bool isFunctionTail(const std::string& tail)
{
    static const std::regex qualifiers(
        R"(^(\s*(const|volatile|noexcept(\s*\([^)]*\))?|override|final|mutable|try|&&?|Q_DECL_\w+))*\s*(->[\s\S]*)?$)");
    // An empty tail matches as well, as in plain "void f()". A single ':' starts a constructor's
    // initializers, while "::" does not. A tail such as "= 0" or "= default" fits neither test.
    const std::string rest = trimmed(tail);
    return (rest.starts_with(':') && !rest.starts_with("::")) || std::regex_match(rest, qualifiers);
}

// The kind decides how the walk goes on: the inside of a namespace, a class or an extern block is
// searched for further declarations, while a function's body is stepped over. After a
// MemberInitializer the same declaration continues.
enum class Block { Namespace, Class, Transparent, Function, MemberInitializer, Other };

// What the '{' that ends a declaration's head opens; name gets the namespace's, class's or
// function's name.
Block blockOf(std::string head, std::string& name)
{
    // Access labels and templates lead the next declaration.
    static const std::regex labels(R"(^(\s*((public|protected|private)(\s+(Q_SLOTS|Q_SIGNALS))?|Q_SLOTS|Q_SIGNALS)\s*:(?!:))+)");
    head = trimmed(std::regex_replace(head, labels, ""));
    // Template parameter lists are cut off one at a time, so "template<class T> void f()" is
    // judged as "void f()". An unclosed list ends the loop, which would otherwise spin on the same
    // head.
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
        // The name stays empty for an unnamed namespace, and "namespace a::b" gives "a::b" in one
        // piece.
        name = match[2].str();
        return Block::Namespace;
    }
    // codeOf has replaced the language's name by its mark for a string, so an extern "C" block
    // arrives here as extern "S".
    if (head == "extern \"S\"") {
        return Block::Transparent;
    }
    if (head.starts_with("enum")) {
        return Block::Other;
    }
    // The expression admits no '(' after the keyword, so "struct Point origin(int k)" is not taken
    // for a type and goes on to the function test below.
    if (std::regex_match(head, match, type)) {
        // The last name before the base classes: export macros and "final" stand before it.
        std::string declared = match[3].str();
        // Cut at the colon, " EXPORT Tree final : public Base" leaves EXPORT, Tree and final. Each
        // word but "final" overwrites the name, so Tree remains.
        declared = declared.substr(0, declared.find(':') == std::string::npos ? declared.size() : declared.find(':'));
        static const std::regex words(R"(\w+)");
        for (auto it = std::sregex_iterator(declared.begin(), declared.end(), words); it != std::sregex_iterator(); ++it) {
            if (it->str() != "final") {
                name = it->str();
            }
        }
        return Block::Class;
    }
    // Each outermost parenthesis is tried as the parameter list until a name stands before it and
    // a function's tail behind it. For "operator()(int k)" the first pair fails, as "(int k)" is
    // no tail; the second succeeds with the name "operator()".
    for (size_t open = head.find('('); open != std::string::npos; open = head.find('(', open + 1)) {
        const size_t close = closingOf(head, open, head.size());
        if (close == std::string::npos) {
            return Block::Other;
        }
        const std::string declared = qualifiedNameBefore(head, open);
        if (!declared.empty() && isFunctionTail(head.substr(close + 1))) {
            name = declared;
            // A member's braced initializer inside a constructor's initializers: the body follows it.
            const std::string tail = trimmed(std::string_view(head).substr(close + 1));
            // What stands right before the '{' tells the two apart. In "Tree() : size" followed by
            // '{' it is a name, so the brace initializes size; in "Tree() : size{0}" it is the '}'
            // just closed, so the next brace opens the body. A '>' ends a base class with template
            // arguments.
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
    // A leading template clause is kept here, unlike in blockOf, so a span starts at the word
    // "template". Without skipping the label and the blanks, a span would start on the line where
    // the previous declaration ended.
    size_t at = std::regex_search(part, match, label) ? head + static_cast<size_t>(match.length(0)) : head;
    while (at < end && std::isspace(static_cast<unsigned char>(text[at]))) {
        ++at;
    }
    return at;
}

// Walks one scope and appends a span for each class, function and function declaration in it. head
// marks where the current declaration began, and each ';', '{' or '}' ends or judges it. The
// prefix carries the outer names with their "::": for "namespace a { void f() {} }" the inner call
// gets "a::" and records "a::f".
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
                const size_t first = firstOf(text, head, i);
                functions.push_back({prefix + name, lineAt(text, first), lineAt(text, i), FunctionSpan::Declaration, first,
                                     std::string::npos, i});
            }
            head = i + 1;
        } else if (c == '}') {
            head = i + 1;
        } else if (c == '{') {
            // A brace that is not closed counts as reaching the end of the scope, so its span runs
            // up to there and the walk stops after it.
            const size_t close = closingOf(text, i, end);
            const size_t last = close == std::string::npos ? end : close;
            std::string name;
            const Block block = blockOf(text.substr(head, i - head), name);
            const std::string inner = name.empty() ? prefix : prefix + name + "::";
            switch (block) {
            case Block::Class:
                functions.push_back({prefix + name, lineAt(text, firstOf(text, head, i)), lineAt(text, last),
                                     FunctionSpan::Class, firstOf(text, head, i), i, last});
                // The class is recorded before its members, and its own span covers them all, so
                // naming a class as an allowed place covers each line from its head to its closing
                // brace.
                collectFunctions(text, i + 1, last, inner, functions);
                break;
            case Block::Namespace:
            case Block::Transparent:
                collectFunctions(text, i + 1, last, inner, functions);
                break;
            case Block::Function:
                functions.push_back({prefix + name, lineAt(text, firstOf(text, head, i)), lineAt(text, last),
                                     FunctionSpan::Function, firstOf(text, head, i), i, last});
                break;
            case Block::MemberInitializer:
            case Block::Other:
                break;
            }
            i = last;
            // After a member's braces the head is kept, so the next '{' is judged with the whole
            // constructor before it. Resetting it here would lose the constructor's name, and its
            // body would go unrecorded.
            if (block != Block::MemberInitializer) {
                head = last + 1;
            }
        }
    }
}

} // namespace

// Turns source text into what the patterns search. Comments become nothing or a blank, character
// literals become ' ', and strings become "S", or "R" when they begin with ":/". Words and
// brackets inside them can then neither match a pattern nor disturb the bracket matching, while
// namesAFile can still tell the two kinds of string apart.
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
            // The position stops on the line break, not after it, so the next turn copies it and
            // the line count holds.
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
            // The delimiter is part of what ends the literal: R"x(a)x" ends at )x" and not at the
            // first quote or parenthesis inside it.
            const std::string closing = ")" + std::string(text.substr(i + 2, open - i - 2)) + "\"";
            const size_t end = text.find(closing, open + 1);
            const size_t stop = end == std::string_view::npos ? text.size() : end + closing.size();
            const bool resource = text.substr(open + 1, 2) == ":/";
            out += resource ? "\"R\"" : "\"S\"";
            // The line breaks go in after the mark, so a call that takes a long raw string keeps
            // the line it started on and the lines after it keep theirs.
            keepNewlines(i, stop);
            i = stop;
        } else if (c == '"' || c == '\'') {
            size_t k = i + 1;
            while (k < text.size() && text[k] != c && text[k] != '\n') {
                // A backslash takes the next character with it, so an escaped quote does not end
                // the literal.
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

// Splits the bracketed list that starts at open by its outermost commas: "(a, f(b, c))" gives "a"
// and " f(b, c)", blanks included. An empty list and one that is not closed both give no
// arguments, as does open being npos, which findIn may pass when no parenthesis follows a match.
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
                // Nothing between the brackets means no arguments, but after a comma even an empty
                // last piece is one.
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

// Returns a copy of its own, so the result outlives the viewed text. Text of blanks alone gives an
// empty string.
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
    // The first argument decides, and there may be one or two. A string marked "R" rules the call
    // out and one marked "S" settles it; failing both, the argument must not read like a parameter
    // and must hold a word such as "path" or "File". So "path" passes, while "const char* path"
    // and "42" do not.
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
    // A type, then a blank or a '*' or '&', then a name reads as a parameter: "const QString&
    // name" is one, while "name" alone is not. An empty list counts as a call.
    return args.empty() || !std::regex_match(trimmed(args[0]), parameter);
}

namespace {

// The parts of the code where a pattern is looked for: the whole code, or the statements (from the
// ';', '{' or '}' before to the one after) that hold one of the anchors, those that meet joined.
std::vector<std::pair<size_t, size_t>> searchedParts(const std::string& code, const std::vector<std::string>& anchors)
{
    if (anchors.empty()) {
        return {{0, code.size()}};
    }
    std::vector<std::pair<size_t, size_t>> parts;
    for (const std::string& anchor : anchors) {
        for (size_t at = code.find(anchor); at != std::string::npos; at = code.find(anchor, at + anchor.size())) {
            // The guard for 0 is needed because at - 1 would wrap round. In "a;save(x);b" the
            // anchor "save" sits at 2, the delimiters at 1 and 9, and the part is 1 to 10, with
            // both delimiters inside it so that a pattern can match on them.
            const size_t before = at == 0 ? std::string::npos : code.find_last_of(";{}", at - 1);
            const size_t after = code.find_first_of(";{}", at + anchor.size());
            parts.emplace_back(before == std::string::npos ? 0 : before,
                               after == std::string::npos ? code.size() : after + 1);
        }
    }
    // Joining needs the parts in order of their start. Parts left overlapping would be searched
    // twice in the stretch they share.
    std::sort(parts.begin(), parts.end());
    std::vector<std::pair<size_t, size_t>> joined;
    for (const auto& part : parts) {
        if (!joined.empty() && part.first <= joined.back().second) {
            joined.back().second = std::max(joined.back().second, part.second);
        } else {
            joined.push_back(part);
        }
    }
    return joined;
}

} // namespace

Pattern patternOf(const std::string& regex, std::string what, std::vector<std::string> anchors,
                  std::function<bool(const std::vector<std::string>& arguments)> arguments)
{
    // std::regex throws std::regex_error for a malformed expression, so a bad pattern shows when
    // it is built and not during the search. The matched test is not set here.
    Pattern pattern{std::regex(regex), std::move(what), std::move(arguments)};
    pattern.anchors = std::move(anchors);
    return pattern;
}

// Runs the patterns in their order and keeps at most one finding for a line, so the earlier
// pattern in the list gives its description when several match. With anchors, a pattern can match
// only inside the statements searchedParts has chosen.
std::vector<Finding> findIn(const Source& source, const std::vector<Pattern>& patterns)
{
    static const std::regex forwardDeclaration(R"(^(?:template\s*<[^;{}]*>\s*)?(?:class|struct)\s+[\w:]+\s*;)");
    const std::string& code = source.code;
    std::vector<Finding> findings;
    std::vector<int> lines;
    for (const Pattern& pattern : patterns) {
        for (const auto& [from, to] : searchedParts(code, pattern.anchors)) {
            // A part that starts inside the code has a character before it, and the flag lets \b
            // look at it. At 0 there is none, and the flag would have the search read before the
            // string.
            const auto flags = from == 0 ? std::regex_constants::match_default : std::regex_constants::match_prev_avail;
            const auto first = code.begin() + static_cast<std::ptrdiff_t>(from);
            const auto last = code.begin() + static_cast<std::ptrdiff_t>(to);
            for (auto it = std::sregex_iterator(first, last, pattern.regex, flags); it != std::sregex_iterator(); ++it) {
                // The match's position counts from the start of the part, so the part's own offset
                // is added.
                const size_t start = from + static_cast<size_t>(it->position(0));
                // A pattern may begin with the character before its construct: a line break is not
                // the construct's line.
                const size_t at = start + (code[start] == '\n' ? 1 : 0);
                const int line = lineAt(code, at);
                // Preprocessor lines (includes), forward declarations and using-declarations act on
                // nothing; a macro's definition does what its uses do.
                const std::string codeLine = lineText(code, line);
                if ((codeLine.starts_with('#') && !isDefinition(codeLine))
                    || std::regex_search(codeLine, forwardDeclaration) || codeLine.starts_with("using ")) {
                    continue;
                }
                if (pattern.matched && !pattern.matched(code, start, *it)) {
                    continue;
                }
                // The arguments of the call the match ends with ("grab().save(" saves), else of its
                // first.
                const size_t end = start + static_cast<size_t>(it->length(0));
                const size_t open = end > at && code[end - 1] == '(' ? end - 1 : code.find('(', at);
                // When no parenthesis follows, open is npos and the test receives an empty list.
                if (pattern.arguments && !pattern.arguments(argumentsAt(code, open))) {
                    continue;
                }
                // The line is noted after the other tests have passed, so a rejected match does
                // not keep a later one on the same line from being reported.
                if (std::find(lines.begin(), lines.end(), line) != lines.end()) {
                    continue;
                }
                lines.push_back(line);
                std::string what = pattern.what;
                // A '%' and a digit stand for that group of the match: "calls %1" becomes "calls
                // save" when group 1 holds "save". The position then moves over the inserted text,
                // so a '%' within it is not expanded in turn.
                for (size_t group = what.find('%'); group != std::string::npos && group + 1 < what.size();
                     group = what.find('%', group + 1)) {
                    if (std::isdigit(static_cast<unsigned char>(what[group + 1]))) {
                        const std::string found = it->str(what[group + 1] - '0');
                        what.replace(group, 2, found);
                        group += found.size() - (found.empty() ? 0 : 1);
                    }
                }
                // The line is counted in the code but quoted from the text, so the reader sees it
                // with its comments and literals.
                findings.push_back({source.file, line, what, lineText(source.text, line)});
            }
        }
    }
    // No two findings share a line here, so comparing lines alone fixes the order.
    std::sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return findings;
}

std::vector<FunctionSpan> functionsIn(const std::string& code)
{
    // Macro bodies may hold brackets that do not pair up, which would throw the matching off, so
    // they are blanked first. The spans' offsets still hold for the code passed in.
    const std::string text = withoutPreprocessor(code);
    std::vector<FunctionSpan> functions;
    collectFunctions(text, 0, text.size(), std::string(), functions);
    return functions;
}

bool namesFunction(std::string_view qualified, std::string_view name)
{
    // Named from the global namespace: that function, class or scope alone.
    if (name.starts_with("::")) {
        name.remove_prefix(2);
        return name.ends_with("::") ? qualified.starts_with(name) : qualified == name;
    }
    if (name.ends_with("::")) {
        // Inside the scope: at the start, or after another scope's "::".
        const size_t at = qualified.find(name);
        return at != std::string_view::npos && (at == 0 || qualified.substr(at - 2, 2) == "::");
    }
    // A name also matches behind further scopes: "Tree::refresh" fits "Ple::Tree::refresh", where
    // the two characters before it are "::", but not "MyTree::refresh". The size test comes first
    // because the subtraction after it would wrap round for a short name.
    return qualified == name
           || (qualified.size() > name.size() + 2 && qualified.ends_with(name)
               && qualified.substr(qualified.size() - name.size() - 2, 2) == "::");
}

namespace {

// Whether the text just before position at, blanks skipped, ends with the word; at moves before it.
bool endsWith(const std::string& code, size_t& at, std::string_view word)
{
    size_t end = at;
    while (end > 0 && std::isspace(static_cast<unsigned char>(code[end - 1]))) {
        --end;
    }
    // On failure at is left as it was, so a caller can try one word after another from the same
    // position.
    if (end < word.size() || code.compare(end - word.size(), word.size(), word) != 0) {
        return false;
    }
    at = end - word.size();
    return true;
}

// Adds the names of variables tied to the type, found on both sides of it: the one assigned to in
// "x = new Type" or "x = std::make_unique<Type>", and the one declared in "Type* x;" or
// "std::unique_ptr<Type> x;". Names are kept once, in the order they are met.
void addVariables(std::vector<std::string>& names, const std::string& code, const std::string& type)
{
    const auto add = [&names](const std::string& name) {
        if (!name.empty() && !std::isdigit(static_cast<unsigned char>(name.front()))
            && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    };
    for (size_t at = code.find(type); at != std::string::npos; at = code.find(type, at + 1)) {
        size_t k = at + type.size();
        // The type must stand as a whole word: "Tree" inside "MyTree" or "TreeView" is passed
        // over.
        if ((at > 0 && isIdentifierChar(code[at - 1])) || (k < code.size() && isIdentifierChar(code[k]))) {
            continue;
        }
        // Made for a variable.
        size_t back = at;
        const bool made = endsWith(code, back, "new")
                          || (endsWith(code, back, "<")
                              && (endsWith(code, back, "make_unique") || endsWith(code, back, "make_shared")));
        if (made) {
            endsWith(code, back, "std::");
        }
        // For "x = std::make_unique<Type>" back has moved before "<", "make_unique" and "std::" in
        // turn, and now meets the '='. The character before that must not make it "==", "!=", "<="
        // or ">=", which compare and assign nothing.
        if (endsWith(code, back, "=") && (back == 0 || std::string_view("=!<>").find(code[back - 1]) == std::string_view::npos)) {
            add(nameBefore(code, back));
        }
        // Declared after it.
        while (k < code.size() && std::isspace(static_cast<unsigned char>(code[k]))) {
            ++k;
        }
        // Steps out of a template's argument list, so that in "std::unique_ptr<Type> x" the name
        // after the bracket is reached.
        if (k < code.size() && code[k] == '>') {
            ++k;
        }
        while (k < code.size() && (std::isspace(static_cast<unsigned char>(code[k])) || code[k] == '*' || code[k] == '&')) {
            ++k;
        }
        const size_t first = k;
        while (k < code.size() && isIdentifierChar(code[k])) {
            ++k;
        }
        while (k < code.size() && std::isspace(static_cast<unsigned char>(code[k]))) {
            ++k;
        }
        // A name counts when one of these characters follows it. In "Type::create()" no name comes
        // directly after the type, so k equals first and nothing is added.
        if (k > first && k < code.size() && std::string_view(";,)({=[").find(code[k]) != std::string_view::npos) {
            add(trimmed(std::string_view(code).substr(first, k - first)));
        }
    }
}

} // namespace

std::vector<std::string> variablesOf(const std::string& code, const std::vector<std::string>& types)
{
    std::vector<std::string> names;
    for (const std::string& type : types) {
        addVariables(names, code, type);
    }
    return names;
}

fs::path resolveInclude(const fs::path& including, const std::string& include, bool quoted,
                        const std::function<bool(const fs::path&)>& exists)
{
    // The order is the priority, as the first candidate that exists wins. A quoted include is
    // tried beside the including file first: from "libs/a/x.cpp", "../b/y.h" becomes "libs/b/y.h".
    // This is done on the text of the path, without touching the disk, so exists has to accept
    // paths relative to the tree root.
    std::vector<fs::path> candidates;
    if (quoted) {
        candidates.push_back((including.parent_path() / include).lexically_normal());
    }
    for (std::string_view root : IncludeRoots) {
        // With the root "tools/", the include "source_scan/source_scan.h" leads to
        // "tools/source_scan/source_scan.h".
        candidates.push_back(fs::path(std::string(root) + include).lexically_normal());
    }
    for (const fs::path& candidate : candidates) {
        // A path that still starts with ".." after normalizing leads out of the tree and is passed
        // over. The test for empty comes first, since an empty path has no first part to read.
        if (!candidate.empty() && *candidate.begin() != ".." && exists(candidate)) {
            return candidate;
        }
    }
    return {};
}

std::vector<const Source*> includedSources(const Source& source, const std::map<fs::path, const Source*>& tree)
{
    static const std::regex directive(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<const Source*> included;
    // The text is read here and not the code, because codeOf has replaced the included file's name
    // by a mark. The pointers returned belong to the tree's owner, and an include that resolves to
    // nothing in the tree is left out.
    std::istringstream lines(source.text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, directive)) {
            continue;
        }
        const fs::path found = resolveInclude(source.file, match[1].str(), true,
                                              [&tree](const fs::path& path) { return tree.count(path) != 0; });
        if (!found.empty()) {
            included.push_back(tree.at(found));
        }
    }
    return included;
}

bool isSourceFile(const fs::path& file)
{
    static const std::set<std::string> extensions = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp"};
    // The extension is compared with its dot and its case, so "a.CPP" is not in the set.
    return extensions.count(file.extension().string()) != 0;
}

bool isTestCode(const fs::path& relative)
{
    // The file's own name is left out and folder names must match whole: "libs/a/tests/x.cpp" is
    // test code, while "libs/a/tests.cpp" and "libs/mytests/x.cpp" are not. The path has to be
    // relative to the root, or a folder above the tree could decide.
    const fs::path folder = relative.parent_path();
    return std::any_of(folder.begin(), folder.end(), [](const fs::path& part) {
        return std::find(std::begin(TestFolderNames), std::end(TestFolderNames), part.string()) != std::end(TestFolderNames);
    });
}

const std::vector<std::string>& sourceFolders()
{
    return SourceFolders;
}

std::vector<fs::path> sourceFiles(const fs::path& root, bool withTestCode)
{
    std::vector<fs::path> files;
    for (const std::string& folder : SourceFolders) {
        std::error_code error;
        if (!fs::is_directory(root / folder, error)) {
            continue;
        }
        // The overloads that take an error code report failure through it instead of throwing.
        // Failure to open or advance ends the walk of this folder, and the files found so far
        // stay.
        for (auto it = fs::recursive_directory_iterator(root / folder, error); !error && it != fs::end(it);
             it.increment(error)) {
            if (it->is_regular_file(error) && isSourceFile(it->path())) {
                fs::path relative = it->path().lexically_relative(root);
                if (withTestCode || !isTestCode(relative)) {
                    files.push_back(std::move(relative));
                }
            }
        }
    }
    // A directory is listed in no particular order, so sorting makes the reports come out alike
    // from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

std::string readFile(const fs::path& file)
{
    // Binary mode leaves the line endings as they are; trimmed later takes the '\r' off a quoted
    // line. A file that cannot be opened reads as empty.
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<Source> readTree(const fs::path& root, bool withTestCode)
{
    std::vector<Source> sources;
    for (const fs::path& relative : sourceFiles(root, withTestCode)) {
        // The Source keeps the path relative to the root, the form in which allowed places and
        // reports name files, while reading needs the root put back in front.
        sources.push_back(sourceOf(relative, readFile(root / relative)));
    }
    return sources;
}

namespace {

// Whether the place allows the file wholly, leaving its functions aside.
bool allowsFile(const Allowed& allowed, const std::string& file)
{
    const std::string_view path = allowed.file();
    // The closing slash makes a place a folder: "libs/a/" covers "libs/a/x.cpp" but not
    // "libs/ab/x.cpp". Without it the path must equal the file's.
    return allowed.name().empty() && (path.ends_with('/') ? std::string_view(file).starts_with(path) : file == path);
}

} // namespace

// Returns the findings that no place covers, in their order. When used is given, it is set to one
// flag for each allowed place, at the same index, telling whether the place covered a finding.
std::vector<Finding> notAllowed(std::vector<Finding> findings, const std::vector<Allowed>& allowed,
                                const std::vector<Source>& sources, std::vector<bool>* used)
{
    if (used) {
        used->assign(allowed.size(), false);
    }
    std::map<std::string, const Source*> byFile;
    for (const Source& source : sources) {
        byFile.emplace(source.file.generic_string(), &source);
    }
    // Spans are worked out when a place first needs those of a file and kept for the findings
    // after it, since scanning the file again for each one would be costly.
    std::map<std::string, std::vector<FunctionSpan>> spans;
    std::vector<Finding> left;
    for (Finding& finding : findings) {
        const std::string file = finding.file.generic_string();
        bool allows = false;
        // The loop does not stop at the first place that covers the finding: each place that
        // covers it must be marked as used, or check would report it as allowing nothing.
        for (size_t k = 0; k < allowed.size(); ++k) {
            const Allowed& place = allowed[k];
            bool here = allowsFile(place, file);
            if (!here && !place.name().empty() && place.file() == file && byFile.count(file)) {
                auto found = spans.find(file);
                if (found == spans.end()) {
                    found = spans.emplace(file, functionsIn(byFile.at(file)->code)).first;
                }
                // Both end lines belong to the span. Declarations and classes are compared like
                // definitions, so a finding in a function's parameter list in a header is covered
                // by the function's name.
                here = std::any_of(found->second.begin(), found->second.end(), [&](const FunctionSpan& span) {
                    return namesFunction(span.name, place.name()) && span.firstLine <= finding.line
                           && finding.line <= span.lastLine;
                });
            }
            if (here && used) {
                (*used)[k] = true;
            }
            allows = allows || here;
        }
        if (!allows) {
            left.push_back(std::move(finding));
        }
    }
    return left;
}

std::vector<Finding> check(const Check& check, const std::vector<Source>& sources)
{
    std::vector<bool> used;
    std::vector<Finding> findings = notAllowed(check.find(sources), check.allowed, sources, &used);
    for (size_t k = 0; k < check.allowed.size(); ++k) {
        const Allowed& place = check.allowed[k];
        if (!used[k]) {
            findings.push_back({std::string(place.file()), 0,
                                "an allowed place that allows nothing (" + std::string(place.place) + ")",
                                std::string(place.reason)});
        }
        if (trimmed(place.reason).empty()) {
            findings.push_back({std::string(place.file()), 0, "an allowed place without its reason", std::string(place.place)});
        }
    }
    return findings;
}

std::vector<Finding> checkTree(const fs::path& root, const Check& check)
{
    std::vector<Source> sources = readTree(root, check.readsTestCode);
    // The parameter named check hides the function of that name, so the call needs the namespace
    // in front.
    return SourceScan::check(check, sources);
}

std::string format(const Finding& finding)
{
    std::ostringstream out;
    out << finding.file.generic_string();
    if (finding.line > 0) {
        out << ':' << finding.line;
    }
    out << ": " << finding.what << ": " << finding.text;
    return out.str();
}

// Serves as the body of a checking program's main. It returns 2 for a wrong number of arguments, 1
// when there are findings and 0 when there are none, so a build step can act on the result.
int runCheck(int argc, char** argv, const std::string& program, const Check& check, const std::string& advice)
{
    if (argc != 2) {
        std::cerr << "usage: " << program << " <tree root>\n";
        return 2;
    }
    const std::vector<Finding> findings = checkTree(argv[1], check);
    for (const Finding& finding : findings) {
        std::cout << format(finding) << '\n';
    }
    if (!findings.empty()) {
        // The advice is printed straight after the count, so its wording has to read on from a
        // number.
        std::cout << findings.size() << ' ' << advice << '\n';
        return 1;
    }
    return 0;
}

} // namespace SourceScan

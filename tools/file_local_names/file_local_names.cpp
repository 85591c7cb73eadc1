/*
 * Reports names that several source files of one target each keep to themselves, such as a static
 * function, a namespace-scope constant or a macro left defined. Lexer turns a file's text into
 * tokens and leftover macros; Scanner gathers the tokens of one namespace-scope statement at a
 * time and hands them to Declaration, which decides what is declared and whether it stays local.
 * fileLocalNames merges and sorts the outcome, and findClashes compares it across the files of a
 * target. The work rests on token patterns, without name lookup or macro expansion, so the rules
 * describe how declarations look.
 */
#include "file_local_names.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

namespace FileLocal {

namespace {

enum class TokenKind { Word, Number, Literal, Punct };

// Number and literal tokens carry fixed placeholder text instead of their content, so a brace or
// comma inside a string cannot be mistaken for structure when later code compares `text`.
struct Token {
    TokenKind kind;
    std::string text;
    // The line on which the token starts, counted from 1; the closing-brace marker that Scanner
    // adds itself carries 0.
    int line;
};

bool isWordStart(char c)
{
    // The cast is needed because isalpha has undefined behaviour for negative values, which a
    // signed char holds for non-ASCII bytes.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool isWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The tokens of a source without comments and preprocessor lines; literals become one token each.
// The macros the source leaves defined go to `macros`.
class Lexer {
public:
    explicit Lexer(const std::string& text)
        : text_(text)
    {
    }

    // Works through the text once and moves the tokens out, so a Lexer serves for a single call.
    // Comments and directives are tested before the single-character fallback, which would
    // otherwise turn `/` and `#` into punctuation.
    std::vector<Token> run(std::vector<Name>& macros)
    {
        // Keyed by name so that a later #undef can take an entry back; what is left at the end of
        // the text is reported.
        std::map<std::string, int> defined;
        // Stays true across blanks and comments, so an indented `#define` is still recognised, and
        // turns false at the first token of a line.
        bool lineStart = true;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
                lineStart = true;
                continue;
            }
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
                continue;
            }
            if (c == '/' && peek(1) == '/') {
                skipLineComment();
                continue;
            }
            if (c == '/' && peek(1) == '*') {
                skipBlockComment();
                continue;
            }
            if (c == '#' && lineStart) {
                directive(defined);
                continue;
            }
            lineStart = false;
            // Taken before the token is consumed, because a raw string moves line_ on past its own
            // newlines.
            const int line = line_;
            if (isWordStart(c)) {
                const size_t start = pos_;
                while (pos_ < text_.size() && isWordChar(text_[pos_])) {
                    ++pos_;
                }
                const std::string word = text_.substr(start, pos_ - start);
                // A prefix counts only when the quote touches it. One that ends in R selects the
                // raw form, where backslashes and inner quotes have no special meaning.
                if (pos_ < text_.size() && text_[pos_] == '"' && isStringPrefix(word)) {
                    string(word.back() == 'R');
                    tokens_.push_back({TokenKind::Literal, "\"\"", line});
                } else if (pos_ < text_.size() && text_[pos_] == '\'' && isCharPrefix(word)) {
                    quoted('\'');
                    tokens_.push_back({TokenKind::Literal, "''", line});
                } else {
                    tokens_.push_back({TokenKind::Word, word, line});
                }
                continue;
            }
            if (std::isdigit(static_cast<unsigned char>(c))
                || (c == '.' && std::isdigit(static_cast<unsigned char>(peek(1))))) {
                number();
                tokens_.push_back({TokenKind::Number, "0", line});
                continue;
            }
            if (c == '"') {
                string(false);
                tokens_.push_back({TokenKind::Literal, "\"\"", line});
                continue;
            }
            if (c == '\'') {
                quoted('\'');
                tokens_.push_back({TokenKind::Literal, "''", line});
                continue;
            }
            // Only `::` and `->` are joined. Keeping `->` whole stops its `>` from closing a
            // template argument list, and leaving `>>` as two tokens lets skipBalanced close both
            // levels of `vector<vector<int>>`.
            if ((c == ':' && peek(1) == ':') || (c == '-' && peek(1) == '>')) {
                tokens_.push_back({TokenKind::Punct, text_.substr(pos_, 2), line});
                pos_ += 2;
                continue;
            }
            tokens_.push_back({TokenKind::Punct, std::string(1, c), line});
            ++pos_;
        }
        for (const auto& [name, line] : defined) {
            macros.push_back({name, line, "macro"});
        }
        return std::move(tokens_);
    }

private:
    // Returns a null character past the end, so look-ahead tests need no bounds check of their
    // own.
    char peek(size_t ahead) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

    static bool isStringPrefix(const std::string& word)
    {
        return word == "R" || word == "u8" || word == "u" || word == "U" || word == "L" || word == "u8R" || word == "uR"
               || word == "UR" || word == "LR";
    }
    static bool isCharPrefix(const std::string& word)
    {
        return word == "u8" || word == "u" || word == "U" || word == "L";
    }

    void skipLineComment()
    {
        while (pos_ < text_.size() && text_[pos_] != '\n') {
            // A backslash at the end continues the comment on the next line.
            if (text_[pos_] == '\\' && peek(1) == '\n') {
                ++line_;
                ++pos_;
            }
            ++pos_;
        }
    }

    void skipBlockComment()
    {
        pos_ += 2;
        while (pos_ < text_.size() && !(text_[pos_] == '*' && peek(1) == '/')) {
            if (text_[pos_] == '\n') {
                ++line_;
            }
            ++pos_;
        }
        // An unterminated comment leaves pos_ at the end of the text; the clamp keeps the
        // two-character step from going beyond it.
        pos_ = std::min(pos_ + 2, text_.size());
    }

    // A quoted literal from its opening quote; escapes skipped.
    void quoted(char quote)
    {
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != quote && text_[pos_] != '\n') {
            // Steps over the backslash here and the escaped character below, so that an escaped
            // quote does not end the literal.
            if (text_[pos_] == '\\') {
                ++pos_;
            }
            ++pos_;
        }
        ++pos_;
    }

    void string(bool raw)
    {
        if (!raw) {
            quoted('"');
            return;
        }
        // R"delimiter( ... )delimiter"
        const size_t open = text_.find('(', pos_);
        if (open == std::string::npos) {
            pos_ = text_.size();
            return;
        }
        // Builds the exact terminator: for `R"x(a)b)x"` it is `)x"`, so the `)` after `a` does not
        // end the literal.
        std::string end = ")";
        end.append(text_, pos_ + 1, open - pos_ - 1);
        end += '"';
        const size_t close = text_.find(end, open);
        const size_t stop = close == std::string::npos ? text_.size() : close + end.size();
        // The main loop never sees the newlines inside the literal, so they are counted here to
        // keep later line numbers right.
        line_ += static_cast<int>(std::count(text_.begin() + pos_, text_.begin() + stop, '\n'));
        pos_ = stop;
    }

    // Digits, separators ('), suffixes and exponents with their sign.
    void number()
    {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            // A sign belongs to the number only right after an exponent letter: `1e-5` is one
            // token, while `1-5` stops at the minus. The first character is a digit or a dot, so
            // text_[pos_ - 1] is read from the second character on.
            const bool sign = (c == '+' || c == '-') && std::string("eEpP").find(text_[pos_ - 1]) != std::string::npos;
            if (sign || isWordChar(c) || c == '.' || (c == '\'' && isWordChar(peek(1)))) {
                ++pos_;
            } else {
                break;
            }
        }
    }

    // A preprocessor line with its continuations; #define and #undef at any depth of #if.
    void directive(std::map<std::string, int>& defined)
    {
        std::string line;
        // A macro is reported at the line of its `#`, though continuations and block comments may
        // advance line_ before the end of the directive.
        const int first = line_;
        // Stops in front of the newline and leaves it to run, which counts the line and sets
        // lineStart again.
        while (pos_ < text_.size() && text_[pos_] != '\n') {
            if (text_[pos_] == '\\' && peek(1) == '\n') {
                ++line_;
                pos_ += 2;
                line += ' ';
                continue;
            }
            if (text_[pos_] == '/' && peek(1) == '*') {
                skipBlockComment();
                line += ' ';
                continue;
            }
            if (text_[pos_] == '/' && peek(1) == '/') {
                skipLineComment();
                break;
            }
            line += text_[pos_++];
        }
        // Dropping the `#` first lets the stream skip blanks behind it, so `#  define X` reads
        // like `#define X`.
        std::istringstream words(line.substr(1));
        std::string keyword;
        words >> keyword;
        std::string rest;
        std::getline(words, rest);
        const size_t start = rest.find_first_not_of(" \t");
        std::string name;
        // Ends at the first character that cannot belong to a name, so `MAX(a, b)` yields `MAX`.
        // With nothing after the keyword, start is npos and the name stays empty.
        for (size_t i = start; i != std::string::npos && i < rest.size() && isWordChar(rest[i]); ++i) {
            name += rest[i];
        }
        if (keyword == "define" && !name.empty()) {
            // emplace keeps an existing entry, so a macro defined in both branches of an #if is
            // reported once, at its first line.
            defined.emplace(name, first);
        } else if (keyword == "undef" && !name.empty()) {
            defined.erase(name);
        }
    }

    // A reference: the string given to the constructor must outlive the lexer.
    const std::string& text_;
    size_t pos_ = 0;
    int line_ = 1;
    std::vector<Token> tokens_;
};

// Words that are not accepted as a declared name. The built-in types matter here because
// Declaration takes the last name of a declarator, and `int` must not pass for one. `final` and
// `override` are included although the language allows them as identifiers.
const std::set<std::string>& keywords()
{
    static const std::set<std::string> words = {
        "alignas",       "alignof",
        "asm",           "auto",
        "bool",          "char",
        "char8_t",       "char16_t",
        "char32_t",      "class",
        "co_await",      "co_return",
        "co_yield",      "concept",
        "const",         "consteval",
        "constexpr",     "constinit",
        "const_cast",    "decltype",
        "double",        "dynamic_cast",
        "enum",          "explicit",
        "extern",        "false",
        "float",         "friend",
        "inline",        "int",
        "long",          "mutable",
        "namespace",     "noexcept",
        "nullptr",       "operator",
        "register",      "reinterpret_cast",
        "requires",      "short",
        "signed",        "sizeof",
        "static",        "static_assert",
        "static_cast",   "struct",
        "template",      "thread_local",
        "throw",         "true",
        "typedef",       "typeid",
        "typename",      "union",
        "unsigned",      "using",
        "virtual",       "void",
        "volatile",      "wchar_t",
        "__attribute__", "final",
        "override",
    };
    return words;
}

bool isName(const Token& token)
{
    return token.kind == TokenKind::Word && keywords().count(token.text) == 0;
}

// False past the end of `head`, so callers can look ahead without checking the size.
bool is(const std::vector<Token>& head, size_t i, const char* text)
{
    return i < head.size() && head[i].text == text;
}

// A macro's name: capitals, digits and underscores (TEST, Q_DECLARE_METATYPE).
bool looksLikeMacro(const std::string& word)
{
    // Digits and underscores count neither way: `Q_OBJECT2` passes, `_1` fails for want of a
    // capital and `Test` fails on its small letters.
    return std::any_of(word.begin(), word.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); })
           && std::none_of(word.begin(), word.end(),
                           [](char c) { return std::islower(static_cast<unsigned char>(c)); });
}

// The index after the bracket that closes the one at `i` ((, [, { or <).
size_t skipBalanced(const std::vector<Token>& head, size_t i)
{
    // `i` must be a valid index. Only the bracket kind found there is counted; without a closing
    // match the result is head.size(), so callers advance in either case.
    const std::string open = head[i].text;
    const std::string close = open == "(" ? ")" : open == "[" ? "]" : open == "{" ? "}" : ">";
    int depth = 0;
    for (; i < head.size(); ++i) {
        if (head[i].text == open) {
            ++depth;
        } else if (head[i].text == close && --depth == 0) {
            return i + 1;
        } else if (open == "<" && head[i].text == "(") {
            // Moves to the closing parenthesis, from which the loop's increment goes on; `<(a >
            // b)>` thus ends at its last `>`.
            i = skipBalanced(head, i) - 1; // a comparison inside parentheses
        }
    }
    return head.size();
}

// The index after the attributes, template heads and macro invocations that start a declaration.
size_t skipPrefixes(const std::vector<Token>& head, size_t i)
{
    // Loops because prefixes can be chained: for `template <class T> [[nodiscard]] static T f()`
    // the result is the index of `static`. For `TEST(A, B)` nothing follows, and the result is
    // head.size().
    while (i < head.size()) {
        if (is(head, i, "[") && is(head, i + 1, "[")) {
            i = skipBalanced(head, i);
        } else if ((head[i].text == "alignas" || head[i].text == "__attribute__") && is(head, i + 1, "(")) {
            i = skipBalanced(head, i + 1);
        } else if (head[i].text == "template" && is(head, i + 1, "<")) {
            i = skipBalanced(head, i + 1);
        } else if (head[i].kind == TokenKind::Word && looksLikeMacro(head[i].text) && is(head, i + 1, "(")) {
            i = skipBalanced(head, i + 1);
        } else {
            break;
        }
    }
    return i;
}

// What a declaration at namespace scope declares, and whether the name stays in its file.
class Declaration {
public:
    // Keeps a reference to `head`, so the tokens must outlive the object. `anonymous` means that
    // the declaration lies within an anonymous namespace, where a name is local without `static`.
    Declaration(const std::vector<Token>& head, bool anonymous)
        : head_(head)
        , anonymous_(anonymous)
    {
    }

    // The names the declaration keeps to its file; `braced` when a body or initializer follows.
    void names(bool braced, std::vector<Name>& out)
    {
        size_t i = skipPrefixes(head_, 0);
        if (i >= head_.size()) {
            return;
        }
        const std::string& first = head_[i].text;
        if (first == "using") {
            // `using namespace a;` and `using a::b;` have no `=` in third place and introduce no
            // alias.
            if (is(head_, i + 2, "=") && isName(head_[i + 1]) && anonymous_) {
                out.push_back({head_[i + 1].text, head_[i + 1].line, "alias"});
            }
            return;
        }
        if (first == "typedef") {
            typedefName(i, out);
            return;
        }
        // skipPrefixes has already removed heads of the form `template <...>`, so a `template`
        // left here starts an explicit instantiation, which declares no new name.
        if (first == "static_assert" || first == "friend" || first == "namespace" || first == "template"
            || first == "asm") {
            return;
        }
        // Within an anonymous namespace even an extern name has internal linkage, so only other
        // scopes leave here.
        if (first == "extern" && !anonymous_) {
            return;
        }
        if (first == "class" || first == "struct" || first == "union" || first == "enum") {
            if (typeName(i, braced, out)) {
                return;
            }
        }
        declarators(i, out);
    }

private:
    void typedefName(size_t i, std::vector<Name>& out) const
    {
        if (!anonymous_) {
            return;
        }
        // typedef void (*Name)(int); or typedef int Name;
        for (size_t k = i; k + 2 < head_.size(); ++k) {
            if (head_[k].text == "(" && (head_[k + 1].text == "*" || head_[k + 1].text == "&")
                && isName(head_[k + 2])) {
                out.push_back({head_[k + 2].text, head_[k + 2].line, "alias"});
                return;
            }
        }
        // Runs backwards so that the last name wins: `typedef Foo Bar[4];` gives `Bar`. The
        // condition compares before it decrements, which keeps the unsigned index from wrapping.
        for (size_t k = head_.size(); k-- > i;) {
            if (isName(head_[k])) {
                out.push_back({head_[k].text, head_[k].line, "alias"});
                return;
            }
        }
    }

    // class X { / class X : Base { / class X; / enum class X : int {. False when the class key
    // only starts the type of a variable or function (struct tm* f();).
    bool typeName(size_t i, bool braced, std::vector<Name>& out) const
    {
        size_t k = i + 1;
        if (head_[i].text == "enum" && (is(head_, k, "class") || is(head_, k, "struct"))) {
            ++k;
        }
        while (is(head_, k, "[") && is(head_, k + 1, "[")) {
            k = skipBalanced(head_, k);
        }
        if (k < head_.size() && (head_[k].text == "alignas" || head_[k].text == "__attribute__")) {
            k = is(head_, k + 1, "(") ? skipBalanced(head_, k + 1) : k + 1;
        }
        // Scanner stops in front of the brace and does not store it, so an unnamed `enum {` simply
        // runs out of tokens here.
        if (k >= head_.size()) {
            return true; // an unnamed class or enum
        }
        if (!isName(head_[k])) {
            return head_[k].text == ":" || head_[k].text == "{";
        }
        const Token& name = head_[k];
        ++k;
        if (is(head_, k, "<") || is(head_, k, "::")) {
            return true; // a specialization, or a member of another class
        }
        if (is(head_, k, "final")) {
            ++k;
        }
        // After the name comes either nothing (`struct X {` and `struct X;`) or the colon of a
        // base list or underlying type. Another token, such as the `*` in `struct tm* f()`, sends
        // the caller on to the function and variable rules.
        const bool definition = k == head_.size() || head_[k].text == ":";
        if (!definition) {
            return false;
        }
        // A forward declaration `class X;` is recorded too, while `enum E : int;` without a body
        // is not.
        if (anonymous_ && (braced || k == head_.size())) {
            out.push_back({name.text, name.line, "type"});
        }
        return true;
    }

    // The declarators of a function or variable declaration, split at commas outside brackets.
    void declarators(size_t i, std::vector<Name>& out) const
    {
        // Specifiers hold for the whole statement, so they are collected before it is split: in
        // `static int a, b;` the second declarator contains no `static` of its own.
        bool isStatic = false, isConstexpr = false, isExtern = false, isInline = false;
        for (size_t k = i; k < head_.size(); ++k) {
            const std::string& t = head_[k].text;
            isStatic |= t == "static";
            isConstexpr |= t == "constexpr" || t == "constinit" || t == "consteval";
            isExtern |= t == "extern";
            isInline |= t == "inline";
        }
        size_t start = i;
        size_t k = i;
        bool firstDeclarator = true;
        // Goes one step beyond the last token, because no comma ends the final declarator. `static
        // int a = f(1, 2), b;` is split into `static int a = f(1, 2)` and `b`; the comma within
        // the parentheses is jumped over.
        while (k <= head_.size()) {
            if (k == head_.size() || head_[k].text == ",") {
                declarator(start, k, firstDeclarator, isStatic, isConstexpr, isExtern, isInline, out);
                if (k == head_.size()) {
                    break;
                }
                firstDeclarator = false;
                start = ++k;
                continue;
            }
            const std::string& t = head_[k].text;
            if (t == "(" || t == "[" || t == "{") {
                k = skipBalanced(head_, k);
            } else if (t == "<" && k > 0 && (head_[k - 1].kind == TokenKind::Word || head_[k - 1].text == ">")) {
                // A `<` after a word is read as the start of template arguments, so the comma in
                // `std::map<int, int> m` splits nothing.
                k = skipBalanced(head_, k);
            } else if (t == "=") {
                // An initializer: the rest up to the next declarator's comma.
                ++k;
                while (k < head_.size() && head_[k].text != ",") {
                    k = head_[k].text == "(" || head_[k].text == "[" || head_[k].text == "{" ? skipBalanced(head_, k)
                                                                                             : k + 1;
                }
            } else {
                ++k;
            }
        }
    }

    void declarator(size_t begin, size_t end, bool first, bool isStatic, bool isConstexpr, bool isExtern, bool isInline,
                    std::vector<Name>& out) const
    {
        // The end of the declarator proper: before its initializer.
        size_t stop = begin;
        while (stop < end && head_[stop].text != "=") {
            const std::string& t = head_[stop].text;
            if (t == "(" || t == "[" || t == "{") {
                stop = skipBalanced(head_, stop);
            } else if (t == "<" && stop > begin
                       && (head_[stop - 1].kind == TokenKind::Word || head_[stop - 1].text == ">")) {
                stop = skipBalanced(head_, stop);
            } else {
                ++stop;
            }
        }
        // skipBalanced works on the whole of head_ and may land beyond this declarator.
        stop = std::min(stop, end);
        // A function: the first parenthesis after a name.
        size_t k = begin;
        bool sawConst = false;
        // Walks over the type and stops at a `[` or at a `(` that follows a name. If neither
        // appears, k ends at stop and the variable rules at the end of the method apply.
        for (; k < stop; ++k) {
            const std::string& t = head_[k].text;
            if (t == "operator") {
                return;
            }
            // `const char* p` ends with sawConst false, since p itself can change and so has
            // external linkage; `const char* const p` sets it again after the star.
            if (t == "*" || t == "&" || t == "&&") {
                sawConst = false; // the const before belongs to what it points to
            }
            if (t == "const") {
                sawConst = true;
            }
            if (t == "<" && k > begin && (head_[k - 1].kind == TokenKind::Word || head_[k - 1].text == ">")) {
                k = skipBalanced(head_, k) - 1;
                continue;
            }
            if (t == "[" || (t == "(" && k > begin && isName(head_[k - 1]))) {
                break;
            }
            if (t == "(" && is(head_, k + 1, "*")) {
                // A pointer to a function: void (*name)(int).
                if (k + 2 < stop && isName(head_[k + 2])) {
                    // In `static void (*handler)(int)` the parenthesis follows the keyword `void`,
                    // not a name, so the search gets here and takes `handler`.
                    record(head_[k + 2], "variable", isStatic, out);
                }
                return;
            }
            if (t == "(" || t == "{") {
                // Parentheses that follow no name, as in `decltype(x) y`, belong to the type; the
                // minus one makes up for the loop's increment.
                k = skipBalanced(head_, k) - 1;
            }
        }
        const bool constObject = isConstexpr || sawConst;
        // Follows the language rule that a const variable at namespace scope has internal linkage
        // unless it is extern or inline: `const int a = 1;` is internal, `inline constexpr int b =
        // 2;` is not.
        const bool internalObject = isStatic || (constObject && !isExtern && !isInline);
        if (k > begin && k < stop && head_[k].text == "(" && isName(head_[k - 1])) {
            if (k >= begin + 2 && head_[k - 2].text == "::") {
                return; // a member or a function of another namespace, defined here
            }
            // Without a type before the name this is a call of a macro or a constructor.
            if (first && k == begin + 1) {
                // Limited to the first declarator, because later ones share its type: in `int a,
                // b(1);` the `b` rightly stands alone.
                return;
            }
            // const glm::vec3 Origin(0.0f): a variable initialized in parentheses.
            const bool initialized = k + 1 < stop
                                     && (head_[k + 1].kind == TokenKind::Number
                                         || head_[k + 1].kind == TokenKind::Literal || head_[k + 1].text == "-"
                                         || head_[k + 1].text == "{");
            // A parameter list cannot begin with a number, a literal, a minus or a brace, so such
            // a token shows that a value is being passed.
            if (initialized) {
                record(head_[k - 1], "variable", internalObject, out);
            } else {
                // A function needs `static` to be internal; constexpr or a const return type
                // leaves its linkage alone, so internalObject is not used here.
                record(head_[k - 1], "function", isStatic, out);
            }
            return;
        }
        // A variable: the last name before its brackets or initializer.
        size_t last = std::string::npos;
        // The type comes first, so the last name is the declared one: `static std::map<Key, Value>
        // cache` gives `cache`. Template arguments are left out, since a name among them is never
        // the declared one.
        for (size_t n = begin; n < k; ++n) {
            if (head_[n].text == "<" && n > begin
                && (head_[n - 1].kind == TokenKind::Word || head_[n - 1].text == ">")) {
                n = skipBalanced(head_, n) - 1;
                continue;
            }
            if (isName(head_[n])) {
                last = n;
            }
        }
        if (last == std::string::npos || (first && last == begin)) {
            return; // no type before it: not a declaration
        }
        // `int A::count = 0;` defines a member that belongs to its class, not a new name of this
        // scope.
        if (last > begin && head_[last - 1].text == "::") {
            return;
        }
        record(head_[last], "variable", internalObject, out);
    }

    // Outside anonymous namespaces a name is file-local when static or, for a variable, const.
    void record(const Token& name, const char* kind, bool internal, std::vector<Name>& out) const
    {
        if (anonymous_ || internal) {
            out.push_back({name.text, name.line, kind});
        }
    }

    const std::vector<Token>& head_;
    bool anonymous_;
};

// Walks the tokens of a source through its namespaces, each declaration at namespace scope once.
class Scanner {
public:
    explicit Scanner(std::vector<Token> tokens)
        : tokens_(std::move(tokens))
    {
    }

    std::vector<Name> run()
    {
        // Scopes: true for a namespace (or a linkage block) that is anonymous or inside one, per level;
        // bodies of classes, functions and initializers count their depth.
        for (const Token& token : tokens_) {
            // Inside a block only braces matter; the one that brings the depth back to zero ends
            // it. Local variables and nested types are therefore never looked at.
            if (opaque_ > 0) {
                if (token.text == "{") {
                    ++opaque_;
                } else if (token.text == "}" && --opaque_ == 0) {
                    afterBlock();
                }
                continue;
            }
            atNamespaceScope(token);
        }
        return std::move(names_);
    }

private:
    bool anonymous() const { return !namespaces_.empty() && namespaces_.back(); }

    // Has to run after a complete statement, because tokens left in head_ would be read as the
    // start of the next declaration.
    void reset()
    {
        head_.clear();
        recorded_ = false;
        continues_ = false;
        constructor_ = false;
        parens_ = 0;
    }

    void atNamespaceScope(const Token& token)
    {
        // Inside parentheses (parameters, default arguments) braces open no block.
        if (token.text == "(") {
            ++parens_;
        } else if (token.text == ")" && parens_ > 0) {
            --parens_;
        } else if (parens_ > 0) {
            // The parentheses themselves fall through and are stored further down. What lies
            // between them is stored here and returns early, so the braces in `int f(A a = {})`
            // start no block.
            if (!recorded_) {
                head_.push_back(token);
            }
            return;
        }
        if (token.text == ";") {
            if (!recorded_) {
                Declaration(head_, anonymous()).names(false, names_);
            }
            reset();
            return;
        }
        if (token.text == "}") {
            // Braces of blocks are consumed in run, so one that arrives here closes a namespace or
            // linkage block. The check tolerates a surplus brace, which can occur because both
            // branches of an #if are read.
            if (!namespaces_.empty()) {
                namespaces_.pop_back();
            }
            reset();
            return;
        }
        if (token.text == "{") {
            openBrace();
            return;
        }
        // A macro invocation without a semicolon before a namespace (Q_DECLARE_METATYPE(X)).
        if (token.text == "namespace" && !head_.empty() && !recorded_ && head_.front().text != "using"
            && !(head_.size() == 1 && head_.front().text == "inline")) {
            // `using namespace a;` and `inline namespace a {` are exempt, since their earlier
            // token belongs to the same statement.
            reset();
        }
        if (!recorded_) {
            head_.push_back(token);
        }
    }

    void openBrace()
    {
        if (!recorded_) {
            size_t i = 0;
            if (is(head_, 0, "inline")) {
                i = 1;
            }
            if (is(head_, i, "namespace")) {
                // namespace {, namespace A::B {, namespace [[deprecated]] A {
                bool named = false;
                for (size_t k = i + 1; k < head_.size(); ++k) {
                    named |= head_[k].kind == TokenKind::Word;
                }
                // A namespace nested in an anonymous one inherits its locality, even when it has a
                // name.
                namespaces_.push_back(anonymous() || !named);
                reset();
                return;
            }
            if (head_.size() == 2 && head_[0].text == "extern" && head_[1].kind == TokenKind::Literal) {
                // A linkage block does not change locality, but it needs an entry of its own
                // because its closing brace pops one.
                namespaces_.push_back(anonymous());
                reset();
                return;
            }
        }
        if (!recorded_) {
            Declaration(head_, anonymous()).names(true, names_);
            recorded_ = true;
            // After the block the statement goes on (to a semicolon) for initializers, classes and
            // a constructor's member initializers; a function's body ends it.
            const size_t start = skipPrefixes(head_, 0);
            if (start < head_.size()) {
                const std::string& first = head_[start].text;
                // In `struct X { } x;` the statement goes on after the brace; ending it there
                // would leave `x;` as a statement of its own.
                continues_ = first == "class" || first == "struct" || first == "union" || first == "enum";
            }
            size_t depth = 0;
            // The depth tells an initializer from a default argument: `int a[] = {1}` sets
            // continues_, while `int f(int n = 0) {` has its `=` at depth 1 and ends with its
            // body.
            for (size_t k = start; k < head_.size(); ++k) {
                const std::string& t = head_[k].text;
                if (t == "operator") {
                    // operator==, operator(): the symbols up to the parameters are its name.
                    while (k + 1 < head_.size() && head_[k + 1].text != "(") {
                        ++k;
                    }
                    // In `operator()(int n)` the first pair of parentheses is part of the name: k
                    // moves to its `)`, and the parameters are then counted as usual.
                    if (k + 2 < head_.size() && head_[k + 2].text == ")") {
                        k += 2;
                    }
                    continue;
                }
                if (t == "(" || t == "[") {
                    ++depth;
                } else if ((t == ")" || t == "]") && depth > 0) {
                    --depth;
                } else if (depth == 0 && t == "=") {
                    continues_ = true;
                } else if (depth == 0 && t == ":" && k > 0 && head_[k - 1].text == ")") {
                    // In `A::A(int n) : n_(n) {` the colon directly follows the parameters; in
                    // `class B : A {` it follows a name.
                    constructor_ = true;
                }
            }
            if (constructor_) {
                // The first brace follows a member's name: an initializer, unless it follows ')'.
                continues_ = !head_.empty() && head_.back().text != ")";
            }
        } else if (constructor_) {
            continues_ = !head_.empty() && head_.back().text != ")" && head_.back().text != "}";
        }
        ++opaque_;
    }

    void afterBlock()
    {
        if (continues_) {
            // Marks the finished block as the last token. In `A::A() : a_{0} {` the second brace
            // finds this marker and is taken for the body, which ends the statement.
            head_.push_back({TokenKind::Punct, "}", 0});
            return;
        }
        reset();
    }

    std::vector<Token> tokens_;
    std::vector<bool> namespaces_;
    std::vector<Token> head_;
    // Set once the names of the current statement have been taken at its first brace; later tokens
    // are then no longer stored, and the semicolon only resets.
    bool recorded_ = false;
    bool continues_ = false;
    bool constructor_ = false;
    // Open braces of the current body or initializer; zero means that tokens are read at namespace
    // scope.
    int opaque_ = 0;
    int parens_ = 0;
    std::vector<Name> names_;
};

// Names that a library looks up by the type of the argument, so each file's one serves its own
// types (as operators do): GoogleTest's printer, Qt's hash, swap.
bool foundByArgumentType(const std::string& name)
{
    return name == "PrintTo" || name == "qHash" || name == "swap";
}

} // namespace

std::vector<Name> fileLocalNames(const std::string& text)
{
    std::vector<Name> macros;
    std::vector<Name> found = Scanner(Lexer(text).run(macros)).run();
    found.insert(found.end(), macros.begin(), macros.end());
    std::vector<Name> result;
    std::set<std::string> seen;
    for (Name& name : found) {
        // The first occurrence wins, so overloads, or a declaration and its later definition, give
        // one entry. Scanner's names come before the macros, so a variable that shares a macro's
        // name keeps its own kind and line.
        if (seen.insert(name.name).second) {
            result.push_back(std::move(name));
        }
    }
    // Macros were appended in name order after the rest; sorting brings both into the order of the
    // source.
    std::stable_sort(result.begin(), result.end(), [](const Name& a, const Name& b) { return a.line < b.line; });
    return result;
}

// Expects pairs of target and path separated by whitespace, so neither may contain blanks. Reading
// stops at the first incomplete pair, and a last target without a path is dropped.
std::vector<Source> readSources(std::istream& in)
{
    std::vector<Source> sources;
    std::string target, path;
    while (in >> target >> path) {
        sources.push_back({target, path});
    }
    return sources;
}

// The result begins with the unreadable files in list order; the clashes follow by target and then
// name, as the maps iterate in key order.
std::vector<Clash> findClashes(const std::filesystem::path& root, const std::vector<Source>& sources)
{
    std::map<std::string, std::map<std::string, std::vector<Clash::Place>>> byTarget;
    // Holds the names by path, so a source that belongs to several targets is parsed once.
    std::map<std::string, std::vector<Name>> cache;
    std::vector<Clash> clashes;
    for (const Source& source : sources) {
        auto found = cache.find(source.path);
        if (found == cache.end()) {
            // An absolute path in the list replaces `root`, as is usual for the filesystem `/`
            // operator.
            std::ifstream in(root / source.path, std::ios::binary);
            if (!in) {
                // The empty name is the mark by which format recognises an unreadable file.
                // Nothing is cached for it, so a file listed under two targets is reported for
                // both.
                clashes.push_back({source.target, "", {{source.path, 0, "unreadable"}}});
                continue;
            }
            std::ostringstream text;
            text << in.rdbuf();
            found = cache.emplace(source.path, fileLocalNames(text.str())).first;
        }
        for (const Name& name : found->second) {
            // Types and aliases of one name either clash (an error in the batch) or sit in
            // different namespaces, where a file's own is the nearer; functions overload each other.
            if (name.kind == "type" || name.kind == "alias" || foundByArgumentType(name.name)) {
                continue;
            }
            // The kind is kept for the message but not compared: a macro in one file clashes with
            // a function of the same name in another.
            byTarget[source.target][name.name].push_back({source.path, name.line, name.kind});
        }
    }
    for (auto& [target, names] : byTarget) {
        for (auto& [name, places] : names) {
            // std::unique removes only neighbours, so places are ordered by path first. Removing
            // equal paths keeps a source listed twice under one target from clashing with itself.
            std::sort(places.begin(), places.end(), [](const Clash::Place& a, const Clash::Place& b) {
                return std::tie(a.path, a.line) < std::tie(b.path, b.line);
            });
            places.erase(std::unique(places.begin(), places.end(),
                                     [](const Clash::Place& a, const Clash::Place& b) { return a.path == b.path; }),
                         places.end());
            if (places.size() > 1) {
                clashes.push_back({target, name, places});
            }
        }
    }
    return clashes;
}

std::string format(const Clash& clash)
{
    // This form needs at least one place, which findClashes provides.
    if (clash.name.empty()) {
        return clash.places.front().path + ": cannot be read (target " + clash.target + ")";
    }
    std::string text = clash.target + ": `" + clash.name + "` is file-local in";
    for (size_t i = 0; i < clash.places.size(); ++i) {
        const Clash::Place& place = clash.places[i];
        // Two places read ` a and b`, three read ` a, b and c`; the test for the first place comes
        // before the one for the last, so the list starts with a blank.
        text += (i == 0                         ? " "
                 : i + 1 == clash.places.size() ? " and "
                                                : ", ")
                + place.path + ":" + std::to_string(place.line) + " (" + place.kind + ")";
    }
    return text;
}

} // namespace FileLocal

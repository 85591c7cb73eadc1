/*
 * Rewrites GLSL in one forward pass with one character of lookahead, never building a syntax tree.
 * Each word is read whole and either kept or replaced through a map that outlives the pass, so
 * several texts run through one minifier agree on their names. Whether a new identifier gets a
 * hashed or a short name hangs on a flag that declaration words set and a copied line break
 * clears. Words to keep must be registered before the text that uses them is minified.
 */
#include "gpu33/v1.0/runtime/renderer/source/glsl_minifier.h"

#include "gpu33/v1.0/runtime/renderer/source/glsl_word_tables.h"
#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <string_view>

namespace Plm::GPU33 {

namespace {

constexpr int End = std::char_traits<char>::eof();
// Output is handed to the stream in pieces of this size.
constexpr size_t OutputChunk = 64 * 1024;

bool isLetter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool isWordStart(int c)
{
    return isLetter(c) || c == '_' || c == '#';
}

bool isWordChar(int c)
{
    return isWordStart(c) || isDigit(c);
}

// Letters count, so exponents, hex digits and suffixes are never taken for identifiers. In "1e-5"
// the number ends at the sign, but "1e", "-" and "5" are copied in turn and the text stays the
// same.
bool isNumberChar(int c)
{
    return isDigit(c) || isLetter(c) || c == '.';
}

bool isDeclarationWord(const std::string& word)
{
    return std::find(glslDeclarationWords.begin(), glslDeclarationWords.end(), word) != glslDeclarationWords.end();
}

// All characters must come from one set: "xyy" and "bgr" pass, "xr" does not.
bool isSwizzle(const std::string& word)
{
    return std::any_of(glslSwizzleSets.begin(), glslSwizzleSets.end(), [&](std::string_view set) {
        return word.find_first_not_of(set) == std::string::npos;
    });
}

// The input one character at a time, straight from its buffer.
class Reader {
public:
    explicit Reader(std::istream& input)
        : input_(input)
        , buffer_(input ? input.rdbuf() : nullptr)
    {
    }
    // Once the end is met the buffer is dropped, so further calls return End without touching the
    // stream. A stream that has already failed reads as empty.
    int get()
    {
        const int c = buffer_ ? buffer_->sbumpc() : End;
        if (c == End && buffer_) {
            input_.setstate(std::ios::eofbit);
            buffer_ = nullptr;
        }
        return c;
    }

private:
    std::istream& input_;
    std::streambuf* buffer_;
};

class Writer {
public:
    explicit Writer(std::ostream& output)
        : output_(output)
    {
        // The extra 256 bytes let a short append run past the chunk size without a reallocation
        // before the flush.
        text_.reserve(OutputChunk + 256);
    }
    // Text below the chunk size reaches the stream only here, so the output is complete once
    // minify has returned.
    ~Writer() { flush(); }
    void put(int c)
    {
        text_.push_back(static_cast<char>(c));
        flushIfFull();
    }
    void put(std::string_view s)
    {
        text_.append(s);
        flushIfFull();
    }

private:
    void flushIfFull()
    {
        if (text_.size() >= OutputChunk) {
            flush();
        }
    }
    void flush()
    {
        output_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }

    std::ostream& output_;
    std::string text_;
};

} // namespace

GlslMinifier::GlslMinifier()
{
    reservedWords_.reserve(glslReservedWords.size() * 2);
    for (std::string_view word : glslReservedWords) {
        reservedWords_.emplace(word);
    }
}

void GlslMinifier::addReservedWord(std::string word)
{
    reservedWords_.insert(std::move(word));
}

// Computes the hash without looking at names already given: an identifier first met outside a
// declaration line has a short name instead.
std::string GlslMinifier::uniqueIdentifier(const std::string& name) const
{
    return makeUniqueIdentifier(name, seed_);
}

void GlslMinifier::minify(std::istream& input, std::ostream& output)
{
    Reader in(input);
    Writer out(output);
    bool hashedLine = false;
    std::string word;

    // Reads the word that begins with c into `word`; returns the character after it.
    const auto readWord = [&](int c) {
        word.assign(1, static_cast<char>(c));
        for (c = in.get(); isWordChar(c); c = in.get()) {
            word.push_back(static_cast<char>(c));
        }
        // Set before the word itself is named and kept to the end of the line: in "void f(in vec3
        // p)" a new f gets a short name, a new p a hashed one.
        if (isDeclarationWord(word)) {
            hashedLine = true;
        }
        return c;
    };
    // Copies the number that begins with c; returns the character after it.
    const auto copyNumber = [&](int c) {
        for (; isNumberChar(c); c = in.get()) {
            out.put(c);
        }
        return c;
    };

    // At the top of each round c is read but not yet handled, and every branch must leave it so.
    int c = in.get();
    while (c != End) {
        if (isWordStart(c)) {
            c = readWord(c);
            out.put(reservedWords_.count(word) ? word : rename(word, hashedLine));
        } else if (isDigit(c)) {
            c = copyNumber(c);
        } else if (c == '.') {
            out.put('.');
            c = in.get();
            if (isDigit(c)) {
                c = copyNumber(c); // a number written as .5
            } else if (isWordStart(c)) {
                // A member: swizzles and reserved words (length, a member named like a built-in)
                // keep their name, as their declaration or the built-in does.
                c = readWord(c);
                out.put(isSwizzle(word) || reservedWords_.count(word) ? word : rename(word, hashedLine));
            }
            // Anything else follows the '.' as it is.
        } else if (c == '/') {
            c = in.get();
            if (c == '/') {
                // Stops at the line break without taking it, so the next round copies it and
                // clears hashedLine.
                while (c != End && c != '\n') {
                    c = in.get();
                }
            } else if (c == '*') {
                bool star = false;
                for (c = in.get(); c != End && !(star && c == '/'); c = in.get()) {
                    star = c == '*';
                }
                if (c != End) {
                    c = in.get();
                }
            } else if (c != End) {
                out.put('/');
            }
        } else {
            if (c == '\n') {
                hashedLine = false;
            }
            out.put(c);
            c = in.get();
        }
    }
}

const std::string& GlslMinifier::rename(const std::string& word, bool hashedLine)
{
    // The first meeting decides: a uniform keeps its hashed name on later lines, whatever
    // hashedLine says there.
    auto found = emittedNames_.find(word);
    if (found == emittedNames_.end()) {
        std::string name = hashedLine ? makeUniqueIdentifier(word, seed_) : nextShortName(word);
        found = emittedNames_.emplace(word, std::move(name)).first;
    }
    return found->second;
}

std::string GlslMinifier::nextShortName(const std::string& word)
{
    const auto known = shortNames_.find(word);
    if (known != shortNames_.end()) {
        return known->second;
    }
    const int32_t base = static_cast<int32_t>(glslShortNameAlphabet.size());
    for (;;) {
        // Given and skipped names together number the next candidate, written in base 53 with the
        // lowest digit first.
        int32_t n = static_cast<int32_t>(shortNames_.size()) + skippedNames_;
        std::string candidate;
        do {
            candidate.push_back(glslShortNameAlphabet[static_cast<size_t>(n % base)]);
            n /= base;
        } while (n > 0);
        // Number 273 spells "if", which is reserved. Counting it as skipped moves on to 274, "jf",
        // and keeps later calls from trying 273 again.
        if (!reservedWords_.count(candidate)) {
            return shortNames_.emplace(word, std::move(candidate)).first->second;
        }
        ++skippedNames_;
    }
}

} // namespace Plm::GPU33

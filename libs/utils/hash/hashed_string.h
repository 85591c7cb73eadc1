#pragma once

#include <cstdint>
#include <string>

namespace Sl {
class Saver;
class Loader;
} // namespace Sl

namespace utils {

// A name with the CRC-32 of its text; compares and orders by the 32-bit value alone.
class HashedString {
public:
    HashedString() = default;
    HashedString(const char* text);
    HashedString(std::string text);

    uint32_t hash() const { return hash_; }
    const std::string& text() const { return text_; }

    bool operator==(const HashedString& other) const { return hash_ == other.hash_; }
    bool operator!=(const HashedString& other) const { return hash_ != other.hash_; }
    // Hashes the text on every call.
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator<(const HashedString& other) const { return hash_ < other.hash_; }

private:
    uint32_t hash_ = 0;
    std::string text_;
};

} // namespace utils

namespace Sl {

// Only the text is stored; loading recomputes the hash.
void saveHashedString(const char* name, Saver& saver, const utils::HashedString& value);
void loadHashedString(Loader& loader, utils::HashedString& value);

} // namespace Sl

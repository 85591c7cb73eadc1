/*
 * Hashes text when a name is built or compared with a C string, and passes names through the
 * serializer as plain strings.
 */
#include "utils/hash/hashed_string.h"

#include "serializer/value_helpers.h"
#include "utils/hash/crc32.h"

#include <cstring>

namespace utils {

namespace {
uint32_t hashOf(const char* data, size_t length)
{
    // Empty text gives ~0xFFFFFFFF = 0, equal to a default-constructed HashedString.
    return ~crc32Update(0xFFFFFFFFu, data, length);
}
} // namespace

HashedString::HashedString(const char* text)
    : hash_(hashOf(text, std::strlen(text)))
    , text_(text)
{
}

// hash_ is declared before text_, so the text is hashed before it is moved away.
HashedString::HashedString(std::string text)
    : hash_(hashOf(text.data(), text.size()))
    , text_(std::move(text))
{
}

bool HashedString::operator==(const char* text) const
{
    return hash_ == hashOf(text, std::strlen(text));
}

} // namespace utils

namespace Sl {

void saveHashedString(const char* name, Saver& saver, const utils::HashedString& value)
{
    saveString(name, saver, value.text());
}

void loadHashedString(Loader& loader, utils::HashedString& value)
{
    value = utils::HashedString(loadString(loader));
}

} // namespace Sl

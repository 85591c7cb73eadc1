#pragma once

#include "serializer/saver.h"

#include <boost/optional/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <string>

namespace boost::filesystem {
class path;
}

namespace Sl {

class Loader;

// A text as a blob of its bytes, without a terminating zero.
inline void saveString(const char* name, Saver& saver, const std::string& text)
{
    saver.writeBlob(name, text.data(), static_cast<uint32_t>(text.size()));
}
void loadString(Loader& loader, std::string& text);
std::string loadString(Loader& loader);

// A path as UTF-8 text with forward slashes; backslashes from other systems become slashes.
void saveWString(const char* name, Saver& saver, const boost::filesystem::path& path);
void loadWString(Loader& loader, boost::filesystem::path& path);

// A UUID as a version-0 group of its 16 bytes in storage order.
void saveUuid(const char* name, Saver& saver, const boost::uuids::uuid& id);
void loadUuid(Loader& loader, boost::uuids::uuid& id);

// An optional UUID as a version-0 group: bool present, then the UUID when present.
void saveOptionalUuid(const char* name, Saver& saver, const boost::optional<boost::uuids::uuid>& id);
boost::optional<boost::uuids::uuid> loadOptionalUuid(Loader& loader);

} // namespace Sl

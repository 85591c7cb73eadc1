/*
 * Stores and loads texts, paths and UUIDs on top of the basic saver and loader calls. Paths travel
 * as strings, and an optional UUID wraps the plain UUID form. Every load function must make the
 * same calls in the same order as its save counterpart, including the groups it opens.
 */
#include "serializer/value_helpers.h"

#include "serializer/loader.h"
#include "serializer/saver.h"

#include <boost/filesystem/path.hpp>

#include <algorithm>

namespace Sl {

void loadString(Loader& loader, std::string& text)
{
    // The binary loaders refuse a length beyond the bytes that remain before it gets here.
    const uint32_t size = loader.readBlobSize();
    // The text must have its full size first, because readBlobData writes straight into its
    // buffer.
    text.assign(size, '\0');
    loader.readBlobData(text.data());
}

std::string loadString(Loader& loader)
{
    std::string text;
    loadString(loader, text);
    return text;
}

void saveWString(const char* name, Saver& saver, const boost::filesystem::path& path)
{
    std::string text = path.string();
    std::replace(text.begin(), text.end(), '\\', '/');
    saveString(name, saver, text);
}

void loadWString(Loader& loader, boost::filesystem::path& path)
{
    std::string text = loadString(loader);
    // Repeated on loading because the stored text may come from a writer that kept its
    // backslashes.
    std::replace(text.begin(), text.end(), '\\', '/');
    path = text;
}

void saveUuid(const char* name, Saver& saver, const boost::uuids::uuid& id)
{
    SaverGroup group(name, saver, 0);
    saver.writeUInt8Array(nullptr, id.data, static_cast<uint32_t>(id.size()));
}

void loadUuid(Loader& loader, boost::uuids::uuid& id)
{
    LoaderGroup group(loader, 0);
    for (uint8_t& byte : id) {
        // Sixteen single reads match the array written by saveUuid, which stores the bytes back to
        // back.
        loader.readUInt8(&byte);
    }
}

void saveOptionalUuid(const char* name, Saver& saver, const boost::optional<boost::uuids::uuid>& id)
{
    SaverGroup group(name, saver, 0);
    saver.writeBool(nullptr, id.has_value());
    // An absent id stores nothing after the flag, which is why loading returns before it reads a
    // UUID.
    if (id) {
        saveUuid(nullptr, saver, *id);
    }
}

boost::optional<boost::uuids::uuid> loadOptionalUuid(Loader& loader)
{
    LoaderGroup group(loader, 0);
    bool present = false;
    loader.readBool(&present);
    if (!present) {
        return boost::none;
    }
    boost::uuids::uuid id{};
    loadUuid(loader, id);
    return id;
}

} // namespace Sl

// Feeds arbitrary bytes to the loaders of the stored value types and the small file readers:
// curves (then sampled as the effect writer samples them), painted areas (then trimmed and
// reduced as the writer reduces them), the area editor's settings, hashed strings, CRC-framed
// streams and the typed JSON getters (over objects the bytes build). The first byte selects the reader; the rest is its input.
// Every input must end normally, with a serializer exception or with a JSON exception.
#include "utils/area/area.h"
#include "utils/area/area_ed_settings.h"
#include "utils/curves/plot.h"
#include "utils/hash/hashed_string.h"
#include "utils/io/crc_file.h"
#include "utils/io/json.h"

#include "serializer/exceptions.h"
#include "serializer/loader_bin_array.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <sstream>
#include <string>

namespace {

void readPlot(Sl::Loader& loader)
{
    Plot plot;
    loadPlot(loader, plot);
    if (plot.numKeys() > 0 && plot.numKeys() < 4096) {
        sampledPlot(plot, 15);
        plot.boundingRect(boost::none);
        for (float t : {-1.0f, 0.0f, 0.5f, 1e6f}) {
            plot.value(t);
        }
    }
}

void readArea(Sl::Loader& loader)
{
    Plm::Area area;
    Plm::loadArea(loader, area);
    if (area.valid) {
        Plm::Area reduced;
        area.downsample(reduced, 4);
        area.trim(10, 0.125f);
    }
}

// An object whose members the bytes choose: names from a small set, values of every JSON type
// (numbers from the bytes). Built directly, since the getters, not the parser, are ours.
void readJson(const uint8_t* data, size_t size)
{
    static const char* const names[] = {"a", "b", "version", "url", ""};
    rapidjson::Document document;
    document.SetObject();
    auto& allocator = document.GetAllocator();
    for (size_t i = 0; i + 9 <= size && i < 9 * 16; i += 9) {
        rapidjson::Value name(names[data[i] % 5], allocator);
        int64_t bits = 0;
        std::memcpy(&bits, data + i + 1, sizeof(bits));
        double number = 0.0;
        std::memcpy(&number, data + i + 1, sizeof(number));
        rapidjson::Value value;
        switch ((data[i] >> 3) % 9) {
        case 0: value.SetBool(bits & 1); break;
        case 1: value.SetInt(static_cast<int32_t>(bits)); break;
        case 2: value.SetUint(static_cast<uint32_t>(bits)); break;
        case 3: value.SetInt64(bits); break;
        case 4: value.SetUint64(static_cast<uint64_t>(bits)); break;
        case 5: value.SetDouble(number); break;
        case 6: value.SetString(reinterpret_cast<const char*>(data + i + 1), 8, allocator); break;
        case 7: value.SetArray(); break;
        default: value.SetNull(); break;
        }
        document.AddMember(name, value, allocator);
    }
    // Members of a value that is not an object: none.
    const rapidjson::Value* first = utils::findJsonValue(document, "a");
    const rapidjson::Value& object = size > 0 && data[0] == 0xFF && first != nullptr ? *first : document;
    for (const char* name : names) {
        utils::findJsonValue(object, name);
        try {
            utils::getJsonBool(object, name);
        } catch (const rapidjson::JsonException&) {
        }
        try {
            utils::getJsonFloat(object, name);
        } catch (const rapidjson::JsonException&) {
        }
        try {
            utils::getJsonInt(object, name);
        } catch (const rapidjson::JsonException&) {
        }
        try {
            utils::getJsonString(object, name);
        } catch (const rapidjson::JsonException&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 22)) {
        return 0;
    }
    const uint8_t* stream = data + 1;
    const auto length = static_cast<uint32_t>(size - 1);
    try {
        Sl::LoaderBinArray loader(stream, length);
        switch (data[0] % 6) {
        case 0:
            readPlot(loader);
            break;
        case 1:
            readArea(loader);
            break;
        case 2: {
            Ple::Preview::AreaEdSettings settings;
            settings.load(loader);
            Ple::Preview::AreaEdSettings::fromEditorData(std::span<const uint8_t>(stream, length));
            break;
        }
        case 3: {
            utils::HashedString text;
            Sl::loadHashedString(loader, text);
            break;
        }
        case 4: {
            std::istringstream in(std::string(reinterpret_cast<const char*>(stream), length));
            utils::readStoredCrc(in);
            in.clear();
            in.seekg(0);
            utils::verifyCrc(in);
            break;
        }
        default:
            readJson(stream, length);
            break;
        }
    } catch (const Sl::Exception&) {
    }
    return 0;
}

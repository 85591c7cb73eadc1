/*
 * Saves and loads a reflected value as a pair: the source value and an optional override on top of
 * it. The two templates write and read the frame, and overloads of saveValue and loadValue pick
 * the encoding for the value type. The instantiations at the end fix the value types that callers
 * can use, since the template bodies are visible just here.
 */
#include "particle_layout_model/guide/core/refl.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"
#include "utils/area/area.h"
#include "utils/curves/path.h"
#include "utils/curves/plot.h"

namespace Plm::Eg {

ReflBase::~ReflBase() = default;

namespace {

// The overloads must stand before the templates below: for types such as float or bool,
// argument-dependent lookup would not find one declared later. A new value type needs a saveValue
// and a loadValue that agree, plus a line in the instantiation list.
void saveValue(const char* name, Sl::Saver& saver, const std::string& value)
{
    Sl::saveString(name, saver, value);
}
void saveValue(const char* name, Sl::Saver& saver, float value)
{
    saver.writeFloat(name, value);
}
void saveValue(const char* name, Sl::Saver& saver, const glm::vec3& value)
{
    Sl::saveVec3(name, saver, value);
}
void saveValue(const char* name, Sl::Saver& saver, const glm::vec2& value)
{
    Sl::saveVec2(name, saver, value);
}
void saveValue(const char* name, Sl::Saver& saver, bool value)
{
    saver.writeBool(name, value);
}
void saveValue(const char* name, Sl::Saver& saver, unsigned char value)
{
    saver.writeUInt8(name, value);
}
void saveValue(const char* name, Sl::Saver& saver, unsigned int value)
{
    saver.writeUInt32(name, value);
}
void saveValue(const char* name, Sl::Saver& saver, const Plot& value)
{
    savePlot(name, saver, value);
}
void saveValue(const char* name, Sl::Saver& saver, const Path<glm::vec2>& value)
{
    savePath(saver, name, value);
}
void saveValue(const char* name, Sl::Saver& saver, const Area& value)
{
    saveArea(name, saver, value);
}
// Writes the count and then the items, in a group of their own; {1, 2} gives 2, 1, 2. An empty
// vector writes a count of 0.
void saveValue(const char* name, Sl::Saver& saver, const std::vector<float>& value)
{
    Sl::SaverGroup group(name, saver, 0);
    saver.writeUInt32("num_items", static_cast<uint32_t>(value.size()));
    for (float item : value) {
        saver.writeFloat(nullptr, item);
    }
}

void loadValue(Sl::Loader& loader, std::string& value)
{
    Sl::loadString(loader, value);
}
void loadValue(Sl::Loader& loader, float& value)
{
    loader.readFloat(&value);
}
void loadValue(Sl::Loader& loader, glm::vec3& value)
{
    Sl::loadVec3(loader, value);
}
void loadValue(Sl::Loader& loader, glm::vec2& value)
{
    Sl::loadVec2(loader, value);
}
void loadValue(Sl::Loader& loader, bool& value)
{
    loader.readBool(&value);
}
void loadValue(Sl::Loader& loader, unsigned char& value)
{
    loader.readUInt8(&value);
}
void loadValue(Sl::Loader& loader, unsigned int& value)
{
    loader.readUInt32(&value);
}
void loadValue(Sl::Loader& loader, Plot& value)
{
    loadPlot(loader, value);
}
void loadValue(Sl::Loader& loader, Path<glm::vec2>& value)
{
    loadPath(loader, value);
}
void loadValue(Sl::Loader& loader, Area& value)
{
    loadArea(loader, value);
}
// Grows the vector item by item instead of reserving by the stored count.
void loadValue(Sl::Loader& loader, std::vector<float>& value)
{
    Sl::LoaderGroup group(loader, 0);
    uint32_t count = 0;
    loader.readUInt32(&count);
    // Drops what the vector held, so that the result has just the stored items.
    value.clear();
    for (uint32_t i = 0; i < count; ++i) {
        float item = 0.0f;
        loader.readFloat(&item);
        value.push_back(item);
    }
}

} // namespace

// The override sits in a nested group that is written even without an override, holding then just
// a false flag. The nested group closes before the outer one, as it is declared later.
template <typename T>
void saveRefl(Sl::Saver& saver, const char* name, const Refl<T>& refl)
{
    Sl::SaverGroup group(name, saver, 0);
    saveValue("source", saver, refl.sourceValue());
    Sl::SaverGroup overrideGroup("override", saver, 0);
    saver.writeBool(nullptr, refl.hasOverride());
    if (refl.hasOverride()) {
        saveValue(nullptr, saver, *refl.overrideValue());
    }
}

// Mirrors saveRefl: source first, then the flag, then the override if the flag is set. The refl
// may already hold values; both parts are replaced.
template <typename T>
void loadRefl(Sl::Loader& loader, Refl<T>& refl)
{
    Sl::LoaderGroup group(loader, 0);
    {
        // Readers that append (curves) start from an empty value.
        T source{};
        loadValue(loader, source);
        refl.setSource(std::move(source));
    }
    Sl::LoaderGroup overrideGroup(loader, 0);
    bool present = false;
    loader.readBool(&present);
    if (present) {
        // Starts empty for the same reason as the source above.
        T value{};
        loadValue(loader, value);
        refl.setOverride(std::move(value));
    } else {
        // Clears an override that the refl held before, which would otherwise outlive a body
        // stored without one.
        refl.resetOverride();
    }
}

// Instantiates the save and the load together, so a type cannot get one without the other.
#define CORVANE_REFL_IO(T)                                                                                             \
    template void saveRefl<T>(Sl::Saver&, const char*, const Refl<T>&);                                              \
    template void loadRefl<T>(Sl::Loader&, Refl<T>&);

// Each type here has a matching pair of overloads above. A type left out still compiles at the
// caller but finds no definition here to link to.
CORVANE_REFL_IO(std::string)
CORVANE_REFL_IO(float)
CORVANE_REFL_IO(glm::vec3)
CORVANE_REFL_IO(glm::vec2)
CORVANE_REFL_IO(bool)
CORVANE_REFL_IO(unsigned char)
CORVANE_REFL_IO(unsigned int)
CORVANE_REFL_IO(Plot)
CORVANE_REFL_IO(Path<glm::vec2>)
CORVANE_REFL_IO(Area)
CORVANE_REFL_IO(std::vector<float>)

#undef CORVANE_REFL_IO

} // namespace Plm::Eg

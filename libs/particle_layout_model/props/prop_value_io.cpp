/*
 * Turns a property value into its stored form and back, with the overload chosen by the value's
 * C++ type, so templated callers can handle each supported type through one function name. Basic
 * numbers go straight to the saver or loader, while strings, ids, vectors, curves and areas go
 * through helper functions. A save passes its name on, but a load receives no name, so the caller
 * has to read values in the order and with the types in which they were saved.
 */
#include "particle_layout_model/props/prop_value_io.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"
#include "utils/area/area.h"
#include "utils/curves/path.h"
#include "utils/curves/plot.h"

namespace Plm {

void savePropValue(const char* name, Sl::Saver& saver, bool value)
{
    saver.writeBool(name, value);
}

// Kept apart from the 32-bit overload so that the declared width of the property decides which
// write is used; changing a property's type between the two therefore changes its stored form.
void savePropValue(const char* name, Sl::Saver& saver, uint16_t value)
{
    saver.writeUInt16(name, value);
}

void savePropValue(const char* name, Sl::Saver& saver, uint32_t value)
{
    saver.writeUInt32(name, value);
}

void savePropValue(const char* name, Sl::Saver& saver, float value)
{
    saver.writeFloat(name, value);
}

void savePropValue(const char* name, Sl::Saver& saver, const std::string& value)
{
    Sl::saveString(name, saver, value);
}

void savePropValue(const char* name, Sl::Saver& saver, const boost::uuids::uuid& value)
{
    Sl::saveUuid(name, saver, value);
}

void savePropValue(const char* name, Sl::Saver& saver, const glm::vec2& value)
{
    Sl::saveVec2(name, saver, value);
}

void savePropValue(const char* name, Sl::Saver& saver, const glm::vec3& value)
{
    Sl::saveVec3(name, saver, value);
}

void savePropValue(const char* name, Sl::Saver& saver, const glm::quat& value)
{
    Sl::saveQuat(name, saver, value);
}

void savePropValue(const char* name, Sl::Saver& saver, const Plot& value)
{
    savePlot(name, saver, value);
}

void savePropValue(const char* name, Sl::Saver& saver, const Area& value)
{
    saveArea(name, saver, value);
}

void savePropValue(const char* name, Sl::Saver& saver, const Path<glm::vec2>& value)
{
    // The saver comes before the name here, the reverse of savePlot and saveArea.
    savePath(saver, name, value);
}

// The result arrives through a non-const reference, which binds only to a variable of exactly this
// type. An enumeration therefore has to be read into an integer first and converted by the caller.
void loadPropValue(Sl::Loader& loader, bool& value)
{
    loader.readBool(&value);
}

void loadPropValue(Sl::Loader& loader, uint16_t& value)
{
    loader.readUInt16(&value);
}

void loadPropValue(Sl::Loader& loader, uint32_t& value)
{
    loader.readUInt32(&value);
}

void loadPropValue(Sl::Loader& loader, float& value)
{
    loader.readFloat(&value);
}

void loadPropValue(Sl::Loader& loader, std::string& value)
{
    Sl::loadString(loader, value);
}

void loadPropValue(Sl::Loader& loader, boost::uuids::uuid& value)
{
    Sl::loadUuid(loader, value);
}

void loadPropValue(Sl::Loader& loader, glm::vec2& value)
{
    Sl::loadVec2(loader, value);
}

void loadPropValue(Sl::Loader& loader, glm::vec3& value)
{
    Sl::loadVec3(loader, value);
}

void loadPropValue(Sl::Loader& loader, glm::quat& value)
{
    Sl::loadQuat(loader, value);
}

void loadPropValue(Sl::Loader& loader, Plot& value)
{
    loadPlot(loader, value);
}

void loadPropValue(Sl::Loader& loader, Area& value)
{
    loadArea(loader, value);
}

void loadPropValue(Sl::Loader& loader, Path<glm::vec2>& value)
{
    loadPath(loader, value);
}

} // namespace Plm

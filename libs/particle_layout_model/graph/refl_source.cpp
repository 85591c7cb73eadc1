/*
 * Stores a reflection source as a flag followed by one value, where the flag tells the loader
 * which kind of value comes next.
 */
#include "particle_layout_model/graph/refl_source.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

namespace Plm {

void saveReflSource(const char* name, Sl::Saver& saver, const ReflSource& source)
{
    Sl::SaverGroup group(name, saver, 0);
    saver.writeBool("external", source.path.has_value());
    if (source.path) {
        Sl::saveWString("rel_path", saver, *source.path);
    } else {
        // With neither member set, the all-zero uuid is written and loads back as a set id.
        Sl::saveUuid("id", saver, source.id.value_or(boost::uuids::uuid{}));
    }
}

void loadReflSource(Sl::Loader& loader, ReflSource& source)
{
    Sl::LoaderGroup group(loader, 0);
    // Filled aside, so a failed read leaves source untouched and a success clears its previous
    // path or id.
    ReflSource read;
    bool external = false;
    loader.readBool(&external);
    if (external) {
        boost::filesystem::path path;
        Sl::loadWString(loader, path);
        read.path = path;
    } else {
        boost::uuids::uuid id{};
        Sl::loadUuid(loader, id);
        read.id = id;
    }
    source = read;
}

} // namespace Plm

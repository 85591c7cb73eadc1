#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

namespace Sl {
class Saver;
class Loader;
} // namespace Sl

namespace Plm {

// Where a reflection comes from: another resource file of the project (path relative to the
// file of the reflecting object's resource) or an object of the same resource (id).
struct ReflSource {
    boost::optional<boost::filesystem::path> path;
    boost::optional<boost::uuids::uuid> id;

    // Names neither a file nor an object.
    bool isEmpty() const { return !path && !id; }

    friend bool operator==(const ReflSource& a, const ReflSource& b) { return a.path == b.path && a.id == b.id; }
    friend bool operator!=(const ReflSource& a, const ReflSource& b) { return !(a == b); }
};

// A version-0 group: bool "external", then wide string "rel_path" when a path is set (the id is
// then not written), else uuid "id". Loading yields exactly one of the two.
void saveReflSource(const char* name, Sl::Saver& saver, const ReflSource& source);
void loadReflSource(Sl::Loader& loader, ReflSource& source);

} // namespace Plm

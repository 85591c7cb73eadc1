#pragma once

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <vector>

namespace Sl {
class Saver;
class Loader;
} // namespace Sl

namespace Plm {

// A list of uuids as a version-0 group: uint32 "num_items", then each uuid in order. Loading
// replaces the content of ids.
void saveUuidVector(const char* name, Sl::Saver& saver, const std::vector<boost::uuids::uuid>& ids);
void loadUuidVector(Sl::Loader& loader, std::vector<boost::uuids::uuid>& ids);

} // namespace Plm

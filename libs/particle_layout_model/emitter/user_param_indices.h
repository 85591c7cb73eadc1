#pragma once

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <map>

namespace Sl {
class Saver;
class Loader;
} // namespace Sl

namespace Plm {

class BlockParam;
template <typename T>
class IdList;

// Index of each user-parameter block of an emitter, by block id.
using UserParamIndices = std::map<boost::uuids::uuid, uint16_t>;

// Drops the entries whose id the parameter list no longer holds, then gives each user parameter
// of the list without an entry, in list order, the smallest index no entry holds. Indices of
// remaining parameters never change.
void updateUserParamIndices(UserParamIndices& indices, const IdList<BlockParam>& params);

// The index of a user parameter, or none.
boost::optional<uint16_t> userParamIndex(const UserParamIndices& indices, const boost::uuids::uuid& id);

// An unnamed version-0 group: uint32 "num_items", then per entry in ascending id order an
// unnamed group of uuid "_1" and uint16 "_2". Loading replaces the map; of a repeated id the
// first entry stays.
void saveUuidMap(Sl::Saver& saver, const UserParamIndices& indices);
void loadUuidMap(Sl::Loader& loader, UserParamIndices& indices);

} // namespace Plm

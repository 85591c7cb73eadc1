#pragma once

#include <boost/optional/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <QByteArray>

#include <vector>

namespace Ple::Preview {

// The drag data of the scene tree's rows: a QDataStream with its defaults holding one string per
// object id, the id's 36 lower-case characters; nothing else (no version, no count).
QByteArray encodeSceneObjectIds(const std::vector<boost::uuids::uuid>& ids);
// The ids in stream order; none as soon as one element is not a whole canonical id text (also an
// element cut short by the end of the data). An empty payload is an empty list.
boost::optional<std::vector<boost::uuids::uuid>> decodeSceneObjectIds(const QByteArray& data);

} // namespace Ple::Preview

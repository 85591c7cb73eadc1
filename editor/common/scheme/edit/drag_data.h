#pragma once

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

namespace Plm {
class Block;
}

// The data that scheme drags carry.
namespace Ple::SchemeDrag {

// One block written with the serializer, dragged from the block palette.
inline constexpr char SerializedBlockMime[] = "application/corvane.serialized_block";
// The ids of function blocks dragged out of a scheme with Alt held: QString items of a QDataStream
// with its defaults, without a count.
inline constexpr char IdListMime[] = "application/corvane.id.list";

// The id in its canonical text: 32 hexadecimal digits of either case in groups 8-4-4-4-12 joined
// by hyphens, nothing before or after; none for any other text.
boost::optional<boost::uuids::uuid> parseCanonicalUuid(const QByteArray& text);

// The ids as QString items of 36 lower-case characters each.
QByteArray writeIdList(const std::vector<boost::uuids::uuid>& ids);
// The ids of the payload's items in order, up to the first that cannot be read as a string; items
// that are no canonical id text are skipped.
std::vector<boost::uuids::uuid> readIdList(const QByteArray& payload);

// The block of a serialized-block payload; null (logged) when there are no bytes or they cannot be
// read.
std::unique_ptr<Plm::Block> readSerializedBlock(const std::vector<uint8_t>& bytes);

} // namespace Ple::SchemeDrag

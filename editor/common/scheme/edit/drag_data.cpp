/*
 * Converts between drag payloads and the ids or block they carry. writeIdList and readIdList are a
 * pair over one QDataStream layout, with parseCanonicalUuid checking each string that is read. Bad
 * input is reported by an empty result or a shorter list; a block that fails to load gives null
 * and a log entry.
 */
#include "common/scheme/edit/drag_data.h"

#include "common/logging/log.h"

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/graph/block.h"

#include "serializer/exceptions.h"

#include <boost/uuid/uuid_io.hpp>

#include <QDataStream>
#include <QIODevice>
#include <QString>

#include <exception>

namespace Ple::SchemeDrag {

namespace {

// 32 hexadecimal digits and 4 hyphens.
constexpr int CanonicalLength = 36;

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // A negative value cannot be a digit, so the parser uses it to reject the text.
    return -1;
}

bool isHyphenPosition(int i)
{
    // The groups 8-4-4-4-12 put the hyphens at indices 8, 13, 18 and 23.
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

boost::optional<boost::uuids::uuid> parseCanonicalUuid(const QByteArray& text)
{
    if (text.size() != CanonicalLength) {
        return boost::none;
    }
    boost::uuids::uuid id{};
    // Counts digits only, not hyphens, so the 32 digits fill exactly the 16 bytes of the id.
    size_t nibble = 0;
    for (int i = 0; i < CanonicalLength; ++i) {
        const char c = text[i];
        if (isHyphenPosition(i)) {
            if (c != '-') {
                return boost::none;
            }
            continue;
        }
        const int value = hexValue(c);
        if (value < 0) {
            return boost::none;
        }
        uint8_t& byte = id.data[nibble / 2];
        // The first digit of a pair sets the high half and the second adds the low half: "3f"
        // gives 0x30, then 0x3f.
        byte = static_cast<uint8_t>(nibble % 2 == 0 ? value << 4 : byte | value);
        ++nibble;
    }
    return id;
}

QByteArray writeIdList(const std::vector<boost::uuids::uuid>& ids)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    for (const boost::uuids::uuid& id : ids) {
        stream << QString::fromStdString(boost::uuids::to_string(id));
    }
    return payload;
}

std::vector<boost::uuids::uuid> readIdList(const QByteArray& payload)
{
    std::vector<boost::uuids::uuid> ids;
    QDataStream stream(payload);
    while (!stream.atEnd()) {
        QString item;
        stream >> item;
        if (stream.status() != QDataStream::Ok) {
            // A truncated item ends the loop, and the ids read before it are kept.
            break;
        }
        if (const auto id = parseCanonicalUuid(item.toUtf8())) {
            ids.push_back(*id);
        }
    }
    return ids;
}

std::unique_ptr<Plm::Block> readSerializedBlock(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty()) {
        return nullptr;
    }
    try {
        return Plm::loadBlockFromBytes(bytes);
    } catch (const Sl::Exception&) {
        // Serializer exceptions are logged without their text; an exception of neither caught type
        // still reaches the caller.
        LOG(WARNING) << "A serialized block could not be read.";
    } catch (const std::exception& e) {
        LOG(WARNING) << "A serialized block could not be read: " << e.what();
    }
    return nullptr;
}

} // namespace Ple::SchemeDrag

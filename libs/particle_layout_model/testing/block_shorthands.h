#pragma once

// Shorthands of the block tests: connector types and directions, a block saved and loaded back,
// a stored property section and ids told apart by their first and last bytes.

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/graph/connector.h"
#include "particle_layout_model/props/enum_connector_type.h"
#include "particle_layout_model/props/prop_value_io.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace PlmTest {

inline constexpr auto F = Plm::EnumConnectorType::Float;
inline constexpr auto V2 = Plm::EnumConnectorType::Vec2;
inline constexpr auto V3 = Plm::EnumConnectorType::Vec3;
inline constexpr auto Q = Plm::EnumConnectorType::Quat;

inline constexpr int32_t In = Plm::Connector::Input;
inline constexpr int32_t Out = Plm::Connector::Output;

// Float connectors of the given directions and keys, in order.
inline std::vector<Plm::Connector> floats(std::initializer_list<std::pair<int32_t, int32_t>> dirAndKey)
{
    std::vector<Plm::Connector> result;
    for (const auto& [dir, key] : dirAndKey) {
        result.push_back({dir, Plm::EnumConnectorType::Float, key});
    }
    return result;
}

// The block saved and loaded back as a file keeps it (identities included).
inline std::unique_ptr<Plm::Block> roundTrip(const Plm::Block& block)
{
    const SlTest::Bytes bytes = SlTest::revisionBytesOf([&](Sl::RevisionSaver& s) { block.save(s); });
    return Plm::loadBlock(*SlTest::revisionLoaderOver(bytes));
}

// Writes a nested-form property section with the given default.
template <typename T>
void writeProp(Sl::Saver& s, const char* key, const T& value)
{
    Sl::SaverGroup g(key, s, 0);
    Plm::savePropValue("default", s, value);
    {
        Sl::SaverGroup o("override", s, 0);
        s.writeBool(nullptr, false);
    }
    s.writeBool("external", false);
}

// An id whose first and last bytes are the ones given, the others zero.
inline boost::uuids::uuid makeId(uint8_t first, uint8_t last = 0)
{
    boost::uuids::uuid id{};
    id.data[0] = first;
    id.data[15] = last;
    return id;
}

} // namespace PlmTest

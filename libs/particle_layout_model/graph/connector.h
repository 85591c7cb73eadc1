#pragma once

#include "particle_layout_model/props/enum_connector_type.h"

#include <cstdint>

namespace Sl {
class Saver;
class Loader;
} // namespace Sl

namespace Plm {

// One input or output of a block. The key (index) is fixed per connector by the block's kind,
// so that links, which store it, survive other connectors coming and going.
struct Connector {
    static constexpr int32_t Input = 0;
    static constexpr int32_t Output = 1;

    int32_t dir = Input;
    EnumConnectorType type = EnumConnectorType::Float;
    int32_t index = 0;

    bool isInput() const { return dir == Input; }
    bool isOutput() const { return dir == Output; }

    friend bool operator==(const Connector& a, const Connector& b)
    {
        return a.dir == b.dir && a.type == b.type && a.index == b.index;
    }
    friend bool operator!=(const Connector& a, const Connector& b) { return !(a == b); }
    // Direction, then value type, then the key compared unsigned.
    friend bool operator<(const Connector& a, const Connector& b)
    {
        if (a.dir != b.dir) {
            return a.dir < b.dir;
        }
        if (a.type != b.type) {
            return a.type < b.type;
        }
        return static_cast<uint32_t>(a.index) < static_cast<uint32_t>(b.index);
    }
};

inline Connector inputConnector(EnumConnectorType type, int32_t key)
{
    return {Connector::Input, type, key};
}

inline Connector outputConnector(EnumConnectorType type, int32_t key)
{
    return {Connector::Output, type, key};
}

// A version-0 group of the three fields as uint32 bit patterns "dir", "type", "index". Loading
// refuses a value type above the known codes with Sl::CorruptedDataException; any direction and
// key are kept as they are.
void saveConnector(const char* name, Sl::Saver& saver, const Connector& connector);
void loadConnector(Sl::Loader& loader, Connector& connector);

} // namespace Plm

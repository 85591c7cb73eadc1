#pragma once

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace Plm::GPU33 {

// What an emitter writer is writing: the layout pass of its constructor, or one GLSL function.
enum class Section : int32_t {
    Layout = 0,
    Generate = 1,
    Init = 2,
    Update = 3,
    Construction = 4,
};

// The emitter and particle values that a section declares once, at their first use.
enum class ValueSlot : size_t {
    EmitterPosition = 0,
    PrevEmitterPosition = 1,
    EmitterFrameTraveledDist = 2,
    EmitterRotation = 3,
    EmitterVelocity = 4,
    EmitterTraveledDist = 5,
    EmitterTime = 6,
    SystemTime = 7,
    ParticleDisplace = 8,
    ParticleTraveledDist = 9,
};
inline constexpr size_t NumValueSlots = 10;

// One value stored in every particle's record: size words (1 to 4) from offset, unsigned or
// float bits. Its GLSL forms are the local "_" + name and the update output "vsout" + name.
struct ParticleAttribute {
    std::string name;
    uint32_t size = 1;
    bool isUint = false;
    uint32_t offset = 0;
};

// One value stored once per emitter instance: a global parameter.
struct EmitterProp {
    boost::uuids::uuid blockId{};
    std::string name;
    uint32_t size = 1;
    // Words from the start of the emitter state; assigned when the layout pass ends.
    uint32_t offset = 0;
    // The first size values are used.
    std::array<float, 4> initial{};
};

// The words every instance of an emitter keeps between frames: when present, in this order and
// without gaps, the emitter velocity (3 words), traveled distance (1) and time (1), then every
// emitter property in block id order.
struct EmitterStateLayout {
    // The emitter's base state must hold the rotation.
    bool usesEmitterState = false;
    boost::optional<uint32_t> velocityOffset;
    boost::optional<uint32_t> traveledDistOffset;
    boost::optional<uint32_t> timeOffset;
    std::map<boost::uuids::uuid, EmitterProp> props;
    uint32_t size = 0;
};

// A block's output connector.
struct OutputKey {
    boost::uuids::uuid blockId{};
    int32_t connectorKey = 0;

    // By block id (its bytes), then by key.
    friend bool operator<(const OutputKey& a, const OutputKey& b)
    {
        if (a.blockId != b.blockId) {
            return a.blockId < b.blockId;
        }
        return a.connectorKey < b.connectorKey;
    }
};

// An emitter attached to the written one by a parameter-emitter block.
struct AttachedEmitterRef {
    // The attached emitter's index in the system compiler.
    uint32_t emitterIndex = 0;
    // Its particles are born when the parent particle ends.
    bool onTerminate = false;
    // The word of the parent's record that keeps the attached emitter's clock, when it has one.
    const ParticleAttribute* time = nullptr;
};

} // namespace Plm::GPU33

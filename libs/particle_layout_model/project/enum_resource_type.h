#pragma once

#include <cstdint>

namespace Plm {

// What a resource file holds.
enum class EnumResourceType : int32_t {
    Block = 0,
    Emitter = 1,
    System = 2,
};

} // namespace Plm

#pragma once

#include "utils/curves/path.h"
#include "utils/curves/plot.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>
#include <glm/vec2.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace Plm {

class PropChangerBase;

namespace Eg {

// How a value reaches the block that consumes it.
struct ValueBinding {
    // The id of the consuming block.
    std::function<boost::uuids::uuid()> consumerId;
    // The key of its input that takes the value.
    uint32_t inputKey = 0;
    // A new changer of the consumer's property behind that input (a PropChanger of float, vec2 or
    // vec3 by the value's count); the caller owns it.
    std::function<std::unique_ptr<PropChangerBase>()> consumerProp;
};

// The user parameter a value may be stored in: its name and whether the value starts exposed.
struct ValueParamName {
    std::string name;
    bool exposed = false;
};

// The defaults every new kind object of a value starts from.
struct ValueData {
    std::array<float, 3> fixed{0.0f, 0.0f, 0.0f};
    std::array<std::pair<float, float>, 3> random{{{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}}};
    std::array<Plot, 3> curves;
    Path<glm::vec2> path;
    boost::optional<ValueParamName> paramName;
    // The custom value the value belongs to.
    boost::optional<boost::uuids::uuid> customValueId;
    // Set on the data of a curve kind's shift value.
    bool nested = false;
};

} // namespace Eg
} // namespace Plm

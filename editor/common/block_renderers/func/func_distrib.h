#pragma once

#include <QString>

namespace Plm {
template <typename T>
class BlockFuncDistrib;
}

namespace Ple::Br {

// The texts of a value's face (T = float, glm::vec2, glm::vec3).

// "@x", "@y" or "@z" when component i comes through its input, else its value; empty when the block
// has no such component.
template <typename T>
QString componentText(const Plm::BlockFuncDistrib<T>& block, unsigned int i);
// The components joined by "; ": "1; 2.5; @z".
template <typename T>
QString valueText(const Plm::BlockFuncDistrib<T>& block);

} // namespace Ple::Br

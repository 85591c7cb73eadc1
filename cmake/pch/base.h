// Precompiled for the targets that name it (PRECOMPILE base): the standard library's most used
// headers, Boost's and glm's that the tree's sources include most.
// Links: Boost::headers Boost::filesystem glm::glm
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/core/noncopyable.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#pragma once

#include "utils/curves/path.h"
#include "utils/geometry/sampled_path.h"

#include <glm/vec2.hpp>

namespace Plm {

// The path as polylines for the binary effect description: a straight segment gives its two end
// points, a curved one `samples` + 1 points evenly spaced along its length (at least 2), a broken
// one nothing. Segment ranges are normalised to [0, 1] when the path has a length; a path with no
// sampled segment is one segment of (0, 0) twice, or of its single point twice.
SampledPath samplePath(const Path<glm::vec2>& path, unsigned int samples);

} // namespace Plm

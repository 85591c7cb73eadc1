#pragma once

#include "exporters/gpu33/writer/emitter_layout.h"

namespace Plm::GPU33 {

// The step time as the function blocks read it: "_dt" in the functions of the update shader; in
// the construction of the render shader, which has no step, nothing ("0.0").
inline const char* stepTime(Section section)
{
    return section == Section::Construction ? "0.0" : "_dt";
}

} // namespace Plm::GPU33

/*
 * Defines the virtual destructor of the guide's events out of line.
 */
#include "particle_layout_model/guide/core/event.h"

namespace Plm::Eg {

Event::~Event() = default;

} // namespace Plm::Eg

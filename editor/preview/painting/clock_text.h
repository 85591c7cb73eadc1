#pragma once

#include <boost/optional/optional_fwd.hpp>

class QString;

namespace Ple::Preview {

// The preview's clock as the view shows it: "hh:mm:ss.mmm", the milliseconds cut, not rounded.
QString clockText(float seconds);
// What follows a count taken at the clock, " (at hh:mm:ss.mmm)"; nothing without a clock.
QString countedAt(const boost::optional<float>& clock);

} // namespace Ple::Preview

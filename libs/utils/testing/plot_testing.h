#pragma once

// Plots for tests: their rectangles printed in failure messages.
#include "utils/curves/plot.h"

#include <ostream>

// Beside PlotRect, in the global namespace, where the checks' printers find it.
std::ostream& operator<<(std::ostream& out, const PlotRect& rect);

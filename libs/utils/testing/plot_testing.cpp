/*
 * Prints a rectangle's corners, minimum first, each as time then value.
 */
#include "utils/testing/plot_testing.h"

std::ostream& operator<<(std::ostream& out, const PlotRect& rect)
{
    return out << "{" << rect.minTime << ", " << rect.minValue << ", " << rect.maxTime << ", " << rect.maxValue << "}";
}

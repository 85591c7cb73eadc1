#pragma once

#include <QPointF>

#include <vector>

// Small geometry of the scheme that needs no items.
namespace Ple::Scheme {

// Each coordinate rounded to the nearest integer, halves away from zero.
QPointF roundAwayFromZero(const QPointF& point);

// The pull of a link curve between two points: a third of their distance (taken in single
// precision), at most 70 pixels.
float linkPull(const QPointF& a, const QPointF& b);

// How many passes the connector spreading runs at most: a crowd of n connectors at one target
// needs about n² passes, so crowds of up to 64 spread fully.
constexpr int MaxSpreadPasses = 4096;

// Spreads parameters on a closed outline ([0, 1], 0 and 1 the same point) so that neighbours lie
// at least spacing apart. params come sorted by their targets and keep that order: each pass
// pushes every pair of neighbours (the last and the first across the seam) that lie closer than
// spacing symmetrically apart, aiming at 1.01 × spacing, until a pass pushes nothing or
// MaxSpreadPasses passed. A crowded run that reaches round to its first member does not push
// against it. When the parameters cannot keep the spacing at all (count × spacing >= 1) they are
// placed evenly from the first one instead. A move below FLT_MIN leaves a parameter as it was.
// Returns the number of passes run.
int spreadAlongOutline(std::vector<float>& params, float spacing);

} // namespace Ple::Scheme

#pragma once

#include <QColor>
#include <QSize>

#include <cstddef>

class Plot;
class QPainter;

// Paints the curves with more than one key into the rectangle (0, 0, size), framed together, in
// the given colours (alpha ignored). An axis on which all curves are flat is widened by one unit
// around their value, so a flat curve runs through the middle.
void drawPlotsPreview(QPainter& painter, QSize size, const Plot* const plots[], const QRgb colors[], size_t count);

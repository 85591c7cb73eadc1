#pragma once

#include "curve_editor/plot_ed_types.h"

#include <QString>

#include <cstddef>

class Plot;
class PlotEdWidget;
class PlotKey;

// The words a screen reader says for the curve editor: its canvas is a tree of the curves, each
// curve holds its keys as a click picks them ("Key 2 of 4: time 0.5, value 1", a broken key's sides
// "Key 3 of 4, in side: time 1, value 0" and "..., out side: ...", a tangent handle "Key 2 of 4, out
// handle: time 0.6, value 0.8" at its control point); the selected key or chosen handle of the
// active curve (else the active curve) is the canvas's focus. The first names a key or a side of it;
// the second any part of PlotEdWidget::keyParts.
QString plotKeyAccessibleName(const PlotKey& key, size_t index, size_t count, PlotKeySide side = PlotKeySide::Whole);
QString plotKeyPartAccessibleName(const Plot& plot, PlotKeyRef part);

// Installs, once, the accessible interfaces of the curve editor's canvases.
void installPlotEdAccessibility();

// Tells the accessibility bus what holds the focus in the canvas now (a key or a curve), and that
// its name changed when a key moved. The events go through QtExt::sendAccessibleEvent.
void announcePlotEdFocus(PlotEdWidget& widget);
void announcePlotEdKeyChanged(PlotEdWidget& widget);
// While a paste waits for its place, the canvas's description says where it stands and which keys
// place or cancel it; tells the bus that the description changed.
void announcePlotEdPaste(PlotEdWidget& widget);

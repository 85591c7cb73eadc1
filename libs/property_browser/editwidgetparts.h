#pragma once

class QLabel;
class QObject;
class QEvent;
class QToolButton;
class QWidget;

// The layout of the colour and font edit widgets: swatch, text, a stretch and the "..." button,
// which becomes the widget's focus proxy and is filtered by the widget.
void layOutValueEditWidget(QWidget* widget, QLabel* pixmapLabel, QLabel* label, QToolButton* button);

// Whether the event is an Escape, Return or Enter key press or release, which the widgets keep
// from their button (unaccepted, so that it travels on to the editor's watchers).
bool isWithheldButtonKey(QEvent* event);

#pragma once

class QVariant;
class QWidget;

namespace QtExt {

// Sets a dynamic property and re-polishes the widget and its descendants, so that style-sheet
// selectors on the property take effect; while a batch is open the re-polish waits for the
// flush. Returns false, doing nothing, when the property already has that value. GUI thread only.
bool setPropertyIfChanged(QWidget* widget, const char* name, const QVariant& value);

// Opens a batch: re-polishing is collected until flushRepolishQueue.
void beginRepolishBatch();
// Closes the batch and re-polishes every collected widget and descendant once; widgets
// destroyed meanwhile are skipped.
void flushRepolishQueue();
bool isRepolishBatchOpen();

} // namespace QtExt

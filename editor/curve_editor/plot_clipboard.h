#pragma once

#include "utils/curves/plot_segment.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class Plot;

// One key read from the curve-key clipboard text. The time is relative to the first copied key;
// segment joins this key to the next one (linear for the last key).
struct PlotClipboardKey {
    float time = 0.0f;
    int type = 0;
    float inValue = 0.0f;
    float outValue = 0.0f;
    PlotSegment segment;
};

enum class PlotClipboardError {
    None,
    NoMarkers,
    Decompress,
    Parse,
    NoKeys,
};

struct PlotClipboardReadResult {
    PlotClipboardError error = PlotClipboardError::None;
    std::vector<PlotClipboardKey> keys; // empty unless error is None
};

extern const char* const PlotKeysBeginMarker;
extern const char* const PlotKeysEndMarker;

// The clipboard text of keys first..last of plot (both included, first <= last < numKeys).
QString plotKeysToClipboardText(const Plot& plot, size_t first, size_t last);
// Cuts Base64 text into lines of 49 characters.
QString wrapClipboardBase64(QString base64);
// The serializer stream of keys first..last, before compression.
std::vector<uint8_t> plotKeysToBytes(const Plot& plot, size_t first, size_t last);
// Reads clipboard text. The text is untrusted: unknown key kinds or segment types, numbers that
// are not finite and times that go backwards are parse failures.
PlotClipboardReadResult readPlotKeysFromClipboardText(const QString& text);
// The reader's stream stage alone (what plotKeysToBytes writes).
PlotClipboardReadResult readPlotKeysFromBytes(const uint8_t* data, size_t size);
// The user-facing message of a failure (translated).
QString plotClipboardErrorMessage(PlotClipboardError error);

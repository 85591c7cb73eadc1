#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

#include <boost/optional.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Plot;
class PlotKey;

namespace Ui {
class KeyEdit;
}

// Which part of a key a reference names: the key as a whole, one side of a broken key, or one of
// its tangent handles: the end control point of the Bezier segment before it (InHandle) or the
// start control point of the segment after it (OutHandle).
enum class PlotKeySide : int32_t { Whole = 0, In = 1, Out = 2, InHandle = 3, OutHandle = 4 };

// A key of a curve, one side of a broken key, or one of its tangent handles.
struct PlotKeyRef {
    size_t key = 0;
    PlotKeySide side = PlotKeySide::Whole;

    bool operator==(const PlotKeyRef&) const = default;

    // True when this is the whole key and other one of its sides.
    bool covers(const PlotKeyRef& other) const
    {
        return key == other.key && side == PlotKeySide::Whole && (other.side == PlotKeySide::In || other.side == PlotKeySide::Out);
    }

    bool isHandle() const { return side == PlotKeySide::InHandle || side == PlotKeySide::OutHandle; }
    // For a handle: its segment, and its side there (0 the start control point, 1 the end one).
    size_t handleSegment() const { return side == PlotKeySide::InHandle ? key - 1 : key; }
    int handleSegmentSide() const { return side == PlotKeySide::InHandle ? 1 : 0; }
    // The handle at side (0 start, 1 end) of segment.
    static PlotKeyRef handleOf(size_t segment, int side)
    {
        return side == 0 ? PlotKeyRef{segment, PlotKeySide::OutHandle} : PlotKeyRef{segment + 1, PlotKeySide::InHandle};
    }
};

// A curve shown by the editor, shared with the embedder that owns it.
struct PlotEdEntry {
    std::shared_ptr<Plot> plot;
    QString name;
    QColor color;
};

// The active plot and what of it is selected. Keys stay sorted by key index; segment s joins key
// s and key s + 1.
struct PlotEdSelection {
    size_t plotIndex = 0;
    std::vector<PlotKeyRef> keys;
    std::vector<size_t> segments;
    boost::optional<QRectF> rect; // rubber band, in curve units
    // The chosen tangent handle (a handle reference); no key is selected while one is chosen.
    boost::optional<PlotKeyRef> handle;
};

// The key that the key dialog edits while it is open.
struct PlotEdKeyEditing {
    size_t plotIndex = 0;
    PlotKeyRef key;
    Ui::KeyEdit* form = nullptr;
    bool updatingEditor = false;
    // The curve the dialog was opened on; the dialog's edits apply only while it is still shown.
    std::shared_ptr<Plot> plot;
};

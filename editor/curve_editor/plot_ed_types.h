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

// Which part of a key a reference names: the key as a whole, or one side of a broken key.
enum class PlotKeySide : int32_t { Whole = 0, In = 1, Out = 2 };

// A key of a curve, or one side of a broken key.
struct PlotKeyRef {
    size_t key = 0;
    PlotKeySide side = PlotKeySide::Whole;

    bool operator==(const PlotKeyRef&) const = default;

    // True when this is the whole key and other one of its sides.
    bool covers(const PlotKeyRef& other) const
    {
        return key == other.key && side == PlotKeySide::Whole && other.side != PlotKeySide::Whole;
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

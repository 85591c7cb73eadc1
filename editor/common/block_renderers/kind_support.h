#pragma once

#include "common/accessors/block_accessor.h"
#include "common/block_renderers/format.h"

#include <boost/optional.hpp>

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>

namespace Ple {
class BlockRenderer;
}

namespace Ple::Br {

// What the kinds' renderers share: their block reached through the accessor, their face, and labels
// by key.

// The renderer's block as its kind's class, fetched at each use; null when the accessor yields no
// block or one of another class.
template <typename BlockT>
class KindBlock {
public:
    explicit KindBlock(std::shared_ptr<BlockAccessor> accessor)
        : accessor_(std::move(accessor))
    {
    }

    BlockT* get() const { return dynamic_cast<BlockT*>(accessor_ ? accessor_->block() : nullptr); }
    const std::shared_ptr<BlockAccessor>& accessor() const { return accessor_; }

private:
    std::shared_ptr<BlockAccessor> accessor_;
};

// One connector label of a kind.
struct KeyLabel {
    int32_t key;
    const char* text;
};

// The label listed for the key, or none.
boost::optional<QString> labelOf(std::span<const KeyLabel> labels, int32_t key);

// A kind's help: its text, a key of the translation context "Ple::BlockRenderer", and the number of
// its documentation page, where it has one.
struct KindHelp {
    const char* text;
    std::optional<int> page{};
};

// A body's size in cells.
struct Cells {
    float wide;
    float high;
};

// The bounds of a function's size, fitted to its lines (Func::fitSize).
struct FitBounds {
    unsigned minW;
    unsigned maxW;
    unsigned minH;
    unsigned maxH;
};

// What a kind shows besides its body text: caption, icon, size, connector labels and help.
struct KindFace {
    // None leaves the caption empty.
    const char* caption = nullptr;
    // The icon's name among the kinds' images (kindIcon); none for no icon.
    const char* icon = nullptr;
    // None keeps the family's size.
    std::optional<Cells> size{};
    // Functions only: the size fitted to the lines after every rebuild of them.
    std::optional<FitBounds> fit{};
    std::span<const KeyLabel> labels{};
    // The label of every key the list does not hold; none when null.
    const char* otherLabel = nullptr;
    KindHelp help{};

    // The label the face gives the key, or none.
    boost::optional<QString> label(int32_t key) const;
    // The translated help text with the "Read more..." link of a kind that has a page (helpText).
    QString helpText() const;
};

// What a kind of block shows, specialised beside the kind's renderer:
//   static const KindFace Face;   caption, icon, size, connector labels and help;
// and where the kind has them, read by KindRenderer:
//   static QString bodyText(const BlockT&);   the body text from the block's values;
//   static const KindFace& faceOf(const BlockT&);   the face by the block's values when the
//       renderer is made (Face serves a block it cannot fetch);
//   static boost::optional<QString> connectorLabel(const BlockT*, const Plm::Connector&);
//       the labels the face cannot list; the block is null when it cannot be fetched.
template <typename BlockT>
struct Kind;

// The renderer of a block of the kind BlockT over the accessor (palettePreview: a picture outside a
// scheme), the one piece of the kind the table by kind reads: defined in the kind's own source
// (func/func_lerp.cpp), declared for every kind of the list where the table reads it
// (create_renderer.cpp), so that a kind of the list without one fails to link, naming it.
using RendererPtr = std::unique_ptr<BlockRenderer>;
template <typename BlockT>
RendererPtr makeRenderer(std::shared_ptr<BlockAccessor> accessor, bool palettePreview);

// A label read from the block's values; none when they cannot be read (a block whose loading did
// not finish).
template <typename Read>
boost::optional<QString> readLabel(Read&& read)
{
    try {
        return read();
    } catch (const std::logic_error&) {
        return boost::none;
    }
}

// "@" and the input's name in place of a value fed through a connector, else the value's text.
inline QString valueOrInput(bool external, const char* input, const QString& value)
{
    return external ? QStringLiteral("@") + QLatin1String(input) : value;
}

// "@" alone in place of a number fed through a connector, else the number.
inline QString numberOrAt(bool external, float value)
{
    return external ? QStringLiteral("@") : formatNumber(value);
}

} // namespace Ple::Br

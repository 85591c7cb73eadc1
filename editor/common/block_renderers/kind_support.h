#pragma once

#include "common/accessors/block_accessor.h"
#include "common/block_renderers/format.h"

#include <boost/optional.hpp>

#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>

namespace Ple::Br {

// What the kinds' renderers share: their block reached through the accessor, and labels by key.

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

#include "common/block_renderers/kind_support.h"

namespace Ple::Br {

boost::optional<QString> labelOf(std::span<const KeyLabel> labels, int32_t key)
{
    for (const KeyLabel& label : labels) {
        if (label.key == key) {
            return QString::fromLatin1(label.text);
        }
    }
    return boost::none;
}

} // namespace Ple::Br

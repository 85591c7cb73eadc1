/*
 * Resolves a connector key to its label, taking the first matching entry of the kind's list and
 * falling back to the face's catch-all text, and passes the face's help on to the shared
 * formatter.
 */
#include "common/block_renderers/kind_support.h"

#include "common/block_renderers/help_text.h"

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

boost::optional<QString> KindFace::label(int32_t key) const
{
    const boost::optional<QString> listed = labelOf(labels, key);
    if (listed || !otherLabel) {
        return listed;
    }
    return QString::fromLatin1(otherLabel);
}

QString KindFace::helpText() const
{
    return Br::helpText(help.text, help.page);
}

} // namespace Ple::Br

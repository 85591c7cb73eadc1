/*
 * Holds the overlay's style in a guarded pointer, so a destroyed style is made anew when next
 * asked for.
 */
#include "preview/editors/path_ed_style.h"

#include <QPointer>

namespace Ple::Preview {

PathEdStyle* PathEdStyle::instance()
{
    static QPointer<PathEdStyle> style;
    if (!style) {
        style = createPolished<PathEdStyle>();
    }
    return style;
}

} // namespace Ple::Preview

#include "moc_path_ed_style.cpp"

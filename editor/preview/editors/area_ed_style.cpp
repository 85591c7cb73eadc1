/*
 * Hands out one shared overlay style, built on first use and again if it gets destroyed.
 */
#include "preview/editors/area_ed_style.h"

#include <QPointer>

namespace Ple::Preview {

AreaEdStyle* AreaEdStyle::instance()
{
    static QPointer<AreaEdStyle> style;
    if (!style) {
        style = createPolished<AreaEdStyle>();
    }
    return style;
}

} // namespace Ple::Preview

#include "moc_area_ed_style.cpp"

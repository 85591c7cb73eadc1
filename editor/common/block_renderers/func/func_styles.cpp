/*
 * Sets the default colours and margins of the function previews and gives access to the shared
 * style objects.
 */
#include "common/block_renderers/func/func_styles.h"

namespace Ple::Br {

// QColor ignores the alpha byte of a QRgb, so these colours are opaque.
FuncGraphStyle::FuncGraphStyle()
    : graphColorR_(QRgb(0xFF8080))
    , graphColorG_(QRgb(0x80FF80))
    , graphColorB_(QRgb(0x8080FF))
    , graphColorA_(QRgb(0x808080))
    , graphMargin_(5)
{
}

FuncGraphStyle* FuncGraphStyle::instance()
{
    return sharedStyle<FuncGraphStyle>();
}

FuncPathStyle::FuncPathStyle()
    : pathColor_(QRgb(0x8080FF))
    , pathMargin_(5)
{
}

FuncPathStyle* FuncPathStyle::instance()
{
    return sharedStyle<FuncPathStyle>();
}

} // namespace Ple::Br

#include "moc_func_styles.cpp"

/*
 * Sets the built-in look of the scheme's items. The constructors give the values that hold until
 * the style sheet writes others, and the instance functions hand out one object per style class
 * through Br::sharedStyle, so a default changed here shows wherever the sheet leaves that property
 * alone.
 */
#include "common/scheme/scheme_styles.h"

#include "common/block_renderers/style.h"

namespace Ple {

// fromRgb ignores the alpha byte, so 0xFFFFFF gives opaque white and not a transparent colour.
EmitterStyle::EmitterStyle()
    : selectionRectColor_(QColor::fromRgb(0xFFFFFF))
    , selectionRectWidth_(1.0f)
{
}

EmitterStyle* EmitterStyle::instance()
{
    return Br::sharedStyle<EmitterStyle>();
}

// Offset, blur and alpha have usable values although the shadow starts switched off, so a sheet
// that sets just shadowEnabled gets a complete shadow.
SceneBlockStyle::SceneBlockStyle()
    : shadowEnabled_(false)
    , shadowOffset_(8.0f)
    , shadowBlurRadius_(30.0f)
    , shadowAlpha_(150.0f)
    , captionFontName_(QStringLiteral("Sans"))
    , captionColor_(QColor::fromRgb(0x808080))
    , captionFontSize_(8)
    , captionDisplace_(14.0f)
{
}

SceneBlockStyle* SceneBlockStyle::instance()
{
    return Br::sharedStyle<SceneBlockStyle>();
}

ConnectorLabelStyle::ConnectorLabelStyle()
    : fontName_(QStringLiteral("Sans"))
    , color_(QColor::fromRgb(0x007AF6))
    , backColor_(255, 255, 255, 200)
    , fontSize_(8)
    , lineColor_(QColor::fromRgb(0x007AF6))
    , normalAlpha_(128)
    , highlightedAlpha_(255)
{
}

ConnectorLabelStyle* ConnectorLabelStyle::instance()
{
    return Br::sharedStyle<ConnectorLabelStyle>();
}

BlockLinkStyle::BlockLinkStyle()
    : color_(Qt::red)
    , reflectedColor_(Qt::gray)
    , errorColor_(Qt::red)
{
}

BlockLinkStyle* BlockLinkStyle::instance()
{
    return Br::sharedStyle<BlockLinkStyle>();
}

TempBlockLinkStyle::TempBlockLinkStyle()
    : color_(Qt::red)
{
}

TempBlockLinkStyle* TempBlockLinkStyle::instance()
{
    return Br::sharedStyle<TempBlockLinkStyle>();
}

namespace Es {

BlockStyle::BlockStyle()
    : selectedBlockOutline_(QColor::fromRgb(0xFFFFFF))
{
}

BlockStyle* BlockStyle::instance()
{
    return Br::sharedStyle<BlockStyle>();
}

} // namespace Es
} // namespace Ple

#include "moc_scheme_styles.cpp"

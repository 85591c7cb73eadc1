/*
 * Gives the block styles their starting values and hands out one shared object per family. The
 * constructor's values hold until the style sheet or a setter replaces them.
 */
#include "common/block_renderers/style.h"

namespace Ple::Br {

Style::Style()
    : color_(Qt::white)
    , reflectedColor_(128, 128, 128)
    , borderColor_(Qt::white)
    , reflectedBorderColor_(128, 128, 128)
    , contentFontSize_(9)
    , contentFontColor_(Qt::black)
    , cellWidth_(30.0f)
    , cellHeight_(30.0f)
    , textRowHeight_(13.0f)
{
}

// Returns the base type, so that the families' instance functions share one signature and a
// renderer can be given any of them.
Style* FuncStyle::instance()
{
    return sharedStyle<FuncStyle>();
}

Style* ParamStyle::instance()
{
    return sharedStyle<ParamStyle>();
}

Style* GlobStyle::instance()
{
    return sharedStyle<GlobStyle>();
}

Style* ConstructStyle::instance()
{
    return sharedStyle<ConstructStyle>();
}

Style* TerminatorStyle::instance()
{
    return sharedStyle<TerminatorStyle>();
}

Style* GeneratorStyle::instance()
{
    return sharedStyle<GeneratorStyle>();
}

Style* PositionerStyle::instance()
{
    return sharedStyle<PositionerStyle>();
}

} // namespace Ple::Br

#include "moc_style.cpp"

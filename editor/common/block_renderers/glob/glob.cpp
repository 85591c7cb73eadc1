/*
 * Sets up the base that global block renderers share: tab body, global style, line layout,
 * starting size.
 */
#include "common/block_renderers/glob/glob.h"

#include "common/block_renderers/style.h"

namespace Ple::Br {

namespace {

const LinesRenderer::Layout GlobLayout{3, 13, 0, Qt::AlignHCenter | Qt::AlignVCenter};

} // namespace

Glob::Glob()
    : LinesRenderer(Tab, &GlobStyle::instance, GlobLayout)
{
    setSize(defaultWidth(), defaultHeight());
}

} // namespace Ple::Br

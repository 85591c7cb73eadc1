/*
 * Sets up the base that generator renderers share: tab body, generator style, line layout and a
 * starting size.
 */
#include "common/block_renderers/gen/generator.h"

#include "common/block_renderers/style.h"

namespace Ple::Br {

namespace {

const LinesRenderer::Layout GeneratorLayout{3, 13, 0, Qt::AlignHCenter | Qt::AlignVCenter};

} // namespace

Generator::Generator()
    : LinesRenderer(Tab, &GeneratorStyle::instance, GeneratorLayout)
{
    setSize(defaultWidth(), defaultHeight());
}

} // namespace Ple::Br

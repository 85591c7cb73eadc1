/*
 * Sets up what terminator blocks share; the size is set in this base constructor, so derived
 * constructors can still replace it.
 */
#include "common/block_renderers/term/terminator.h"

#include "common/block_renderers/style.h"

namespace Ple::Br {

namespace {

const LinesRenderer::Layout TerminatorLayout{3, 13, 26, Qt::AlignHCenter | Qt::AlignTop};

} // namespace

Terminator::Terminator()
    : LinesRenderer(Tab, &TerminatorStyle::instance, TerminatorLayout)
{
    setSize(defaultWidth(), defaultHeight());
}

} // namespace Ple::Br

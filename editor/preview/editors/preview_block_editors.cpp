#include "preview/editors/preview_block_editors.h"

#include "preview/editors/func_area.h"

#include "common/block_editors/create_editor.h"

#include "particle_layout_model/blocks/func/block_func_area.h"

namespace Ple::Preview {

void registerPreviewBlockEditors()
{
    Be::setEditorMaker(Plm::BlockFuncArea::staticFactoryName(),
                       [](QObject* parent, MainWnd* mainWnd) -> BlockPropsEditor* { return new Be::FuncArea(parent, mainWnd); });
}

} // namespace Ple::Preview

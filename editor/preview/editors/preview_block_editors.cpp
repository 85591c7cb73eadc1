/*
 * Builds the table of block property editors for a program that has the preview, by copying the
 * common table and replacing the makers for the area and path blocks.
 */
#include "preview/editors/preview_block_editors.h"

#include "preview/editors/func_area.h"
#include "preview/editors/path_block_eds.h"

#include "common/block_editors/create_editor.h"

#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/term/block_term_path.h"

namespace Ple::Preview {

std::vector<Be::EditorRow> blockEditorRows()
{
    // A copy, so the common table keeps its own makers. The rows are then matched by the blocks'
    // factory names.
    std::vector<Be::EditorRow> rows(Be::editorRows().begin(), Be::editorRows().end());
    Be::setEditorMaker(
        rows, Plm::BlockFuncArea::staticFactoryName(),
        [](QObject* parent, MainWnd* mainWnd) -> BlockPropsEditor* { return new Be::FuncArea(parent, mainWnd); });
    Be::setEditorMaker(
        rows, Plm::BlockFuncPath::staticFactoryName(),
        [](QObject* parent, MainWnd* mainWnd) -> BlockPropsEditor* { return new Be::FuncPath(parent, mainWnd); });
    Be::setEditorMaker(
        rows, Plm::BlockTermPath::staticFactoryName(),
        [](QObject* parent, MainWnd* mainWnd) -> BlockPropsEditor* { return new Be::TermPath(parent, mainWnd); });
    return rows;
}

} // namespace Ple::Preview

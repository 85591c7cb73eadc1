/*
 * Ties path blocks to a path editor in the preview and to the rows of the property panel. An edit
 * runs from the editor's contentChanged through onPathChanged to the Path row, whose first
 * callback hands the path to setBlockPath; the second callback takes it from blockPath back to the
 * editor. The base class holds the editor and the row, while the derived classes reach their own
 * type of block and add its rows.
 */
#include "preview/editors/path_block_eds.h"

#include "preview/editors/path_ed.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"

#include "common/block_editors/block_resolver.h"
#include "common/properties/sheet/resolved_prop_changer.h"

#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/term/block_term_path.h"

#include <limits>

namespace Ple::Be {

PathBlockEditor::PathBlockEditor(QObject* parent, MainWnd* mainWnd)
    : BlockPropsEditor(parent, mainWnd)
{
}

PathBlockEditor::~PathBlockEditor() = default;

bool PathBlockEditor::startEditImpl()
{
    auto* preview = dynamic_cast<PreviewWnd*>(previewWnd());
    Preview::Layout2Wnd* host = preview && preview->layoutWnd() ? preview->layoutWnd()->asLayout2Wnd() : nullptr;
    // With no preview pathEd_ stays null; the panel is still shown and the Path row's callbacks do
    // nothing.
    if (host) {
        pathEd_ = new Preview::PathEd(this, host);
        connect(pathEd_, SIGNAL(contentChanged()), this, SLOT(onPathChanged()));
        host->setEditor(pathEd_);
    }
    return showInPanel();
}

void PathBlockEditor::finishEditImpl()
{
    if (pathEd_) {
        pathEd_->deleteLater();
        pathEd_ = nullptr;
    }
}

// Takes over the changer. The callbacks hold a bare this, so the row must not run them after this
// object is gone.
void PathBlockEditor::addPathRow(std::unique_ptr<Plm::PropChangerBase> changer)
{
    pathRow_ = addCustomProp(
        nullptr, tr("Path"), std::move(changer),
        [this] {
            if (pathEd_) {
                setBlockPath(pathEd_->path());
            }
        },
        [this] {
            const Path<glm::vec2>* path = blockPath();
            if (pathEd_ && path) {
                pathEd_->setPath(*path, false);
            }
        });
}

void PathBlockEditor::deinitPropertiesImpl()
{
    // From here on onPathChanged finds no row and drops the signal.
    pathRow_ = nullptr;
}

void PathBlockEditor::onPathChanged()
{
    if (pathRow_) {
        onPropertyChanged(pathRow_);
    }
}

// ---------------------------------------------------------------------------------------------

FuncPath::FuncPath(QObject* parent, MainWnd* mainWnd)
    : PathBlockEditor(parent, mainWnd)
{
}

// The path is lent by the block, so the pointer is for use at once, as the row's refresh does.
const Path<glm::vec2>* FuncPath::blockPath()
{
    const auto* block = fetchBlockAs<Plm::BlockFuncPath>();
    return block ? &block->path() : nullptr;
}

void FuncPath::setBlockPath(const Path<glm::vec2>& path)
{
    if (auto* block = fetchBlockAs<Plm::BlockFuncPath>()) {
        block->setPath(path);
    }
}

void FuncPath::initPropertiesImpl(PropertyBrowser*)
{
    using Block = Plm::BlockFuncPath;
    // With no block of this type there are no rows, and onPathChanged then drops edits made in the
    // preview.
    if (!fetchBlockAs<Block>()) {
        return;
    }
    const auto resolve = blockResolver<Block>(*this);
    addPathRow(makeResolvedChanger(resolve, &Block::pathProp, &Block::setPath));
    // At the least value, 1, each Bezier segment becomes a single straight line.
    addIntRow(nullptr, tr("Bezier subdiv."), makeResolvedChanger(resolve, &Block::subdivProp, &Block::setSubdiv), 1,
              std::numeric_limits<int>::max(),
              tr("<p>Bezier segments will be split in this number of linear segments each."));
}

// ---------------------------------------------------------------------------------------------

TermPath::TermPath(QObject* parent, MainWnd* mainWnd)
    : PathBlockEditor(parent, mainWnd)
{
}

const Path<glm::vec2>* TermPath::blockPath()
{
    const auto* block = fetchBlockAs<Plm::BlockTermPath>();
    return block ? &block->path() : nullptr;
}

void TermPath::setBlockPath(const Path<glm::vec2>& path)
{
    // If the block is gone the edited path is dropped.
    if (auto* block = fetchBlockAs<Plm::BlockTermPath>()) {
        block->setPath(path);
    }
}

void TermPath::initPropertiesImpl(PropertyBrowser*)
{
    using Block = Plm::BlockTermPath;
    if (!fetchBlockAs<Block>()) {
        return;
    }
    const auto resolve = blockResolver<Block>(*this);
    addPathRow(makeResolvedChanger(resolve, &Block::pathProp, &Block::setPath));
    addIntRow(nullptr, tr("Bezier subdiv."), makeResolvedChanger(resolve, &Block::subdivProp, &Block::setSubdiv), 1,
              1024);
}

} // namespace Ple::Be

#include "moc_path_block_eds.cpp"

/*
 * Lets a folder's row create folders and effects inside that folder, from its button's menu or
 * through calls to its slots. Each slot first checks that the folder is still in the model, then
 * hands the work to the project with a callback that brings the new entry into view. The callbacks
 * hold guarded pointers to the tree or the window, not to the row, which may be replaced by then.
 */
#include "common/project_window/tree_widget_folder_base.h"

#include "common/documents/project.h"
#include "common/project_window/project_wnd.h"
#include "common/project_window/tree.h"
#include "common/widgets/graphics_button_widget.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace Ple::Pw {

TreeWidgetFolderBase::TreeWidgetFolderBase(Tree* tree, const Plm::ProjectFolder& folder)
    : TreeWidgetBase(tree)
    , folderPath_(folder.path())
{
    createButton_ = addPanelButton(":/editor/images/popup_but_create.png", tr("Create..."), "CreateButton", true);
    connect(createButton_, SIGNAL(clicked()), this, SLOT(createClicked()));

    createFolderAction_ = new QAction(tr("Create folder"), this);
    connect(createFolderAction_, SIGNAL(triggered()), this, SLOT(createFolderClicked()));
    addAction(createFolderAction_);
    createSystemAction_ = new QAction(tr("Create effect"), this);
    connect(createSystemAction_, SIGNAL(triggered()), this, SLOT(createSystemClicked()));
    addAction(createSystemAction_);
}

TreeWidgetFolderBase::~TreeWidgetFolderBase() = default;

Plm::ProjectFolder* TreeWidgetFolderBase::folder() const
{
    return tree()->folderOf(folderPath_);
}

void TreeWidgetFolderBase::createClicked()
{
    QMenu menu(this);
    // The actions belong to the row, so they outlast this menu.
    menu.addAction(createFolderAction_);
    menu.addAction(createSystemAction_);
    menu.exec(createButton_->mapToGlobal(createButton_->rect().bottomRight()));
}

void TreeWidgetFolderBase::createFolderClicked()
{
    Plm::ProjectFolder* own = folder();
    Project* owner = project();
    if (!own || !owner) {
        return;
    }
    QPointer<Tree> tree = this->tree();
    // The new folder's path is known only in the callback, so scrolling and revealing wait for it.
    owner->createFolderClicked(*own, [tree](const boost::filesystem::path& created) {
        if (tree) {
            tree->scrollToPath(created);
            tree->revealPath(created);
        }
    });
}

void TreeWidgetFolderBase::createSystemClicked()
{
    Project* owner = project();
    // The folder is looked up only as a test; the call below takes its path.
    if (!owner || !folder()) {
        return;
    }
    QPointer<ProjectWnd> wnd = projectWnd();
    owner->createSystem(NewSystemName, folderPath_, [wnd](const boost::filesystem::path& created) {
        if (wnd) {
            wnd->activateResource(created);
            wnd->scrollToResource(created);
            wnd->selectResource(created);
        }
    });
}

} // namespace Ple::Pw

#include "moc_tree_widget_folder_base.cpp"

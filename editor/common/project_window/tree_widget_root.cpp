/*
 * Presents the project as a row of the tree, with its file name, folder, menu and save button. The
 * constructor creates the labels and buttons and then calls refresh(), which fills them from the
 * project model; later calls rewrite the same texts and the save button's state. The click slots
 * act on the project document and do nothing without one.
 */
#include "common/project_window/tree_widget_root.h"

#include "common/documents/project.h"
#include "common/project_window/tree.h"
#include "common/widgets/eliding_label.h"
#include "common/widgets/graphics_button_widget.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"

#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace Ple::Pw {

namespace {

// Called while the base is still being constructed, so it works from the tree and not from a
// member. The tree must already have a project model, as the pointer is followed unchecked.
const Plm::ProjectFolder& rootFolderOf(const Tree* tree)
{
    return tree->projectModel()->rootFolder();
}

} // namespace

TreeWidgetRoot::TreeWidgetRoot(Tree* tree)
    : TreeWidgetFolderBase(tree, rootFolderOf(tree))
{
    menuButton_ = addPanelButton(":/editor/images/popup_but_context_menu.png", tr("Project's menu"), "MenuButton", false);
    connect(menuButton_, SIGNAL(clicked()), this, SLOT(settingsClicked()));
    saveButton_ = addPanelButton(":/editor/images/popup_but_save.png", tr("Save project settings"), "SaveButton", false);
    connect(saveButton_, SIGNAL(clicked()), this, SLOT(saveClicked()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    nameLabel_ = new QLabel(this);
    nameLabel_->setObjectName("ProjectName");
    layout->addWidget(nameLabel_);
    pathLabel_ = new ElidingLabel(this, Qt::ElideMiddle);
    pathLabel_->setObjectName("ProjectPath");
    layout->addWidget(pathLabel_);
    // Must come after both labels and the save button exist, as it writes to all three.
    refresh();
    setProperty("root", true);
}

TreeWidgetRoot::~TreeWidgetRoot() = default;

QString TreeWidgetRoot::rowName() const
{
    return nameLabel_->text();
}

bool TreeWidgetRoot::refresh()
{
    const Plm::Project* model = projectModel();
    if (!model) {
        return false;
    }
    boost::filesystem::path file = model->path();
    file.make_preferred();
    // The stem drops the extension: for "games/demo.ext" the name reads "demo" and the path
    // "games".
    nameLabel_->setText(QString::fromStdString(file.stem().string()));
    pathLabel_->setText(QString::fromStdString(file.parent_path().string()));
    setButtonVisibilityMode(saveButton_, model->isModified());
    return false;
}

void TreeWidgetRoot::settingsClicked()
{
    Project* owner = project();
    // The menu is null without a project or when the project has none. exec() returns after the
    // menu has closed, and the row is not used from then on.
    if (QMenu* menu = owner ? owner->projectMenu() : nullptr) {
        menu->exec(QCursor::pos());
    }
}

void TreeWidgetRoot::saveClicked()
{
    if (Project* owner = project()) {
        owner->saveProjectFile();
    }
}

} // namespace Ple::Pw

#include "moc_tree_widget_root.cpp"

/*
 * Shows a folder as an editable name and turns an edit of that name into a rename on disk. The
 * edited text passes several checks, and a question if the name is taken, before the project is
 * asked to move the folder. The row finds its folder by path each time, so it has to allow for the
 * folder, or itself, being gone.
 */
#include "common/project_window/tree_widget_folder.h"

#include "common/documents/project.h"
#include "common/project_window/tree.h"
#include "common/widgets/editable_label.h"

#include "particle_layout_model/project/project_folder.h"

#include <QPointer>
#include <QVBoxLayout>

namespace Ple::Pw {

TreeWidgetFolder::TreeWidgetFolder(Tree* tree, const Plm::ProjectFolder& folder)
    : TreeWidgetFolderBase(tree, folder)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    nameLabel_ = makeNameLabel("FolderName", false);
    layout->addWidget(nameLabel_);
    connect(nameLabel_, &EditableLabel::textEdited, this, &TreeWidgetFolder::nameChanged);
    nameLabel_->setText(QString::fromStdString(folder.name()));
    setProperty("folder", true);
}

TreeWidgetFolder::~TreeWidgetFolder() = default;

void TreeWidgetFolder::startRename()
{
    nameLabel_->startEditing();
}

QString TreeWidgetFolder::rowName() const
{
    return nameLabel_->text();
}

bool TreeWidgetFolder::refresh()
{
    // Without the folder in the model the last name stays on display.
    if (const Plm::ProjectFolder* own = folder()) {
        nameLabel_->setText(QString::fromStdString(own->name()));
    }
    return false;
}

void TreeWidgetFolder::nameChanged(const QString& name)
{
    Project* owner = project();
    // A row that left the tree while its editor was open renames nothing.
    if (!owner || !folder() || tree()->rowWidget(folderPath()) != this) {
        return;
    }
    // Reads the folder without a test, so each use must come after one that found it.
    const auto restore = [this] { nameLabel_->setText(QString::fromStdString(folder()->name())); };
    // An emptied name puts the old one back; a name that is no name of one entry stays unused, and
    // the user is told why.
    if (name.isEmpty()) {
        restore();
        return;
    }
    if (const std::string refused = Project::nameRefusal(name.toStdString()); !refused.empty()) {
        const boost::filesystem::path renamed = folderPath();
        restore();
        owner->showFileFailures(tr("Rename"), {{renamed, refused}});
        return;
    }
    // Only the last part changes: "fx/old" renamed to "new" gives "fx/new".
    const boost::filesystem::path destination = folderPath().parent_path() / name.toStdString();
    bool replace = false;
    if (Project::isTakenByOther(destination, folderPath())) {
        // Events are handled while the question is open, so this row can be deleted before the
        // answer comes.
        const QPointer<TreeWidgetFolder> self(this);
        const bool yes = askToReplace(tr("Folder exists"), tr("A folder with this name already exists.\nDo you want to overwrite it?"));
        if (!self) {
            return;
        }
        if (!yes) {
            // The folder may have left the model during the question; then there is no name to put
            // back.
            if (folder()) {
                restore();
                nameLabel_->startEditing();
            }
            return;
        }
        replace = true;
    }
    owner->moveRename({{folderPath(), destination}}, {}, replace);
}

} // namespace Ple::Pw

#include "moc_tree_widget_folder.cpp"

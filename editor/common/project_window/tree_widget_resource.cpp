/*
 * Gives the rows of resource files their buttons, their style properties and a common way to
 * rename. A row stores the file's path, not its handler: refresh() and renameFile() fetch the
 * handler through the tree and stop when there is none, and the button slots pass the path to the
 * project. renameFile() checks the name, asks before it overwrites, then hands the move to the
 * project, whose result comes back through a callback.
 */
#include "common/project_window/tree_widget_resource.h"

#include "common/documents/project.h"
#include "common/project_window/project_wnd.h"
#include "common/project_window/tree.h"
#include "common/properties/object_props_editor.h"
#include "common/widgets/editable_label.h"
#include "common/widgets/graphics_button_widget.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "qt_ext/repolish.h"

#include <QPointer>

namespace Ple::Pw {

TreeWidgetResource::TreeWidgetResource(Tree* tree, const Plm::ProjectResourceHandler& handler)
    : TreeWidgetBase(tree)
    , resourcePath_(handler.path())
{
    exportButton_ = addPanelButton(":/editor/images/popup_but_export.png", tr("Export"), "ExportButton", false);
    connect(exportButton_, &GraphicsButtonWidget::clicked, this, &TreeWidgetResource::onExportClicked);
    saveButton_ = addPanelButton(":/editor/images/popup_but_save.png", tr("Save file"), "SaveButton", false);
    connect(saveButton_, &GraphicsButtonWidget::clicked, this, &TreeWidgetResource::onSaveClicked);
    setProperty("resource", true);
}

TreeWidgetResource::~TreeWidgetResource() = default;

std::shared_ptr<Plm::ProjectResourceHandler> TreeWidgetResource::resourceHandler() const
{
    return tree()->handlerOf(resourcePath_);
}

bool TreeWidgetResource::refresh()
{
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = resourceHandler();
    if (!handler) {
        return false;
    }
    const boost::optional<std::vector<std::string>> outdated = projectModel()->outdatedExporters(*handler);
    setButtonVisibilityMode(saveButton_, handler->isLoaded() && handler->isModified());
    // A missing list and an empty one both count as nothing to export.
    setButtonVisibilityMode(exportButton_, outdated && !outdated->empty());
    QtExt::setPropertyIfChanged(this, "loaded", handler->isLoaded());
    QtExt::setPropertyIfChanged(this, "activated", projectWnd() && projectWnd()->isActiveResource(resourcePath_));
    const ObjectPropsEditor* editor = propsEditor();
    QtExt::setPropertyIfChanged(this, "editing", editor && editor->isEditing());
    // Nothing here adds or removes a line of the row, hence false; TreeWidgetSystem returns true
    // when its source line comes or goes.
    return false;
}

void TreeWidgetResource::onExportClicked()
{
    if (Project* owner = project()) {
        owner->exportResource(resourcePath_);
    }
}

void TreeWidgetResource::onSaveClicked()
{
    if (Project* owner = project()) {
        owner->saveResource(resourcePath_);
    }
}

void TreeWidgetResource::renameFile(EditableLabel* label, const QString& name, Renamed renamed)
{
    Project* owner = project();
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = resourceHandler();
    // A row that left the tree while its editor was open renames nothing.
    if (!owner || !handler || tree()->rowWidget(resourcePath_) != this) {
        return;
    }
    // Holds the handler by shared pointer, so the old name can be read even if the model drops the
    // handler meanwhile. The label is a bare pointer, so this may run only while the label exists.
    const auto restore = [label, handler] { label->setText(QString::fromStdString(handler->fileName())); };
    // An emptied name puts the old one back; a name that is no name of one entry stays unused, and
    // the user is told why.
    if (name.isEmpty()) {
        restore();
        return;
    }
    // The refusal is a text for the user; an empty one means that the name is accepted.
    if (const std::string refused = Project::nameRefusal(name.toStdString()); !refused.empty()) {
        const boost::filesystem::path renamed = resourcePath_;
        restore();
        owner->showFileFailures(tr("Rename"), {{renamed, refused}});
        return;
    }
    // The extension is appended, not substituted, so dots in the name survive: with the extension
    // ".ext", "a.b" becomes "a.b.ext" in the same folder.
    const boost::filesystem::path destination =
        resourcePath_.parent_path() / (name.toStdString() + Plm::ProjectResourceHandler::fileExtension());
    bool replace = false;
    if (Project::isTakenByOther(destination, resourcePath_)) {
        // The tree may delete this row while the question is open. The guarded pointer shows that,
        // and then neither a member nor the label may be touched.
        const QPointer<TreeWidgetResource> self(this);
        const bool yes =
            askToReplace(tr("File exists"), tr("A file with this name already exists.\nDo you want to overwrite it?"));
        if (!self) {
            return;
        }
        if (!yes) {
            restore();
            label->startEditing();
            return;
        }
        replace = true;
    }
    // The callback captures copies of the old path and of the caller's function instead of the
    // row, which may be gone when the move ends.
    const boost::filesystem::path from = resourcePath_;
    owner->moveRename(
        {{from, destination}},
        [from, renamed](const Project::PathMap& moved) {
            // The result is looked up by the old path; no entry means that the file was not moved,
            // and the caller gets none.
            const auto found = moved.find(from);
            if (renamed) {
                renamed(found != moved.end() ? boost::make_optional(found->second) : boost::none);
            }
        },
        replace);
}

} // namespace Ple::Pw

#include "moc_tree_widget_resource.cpp"

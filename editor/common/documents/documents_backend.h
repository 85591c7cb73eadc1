#pragma once

#include "common/documents/project_windows.h"
#include "common/project_api/project_backend.h"

#include <functional>

namespace Ple {

class IEditorWindows;

// Opens and creates the editor's projects as Ple::Project objects, each with the windows that the
// factories of its services make (none for a missing factory).
class DocumentsBackend : public ProjectBackend {
public:
    using CreateDialogFactory = std::function<ICreateProjectDialog*(QWidget* parent)>;

    // windowsFor gives the editor windows of the main window a project opens in (none: the
    // project updates only its own views); every project also gets the factories of services.
    // makeCreateDialog makes the dialog that describes a new project; it is owned by its QDialog.
    DocumentsBackend(std::function<IEditorWindows*(QWidget* mainWnd)> windowsFor, ProjectServices services,
                     CreateDialogFactory makeCreateDialog);

    IProject* open(const Context& context, const boost::filesystem::path& path) override;
    IProject* create(const Context& context, const boost::filesystem::path& path,
                     std::unique_ptr<IProjectSettings> settings) override;
    ICreateProjectDialog* newCreateProjectDialog(QWidget* parent) override;

    ProjectServices servicesFor(QWidget* mainWnd) const;

private:
    std::function<IEditorWindows*(QWidget*)> windowsFor_;
    ProjectServices services_;
    CreateDialogFactory makeCreateDialog_;
};

} // namespace Ple

/*
 * Opens and creates projects for a main window through the static functions of Project. Both paths
 * first take a copy of the stored services and put in the editor windows of that main window, so
 * the stored set stays the same for the next project.
 */
#include "common/documents/documents_backend.h"

#include "common/documents/model_settings.h"
#include "common/documents/project.h"

#include "particle_layout_model/project/project_settings.h"

namespace Ple {

DocumentsBackend::DocumentsBackend(std::function<IEditorWindows*(QWidget*)> windowsFor, ProjectServices services,
                                   CreateDialogFactory makeCreateDialog)
    : windowsFor_(std::move(windowsFor))
    , services_(std::move(services))
    , makeCreateDialog_(std::move(makeCreateDialog))
{
}

ProjectServices DocumentsBackend::servicesFor(QWidget* mainWnd) const
{
    ProjectServices services = services_;
    // Replaces whatever windows the constructor's services carried, with null if there is no
    // factory.
    services.windows = windowsFor_ ? windowsFor_(mainWnd) : nullptr;
    return services;
}

IProject* DocumentsBackend::open(const Context& context, const boost::filesystem::path& path)
{
    const ProjectServices services = servicesFor(context.mainWnd);
    return Project::open(context.parent, context.mainWnd, services.connection.get(), context.notifier,
                         context.projectMenu, path, services);
}

IProject* DocumentsBackend::create(const Context& context, const boost::filesystem::path& path,
                                   std::unique_ptr<IProjectSettings> settings)
{
    const ProjectServices services = servicesFor(context.mainWnd);
    // toModel returns a separate object, because settings is destroyed when this call ends.
    // Default settings get the folder that holds the project file.
    return Project::create(context.parent, context.mainWnd, services.connection.get(), context.notifier,
                           context.projectMenu, path, ModelSettings::toModel(settings.get(), path.parent_path()),
                           services);
}

ICreateProjectDialog* DocumentsBackend::newCreateProjectDialog(QWidget* parent)
{
    // The factory must be set: calling an empty std::function throws.
    return makeCreateDialog_(parent);
}

} // namespace Ple

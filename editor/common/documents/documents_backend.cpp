#include "common/documents/documents_backend.h"

#include "common/documents/model_settings.h"
#include "common/documents/project.h"

#include "particle_layout_model/project/enum_resource_type.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"

#include <QLabel>

namespace Ple {

namespace {

// The project window until the project tree takes its place: the project file's name and path.
class ProjectFileWnd : public QLabel, public IProjectWnd {
public:
    ProjectFileWnd(Project& project, QWidget* parent)
        : QLabel(parent)
        , project_(project)
    {
        setObjectName("ProjectWnd");
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setMargin(8);
        setWordWrap(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        const boost::filesystem::path path = project.path();
        setText(QString::fromStdString(path.stem().string()) + "\n" + QString::fromStdString(path.string()));
    }

    QWidget* widget() override { return this; }
    void refresh() override {}
    void closeAllResources() override {}
    void detachModel() override {}
    void focusTree() override { setFocus(); }
    boost::optional<boost::filesystem::path> activeResource() const override { return boost::none; }
    // Effects and emitter resources the model knows go to the main window.
    void activateResource(const boost::filesystem::path& path) override
    {
        const Plm::Project* model = project_.projectModel();
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = model ? model->findHandler(path) : nullptr;
        const auto type = handler ? Plm::EnumResourceType(handler->type()) : Plm::EnumResourceType::Block;
        if (type == Plm::EnumResourceType::System || type == Plm::EnumResourceType::Emitter) {
            project_.activateResource(path);
        }
    }

private:
    Project& project_;
};

} // namespace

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
    services.windows = windowsFor_ ? windowsFor_(mainWnd) : nullptr;
    if (!services.makeProjectWnd) {
        services.makeProjectWnd = [](Project& project, QWidget* parent) { return new ProjectFileWnd(project, parent); };
    }
    return services;
}

IProject* DocumentsBackend::open(const Context& context, const boost::filesystem::path& path)
{
    return Project::open(context.parent, context.mainWnd, nullptr, context.notifier, context.projectMenu, path,
                         servicesFor(context.mainWnd));
}

IProject* DocumentsBackend::create(const Context& context, const boost::filesystem::path& path,
                                   std::unique_ptr<IProjectSettings> settings)
{
    return Project::create(context.parent, context.mainWnd, nullptr, context.notifier, context.projectMenu, path,
                           ModelSettings::toModel(settings.get(), path.parent_path()), servicesFor(context.mainWnd));
}

ICreateProjectDialog* DocumentsBackend::newCreateProjectDialog(QWidget* parent)
{
    return makeCreateDialog_(parent);
}

} // namespace Ple

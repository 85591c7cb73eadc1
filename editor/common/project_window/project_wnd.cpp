/*
 * Puts the tree of one project under a progress bar and remembers which resource is active.
 * Operations that need rows run attachWhenNeeded first, which hands the model to the tree once;
 * closing the resources, reading the active one and making the actions leave an unbuilt tree
 * unbuilt. The tree's loading signals drive the bar, while the window's own two signals go on to
 * the project. detachModel lowers the attached flag again, so the next use starts a new build.
 */
#include "common/project_window/project_wnd.h"

#include "common/documents/project.h"
#include "common/project_window/tree.h"
#include "common/startup/startup_timer.h"
#include "common/widgets/thin_progress_bar.h"

#include "particle_layout_model/project/enum_resource_type.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"

#include <QVBoxLayout>

namespace Ple {

ProjectWnd::ProjectWnd(QWidget* parentWindow, Project* project, INotifier* notifier)
    : QWidget(parentWindow)
    , parentWindow_(parentWindow)
    , project_(project)
    , notifier_(notifier)
{
    setObjectName("ProjectWnd");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    progressBar_ = new ThinProgressBar(this);
    progressBar_->hide();
    layout->addWidget(progressBar_);
    tree_ = new Pw::Tree(this, notifier);
    tree_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout->addWidget(tree_, 1);

    connect(tree_, &Pw::Tree::progressiveLoadingStarted, progressBar_, [this] {
        progressBar_->setProgress(0.0f);
        progressBar_->show();
    });
    // An empty total leaves the bar where it was, since 0/0 would give it no number. With 2 of 7
    // rows built it stands at about 0.29.
    connect(tree_, &Pw::Tree::progressiveLoadingProgress, progressBar_, [this](size_t current, size_t total) {
        if (total != 0) {
            progressBar_->setProgress(static_cast<float>(current) / static_cast<float>(total));
        }
    });
    connect(tree_, &Pw::Tree::progressiveLoadingFinished, progressBar_, &QWidget::hide);
    // A window without a project is allowed: it has nobody to announce to and later hands the tree
    // a null model.
    if (project_) {
        connect(this, &ProjectWnd::resourceActivated, project_, &Project::activateResource);
        connect(this, &ProjectWnd::allResourcesClosed, project_, &Project::reportAllResourcesClosed);
    }
}

ProjectWnd::~ProjectWnd() = default;

void ProjectWnd::attachWhenNeeded()
{
    if (modelAttached_) {
        return;
    }
    // Raised before the call below, because the tree sends loading signals from inside
    // setProjectModel; a slot that comes back to this window then finds the model attached and
    // does not start a second build.
    modelAttached_ = true;
    tree_->setProjectModel(project_ ? project_->projectModel() : nullptr);
}

void ProjectWnd::showEvent(QShowEvent* event)
{
    StartupTimer::instance().mark("    ProjectWnd::showEvent start");
    attachWhenNeeded();
    QWidget::showEvent(event);
    StartupTimer::instance().mark("    ProjectWnd::showEvent done");
}

void ProjectWnd::refresh()
{
    attachWhenNeeded();
    const Plm::Project* model = project_ ? project_->projectModel() : nullptr;
    if (active_ && (!model || !model->findHandler(*active_))) {
        active_.reset();
    }
    tree_->syncWithModel();
}

void ProjectWnd::closeAllResources()
{
    if (!active_) {
        return;
    }
    // Cleared before the signal, so a slot that asks for the active resource already finds none,
    // and a nested call ends at the check above.
    active_.reset();
    Q_EMIT allResourcesClosed();
}

void ProjectWnd::detachModel()
{
    active_.reset();
    tree_->setProjectModel(nullptr);
    modelAttached_ = false;
}

std::vector<QAction*> ProjectWnd::createActions() const
{
    return {tree_->createEffectAction(), tree_->createFolderAction()};
}

void ProjectWnd::focusTree()
{
    attachWhenNeeded();
    tree_->setFocus(Qt::OtherFocusReason);
}

bool ProjectWnd::isActiveResource(const boost::filesystem::path& path) const
{
    return active_ && *active_ == path;
}

void ProjectWnd::activateResource(const boost::filesystem::path& path)
{
    attachWhenNeeded();
    if (isActiveResource(path)) {
        return;
    }
    const Plm::Project* model = project_ ? project_->projectModel() : nullptr;
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model ? model->findHandler(path) : nullptr;
    // A path unknown to the model leaves the previous active resource in place.
    if (!handler) {
        return;
    }
    // Set for any type of handler and before the signal: a stand-alone block becomes active too,
    // but the project is not told.
    active_ = path;
    const auto type = Plm::EnumResourceType(handler->type());
    if (type == Plm::EnumResourceType::System || type == Plm::EnumResourceType::Emitter) {
        Q_EMIT resourceActivated(path);
    }
}

void ProjectWnd::scrollToResource(const boost::filesystem::path& path)
{
    attachWhenNeeded();
    tree_->scrollToPath(path);
}

void ProjectWnd::selectResource(const boost::filesystem::path& path)
{
    attachWhenNeeded();
    tree_->revealPath(path);
}

void ProjectWnd::setExportCompilers(const boost::filesystem::path& path, const ExportCompilers& compilers)
{
    attachWhenNeeded();
    tree_->showSystemIssues(path, compilers);
}

} // namespace Ple

#include "moc_project_wnd.cpp"

/*
 * Opens a project on disk so that tests can drive the preview's compile cache and see what it did.
 * The constructor creates and opens the project with a recording notifier and a counting windows
 * object, then waits for the resource listing; the destructor deletes the project while those
 * helpers still exist. In between, tests change the model through the helper methods and read the
 * recorded messages, rebuilt paths and update count.
 */
#include "preview/testing/compile_project.h"

#include "preview/compile/preview_compile_cache.h"
#include "preview/testing/test_app.h"

#include "common/documents/project.h"

#include "particle_layout_model/export/common_file_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

namespace PreviewTesting {

// The object and the callback are dropped, so the callback never runs.
void RecordingNotifier::notify(Type type, Duration duration, const QString& text, QObject*,
                               std::function<void(QString)>)
{
    messages.push_back({type, duration, text});
}

void RecordingNotifier::notify(Type type, Duration duration, const QString& text)
{
    messages.push_back({type, duration, text});
}

// A call without a project is still counted; the fixture sets the pointer only after open() has
// returned.
void CountingWindows::updateAllWindows()
{
    ++updates;
    if (project) {
        project->updateViews();
    }
}

void processEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

CompileProject::CompileProject()
{
    ensureApp();
    const boost::filesystem::path file = dir_ / "proj" / "proj.cvproj";
    TestFiles::makeFolders(file.parent_path());
    Plm::Project::create(file);

    Ple::ProjectServices services;
    services.windows = &windows;
    // The caller gets ownership; cache_ only observes, and is taken before the unique_ptr is moved
    // out.
    services.makeCompileCache = [this](Ple::Project& project, Ple::ProjectServices::ResourceRebuilt rebuilt) {
        auto cache = std::make_unique<Ple::PreviewCompileCache>(project, std::move(rebuilt), &notifier);
        cache_ = cache.get();
        return cache;
    };
    project_ = Ple::Project::open(nullptr, nullptr, nullptr, &notifier, nullptr, file, services);
    windows.project = project_;
    // Without a context object the connection lasts as long as project_, which the destructor
    // deletes before the members used here go away. Rebuilds signalled during open() are not
    // recorded.
    QObject::connect(project_, &Ple::IProject::resourceRebuilt,
                     [this](const boost::filesystem::path& path) { rebuilt.push_back(path); });
    processEvents();
    // The tree is listed once the project has opened, in the background.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !project_->isListingResources(); }, utils::testing::HangGuardMs));
    processEvents();
    // Drops the updates counted while opening, so a test starts from zero.
    windows.updates = 0;
}

Ple::Project& CompileProject::project() const
{
    return *project_;
}

CompileProject::~CompileProject()
{
    delete project_;
    processEvents();
}

// Creates the effect in the root folder; an empty path means that no handler was made.
boost::filesystem::path CompileProject::addEffect(const std::string& name)
{
    Plm::Project& model = *project_->projectModel();
    const std::shared_ptr<Plm::ProjectResourceHandler> handler =
        model.createSystemResource(name, model.rootFolder().path());
    return handler ? handler->path() : boost::filesystem::path();
}

// The path must name an effect of the project, such as one returned by addEffect(). Loading comes
// before the resource is read.
Plm::System& CompileProject::effect(const boost::filesystem::path& path) const
{
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = project_->projectModel()->findHandler(path);
    handler->ensureLoaded();
    return handler->resource()->asSystemResource()->system();
}

void CompileProject::setRendererType(int type)
{
    project_->projectModel()->settings().setRendererType(type);
}

// The cast gives null both for an unknown id and for settings of another class; either way nothing
// changes and the result is false.
bool CompileProject::enableExporter(const std::string& id)
{
    auto* settings =
        dynamic_cast<Plm::CommonFileExportSettings*>(project_->projectModel()->settings().findExportSettings(id));
    if (!settings) {
        return false;
    }
    settings->setEnabled(true);
    return true;
}

// Tests only the preview's bit: if that bit were 4, a mask of 6 would give true and 3 false. An
// unknown path gives false.
bool CompileProject::isHeldForPreview(const boost::filesystem::path& path) const
{
    const Plm::Project::Entry* entry = project_->projectModel()->findEntry(path);
    return entry && (entry->holdMask & project_->previewHoldBit()) != 0;
}

// Only looks, without loading as effect() does, so asking does not change the answer.
bool CompileProject::isLoaded(const boost::filesystem::path& path) const
{
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = project_->projectModel()->findHandler(path);
    return handler && handler->isLoaded();
}

} // namespace PreviewTesting

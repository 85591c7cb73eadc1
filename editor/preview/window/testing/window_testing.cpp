/*
 * Sets up a real main window for tests, with a real preview in it and a fake resource window. The
 * constructor passes factories to the editor project, which builds the windows; the accessors then
 * reach down from the main window to the preview, its layout and its view. Effects are added
 * first, then opened, and the test steps the frames itself.
 */
#include "preview/window/testing/window_testing.h"

#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/view/view2_wnd.h"

#include "common/documents/project.h"
#include "common/properties/testing/editor_project.h"
#include "common/shell/main_wnd.h"
#include "preview/compile/preview_compile_cache.h"
#include "preview/testing/test_app.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <chrono>
#include <stdexcept>
#include <utility>

namespace WindowTesting {

FakeResourceWnd::FakeResourceWnd(QWidget* parent)
    : QWidget(parent)
{
}

PreviewProject::PreviewProject(Compile compile, Ple::Preview::Layout2Wnd::SceneTreeMaker makeSceneTree)
{
    PreviewTesting::ensureApp();
    Ple::ToolWindows tools;
    // makeSceneTree is captured by value at each level, since these factories outlive the
    // statement that makes them and each runs later.
    tools.preview = [makeSceneTree](Ple::MainWnd& wnd) -> Ple::IPreviewWnd* {
        return new Ple::PreviewWnd(&wnd, [makeSceneTree](Ple::PreviewWnd* preview) -> Ple::Preview::LayoutWnd* {
            return new Ple::Preview::Layout2Wnd(preview, makeSceneTree);
        });
    };
    tools.resource = [](Ple::MainWnd& wnd) -> Ple::IResourceWnd* { return new FakeResourceWnd(&wnd); };
    Ple::ProjectServices services;
    if (compile == Compile::Yes) {
        services.makeCompileCache = [](Ple::Project& project, Ple::ProjectServices::ResourceRebuilt rebuilt) {
            return std::make_unique<Ple::PreviewCompileCache>(project, std::move(rebuilt), project.notifier());
        };
    }
    editor_ = std::make_unique<PropertiesTesting::EditorProject>(std::move(tools), std::move(services));
    Ple::MainWnd& wnd = editor_->mainWnd();
    // The preview looks up picture files relative to this folder, and the fake has none of its
    // own.
    resourceWnd().folder = &editor_->project().projectModel()->rootFolder();
    // The test steps the preview (frameTick), on the steady clock unless it sets another: no tick
    // of the preview's own runs behind its back.
    preview().setClock([] { return std::chrono::steady_clock::now(); });
    wnd.show();
    // The preview counts as in sight only once its window is exposed, so a test that went on
    // earlier could find that no frame is drawn. A constructor cannot return a failure, hence the
    // exception.
    if (!QTest::qWaitForWindowExposed(&wnd, utils::testing::HangGuardMs)) {
        throw std::runtime_error("the main window was not shown");
    }
}

// Defined here because the header only declares EditorProject, and unique_ptr needs the complete
// type to delete it.
PreviewProject::~PreviewProject() = default;

boost::filesystem::path PreviewProject::addEffect(const std::string& name)
{
    return editor_->addEffect(name);
}

void PreviewProject::open(const boost::filesystem::path& effect)
{
    preview().setCurrentResource(&editor_->project(), effect);
    editor_->mainWnd().updateAllWindows();
    // Delivers the events that the two calls above have queued, so the test sees their effects on
    // return.
    QApplication::processEvents();
}

Plm::Preview2::Scene& PreviewProject::scene(const boost::filesystem::path& effect) const
{
    // The effect must be loaded and be a system resource: neither pointer is checked.
    return editor_->handler(effect)->resource()->asSystemResource()->scene();
}

Ple::PreviewWnd& PreviewProject::preview() const
{
    // The cast holds because the constructor's factory makes a PreviewWnd; a change there must be
    // matched here. The same goes for the layout and the resource window below.
    return *static_cast<Ple::PreviewWnd*>(editor_->mainWnd().previewWnd());
}

Ple::Preview::Layout2Wnd& PreviewProject::layout() const
{
    return *preview().layoutWnd()->asLayout2Wnd();
}

Ple::Preview::View2Wnd& PreviewProject::view() const
{
    return *layout().view();
}

FakeResourceWnd& PreviewProject::resourceWnd() const
{
    return *static_cast<FakeResourceWnd*>(editor_->mainWnd().resourceWnd());
}

QString saveScreenshot(const QImage& image, const QString& folder, const QString& name)
{
    QtTestFiles::makeFolders(folder);
    const QString path = folder + "/" + name + ".png";
    QtTestFiles::savePicture(image, path);
    return path;
}

} // namespace WindowTesting

#include "moc_window_testing.cpp"

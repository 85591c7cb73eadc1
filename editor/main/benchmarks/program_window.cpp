/*
 * Runs the real editor window inside a benchmark and drives it from code. The constructor fills
 * `wnd`, `project` and `preview` in that order and returns early when a step fails, which leaves
 * `project` null. The other methods use these pointers unchecked, so callers test isOpen() first.
 * The benchmarks then add effects, open one, size the view and call frame() repeatedly.
 */
#include "program_window.h"

#include "editor_test_steps.h"

#include "common/documents/project.h"
#include "common/shell/testing/main_window_fixture.h"
#include "common/shell/dock_manager.h"
#include "common/shell/main_wnd.h"
#include "preview/testing/test_app.h"
#include "preview/testing/test_effects.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/view/view2_wnd.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"


#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>
#include <QTimer>

namespace fs = boost::filesystem;

namespace EditorBench {

ProgramWindow::ProgramWindow()
{
    PreviewTesting::ensureApp();
    window = std::make_unique<ShellTesting::MainWindowFixture>(EditorTesting::programSetup());
    wnd = &window->mainWnd();
    wnd->show();
    if (!QTest::qWaitForWindowExposed(wnd)) {
        return;
    }
    wnd->openProject(window->createProject("proj"), false);
    ShellTesting::processEvents();
    ShellTesting::waitForListings(*wnd);
    if (wnd->openProjects().empty()) {
        return;
    }
    // The cast yields null for a project of another type, and isOpen() then reports false as after
    // an early return.
    project = qobject_cast<Ple::Project*>(wnd->openProjects().back().project);
    preview = dynamic_cast<Ple::PreviewWnd*>(wnd->previewWnd());
}

ProgramWindow::~ProgramWindow() = default;

Plm::Project& ProgramWindow::model() const
{
    return *project->projectModel();
}

fs::path ProgramWindow::addEffect(const std::string& name, std::vector<std::unique_ptr<Plm::Emitter>> emitters)
{
    const fs::path effect = model().createSystemResource(name, model().rootFolder().path())->path();
    Plm::ProjectResource* resource = model().findHandler(effect)->resource();
    PreviewTesting::setEmitters(resource->asSystemResource()->system(), std::move(emitters));
    resource->notifyChanged(true);
    return effect;
}

void ProgramWindow::open(const fs::path& effect)
{
    project->activateResource(effect);
    ShellTesting::processEvents();
    wnd->dock(Ple::DockId::Preview)->raise();
}

void ProgramWindow::resizeView(const QSize& size)
{
    Ple::Preview::View2Wnd& view = *layout().view();
    // The window grows by what the view lacks: a view of 1200 x 700 asked for 1920 x 1080 adds 720
    // and 380. The docks may share out that growth, so the view is measured again, and after ten
    // passes its size can still differ.
    for (int i = 0; i < 10 && view.size() != size; ++i) {
        wnd->resize(wnd->width() + size.width() - view.width(), wnd->height() + size.height() - view.height());
        QApplication::processEvents();
    }
}

Ple::Preview::Layout2Wnd& ProgramWindow::layout() const
{
    return *preview->layoutWnd()->asLayout2Wnd();
}

bool ProgramWindow::frame(bool finish)
{
    Ple::Preview::View2Wnd& view = *layout().view();
    bool drawn = false;
    // Connected before the tick, so that no swap it causes is missed.
    const QMetaObject::Connection swapped = QObject::connect(&view, &QOpenGLWidget::frameSwapped, &view,
                                                             [&drawn] { drawn = true; });
    // WaitForMoreEvents blocks until an event arrives; the timeout is one, so the loop below ends
    // even when no frame comes.
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(2000);
    // The tick asks the view for an update, as the preview's timer does.
    preview->frameTick();
    while (!drawn && guard.isActive()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // The lambda holds a reference to the local `drawn`, so the connection must not outlive this
    // call.
    QObject::disconnect(swapped);
    if (finish) {
        // The parameter hides the method of the same name, hence `this->`.
        this->finish();
    }
    return drawn;
}

void ProgramWindow::finish()
{
    Ple::Preview::View2Wnd& view = *layout().view();
    // glFinish acts on the current context, which stays current after the return.
    view.makeCurrent();
    view.context()->functions()->glFinish();
}

} // namespace EditorBench

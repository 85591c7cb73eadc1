/*
 * Builds a main window over a real project and writes what it does as words into one log, in
 * order. The constructor wraps the tools' emitter scheme so that refreshes are logged, makes the
 * project, stops its file watch, opens one effect and clears the log last. The effect and the
 * emitter are kept as a path and an id and looked up at each call, because undo puts new objects
 * in their place.
 */
#include "common/block_editors/testing/editor_window.h"

#include "common/block_renderers/testing/renderer_test_app.h"
#include "common/documents/auto_refresh_handler.h"
#include "common/documents/project.h"
#include "common/properties/testing/editor_project.h"
#include "common/shell/i_emitter_scheme_wnd.h"
#include "common/shell/main_wnd.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace fs = boost::filesystem;

namespace BeTest {

namespace {

// The emitter scheme as the main window sees it: each refresh is logged, the fixture's hook runs,
// then the real scheme (when there is one) refreshes. A child of the scheme's widget.
class LoggedScheme : public QObject, public Ple::IEmitterSchemeWnd {
public:
    // Deleted by Qt with the widget it is a child of. It refers to the fixture, so the window has
    // to go before the fixture does.
    LoggedScheme(QWidget* widget, Ple::IEmitterSchemeWnd* inner, EditorWindow& fixture)
        : QObject(widget)
        , widget_(widget)
        , inner_(inner)
        , fixture_(fixture)
    {
    }

    QWidget* widget() override { return widget_; }
    void refresh() override
    {
        fixture_.log.push_back("update");
        if (fixture_.beforeSchemeRefresh) {
            fixture_.beforeSchemeRefresh();
        }
        if (inner_) {
            inner_->refresh();
        }
    }

private:
    QWidget* widget_;
    Ple::IEmitterSchemeWnd* inner_;
    EditorWindow& fixture_;
};

} // namespace

// Handling one event can post another, so a few passes are run; four is a fixed bound, not a wait
// until the queue is empty.
void processEvents()
{
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
    }
}

EditorWindow::EditorWindow(Ple::ToolWindows tools)
{
    BrTest::ensureRendererApp();
    tools.emitterScheme = [this, scheme = std::move(tools.emitterScheme)](Ple::MainWnd& w) -> Ple::IEmitterSchemeWnd* {
        Ple::IEmitterSchemeWnd* inner = scheme ? scheme(w) : nullptr;
        // Without a real scheme a bare widget stands in, so refreshes are logged either way.
        QWidget* widget = inner ? inner->widget() : new QWidget(&w);
        return new LoggedScheme(widget, inner, *this);
    };
    env_ = std::make_unique<PropertiesTesting::EditorProject>(std::move(tools));
    // The project's watch would answer the files written here with an update pass of its own a
    // second later, in the middle of a test that counts them.
    project().projectModel()->settings().setAutoRefresh(false);
    project().autoRefreshHandler()->rebuildWatchList();
    QObject::connect(&mainWnd(), &Ple::MainWnd::currentResourceCommitted, [this] { log.push_back("commit"); });
    effectPath_ = env_->addEffect("fx", 1);
    // The bare emitter is the last one in the effect, after the one with the default blocks.
    emitterId_ = env_->emitterIds(effectPath_).back();
    env_->setCurrentResource(effectPath_);
    env_->onHistoryStep = [this] { log.push_back("step"); };
    processEvents();
    log.clear();
}

EditorWindow::~EditorWindow()
{
    // The hook writes to this object's log, so it is taken off before the project is torn down.
    env_->onHistoryStep = nullptr;
    env_.reset();
}

Ple::MainWnd& EditorWindow::mainWnd() const
{
    return env_->mainWnd();
}

Ple::Project& EditorWindow::project() const
{
    return env_->project();
}

Ple::PropertyBrowser& EditorWindow::browser() const
{
    return env_->browser();
}

std::shared_ptr<Plm::ProjectResourceHandler> EditorWindow::handler() const
{
    return env_->handler(effectPath_);
}

Plm::System& EditorWindow::effect() const
{
    return env_->system(effectPath_);
}

Plm::Emitter& EditorWindow::emitter() const
{
    // The emitter has to be in the effect still; the lookup's result is used without a check.
    return *effect().findEmitter(emitterId_);
}

void EditorWindow::addBlock(std::unique_ptr<Plm::Block> block) const
{
    emitter().addBlock(std::move(block));
}

size_t EditorWindow::count(const std::string& entry) const
{
    return static_cast<size_t>(std::count(log.begin(), log.end(), entry));
}

} // namespace BeTest

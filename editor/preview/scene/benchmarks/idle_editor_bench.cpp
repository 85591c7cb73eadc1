// The idle editor: what the process costs while the user does nothing, in the main window with the
// samples open. For each state, the CPU it takes (of all its threads, from /proc/self/stat) and
// its wakeups (the voluntary and involuntary context switches of all its threads, from
// /proc/self/task/*/status), each a second, and as a ratio to the Fireworks sample playing in view,
// measured in the same run just before: nothing open; Fireworks playing in view; the preview's tab
// behind the Emitter Scheme's (the scheme in front, its blocks at rest); the main window
// minimized; the main window unmapped by the X server, as a window manager does on another
// workspace (neither hidden nor minimized); the Project Settings dialog over it, on the CPU and the
// GPU33 renderer. Runs under Xvfb with QT_QPA_PLATFORM=xcb (Mesa's llvmpipe); the window holds the
// program's docks but the emitter guide.
#include "preview/scene/tree2_wnd.h"

#include "common/documents/project.h"
#include "common/project_dialogs/dialog_project_settings.h"
#include "common/project_window/project_wnd.h"
#include "common/properties/props_wnd.h"
#include "common/resource_window/resource_wnd.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/shell/dock_manager.h"
#include "common/shell/main_wnd.h"
#include "common/shell/testing/main_window_fixture.h"
#include "preview/compile/preview_compile_cache.h"
#include "preview/editors/preview_block_editors.h"
#include "preview/particles/particles.h"
#include "preview/testing/test_app.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "qt_ext/testing/window_mapping.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include "exporters/registry/standard_exporters.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem/operations.hpp>

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace fs = boost::filesystem;
using namespace std::chrono_literals;

namespace {

// Each state is measured this long, once it has settled this long.
constexpr std::chrono::milliseconds Span = 3s;
constexpr std::chrono::milliseconds Settle = 1s;
// An effect opened: the first frames on GPU33 build the effect's programs.
constexpr std::chrono::milliseconds Opening = 6s;
// The scheme floats the blocks of an effect opened the first time into place for many seconds,
// repainting itself meanwhile.
constexpr std::chrono::milliseconds Floating = 120s;

// What the process has used so far.
struct Use {
    double cpuSeconds = 0.0;
    uint64_t switches = 0;
};

// The user and system time of the process, all its threads: fields 14 and 15 of /proc/self/stat,
// counted after the command name's closing parenthesis.
double cpuSeconds()
{
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    uint64_t user = 0;
    uint64_t system = 0;
    // From field 3 (the state) on.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            user = std::stoull(field);
        } else if (i == 15) {
            system = std::stoull(field);
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The context switches of every thread of the process.
uint64_t switches()
{
    uint64_t count = 0;
    boost::system::error_code ec;
    for (fs::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
        std::ifstream status((it->path() / "status").string());
        for (std::string line; std::getline(status, line);) {
            for (const char* name : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
                if (line.rfind(name, 0) == 0) {
                    count += std::stoull(line.substr(std::char_traits<char>::length(name)));
                }
            }
        }
    }
    return count;
}

Use use()
{
    return {cpuSeconds(), switches()};
}

// Runs the event loop for the time.
void runFor(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// What a state costs a second: CPU as a share of one core, and wakeups.
struct Cost {
    double cpu = 0.0;
    double wakeups = 0.0;
};

Cost measure()
{
    runFor(Settle);
    const Use before = use();
    const auto start = std::chrono::steady_clock::now();
    runFor(Span);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Use after = use();
    return {(after.cpuSeconds - before.cpuSeconds) / seconds,
            static_cast<double>(after.switches - before.switches) / seconds};
}

void copyFolder(const fs::path& from, const fs::path& to)
{
    TestFiles::makeFolders(to);
    for (fs::recursive_directory_iterator it(from), end; it != end; ++it) {
        const fs::path target = to / fs::relative(it->path(), from);
        if (fs::is_directory(it->path())) {
            TestFiles::makeFolders(target);
        } else {
            TestFiles::copyFile(it->path(), target);
        }
    }
}

// The main window with the docks of the program (but the emitter guide) and a copy of the samples
// open in it, on a renderer.
class IdleEditor {
public:
    explicit IdleEditor(int renderer)
    {
        PreviewTesting::ensureApp();
        Plm::registerStandardExportFactories();
        ShellTesting::MainWindowSetup setup;
        setup.tools.emitterScheme = [rows = Ple::Preview::blockEditorRows()](Ple::MainWnd& wnd) -> Ple::IEmitterSchemeWnd* {
            return new Ple::EmitterWnd(&wnd, &wnd, rows);
        };
        setup.tools.palette = [](Ple::MainWnd& wnd) -> QWidget* { return new Ple::PaletteWnd(&wnd); };
        setup.tools.preview = [](Ple::MainWnd& wnd) -> Ple::IPreviewWnd* {
            return new Ple::PreviewWnd(&wnd, [](Ple::PreviewWnd* preview) -> Ple::Preview::LayoutWnd* {
                return new Ple::Preview::Layout2Wnd(preview, &Ple::Preview::Tree2Wnd::make);
            });
        };
        setup.tools.resource = [](Ple::MainWnd& wnd) -> Ple::IResourceWnd* {
            return new Ple::ResourceWnd(&wnd, wnd.effectMenu());
        };
        setup.tools.properties = [](Ple::MainWnd& wnd) -> Ple::IPropsWnd* { return new Ple::PropsWnd(&wnd); };
        setup.services.makeProjectWnd = [](Ple::Project& project, QWidget* mainWnd) -> Ple::IProjectWnd* {
            return new Ple::ProjectWnd(mainWnd, &project, project.notifier());
        };
        setup.services.makeCompileCache = [](Ple::Project& project, Ple::ProjectServices::ResourceRebuilt rebuilt) {
            return std::make_unique<Ple::PreviewCompileCache>(project, std::move(rebuilt), project.notifier());
        };
        setup.shownAt = QSize(1280, 800);
        window_ = std::make_unique<ShellTesting::MainWindowFixture>(std::move(setup));
        // Two folders down: the project follows its folder's parent and grandparent on disk, which
        // are the benchmark's own there (a busy temporary folder would wake it).
        const fs::path samples = window_->root / "user" / "projects" / "samples";
        copyFolder(fs::path(CORVANE_SOURCE_DIR) / "samples", samples);
        wnd().openProject(samples / "Samples.cvproj", true);
        ShellTesting::processEvents();
        if (!ShellTesting::waitForListings(wnd()) || wnd().openProjects().empty()) {
            throw std::runtime_error("the samples did not open");
        }
        project_ = qobject_cast<Ple::Project*>(wnd().openProjects().front().project);
        project_->projectModel()->settings().setRendererType(renderer);
        fireworks_ = samples / "particles" / "Fireworks.cved";
        preview_ = dynamic_cast<Ple::PreviewWnd*>(wnd().previewWnd());
    }

    Ple::MainWnd& wnd() const { return window_->mainWnd(); }
    Ple::PreviewWnd& preview() const { return *preview_; }

    // Fireworks opened as the project window opens it, playing in view; what its opening sets
    // going is past.
    void play()
    {
        wnd().dock(Ple::DockId::Preview)->raise();
        if (!preview_->currentPath()) {
            project_->activateResource(fireworks_);
            ShellTesting::processEvents();
            runFor(Opening);
        }
        if (preview_->currentPath() != boost::make_optional(fireworks_) || !preview_->viewInSight()) {
            throw std::runtime_error("Fireworks does not play in view");
        }
    }

    void closeEffect() { wnd().resourceWnd()->closeResource(); }

    // The Emitter Scheme in front of the preview until the blocks of the emitter it shows rest.
    void settleScheme()
    {
        wnd().dock(Ple::DockId::EmitterScheme)->raise();
        auto* scheme = qobject_cast<Ple::EmitterWnd*>(wnd().emitterSchemeWnd()->widget());
        Ple::EditableEmitter* editable = scheme ? scheme->editableEmitter() : nullptr;
        if (!editable || !QTest::qWaitFor([&] { return !editable->isFloating(); }, static_cast<int>(Floating.count()))) {
            throw std::runtime_error("the scheme's blocks do not come to rest");
        }
    }

    Ple::Project& project() const { return *project_; }

private:
    std::unique_ptr<ShellTesting::MainWindowFixture> window_;
    Ple::Project* project_ = nullptr;
    Ple::PreviewWnd* preview_ = nullptr;
    fs::path fireworks_;
};

// One editor at a time: another one's frames would count. The last is left to the end of the
// process, as the application is.
IdleEditor& editor(int renderer)
{
    static IdleEditor* shown = nullptr;
    static int shownRenderer = -1;
    if (!shown || shownRenderer != renderer) {
        delete shown;
        ShellTesting::processEvents();
        shown = new IdleEditor(renderer);
        shownRenderer = renderer;
        // Fireworks played once and its blocks floated into place in the scheme, then closed, on
        // either renderer alike: the states measure an effect whose blocks rest.
        shown->play();
        runFor(Span);
        shown->settleScheme();
        shown->closeEffect();
        ShellTesting::processEvents();
    }
    return *shown;
}

// A state entered and left again.
struct State {
    std::function<void(IdleEditor&)> enter;
    std::function<void(IdleEditor&)> leave;
};

void report(benchmark::State& state, const Cost& cost, const Cost& playing)
{
    state.counters["cpu_pct"] = cost.cpu * 100.0;
    state.counters["wakeups_per_s"] = cost.wakeups;
    state.counters["cpu_ratio"] = playing.cpu > 0.0 ? cost.cpu / playing.cpu : 0.0;
    state.counters["wakeups_ratio"] = playing.wakeups > 0.0 ? cost.wakeups / playing.wakeups : 0.0;
    state.counters["playing_cpu_pct"] = playing.cpu * 100.0;
    state.counters["playing_wakeups_per_s"] = playing.wakeups;
}

// The state's cost against Fireworks playing in view just before, on the renderer.
void run(benchmark::State& state, int renderer, const State& idle)
{
    IdleEditor& e = editor(renderer);
    for (auto _ : state) {
        e.play();
        const Cost playing = measure();
        idle.enter(e);
        const Cost cost = measure();
        idle.leave(e);
        state.SetIterationTime(std::chrono::duration<double>(Span).count());
        report(state, cost, playing);
    }
}

constexpr int Cpu = 0;
constexpr int Gpu33 = Ple::Preview::Particles::Gpu33Kind;

const State PlayingInView{[](IdleEditor&) {}, [](IdleEditor&) {}};
const State NothingOpen{[](IdleEditor& e) { e.closeEffect(); }, [](IdleEditor&) {}};
const State TabBehind{[](IdleEditor& e) { e.wnd().dock(Ple::DockId::EmitterScheme)->raise(); },
                      [](IdleEditor& e) { e.wnd().dock(Ple::DockId::Preview)->raise(); }};
const State Minimized{[](IdleEditor& e) { e.wnd().showMinimized(); }, [](IdleEditor& e) { e.wnd().showNormal(); }};

// Whether the preview comes to the sight given within the hang guard.
void waitForSight(IdleEditor& e, bool inSight)
{
    if (!QTest::qWaitFor([&] { return e.preview().viewInSight() == inSight; }, utils::testing::HangGuardMs)) {
        throw std::runtime_error(inSight ? "the preview does not come back in sight" : "the preview stays in sight");
    }
}

const State Unmapped{[](IdleEditor& e) {
                         if (!QtExtTesting::unmapWindow(e.wnd())) {
                             throw std::runtime_error("no window of the X server to unmap");
                         }
                         waitForSight(e, false);
                     },
                     [](IdleEditor& e) {
                         QtExtTesting::mapWindow(e.wnd());
                         waitForSight(e, true);
                     }};

// The Project Settings dialog, modal over the window, as the project's settings command shows it.
std::unique_ptr<Ple::DialogProjectSettings> settingsDialog;
const State ModalDialog{[](IdleEditor& e) {
                            settingsDialog = std::make_unique<Ple::DialogProjectSettings>(&e.project(), &e.wnd());
                            settingsDialog->setWindowModality(Qt::ApplicationModal);
                            settingsDialog->show();
                        },
                        [](IdleEditor&) {
                            settingsDialog->reject();
                            settingsDialog.reset();
                        }};

void BM_NothingOpen(benchmark::State& state) { run(state, Cpu, NothingOpen); }
void BM_PlayingInView_Cpu(benchmark::State& state) { run(state, Cpu, PlayingInView); }
void BM_PreviewTabBehind_Cpu(benchmark::State& state) { run(state, Cpu, TabBehind); }
void BM_Minimized_Cpu(benchmark::State& state) { run(state, Cpu, Minimized); }
void BM_Unmapped_Cpu(benchmark::State& state) { run(state, Cpu, Unmapped); }
void BM_ModalDialog_Cpu(benchmark::State& state) { run(state, Cpu, ModalDialog); }
void BM_PlayingInView_Gpu33(benchmark::State& state) { run(state, Gpu33, PlayingInView); }
void BM_PreviewTabBehind_Gpu33(benchmark::State& state) { run(state, Gpu33, TabBehind); }
void BM_Minimized_Gpu33(benchmark::State& state) { run(state, Gpu33, Minimized); }
void BM_Unmapped_Gpu33(benchmark::State& state) { run(state, Gpu33, Unmapped); }
void BM_ModalDialog_Gpu33(benchmark::State& state) { run(state, Gpu33, ModalDialog); }

} // namespace

BENCHMARK(BM_NothingOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PlayingInView_Cpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PreviewTabBehind_Cpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Minimized_Cpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Unmapped_Cpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ModalDialog_Cpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PlayingInView_Gpu33)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PreviewTabBehind_Gpu33)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Minimized_Gpu33)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Unmapped_Gpu33)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ModalDialog_Gpu33)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

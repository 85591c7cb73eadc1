// The road of one edit in the running program, for an effect of 5 emitters of 10 blocks each: a
// value set in the properties panel, its commit, the update of every window, the compile cache's
// compile and load, the preview's new render object and the next frame that reaches the window;
// the compile and load alone; the frame alone, and the view's paint alone; and the effect opened by
// a double click in the project window up to the first frame that shows it. Run under Xvfb with
// QT_QPA_PLATFORM=xcb.
//
// Counters are milliseconds per iteration unless named otherwise. Road: commit (the undo step),
// compile_load (the compile cache writing the effect's description and loading it into the
// runtime), windows (the rest of the update pass), to_frame (from the end of the update pass to the
// frame on the window: the preview's new render object, its paint and the window's composition).
// raster_cpu is the CPU time of the program's other threads, Mesa's software rasteriser; the
// benchmark's CPU time is the GUI thread's.
#include "program_window.h"

#include "common/block_editors/block_props_editor.h"
#include "common/documents/project.h"
#include "common/project_window/testing/project_window_testing.h"
#include "common/project_window/tree.h"
#include "common/properties/property_browser.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/emitter.h"
#include "common/shell/dock_manager.h"
#include "common/shell/i_props_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/shell/testing/main_window_fixture.h"
#include "preview/compile/exported_resource.h"
#include "preview/particles/particles.h"
#include "preview/testing/test_effects.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/render_objects.h"
#include "preview/window/view/view2_wnd.h"

#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"

#include "particle_system/mem_managed_registry_shell.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/system.h"

#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtproperty.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSize>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

constexpr int Emitters = 5;
constexpr size_t BlocksPerEmitter = 10;

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Emitters as "New emitter" makes them with the guide's motion set to none (generator, lifetime
// with its random maximum, age and the terminator, the start position, the positioner and quads),
// without the age-over-life expression that no curve uses, and with the fixed start point
// replaced by a random point on a sphere, so that the particles spread as a user spreads them:
// 10 blocks, each in use. The guide, which needs the blocks it made, is left off.
std::vector<std::unique_ptr<Plm::Emitter>> roadEmitters()
{
    std::vector<std::unique_ptr<Plm::Emitter>> emitters;
    for (int i = 0; i < Emitters; ++i) {
        std::unique_ptr<Plm::Emitter> emitter = Plm::createEmitter("Emitter " + std::to_string(i),
                                                                   Plm::RendererType::Cpu);
        emitter->guide()->positionChange()->setType(Plm::Eg::PositionChange::None);
        emitter->setGuide(nullptr);
        std::vector<boost::uuids::uuid> expressions;
        boost::optional<boost::uuids::uuid> startPoint;
        for (const Plm::BlockFunc& block : emitter->funcBlocks()) {
            if (dynamic_cast<const Plm::BlockFuncExpression*>(&block)) {
                expressions.push_back(block.id());
            } else if (dynamic_cast<const Plm::BlockFuncDistrib<glm::vec3>*>(&block)) {
                startPoint = block.id();
            }
        }
        for (const boost::uuids::uuid& id : expressions) {
            emitter->removeBlock(id);
        }
        boost::optional<Plm::ConnectorRef> start;
        for (uint32_t l = 0; startPoint && l < emitter->numLinks(); ++l) {
            if (emitter->linkAt(l).output.blockId == *startPoint) {
                start = emitter->linkAt(l).input;
            }
        }
        if (start) {
            emitter->removeBlock(*startPoint);
            auto sphere = Plm::BlockFuncRandomVec::create(Plm::EnumVectorTypes::Vec3);
            sphere->setRadius(100.0f + 50.0f * static_cast<float>(i));
            const Plm::Block& spread = *sphere;
            emitter->addBlock(std::move(sphere));
            emitter->connectFromBlock(spread, Plm::BlockFuncRandomVec::OutputKey, *start);
        }
        emitters.push_back(std::move(emitter));
    }
    return emitters;
}

// A double click on the effect's row in the project window, then the preview raised in its dock.
void openByDoubleClick(EditorBench::ProgramWindow& program, const fs::path& effect)
{
    ProjectWindowTesting::doubleClick(ProjectWindowTesting::TreeFixture::tree(*program.project), effect);
    ShellTesting::processEvents();
    program.wnd->dock(Ple::DockId::Preview)->raise();
}

// Time spent by the program's other threads (Mesa's rasteriser) and by the GUI thread.
struct CpuClocks {
    CpuClocks()
        : process(cpuMs(CLOCK_PROCESS_CPUTIME_ID))
        , thread(cpuMs(CLOCK_THREAD_CPUTIME_ID))
    {
    }
    double otherThreadsSince(const CpuClocks& start) const
    {
        return (process - start.process) - (thread - start.thread);
    }

    double process;
    double thread;
};

// The program with the effect open, its first emitter in the scheme and the first emitter's quads
// block in the properties panel.
struct RoadScene {
    explicit RoadScene(const QSize& viewSize)
    {
        if (!program.isOpen()) {
            error = "the program's window did not open";
            return;
        }
        wnd = program.wnd;
        Plm::Project& model = program.model();
        PreviewTesting::writeImage(model.settings().texturesDir() / "default.png", Qt::white, 32, 32);
        effect = program.addEffect("road", roadEmitters());
        handler = model.findHandler(effect);
        cache = program.project->compileCache();
        if (!cache) {
            error = "the project has no compile cache";
            return;
        }
        if (!checkEffect()) {
            return;
        }
        wnd->updateAllWindows();
        Ple::Pw::Tree& tree = ProjectWindowTesting::TreeFixture::tree(*program.project);
        ProjectWindowTesting::TreeFixture::build(tree);
        openByDoubleClick(program, effect);
        program.resizeView(viewSize);
        if (!QTest::qWaitFor(
                [this] {
                    program.frame();
                    return particles() > 0 && program.layout().elapsedTime() > 0.5f;
                },
                30000)) {
            error = "the effect's particles never showed";
            return;
        }
        if (!showQuadsEditor()) {
            return;
        }
        QObject::connect(program.project, &Ple::IProject::resourceRebuilt, program.project,
                         [this](const fs::path&) { rebuiltAt = nowMs(); });
        ready = true;
    }

    // The effect is real: each emitter has its blocks, and the description the preview compiles
    // loads into the runtime with every emitter.
    bool checkEffect()
    {
        Plm::System& system = handler->resource()->asSystemResource()->system();
        if (system.emitters().size() != Emitters) {
            error = "the effect lacks emitters";
            return false;
        }
        for (uint32_t i = 0; i < system.emitters().size(); ++i) {
            const Plm::Emitter* emitter = system.findEmitter(system.emitters().at(i));
            if (!emitter || emitter->allBlocks().size() != BlocksPerEmitter) {
                error = "an emitter has " + std::to_string(emitter ? emitter->allBlocks().size() : 0) + " blocks, not "
                        + std::to_string(BlocksPerEmitter);
                return false;
            }
        }
        Ps::MemManagedRegistryShell registry;
        const std::shared_ptr<Ps::MemManagedSystemShell> loaded = PreviewTesting::loadEffect(system, registry);
        if (!loaded || loaded->system()->emitterCount() != Emitters) {
            error = "the runtime does not load every emitter of the effect";
            return false;
        }
        return true;
    }

    // The quads block of the scheme's emitter selected, as a click on it does, and its "Alpha" row.
    bool showQuadsEditor()
    {
        Ple::IEmitterSchemeWnd* schemeWnd = wnd->emitterSchemeWnd();
        auto* scheme = schemeWnd ? qobject_cast<Ple::EmitterWnd*>(schemeWnd->widget()) : nullptr;
        Ple::EditableEmitter* editable = scheme ? scheme->editableEmitter() : nullptr;
        std::shared_ptr<Ple::Emitter> scene = editable ? editable->scene() : nullptr;
        const Plm::Emitter* emitter = scene ? scene->plmEmitter() : nullptr;
        if (!emitter || emitter->constructBlocks().size() == 0) {
            error = "the scheme shows no emitter with a quads block";
            return false;
        }
        editable->clearSelection();
        editable->addToSelection(emitter->constructBlocks().at(0));
        editable->updateCurrentEditor();
        ShellTesting::processEvents();
        Ple::PropertyBrowser* browser = wnd->propsWnd() ? wnd->propsWnd()->propertyBrowser() : nullptr;
        if (!browser || !dynamic_cast<Ple::BlockPropsEditor*>(wnd->currentObjectPropsEditor())) {
            error = "the block's editor is not in the properties panel";
            return false;
        }
        doubles = browser->doubleManager();
        for (QtProperty* row : doubles->properties()) {
            if (row->propertyName() == "Alpha" && row->isEnabled()) {
                alphaRow = row;
            }
        }
        if (!alphaRow) {
            error = "the quads editor has no enabled \"Alpha\" row";
            return false;
        }
        return true;
    }

    // The effect's current render object in the preview.
    const Ple::Preview::Particles* renderable() const
    {
        for (const auto& [id, object] : program.layout().renderObjects()) {
            if (object->asParticles() && object->asParticles()->particles) {
                return object->asParticles()->particles.get();
            }
        }
        return nullptr;
    }

    // The effect as the compile cache loaded it last, and as the preview draws it.
    std::shared_ptr<Ps::MemManagedSystemShell> compiledShell() const
    {
        const std::shared_ptr<const Ple::ExportedResource> compiled = cache->exportedResource(effect);
        return compiled && compiled->content ? compiled->content->systemShell : nullptr;
    }
    std::shared_ptr<Ps::MemManagedSystemShell> renderedShell() const
    {
        const Ple::Preview::Particles* p = renderable();
        return p ? p->renderer()->systemShell() : nullptr;
    }

    double particles() const
    {
        const Ple::Preview::Particles* p = renderable();
        const auto& counts = p ? p->renderer()->particleCounts() : boost::none;
        return counts ? counts->current : 0;
    }

    EditorBench::ProgramWindow program;
    std::shared_ptr<Plm::ProjectResourceHandler> handler;
    Ple::MainWnd* wnd = nullptr;
    fs::path effect;
    Ple::CompileCache* cache = nullptr;
    QtDoublePropertyManager* doubles = nullptr;
    QtProperty* alphaRow = nullptr;
    double rebuiltAt = 0;
    bool ready = false;
    std::string error = "the scene was not made";
};

// The one scene of the process, its view resized to the size.
RoadScene& sceneOf(int width, int height)
{
    static RoadScene* scene = new RoadScene(QSize(width, height));
    if (scene->ready) {
        scene->program.resizeView(QSize(width, height));
        scene->program.frame();
    }
    return *scene;
}

// The scene with its view at the size; null, with the benchmark skipped, when it could not be made.
RoadScene* readyScene(benchmark::State& state, int width, int height)
{
    RoadScene& scene = sceneOf(width, height);
    if (!scene.ready) {
        state.SkipWithError(scene.error.c_str());
        return nullptr;
    }
    return &scene;
}

// The next frame as the program draws it (up to the view's frame on the window), then the wait for
// Mesa to finish. Other threads' CPU time in it is the software rasteriser's.
struct FrameTimes {
    double rasterCpu = 0;
    double rasterWait = 0;
    bool drawn = false;
};

FrameTimes timedFrame(EditorBench::ProgramWindow& program)
{
    FrameTimes t;
    const CpuClocks cpu0;
    t.drawn = program.frame(false);
    const double t1 = nowMs();
    program.finish();
    t.rasterWait = nowMs() - t1;
    t.rasterCpu = CpuClocks().otherThreadsSince(cpu0);
    return t;
}

void setAverages(benchmark::State& state, const std::map<std::string, double>& sums)
{
    for (const auto& [name, sum] : sums) {
        state.counters[name] = benchmark::Counter(sum, benchmark::Counter::kAvgIterations);
    }
}

// Runs the event loop until the condition holds, for at most two seconds; whether it holds.
template <typename Condition>
bool waitUntil(const Condition& condition)
{
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(2000);
    while (!condition() && guard.isActive()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return condition();
}

// Goal: under 16 ms for the whole road, under 1 ms for its compile and load.
void BM_PropertyChangeToNextFrame(benchmark::State& state)
{
    RoadScene* scene = readyScene(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!scene) {
        return;
    }
    RoadScene& s = *scene;
    Ple::Preview::View2Wnd& view = *s.program.layout().view();
    std::map<std::string, double> sums;
    const double alpha = s.doubles->value(s.alphaRow);
    bool changed = false;
    int missed = 0;
    for (auto _ : state) {
        changed = !changed;
        // Held, so that the new compile cannot take its place in memory.
        const std::shared_ptr<Ps::MemManagedSystemShell> before = s.compiledShell();
        s.rebuiltAt = 0;
        double committedAt = 0;
        double drawnAt = 0;
        const QMetaObject::Connection committed = QObject::connect(s.wnd, &Ple::MainWnd::currentResourceCommitted,
                                                                   s.wnd, [&committedAt] { committedAt = nowMs(); });
        // The first frame that reaches the window with the new compile in the preview.
        const QMetaObject::Connection swapped = QObject::connect(
            &view, &QOpenGLWidget::frameSwapped, &view, [&s, &before, &drawnAt] {
                const std::shared_ptr<Ps::MemManagedSystemShell> now = s.compiledShell();
                if (drawnAt == 0 && now && now != before && s.renderedShell() == now) {
                    drawnAt = nowMs();
                }
            });
        const CpuClocks cpu0;
        const double t0 = nowMs();
        // The user's edit in the panel: the sheet writes the model and the editor commits it.
        s.doubles->setValue(s.alphaRow, changed ? alpha * 0.5 : alpha);
        const double t1 = nowMs();
        waitUntil([&drawnAt] { return drawnAt != 0; });
        const CpuClocks cpu1;
        QObject::disconnect(committed);
        QObject::disconnect(swapped);
        missed += drawnAt != 0 && committedAt != 0 && s.rebuiltAt != 0 ? 0 : 1;
        sums["commit"] += committedAt - t0;
        sums["compile_load"] += s.rebuiltAt - committedAt;
        sums["windows"] += t1 - s.rebuiltAt;
        sums["to_frame"] += drawnAt - t1;
        sums["raster_cpu"] += cpu1.otherThreadsSince(cpu0);
    }
    setAverages(state, sums);
    if (missed != 0) {
        state.SkipWithError("an edit did not reach the preview as a new render object drawn by a frame");
    }
}

// The compile cache alone after an edit: the effect's description written and loaded into the
// runtime (the benchmark's time); and apart, the preview's new render object made from it
// (preview_load, microseconds per iteration).
void BM_CompileAndLoadAfterAnEdit(benchmark::State& state)
{
    RoadScene* scene = readyScene(state, 960, 540);
    if (!scene) {
        return;
    }
    RoadScene& s = *scene;
    Plm::ProjectResource* resource = s.handler->resource();
    double previewLoad = 0;
    int missed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resource->notifyChanged(true);
        // Held, so that the new compile cannot take its place in memory.
        const std::shared_ptr<Ps::MemManagedSystemShell> before = s.compiledShell();
        state.ResumeTiming();
        s.cache->refresh();
        state.PauseTiming();
        const double t0 = nowMs();
        s.program.preview->onResourceChanged(s.effect);
        previewLoad += nowMs() - t0;
        const std::shared_ptr<Ps::MemManagedSystemShell> after = s.compiledShell();
        missed += after && after != before && after->system()->emitterCount() == Emitters && s.renderedShell() == after
                      ? 0
                      : 1;
        state.ResumeTiming();
    }
    state.counters["preview_load"] = benchmark::Counter(previewLoad * 1000.0, benchmark::Counter::kAvgIterations);
    // The relays the refreshes queued find the effect as it is.
    waitUntil([&s] { return s.renderedShell() == s.compiledShell(); });
    if (missed != 0) {
        state.SkipWithError("a refresh did not load a new description of every emitter into the preview");
    }
}

// The next frame without an edit. Argument 2: 1 for the frame on the window; 0 for the view's own
// paint without the window's composition (the view drawn into its frame buffer and read back,
// which the program's frame does not do).
void BM_FrameAlone(benchmark::State& state)
{
    RoadScene* scene = readyScene(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!scene) {
        return;
    }
    RoadScene& s = *scene;
    Ple::Preview::View2Wnd& view = *s.program.layout().view();
    const bool onWindow = state.range(2) != 0;
    std::map<std::string, double> sums;
    int missed = 0;
    for (auto _ : state) {
        if (onWindow) {
            const FrameTimes frame = timedFrame(s.program);
            missed += frame.drawn ? 0 : 1;
            sums["raster_cpu"] += frame.rasterCpu;
            sums["raster_wait"] += frame.rasterWait;
        } else {
            const CpuClocks cpu0;
            s.program.preview->frameTick();
            benchmark::DoNotOptimize(view.grabFramebuffer());
            sums["raster_cpu"] += CpuClocks().otherThreadsSince(cpu0);
        }
    }
    setAverages(state, sums);
    state.counters["particles"] = s.particles();
    if (missed != 0) {
        state.SkipWithError("a frame was not drawn");
    }
}

// A double click on the effect in the project window up to the first frame that shows it. Goal:
// under 100 ms.
void BM_OpenEffectToFirstFrame(benchmark::State& state)
{
    RoadScene* scene = readyScene(state, 960, 540);
    if (!scene) {
        return;
    }
    RoadScene& s = *scene;
    Ple::Preview::View2Wnd& view = *s.program.layout().view();
    Ple::Pw::Tree& tree = ProjectWindowTesting::TreeFixture::tree(*s.program.project);
    int missed = 0;
    std::map<std::string, double> sums;
    for (auto _ : state) {
        state.PauseTiming();
        // Held, so that the new compile cannot take its place in memory.
        const std::shared_ptr<Ps::MemManagedSystemShell> before = s.renderedShell();
        s.program.project->closeAllResources();
        ShellTesting::processEvents();
        const bool closed = s.renderable() == nullptr;
        double drawnAt = 0;
        const QMetaObject::Connection swapped = QObject::connect(
            &view, &QOpenGLWidget::frameSwapped, &view, [&s, &before, &drawnAt] {
                const std::shared_ptr<Ps::MemManagedSystemShell> now = s.renderedShell();
                if (drawnAt == 0 && now && now != before) {
                    drawnAt = nowMs();
                }
            });
        const QPoint at = ProjectWindowTesting::centreOf(tree, s.effect);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        ShellTesting::processEvents();
        state.ResumeTiming();
        const CpuClocks cpu0;
        const double t0 = nowMs();
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        const double t1 = nowMs();
        waitUntil([&drawnAt] { return drawnAt != 0; });
        const CpuClocks cpu1;
        QObject::disconnect(swapped);
        // Opening compiled the effect anew and drew it.
        missed += closed && drawnAt != 0 ? 0 : 1;
        sums["double_click"] += t1 - t0;
        sums["to_frame"] += drawnAt - t1;
        sums["raster_cpu"] += cpu1.otherThreadsSince(cpu0);
    }
    setAverages(state, sums);
    if (missed != 0) {
        state.SkipWithError("the effect did not close, or a double click did not draw it compiled anew");
    }
}

} // namespace

BENCHMARK(BM_PropertyChangeToNextFrame)
    ->Args({960, 540})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CompileAndLoadAfterAnEdit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameAlone)
    ->Args({960, 540, 1})
    ->Args({1920, 1080, 1})
    ->Args({960, 540, 0})
    ->Args({1920, 1080, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OpenEffectToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

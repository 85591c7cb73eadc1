// Frames on demand: the preview's tick runs only while an effect is open and its view can be seen,
// a view out of sight steps and draws nothing and its effect goes on where it was once it is back,
// every change shows at once in a frame it asks for, and while the tick runs the pointer's moves
// share its frames.
//
// Subjects and their suites:
//   1. The tick                        PreviewTick
//   2. Out of sight                    PreviewOutOfSight
//   3. Changes                         PreviewChanges

#include "preview/window/editors/base_ed.h"
#include "preview/window/editors/view_ed.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/layout_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/render_objects.h"
#include "preview/window/testing/window_testing.h"
#include "preview/window/view/view2_wnd.h"

#include "common/documents/project.h"
#include "common/properties/testing/editor_project.h"
#include "common/shell/dock_manager.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/double_tool_bar.h"
#include "preview/particles/gpu33_particle_renderer.h"
#include "preview/particles/particles.h"
#include "preview/render/texture.h"
#include "preview/testing/test_app.h"
#include "preview/testing/test_effects.h"
#include "qt_ext/testing/window_mapping.h"
#include "utils/fsm/editor_fsm.h"
#include "utils/qt_ext/offscreen_context.h"
#include "utils/testing/hang_guard.h"

#include "gpu33/v1.0/runtime/renderer/effect_inst.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/project/scene_object.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QColor>
#include <QImage>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QTest>
#include <QWheelEvent>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = boost::filesystem;
using Ple::Preview::Layout2Wnd;

namespace {

enum class Renderer { Cpu, Gpu33 };

const char* nameOf(Renderer renderer)
{
    return renderer == Renderer::Gpu33 ? "GPU33" : "CPU";
}

// Delivers what is posted, a few rounds deep.
void processEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The effect "fx" of red quads open in the preview of a project that compiles its effects, in
// the main window on the screen, on the renderer given; the frames are stepped by the test's
// clock.
class ShownEffect {
public:
    explicit ShownEffect(Renderer renderer = Renderer::Cpu)
    {
        PreviewTesting::writeImage(project.editor().texturesDir() / "white.png", Qt::white);
        effect = project.addEffect("fx");
        PreviewTesting::QuadEmitter quad;
        quad.size = 40.0f;
        quad.colour = {1.0f, 0.0f, 0.0f};
        // A generator both renderers run.
        quad.approxRate = true;
        std::vector<std::unique_ptr<Plm::Emitter>> emitters;
        emitters.push_back(quad.build("red"));
        PreviewTesting::setEmitters(project.editor().system(effect), std::move(emitters));
        project.editor().handler(effect)->resource()->notifyChanged(true);
        if (renderer == Renderer::Gpu33) {
            settings().setRendererType(Ple::Preview::Particles::Gpu33Kind);
        }
        preview().setClock([this] { return now; });
        project.resourceWnd().currentEffect = effect;
        project.open(effect);
        opened = QTest::qWaitFor([this] { return view().isValid(); }, utils::testing::HangGuardMs);
        // Compiled for the renderer of the settings.
        project.editor().project().updateViews();
        preview().onResourceChanged(effect);
    }

    Ple::MainWnd& wnd() const { return project.editor().mainWnd(); }
    Ple::PreviewWnd& preview() const { return project.preview(); }
    Layout2Wnd& layout() const { return project.layout(); }
    Ple::Preview::View2Wnd& view() const { return project.view(); }
    Plm::Preview2::Scene& scene() const { return project.scene(effect); }
    Plm::ProjectSettings& settings() const { return project.editor().project().projectModel()->settings(); }

    // The effect's renderable, null while it has none.
    Ple::Preview::Particles* particles() const
    {
        for (const auto& [id, object] : layout().renderObjects()) {
            Layout2Wnd::Particles* shown = object->asParticles();
            if (shown && scene().findObject(id) && scene().findObject(id)->asCurrentParticles()) {
                return shown->particles.get();
            }
        }
        return nullptr;
    }

    // The time the GPU33 renderer's instance has run; none on the CPU renderer or before its build.
    std::optional<float> gpu33Time() const
    {
        Ple::Preview::Particles* shown = particles();
        auto* renderer = shown ? dynamic_cast<Ple::Preview::GPU33ParticleRenderer*>(shown->renderer()) : nullptr;
        if (!renderer || !renderer->instance()) {
            return std::nullopt;
        }
        return renderer->instance()->systemTime();
    }

    // A frame after 100 ms of the test's clock.
    void step()
    {
        now += std::chrono::milliseconds(100);
        preview().frameTick();
    }

    // Whether the view paints a frame after the count given, within the hang guard.
    bool framePaintedAfter(uint64_t painted) const
    {
        return QTest::qWaitFor([&] { return view().paintCount() > painted; }, utils::testing::HangGuardMs);
    }

    WindowTesting::PreviewProject project{WindowTesting::PreviewProject::Compile::Yes};
    fs::path effect;
    bool opened = false;
    std::chrono::steady_clock::time_point now{};
};

// A way out of sight and back, as a user takes it.
struct OutOfSight {
    const char* what;
    std::function<void(Ple::MainWnd&)> leave;
    std::function<void(Ple::MainWnd&)> comeBack;
};

const std::vector<OutOfSight>& waysOutOfSight()
{
    static const std::vector<OutOfSight> ways = {
        {"the preview's tab behind the scheme's", [](Ple::MainWnd& wnd) { wnd.dock(Ple::DockId::EmitterScheme)->raise(); },
         [](Ple::MainWnd& wnd) { wnd.dock(Ple::DockId::Preview)->raise(); }},
        {"the window minimized", [](Ple::MainWnd& wnd) { wnd.showMinimized(); },
         [](Ple::MainWnd& wnd) { wnd.showNormal(); }},
        // As a window manager does to a window on another workspace: neither hidden nor minimized.
        {"the window unmapped", [](Ple::MainWnd& wnd) { ASSERT_TRUE(QtExtTesting::unmapWindow(wnd)); },
         [](Ple::MainWnd& wnd) { ASSERT_TRUE(QtExtTesting::mapWindow(wnd)); }},
        {"the preview's dock closed", [](Ple::MainWnd& wnd) { wnd.dock(Ple::DockId::Preview)->toggleView(false); },
         [](Ple::MainWnd& wnd) { wnd.dock(Ple::DockId::Preview)->toggleView(true); }},
    };
    return ways;
}

// The pointer moved over the view, as the window system delivers it.
void sendMouseMove(QWidget& view, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
}

bool waitForSight(const Ple::PreviewWnd& preview, bool inSight)
{
    return QTest::qWaitFor([&] { return preview.viewInSight() == inSight; }, utils::testing::HangGuardMs);
}

} // namespace

// ---- The tick ----
// The frame tick runs while an effect is open and its view can be seen, and at no other time.

namespace TheTick {

TEST(PreviewTick, RunsOnlyWhileAnOpenEffectCanBeSeen)
{
    ShownEffect shown;
    ASSERT_TRUE(shown.opened);
    Ple::PreviewWnd& preview = shown.preview();
    EXPECT_FALSE(preview.ticking()) << "the test's clock: the test steps the frames";
    // The preview's own clock, as the program runs it.
    preview.setClock({});
    EXPECT_TRUE(preview.viewInSight());
    EXPECT_TRUE(preview.ticking());
    for (const OutOfSight& way : waysOutOfSight()) {
        SCOPED_TRACE(way.what);
        way.leave(shown.wnd());
        ASSERT_TRUE(waitForSight(preview, false));
        EXPECT_FALSE(preview.ticking());
        way.comeBack(shown.wnd());
        ASSERT_TRUE(waitForSight(preview, true));
        EXPECT_TRUE(preview.ticking());
    }
    preview.clearCurrentResource();
    EXPECT_FALSE(preview.viewInSight());
    EXPECT_FALSE(preview.ticking()) << "nothing open";
    shown.project.open(shown.effect);
    EXPECT_TRUE(preview.ticking());
}

TEST(PreviewTick, StopsWhileThePreviewsOwnWindowIsOutOfSight)
{
    PreviewTesting::ensureApp();
    Ple::PreviewWnd preview(nullptr, [](Ple::PreviewWnd* wnd) { return new WindowTesting::QuietLayout(wnd); });
    preview.setCurrentResource(static_cast<Ple::Project*>(nullptr), fs::path("fx.cvfx"));
    preview.resize(200, 100);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview, utils::testing::HangGuardMs));
    EXPECT_TRUE(preview.ticking());
    const struct {
        const char* what;
        std::function<bool(QWidget&)> leave;
        std::function<bool(QWidget&)> comeBack;
    } ways[] = {
        {"minimized",
         [](QWidget& w) {
             w.showMinimized();
             return true;
         },
         [](QWidget& w) {
             w.showNormal();
             return true;
         }},
        {"unmapped", QtExtTesting::unmapWindow, QtExtTesting::mapWindow},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        ASSERT_TRUE(way.leave(preview));
        ASSERT_TRUE(waitForSight(preview, false));
        EXPECT_FALSE(preview.ticking());
        EXPECT_TRUE(preview.isVisible());
        ASSERT_TRUE(way.comeBack(preview));
        ASSERT_TRUE(waitForSight(preview, true));
        EXPECT_TRUE(preview.ticking());
    }
}

// While the tick runs, a change draws no frame of its own: the pointer's moves over the view,
// which the statistics follow, show in the tick's next frame, and each tick draws its frame.
TEST(PreviewTick, ThePointersMovesShareTheTicksFrames)
{
    ShownEffect shown;
    ASSERT_TRUE(shown.opened);
    // The warm-up and the renderer's build, on the test's clock.
    shown.step();
    shown.step();
    ASSERT_TRUE(shown.scene().showStats());
    // The preview's own clock and tick, as the program runs them.
    shown.preview().setClock({});
    ASSERT_TRUE(shown.preview().ticking());
    processEvents();
    const uint64_t steps = shown.layout().stepCount();
    const uint64_t painted = shown.view().paintCount();
    // After each of ten ticks, a few moves, each delivered with all it asks for.
    constexpr int Ticks = 10;
    constexpr int MovesAfterATick = 3;
    for (int i = 0; i < Ticks; ++i) {
        const uint64_t before = shown.layout().stepCount();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.layout().stepCount() > before; }, utils::testing::HangGuardMs));
        for (int k = 0; k < MovesAfterATick; ++k) {
            sendMouseMove(shown.view(), QPoint(20 + k * 10, 30));
            processEvents();
        }
    }
    processEvents();
    const uint64_t ticks = shown.layout().stepCount() - steps;
    const uint64_t frames = shown.view().paintCount() - painted;
    ASSERT_GE(ticks, static_cast<uint64_t>(Ticks));
    EXPECT_LE(frames, ticks + 1) << "no frame beyond the tick's";
    EXPECT_GE(frames + 1, ticks) << "no tick without its frame";
}

TEST(PreviewTick, NothingOpenRunsNoTimer)
{
    WindowTesting::PreviewProject project;
    project.preview().setClock({});
    EXPECT_FALSE(project.preview().viewInSight());
    EXPECT_FALSE(project.preview().ticking());
}

} // namespace TheTick

// ---- Out of sight ----
// A view out of sight is neither stepped nor drawn, and no OpenGL call is made for it; back in
// sight it is drawn at once and its effect goes on where it was, its first step at most 1 s.

namespace OutOfSightTests {

TEST(PreviewOutOfSight, NothingIsSteppedOrDrawnAndTheEffectGoesOnWhereItWasWhenBack)
{
    for (const Renderer renderer : {Renderer::Cpu, Renderer::Gpu33}) {
        for (const OutOfSight& way : waysOutOfSight()) {
            SCOPED_TRACE(std::string(nameOf(renderer)) + ", " + way.what);
            ShownEffect shown(renderer);
            ASSERT_TRUE(shown.opened);
            // The warm-up, the renderer's build, then a step of 100 ms.
            for (int i = 0; i < 3; ++i) {
                shown.step();
            }
            ASSERT_FALSE(shown.layout().isWaitingForMedia());
            ASSERT_NE(shown.particles(), nullptr);
            const float elapsed = shown.layout().elapsedTime();
            ASSERT_GT(elapsed, 0.0f);
            ASSERT_TRUE(renderer == Renderer::Cpu || shown.gpu33Time()) << "the GPU33 instance runs";
            processEvents();

            way.leave(shown.wnd());
            ASSERT_TRUE(waitForSight(shown.preview(), false));
            processEvents();
            const uint64_t steps = shown.layout().stepCount();
            const uint64_t painted = shown.view().paintCount();
            const std::optional<float> gpu33Time = shown.gpu33Time();
            QtExt::OffscreenContext& offscreen = *shown.preview().offscreenContext();
            ASSERT_TRUE(offscreen.makeCurrent());
            shown.now += std::chrono::seconds(5);
            shown.preview().frameTick();
            EXPECT_EQ(QOpenGLContext::currentContext(), offscreen.context()) << "no context made current";
            shown.preview().requestFrame();
            shown.layout().setViewCenter({5.0f, 0.0f});
            processEvents();
            EXPECT_EQ(shown.layout().stepCount(), steps);
            EXPECT_EQ(shown.layout().elapsedTime(), elapsed);
            EXPECT_EQ(shown.gpu33Time(), gpu33Time);
            EXPECT_EQ(shown.view().paintCount(), painted) << "nothing drawn out of sight";

            way.comeBack(shown.wnd());
            ASSERT_TRUE(waitForSight(shown.preview(), true));
            EXPECT_TRUE(shown.framePaintedAfter(painted)) << "drawn at once, with the view moved meanwhile";
            shown.preview().frameTick();
            EXPECT_EQ(shown.layout().stepCount(), steps + 1);
            EXPECT_FLOAT_EQ(shown.layout().elapsedTime(), elapsed + Ple::PreviewWnd::MaxFrameStep)
                << "on where it was, the time out of sight at most 1 s";
            if (renderer == Renderer::Gpu33) {
                ASSERT_TRUE(shown.gpu33Time());
                EXPECT_NEAR(*shown.gpu33Time(), shown.layout().elapsedTime(), 1e-4f) << "not started again";
            }
        }
    }
}

} // namespace OutOfSightTests

// ---- Changes ----
// With no tick running, each change of the view, its settings, the scene or the effect paints a
// frame at once; with nothing new, nothing is painted.

namespace Changes {

// An editor of the view whose overlay a test marks as changed.
class OverlayEd final : public Ple::Preview::BaseEd {
public:
    explicit OverlayEd(Layout2Wnd* layout)
        : BaseEd(nullptr, layout)
    {
    }
    void paint(QPainter*) override { ++paints; }
    void onAttach() override {}
    void onDetach() override {}
    EditorFsm::BaseFsm* fsm() override { return nullptr; }

    int paints = 0;
};

TEST(PreviewChanges, EachChangeShowsAtOnceInAFrameOfItsOwn)
{
    ShownEffect shown;
    ASSERT_TRUE(shown.opened);
    shown.step();
    shown.step();
    OverlayEd editor(&shown.layout());
    shown.layout().setEditor(&editor);
    const boost::uuids::uuid emitter = shown.project.editor().emitterIds(shown.effect).front();
    // The picture where the preview looks for it.
    const fs::path picture = shown.preview().texture(fs::path("blue.png"))->path();
    PreviewTesting::writeImage(picture, Qt::blue, 16, 16);
    // Loaded now, not at the next check of the pictures, whose frame would fall among the cases.
    shown.preview().recheckTextures();
    const struct {
        const char* what;
        std::function<void(ShownEffect&)> change;
    } cases[] = {
        {"a pan", [](ShownEffect& s) { s.layout().viewEditor()->panBy({10.0f, 0.0f}); }},
        {"a zoom by the wheel",
         [](ShownEffect& s) {
             const QPointF at(20.0, 20.0);
             QWheelEvent wheel(at, s.view().mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                               Qt::NoScrollPhase, false);
             QApplication::sendEvent(&s.view(), &wheel);
         }},
        {"a zoom by the keys",
         [](ShownEffect& s) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Minus, Qt::NoModifier);
             QApplication::sendEvent(&s.view(), &key);
         }},
        {"the grid shown", [](ShownEffect& s) { s.layout().viewEditor()->gridAction()->trigger(); }},
        {"another background", [](ShownEffect& s) { s.layout().viewEditor()->applyBackgroundColor(qRgb(20, 40, 60)); }},
        {"the mouse over the statistics",
         [](ShownEffect& s) {
             ASSERT_TRUE(s.scene().showStats());
             sendMouseMove(s.view(), QPoint(30, 40));
         }},
        {"the statistics hidden", [](ShownEffect& s) { s.layout().statsAction()->trigger(); }},
        {"an editor's overlay", [&editor](ShownEffect&) { editor.setDirty(true); }},
        {"an object of the scene moved",
         [](ShownEffect& s) {
             for (const boost::uuids::uuid& id : s.scene().order().ids()) {
                 s.scene().findObject(id)->setPosition(glm::vec3(15.0f, 5.0f, 0.0f));
             }
             s.wnd().updateAllWindows();
         }},
        {"a picture added to the scene",
         [](ShownEffect& s) {
             s.scene().addObject(std::make_unique<Plm::Preview2::ScenePicture>("blue.png", glm::vec2(20.0f)));
             s.wnd().updateAllWindows();
         }},
        {"a picture changed on disk",
         [&picture](ShownEffect& s) {
             PreviewTesting::writeImage(picture, Qt::green, 32, 32);
             s.preview().recheckTextures();
         }},
        {"an emitter hovered in the list",
         [emitter](ShownEffect& s) { Q_EMIT s.project.resourceWnd().mouseGotInEmitter(emitter); }},
        {"the effect edited",
         [](ShownEffect& s) {
             s.project.editor().emitter(s.effect, 0).setName("edited");
             s.project.editor().handler(s.effect)->resource()->notifyChanged(true);
             s.project.editor().project().updateViews();
             s.preview().onResourceChanged(s.effect);
         }},
        {"the renderer switched",
         [](ShownEffect& s) {
             s.settings().setRendererType(Ple::Preview::Particles::Gpu33Kind);
             s.project.editor().project().updateViews();
             s.preview().onResourceChanged(s.effect);
         }},
        {"the project's camera",
         [](ShownEffect& s) {
             Plm::ProjectSettings settings(s.project.editor().projectDir());
             settings.setProjection(0);
             s.layout().applyProjectSettings(&settings);
         }},
        {"a restart", [](ShownEffect& s) { s.layout().actionRestart(); }},
        {"the view focused", [](ShownEffect& s) { s.view().setFocus(Qt::TabFocusReason); }},
        {"the focus elsewhere", [](ShownEffect& s) { s.layout().toolBars()->setFocus(Qt::TabFocusReason); }},
        {"the window resized", [](ShownEffect& s) { s.wnd().resize(s.wnd().width() - 40, s.wnd().height() - 30); }},
    };
    // The view takes the focus in the active window.
    shown.wnd().activateWindow();
    QApplication::setActiveWindow(&shown.wnd());
    // The project's listing of its folder ends in an update pass of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.project.editor().project().isListingResources(); },
                                utils::testing::HangGuardMs));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing new: nothing is painted.
        processEvents();
        const uint64_t idle = shown.view().paintCount();
        processEvents();
        ASSERT_EQ(shown.view().paintCount(), idle);

        const int overlayPaints = editor.paints;
        c.change(shown);
        // Painted as the posted events are delivered.
        processEvents();
        EXPECT_GT(shown.view().paintCount(), idle);
        if (c.what == std::string("an editor's overlay")) {
            EXPECT_EQ(editor.paints, overlayPaints + 1) << "the overlay repainted for the frame that shows it";
        }
    }
    EXPECT_FALSE(shown.preview().ticking());
    shown.layout().setEditor(nullptr);
}

// Changes made in one pass of the event loop, a tick's among them, are drawn in one frame, and
// only the tick steps the effect.
TEST(PreviewChanges, ChangesMadeTogetherShareOneFrameAndStepNothing)
{
    ShownEffect shown;
    ASSERT_TRUE(shown.opened);
    shown.step();
    shown.step();
    const struct {
        const char* what;
        std::function<void(ShownEffect&)> batch;
        uint64_t steps;
    } batches[] = {
        {"changes of the view",
         [](ShownEffect& s) {
             s.layout().viewEditor()->panBy({10.0f, 0.0f});
             s.layout().setViewScale(2.0f);
             s.layout().viewEditor()->gridAction()->trigger();
             s.layout().viewEditor()->applyBackgroundColor(qRgb(20, 40, 60));
             s.layout().statsAction()->trigger();
             s.preview().requestFrame();
         },
         0},
        {"a tick and a change",
         [](ShownEffect& s) {
             s.step();
             s.layout().setViewCenter({5.0f, 5.0f});
             s.preview().requestFrame();
         },
         1},
    };
    for (const auto& b : batches) {
        SCOPED_TRACE(b.what);
        processEvents();
        const uint64_t idle = shown.view().paintCount();
        const uint64_t steps = shown.layout().stepCount();
        b.batch(shown);
        processEvents();
        EXPECT_EQ(shown.view().paintCount(), idle + 1);
        EXPECT_EQ(shown.layout().stepCount(), steps + b.steps);
    }
}

// The view outlines itself while it has the focus, as the style sheet outlines the other views.
TEST(PreviewChanges, TheViewOutlinesItselfWhileItHasTheFocus)
{
    ShownEffect shown;
    ASSERT_TRUE(shown.opened);
    shown.step();
    shown.wnd().activateWindow();
    QApplication::setActiveWindow(&shown.wnd());
    const QColor outline = QColor::fromRgba(Ple::Preview::View2Wnd::FocusFrameColour);
    for (const bool focused : {true, false}) {
        SCOPED_TRACE(focused ? "focused" : "not focused");
        if (focused) {
            shown.view().setFocus(Qt::TabFocusReason);
        } else {
            shown.layout().toolBars()->setFocus(Qt::TabFocusReason);
        }
        ASSERT_EQ(shown.view().hasFocus(), focused);
        const QImage frame = shown.view().grabFramebuffer();
        const QPoint corners[] = {{0, 0}, {frame.width() - 1, frame.height() / 2}, {frame.width() / 2, frame.height() - 1}};
        for (const QPoint& at : corners) {
            EXPECT_EQ(frame.pixelColor(at) == outline, focused) << at.x() << ", " << at.y();
        }
    }
}

} // namespace Changes

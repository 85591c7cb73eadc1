// The view's OpenGL context and the effects drawn in it: renderables are made and deleted in the
// view's own context whatever context is current, wait for the view's context when it is not
// there yet, and go with the view when it goes first.
#include "preview/window/editors/view_ed.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/render_objects.h"
#include "preview/window/view/view2_wnd.h"

#include "common/documents/project.h"
#include "common/properties/testing/editor_project.h"
#include "common/shell/dock_manager.h"
#include "common/shell/main_wnd.h"
#include "preview/particles/gpu33_particle_renderer.h"
#include "preview/particles/particles.h"
#include "preview/testing/test_effects.h"
#include "utils/qt_ext/offscreen_context.h"
#include "preview/window/testing/window_testing.h"

#include "gpu33/v1.0/runtime/renderer/effect_inst.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/project/scene_object.h"
#include "utils/testing/hang_guard.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

namespace fs = boost::filesystem;
using namespace std::chrono_literals;
using Ple::Preview::Layout2Wnd;

namespace {

// Object names are small numbers in Mesa: the first ones cover every object of these tests.
constexpr GLuint ScannedNames = 512;

QOpenGLFunctions_3_3_Core* gl()
{
    return QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(QOpenGLContext::currentContext());
}

// The vertex arrays of the current context (they belong to one context only).
std::set<GLuint> liveVertexArrays()
{
    std::set<GLuint> names;
    for (GLuint name = 1; name <= ScannedNames; ++name) {
        if (gl()->glIsVertexArray(name)) {
            names.insert(name);
        }
    }
    return names;
}

// The buffers of the current context's share group.
std::set<GLuint> liveBuffers()
{
    std::set<GLuint> names;
    for (GLuint name = 1; name <= ScannedNames; ++name) {
        if (gl()->glIsBuffer(name)) {
            names.insert(name);
        }
    }
    return names;
}

std::set<GLuint> difference(const std::set<GLuint>& a, const std::set<GLuint>& b)
{
    std::set<GLuint> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

// The preview in the main window over a project that compiles its effects: the effect "fx" it
// shows and the effect "other", one of which draws red quads of 40 scene units at the origin.
class EffectOnScreen {
public:
    enum class Quads { InShownEffect, InOtherEffect };

    explicit EffectOnScreen(Quads quads = Quads::InShownEffect)
    {
        PreviewTesting::writeImage(project.editor().texturesDir() / "white.png", Qt::white);
        effect = project.addEffect("fx");
        other = project.addEffect("other");
        PreviewTesting::QuadEmitter red;
        red.size = 40.0f;
        red.colour = {1.0f, 0.0f, 0.0f};
        std::vector<std::unique_ptr<Plm::Emitter>> emitters;
        emitters.push_back(red.build("red"));
        const fs::path& withQuads = quads == Quads::InShownEffect ? effect : other;
        PreviewTesting::setEmitters(project.editor().system(withQuads), std::move(emitters));
        project.editor().handler(withQuads)->resource()->notifyChanged(true);
        // The frame steps are the test's: 100 ms each.
        project.preview().setClock([this] { return now; });
    }

    Layout2Wnd& layout() const { return project.layout(); }
    Ple::Preview::View2Wnd& view() const { return project.view(); }
    Plm::Preview2::Scene& scene() const { return project.scene(effect); }
    QtExt::OffscreenContext& offscreen() const { return *project.preview().offscreenContext(); }

    // The render object of a scene object that shows an effect.
    Layout2Wnd::Particles* particles(const boost::uuids::uuid& id) const
    {
        Layout2Wnd::RenderObject* object = layout().renderObject(id);
        return object ? object->asParticles() : nullptr;
    }

    boost::uuids::uuid currentEffectId() const
    {
        for (const boost::uuids::uuid& id : scene().order().ids()) {
            if (scene().findObject(id)->asCurrentParticles()) {
                return id;
            }
        }
        return {};
    }

    bool waitForTheViewsContext() const
    {
        return QTest::qWaitFor([this] { return view().isValid(); }, utils::testing::HangGuardMs);
    }

    // Two frame steps (the first leaves the warm-up), then the view as drawn.
    QImage frame()
    {
        project.preview().frameTick();
        now += 100ms;
        project.preview().frameTick();
        return view().grabFramebuffer();
    }

    // The colour the view shows at a scene point.
    QColor colourAt(const QImage& image, float x, float y) const
    {
        const QPointF p = layout().viewEditor()->mapFromScene(x, y);
        return image.pixelColor(static_cast<int>(p.x()), static_cast<int>(p.y()));
    }

    // Vertex arrays made in the offscreen context that hold every name up to the given one, so
    // that deleting any of those names there shows.
    std::set<GLuint> fillOffscreenVertexArrays(GLuint upTo)
    {
        offscreen().makeCurrent();
        ownArrays.resize(upTo + 1);
        gl()->glGenVertexArrays(static_cast<GLsizei>(ownArrays.size()), ownArrays.data());
        for (GLuint name : ownArrays) {
            gl()->glBindVertexArray(name);
        }
        gl()->glBindVertexArray(0);
        return liveVertexArrays();
    }

    ~EffectOnScreen()
    {
        if (!ownArrays.empty() && offscreen().makeCurrent()) {
            gl()->glDeleteVertexArrays(static_cast<GLsizei>(ownArrays.size()), ownArrays.data());
            offscreen().context()->doneCurrent();
        }
    }

    WindowTesting::PreviewProject project{WindowTesting::PreviewProject::Compile::Yes};
    fs::path effect;
    fs::path other;
    std::chrono::steady_clock::time_point now{};
    std::vector<GLuint> ownArrays;
};

bool isRed(const QColor& colour)
{
    return colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
}

} // namespace

TEST(ViewContext, AnEffectOpenedWhileThePreviewIsHiddenIsDrawnOnceThePreviewShows)
{
    EffectOnScreen shown;
    Ple::DockWidget* dock = shown.project.editor().mainWnd().dock(Ple::DockId::Preview);
    ASSERT_NE(dock, nullptr);
    dock->toggleView(false);
    shown.project.open(shown.effect);
    ASSERT_FALSE(shown.view().isValid()) << "a hidden view has no context yet";

    dock->toggleView(true);
    ASSERT_TRUE(shown.waitForTheViewsContext());
    const QImage image = shown.frame();
    WindowTesting::saveScreenshot(image, CORVANE_SCREENSHOT_DIR, "effect_opened_while_hidden");
    EXPECT_TRUE(isRed(shown.colourAt(image, 10.0f, 10.0f))) << "drawn without a restart: "
                                                             << shown.colourAt(image, 10.0f, 10.0f).name().toStdString();
}

namespace {

// The shown effect as quads of a generator the GPU33 renderer runs, presimulated for the time at
// 60 steps a second, compiled for the GPU33 renderer and opened; its renderer, null when there is
// none.
Ple::Preview::GPU33ParticleRenderer* showGpu33Quads(EffectOnScreen& shown, float presimTime)
{
    PreviewTesting::QuadEmitter quad;
    quad.approxRate = true;
    std::vector<std::unique_ptr<Plm::Emitter>> emitters;
    emitters.push_back(quad.build("quad"));
    Plm::System& effect = shown.project.editor().system(shown.effect);
    PreviewTesting::setEmitters(effect, std::move(emitters));
    effect.setPresimTimeOverride(presimTime);
    effect.setPresimFpsOverride(60.0f);
    shown.project.editor().handler(shown.effect)->resource()->notifyChanged(true);
    shown.project.editor().project().projectModel()->settings().setRendererType(Ple::Preview::Particles::Gpu33Kind);
    shown.project.open(shown.effect);
    if (!shown.waitForTheViewsContext()) {
        return nullptr;
    }
    // Compiled for the GPU33 renderer.
    shown.project.editor().project().updateViews();
    shown.project.preview().onResourceChanged(shown.effect);
    Layout2Wnd::Particles* current = shown.particles(shown.currentEffectId());
    if (!current || !current->particles) {
        return nullptr;
    }
    return dynamic_cast<Ple::Preview::GPU33ParticleRenderer*>(current->particles->renderer());
}

} // namespace

// The GPU33 renderer builds an effect's programs in the effect's first update: the preview's next
// step starts where the build ended, not where the frame that built began.
TEST(ViewContext, TheStepAfterAGpu33BuildStartsFromItsEnd)
{
    EffectOnScreen shown;
    Ple::Preview::GPU33ParticleRenderer* renderer = showGpu33Quads(shown, 0.0f);
    ASSERT_TRUE(renderer);
    ASSERT_FALSE(renderer->initialised());
    // On this clock the build takes 700 ms.
    shown.project.preview().setClock(
        [&] { return shown.now + (renderer->initialised() ? std::chrono::milliseconds(700) : 0ms); });
    for (int tick = 0; tick < 3; ++tick) {
        shown.project.preview().frameTick();
        shown.now += 100ms;
    }
    ASSERT_TRUE(renderer->instance());
    EXPECT_NEAR(renderer->instance()->systemTime(), shown.layout().elapsedTime(), 1e-5f);
    EXPECT_NEAR(shown.layout().elapsedTime(), 0.2f, 1e-5f) << "two steps of 100 ms, the build in none";
}

// While a GPU33 effect's presimulation runs over the frames, the layout says so.
TEST(ViewContext, TheLayoutSaysSoWhileAGpu33EffectPresimulates)
{
    EffectOnScreen shown;
    Ple::Preview::GPU33ParticleRenderer* renderer = showGpu33Quads(shown, 1.0f);
    ASSERT_TRUE(renderer);
    // A slice of eight steps a frame: 59 steps take eight frames.
    renderer->setPresimulationBudget(std::chrono::nanoseconds(0));
    int frames = 0;
    do {
        shown.project.preview().frameTick();
        shown.now += 100ms;
        ++frames;
    } while (!renderer->instance() && frames < 3);
    ASSERT_TRUE(renderer->instance());
    EXPECT_TRUE(shown.layout().presimulating());
    shown.view().grabFramebuffer();
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(shown.layout().presimulating()) << i;
        shown.project.preview().frameTick();
    }
    EXPECT_FALSE(shown.layout().presimulating());
}

TEST(ViewContext, AnEffectsRenderableIsDeletedInTheViewsContextWhateverContextIsCurrent)
{
    const struct {
        const char* what;
        std::function<void(EffectOnScreen&)> deleteRenderable;
    } cases[] = {
        {"an emitter hovered after the renderer changed",
         [](EffectOnScreen& s) {
             s.project.editor().project().projectModel()->settings().setRendererType(Ple::Preview::Particles::Gpu33Kind);
             Q_EMIT s.project.resourceWnd().mouseGotInEmitter(s.project.editor().emitterIds(s.effect).front());
         }},
        {"the shown effect rebuilt with nothing to run",
         [](EffectOnScreen& s) {
             PreviewTesting::setEmitters(s.project.editor().system(s.effect), {});
             s.project.editor().handler(s.effect)->resource()->notifyChanged(true);
             s.project.editor().project().updateViews();
             s.project.preview().onResourceChanged(s.effect);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EffectOnScreen shown;
        shown.project.resourceWnd().currentEffect = shown.effect;
        shown.project.open(shown.effect);
        ASSERT_TRUE(shown.waitForTheViewsContext());
        ASSERT_TRUE(isRed(shown.colourAt(shown.frame(), 10.0f, 10.0f)));
        Layout2Wnd::Particles* current = shown.particles(shown.currentEffectId());
        ASSERT_TRUE(current && current->particles);

        shown.view().makeCurrent();
        const std::set<GLuint> viewArrays = liveVertexArrays();
        ASSERT_FALSE(viewArrays.empty());
        // A texture upload leaves the offscreen context current.
        const std::set<GLuint> offscreenArrays = shown.fillOffscreenVertexArrays(*viewArrays.rbegin());
        c.deleteRenderable(shown);
        ASSERT_EQ(current->particles, nullptr);

        shown.offscreen().makeCurrent();
        EXPECT_EQ(liveVertexArrays(), offscreenArrays) << "no vertex array of another context is deleted";
        shown.view().makeCurrent();
        const std::set<GLuint> left = liveVertexArrays();
        EXPECT_TRUE(difference(left, viewArrays).empty());
        EXPECT_LT(left.size(), viewArrays.size()) << "the renderable's vertex arrays go with it";
    }
}

TEST(ViewContext, AViewDestroyedFirstTakesTheRenderObjectsWithItsContext)
{
    EffectOnScreen shown(EffectOnScreen::Quads::InOtherEffect);
    shown.project.open(shown.effect);
    ASSERT_TRUE(shown.waitForTheViewsContext());
    // The view's painter pass makes its own buffers on its first frame.
    shown.view().grabFramebuffer();
    shown.offscreen().makeCurrent();
    const std::set<GLuint> buffersBefore = liveBuffers();

    // Another effect and a picture on the scene, drawn once.
    auto otherEffect = std::make_unique<Plm::Preview2::SceneParticles>(shown.other.filename());
    const boost::uuids::uuid otherId = otherEffect->id();
    shown.scene().addObject(std::move(otherEffect));
    PreviewTesting::writeImage(shown.effect.parent_path() / "blue.png", Qt::blue, 16, 16);
    shown.scene().addObject(std::make_unique<Plm::Preview2::ScenePicture>("blue.png", glm::vec2(20.0f)));
    shown.layout().syncScene();
    Layout2Wnd::Particles* otherParticles = shown.particles(otherId);
    ASSERT_TRUE(otherParticles && otherParticles->particles);
    EXPECT_TRUE(isRed(shown.colourAt(shown.frame(), 10.0f, 10.0f)));
    shown.offscreen().makeCurrent();
    const std::set<GLuint> made = difference(liveBuffers(), buffersBefore);
    ASSERT_FALSE(made.empty()) << "the effect's and the picture's buffers";

    shown.view().makeCurrent();
    const std::set<GLuint> viewArrays = liveVertexArrays();
    ASSERT_FALSE(viewArrays.empty());
    const std::set<GLuint> offscreenArrays = shown.fillOffscreenVertexArrays(*viewArrays.rbegin());
    delete &shown.view();
    EXPECT_TRUE(shown.layout().renderObjects().empty());
    EXPECT_TRUE(shown.layout().drawOrder().empty());

    shown.offscreen().makeCurrent();
    EXPECT_EQ(liveVertexArrays(), offscreenArrays) << "no vertex array of another context is deleted";
    EXPECT_TRUE(difference(made, liveBuffers()) == made) << "the render objects' buffers are deleted";
    // The layout goes on without a view until it goes itself.
    shown.layout().restartObjects();
    shown.project.preview().frameTick();
    shown.project.preview().syncScene();
}

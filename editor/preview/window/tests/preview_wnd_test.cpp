// The preview window: the frame clock, the texture cache, the effect it shows.
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/view/view2_wnd.h"

#include "common/documents/project.h"
#include "common/notifications/notification_history.h"
#include "common/notifications/notifier.h"
#include "common/shell/main_wnd.h"
#include "common/properties/testing/editor_project.h"
#include "preview/render/texture.h"
#include "preview/testing/test_app.h"
#include "window_testing.h"

#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"
#include "utils/scope/scope_guard.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

#include <chrono>
#include <string>
#include <vector>

namespace fs = boost::filesystem;
using namespace std::chrono_literals;

namespace {

// Fixture for tests that need a whole editor project. SetUp only adds an effect; it does not open
// it, so each test decides when the window gets a current project, and one test relies on there
// being none.
class PreviewWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        effect = project.addEffect("fx");
    }

    Ple::PreviewWnd& preview() { return project.preview(); }
    Ple::Preview::Layout2Wnd& layout() { return project.layout(); }

    // A small image file in the project folder; its path.
    fs::path writeImage(const fs::path& relative, int size = 4)
    {
        // The argument is joined to the project folder, so callers pass a path relative to it, not
        // to the effect.
        const fs::path path = project.editor().projectDir() / relative;
        fs::create_directories(path.parent_path());
        QImage image(size, size, QImage::Format_ARGB32);
        // A new QImage has uninitialised pixels, so it is filled before it is saved.
        image.fill(Qt::red);
        image.save(QString::fromStdString(path.string()));
        return path;
    }

    WindowTesting::PreviewProject project;
    fs::path effect;
    // Starts at the clock's epoch and moves only when a test adds to it, which makes frame steps
    // exact and independent of the machine's speed.
    std::chrono::steady_clock::time_point now{};
};

// A layout that lists what the preview window tells it of changed resources.
class RecordingLayout final : public Ple::Preview::LayoutWnd {
public:
    using LayoutWnd::LayoutWnd;

    void applyProjectSettings(const Plm::ProjectSettings*) override {}
    void updateOverlays() override {}
    void update(float) override {}
    void requestRedraw() override {}
    void syncScene() override {}
    void onResourceChanged(const fs::path& path) override { calls.push_back("changed " + path.string()); }
    void onCurrentResourceChanged() override { calls.push_back("current changed"); }

    // Both callbacks append to this one list, so a test can check the order between the two kinds
    // of call and not just that each happened.
    std::vector<std::string> calls;
};

} // namespace

TEST(PreviewWndChanges, AChangeOfTheShownEffectReachesTheLayoutAsTheCurrentOneFirst)
{
    // Qt needs an application object before the first widget is built. Tests without the fixture
    // have to ask for it themselves.
    PreviewTesting::ensureApp();
    RecordingLayout* layout = nullptr;
    // The window gets its layout from this factory. The lambda also stores the pointer in the
    // local variable, and the assertion below requires the factory to have run by the time the
    // constructor returns.
    Ple::PreviewWnd preview(nullptr, [&layout](Ple::PreviewWnd* wnd) { return layout = new RecordingLayout(wnd); });
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(preview.layoutWnd(), layout);
    // Each row gives the resource shown beforehand, the path reported as changed, and the exact
    // calls expected in order. Only when both paths are equal does the layout get the extra call
    // for the current resource, and it comes before the general one.
    const struct {
        const char* what;
        boost::optional<fs::path> shown;
        fs::path changed;
        std::vector<std::string> calls;
    } cases[] = {
        {"nothing shown", boost::none, "fx.cvfx", {"changed fx.cvfx"}},
        {"the shown effect", fs::path("fx.cvfx"), "fx.cvfx", {"current changed", "changed fx.cvfx"}},
        {"another effect", fs::path("fx.cvfx"), "other.cvfx", {"changed other.cvfx"}},
    };
    for (const auto& c : cases) {
        if (c.shown) {
            // The project is a typed null pointer: this test needs only the path to be remembered
            // as the current resource.
            preview.setCurrentResource(static_cast<Ple::Project*>(nullptr), *c.shown);
        } else {
            preview.clearCurrentResource();
        }
        // Showing or clearing a resource may itself call the layout, so the list is emptied to
        // leave only what the change below causes.
        layout->calls.clear();
        preview.onResourceChanged(c.changed);
        EXPECT_EQ(layout->calls, c.calls) << c.what;
    }
}

TEST_F(PreviewWndTest, TheFirstStepIsZeroAndNoStepIsLongerThanOneSecond)
{
    project.open(effect);
    // From here on no event is processed: the window's own timer does not tick in between.
    layout().actionRestart();
    // The lambda captures the fixture and reads its time at each call, so every later change of
    // that field is seen by the next tick.
    preview().setClock([this] { return now; });
    // These ten seconds must not show up in the elapsed time: the first tick has no earlier tick
    // to measure from, so its step is zero.
    now += 10s;
    preview().frameTick(); // first tick: dt 0, which ends the warm-up of a scene without media
    EXPECT_FALSE(layout().isWaitingForMedia());
    EXPECT_EQ(layout().elapsedTime(), 0.0f);
    now += 250ms;
    preview().frameTick();
    EXPECT_FLOAT_EQ(layout().elapsedTime(), 0.25f);
    // Five seconds pass but the step is cut to one, so the total goes from 0.25 to 1.25 and not to
    // 5.25.
    now += 5s;
    preview().frameTick();
    EXPECT_FLOAT_EQ(layout().elapsedTime(), 1.25f) << "a pause of seconds steps by one second";
}

TEST_F(PreviewWndTest, OneTexturePerFileWhateverThePathSaysAndOnlyWhileSomebodyHoldsIt)
{
    project.open(effect);
    writeImage("pics/a.png");
    const std::shared_ptr<Ple::Preview::Texture> a = preview().texture(fs::path("pics/a.png"));
    // A different spelling of the same file. Returning the same pointer and leaving the cache at
    // one entry shows that the key is the resolved path, not the text passed in.
    const std::shared_ptr<Ple::Preview::Texture> same = preview().texture(fs::path("other/../pics/a.png"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, same) << "canonical key";
    EXPECT_EQ(preview().textureCacheSize(), 1u);

    // A missing file is cached under its absolute path.
    std::shared_ptr<Ple::Preview::Texture> missing = preview().texture(fs::path("pics/none.png"));
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->path().is_absolute());
    EXPECT_EQ(preview().textureCacheSize(), 2u);

    // With this reference gone only the cache still refers to the missing file's texture. The sync
    // that follows drops such entries, so the count falls from 2 to 1, while the first picture
    // stays because the test still holds it.
    missing.reset();
    preview().syncScene();
    EXPECT_EQ(preview().textureCacheSize(), 1u) << "held by the cache alone: dropped";
    EXPECT_EQ(preview().texture(fs::path("pics/a.png")), a) << "still held: kept";

    // Texture names of compiled effects resolve in the project's textures folder.
    const std::shared_ptr<Ple::Preview::Texture> named = preview().texture("sub/../t.png");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->path(), project.editor().project().projectModel()->settings().texturesDir() / "t.png");
}

TEST_F(PreviewWndTest, APictureTooLargeToShowIsToldOnceAsARenderProblem)
{
    // The image readers' limit, lowered to 1 MB: 1024 x 1024 pixels take 4 MB.
    const int limit = QImageReader::allocationLimit();
    // The limit is one value for the whole process, in megabytes, so it would also affect tests
    // that run later.
    QImageReader::setAllocationLimit(1);
    // Restores the limit on every way out, including the early return of a failed ASSERT.
    const auto restore = utils::onScopeExit([limit] { QImageReader::setAllocationLimit(limit); });
    project.open(effect);
    // Beside the effect, where the picture's path is read from.
    writeImage(effect.parent_path().lexically_relative(project.editor().projectDir()) / "pics/big.png", 1024);
    const auto* notifier = dynamic_cast<Ple::Notifier*>(preview().mainWnd()->notifier());
    ASSERT_NE(notifier, nullptr);
    // Counted first, so that notifications from opening the project do not matter.
    const int before = notifier->history()->count();

    const std::shared_ptr<Ple::Preview::Texture> big = preview().texture(fs::path("pics/big.png"));
    ASSERT_NE(big, nullptr);
    // A picture over the limit still gives a texture object, marked as a placeholder, so the
    // caller does not get null.
    EXPECT_TRUE(big->isPlaceholder());
    EXPECT_EQ(preview().texture(fs::path("pics/big.png")), big);
    // The second lookup above and these two rechecks each meet the same oversized picture again.
    // The history must still have grown by exactly one.
    preview().recheckTextures();
    preview().recheckTextures();
    ASSERT_EQ(notifier->history()->count(), before + 1);
    const Ple::NotificationHistory::Entry& told = notifier->history()->entry(0);
    EXPECT_EQ(told.level, Ple::Notifier::levelOf(Ple::INotifier::Error));
    EXPECT_EQ(told.text, "Texture <b>big.png</b> is not shown: 1024 × 1024 pixels take 4.0 MiB decoded, more than "
                         "the preview's limit of 1.0 MiB.");
}

TEST_F(PreviewWndTest, NoFolderOrProjectNoTexture)
{
    // No effect is opened in this test, and this removes the folder as well, so both lookups have
    // nothing to start from and must return null.
    project.resourceWnd().folder = nullptr;
    EXPECT_EQ(preview().texture(fs::path("a.png")), nullptr);
    EXPECT_EQ(preview().texture("a.png"), nullptr) << "no current project";
}

TEST_F(PreviewWndTest, APathWithoutAHandlerShowsTheLayoutButKeepsItsScene)
{
    project.open(effect);
    Plm::Preview2::Scene* shown = layout().scene();
    ASSERT_NE(shown, nullptr);
    // Nothing creates this file. The path becomes the current one, yet the layout keeps the very
    // same scene object, which the pointer comparison below checks.
    preview().setCurrentResource(&project.editor().project(), project.editor().projectDir() / "nothing.cveffect");
    EXPECT_TRUE(layout().isVisible());
    EXPECT_EQ(layout().scene(), shown);
    EXPECT_EQ(preview().currentPath(), project.editor().projectDir() / "nothing.cveffect");
}

TEST_F(PreviewWndTest, TheRendererContextIsMadeOnceAndShared)
{
    Ple::Preview::RendererContext* first = preview().rendererContextPtr();
    EXPECT_EQ(preview().rendererContext().get(), first);
    // A lower bound, because a copy returned by the accessor can add to the count.
    EXPECT_GE(preview().rendererContext().use_count(), 2) << "the layout holds it too";
}

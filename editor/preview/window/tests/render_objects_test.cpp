// The layout's render objects: made per scene object by its kind, kept while revisions stay,
// overrides over the model's values, media that can never load, the restart.
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/render_objects.h"
#include "preview/window/view/view2_wnd.h"

#include "common/notifications/notification_history.h"
#include "common/notifications/notifier.h"
#include "common/properties/testing/editor_project.h"
#include "common/shell/main_wnd.h"
#include "preview/media/image_sequence_loader.h"
#include "preview/media/video_frame_provider.h"
#include "preview/render/texture_rect.h"
#include "preview/window/testing/window_testing.h"

#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/scene_object.h"
#include "utils/testing/fifo_guard.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

using Ple::Preview::Layout2Wnd;

namespace {

// Fixture whose effect is already open, so the layout has a scene with one render object, the
// edited effect, before a test adds its own. Tests change the model scene and then sync the
// layout, because render objects follow the model only at a sync.
class RenderObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        effect = project.addEffect("fx");
        project.open(effect);
    }

    Layout2Wnd& layout() { return project.layout(); }
    Plm::Preview2::Scene& scene() { return project.scene(effect); }

    // Takes ownership of the object, hands it to the scene and syncs, so its render object exists
    // when the id is returned.
    boost::uuids::uuid add(std::unique_ptr<Plm::Preview2::SceneObject> object)
    {
        // Read before the move, which leaves the pointer null.
        const boost::uuids::uuid id = object->id();
        scene().addObject(std::move(object));
        layout().syncScene();
        return id;
    }

    WindowTesting::PreviewProject project;
    boost::filesystem::path effect;
};

TEST_F(RenderObjectsTest, EachSceneObjectGetsOneOfItsKindAndLosesItWithTheObject)
{
    // The later count rests on this one: 1 + 4 added - 1 removed = 4.
    ASSERT_EQ(layout().renderObjects().size(), 1u) << "the effect being edited";
    const auto picture = add(std::make_unique<Plm::Preview2::ScenePicture>("a.png", glm::vec2(10.0f)));
    const auto video = add(std::make_unique<Plm::Preview2::SceneVideo>("", glm::vec2(10.0f)));
    const auto sequence = add(std::make_unique<Plm::Preview2::SceneSequence>("", glm::vec2(10.0f), 10.0f));
    const auto other = add(std::make_unique<Plm::Preview2::SceneParticles>("other.cvfx"));
    EXPECT_TRUE(layout().renderObject(picture)->asPicture());
    EXPECT_TRUE(layout().renderObject(video)->asVideo());
    EXPECT_TRUE(layout().renderObject(sequence)->asSequence());
    EXPECT_TRUE(layout().renderObject(other)->asParticles());
    // Both sides list ids, so this checks the order of drawing as well as which objects take part.
    EXPECT_EQ(layout().drawOrder(), scene().order().ids());

    // Unchanged objects are kept as they are; a removed one goes.
    Layout2Wnd::RenderObject* kept = layout().renderObject(picture);
    scene().removeObject(video);
    layout().syncScene();
    EXPECT_EQ(layout().renderObject(video), nullptr);
    EXPECT_EQ(layout().renderObject(picture), kept);
    EXPECT_EQ(layout().renderObjects().size(), 4u);
}

TEST_F(RenderObjectsTest, APictureSwitchedToRectOnlyDrawsNothingUntilSwitchedBack)
{
    const auto id = add(std::make_unique<Plm::Preview2::ScenePicture>("a.png", glm::vec2(10.0f)));
    auto* picture = scene().findObject(id)->asPicture();
    // The result is compared as a number: 1 with something to draw, 0 without.
    EXPECT_EQ(layout().renderObject(id)->hasRenderable(), 1u);
    picture->setRectOnly(true);
    layout().syncScene();
    EXPECT_EQ(layout().renderObject(id)->hasRenderable(), 0u);
    picture->setRectOnly(false);
    layout().syncScene();
    // Must stop the test on failure, because the next line takes the renderable at index 0.
    ASSERT_EQ(layout().renderObject(id)->hasRenderable(), 1u);
    // Fetched only now, after switching back, so that no pointer from before the rect-only phase
    // is used. Its size must again be the model's.
    auto* rect = static_cast<Ple::Preview::TextureRect*>(layout().renderObject(id)->renderable(0));
    EXPECT_EQ(rect->size(), glm::vec2(10.0f));
}

TEST_F(RenderObjectsTest, OverridesWinOverTheModelUntilCleared)
{
    const auto id = add(std::make_unique<Plm::Preview2::ScenePicture>("a.png", glm::vec2(10.0f, 20.0f)));
    // Gives the model a position unlike the default, so that the return to it after the override
    // is cleared can be seen.
    scene().findObject(id)->setPosition({1.0f, 2.0f, 0.0f});
    layout().syncScene();
    // The same rect is read through the whole test, so overrides have to update it in place and
    // not replace it.
    auto* rect = static_cast<Ple::Preview::TextureRect*>(layout().renderObject(id)->renderable(0));

    // No sync follows these calls: an override must reach the rect at once, and the layout's own
    // getters must report it too.
    layout().setPositionOverride(id, glm::vec3(5.0f, 6.0f, 0.0f));
    layout().setRotationOverride(id, 90.0f);
    layout().setSizeOverride(id, glm::vec2(30.0f, 40.0f));
    EXPECT_EQ(layout().objectPosition(id), glm::vec3(5.0f, 6.0f, 0.0f));
    EXPECT_EQ(layout().objectRotation(id), 90.0f);
    EXPECT_EQ(layout().objectSize(id), glm::vec2(30.0f, 40.0f));
    EXPECT_EQ(rect->position(), glm::vec3(5.0f, 6.0f, 0.0f));
    EXPECT_EQ(rect->size(), glm::vec2(30.0f, 40.0f));
    // A turn of 90 degrees about z is a quaternion with z = sin 45° and w = cos 45°, both the
    // square root of 0.5, about 0.707.
    const float half = std::sqrt(0.5f);
    EXPECT_NEAR(rect->rotation().z, half, 1e-6f);
    EXPECT_NEAR(rect->rotation().w, half, 1e-6f);
    EXPECT_EQ(rect->rotation().x, 0.0f);

    // An empty optional removes the override, and the model's position (1, 2), size (10, 20) and
    // rotation come back without a sync.
    layout().setPositionOverride(id, boost::none);
    layout().setRotationOverride(id, boost::none);
    layout().setSizeOverride(id, boost::none);
    EXPECT_EQ(rect->position(), glm::vec3(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(rect->size(), glm::vec2(10.0f, 20.0f));
    // A w of 1 is the quaternion of no rotation.
    EXPECT_EQ(rect->rotation().w, 1.0f);
}

TEST_F(RenderObjectsTest, AnotherRateKeepsTheSequencesFramesWithoutListingItsFolderAgain)
{
    const boost::filesystem::path folder = effect.parent_path() / "seq";
    boost::filesystem::create_directories(folder);
    // A failed ASSERT in here returns from the lambda only, and the test itself goes on. The PNG
    // format is named explicitly.
    const auto frame = [&](const char* name) {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(QString::fromStdString((folder / name).string()), "PNG"));
    };
    frame("f1.png");
    frame("f2.png");
    // The folder is given relative to the effect's own folder, where the frames were written.
    const auto id = add(std::make_unique<Plm::Preview2::SceneSequence>("seq", glm::vec2(10.0f), 10.0f));
    Ple::Preview::ImageSequenceLoader* loader = layout().renderObject(id)->asSequence()->loader.get();
    ASSERT_TRUE(loader && loader->isLoaded());
    // Decodes the second frame, index 1, and waits for it, so that the cache holds something that
    // the change of rate could lose.
    loader->ensureLoaded(1);
    loader->waitForDecodes();
    // A new listing would find it.
    frame("f3.png");

    scene().findObject(id)->asSequence()->setFps(25.0f);
    layout().syncScene();
    // Fetched again because the sync may have put another loader in place of the one held before.
    loader = layout().renderObject(id)->asSequence()->loader.get();
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->fps(), 25.0f);
    // Three pictures are on disk by now, but f3.png came after the first listing. A count of 2
    // shows that the earlier list was carried over.
    EXPECT_EQ(loader->frames().size(), 2) << "the folder was listed again";
    const std::vector<int> cached = loader->cachedFrames();
    // Frame 1 must be in the cache exactly once, without a new request for it.
    EXPECT_EQ(std::count(cached.begin(), cached.end(), 1), 1) << "the decoded frames were dropped";
}

TEST_F(RenderObjectsTest, MediaThatCanNeverLoadDoesNotHoldTheClock)
{
    // Three kinds of hopeless media: a video with an empty path, a sequence whose folder is
    // missing, and a video that the provider gives up on.
    add(std::make_unique<Plm::Preview2::SceneVideo>("", glm::vec2(10.0f)));
    add(std::make_unique<Plm::Preview2::SceneSequence>("missing", glm::vec2(10.0f), 10.0f));
    const auto broken = add(std::make_unique<Plm::Preview2::SceneVideo>("not_a_video.webm", glm::vec2(10.0f)));
    auto* provider = layout().renderObject(broken)->asVideo()->provider.get();
    ASSERT_NE(provider, nullptr);
    // Failure is reported later, through the event loop, so the test processes events for up to
    // ten seconds until it arrives.
    ASSERT_TRUE(QTest::qWaitFor([provider] { return provider->hasFailed(); }, 10000));

    layout().restartObjects();
    // The first update after a restart ends the wait for media without moving the clock. The
    // second one counts, so the elapsed time is 0.1 and not 0.2.
    layout().update(0.1f);
    EXPECT_FALSE(layout().isWaitingForMedia());
    layout().update(0.1f);
    EXPECT_FLOAT_EQ(layout().elapsedTime(), 0.1f);
}

// A video that cannot be shown is told as the other render problems are, once, naming its file;
// what is not a regular file never reaches the player.
TEST_F(RenderObjectsTest, AVideoThatCannotBeShownIsToldAsARenderProblem)
{
    // A pipe where a video is expected. Opening one for reading normally blocks until somebody
    // writes, so the guard counts the readers that open it.
    UtilsTesting::FifoGuard fifo(effect.parent_path() / "pipe.webm");
    // The history belongs to the concrete notifier, not to the interface that the main window
    // returns.
    const auto* notifier = dynamic_cast<Ple::Notifier*>(project.preview().mainWnd()->notifier());
    ASSERT_NE(notifier, nullptr);
    const int before = notifier->history()->count();
    const auto piped = add(std::make_unique<Plm::Preview2::SceneVideo>("pipe.webm", glm::vec2(10.0f)));
    const auto missing = add(std::make_unique<Plm::Preview2::SceneVideo>("missing.webm", glm::vec2(10.0f)));
    for (const auto id : {piped, missing}) {
        auto* provider = layout().renderObject(id)->asVideo()->provider.get();
        ASSERT_NE(provider, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([provider] { return provider->hasFailed(); }, 10000));
    }
    // The messages may arrive after the providers have failed, so this waits for at least two of
    // them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->history()->count() >= before + 2; }, 10000));
    // One more round of events gives a surplus message the chance to arrive before the exact count
    // is checked.
    QTest::qWait(0);
    ASSERT_EQ(notifier->history()->count(), before + 2);
    QStringList told;
    for (int i = 0; i < 2; ++i) {
        const Ple::NotificationHistory::Entry& entry = notifier->history()->entry(i);
        EXPECT_EQ(entry.level, Ple::Notifier::levelOf(Ple::INotifier::Error));
        told << entry.text;
    }
    EXPECT_EQ(fifo.readerOpens(), 0) << "the FIFO is never opened";
    // The two failures can arrive in either order, so the texts are sorted before they are
    // compared.
    told.sort();
    EXPECT_EQ(told, QStringList({"Video <b>missing.webm</b> is not shown: No such file or directory.",
                                 "Video <b>pipe.webm</b> is not shown: Not a regular file."}));
}

// A sequence that yields no frame is told as the other render problems are, once, naming its
// folder: one whose path gives no pictures at once, one whose frames cannot be decoded once its
// decodes have ended.
TEST_F(RenderObjectsTest, ASequenceThatYieldsNoFrameIsToldAsARenderProblem)
{
    const boost::filesystem::path folder = effect.parent_path();
    boost::filesystem::create_directories(folder / "empty");
    boost::filesystem::create_directories(folder / "broken");
    {
        // The name makes it a picture for the folder listing, but the content cannot be decoded.
        // The failure therefore shows only after a decode, unlike that of the empty folder.
        QFile broken(QString::fromStdString((folder / "broken" / "f1.png").string()));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
    }
    boost::filesystem::create_directories(folder / "good");
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // A control case: a sequence with a valid frame, which must not cause a message.
    ASSERT_TRUE(image.save(QString::fromStdString((folder / "good" / "f1.png").string()), "PNG"));
    const auto* notifier = dynamic_cast<Ple::Notifier*>(project.preview().mainWnd()->notifier());
    ASSERT_NE(notifier, nullptr);
    const int before = notifier->history()->count();

    add(std::make_unique<Plm::Preview2::SceneSequence>("missing", glm::vec2(10.0f), 10.0f));
    add(std::make_unique<Plm::Preview2::SceneSequence>("empty", glm::vec2(10.0f), 10.0f));
    const auto broken = add(std::make_unique<Plm::Preview2::SceneSequence>("broken", glm::vec2(10.0f), 10.0f));
    const auto good = add(std::make_unique<Plm::Preview2::SceneSequence>("good", glm::vec2(10.0f), 10.0f));
    // The missing and the empty folder are told during the sync inside add. The broken sequence is
    // not, as its decodes have not been seen to end.
    ASSERT_EQ(notifier->history()->count(), before + 2);
    // An update with a zero step lets the layout look at its sequences without moving the clock.
    // Waiting for the decodes in each round means the next update sees their result, and the extra
    // rounds would bring out a repeated message.
    for (int tick = 0; tick < 3; ++tick) {
        layout().update(0.0f);
        for (const auto id : {broken, good}) {
            Ple::Preview::ImageSequenceLoader* loader = layout().renderObject(id)->asSequence()->loader.get();
            // Also holds for the broken sequence: loaded here means that the folder was listed,
            // not that a frame could be decoded.
            ASSERT_TRUE(loader && loader->isLoaded());
            loader->waitForDecodes();
        }
    }
    // Three messages for four sequences: missing, empty and broken once each, even after three
    // ticks.
    ASSERT_EQ(notifier->history()->count(), before + 3) << "told once each; a sequence that plays is not";
    QStringList told;
    for (int i = 0; i < 3; ++i) {
        const Ple::NotificationHistory::Entry& entry = notifier->history()->entry(i);
        EXPECT_EQ(entry.level, Ple::Notifier::levelOf(Ple::INotifier::Error));
        told << entry.text;
    }
    // Sorting puts the texts in the order broken, empty, missing, whichever was told first.
    told.sort();
    ASSERT_EQ(told.size(), 3);
    // Only the start is compared, because the reason after the file name comes from decoding the
    // picture and its wording is not fixed here.
    EXPECT_TRUE(told[0].startsWith("Sequence <b>broken</b> is not shown: f1.png: ")) << told[0].toStdString();
    // The text must be longer than the same sentence with an empty reason, so some reason has to
    // be given.
    EXPECT_GT(told[0].size(), QString("Sequence <b>broken</b> is not shown: f1.png: .").size());
    EXPECT_EQ(told[1], "Sequence <b>empty</b> is not shown: the folder holds no pictures.");
    EXPECT_EQ(told[2], "Sequence <b>missing</b> is not shown: No such file or directory.");
}

TEST_F(RenderObjectsTest, ALoopFlagRestartsTheSceneForAVideoThatLoops)
{
    const auto video = add(std::make_unique<Plm::Preview2::SceneVideo>("clip.webm", glm::vec2(10.0f)));
    const auto sequence = add(std::make_unique<Plm::Preview2::SceneSequence>("seq", glm::vec2(10.0f), 10.0f));
    // No such file: the clock runs without it.
    auto* provider = layout().renderObject(video)->asVideo()->provider.get();
    ASSERT_NE(provider, nullptr);
    // The provider has to have failed first; until then the video could still hold the clock.
    ASSERT_TRUE(QTest::qWaitFor([provider] { return provider->hasFailed(); }, 10000));
    layout().update(0.0f);
    // The first update ends the wait and this one moves the clock off zero, so that a restart can
    // be told from a clock that never ran.
    layout().update(0.5f);
    ASSERT_FALSE(layout().isWaitingForMedia());

    // The flag is cleared on the sequence first, then on the video. Neither may restart the scene.
    scene().findObject(sequence)->asSequence()->setFlag(false);
    layout().syncScene();
    EXPECT_FALSE(layout().isWaitingForMedia()) << "a sequence follows the clock";
    scene().findObject(video)->asVideo()->setFlag(false);
    layout().syncScene();
    EXPECT_FALSE(layout().isWaitingForMedia()) << "a video that stops looping";
    // Only this change, from off to on for a video, restarts the scene: the layout waits for media
    // again and the clock is back at zero until the next update.
    scene().findObject(video)->asVideo()->setFlag(true);
    layout().syncScene();
    EXPECT_TRUE(layout().isWaitingForMedia()) << "a video that loops again starts with the scene";
    EXPECT_EQ(layout().elapsedTime(), 0.0f);
}

} // namespace

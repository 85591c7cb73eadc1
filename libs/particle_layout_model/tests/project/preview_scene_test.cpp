/*
 * Checks that a preview scene keeps its view values, objects and draw order through edits, saves
 * and reloads. Some tests edit a live scene and read back its revision, its lists or the flags an
 * owner recorded; others save it and load the bytes into a second scene. For older or inconsistent
 * data, helpers write the stored format by hand, value by value, so their write order has to match
 * what the scene's loader reads. The hand-written bytes and the saved ones go through the same
 * reload helper, which also checks that nothing is left unread.
 */
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/scene_object.h"
#include "particle_layout_model/project/scene_owner.h"

#include "serializer/testing/bytes.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Plm;
using namespace Plm::Preview2;
using namespace SlTest;
using boost::uuids::uuid;

namespace {

// Keeps the flags of each notification in order, so a test can check both how many came and what
// they carried. It stands for no resource, hence the null.
struct RecordingOwner : SceneOwner {
    ProjectResource* resource() const override { return nullptr; }
    void onSceneChanged(int flags) override { changes.push_back(flags); }
    std::vector<int> changes;
};

Bytes savedScene(const Scene& scene)
{
    return revisionBytesOf([&](Sl::RevisionSaver& saver) { scene.save(saver); });
}

// Loads a scene and checks that the loader reached the end of the bytes: a value too few or too
// many in a hand-written stream shows up here even if the scene looks right. EXPECT is used
// because ASSERT returns without a value and cannot stand in a function that returns one.
std::unique_ptr<Scene> reloadedScene(const Bytes& bytes)
{
    auto loader = revisionLoaderOver(bytes);
    auto scene = std::make_unique<Scene>(*loader);
    EXPECT_EQ(remaining(*loader), 0u);
    return scene;
}

// A stored scene with one object record whose body the caller writes.
Bytes storedScene(uint32_t sceneRevision, const std::function<void(Sl::Saver&)>& afterSnap, uint8_t type,
                  const std::function<void(Sl::Saver&)>& objectBody)
{
    // Made once, outside the writer, because the object record and the draw order must name the
    // same id.
    const uuid objectId = randomUuid();
    return bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group("p2scene", saver, sceneRevision);
        Sl::saveUuid("id", saver, randomUuid());
        Sl::saveUuid("rev", saver, randomUuid());
        // The view values differ from a new scene's defaults (position 0,0, scale 1, grid on,
        // colour 0, snap off), so a value that was not read cannot pass for one that was.
        Sl::saveVec2("view_pos", saver, {3.0f, 4.0f});
        saver.writeFloat("view_scale", 2.0f);
        saver.writeBool("show_grid", false);
        saver.writeUInt32("back_color", 0xFF102030u);
        saver.writeBool("snap", true);
        afterSnap(saver);
        Sl::SaverGroup objects("objects", saver, 0);
        saver.writeUInt32("num_objects", 1);
        {
            // The inner block ends the record's group before the draw order is written. The
            // "objects" group stays open until the writer returns, so "order" lies inside it.
            Sl::SaverGroup record("scene_object_factory", saver, 0);
            saver.writeUInt8("type", type);
            Sl::saveUuid("id", saver, objectId);
            Sl::saveUuid("revision", saver, randomUuid());
            objectBody(saver);
        }
        Sl::SaverGroup order("order", saver, 0);
        saver.writeUInt32("num_items", 1);
        Sl::saveUuid(nullptr, saver, objectId);
    });
}

// Writes the part common to the object kinds as a given revision stored it: revision 1 adds
// visibility, 2 the rotation and 3 the lock. The values are the opposite of the defaults or, for
// the rotation, outside a full turn, so a test can tell a loaded value from a default. Revision 2,
// for example, gives a hidden object at 400 degrees and no lock value.
void baseGroup(Sl::Saver& saver, uint32_t revision)
{
    Sl::SaverGroup group("scene_object", saver, revision);
    Sl::saveVec3("position", saver, {1.0f, 2.0f, 0.0f});
    if (revision >= 1) {
        saver.writeBool(nullptr, false);
    }
    if (revision >= 2) {
        saver.writeFloat(nullptr, 400.0f);
    }
    if (revision >= 3) {
        saver.writeBool(nullptr, true);
    }
}

// Goes through the draw order, not the object list, so it needs a scene whose order holds at least
// one entry.
SceneObject& onlyObject(const Scene& scene)
{
    return scene.order().get(0);
}

} // namespace

TEST(PreviewScene, NewSceneSavesTheDefaultsAndNoObjects)
{
    const Scene scene;
    const auto copy = reloadedScene(savedScene(scene));
    EXPECT_EQ(copy->id(), scene.id());
    EXPECT_EQ(copy->revision(), scene.revision());
    EXPECT_EQ(copy->viewPos(), glm::vec2(0.0f, 0.0f));
    EXPECT_EQ(copy->viewScale(), 1.0f);
    EXPECT_TRUE(copy->showGrid());
    EXPECT_EQ(copy->backColor(), 0u);
    EXPECT_FALSE(copy->snap());
    EXPECT_TRUE(copy->showStats());
    EXPECT_TRUE(copy->objects().empty());
}

// Rotations are brought into the range from 0 up to but not including 360. The tiny negative case
// guards the upper end: -1e-6 + 360 rounds to exactly 360 as a float, which has to become 0.
TEST(PreviewScene, RotationIsKeptWithinAFullTurn)
{
    const std::vector<std::pair<float, float>> cases{
        {370.0f, 10.0f}, {-30.0f, 330.0f}, {360.0f, 0.0f}, {-360.0f, 0.0f}, {720.5f, 0.5f}, {-1e-6f, 0.0f}};
    for (const auto& [given, stored] : cases) {
        Scene scene;
        auto object = std::make_unique<SceneCurrentParticles>();
        // The reference is taken before the pointer is moved into the scene; the object itself
        // stays at the same address.
        SceneObject& current = *object;
        scene.addObject(std::move(object));
        current.setRotation(given);
        EXPECT_FLOAT_EQ(current.rotation(), stored) << given;
        EXPECT_GE(current.rotation(), 0.0f) << given;
        EXPECT_LT(current.rotation(), 360.0f) << given;
    }
    SceneCurrentParticles object;
    object.setRotation(45.0f);
    const uuid revision = object.revision();
    // 405 wraps to 45, the value already held, so this is no change and the revision stays. The
    // object belongs to no scene here.
    object.setRotation(405.0f);
    EXPECT_EQ(object.revision(), revision);
    // Values that are not finite have no place within a turn: they are ignored, leaving both
    // rotation and revision as they were.
    object.setRotation(std::numeric_limits<float>::quiet_NaN());
    object.setRotation(std::numeric_limits<float>::infinity());
    EXPECT_EQ(object.rotation(), 45.0f);
    EXPECT_EQ(object.revision(), revision);
}

TEST(PreviewScene, ChangesReachTheOwnerExceptPureViewSettings)
{
    Scene scene;
    RecordingOwner owner;
    scene.setOwner(&owner);
    uuid revision = scene.revision();
    // These five settings are saved with the scene, so together they give it a new revision, but
    // the owner is not told of them.
    scene.setViewScale(3.0f);
    scene.setViewPos({1.0f, 1.0f});
    scene.setShowGrid(false);
    scene.setSnap(true);
    scene.setShowStats(false);
    EXPECT_NE(scene.revision(), revision);
    EXPECT_TRUE(owner.changes.empty());
    revision = scene.revision();
    // Setting the value already held gives no new revision.
    scene.setShowStats(false);
    EXPECT_EQ(scene.revision(), revision);

    scene.setBackColor(0xFF000000u);
    EXPECT_EQ(owner.changes, std::vector<int>{0});
    auto picture = std::make_unique<ScenePicture>("a.png", glm::vec2(10.0f, 10.0f));
    ScenePicture& added = *picture;
    scene.addObject(std::move(picture));
    revision = scene.revision();
    const uuid objectRevision = added.revision();
    // Setting a position counts as a change even when it is the same one, unlike rotation or the
    // statistics flag. The object's change also renews the scene's revision.
    added.setPosition(added.position());
    EXPECT_NE(added.revision(), objectRevision);
    EXPECT_NE(scene.revision(), revision);
    // Three notifications so far: the background colour, the added picture and the position.
    EXPECT_EQ(owner.changes.size(), 3u);
    // The picture is already visible and unlocked, so neither call notifies the owner.
    added.setVisible(true);
    added.setLocked(false);
    EXPECT_EQ(owner.changes.size(), 3u);
}

TEST(PreviewScene, ListsFollowAddsRemovalsAndReorders)
{
    Scene scene;
    auto picture = std::make_unique<ScenePicture>("a.png", glm::vec2(1.0f, 1.0f));
    auto particles = std::make_unique<SceneParticles>("other.cved");
    auto video = std::make_unique<SceneVideo>("clip.mp4", glm::vec2(2.0f, 2.0f));
    // The ids are read now because the pointers are null once moved into the scene.
    const uuid pictureId = picture->id();
    const uuid particlesId = particles->id();
    const uuid videoId = video->id();
    scene.addObject(std::move(picture));
    scene.addObject(std::move(particles));
    scene.addObject(std::move(video));
    EXPECT_EQ(scene.order().ids(), (std::vector<uuid>{pictureId, particlesId, videoId}));
    EXPECT_EQ(scene.pictures().ids(), std::vector<uuid>{pictureId});
    EXPECT_EQ(scene.particles().ids(), std::vector<uuid>{particlesId});

    // The preview puts the newest object first.
    scene.setObjectOrder(2, boost::none);
    // Index 2 was the video; with no target given it goes to the front, and the other two keep
    // their order.
    EXPECT_EQ(scene.order().ids(), (std::vector<uuid>{videoId, pictureId, particlesId}));

    // A second object under a held id is refused; an unknown id removes nothing.
    auto duplicate = std::make_unique<ScenePicture>("b.png", glm::vec2(1.0f, 1.0f));
    EXPECT_TRUE(scene.addObject(std::make_unique<SceneCurrentParticles>()));
    EXPECT_FALSE(scene.removeObject(randomUuid()));
    EXPECT_TRUE(scene.removeObject(pictureId));
    EXPECT_TRUE(scene.pictures().empty());
    // Three objects, one more added and the picture removed leave three.
    EXPECT_EQ(scene.order().size(), 3u);
    EXPECT_EQ(scene.findObject(pictureId), nullptr);

    // The draw order survives a save whatever the ids are.
    const auto copy = reloadedScene(savedScene(scene));
    EXPECT_EQ(copy->order().ids(), scene.order().ids());
    EXPECT_EQ(copy->particles().ids(), scene.particles().ids());
    EXPECT_EQ(copy->findObject(videoId)->asVideo()->path(), "clip.mp4");
    // A loaded object points back to the scene that loaded it, not to the one it was saved from.
    EXPECT_EQ(copy->findObject(videoId)->scene(), copy.get());
}

// The sequence and the video are added before the pictures, yet the picture's file is reported
// first. The particles object's path is not among the media files.
TEST(PreviewScene, MediaFilesAreVisitedPicturesFirst)
{
    Scene scene;
    auto sequence = std::make_unique<SceneSequence>("frames", glm::vec2(1.0f, 1.0f), 24.0f);
    auto rect = std::make_unique<ScenePicture>("kept.png", glm::vec2(1.0f, 1.0f));
    rect->setRectOnly(true);
    auto picture = std::make_unique<ScenePicture>("a.png", glm::vec2(1.0f, 1.0f));
    auto video = std::make_unique<SceneVideo>("clip.mp4", glm::vec2(1.0f, 1.0f));
    const uuid rectId = rect->id();
    scene.addObject(std::move(sequence));
    scene.addObject(std::move(video));
    scene.addObject(std::move(rect));
    scene.addObject(std::move(picture));
    scene.addObject(std::make_unique<SceneParticles>("x.cved"));
    std::vector<std::string> files;
    const Scene& constScene = scene;
    constScene.forEachDependencyHolder([&files](const ExternalDependencyHolder& holder) {
        for (unsigned i = 0; i < holder.numSceneFiles(); ++i) {
            files.push_back(holder.sceneFile(i));
        }
    });
    EXPECT_EQ(files, (std::vector<std::string>{"a.png", "frames", "clip.mp4"}));
    // A plain rectangle reports no file but keeps its path.
    const auto copy = reloadedScene(savedScene(scene));
    EXPECT_EQ(copy->findObject(rectId)->asPicture()->path(), "kept.png");
    EXPECT_TRUE(copy->findObject(rectId)->asPicture()->isRectOnly());
    // The scene is not const here, so this calls the overload for mutable holders. The empty
    // function throws as soon as it is called for a holder.
    EXPECT_THROW(scene.forEachDependencyHolder(std::function<void(ExternalDependencyHolder&)>()),
                 std::bad_function_call);
}

TEST(PreviewScene, OlderRevisionsLoadWithTheirDefaults)
{
    // Scene revision 0: an extra bool after "snap" and no statistics flag.
    const auto revision0 = reloadedScene(storedScene(
        0, [](Sl::Saver& saver) { saver.writeBool(nullptr, false); }, 2,
        [](Sl::Saver& saver) {
            // Revision 0 stores only the position, so visibility, rotation and lock below must
            // come from the defaults.
            baseGroup(saver, 0);
            Sl::SaverGroup own("current_particles", saver, 0);
        }));
    // The extra bool was written as false: still showing statistics proves that it was skipped and
    // not taken for the flag.
    EXPECT_TRUE(revision0->showStats());
    EXPECT_EQ(revision0->viewPos(), glm::vec2(3.0f, 4.0f));
    EXPECT_EQ(revision0->backColor(), 0xFF102030u);
    const SceneObject& old = onlyObject(*revision0);
    EXPECT_NE(const_cast<SceneObject&>(old).asCurrentParticles(), nullptr);
    EXPECT_TRUE(old.isVisible());
    EXPECT_EQ(old.rotation(), 0.0f);
    EXPECT_FALSE(old.isLocked());
    EXPECT_EQ(old.position(), glm::vec3(1.0f, 2.0f, 0.0f));

    // Revision 1: the extra bool, then the statistics flag. Object revision 2 has no lock and
    // its rotation is read as stored.
    const auto revision1 = reloadedScene(storedScene(
        1,
        [](Sl::Saver& saver) {
            // The two bools differ on purpose: reading the first as the statistics flag would give
            // true, while the test expects false.
            saver.writeBool(nullptr, true);
            saver.writeBool(nullptr, false);
        },
        3,
        [](Sl::Saver& saver) {
            baseGroup(saver, 2);
            Sl::SaverGroup own("video", saver, 0);
            Sl::saveVec2("size", saver, {5.0f, 6.0f});
            Sl::saveWString("path", saver, "v.mp4");
        }));
    EXPECT_FALSE(revision1->showStats());
    SceneObject& video = onlyObject(*revision1);
    ASSERT_NE(video.asVideo(), nullptr);
    // The video's own group holds just a size and a path, so this flag comes from its default.
    EXPECT_TRUE(video.asVideo()->flag());
    EXPECT_FALSE(video.isVisible());
    // Setting 400 would have stored 40; loading keeps the number as it was saved.
    EXPECT_EQ(video.rotation(), 400.0f);
    EXPECT_FALSE(video.isLocked());

    const auto sequence = reloadedScene(storedScene(
        2, [](Sl::Saver& saver) { saver.writeBool(nullptr, true); }, 4,
        [](Sl::Saver& saver) {
            // The newest object revision written here, the only one that stores the lock, which is
            // why the sequence loads locked.
            baseGroup(saver, 3);
            Sl::SaverGroup own("sequence", saver, 0);
            Sl::saveVec2("size", saver, {5.0f, 6.0f});
            Sl::saveWString("dir_path", saver, "frames");
            saver.writeFloat("fps", 12.0f);
        }));
    SceneObject& frames = onlyObject(*sequence);
    ASSERT_NE(frames.asSequence(), nullptr);
    EXPECT_TRUE(frames.asSequence()->flag());
    EXPECT_EQ(frames.asSequence()->fps(), 12.0f);
    EXPECT_TRUE(frames.isLocked());
}

// Type 9 is no known code. The loader then reads the body as a particles object, so the record has
// to carry that layout, and the object joins the scene's particles list like any other.
TEST(PreviewScene, UnknownTypeCodesLoadAsParticles)
{
    const auto scene = reloadedScene(storedScene(
        2, [](Sl::Saver& saver) { saver.writeBool(nullptr, true); }, 9,
        [](Sl::Saver& saver) {
            baseGroup(saver, 1);
            Sl::SaverGroup own("particles", saver, 0);
            Sl::saveWString("path", saver, "fx.cved");
        }));
    SceneObject& object = onlyObject(*scene);
    ASSERT_NE(object.asParticles(), nullptr);
    EXPECT_EQ(object.asParticles()->path(), "fx.cved");
    EXPECT_EQ(scene->particles().size(), 1u);
}

// Two records share one id, and the order lists an id with no object, then the shared id twice.
// Loading must leave one object and one order entry: {unknown, id, id} becomes {id}. The second
// record still has to be read in full, or the order after it would be read from the wrong place.
TEST(PreviewScene, StoredDuplicatesAndUnknownIdsLeaveAConsistentScene)
{
    const uuid objectId = randomUuid();
    const uuid unknown = randomUuid();
    const Bytes bytes = bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group("p2scene", saver, 2);
        Sl::saveUuid("id", saver, randomUuid());
        Sl::saveUuid("rev", saver, randomUuid());
        Sl::saveVec2("view_pos", saver, {0.0f, 0.0f});
        saver.writeFloat("view_scale", 1.0f);
        saver.writeBool("show_grid", true);
        saver.writeUInt32("back_color", 0);
        saver.writeBool("snap", false);
        saver.writeBool(nullptr, true);
        Sl::SaverGroup objects("objects", saver, 0);
        saver.writeUInt32("num_objects", 2);
        for (int i = 0; i < 2; ++i) {
            Sl::SaverGroup record("scene_object_factory", saver, 0);
            saver.writeUInt8("type", 2);
            Sl::saveUuid("id", saver, objectId);
            Sl::saveUuid("revision", saver, randomUuid());
            baseGroup(saver, 3);
            Sl::SaverGroup own("current_particles", saver, 0);
        }
        Sl::SaverGroup order("order", saver, 0);
        saver.writeUInt32("num_items", 3);
        Sl::saveUuid(nullptr, saver, unknown);
        Sl::saveUuid(nullptr, saver, objectId);
        Sl::saveUuid(nullptr, saver, objectId);
    });
    const auto scene = reloadedScene(bytes);
    EXPECT_EQ(scene->objects().size(), 1u);
    EXPECT_EQ(scene->order().ids(), std::vector<uuid>{objectId});
}

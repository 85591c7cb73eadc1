// What a project holds, from its stored parts up: the project settings, the preview scene, the holds
// that keep a resource file loaded, the references between the project's files that edits, saves
// and moves follow, the project's own folder, held while the project is open, the resources and
// folders that follow their files moved outside, and what a watch's notice finds on disk.
//
// Sections and their suites:
//   1. Project settings                        ProjectSettingsFixture, ProjectSettings
//   2. Preview scene                           PreviewScene
//   3. Holds of resource files                 HoldsFixture
//   4. References between the project's files  ReferencesFixture
//   5. The project's folder held                HeldFolder
//   6. Resources moved outside                  MovedOutside
//   7. What the watch hears                     LastSeen

#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/cs_export_settings.h"
#include "particle_layout_model/export/js_export_settings.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/project/held_path.h"
#include "particle_layout_model/project/path_gate.h"
#include "particle_layout_model/project/hold_bit.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_emitter.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/project/scene_object.h"
#include "particle_layout_model/project/scene_owner.h"
#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "particle_layout_model/testing/test_exporters.h"
#include "particle_layout_model/testing/test_kinds.h"
#include "utils/io/file_claim.h"
#include "utils/io/file_io.h"
#include "utils/testing/test_files.h"

#include "serializer/exceptions.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// ---- Project settings ----
// The stored settings: defaults, revisions, the export list and paths against the project's folder.

namespace ProjectSettingsTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

struct ProjectSettingsFixture : testing::Test {
    ProjectSettingsFixture() { registerTestExporters(); }

    ExporterRegistryScope registryScope;

    // A "project_settings" group of the revision: the values every revision holds, then tail.
    static Bytes stored(uint32_t revision, const std::function<void(Sl::Saver&)>& tail)
    {
        return bytesOf([&](Sl::Saver& saver) {
            Sl::SaverGroup group(saver, revision);
            if (revision >= 5) {
                saver.writeBool(nullptr, false);
            }
            saver.writeUInt8(nullptr, 1);
            saver.writeFloat(nullptr, 60.0f);
            saver.writeUInt8(nullptr, 1);
            saver.writeBool(nullptr, false);
            saver.writeBool(nullptr, true);
            Sl::saveWString(nullptr, saver, "res");
            tail(saver);
        });
    }

    static void jsBody(Sl::Saver& saver, const std::string& path)
    {
        Js::V1_0::ExportSettings settings(path);
        settings.setEnabled(true);
        settings.save(saver);
    }

    static void csBody(Sl::Saver& saver, const std::string& path)
    {
        Cs::V1_0::ExportSettingsGeneric settings;
        settings.setExportPath(path);
        settings.setEnabled(true);
        settings.save(saver);
    }

    std::unique_ptr<ProjectSettings> read(const Bytes& bytes)
    {
        Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
        auto settings = std::make_unique<ProjectSettings>("/proj", loader);
        EXPECT_EQ(loader.remaining(), 0u);
        return settings;
    }

    template <typename T>
    static const T& exportSettings(const ProjectSettings& settings, const std::string& id)
    {
        return dynamic_cast<const T&>(*settings.findExportSettings(id));
    }
};

TEST_F(ProjectSettingsFixture, NewSettingsHoldTheDefaultsAndOneEntryPerExporter)
{
    const ProjectSettings settings("/proj");
    EXPECT_TRUE(settings.reservedFlag());
    EXPECT_EQ(settings.projection(), 0);
    EXPECT_EQ(settings.perspAngle(), 45.0f);
    EXPECT_TRUE(settings.flippedY());
    EXPECT_FALSE(settings.flippedZ());
    EXPECT_EQ(settings.resourcesDir(), "/proj/particles");
    EXPECT_EQ(settings.texturesDir(), "/proj/textures");
    EXPECT_TRUE(settings.autoRefresh());
    EXPECT_EQ(settings.exportSettings().size(), 6u);
    EXPECT_EQ(settings.findExportSettings("Js"), nullptr);
    EXPECT_EQ(settings.findExportSettingsOfType<Cs::V1_1::ExportSettings>(),
              settings.findExportSettings("CsGeneric.v1_1"));
    EXPECT_EQ(settings.findExportSettingsOfType<Cs::V1_1::ExportSettingsUnity>(),
              settings.findExportSettings("CsUnity.v1_1"));
}

TEST_F(ProjectSettingsFixture, SaveAndLoadKeepEveryValue)
{
    ProjectSettings settings("/proj");
    settings.setReservedFlag(false);
    settings.setProjection(1);
    settings.setPerspAngle(70.0f);
    settings.setPerspType(1);
    settings.setFlippedY(false);
    settings.setFlippedZ(true);
    settings.setResourcesPath("/elsewhere/fx");
    settings.setTexturesPath("img");
    settings.setRendererType(1);
    settings.setAutoRefresh(false);
    dynamic_cast<Js::V1_0::ExportSettings&>(*settings.findExportSettings("Js.v1_0")).setCapacityScale(30);
    const Bytes bytes = bytesOf([&](Sl::Saver& saver) { settings.save(saver); });
    const auto copy = read(bytes);
    EXPECT_FALSE(copy->reservedFlag());
    EXPECT_EQ(copy->projection(), 1);
    EXPECT_EQ(copy->perspAngle(), 70.0f);
    EXPECT_EQ(copy->perspType(), 1);
    EXPECT_FALSE(copy->flippedY());
    EXPECT_TRUE(copy->flippedZ());
    EXPECT_EQ(copy->resourcesDir(), "/elsewhere/fx");
    EXPECT_EQ(copy->texturesDir(), "/proj/img");
    EXPECT_EQ(copy->rendererType(), 1);
    EXPECT_FALSE(copy->autoRefresh());
    EXPECT_EQ((exportSettings<Js::V1_0::ExportSettings>(*copy, "Js.v1_0").capacityScale()), 30);
    // The ids are stored in byte order: "CsGeneric.v1_0" before "Js.v1_0".
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_LT(text.find("CsGeneric.v1_0"), text.find("Js.v1_0"));
}

TEST_F(ProjectSettingsFixture, OlderRevisionsTakeTheirDefaults)
{
    // Revision 0: one group after the resources path is skipped; every exporter keeps its
    // defaults.
    const auto revision0 = read(stored(0, [](Sl::Saver& saver) {
        {
            Sl::SaverGroup old(saver, 3);
            saver.writeUInt32(nullptr, 99);
        }
        Sl::saveWString(nullptr, saver, "tex");
    }));
    EXPECT_TRUE(revision0->reservedFlag());
    EXPECT_EQ(revision0->projection(), 1);
    EXPECT_EQ(revision0->texturesDir(), "/proj/tex");
    EXPECT_FALSE((exportSettings<Js::V1_0::ExportSettings>(*revision0, "Js.v1_0").isEnabled()));

    // Revision 1: "Js" then "CsGeneric"; no "CsUnity" body.
    const auto revision1 = read(stored(1, [](Sl::Saver& saver) {
        jsBody(saver, "js_out");
        csBody(saver, "cs_out");
        Sl::saveWString(nullptr, saver, "tex");
    }));
    EXPECT_EQ((exportSettings<Js::V1_0::ExportSettings>(*revision1, "Js.v1_0").exportPath()), "js_out");
    EXPECT_EQ((exportSettings<CommonFileExportSettings>(*revision1, "CsGeneric.v1_0").exportPath()), "cs_out");
    EXPECT_EQ((exportSettings<CommonFileExportSettings>(*revision1, "CsUnity.v1_0").exportPath()), "export_unity");

    // Revision 3: three bodies and one more group, skipped.
    const auto revision3 = read(stored(3, [](Sl::Saver& saver) {
        jsBody(saver, "js_out");
        csBody(saver, "cs_out");
        csBody(saver, "unity_out");
        {
            Sl::SaverGroup old(saver, 0);
            saver.writeBool(nullptr, true);
        }
        Sl::saveWString(nullptr, saver, "tex");
    }));
    EXPECT_EQ((exportSettings<CommonFileExportSettings>(*revision3, "CsUnity.v1_0").exportPath()), "unity_out");

    // Revision 4: no reserved flag, renderer type or auto-refresh in the data.
    const auto revision4 = read(stored(4, [](Sl::Saver& saver) {
        Sl::saveWString(nullptr, saver, "tex");
        Sl::SaverGroup list(saver, 4);
        saver.writeUInt32(nullptr, 0);
    }));
    EXPECT_TRUE(revision4->reservedFlag());
    EXPECT_EQ(revision4->rendererType(), 0);
    EXPECT_TRUE(revision4->autoRefresh());
}

TEST_F(ProjectSettingsFixture, ExportListMapsOldIdsAndSkipsUnknownOnesWithOneWarning)
{
    std::ostringstream log;
    const auto previous = spdlog::default_logger();
    auto logger = std::make_shared<spdlog::logger>("test", std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
    spdlog::set_default_logger(logger);
    const auto settings = read(stored(7, [](Sl::Saver& saver) {
        Sl::saveWString(nullptr, saver, "tex");
        saver.writeUInt8(nullptr, 1);
        saver.writeBool(nullptr, false);
        Sl::SaverGroup list(saver, 7);
        saver.writeUInt32(nullptr, 3);
        Sl::saveString(nullptr, saver, "Js");
        jsBody(saver, "js_out");
        Sl::saveString(nullptr, saver, "Lua.v2");
        jsBody(saver, "lost");
        Sl::saveString(nullptr, saver, "CsGeneric");
        csBody(saver, "cs_out");
    }));
    spdlog::set_default_logger(previous);
    EXPECT_EQ((exportSettings<Js::V1_0::ExportSettings>(*settings, "Js.v1_0").exportPath()), "js_out");
    EXPECT_EQ((exportSettings<CommonFileExportSettings>(*settings, "CsGeneric.v1_0").exportPath()), "cs_out");
    EXPECT_EQ(settings->rendererType(), 1);
    EXPECT_FALSE(settings->autoRefresh());
    const std::string text = log.str();
    EXPECT_NE(text.find("Unknown export settings id: Lua.v2"), std::string::npos) << text;
    EXPECT_EQ(text.find("Unknown"), text.rfind("Unknown"));
}

TEST_F(ProjectSettingsFixture, NewerRevisionsAreRefused)
{
    const Bytes bytes = stored(8, [](Sl::Saver&) {});
    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_THROW(ProjectSettings("/proj", loader), Sl::OldLoaderVersionException);
}

TEST_F(ProjectSettingsFixture, PathsResolveAgainstTheProjectFolder)
{
    ProjectSettings settings("/proj");
    settings.setResourcesPath("/abs/fx");
    settings.setProjectDir("/moved");
    EXPECT_EQ(settings.resourcesDir(), "/abs/fx");
    EXPECT_EQ(settings.texturesDir(), "/moved/textures");
}

TEST_F(ProjectSettingsFixture, AssignAndCloneCopyValuesNotTheProjectFolder)
{
    ProjectSettings source("/a");
    source.setTexturesPath("img");
    source.setProjection(1);
    auto& js = dynamic_cast<Js::V1_0::ExportSettings&>(*source.findExportSettings("Js.v1_0"));
    js.setPostExportCmd("cmd");

    ProjectSettings target("/b");
    target.assign(source);
    EXPECT_EQ(target.projectDir(), "/b");
    EXPECT_EQ(target.texturesDir(), "/b/img");
    EXPECT_EQ(target.projection(), 1);
    auto& copied = exportSettings<Js::V1_0::ExportSettings>(target, "Js.v1_0");
    EXPECT_EQ(copied.postExportCmd(), "cmd");
    EXPECT_NE(&copied, &js);

    const auto clone = source.clone();
    EXPECT_EQ(clone->projectDir(), "/a");
    EXPECT_EQ(clone->texturesDir(), "/a/img");
    EXPECT_EQ((exportSettings<Js::V1_0::ExportSettings>(*clone, "Js.v1_0").postExportCmd()), "cmd");
    source.assign(source);
    EXPECT_EQ(source.texturesDir(), "/a/img");
}

TEST(ProjectSettings, WithoutRegisteredExportersThereAreNoExportSettings)
{
    ExporterRegistryScope registryScope;
    EXPECT_TRUE(ProjectSettings("/p").exportSettings().empty());
}

TEST(ProjectSettings, LegacyExportIds)
{
    EXPECT_EQ(mapLegacyExportId("Js"), "Js.v1_0");
    EXPECT_EQ(mapLegacyExportId("CsGeneric"), "CsGeneric.v1_0");
    EXPECT_EQ(mapLegacyExportId("CsUnity"), "CsUnity.v1_0");
    EXPECT_EQ(mapLegacyExportId("CsUnity.v1_1"), "CsUnity.v1_1");
}

} // namespace ProjectSettingsTests

// ---- Preview scene ----
// The scene's objects and view: changes told to the owner, lists, media files and stored revisions.

namespace PreviewSceneTests {

using namespace Plm;
using namespace Plm::Preview2;
using namespace SlTest;
using boost::uuids::uuid;

struct RecordingOwner : SceneOwner {
    ProjectResource* resource() const override { return nullptr; }
    void onSceneChanged(int flags) override { changes.push_back(flags); }
    std::vector<int> changes;
};

Bytes savedScene(const Scene& scene)
{
    return revisionBytesOf([&](Sl::RevisionSaver& saver) { scene.save(saver); });
}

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
    const uuid objectId = randomUuid();
    return bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group("p2scene", saver, sceneRevision);
        Sl::saveUuid("id", saver, randomUuid());
        Sl::saveUuid("rev", saver, randomUuid());
        Sl::saveVec2("view_pos", saver, {3.0f, 4.0f});
        saver.writeFloat("view_scale", 2.0f);
        saver.writeBool("show_grid", false);
        saver.writeUInt32("back_color", 0xFF102030u);
        saver.writeBool("snap", true);
        afterSnap(saver);
        Sl::SaverGroup objects("objects", saver, 0);
        saver.writeUInt32("num_objects", 1);
        {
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

SceneObject& onlyObject(const Scene& scene)
{
    return scene.order().get(0);
}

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

TEST(PreviewScene, RotationIsKeptWithinAFullTurn)
{
    const std::vector<std::pair<float, float>> cases{
        {370.0f, 10.0f}, {-30.0f, 330.0f}, {360.0f, 0.0f}, {-360.0f, 0.0f}, {720.5f, 0.5f}, {-1e-6f, 0.0f}};
    for (const auto& [given, stored] : cases) {
        Scene scene;
        auto object = std::make_unique<SceneCurrentParticles>();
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
    object.setRotation(405.0f);
    EXPECT_EQ(object.revision(), revision);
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
    scene.setViewScale(3.0f);
    scene.setViewPos({1.0f, 1.0f});
    scene.setShowGrid(false);
    scene.setSnap(true);
    scene.setShowStats(false);
    EXPECT_NE(scene.revision(), revision);
    EXPECT_TRUE(owner.changes.empty());
    revision = scene.revision();
    scene.setShowStats(false);
    EXPECT_EQ(scene.revision(), revision);

    scene.setBackColor(0xFF000000u);
    EXPECT_EQ(owner.changes, std::vector<int>{0});
    auto picture = std::make_unique<ScenePicture>("a.png", glm::vec2(10.0f, 10.0f));
    ScenePicture& added = *picture;
    scene.addObject(std::move(picture));
    revision = scene.revision();
    const uuid objectRevision = added.revision();
    added.setPosition(added.position());
    EXPECT_NE(added.revision(), objectRevision);
    EXPECT_NE(scene.revision(), revision);
    EXPECT_EQ(owner.changes.size(), 3u);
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
    EXPECT_EQ(scene.order().ids(), (std::vector<uuid>{videoId, pictureId, particlesId}));

    // A second object under a held id is refused; an unknown id removes nothing.
    auto duplicate = std::make_unique<ScenePicture>("b.png", glm::vec2(1.0f, 1.0f));
    EXPECT_TRUE(scene.addObject(std::make_unique<SceneCurrentParticles>()));
    EXPECT_FALSE(scene.removeObject(randomUuid()));
    EXPECT_TRUE(scene.removeObject(pictureId));
    EXPECT_TRUE(scene.pictures().empty());
    EXPECT_EQ(scene.order().size(), 3u);
    EXPECT_EQ(scene.findObject(pictureId), nullptr);

    // The draw order survives a save whatever the ids are.
    const auto copy = reloadedScene(savedScene(scene));
    EXPECT_EQ(copy->order().ids(), scene.order().ids());
    EXPECT_EQ(copy->particles().ids(), scene.particles().ids());
    EXPECT_EQ(copy->findObject(videoId)->asVideo()->path(), "clip.mp4");
    EXPECT_EQ(copy->findObject(videoId)->scene(), copy.get());
}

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
    EXPECT_THROW(scene.forEachDependencyHolder(std::function<void(ExternalDependencyHolder&)>()),
                 std::bad_function_call);
}

TEST(PreviewScene, OlderRevisionsLoadWithTheirDefaults)
{
    // Scene revision 0: an extra bool after "snap" and no statistics flag.
    const auto revision0 = reloadedScene(storedScene(
        0, [](Sl::Saver& saver) { saver.writeBool(nullptr, false); }, 2,
        [](Sl::Saver& saver) {
            baseGroup(saver, 0);
            Sl::SaverGroup own("current_particles", saver, 0);
        }));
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
    EXPECT_TRUE(video.asVideo()->flag());
    EXPECT_FALSE(video.isVisible());
    EXPECT_EQ(video.rotation(), 400.0f);
    EXPECT_FALSE(video.isLocked());

    const auto sequence = reloadedScene(storedScene(
        2, [](Sl::Saver& saver) { saver.writeBool(nullptr, true); }, 4,
        [](Sl::Saver& saver) {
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

} // namespace PreviewSceneTests

// ---- Holds of resource files ----
// Held paths and hold bits that keep a file loaded for a scope, and what an exception leaves.

namespace HoldsTests {

using namespace Plm;
using PlmTest::TempDir;
namespace fs = boost::filesystem;

// A project with one stand-alone emitter file, not loaded.
struct HoldsFixture : testing::Test {
    HoldsFixture()
        : project(Project::create(dir / "p.cvproj"))
    {
        project->rescan();
        auto emitter = std::make_unique<Emitter>("em");
        emitter->addBlock(BlockGlobTime::create());
        std::unique_ptr<ProjectResource> resource = std::make_unique<ProjectResourceEmitter>(std::move(emitter));
        path = project->rootFolder().addNewResource("em", resource)->path();
        project->rescan();
        project->syncHandlerStates();
    }

    bool loaded() const { return project->findHandler(path)->isLoaded(); }
    uint32_t holdMask() const { return project->findEntry(path)->holdMask; }

    TempDir dir;
    std::unique_ptr<Project> project;
    fs::path path;
};

TEST_F(HoldsFixture, AHeldPathKeepsTheFileLoadedUntilItIsReleased)
{
    ASSERT_FALSE(loaded());
    const uint32_t bit = *project->allocChangeBit();
    {
        HeldPath hold(*project, path, bit);
        EXPECT_TRUE(loaded());
        EXPECT_EQ(holdMask(), bit);
        hold.release();
        EXPECT_EQ(holdMask(), 0u);
        EXPECT_FALSE(loaded());
        // Taken again by another hold: the released guard gives back nothing more.
        project->setPathFlags(path, bit);
    }
    EXPECT_EQ(holdMask(), bit);
}

// Loading and unloading may throw: they run where the caller can show a failure, never in the
// destructor, which runs in scopes that must not throw.
TEST_F(HoldsFixture, TheGuardsDestructorOnlyGivesTheHoldBack)
{
    EXPECT_TRUE(std::is_nothrow_destructible_v<HeldPath>);
    const uint32_t bit = *project->allocChangeBit();
    {
        const HeldPath hold(*project, path, bit);
        EXPECT_TRUE(loaded());
    }
    EXPECT_EQ(holdMask(), 0u);
    EXPECT_TRUE(loaded()) << "unloading waits for the next sync";
    project->syncHandlerStates();
    EXPECT_FALSE(loaded());
}

TEST_F(HoldsFixture, AHoldTheFileHadWithTheBitStaysAfterTheScope)
{
    const uint32_t bit = *project->allocChangeBit();
    project->setPathFlags(path, bit);
    project->syncHandlerStates();
    {
        HeldPath hold(*project, path, bit);
        hold.release();
    }
    EXPECT_EQ(holdMask(), bit);
    EXPECT_TRUE(loaded());
}

TEST_F(HoldsFixture, AnExceptionLeavingTheScopeTakesTheHoldAndTheNextSyncUnloads)
{
    const uint32_t bit = *project->allocChangeBit();
    EXPECT_THROW(
        {
            const HeldPath hold(*project, path, bit);
            throw std::runtime_error("step failed");
        },
        std::runtime_error);
    EXPECT_EQ(holdMask(), 0u);
    EXPECT_TRUE(loaded()); // no sync while the exception passed
    project->syncHandlerStates();
    EXPECT_FALSE(loaded());
}

TEST_F(HoldsFixture, AHoldBitIsFreeAgainAndOnNoFileAfterItsScope)
{
    boost::optional<uint32_t> taken;
    {
        const HoldBit hold(*project);
        ASSERT_TRUE(hold.bit());
        taken = hold.bit();
        project->setPathFlags(path, *hold.bit());
    }
    EXPECT_EQ(holdMask(), 0u);
    EXPECT_EQ(project->allocChangeBit(), taken); // the lowest free bit again
}

TEST_F(HoldsFixture, AHoldBitWhenNoneIsFreeIsNoneAndFreesNothing)
{
    std::vector<uint32_t> bits;
    while (const boost::optional<uint32_t> bit = project->allocChangeBit()) {
        bits.push_back(*bit);
    }
    EXPECT_EQ(bits.size(), 31u);
    project->setPathFlags(path, bits.front());
    {
        const HoldBit hold(*project);
        EXPECT_FALSE(hold.bit());
    }
    EXPECT_EQ(holdMask(), bits.front());
    EXPECT_FALSE(project->allocChangeBit());
}

} // namespace HoldsTests

// ---- References between the project's files ----
// Reflected effects and emitters: edits, saves and moves reach the files that refer to them.

namespace ReferencesTests {

using namespace Plm;
using PlmTest::TempDir;
namespace fs = boost::filesystem;

struct ReferencesFixture : testing::Test {
    ReferencesFixture()
        : project(Project::create(dir / "p.cvproj"))
        , resources(project->settings().resourcesDir())
    {
        project->rescan();
    }

    ProjectFolder& folderAt(const fs::path& path)
    {
        TestFiles::makeFolders(path);
        project->rescan();
        return *project->rootFolder().findFolder(path);
    }

    // A stand-alone emitter resource with one block.
    fs::path addEmitterFile(const fs::path& folder, const std::string& name)
    {
        auto emitter = std::make_unique<Emitter>(name);
        emitter->addBlock(BlockGlobTime::create());
        std::unique_ptr<ProjectResource> resource = std::make_unique<ProjectResourceEmitter>(std::move(emitter));
        const auto handler = folderAt(folder).addNewResource(name, resource);
        EXPECT_TRUE(handler);
        project->rescan();
        return handler->path();
    }

    // An effect with one emitter that reflects the emitter file at the relative path.
    fs::path addReflectingEffect(const fs::path& folder, const std::string& name, const fs::path& emitterFile)
    {
        auto effect = System::create(name);
        auto emitter = std::make_unique<Emitter>("e");
        emitter->setReflectionSource(ReflSource{emitterFile, boost::none});
        effect->addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(emitter)));
        std::unique_ptr<ProjectResource> resource = std::make_unique<ProjectResourceSystem>(std::move(effect));
        const auto handler = folderAt(folder).addNewResource(name, resource);
        EXPECT_TRUE(handler);
        project->rescan();
        return handler->path();
    }

    std::shared_ptr<ProjectResourceHandler> handler(const fs::path& path) { return project->findHandler(path); }

    // The first emitter of the effect file, loading it when needed.
    Emitter& firstEmitter(const fs::path& path)
    {
        handler(path)->ensureLoaded();
        return handler(path)->resource()->asSystemResource()->system().emitters().get(0);
    }

    Emitter& standaloneEmitter(const fs::path& path)
    {
        handler(path)->ensureLoaded();
        return *handler(path)->resource()->asEmitterResource()->emitter();
    }

    // Takes a holder bit and keeps the file loaded with it.
    uint32_t hold(const fs::path& path)
    {
        const uint32_t bit = *project->allocChangeBit();
        project->setPathFlags(path, bit);
        project->syncHandlerStates();
        return bit;
    }

    void release(const fs::path& path, uint32_t bit)
    {
        project->clearPathFlags(path, bit);
        project->syncHandlerStates();
        project->clearChangeFlags(bit);
    }

    // Adds an emitter with a test block to the loaded effect and saves it; the block's saves throw
    // once its failSave is set.
    PlmTest::TestFunc& addSavedTestBlock(const fs::path& path)
    {
        auto owned = std::make_unique<Emitter>("own");
        Emitter& emitter = *owned;
        handler(path)->resource()->asSystemResource()->system().addEmitterResource(
            std::make_unique<SystemResourceEmitter>(std::move(owned)));
        PlmTest::TestFunc& block = PlmTest::add<PlmTest::TestFunc>(emitter);
        EXPECT_TRUE(handler(path)->saveAndRemoveAutosave());
        return block;
    }

    // The bit the next allocation takes: the lowest free one.
    uint32_t nextFreeBit()
    {
        const uint32_t bit = *project->allocChangeBit();
        project->clearChangeFlags(bit);
        return bit;
    }

    // Runs `walk` over the emitter file "em" with a held effect reflecting it whose save throws: the
    // walk throws, and the effect keeps only its own hold and the walk's bit is free again.
    template <class Walk>
    void expectThrowingSaveKeepsNoHold(Walk walk)
    {
        const fs::path em = addEmitterFile(resources, "em");
        const fs::path fx = addReflectingEffect(resources, "fx", "em.cved");
        project->resolveOutdatedReferences();
        project->saveModifiedResources();
        const uint32_t fxBit = hold(fx);
        PlmTest::TestFunc& block = addSavedTestBlock(fx);
        block.failSave = true;
        const uint32_t walkBit = nextFreeBit();

        EXPECT_THROW(walk(em), std::runtime_error);
        EXPECT_EQ(project->findEntry(fx)->holdMask, fxBit);
        EXPECT_EQ(nextFreeBit(), walkBit);
        block.failSave = false;
        release(fx, fxBit);
    }

    TempDir dir;
    std::unique_ptr<Project> project;
    fs::path resources;
};

TEST_F(ReferencesFixture, EditsReachLoadedDependentsAndSavesReachAll)
{
    const fs::path em = addEmitterFile(resources, "em");
    const fs::path fx1 = addReflectingEffect(resources, "fx1", "em.cved");
    const fs::path fx2 = addReflectingEffect(resources, "fx2", "em.cved");
    EXPECT_FALSE(project->resolveOutdatedReferences()); // both effects have never synced
    project->saveModifiedResources();
    project->syncHandlerStates();
    EXPECT_TRUE(project->resolveOutdatedReferences());

    // An edit reaches the loaded effect; the unloaded one waits.
    const uint32_t emBit = hold(em);
    const uint32_t fx1Bit = hold(fx1);
    ASSERT_FALSE(handler(fx2)->isLoaded());
    standaloneEmitter(em).addBlock(BlockGlobTime::create());
    project->updateDependents(em);
    EXPECT_EQ(firstEmitter(fx1).allBlocks().size(), 2u);
    EXPECT_TRUE(handler(fx1)->isModified());
    EXPECT_FALSE(handler(fx2)->isLoaded());

    // Saving the emitter brings both in step; the effect with unsaved changes is not saved.
    ASSERT_TRUE(handler(em)->saveAndRemoveAutosave());
    project->updateAndSaveDependents(em);
    EXPECT_TRUE(handler(fx1)->isModified());
    EXPECT_FALSE(handler(fx2)->isLoaded()); // saved and unloaded again
    release(fx1, fx1Bit);
    release(em, emBit);
    EXPECT_EQ(firstEmitter(fx2).allBlocks().size(), 2u); // from its file

    // With every reference current nothing is synced or saved.
    project->saveModifiedResources();
    project->syncHandlerStates();
    const std::time_t past = fs::last_write_time(fx1) - 3600;
    for (const fs::path& path : {em, fx1, fx2}) {
        TestFiles::setWriteTime(path, past);
    }
    EXPECT_TRUE(project->resolveOutdatedReferences());
    for (const fs::path& path : {em, fx1, fx2}) {
        EXPECT_EQ(fs::last_write_time(path), past) << path;
    }
}

TEST_F(ReferencesFixture, AChangeTravelsDownAChainOfReflectedEffects)
{
    const fs::path em = addEmitterFile(resources, "em");
    const fs::path c = addReflectingEffect(resources, "c", "em.cved");
    project->resolveOutdatedReferences();
    project->saveModifiedResources();
    const uint32_t cBit = hold(c);
    System& effectC = handler(c)->resource()->asSystemResource()->system();
    ProjectResourceSystem* b = project->createReflectedSystem(resources, effectC);
    ASSERT_TRUE(b);
    project->rescan();
    const fs::path bPath = b->handler()->path();
    EXPECT_EQ(bPath.filename(), "c (1).cved");
    ASSERT_EQ(b->system().emitters().size(), 1u);
    const uint32_t bBit = hold(bPath);
    b->handler()->saveAndRemoveAutosave();
    ProjectResourceSystem* a = project->createReflectedSystem(resources, b->system());
    ASSERT_TRUE(a);
    project->rescan();
    const fs::path aPath = a->handler()->path();
    a->handler()->saveAndRemoveAutosave();
    release(bPath, bBit);

    effectC.setFpsOverride(48.0f);
    ASSERT_TRUE(handler(c)->saveAndRemoveAutosave());
    project->updateAndSaveDependents(c);
    release(c, cBit);
    EXPECT_FALSE(handler(bPath)->isLoaded()); // saved and unloaded again
    handler(aPath)->ensureLoaded();
    EXPECT_EQ(handler(aPath)->resource()->asSystemResource()->system().fps(), 48.0f);
    EXPECT_TRUE(project->resolveOutdatedReferences());
}

TEST_F(ReferencesFixture, MovesRewriteOnlyReferencesThatNoLongerResolve)
{
    const fs::path em = addEmitterFile(resources / "lib", "em");
    const fs::path fx = addReflectingEffect(resources / "lib", "fx", "em.cved");
    project->resolveOutdatedReferences();
    project->saveModifiedResources();

    // The folder with both files moves: the reference still resolves.
    const auto moves = project->moveFolder(resources / "lib", resources / "moved");
    ASSERT_TRUE(moves);
    project->rescan();
    project->renameReferences(*moves);
    const fs::path movedFx = resources / "moved" / "fx.cved";
    ASSERT_TRUE(handler(movedFx));
    EXPECT_EQ(handler(movedFx)->referencePath(0), "em.cved");
    EXPECT_TRUE(project->resolveOutdatedReferences());

    // Only the emitter file moves: the effect's reference is rewritten and the effect saved.
    const fs::path movedEm = resources / "moved" / "sub" / "em.cved";
    TestFiles::makeFolders(movedEm.parent_path());
    ASSERT_TRUE(project->moveFile(resources / "moved" / "em.cved", movedEm));
    project->rescan();
    project->renameReferences({{resources / "moved" / "em.cved", movedEm}});
    EXPECT_EQ(handler(movedFx)->referencePath(0), fs::path("sub/em.cved"));
    EXPECT_FALSE(handler(movedFx)->isLoaded()); // saved, then unloaded
    ASSERT_TRUE(firstEmitter(movedFx).reflectionSource());
    EXPECT_EQ(firstEmitter(movedFx).reflectionSource()->path, fs::path("sub/em.cved"));

    // The moved effect's own reference to a file that stayed is rewritten too.
    const fs::path fxMovedAlone = resources / "fx.cved";
    handler(movedFx)->unload();
    ASSERT_TRUE(project->moveFile(movedFx, fxMovedAlone));
    project->rescan();
    project->renameReferences({{movedFx, fxMovedAlone}});
    EXPECT_EQ(handler(fxMovedAlone)->referencePath(0), fs::path("moved/sub/em.cved"));
    EXPECT_TRUE(project->resolveOutdatedReferences());
}

TEST_F(ReferencesFixture, WalksOverCyclesOfReferencesEnd)
{
    const fs::path first = addEmitterFile(resources, "first");
    const fs::path second = addEmitterFile(resources, "second");
    const uint32_t firstBit = hold(first);
    const uint32_t secondBit = hold(second);
    standaloneEmitter(first).setReflectionSource(ReflSource{fs::path("second.cved"), boost::none});
    standaloneEmitter(second).setReflectionSource(ReflSource{fs::path("first.cved"), boost::none});
    project->saveModifiedResources();

    int calls = 0;
    project->forEachDependent(
        first, [&calls](ProjectResource&) { ++calls; }, true);
    EXPECT_EQ(calls, 2); // second, then first through second
    project->updateDependents(first);
    project->updateAndSaveDependents(first);
    release(first, firstBit);
    release(second, secondBit);
    project->resolveOutdatedReferences(); // ends, whatever the cycle leaves outdated
}

TEST_F(ReferencesFixture, OnlyLoadedSourcesCountAsSynced)
{
    const fs::path em = addEmitterFile(resources, "em");
    const fs::path fx = addReflectingEffect(resources, "fx", "em.cved");
    ResourceMap sources;
    project->collectReferencedHandlers(*handler(fx), sources);
    ASSERT_EQ(sources.size(), 1u);
    handler(em)->unload();
    handler(fx)->ensureLoaded();
    handler(fx)->syncReflections(sources);
    EXPECT_TRUE(handler(fx)->hasOutdatedReferences(sources)); // the emitter was not there to take
    EXPECT_EQ(firstEmitter(fx).allBlocks().size(), 0u);
    handler(em)->ensureLoaded();
    handler(fx)->syncReflections(sources);
    EXPECT_FALSE(handler(fx)->hasOutdatedReferences(sources));
    EXPECT_EQ(firstEmitter(fx).allBlocks().size(), 1u);
}

TEST_F(ReferencesFixture, SeparatingAFileEndsItsEffectReflection)
{
    const fs::path em = addEmitterFile(resources, "em");
    const fs::path c = addReflectingEffect(resources, "c", "em.cved");
    const uint32_t cBit = hold(c);
    System& effectC = handler(c)->resource()->asSystemResource()->system();
    ProjectResourceSystem* b = project->createReflectedSystem(resources, effectC);
    ASSERT_TRUE(b);
    project->rescan();
    const fs::path bPath = b->handler()->path();
    ASSERT_EQ(b->system().reflectedResources().size(), 1u);
    project->separateFromReflectionsAt(bPath);
    EXPECT_FALSE(b->system().reflectionSourcePath());
    EXPECT_TRUE(b->system().reflectedResources().empty());
    EXPECT_EQ(b->system().emitters().size(), 1u);
    EXPECT_EQ(b->handler()->referenceCount(), 0u);
    release(c, cBit);
    // A folder the project does not hold gets no reflection.
    EXPECT_FALSE(project->createReflectedSystem(resources / "missing", b->system()));
}

TEST_F(ReferencesFixture, AStandaloneEmitterFollowsTheEmitterFileItReflects)
{
    const fs::path em = addEmitterFile(resources, "em");
    const fs::path copy = addEmitterFile(resources / "sub", "copy");
    const uint32_t bit = hold(copy);
    standaloneEmitter(copy).setReflectionSource(ReflSource{fs::path("../em.cved"), boost::none});
    project->syncReflectionsAt(copy);
    Emitter& reflection = standaloneEmitter(copy);
    EXPECT_EQ(reflection.allBlocks().size(), 2u); // its own block and the mirrored one
    EXPECT_EQ(reflection.reflBlocks().size(), 1u);
    EXPECT_FALSE(handler(copy)->hasOutdatedReferences([&] {
        ResourceMap sources;
        project->collectReferencedHandlers(*handler(copy), sources);
        return sources;
    }()));

    project->separateFromReflectionsAt(copy);
    EXPECT_FALSE(reflection.reflectionSource());
    EXPECT_TRUE(reflection.reflBlocks().empty());
    EXPECT_EQ(reflection.allBlocks().size(), 2u);
    release(copy, bit);
}

TEST_F(ReferencesFixture, ADependentWhoseSaveThrowsKeepsNoHoldOfTheWalk)
{
    expectThrowingSaveKeepsNoHold([&](const fs::path& em) { project->updateAndSaveDependents(em); });
}

TEST_F(ReferencesFixture, AReferenceRewriteWhoseSaveThrowsKeepsNoHold)
{
    expectThrowingSaveKeepsNoHold(
        [&](const fs::path& em) { project->renameReferences({{em, resources / "sub" / "em.cved"}}); });
}

} // namespace ReferencesTests

// ---- The project's folder held ----
// Once the project's folder is moved, removed or replaced while the project is open, nothing of the
// project's is written, at the old place or anywhere else.

namespace HeldFolderTests {

using Plm::PathGate;
using PlmTest::contentsOf;
using PlmTest::TempDir;
using PlmTest::writeFile;
namespace fs = boost::filesystem;
using Kind = PathGate::Gone::Kind;

// A project's folder "proj" holding a file and a folder "sub", and a folder "outside" beside it
// that the gate confirms, both in the folder "home".
struct Sites {
    Sites()
    {
        writeFile(proj / "sub" / "fx.cved", "effect");
        writeFile(outside / "user.txt", "the user's own");
    }
    TempDir dir;
    fs::path home = dir / "home";
    fs::path proj = home / "proj";
    fs::path outside = home / "outside";
};

// Every operation of the gate, over the project's folder and a confirmed folder outside it.
std::vector<std::pair<std::string, std::function<bool(std::string*)>>> everyOperation(const PathGate& gate,
                                                                                     const Sites& s)
{
    const std::string data = "data";
    const fs::path proj = s.proj;
    const fs::path out = s.outside;
    return {
        {"write", [&gate, proj, data](std::string* e) { return gate.writeFile(proj / "sub" / "fx.cved", data.data(), data.size(), e); }},
        {"write outside", [&gate, out, data](std::string* e) { return gate.writeFile(out / "new.txt", data.data(), data.size(), e); }},
        {"create folders", [&gate, proj](std::string* e) { return gate.createFolders(proj / "particles" / "a", e); }},
        {"create folder", [&gate, proj](std::string* e) { return gate.createFolder(proj / "particles", e); }},
        {"remove", [&gate, proj](std::string* e) { return gate.removeFile(proj / "sub" / "fx.cved", e); }},
        {"remove tree", [&gate, proj](std::string* e) { return gate.removeTree(proj / "sub", e); }},
        {"rename", [&gate, proj](std::string* e) { return gate.rename(proj / "sub", proj / "moved", e); }},
        {"copy", [&gate, out](std::string* e) { return gate.copyFile(out / "user.txt", out / "copy.txt", false, e); }},
        {"claim", [&gate, proj](std::string* e) {
             utils::FileClaim::Taking taking = gate.claimFile(proj / "sub" / "fx.autosave.lock");
             *e = taking.error;
             return taking.outcome == utils::FileClaim::Outcome::Taken;
         }},
    };
}

// What became of the folder is told as far as the system tells it: a move is found by the folder's
// identity beside where it was, in a folder beside it, or with the folder that held it; one moved
// further counts as removed. Every operation refuses while it is gone, writing nothing at the old
// place, in the folder where it went or outside.
TEST(HeldFolder, NothingIsWrittenOnceTheFolderIsMovedRemovedOrReplaced)
{
    struct Case {
        const char* what;
        std::function<void(const Sites&)> change;
        Kind kind;
        std::string movedTo; // below the temporary folder, when moved
    };
    // Deeper below the folder that held it than the search looks.
    const auto far = [](const Sites& s) {
        TestFiles::makeFolders(s.home / "a" / "b" / "c");
        TestFiles::rename(s.proj, s.home / "a" / "b" / "c" / "proj");
    };
    const Case cases[] = {
        {"removed", [](const Sites& s) { TestFiles::removeAll(s.proj); }, Kind::Removed, ""},
        {"renamed beside", [](const Sites& s) { TestFiles::rename(s.proj, s.home / "renamed"); }, Kind::Moved,
         "home/renamed"},
        {"moved into a folder beside it",
         [](const Sites& s) {
             TestFiles::makeFolders(s.home / "elsewhere");
             TestFiles::rename(s.proj, s.home / "elsewhere" / "proj");
         },
         Kind::Moved, "home/elsewhere/proj"},
        {"moved with the folder that held it",
         [](const Sites& s) { TestFiles::rename(s.home, s.dir / "moved home"); }, Kind::Moved, "moved home/proj"},
        {"moved into a folder beside the one that held it",
         [](const Sites& s) {
             TestFiles::makeFolders(s.dir / "other" / "deeper");
             TestFiles::rename(s.proj, s.dir / "other" / "deeper" / "proj");
         },
         Kind::Moved, "other/deeper/proj"},
        {"moved further than the search looks", far, Kind::Removed, ""},
        // The identity of a removed folder goes to the next folder made: one found without the
        // marker is not the held folder.
        {"renamed beside, without its marker",
         [](const Sites& s) {
             TestFiles::removeAll(s.proj / "sub");
             TestFiles::rename(s.proj, s.home / "renamed");
         },
         Kind::Removed, ""},
        {"replaced",
         [far](const Sites& s) {
             far(s);
             TestFiles::makeFolders(s.proj);
         },
         Kind::Replaced, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sites s;
        PathGate gate(s.proj);
        gate.confirmFolder(s.outside);
        ASSERT_TRUE(gate.holdFolder("sub"));
        EXPECT_FALSE(gate.folderGone());
        c.change(s);
        const PathGate::Gone expected{c.kind, c.movedTo.empty() ? fs::path() : s.dir / c.movedTo};
        const boost::optional<PathGate::Gone> gone = gate.folderGone();
        ASSERT_TRUE(gone);
        EXPECT_EQ(gone->kind, expected.kind);
        EXPECT_EQ(gone->movedTo, expected.movedTo);
        EXPECT_TRUE(PathGate(gate).folderGone() == gone) << "a copy holds the folder too";
        const std::string told = PathGate::goneText(s.proj, expected);
        const auto before = contentsOf(s.dir.path());
        for (const auto& [what, operation] : everyOperation(gate, s)) {
            SCOPED_TRACE(what);
            std::string error;
            EXPECT_FALSE(operation(&error));
            EXPECT_EQ(error, told);
        }
        EXPECT_EQ(contentsOf(s.dir.path()), before);
    }
}

TEST(HeldFolder, TheTextSaysWhatBecameOfTheFolder)
{
    const fs::path folder = "/home/ana/proj";
    EXPECT_EQ(PathGate::goneText(folder, {Kind::Removed, {}}),
              "The project's folder \"/home/ana/proj\" was removed while the project was open: nothing is written "
              "for the project any longer");
    EXPECT_EQ(PathGate::goneText(folder, {Kind::Moved, "/home/ana/renamed"}),
              "The project's folder \"/home/ana/proj\" was moved to \"/home/ana/renamed\" while the project was open: "
              "nothing is written for the project any longer");
    EXPECT_EQ(PathGate::goneText(folder, {Kind::Replaced, {}}),
              "The project's folder \"/home/ana/proj\" was replaced by another folder while the project was open: "
              "nothing is written for the project any longer");
}

// The place the search found is looked at first, and only while the folder is there.
TEST(HeldFolder, AFolderMovedAgainIsFoundWhereItIsNow)
{
    Sites s;
    PathGate gate(s.proj);
    ASSERT_TRUE(gate.holdFolder());
    TestFiles::rename(s.proj, s.home / "first");
    ASSERT_TRUE(gate.folderGone());
    EXPECT_EQ(gate.folderGone()->movedTo, s.home / "first");
    TestFiles::makeFolders(s.home / "later");
    TestFiles::rename(s.home / "first", s.home / "later" / "second");
    ASSERT_TRUE(gate.folderGone());
    EXPECT_EQ(gate.folderGone()->movedTo, s.home / "later" / "second");
    TestFiles::makeFolders(s.home / "first");
    EXPECT_EQ(gate.folderGone()->movedTo, s.home / "later" / "second") << "another folder where it was found";
}

// A gate that holds no folder goes on as before; one whose folder comes back writes again.
TEST(HeldFolder, AGateThatHoldsNoFolderOrFindsItBackWrites)
{
    Sites s;
    PathGate loose(s.proj);
    PathGate held(s.proj);
    ASSERT_TRUE(held.holdFolder());
    TestFiles::rename(s.proj, s.dir / "away");
    EXPECT_FALSE(loose.folderGone());
    EXPECT_TRUE(loose.createFolders(s.proj / "sub"));
    TestFiles::removeAll(s.proj);
    EXPECT_FALSE(held.createFolders(s.proj / "sub"));
    EXPECT_FALSE(fs::exists(s.proj));
    TestFiles::rename(s.dir / "away", s.proj);
    EXPECT_FALSE(held.folderGone());
    const std::string data = "back";
    EXPECT_TRUE(held.writeFile(s.proj / "sub" / "fx.cved", data.data(), data.size()));
    EXPECT_EQ(PlmTest::readFile(s.proj / "sub" / "fx.cved"), "back");
    EXPECT_FALSE(PathGate(s.dir / "missing").holdFolder());
}

// An open project holds its folder: once it is gone, neither the project file, nor an effect,
// nor a new one is written, and the folder is not made again.
TEST(HeldFolder, AnOpenProjectWritesNothingOnceItsFolderIsGone)
{
    for (const bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "opened" : "created");
        TempDir dir;
        const fs::path file = dir / "proj" / "proj.cvproj";
        std::unique_ptr<Plm::Project> project = Plm::Project::create(file);
        if (opened) {
            project.reset();
            project = Plm::Project::open(file);
        }
        const std::shared_ptr<Plm::ProjectResourceHandler> effect =
            project->createSystemResource("fx", project->settings().resourcesDir());
        ASSERT_NE(effect, nullptr);
        effect->forgetSavedRevision();
        TestFiles::removeAll(dir / "proj");
        const std::string told = PathGate::goneText(project->dir(), {Kind::Removed, {}});
        std::string error;
        EXPECT_FALSE(project->save(&error));
        EXPECT_EQ(error, told);
        error.clear();
        EXPECT_FALSE(effect->save(&error));
        EXPECT_EQ(error, told);
        error.clear();
        EXPECT_EQ(project->createSystemResource("new", project->settings().resourcesDir(), &error), nullptr);
        EXPECT_EQ(error, told);
        effect->writeAutosave();
        effect->removeAutosave();
        EXPECT_FALSE(fs::exists(dir / "proj"));
    }
}

} // namespace HeldFolderTests

// ---- Resources moved outside ----
// A resource kept by a scan (held open, or with unsaved changes) whose file another editor moved
// follows it: among the new files of the same resource, the same file, or the only one.

namespace MovedOutsideTests {

using Plm::Project;
using Plm::ProjectResourceHandler;
using PlmTest::TempDir;
namespace fs = boost::filesystem;

// The handler follows its file from fx to where it went with its state and holds (the hold bit),
// and a save writes it there only.
void expectFollowed(Project& project, const std::shared_ptr<ProjectResourceHandler>& handler, const fs::path& fx,
                    const fs::path& to, uint32_t bit)
{
    EXPECT_EQ(handler->path(), to);
    EXPECT_EQ(project.findHandler(fx), nullptr);
    EXPECT_EQ(project.findHandler(to), handler) << "the same handler, with its state";
    EXPECT_EQ(project.rootFolder().findHandler(to), handler);
    ASSERT_NE(project.findEntry(to), nullptr);
    EXPECT_EQ(project.findEntry(to)->holdMask, bit) << "its holds went with it";
    EXPECT_TRUE(handler->isModified());
    EXPECT_TRUE(handler->save());
    EXPECT_FALSE(fs::exists(fx)) << "saved under the new name only";
}

// A new project with the effect "fx", held by a hold bit of its own and changed since it was saved.
struct HeldEffect {
    HeldEffect()
        : project(Project::create(dir / "p.cvproj"))
        , resources(project->rootFolder().path())
        , handler(project->createSystemResource("fx", resources))
    {
        if (!handler) {
            throw std::runtime_error("the effect was not made");
        }
        fx = handler->path();
        bit = *project->allocChangeBit();
        project->setPathFlags(fx, bit);
        handler->touch(false);
    }

    TempDir dir;
    std::unique_ptr<Project> project;
    fs::path resources;
    std::shared_ptr<ProjectResourceHandler> handler;
    fs::path fx;
    uint32_t bit = 0;
};

TEST(MovedOutside, AKeptResourceFollowsItsFileAndKeepsItsStateAndHolds)
{
    struct Case {
        const char* what;
        // Moves the file as another editor does; where it went (empty: nowhere it can be told).
        std::function<fs::path(const fs::path& resources, const fs::path& fx)> move;
    };
    const Case cases[] = {
        {"renamed", [](const fs::path& r, const fs::path& fx) {
             TestFiles::rename(fx, r / "fire.cved");
             return r / "fire.cved";
         }},
        {"moved into a folder", [](const fs::path& r, const fs::path& fx) {
             TestFiles::makeFolders(r / "sub");
             TestFiles::rename(fx, r / "sub" / "fx.cved");
             return r / "sub" / "fx.cved";
         }},
        {"renamed and written again", [](const fs::path& r, const fs::path& fx) {
             const std::string bytes = PlmTest::readFile(fx);
             TestFiles::remove(fx);
             TestFiles::writeFile(r / "fire.cved", bytes);
             return r / "fire.cved";
         }},
        {"removed beside a copy known before", [](const fs::path&, const fs::path& fx) {
             TestFiles::remove(fx);
             return fs::path();
         }},
        // A removed file's inode goes to the next file made, wherever: the same inode under a path
        // the tree knew, or holding another resource, is no move.
        {"its inode under the path of a copy known before", [](const fs::path& r, const fs::path& fx) {
             TestFiles::rename(fx, r / "old copy.cved");
             return fs::path();
         }},
        {"its inode holding another resource, under a new name", [](const fs::path& r, const fs::path& fx) {
             TestFiles::writeFile(fx, PlmTest::readFile(r / "other.cved")); // in place: the inode stays
             TestFiles::rename(fx, r / "fire.cved");
             return fs::path();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::unique_ptr<Project> project = Project::create(dir / "p.cvproj");
        const fs::path resources = project->rootFolder().path();
        const std::shared_ptr<ProjectResourceHandler> handler = project->createSystemResource("fx", resources);
        ASSERT_NE(handler, nullptr);
        const fs::path fx = handler->path();
        // A copy of the same resource, held, grown since and read again (a file put in its place
        // is read again, whatever its time), and another resource, in the tree before the move.
        TestFiles::copyFile(fx, resources / "old copy.cved");
        ASSERT_NE(project->createSystemResource("other", resources), nullptr);
        project->rescan();
        const uint32_t bit = *project->allocChangeBit();
        project->setPathFlags(fx, bit);
        const std::shared_ptr<ProjectResourceHandler> copy = project->findHandler(resources / "old copy.cved");
        project->setPathFlags(copy->path(), *project->allocChangeBit());
        ASSERT_TRUE(copy->ensureLoaded());
        copy->resource()->asSystemResource()->system().addEmitterResource(
            std::make_unique<Plm::SystemResourceEmitter>(std::make_unique<Plm::Emitter>("more")));
        copy->touch(false);
        ASSERT_TRUE(copy->save());
        copy->unload();
        ASSERT_TRUE(copy->ensureLoaded());
        handler->touch(false);
        ASSERT_TRUE(handler->isModified());
        const fs::path to = c.move(resources, fx);

        Plm::ProjectFolder::ScanReport report;
        project->refresh(report);
        if (to.empty()) {
            EXPECT_EQ(report.missingResources, std::vector<fs::path>{fx});
            EXPECT_TRUE(report.movedResources.empty());
            EXPECT_EQ(project->findHandler(fx), handler) << "kept where it was";
            continue;
        }
        EXPECT_TRUE(report.missingResources.empty());
        EXPECT_EQ(report.movedResources, (Plm::ProjectFolder::ScanReport::Moves{{fx, to}}));
        EXPECT_TRUE(report.changedResources.empty());
        expectFollowed(*project, handler, fx, to, bit);
    }
}

// Before a write, a resource whose file is gone from its path is looked for by the file's identity
// below the resources folder and followed there, the folders on the way joining the tree; a file
// removed, or one of another identity under a new name, is not found.
TEST(MovedOutside, AFileGoneFromItsPathIsFoundByItsIdentityAndFollowed)
{
    struct Case {
        const char* what;
        // Acts as another editor does; where the file is now (empty: not found).
        std::function<fs::path(const fs::path& resources, const fs::path& fx)> act;
    };
    const Case cases[] = {
        {"renamed", [](const fs::path& r, const fs::path& fx) {
             TestFiles::rename(fx, r / "fire.cved");
             return r / "fire.cved";
         }},
        {"moved into folders the tree has not listed", [](const fs::path& r, const fs::path& fx) {
             TestFiles::makeFolders(r / "new" / "deeper");
             TestFiles::rename(fx, r / "new" / "deeper" / "fx.cved");
             return r / "new" / "deeper" / "fx.cved";
         }},
        {"removed", [](const fs::path&, const fs::path& fx) {
             TestFiles::remove(fx);
             return fs::path();
         }},
        {"copied under a new name, then removed", [](const fs::path& r, const fs::path& fx) {
             TestFiles::copyFile(fx, r / "fire.cved");
             TestFiles::remove(fx);
             return fs::path();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeldEffect e;
        EXPECT_FALSE(e.project->findMovedFile(*e.handler)) << "still at its path";
        const fs::path to = c.act(e.resources, e.fx);

        const boost::optional<fs::path> found = e.project->findMovedFile(*e.handler);
        if (to.empty()) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_EQ(found, boost::make_optional(to));
        ASSERT_TRUE(e.project->followMovedFile(e.handler, to));
        ASSERT_NE(e.project->rootFolder().findFolder(to.parent_path()), nullptr);
        expectFollowed(*e.project, e.handler, e.fx, to, e.bit);
        EXPECT_FALSE(e.project->followMovedFile(e.handler, e.dir / "elsewhere" / "fx.cved")) << "outside the resources";
    }
}

// Another file under a kept resource's name: the resource follows its own file, found by its
// identity, whether a refresh or a write looks for it, and the file under the old name is another
// resource of the tree. Another resource's file copied over it, or the same bytes put in its place,
// is no move: the file is judged where it is.
TEST(MovedOutside, AKeptResourceWhoseNameAnotherFileTookFollowsItsOwnFile)
{
    struct Case {
        const char* what;
        // Acts as another editor does; where the resource's own file is now (empty: nowhere).
        std::function<fs::path(const fs::path& resources, const fs::path& fx)> act;
        // Whether the file at the old path differs from what the resource last read there.
        bool changed = false;
    };
    const Case cases[] = {
        {"renamed, and a copy saved under its old name",
         [](const fs::path& r, const fs::path& fx) {
             TestFiles::rename(fx, r / "fire.cved");
             TestFiles::copyFile(r / "fire.cved", fx);
             return r / "fire.cved";
         }},
        {"moved into a new folder, and a copy saved under its old name",
         [](const fs::path& r, const fs::path& fx) {
             TestFiles::makeFolders(r / "sub");
             TestFiles::rename(fx, r / "sub" / "fx.cved");
             TestFiles::copyFile(r / "sub" / "fx.cved", fx);
             return r / "sub" / "fx.cved";
         }},
        {"another resource's file copied over it",
         [](const fs::path& r, const fs::path& fx) {
             TestFiles::replaceFile(fx, PlmTest::readFile(r / "other.cved"));
             return fs::path();
         },
         true},
        {"its own bytes put in its place", [](const fs::path&, const fs::path& fx) {
             TestFiles::replaceFile(fx, PlmTest::readFile(fx));
             return fs::path();
         }},
    };
    for (const bool byWrite : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (byWrite ? ", found before a write" : ", found by a refresh"));
            HeldEffect e;
            Project* const project = e.project.get();
            const std::shared_ptr<ProjectResourceHandler>& handler = e.handler;
            const fs::path& fx = e.fx;
            const uint32_t bit = e.bit;
            ASSERT_NE(project->createSystemResource("other", e.resources), nullptr);
            const fs::path to = c.act(e.resources, fx);
            const std::string theirs = PlmTest::readFile(fx);

            if (byWrite) {
                const boost::optional<fs::path> found = project->findMovedFile(*handler);
                EXPECT_EQ(found, to.empty() ? boost::none : boost::make_optional(to));
                if (to.empty()) {
                    continue;
                }
                ASSERT_TRUE(project->followMovedFile(handler, to));
                project->addScanned({{fx, false}});
            } else {
                Plm::ProjectFolder::ScanReport report;
                project->refresh(report);
                EXPECT_TRUE(report.missingResources.empty());
                EXPECT_TRUE(report.displacedResources.empty()) << "settled by the project";
                if (to.empty()) {
                    EXPECT_TRUE(report.movedResources.empty());
                    EXPECT_EQ(report.changedResources, c.changed ? std::vector<fs::path>{fx} : std::vector<fs::path>{});
                    EXPECT_EQ(project->findHandler(fx), handler) << "judged where it is";
                    continue;
                }
                EXPECT_EQ(report.movedResources, (Plm::ProjectFolder::ScanReport::Moves{{fx, to}}));
                EXPECT_TRUE(report.changedResources.empty());
            }
            EXPECT_EQ(handler->path(), to);
            EXPECT_EQ(project->findHandler(to), handler) << "the same handler, with its state";
            ASSERT_NE(project->findEntry(to), nullptr);
            EXPECT_EQ(project->findEntry(to)->holdMask, bit) << "its holds went with it";
            const std::shared_ptr<ProjectResourceHandler> underOldName = project->findHandler(fx);
            ASSERT_NE(underOldName, nullptr) << "the new file is another resource of the tree";
            EXPECT_NE(underOldName, handler);
            ASSERT_NE(project->findEntry(fx), nullptr);
            EXPECT_EQ(project->findEntry(fx)->holdMask, 0u);
            EXPECT_TRUE(handler->isModified());
            EXPECT_TRUE(handler->save());
            EXPECT_EQ(PlmTest::readFile(fx), theirs) << "the file under the old name is left as it was made";
        }
    }
}

// A folder another editor moved with kept resources in it is reported as one move to where it went,
// not as a missing folder, also when a new folder was made under its old name, which stays in the
// tree for itself; a folder whose kept resources did not all go to one place stays missing.
TEST(MovedOutside, AFolderMovedWithItsKeptResourcesIsReportedWhereItWent)
{
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path& resources)> act; // the folder's new path (empty: none)
        // Whether another folder was made at once under its old name.
        bool newFolder = false;
    };
    const Case cases[] = {
        {"renamed", [](const fs::path& r) {
             TestFiles::rename(r / "sub", r / "renamed");
             return r / "renamed";
         }},
        {"renamed, and a new folder made under its old name",
         [](const fs::path& r) {
             TestFiles::rename(r / "sub", r / "renamed");
             TestFiles::makeFolders(r / "sub");
             return r / "renamed";
         },
         true},
        {"moved into another folder", [](const fs::path& r) {
             TestFiles::makeFolders(r / "other");
             TestFiles::rename(r / "sub", r / "other" / "sub");
             return r / "other" / "sub";
         }},
        {"its effects moved apart", [](const fs::path& r) {
             TestFiles::makeFolders(r / "a");
             TestFiles::makeFolders(r / "b" / "inner");
             TestFiles::rename(r / "sub" / "one.cved", r / "a" / "one.cved");
             TestFiles::rename(r / "sub" / "inner" / "two.cved", r / "b" / "inner" / "two.cved");
             TestFiles::removeAll(r / "sub");
             return fs::path();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::unique_ptr<Project> project = Project::create(dir / "p.cvproj");
        const fs::path resources = project->rootFolder().path();
        TestFiles::makeFolders(resources / "sub" / "inner");
        project->rescan();
        std::vector<std::shared_ptr<ProjectResourceHandler>> kept;
        for (const fs::path& folder : {resources / "sub", resources / "sub" / "inner"}) {
            kept.push_back(project->createSystemResource(folder == resources / "sub" ? "one" : "two", folder));
            ASSERT_NE(kept.back(), nullptr);
            kept.back()->touch(false);
        }
        const fs::path to = c.act(resources);

        Plm::ProjectFolder::ScanReport report;
        project->refresh(report);
        EXPECT_TRUE(report.missingResources.empty());
        EXPECT_EQ(report.movedResources.size(), 2u);
        if (to.empty()) {
            EXPECT_TRUE(report.movedFolders.empty());
            EXPECT_EQ(report.missingFolders, std::vector<fs::path>{resources / "sub"});
            continue;
        }
        EXPECT_EQ(report.movedFolders, (Plm::ProjectFolder::ScanReport::Moves{{resources / "sub", to}}));
        EXPECT_TRUE(report.missingFolders.empty());
        EXPECT_TRUE(report.replacedFolders.empty()) << "settled by the project";
        const Plm::ProjectFolder* underOldName = project->rootFolder().findFolder(resources / "sub");
        if (c.newFolder) {
            ASSERT_NE(underOldName, nullptr) << "the new folder is a folder of the tree";
            EXPECT_TRUE(underOldName->identity() == utils::fileIdentity(resources / "sub")) << "it stands for it";
            EXPECT_EQ(underOldName->numHandlers() + underOldName->numFolders(), 0u);
        } else {
            EXPECT_EQ(underOldName, nullptr) << "the old folder left the tree";
        }
        EXPECT_EQ(kept[0]->path(), to / "one.cved");
        EXPECT_EQ(kept[1]->path(), to / "inner" / "two.cved");
    }
}

// Another editor's move of a folder puts this editor's copy back under the old name, in the folder
// made anew for it: once this editor follows the effect, that folder goes with the copy. A folder
// the effect alone left stays, empty.
TEST(MovedOutside, AFolderMadeAnewOnlyForTheOldCopyGoesOnceTheEffectIsFollowed)
{
    for (const bool wholeFolder : {true, false}) {
        SCOPED_TRACE(wholeFolder ? "the folder moved" : "the effect moved");
        TempDir dir;
        const fs::path file = dir / "p" / "p.cvproj";
        ASSERT_NE(Project::create(file), nullptr);
        const std::unique_ptr<Project> self = Project::open(file);
        const fs::path resources = self->rootFolder().path();
        TestFiles::makeFolders(resources / "sub");
        TestFiles::makeFolders(resources / "other");
        self->rescan();
        const std::shared_ptr<ProjectResourceHandler> handler = self->createSystemResource("fx", resources / "sub");
        ASSERT_NE(handler, nullptr);
        handler->resource()->asSystemResource()->setComments("edited");
        handler->resource()->commit();
        ASSERT_TRUE(handler->writeAutosave());
        ASSERT_TRUE(handler->ownsAutosaveClaim());

        // The other editor, with the same project open.
        const std::unique_ptr<Project> other = Project::open(file);
        fs::path to;
        if (wholeFolder) {
            ASSERT_TRUE(other->moveFolder(resources / "sub", resources / "other" / "sub"));
            to = resources / "other" / "sub" / "fx.cved";
        } else {
            ASSERT_TRUE(other->moveFile(resources / "sub" / "fx.cved", resources / "other" / "fx.cved"));
            to = resources / "other" / "fx.cved";
        }
        EXPECT_EQ(other->takeCopiesLeftToOthers().size(), 1u);
        ASSERT_TRUE(fs::exists(resources / "sub" / "fx.autosave")) << "put back under the old name";

        Plm::ProjectFolder::ScanReport report;
        self->refresh(report);
        ASSERT_EQ(handler->path(), to);
        EXPECT_TRUE(fs::exists(fs::path(to).replace_extension(".autosave")));
        EXPECT_FALSE(fs::exists(resources / "sub" / "fx.autosave"));
        EXPECT_EQ(fs::exists(resources / "sub"), !wholeFolder);
    }
}

} // namespace MovedOutsideTests

// ---- What the watch hears ----
// A notification of the disk watch is checked against what the project last read or wrote: its
// own writes are as it left them; another program's change is not.

namespace LastSeenTests {

using Plm::Project;
using PlmTest::TempDir;
namespace fs = boost::filesystem;

TEST(LastSeen, TheProjectsOwnWritesAreAsItLeftThemAndOtherChangesAreNot)
{
    // Paths as a watch reports them, each with whether it is as the project last read or wrote it.
    using Seen = std::vector<std::pair<fs::path, bool>>;
    struct Case {
        const char* what;
        // Acts on the project; what a watch would report.
        std::function<Seen(Project&, const fs::path& fx)> act;
    };
    const Case cases[] = {
        {"its own save and auto-save",
         [](Project& p, const fs::path& fx) -> Seen {
             const auto handler = p.findHandler(fx);
             handler->resource()->asSystemResource()->setComments("edited");
             handler->resource()->commit();
             EXPECT_TRUE(handler->writeAutosave());
             EXPECT_TRUE(fs::exists(handler->autosavePath()));
             EXPECT_TRUE(handler->save());
             EXPECT_TRUE(p.save());
             return {{fx, true}, {fx.parent_path(), true}, {p.path(), true}, {p.dir(), true},
                     {p.dir().parent_path(), true}, {p.dir().parent_path().parent_path(), true}};
         }},
        {"files that are no resources, and folders beside the project's",
         [](Project& p, const fs::path& fx) -> Seen {
             TestFiles::writeFile(fx.parent_path() / "notes.txt", "x");
             TestFiles::writeFile(p.dir() / "notes.txt", "x");
             TestFiles::makeFolders(p.dir().parent_path() / "another project");
             return {{fx.parent_path(), true}, {p.dir(), true}, {p.dir().parent_path(), true}};
         }},
        {"a resource renamed",
         [](Project&, const fs::path& fx) -> Seen {
             TestFiles::rename(fx, fx.parent_path() / "fire.cved");
             return {{fx, false}, {fx.parent_path(), false}};
         }},
        {"a resource written again",
         [](Project&, const fs::path& fx) -> Seen {
             TestFiles::writeFile(fx, "other bytes");
             return {{fx, false}, {fx.parent_path(), false}};
         }},
        {"a resource replaced by the same bytes",
         [](Project&, const fs::path& fx) -> Seen {
             TestFiles::replaceFile(fx, PlmTest::readFile(fx));
             return {{fx, false}};
         }},
        {"a new resource and a new folder",
         [](Project&, const fs::path& fx) -> Seen {
             TestFiles::copyFile(fx, fx.parent_path() / "copy.cved");
             TestFiles::makeFolders(fx.parent_path() / "sub" / "new");
             return {{fx, true}, {fx.parent_path(), false}, {fx.parent_path() / "sub", false}};
         }},
        {"a folder removed",
         [](Project&, const fs::path& fx) -> Seen {
             TestFiles::removeAll(fx.parent_path() / "sub");
             return {{fx.parent_path(), false}, {fx.parent_path() / "sub", false}};
         }},
        {"the project file changed and removed",
         [](Project& p, const fs::path&) -> Seen {
             TestFiles::writeFile(p.path(), "other");
             EXPECT_FALSE(p.isAsLastSeen(p.path())) << "changed";
             EXPECT_FALSE(p.isAsLastSeen(p.dir())) << "changed";
             TestFiles::remove(p.path());
             // The folders above tell only a move of the project's folder.
             return {{p.path(), false}, {p.dir(), false}, {p.dir().parent_path(), true},
                     {p.dir().parent_path().parent_path(), true}};
         }},
        {"the project's folder renamed",
         [](Project& p, const fs::path&) -> Seen {
             TestFiles::rename(p.dir(), p.dir().parent_path() / "renamed");
             return {{p.dir(), false}, {p.dir().parent_path(), false}, {p.dir().parent_path().parent_path(), false}};
         }},
        {"a path the project does not hold",
         [](Project& p, const fs::path&) -> Seen {
             return {{p.dir() / "textures", false}, {p.dir().parent_path().parent_path().parent_path(), false}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::unique_ptr<Project> project = Project::create(dir / "p" / "p.cvproj");
        const fs::path resources = project->rootFolder().path();
        TestFiles::makeFolders(resources / "sub");
        project->rescan();
        const auto handler = project->createSystemResource("fx", resources);
        ASSERT_NE(handler, nullptr);
        for (const fs::path& path : {handler->path(), resources, resources / "sub", project->path(), project->dir(),
                                     project->dir().parent_path(), project->dir().parent_path().parent_path()}) {
            EXPECT_TRUE(project->isAsLastSeen(path)) << "before: " << path;
        }
        for (const auto& [path, asLastSeen] : c.act(*project, handler->path())) {
            EXPECT_EQ(project->isAsLastSeen(path), asLastSeen) << path;
        }
    }
}

} // namespace LastSeenTests

} // namespace

/*
 * Checks how ProjectSettings keeps project-wide values together with one settings object per
 * registered exporter. The loading tests write a settings group by hand with stored(), at a chosen
 * revision, and pass it through read(), so the layouts of older revisions are spelled out in code.
 * Exporters must be registered before a ProjectSettings is constructed, because its export entries
 * come from the registry. Further tests cover path resolution, assign and clone, and the mapping
 * of old exporter ids.
 */
#include "particle_layout_model/export/cs_export_settings.h"
#include "particle_layout_model/export/js_export_settings.h"
#include "particle_layout_model/project/project_settings.h"

#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/test_exporters.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/testing/bytes.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "serializer/exceptions.h"
#include "serializer/value_helpers.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

namespace {

// Members are built before the constructor body runs, so registryScope already exists when
// registerTestExporters() fills the registry.
struct ProjectSettingsFixture : testing::Test {
    ProjectSettingsFixture() { registerTestExporters(); }

    ExporterRegistryScope registryScope;

    // A "project_settings" group of the revision: the values every revision holds, then tail.
    static Bytes stored(uint32_t revision, const std::function<void(Sl::Saver&)>& tail)
    {
        return bytesOf([&](Sl::Saver& saver) {
            // The group ends when the lambda returns, after tail(saver), so whatever tail writes
            // lies inside it.
            Sl::SaverGroup group(saver, revision);
            // The reserved flag leads the group only from revision 5 on; in older data it would
            // shift every value after it.
            if (revision >= 5) {
                saver.writeBool(nullptr, false);
            }
            // The values are written without names, so their order identifies them. The first is
            // the projection: 1 here against 0 in new settings, which lets a test tell a stored
            // value from a default.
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
        // A leftover byte means that the loader and the written layout disagree, even if the
        // values look right. ASSERT_EQ would not compile here, as the function returns a value.
        EXPECT_EQ(loader.remaining(), 0u);
        return settings;
    }

    // The id must name an existing entry, since the lookup result is dereferenced at once. A wrong
    // T throws std::bad_cast. The reference points into settings and must not outlive them.
    template <typename T>
    static const T& exportSettings(const ProjectSettings& settings, const std::string& id)
    {
        return dynamic_cast<const T&>(*settings.findExportSettings(id));
    }
};

} // namespace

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
    // The lookup does not map old ids: the bare "Js" finds nothing although "Js.v1_0" exists.
    EXPECT_EQ(settings.findExportSettings("Js"), nullptr);
    EXPECT_EQ(settings.findExportSettingsOfType<Cs::V1_1::ExportSettings>(),
              settings.findExportSettings("CsGeneric.v1_1"));
    EXPECT_EQ(settings.findExportSettingsOfType<Cs::V1_1::ExportSettingsUnity>(),
              settings.findExportSettings("CsUnity.v1_1"));
}

// The values differ from the defaults, such as angle 70 against 45, so one that is lost between
// save and load shows up as its default.
TEST_F(ProjectSettingsFixture, SaveAndLoadKeepEveryValue)
{
    ProjectSettings settings("/proj");
    settings.setReservedFlag(false);
    settings.setProjection(1);
    settings.setPerspAngle(70.0f);
    settings.setPerspType(1);
    settings.setFlippedY(false);
    settings.setFlippedZ(true);
    // An absolute path comes back unchanged, while the relative "img" below comes back as
    // "/proj/img".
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
            // No check depends on what this group holds; the loader has to get past it as a whole
            // to find the textures path behind it.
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
        // No ids are stored at this revision, so position alone says which exporter a body belongs
        // to.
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
        // An empty list is valid; read() still expects every byte to be consumed.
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
        // At revision 7 the renderer type and auto-refresh follow the textures path. Both differ
        // from the defaults 0 and true seen for revision 4.
        saver.writeUInt8(nullptr, 1);
        saver.writeBool(nullptr, false);
        Sl::SaverGroup list(saver, 7);
        saver.writeUInt32(nullptr, 3);
        Sl::saveString(nullptr, saver, "Js");
        jsBody(saver, "js_out");
        // The unknown entry lies between two known ones: unless its body is skipped exactly, the
        // "CsGeneric" entry after it cannot be read.
        Sl::saveString(nullptr, saver, "Lua.v2");
        jsBody(saver, "lost");
        Sl::saveString(nullptr, saver, "CsGeneric");
        csBody(saver, "cs_out");
    }));
    // Put back before the checks, so that nothing logs into the local stream once this test is
    // over.
    spdlog::set_default_logger(previous);
    EXPECT_EQ((exportSettings<Js::V1_0::ExportSettings>(*settings, "Js.v1_0").exportPath()), "js_out");
    EXPECT_EQ((exportSettings<CommonFileExportSettings>(*settings, "CsGeneric.v1_0").exportPath()), "cs_out");
    EXPECT_EQ(settings->rendererType(), 1);
    EXPECT_FALSE(settings->autoRefresh());
    const std::string text = log.str();
    EXPECT_NE(text.find("Unknown export settings id: Lua.v2"), std::string::npos) << text;
    // First and last occurrence coincide only if the word appears once; the check above rules out
    // that both are npos.
    EXPECT_EQ(text.find("Unknown"), text.rfind("Unknown"));
}

TEST_F(ProjectSettingsFixture, NewerRevisionsAreRefused)
{
    // Revision 8 is one above the 7 that loads in the previous test. The tail is empty because the
    // revision alone has to stop the load.
    const Bytes bytes = stored(8, [](Sl::Saver&) {});
    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_THROW(ProjectSettings("/proj", loader), Sl::OldLoaderVersionException);
}

TEST_F(ProjectSettingsFixture, PathsResolveAgainstTheProjectFolder)
{
    ProjectSettings settings("/proj");
    settings.setResourcesPath("/abs/fx");
    // Only relative paths follow the project folder: the default "textures" becomes
    // "/moved/textures", and "/abs/fx" stays.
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
    // The copy is deep: target has its own exporter settings object and does not share the one of
    // source.
    EXPECT_NE(&copied, &js);

    const auto clone = source.clone();
    EXPECT_EQ(clone->projectDir(), "/a");
    EXPECT_EQ(clone->texturesDir(), "/a/img");
    EXPECT_EQ((exportSettings<Js::V1_0::ExportSettings>(*clone, "Js.v1_0").postExportCmd()), "cmd");
    // Self-assignment must keep the values, so assign may not clear its target before it has read
    // the source.
    source.assign(source);
    EXPECT_EQ(source.texturesDir(), "/a/img");
}

// This test does not use the fixture, so nothing registers exporters inside the scope.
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
    // An id that already has a version passes through unchanged, so mapping twice gives the same
    // result as mapping once.
    EXPECT_EQ(mapLegacyExportId("CsUnity.v1_1"), "CsUnity.v1_1");
}

/*
 * Checks how exporters are registered and looked up, and how export settings survive a save and a
 * load. The settings checks share one path: commonGroup() or a save() call makes bytes, load()
 * reads them back and demands that nothing is left over, and fill() and expectFilled() set and
 * compare the same seven values. Streams of older revisions are written by hand, so the reading
 * side is held to a fixed order of values and not to what save() writes today. The registry is
 * reached through one shared instance, so its tests open an ExporterRegistryScope first.
 */
#include "particle_layout_model/export/common_file_export_settings.h"
#include "particle_layout_model/export/cs_export_settings.h"
#include "particle_layout_model/export/exporter_registry.h"
#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/export/js_export_settings.h"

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

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A target that keeps the default layout and adds one byte of its own at revision 1.
class DefaultLayoutSettings : public CommonFileExportSettings {
public:
    DefaultLayoutSettings()
        : CommonFileExportSettings("out")
    {
    }
    uint8_t extra = 0;

protected:
    void saveTarget(Sl::Saver& saver) const override { saver.writeUInt8(nullptr, extra); }
    // The revision passed in covers the common layout and the target's part together: 3 for the
    // seven common values plus targetRevision() 1 makes 4. A group of revision 3 ends after the
    // capacity scale, so reading the byte there would go past its data.
    void loadTarget(Sl::Loader& loader, uint32_t revision) override
    {
        if (revision >= 4) {
            loader.readUInt8(&extra);
        }
    }
    uint32_t targetRevision() const override { return 1; }
};

// The seven common values up to the given count, in one group of that revision.
Bytes commonGroup(uint32_t revision, int values, uint8_t scale = 50)
{
    // A flag and its string come and go as a pair, so the counts in use are 2, 4, 6 and 7. With 4,
    // for example, the bytes hold enabled, path, command flag and command, and the reader has to
    // supply the rest.
    return bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, revision);
        saver.writeBool(nullptr, true);
        Sl::saveWString(nullptr, saver, "stored");
        if (values > 2) {
            saver.writeBool(nullptr, true);
            Sl::saveString(nullptr, saver, "cmd $f");
        }
        if (values > 4) {
            saver.writeBool(nullptr, true);
            Sl::saveWString(nullptr, saver, "tex");
        }
        if (values > 6) {
            saver.writeUInt8(nullptr, scale);
        }
    });
}

template <typename T>
void load(T& settings, const Bytes& bytes)
{
    // Checking the rest as well as the values catches a reader that skips a trailing value: the
    // values could look right while bytes are left over.
    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    settings.load(loader);
    EXPECT_EQ(loader.remaining(), 0u);
}

// The flags, strings and scale differ from the defaults of new settings, so a value that a load
// should reset, or fails to read, shows up. The scale 42 lies within 1 to 100 and passes the
// setter unchanged.
void fill(CommonFileExportSettings& settings)
{
    settings.setEnabled(true);
    settings.setExportPath("a/b");
    settings.setPostExportCmdEnabled(true);
    settings.setPostExportCmd("run %1");
    settings.setTexturesEnabled(true);
    settings.setTexturesDir("/abs/tex");
    settings.setCapacityScale(42);
}

void expectFilled(const CommonFileExportSettings& settings)
{
    EXPECT_TRUE(settings.isEnabled());
    EXPECT_EQ(settings.exportPath(), "a/b");
    EXPECT_TRUE(settings.isPostExportCmdEnabled());
    EXPECT_EQ(settings.postExportCmd(), "run %1");
    EXPECT_TRUE(settings.isTexturesEnabled());
    EXPECT_EQ(settings.texturesDir(), "/abs/tex");
    EXPECT_EQ(settings.capacityScale(), 42);
}

} // namespace

TEST(ExporterRegistry, FamiliesAndVersionsFollowTheIdOrder)
{
    ExporterRegistryScope registryScope;
    auto& registry = ExporterRegistry::instance();
    // The scope has to come first: the counts below hold only if the registry starts out empty.
    EXPECT_TRUE(registry.empty());
    EXPECT_TRUE(registry.families().empty());
    registerTestExporters();
    registerTestExporters();
    EXPECT_EQ(registry.size(), 6u);
    EXPECT_EQ(registry.families(), (std::vector<std::string>{"CsGeneric", "CsUnity", "GPU33", "Js"}));
    EXPECT_EQ(registry.exportersOfFamily("CsUnity"), (Pairs{{"CsUnity.v1_0", "v1.0"}, {"CsUnity.v1_1", "v1.1"}}));
    EXPECT_EQ(registry.exportersOfFamily("Js"), (Pairs{{"Js.v1_0", "v1.0"}}));
    // A family is matched as a whole and by case: "Cs" is a mere prefix of two families, and "js"
    // differs from "Js" in its first letter.
    EXPECT_TRUE(registry.exportersOfFamily("Cs").empty());
    EXPECT_TRUE(registry.exportersOfFamily("js").empty());
    EXPECT_EQ(std::prev(registry.end())->first, "Js.v1_0");
}

TEST(ExporterRegistry, ASecondRegistrationOfAnIdIsDropped)
{
    ExporterRegistryScope registryScope;
    registerTestExporters();
    auto& registry = ExporterRegistry::instance();
    // This entry differs from the registered one in handler, settings class, family and version,
    // so the checks below would notice if a part of it had been taken over.
    registry.registerExporter(
        "Js.v1_0", nullptr, [] { return std::unique_ptr<ExportSettings>(new GPU33::V1_0::ExportSettings("x")); },
        "Other", "v9");
    ASSERT_EQ(std::prev(registry.end())->first, "Js.v1_0");
    const ExporterInfo& info = std::prev(registry.end())->second;
    EXPECT_EQ(info.family, "Js");
    EXPECT_EQ(info.version, "v1.0");
    EXPECT_NE(dynamic_cast<Js::V1_0::ExportSettings*>(info.settingsFactory().get()), nullptr);
    EXPECT_TRUE(static_cast<bool>(info.handlerFactory));
}

TEST(ExportSettings, NewSettingsHoldTheirDefaults)
{
    const Cs::V1_1::ExportSettingsUnity unity;
    EXPECT_EQ(unity.exportPath(), "export_unity");
    EXPECT_FALSE(unity.isEnabled());
    EXPECT_FALSE(unity.isPostExportCmdEnabled());
    EXPECT_TRUE(unity.postExportCmd().empty());
    EXPECT_FALSE(unity.isTexturesEnabled());
    EXPECT_TRUE(unity.texturesDir().empty());
    EXPECT_EQ(unity.capacityScale(), 100);
    EXPECT_EQ(Cs::V1_0::ExportSettingsGeneric().exportPath(), "export_cs");
    EXPECT_EQ(Cs::V1_1::ExportSettingsGeneric().exportPath(), "export_cs");
    EXPECT_EQ(Cs::V1_0::ExportSettingsUnity().exportPath(), "export_unity");
    EXPECT_EQ(Js::V1_0::ExportSettings("export_js").exportType(), Js::V1_0::ExportSettings::Umd);
}

TEST(ExportSettings, CapacityScaleIsClampedByTheSetter)
{
    // Both ends of the uint8_t range are tried: 0 rises to 1, and 150 and 255 fall to 100.
    const std::vector<std::pair<int, int>> cases{{0, 1}, {1, 1}, {100, 100}, {150, 100}, {255, 100}};
    for (const auto& [given, stored] : cases) {
        DefaultLayoutSettings settings;
        settings.setCapacityScale(static_cast<uint8_t>(given));
        EXPECT_EQ(settings.capacityScale(), stored) << given;
    }
}

TEST(ExportSettings, EveryClassReadsBackWhatItSaved)
{
    std::vector<std::unique_ptr<CommonFileExportSettings>> classes;
    classes.push_back(std::make_unique<DefaultLayoutSettings>());
    classes.push_back(std::make_unique<Js::V1_0::ExportSettings>("export_js"));
    classes.push_back(std::make_unique<Cs::V1_0::ExportSettingsGeneric>());
    classes.push_back(std::make_unique<Cs::V1_0::ExportSettingsUnity>());
    classes.push_back(std::make_unique<Cs::V1_1::ExportSettingsGeneric>());
    classes.push_back(std::make_unique<Cs::V1_1::ExportSettingsUnity>());
    for (auto& settings : classes) {
        fill(*settings);
        const Bytes bytes = bytesOf([&](Sl::Saver& saver) { settings->save(saver); });
        DefaultLayoutSettings plain;
        Js::V1_0::ExportSettings js("x");
        Cs::V1_1::ExportSettingsUnity cs;
        // Picks the reader by the class that saved: the default layout and Js read their own
        // bytes, while the four Cs classes are all read by the V1_1 Unity one. That holds them to
        // one common layout. The casts give the branches a common pointer type.
        CommonFileExportSettings* fresh = dynamic_cast<DefaultLayoutSettings*>(settings.get())
                                              ? static_cast<CommonFileExportSettings*>(&plain)
                                              : dynamic_cast<Js::V1_0::ExportSettings*>(settings.get())
                                                    ? static_cast<CommonFileExportSettings*>(&js)
                                                    : &cs;
        load(*fresh, bytes);
        expectFilled(*fresh);
    }

    Js::V1_0::ExportSettings js("x");
    js.setExportType(Js::V1_0::ExportSettings::Es6);
    Js::V1_0::ExportSettings jsCopy("y");
    load(jsCopy, bytesOf([&](Sl::Saver& saver) { js.save(saver); }));
    EXPECT_EQ(jsCopy.exportType(), Js::V1_0::ExportSettings::Es6);
    // The setter keeps any value; the file keeps its low 8 bits.
    js.setExportType(0x107);
    EXPECT_EQ(js.exportType(), 0x107);
    load(jsCopy, bytesOf([&](Sl::Saver& saver) { js.save(saver); }));
    // 0x107 is 263; its low byte 0x07 is what comes back.
    EXPECT_EQ(jsCopy.exportType(), 7);

    GPU33::V1_0::ExportSettings gpu("export_gpu33");
    gpu.setEnabled(true);
    gpu.setExportPath("shaders");
    GPU33::V1_0::ExportSettings gpuCopy("z");
    load(gpuCopy, bytesOf([&](Sl::Saver& saver) { gpu.save(saver); }));
    EXPECT_TRUE(gpuCopy.isEnabled());
    EXPECT_EQ(gpuCopy.exportPath(), "shaders");
}

TEST(ExportSettings, DefaultLayoutReadsOlderRevisions)
{
    DefaultLayoutSettings revision1;
    // Filled first, so the load has something to reset: revision 1 ends after the command, and the
    // texture values and the scale must return to their defaults and not keep "/abs/tex" and 42.
    fill(revision1);
    load(revision1, commonGroup(1, 4));
    EXPECT_TRUE(revision1.isPostExportCmdEnabled());
    EXPECT_EQ(revision1.postExportCmd(), "cmd $f");
    EXPECT_FALSE(revision1.isTexturesEnabled());
    EXPECT_TRUE(revision1.texturesDir().empty());
    EXPECT_EQ(revision1.capacityScale(), 100);

    DefaultLayoutSettings revision3;
    // The loader clamps too: a stored 0 becomes 1 and a stored 255 becomes 100, without the
    // setter's help.
    load(revision3, commonGroup(3, 7, 0));
    EXPECT_EQ(revision3.capacityScale(), 1);
    EXPECT_EQ(revision3.texturesDir(), "tex");
    load(revision3, commonGroup(3, 7, 255));
    EXPECT_EQ(revision3.capacityScale(), 100);

    // The target's own part raises the revision.
    DefaultLayoutSettings newer;
    newer.extra = 7;
    const Bytes bytes = bytesOf([&](Sl::Saver& saver) { newer.save(saver); });
    DefaultLayoutSettings copy;
    load(copy, bytes);
    EXPECT_EQ(copy.extra, 7);
    Cs::V1_0::ExportSettingsGeneric cs;
    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The bytes carry revision 4, while the Cs layout has its seven values complete at revision 2.
    // It refuses the newer group and does not read part of it.
    EXPECT_THROW(cs.load(loader), Sl::OldLoaderVersionException);
}

TEST(ExportSettings, CsLayoutReadsOlderRevisions)
{
    Cs::V1_0::ExportSettingsUnity revision0;
    fill(revision0);
    // The Cs layout counts differently from the default one: revision 0 holds two values, revision
    // 1 six and revision 2 all seven.
    load(revision0, commonGroup(0, 2));
    EXPECT_TRUE(revision0.isEnabled());
    EXPECT_EQ(revision0.exportPath(), "stored");
    EXPECT_FALSE(revision0.isPostExportCmdEnabled());
    EXPECT_TRUE(revision0.postExportCmd().empty());
    EXPECT_FALSE(revision0.isTexturesEnabled());
    EXPECT_TRUE(revision0.texturesDir().empty());
    EXPECT_EQ(revision0.capacityScale(), 100);

    Cs::V1_1::ExportSettingsGeneric revision1;
    load(revision1, commonGroup(1, 6));
    EXPECT_EQ(revision1.postExportCmd(), "cmd $f");
    EXPECT_EQ(revision1.texturesDir(), "tex");
    EXPECT_EQ(revision1.capacityScale(), 100);

    Cs::V1_1::ExportSettingsGeneric revision2;
    load(revision2, commonGroup(2, 7, 0));
    EXPECT_EQ(revision2.capacityScale(), 1);
}

TEST(ExportSettings, JsReadsEveryStoredRevision)
{
    // One stored revision: tail writes what follows the two values shared by all revisions, and
    // the other fields are what the settings must hold after the load.
    struct Case {
        uint32_t revision;
        std::function<void(Sl::Saver&)> tail; // after enabled and the export path
        int32_t exportType;
        std::string command;
        bool texturesEnabled;
        uint8_t scale;
    };
    const std::vector<Case> cases{
        {0, [](Sl::Saver&) {}, 0, "", false, 100},
        {1, [](Sl::Saver& s) { s.writeBool(nullptr, true); }, 1, "", false, 100},
        {2, [](Sl::Saver& s) { s.writeUInt8(nullptr, 2); }, 2, "", false, 100},
        {3,
         [](Sl::Saver& s) {
             s.writeUInt8(nullptr, 2);
             Sl::saveString(nullptr, s, "go");
         },
         2, "go", false, 100},
        {4,
         [](Sl::Saver& s) {
             s.writeUInt8(nullptr, 1);
             Sl::saveString(nullptr, s, "");
             s.writeBool(nullptr, true);
             Sl::saveWString(nullptr, s, "tex");
         },
         1, "", true, 100},
        {5,
         [](Sl::Saver& s) {
             // From revision 5 the common values come first, with a command flag of their own, and
             // the export type moves to the end.
             s.writeBool(nullptr, true);
             Sl::saveString(nullptr, s, "go");
             s.writeBool(nullptr, true);
             Sl::saveWString(nullptr, s, "tex");
             s.writeUInt8(nullptr, 2);
         },
         2, "go", true, 100},
        {6,
         [](Sl::Saver& s) {
             s.writeBool(nullptr, false);
             Sl::saveString(nullptr, s, "go");
             s.writeBool(nullptr, false);
             Sl::saveWString(nullptr, s, "");
             s.writeUInt8(nullptr, 0);
             s.writeUInt8(nullptr, 0);
         },
         0, "go", false, 1},
    };
    for (const Case& c : cases) {
        Js::V1_0::ExportSettings settings("export_js");
        // The old values must not survive: revision 0 has to clear "run %1" and set the scale from
        // 42 to 100.
        fill(settings);
        load(settings, bytesOf([&](Sl::Saver& saver) {
                 Sl::SaverGroup group(saver, c.revision);
                 saver.writeBool(nullptr, true);
                 Sl::saveWString(nullptr, saver, "stored");
                 c.tail(saver);
             }));
        EXPECT_EQ(settings.exportPath(), "stored") << c.revision;
        EXPECT_EQ(settings.exportType(), c.exportType) << c.revision;
        EXPECT_EQ(settings.postExportCmd(), c.command) << c.revision;
        // Before revision 5 no command flag is stored, so it follows from the command: "go"
        // switches it on, an empty one off. Revision 6 stores false beside "go", which this rule
        // would get wrong.
        if (c.revision < 5) {
            EXPECT_EQ(settings.isPostExportCmdEnabled(), !c.command.empty()) << c.revision;
        }
        EXPECT_EQ(settings.isTexturesEnabled(), c.texturesEnabled) << c.revision;
        EXPECT_EQ(settings.capacityScale(), c.scale) << c.revision;
    }
}

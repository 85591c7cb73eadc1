// The project's GPU33 target: its names, its folder, the files it writes into a real project.
#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/export_handler.h"
#include "exporters/gpu33/tests/source/sample_effects.h"
#include "exporters/registry/standard_exporters.h"

#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"

#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/temp_project.h"

#include <boost/filesystem/operations.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

namespace {

namespace fs = boost::filesystem;
using Plm::GPU33::V1_0::ExportHandler;
using Plm::GPU33::V1_0::ExportSettings;
using PlmTest::readFile;
using PlmTest::writeFile;

std::vector<uint8_t> bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Every file under the folder, relative to it.
std::set<fs::path> filesUnder(const fs::path& root)
{
    // Directory iteration has no defined order, so the paths go into a sorted set that a test can
    // compare whole with the expected one.
    std::set<fs::path> files;
    // The default-constructed end stops the walk. Without an error code argument the iterator
    // throws when root does not exist, so an export that made no folder ends the test with an
    // exception, not with an empty set.
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
        if (fs::is_regular_file(it->status())) {
            files.insert(fs::relative(it->path(), root));
        }
    }
    return files;
}

// Fixture on a temporary project with the standard exporters registered. It keeps direct pointers
// to the GPU33 handler and settings that the project holds, so they may be used only while that
// project exists.
class Gpu33ExportHandler : public ::testing::Test, protected PlmTest::TempProject {
protected:
    Gpu33ExportHandler()
        : TempProject(Plm::registerStandardExportFactories)
    {
        // An unregistered name throws here, while a handler of another class gives null, which the
        // first test checks.
        handler = dynamic_cast<ExportHandler*>(project->exportHandlers().at("GPU33.v1_0").get());
        settings = project->settings().findExportSettingsOfType<ExportSettings>();
    }

    // Builds the expected start of an exported file from the revision the resource has at the time
    // of the call: a comment line with revision, exporter name and version, then an empty line.
    static std::string header(const Plm::ProjectResourceHandler& resource)
    {
        return "// " + boost::uuids::to_string(resource.exportRevision()) + " GPU33 1.0\n\n";
    }

    ExportHandler* handler = nullptr;
    ExportSettings* settings = nullptr;
};

TEST_F(Gpu33ExportHandler, NamesTheTarget)
{
    // ASSERT leaves the test here, before a null pointer is used below.
    ASSERT_TRUE(handler);
    ASSERT_TRUE(settings);
    EXPECT_EQ(handler->exporterKind(), 2);
    EXPECT_EQ(handler->exporterName(), "GPU33");
    EXPECT_EQ(handler->exporterVersion(), "1.0");
    EXPECT_STREQ(handler->exporterId(), "gpu33.v1_0.exporter");
    EXPECT_EQ(handler->extension(), "shader");
    auto fx = effect("fire", "effects");
    EXPECT_TRUE(handler->exportParameters(*fx).empty());
    EXPECT_EQ(handler->exportedFileName(*fx), "effects/fire.shader");
    EXPECT_EQ(handler->exportFilePathForResource(*fx), dir / "export_gpu33" / "effects" / "fire.shader");
}

// A new project's target is off and exports to its own folder; the handler follows the settings.
TEST_F(Gpu33ExportHandler, FollowsTheProjectsSettings)
{
    EXPECT_FALSE(settings->isEnabled());
    EXPECT_EQ(settings->exportPath(), "export_gpu33");
    EXPECT_FALSE(handler->isEnabled());
    settings->setEnabled(true);
    EXPECT_TRUE(handler->isEnabled());
    // The lookup by name and the lookup by type must give the same object, so the pointers are
    // compared.
    EXPECT_EQ(project->settings().findExportSettings("GPU33.v1_0"), settings);
}

TEST_F(Gpu33ExportHandler, OutputPathIsTheExportPathMadeAbsolute)
{
    // An empty path means the project folder itself, a relative one is placed under it, and an
    // absolute one stays as it is.
    const std::pair<fs::path, fs::path> cases[] = {
        {"export_gpu33", dir / "export_gpu33"},
        {"", dir.path()},
        {"out/gpu", dir / "out" / "gpu"},
        // Written on Windows.
        {"out\\gpu", dir / "out" / "gpu"},
        {"/data/shaders", "/data/shaders"},
    };
    // One settings object is changed on each pass, so the handler has to work out its path anew at
    // each call; a path remembered from the first case would fail the second.
    for (const auto& [exportPath, output] : cases) {
        settings->setExportPath(exportPath);
        EXPECT_EQ(handler->outputPath(), output) << exportPath;
    }
}

// The file is the header line, an empty line and the text returned for the effect, which the
// runtime reads back; nothing else is written.
TEST_F(Gpu33ExportHandler, ExportWritesTheTextBehindTheHeaderLineAndNothingElse)
{
    settings->setEnabled(true);
    auto fx = effect("fire", "effects");
    Plm::System& system = fx->resource()->asSystemResource()->system();
    // The effect must use a texture, or the check that only the shader file is written would show
    // nothing about textures.
    ASSERT_FALSE(fx->externals().textures.empty());
    writeFile(project->settings().texturesDir() / "default.png", "PNG");
    const std::string text = Gpu33Test::effectSource(system, false, false);

    // An empty string is the result expected of an export without errors.
    EXPECT_EQ(handler->exportSystem(*fx, bytes(text)), "");
    const fs::path file = dir / "export_gpu33" / "effects" / "fire.shader";
    const std::string written = readFile(file);
    EXPECT_EQ(written, header(*fx) + text);
    EXPECT_EQ(filesUnder(dir / "export_gpu33"), (std::set<fs::path>{"effects/fire.shader"}));
    // The cut takes off exactly the header and its empty line, so the runtime parses the same text
    // that was passed to the export.
    EXPECT_TRUE(::GPU33::EffectSource::fromText(written.substr(header(*fx).size())));
    EXPECT_FALSE(handler->isExportOutdated(*fx));
    EXPECT_EQ(handler->readFileHeader(file).exporterName, "GPU33");
}

TEST_F(Gpu33ExportHandler, CleaningRemovesOnlyStaleExportsOfThisTarget)
{
    settings->setEnabled(true);
    auto kept = effect("kept");
    auto gone = effect("gone");
    ASSERT_EQ(handler->exportSystem(*kept, bytes("//DESC 1\n")), "");
    ASSERT_EQ(handler->exportSystem(*gone, bytes("//DESC 2\n")), "");
    // Deleting the file, dropping the test's own reference and rescanning leave the export of
    // "gone" without an effect in the project. All three come before the cleaning.
    fs::remove(gone->path());
    gone.reset();
    Plm::ProjectFolder::ScanReport report;
    project->refresh(report);
    const fs::path out = dir / "export_gpu33";
    // Two files that must survive: one without a header line, and one whose header names another
    // exporter.
    writeFile(out / "mine.shader", "void main() {}\n");
    writeFile(out / "other.shader", "// 0c6a9d34-5b1e-4a7f-9a51-2f4d8e6b7c10 JS 1.0\n\nx");
    // Of the four files in the folder only gone.shader counts.
    EXPECT_EQ(project->cleanExportDirectories(), 1);
    EXPECT_FALSE(fs::exists(out / "gone.shader"));
    EXPECT_TRUE(fs::exists(out / "kept.shader"));
    EXPECT_TRUE(fs::exists(out / "mine.shader"));
    EXPECT_TRUE(fs::exists(out / "other.shader"));
}

TEST_F(Gpu33ExportHandler, SystemCompilersComeCompiled)
{
    auto fx = effect("fx");
    Plm::System& system = fx->resource()->asSystemResource()->system();
    auto emitter = std::make_unique<Plm::Emitter>("trail");
    emitter->addBlock(Plm::BlockConstructStrip::create());
    system.addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(emitter)));
    // Nothing here starts a compile, yet both results already list their failures. Two calls for
    // one system give two separate compilers.
    const auto first = handler->createSystemCompiler(system);
    const auto second = handler->createSystemCompiler(system);
    ASSERT_TRUE(std::dynamic_pointer_cast<Plm::GPU33::SystemExportCompiler>(first));
    EXPECT_NE(first, second);
    // The new effect's own emitter is taken; the strip emitter has been refused already.
    EXPECT_EQ(first->failedEmitterCompilers().size(), 1u);
    EXPECT_EQ(second->failedEmitterCompilers().size(), 1u);
}

TEST_F(Gpu33ExportHandler, SettingsComeBackFromTheProjectFile)
{
    settings->setEnabled(true);
    // The bytes C3 A9 are "é" in UTF-8. A hex escape runs on while hex digits follow; "t" is none,
    // so each escape ends where intended. The path also holds a space.
    settings->setExportPath("shaders/gpu33 \xc3\xa9t\xc3\xa9");
    ASSERT_TRUE(project->save());
    // The old project is destroyed before the file is opened, so the values below can come only
    // from disk. From here on the fixture's handler and settings must not be used.
    project.reset();

    project = Plm::Project::open(dir / "p.cvproj");
    ASSERT_TRUE(project);
    const auto* loaded = project->settings().findExportSettingsOfType<ExportSettings>();
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isEnabled());
    EXPECT_EQ(loaded->exportPath(), "shaders/gpu33 \xc3\xa9t\xc3\xa9");
    EXPECT_EQ(project->exportHandlers().at("GPU33.v1_0")->outputPath(), dir / "shaders" / "gpu33 \xc3\xa9t\xc3\xa9");
}

} // namespace

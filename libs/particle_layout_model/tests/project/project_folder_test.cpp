#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/testing/temp_dir.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

using namespace Plm;
using PlmTest::TempDir;
using PlmTest::readFile;
using PlmTest::writeFile;
namespace fs = boost::filesystem;

namespace {

std::shared_ptr<ProjectResourceHandler> addEffect(ProjectFolder& folder, const std::string& name)
{
    std::unique_ptr<ProjectResource> resource = std::make_unique<ProjectResourceSystem>(System::create(name));
    return folder.addNewResource(name, resource);
}

std::vector<std::string> handlerNames(const ProjectFolder& folder)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < folder.numHandlers(); ++i) {
        names.push_back(folder.handler(i)->fileName());
    }
    return names;
}

} // namespace

TEST(ProjectFolder, ScanFindsResourcesByExactExtensionInPathOrder)
{
    TempDir dir;
    ProjectFolder seed(nullptr, dir.path());
    ASSERT_TRUE(addEffect(seed, "effect"));
    const std::string bytes = readFile(dir / "effect.cved");
    for (const char* name : {"a.b.cved", "effect.CVED", "effect.autosave", "z.cved", "c/zz/deep.cved", "b/x.cved"}) {
        writeFile(dir / name, bytes);
    }
    fs::create_directories(dir / "empty");

    ProjectFolder root(nullptr, dir.path());
    ProjectFolder::ScanReport report;
    root.scan(report, boost::none);
    EXPECT_EQ(handlerNames(root), (std::vector<std::string>{"a.b", "effect", "z"}));
    ASSERT_EQ(root.numFolders(), 3u);
    EXPECT_EQ(root.folder(0).name(), "b");
    EXPECT_EQ(root.folder(1).name(), "c");
    EXPECT_EQ(root.folder(2).name(), "empty");
    const ProjectFolder& deep = root.folder(1).folder(0);
    EXPECT_EQ(deep.relativePath(root), "c/zz");
    EXPECT_EQ(root.relativePath(root), "");
    EXPECT_TRUE(root.isAncestorOf(deep));
    EXPECT_FALSE(root.isAncestorOf(root));
    EXPECT_FALSE(root.hasChildFolder(deep));
    EXPECT_EQ(root.findFolder(dir / "c" / "zz"), &deep);
    EXPECT_TRUE(root.findHandler(dir / "c" / "zz" / "deep.cved"));
    EXPECT_FALSE(root.findOwnHandler(dir / "c" / "zz" / "deep.cved"));
    EXPECT_TRUE(report.missingFolders.empty() && report.missingResources.empty() && report.changedResources.empty());
}

TEST(ProjectFolder, VanishedAndChangedItemsAreKeptOnlyWithUnsavedChangesOrTheKeptPath)
{
    TempDir dir;
    fs::create_directories(dir / "sub");
    ProjectFolder root(nullptr, dir.path());
    ProjectFolder::ScanReport report;
    root.scan(report, boost::none);
    ProjectFolder& sub = root.folder(0);
    auto dirty = addEffect(sub, "dirty");
    auto clean = addEffect(sub, "clean");
    auto changed = addEffect(root, "changed");
    auto kept = addEffect(root, "kept");
    dirty->forgetSavedRevision();

    // Changed outside: the unsaved or kept ones are reported, the others reloaded.
    const std::string otherBytes = readFile(clean->path());
    writeFile(changed->path(), otherBytes);
    writeFile(kept->path(), otherBytes);
    fs::remove_all(dir / "sub");
    root.scan(report, kept->path());
    EXPECT_EQ(report.missingFolders, (std::vector<fs::path>{dir / "sub"}));
    EXPECT_EQ(report.missingResources, (std::vector<fs::path>{dirty->path()}));
    EXPECT_EQ(report.changedResources, (std::vector<fs::path>{kept->path()}));
    ASSERT_EQ(root.numFolders(), 1u);
    EXPECT_EQ(handlerNames(root.folder(0)), (std::vector<std::string>{"dirty"}));
    EXPECT_EQ(changed->id(), clean->id());

    // Without unsaved changes the folder goes and nothing is reported.
    dirty->unload();
    ProjectFolder::ScanReport second;
    root.scan(second, boost::none);
    EXPECT_EQ(root.numFolders(), 0u);
    EXPECT_TRUE(second.missingFolders.empty() && second.missingResources.empty());
}

TEST(ProjectFolder, UniqueNamesCountUpFromOne)
{
    TempDir dir;
    ProjectFolder root(nullptr, dir.path());
    EXPECT_EQ(root.makeUniqueName("Folder", ""), "Folder");
    fs::create_directories(dir / "Folder");
    fs::create_directories(dir / "Folder (1)");
    EXPECT_EQ(root.makeUniqueName("Folder", ""), "Folder (2)");
    writeFile(dir / "fx.cved", "");
    EXPECT_EQ(root.makeUniqueName("fx", ".cved"), "fx (1)");
}

TEST(ProjectFolder, LinkLoopsAndUnreadableFilesDoNotStopTheScan)
{
    TempDir dir;
    ProjectFolder seed(nullptr, dir / "a");
    ASSERT_TRUE(addEffect(seed, "good"));
    fs::create_directory_symlink(dir.path(), dir / "a" / "loop");
    fs::create_directory_symlink(dir / "a", dir / "a" / "self");
    // A link to nowhere with the resource extension.
    fs::create_symlink(dir / "nothing", dir / "a" / "broken.cved");
    writeFile(dir / "a" / "damaged.cved", "x");

    ProjectFolder root(nullptr, dir.path());
    ProjectFolder::ScanReport report;
    root.scan(report, boost::none);
    ASSERT_EQ(root.numFolders(), 1u);
    EXPECT_EQ(handlerNames(root.folder(0)), (std::vector<std::string>{"good"}));
    EXPECT_EQ(root.folder(0).numFolders(), 0u);
}

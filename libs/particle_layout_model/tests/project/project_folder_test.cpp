/*
 * These tests build a ProjectFolder tree from real files in a temporary directory and check what
 * scan() adds, keeps, drops and reports. Where a test needs valid effect files, it adds one effect
 * through a seed folder and may copy that file's bytes under other names. A separate root on the
 * same directory is then scanned, so its content comes from the scan alone. Later scans of the
 * same root show which state it carries over, while a new ScanReport separates the findings of one
 * scan from the next.
 */
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "utils/io/file_io.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace Plm;
using PlmTest::TempDir;
using PlmTest::readFile;
using PlmTest::writeFile;
namespace fs = boost::filesystem;

namespace {

// Adding the resource also writes its file: callers read name.cved from disk straight afterwards
// without saving. The returned handler is shared, so a test can go on using it after the folder
// has dropped it.
std::shared_ptr<ProjectResourceHandler> addEffect(ProjectFolder& folder, const std::string& name)
{
    std::unique_ptr<ProjectResource> resource = std::make_unique<ProjectResourceSystem>(System::create(name));
    return folder.addNewResource(name, resource);
}

// Lists the handlers of this one folder, without its subfolders, in index order and without the
// extension. Comparing the result with a vector therefore checks the order of the handlers as well
// as their names.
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
    // Each name stands for one rule. "a.b.cved" loses only its last extension and becomes "a.b",
    // "effect.CVED" differs in case and is left out, and "effect.autosave" has another extension.
    // The nested paths rely on writeFile making the folders, since nothing else here creates "b"
    // or "c/zz".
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
    // Index 1 is "c" because folders are sorted by name, and its first child is "zz". This
    // reference is only right while the order checked above holds.
    const ProjectFolder& deep = root.folder(1).folder(0);
    EXPECT_EQ(deep.relativePath(root), "c/zz");
    EXPECT_EQ(root.relativePath(root), "");
    EXPECT_TRUE(root.isAncestorOf(deep));
    EXPECT_FALSE(root.isAncestorOf(root));
    // hasChildFolder looks at direct children only, whereas isAncestorOf reaches any depth but
    // leaves out the folder itself. "c/zz" is two levels down, so the first says no and the second
    // yes.
    EXPECT_FALSE(root.hasChildFolder(deep));
    EXPECT_EQ(root.findFolder(dir / "c" / "zz"), &deep);
    EXPECT_TRUE(root.findHandler(dir / "c" / "zz" / "deep.cved"));
    // The same path gives two answers: findHandler goes down into subfolders, findOwnHandler stays
    // with the handlers of the root itself.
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
    // This makes the handler count as having unsaved changes without an edit, which is what should
    // keep it in the tree once its file is gone.
    dirty->forgetSavedRevision();

    // Changed outside: the unsaved or kept ones are reported, the others reloaded.
    const std::string otherBytes = readFile(clean->path());
    writeFile(changed->path(), otherBytes);
    writeFile(kept->path(), otherBytes);
    fs::remove_all(dir / "sub");
    // Passing the path of "kept" makes the scan report its changed file rather than reload it,
    // although it has no unsaved changes. "changed" got the same new bytes but is not the kept
    // path, so it is reloaded silently.
    root.scan(report, kept->path());
    // The folder is gone from disk but stays in the tree because it still holds "dirty". "clean"
    // had nothing unsaved and leaves without a report.
    EXPECT_EQ(report.missingFolders, (std::vector<fs::path>{dir / "sub"}));
    EXPECT_EQ(report.missingResources, (std::vector<fs::path>{dirty->path()}));
    EXPECT_EQ(report.changedResources, (std::vector<fs::path>{kept->path()}));
    ASSERT_EQ(root.numFolders(), 1u);
    EXPECT_EQ(handlerNames(root.folder(0)), (std::vector<std::string>{"dirty"}));
    // The id comes from the file content, so equal ids prove that "changed" was read again from
    // the bytes of "clean". The shared pointer keeps the "clean" handler usable although the scan
    // removed it from the tree.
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
    // The root was never scanned after these folders were made, so taken names are looked up on
    // disk and not in the tree. "Folder" and "Folder (1)" both exist, which leaves 2 as the first
    // free number.
    EXPECT_EQ(root.makeUniqueName("Folder", ""), "Folder (2)");
    writeFile(dir / "fx.cved", "");
    // The extension takes part in the check but not in the result: "fx.cved" exists, so the answer
    // is "fx (1)" and the caller adds ".cved" itself. An empty file is enough to occupy a name.
    EXPECT_EQ(root.makeUniqueName("fx", ".cved"), "fx (1)");
}

TEST(ProjectFolder, LinkLoopsAndUnreadableFilesDoNotStopTheScan)
{
    TempDir dir;
    ProjectFolder seed(nullptr, dir / "a");
    ASSERT_TRUE(addEffect(seed, "good"));
    // One link leads to the parent of "a" and the other to "a" itself, so a scan that followed
    // either would come back to the same folder again and again.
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
    // Links to directories are not listed as folders at all, so neither "loop" nor "self" shows up
    // as a child of "a".
    EXPECT_EQ(root.folder(0).numFolders(), 0u);
}

// A bound of the scan (entries, depth, time) ends it there; what it did not reach keeps its
// state, and a later scan within the bounds finds the rest.
TEST(ProjectFolder, TheScanIsBoundedByEntriesDepthAndTime)
{
    TempDir dir;
    ProjectFolder seed(nullptr, dir.path());
    ASSERT_TRUE(addEffect(seed, "seed"));
    const std::string bytes = readFile(dir / "seed.cved");
    // The seed file only supplied valid bytes. Removing it leaves exactly 300 + 1 = 301 effects to
    // find.
    fs::remove(dir / "seed.cved");
    // Wide: 300 effects in one folder. Deep: a chain of 12 folders, an effect at its end.
    for (int i = 0; i < 300; ++i) {
        writeFile(dir / "wide" / ("e" + std::to_string(1000 + i) + ".cved"), bytes);
    }
    fs::path deep = dir / "deep";
    for (int level = 0; level < 12; ++level) {
        deep /= "d" + std::to_string(level);
    }
    writeFile(deep / "end.cved", bytes);
    // Counts the effects of a folder and everything below it, using its own stack of open folders
    // instead of recursion. The visiting order does not matter for a sum.
    const auto effectsBelow = [](const ProjectFolder& folder) {
        std::vector<const ProjectFolder*> open{&folder};
        size_t count = 0;
        while (!open.empty()) {
            const ProjectFolder* next = open.back();
            open.pop_back();
            count += next->numHandlers();
            for (size_t i = 0; i < next->numFolders(); ++i) {
                open.push_back(&next->folder(i));
            }
        }
        return count;
    };

    struct Case {
        const char* name;
        ScanLimits limits;
        size_t effects;
        bool bounded;
    };
    // Each bounded case tightens one limit and leaves the others wide enough for the whole tree.
    // With a depth of 5 the 300 effects one folder down are all found, but the one at the end of
    // the chain is not, hence 300. A time of zero ends the scan before it finds an effect.
    const Case cases[] = {
        {"unbounded", ScanLimits{}, 301, false},
        {"entries", ScanLimits{100, 16, std::chrono::milliseconds(60000)}, 0, true},
        {"depth", ScanLimits{20000, 5, std::chrono::milliseconds(60000)}, 300, true},
        {"time", ScanLimits{20000, 16, std::chrono::milliseconds(0)}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectFolder root(nullptr, dir.path());
        ProjectFolder::ScanReport report;
        root.scan(report, boost::none, c.limits);
        EXPECT_EQ(report.bounded, c.bounded);
        // The effects value of the "entries" case is not compared. That case has only an upper
        // limit, strictly below its 100 entries.
        if (std::string(c.name) != "entries") {
            EXPECT_EQ(effectsBelow(root), c.effects);
        } else {
            EXPECT_LT(effectsBelow(root), 100u) << "no more entries than the bound are listed";
        }
        // Bounded again: what the first scan found stays, what it did not reach is not dropped.
        const size_t found = effectsBelow(root);
        ProjectFolder::ScanReport again;
        // A limit of zero entries means this scan reaches nothing. If unreached items were treated
        // as missing from disk, the whole tree would be emptied here.
        root.scan(again, boost::none, ScanLimits{0, 16, std::chrono::milliseconds(60000)});
        EXPECT_TRUE(again.bounded);
        EXPECT_EQ(effectsBelow(root), found);
        ProjectFolder::ScanReport full;
        // Scanning the same root with the default limits must complete the partial tree: the depth
        // case goes from 300 to 301 effects, the time case from 0 to 301.
        root.scan(full, boost::none);
        EXPECT_FALSE(full.bounded);
        EXPECT_EQ(effectsBelow(root), 301u);
    }
}

// An effect file over the read limit is not in the tree, and the scan says so: once per version
// of the file, again when it changes.
TEST(ProjectFolder, AnEffectFileOverTheReadLimitIsReportedOncePerVersion)
{
    TempDir dir;
    ProjectFolder seed(nullptr, dir.path());
    ASSERT_TRUE(addEffect(seed, "small"));
    const fs::path large = dir / "large.cved";
    writeFile(large, readFile(dir / "small.cved"));
    // The file starts with valid effect bytes and is then stretched to one byte over the limit, so
    // its size is what gets it refused.
    fs::resize_file(large, utils::MaxReadFileBytes + 1);

    ProjectFolder root(nullptr, dir.path());
    ProjectFolder::ScanReport report;
    root.scan(report, boost::none);
    EXPECT_EQ(handlerNames(root), std::vector<std::string>{"small"});
    ASSERT_EQ(report.refusedResources.size(), 1u);
    EXPECT_EQ(report.refusedResources[0].path, large);
    EXPECT_EQ(report.refusedResources[0].reason, "Larger than " + std::to_string(utils::MaxReadFileBytes) + " bytes");

    // The report is new but the root is the same, so what has already been told is remembered
    // outside the report. A caller who wants to show refusals later has to keep them from the
    // first scan.
    ProjectFolder::ScanReport again;
    root.scan(again, boost::none);
    EXPECT_TRUE(again.refusedResources.empty()) << "told once";

    fs::resize_file(large, utils::MaxReadFileBytes + 2);
    ProjectFolder::ScanReport changed;
    root.scan(changed, boost::none);
    EXPECT_EQ(changed.refusedResources.size(), 1u) << "a new version is told again";
}

#include "particle_layout_model/project/folder_scan.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/temp_dir.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace Plm;
using PlmTest::TempDir;
using PlmTest::writeFile;
namespace fs = boost::filesystem;

namespace {

constexpr auto Deadline = std::chrono::seconds(60);

// A tree wide and deep: 40 folders of 30 effect files and a text file each, and a chain of 20
// folders with an effect at its end. The chain passes the depth bound (16).
void makeTree(const fs::path& root, const std::string& bytes = "x")
{
    for (int f = 0; f < 40; ++f) {
        const fs::path folder = root / ("f" + std::to_string(f));
        for (int e = 0; e < 30; ++e) {
            writeFile(folder / ("e" + std::to_string(e) + ".cved"), bytes);
        }
        writeFile(folder / "notes.txt", "x");
    }
    fs::path deep = root / "deep";
    for (int level = 0; level < 20; ++level) {
        deep /= "d" + std::to_string(level);
    }
    writeFile(deep / "end.cved", bytes);
}

// Collects what a scan hands over; set once the last batch came.
struct Collected {
    std::mutex mutex;
    std::vector<FolderScan::Batch> batches;
    std::promise<void> ended;

    FolderScan::Sink sink()
    {
        return [this](FolderScan::Batch batch) {
            const bool last = batch.last;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                batches.push_back(std::move(batch));
            }
            if (last) {
                ended.set_value();
            }
        };
    }
};

} // namespace

// The listing comes in batches while it goes, each folder before what it holds, within the
// bounds, and says when a bound cut it.
TEST(FolderScan, HandsOverBatchesWithinTheBounds)
{
    TempDir dir;
    makeTree(dir.path());
    fs::create_directory_symlink(dir.path(), dir / "f0" / "up"); // a link back up is not followed

    struct Case {
        const char* name;
        ScanLimits limits;
        size_t files; // effect files found
        bool bounded;
    };
    const Case cases[] = {
        {"depth", ScanLimits{}, 1200, true},
        {"deep enough", ScanLimits{20000, 24, std::chrono::milliseconds(60000)}, 1201, false},
        {"entries", ScanLimits{100, 20, std::chrono::milliseconds(60000)}, 0, true},
        {"time", ScanLimits{20000, 20, std::chrono::milliseconds(0)}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Collected got;
        FolderScan::Options options;
        options.limits = c.limits;
        options.batchEntries = 64;
        FolderScan scan(dir.path(), got.sink(), options);
        ASSERT_EQ(got.ended.get_future().wait_for(Deadline), std::future_status::ready);
        const std::lock_guard<std::mutex> lock(got.mutex);
        ASSERT_FALSE(got.batches.empty());
        EXPECT_TRUE(got.batches.back().last);
        EXPECT_EQ(got.batches.back().bounded, c.bounded);
        std::set<fs::path> folders{dir.path()};
        size_t files = 0;
        size_t entries = 0;
        for (size_t b = 0; b < got.batches.size(); ++b) {
            EXPECT_EQ(got.batches[b].last, b + 1 == got.batches.size()) << "only the final batch is the last";
            for (const ScannedEntry& entry : got.batches[b].entries) {
                ++entries;
                EXPECT_TRUE(folders.count(entry.path.parent_path())) << entry.path << " before its folder";
                if (entry.folder) {
                    folders.insert(entry.path);
                } else {
                    EXPECT_EQ(entry.path.extension(), ".cved");
                    ++files;
                }
            }
        }
        if (std::string(c.name) == "entries") {
            EXPECT_LT(entries, 100u);
        } else {
            EXPECT_EQ(files, c.files);
        }
        if (c.files > 0) {
            EXPECT_GT(got.batches.size(), 2u) << "the tree comes in parts";
            EXPECT_FALSE(got.batches.front().last) << "the first part comes before the listing ends";
        }
    }
}

// Once cancel has returned no batch comes, and the scan's thread ends by itself.
TEST(FolderScan, NoBatchAfterCancel)
{
    TempDir dir;
    makeTree(dir.path());
    std::atomic<int> batches{0};
    std::atomic<bool> sawLast{false};
    std::promise<void> first;
    std::promise<void> go;
    std::shared_future<void> goOn = go.get_future().share();
    // Its end tells that the scan's thread let go of the sink.
    struct Probe {
        std::promise<void> gone;
        ~Probe() { gone.set_value(); }
    };
    auto probe = std::make_shared<Probe>();
    std::future<void> threadGone = probe->gone.get_future();
    FolderScan::Options options;
    options.batchEntries = 1;
    auto scan = std::make_unique<FolderScan>(
        dir.path(),
        [&, probe, goOn](FolderScan::Batch batch) {
            sawLast = sawLast || batch.last;
            if (++batches == 1) {
                first.set_value();
                goOn.wait(); // the test cancels meanwhile
            }
        },
        options);
    probe.reset();
    ASSERT_EQ(first.get_future().wait_for(Deadline), std::future_status::ready);
    // cancel waits for the batch being handed over: it runs beside it.
    std::thread canceller([&scan] { scan->cancel(); });
    while (!scan->isCancelled()) {
        std::this_thread::yield();
    }
    go.set_value();
    canceller.join();
    const int atCancel = batches;
    EXPECT_EQ(atCancel, 1);
    scan.reset();
    ASSERT_EQ(threadGone.wait_for(Deadline), std::future_status::ready) << "the scan's thread did not end";
    EXPECT_EQ(batches, atCancel);
    EXPECT_FALSE(sawLast);
}

// A held resources folder, once allowed without a scan, fills in from a listing's batches.
TEST(FolderScan, AnAllowedFolderFillsInFromTheBatches)
{
    TempDir dir;
    {
        auto seed = Project::create(dir / "seed" / "seed.cvproj");
        ASSERT_TRUE(seed);
        ASSERT_TRUE(seed->createSystemResource("fx", seed->settings().resourcesDir()));
        const fs::path effect = seed->settings().resourcesDir() / "fx.cved";
        for (const char* where : {"outside/a", "outside/a/b", "outside/c"}) {
            fs::create_directories(dir / where);
            fs::copy_file(effect, dir / where / "fx.cved");
        }
        auto project = Project::create(dir / "p" / "p.cvproj");
        ASSERT_TRUE(project);
        auto settings = project->settings().clone();
        settings->setResourcesPath("../outside");
        project->applySettings(*settings);
        ASSERT_TRUE(project->save());
    }
    auto project = Project::open(dir / "p" / "p.cvproj");
    ASSERT_TRUE(project && project->isResourcesFolderHeld());
    project->allowResourcesFolder(false);
    EXPECT_FALSE(project->isResourcesFolderHeld());
    EXPECT_EQ(project->handlers().size(), 0u) << "not scanned here";

    Collected got;
    FolderScan::Options options;
    options.batchEntries = 1;
    FolderScan scan(project->settings().resourcesDir(), got.sink(), options);
    ASSERT_EQ(got.ended.get_future().wait_for(Deadline), std::future_status::ready);
    const std::lock_guard<std::mutex> lock(got.mutex);
    size_t seen = 0;
    for (const FolderScan::Batch& batch : got.batches) {
        project->addScanned(batch.entries);
        for (const ScannedEntry& entry : batch.entries) {
            seen += entry.folder ? 0 : 1;
        }
        EXPECT_EQ(project->handlers().size(), seen) << "each batch shows at once";
    }
    project->finishScanned(got.batches.back().bounded);
    EXPECT_FALSE(project->wasLastScanBounded());
    EXPECT_EQ(project->handlers().size(), 3u);
    const ProjectFolder& root = project->rootFolder();
    ASSERT_EQ(root.numFolders(), 2u);
    EXPECT_EQ(root.folder(0).name(), "a");
    EXPECT_EQ(root.folder(1).name(), "c");
    ASSERT_EQ(root.folder(0).numFolders(), 1u);
    EXPECT_EQ(root.folder(0).folder(0).numHandlers(), 1u);

    // A batch again, or one naming a folder the tree does not hold, adds nothing.
    EXPECT_FALSE(project->addScanned(got.batches.front().entries));
    EXPECT_FALSE(project->addScanned({{dir / "elsewhere" / "x.cved", false}, {dir / "elsewhere" / "f", true}}));
    EXPECT_EQ(project->handlers().size(), 3u);
}

/*
 * Lists a folder tree depth first on a detached thread and passes what it finds to a callback in
 * batches. The constructor puts the callback and the options into a state shared with the thread,
 * and Walk collects entries and extras until a batch is due. A batch is passed on with the state's
 * mutex locked, and cancel sets the flag and then takes the same mutex, which is how it waits for
 * a batch on its way. The callback must therefore not cancel or destroy the scan itself: it would
 * wait for its own lock.
 */
#include "particle_layout_model/project/folder_scan.h"

#include "particle_layout_model/project/project_resource_handler.h"

#include "utils/io/file_io.h"

#include <boost/filesystem/operations.hpp>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace fs = boost::filesystem;

namespace Plm {

struct FolderScan::State {
    Sink sink;
    Options options;
    // Held while a batch is handed over: cancel waits for that one, and no other begins.
    std::mutex handing;
    std::atomic<bool> cancelled{false};
};

namespace {

using Clock = std::chrono::steady_clock;

// One listing on the scan's thread.
class Walk {
public:
    Walk(const FolderScan::Options& options, const FolderScan::Sink& sink, std::mutex& handing,
         const std::atomic<bool>& cancelled)
        : options_(options)
        , sink_(sink)
        , handing_(handing)
        , cancelled_(cancelled)
        , deadline_(Clock::now() + options.limits.maxTime)
        , lastHanded_(Clock::now())
    {
    }

    void run(const fs::path& root)
    {
        boost::system::error_code error;
        const fs::path self = fs::canonical(root, error);
        std::set<fs::path> ancestors;
        if (!error) {
            walk(root, self, ancestors, 0);
        }
        // The last batch goes out even when the root could not be resolved or nothing was found,
        // so that the receiver learns of the end; only a cancelled scan sends none.
        hand(true);
    }

private:
    bool stopped() const { return spent_ || cancelled_.load(std::memory_order_relaxed); }

    void walk(const fs::path& dir, const fs::path& self, std::set<fs::path>& ancestors, unsigned depth)
    {
        // The set holds the resolved folders on the way down to this one, which leaves it again at
        // the end: a link to a folder above is skipped, while two links to one folder elsewhere
        // can both be listed.
        ancestors.insert(self);
        boost::system::error_code error;
        fs::directory_iterator it(dir, error);
        for (const fs::directory_iterator end; !error && it != end && !stopped(); it.increment(error)) {
            // Entries that are not handed over count too: with maxEntries at 1000 the 1001st ends
            // the whole listing, since spent_ stops the outer loops as well.
            if (++entries_ > options_.limits.maxEntries || Clock::now() >= deadline_) {
                spent_ = true;
                break;
            }
            const fs::path& entry = it->path();
            boost::system::error_code statusError;
            const fs::file_type type = fs::status(entry, statusError).type();
            if (type == fs::directory_file) {
                boost::system::error_code canonicalError;
                const fs::path canonical = fs::canonical(entry, canonicalError);
                if (canonicalError || ancestors.count(canonical)) {
                    continue; // gone, or a link back up
                }
                if (options_.gate && !options_.gate->allowsFolder(canonical)) {
                    extras_.held.push_back({entry, canonical});
                    continue;
                }
                add({entry, true});
                // The root has depth 0, so with maxDepth at 1 the folders in the root are listed
                // and those inside them are only named.
                if (depth >= options_.limits.maxDepth) {
                    // There, but not listed: what the tree holds of it stays as it is.
                    depthCut_ = true;
                    continue;
                }
                walk(entry, canonical, ancestors, depth + 1);
            } else if (type == fs::regular_file && entry.extension() == ProjectResourceHandler::fileExtension()) {
                add({entry, false});
            } else if (type == fs::regular_file && entry.extension() == ProjectResourceHandler::autosaveExtension()) {
                extras_.autosaves.push_back(entry);
            } else if (type == fs::regular_file && utils::atomicWriteTarget(entry)) {
                extras_.temporaries.push_back(entry);
            }
        }
        // An iterator that failed becomes the end iterator as well, so the error is tested too:
        // only a folder read to its end counts as listed.
        if (!error && it == fs::directory_iterator() && !stopped()) {
            extras_.listed.push_back(dir);
        }
        ancestors.erase(self);
    }

    void add(ScannedEntry entry)
    {
        pending_.push_back(std::move(entry));
        // The interval is looked at only when an entry comes in; time alone sends nothing.
        if (pending_.size() >= options_.batchEntries || Clock::now() - lastHanded_ >= options_.batchInterval) {
            hand(false);
        }
    }

    void hand(bool last)
    {
        FolderScan::Batch batch;
        batch.entries = std::exchange(pending_, {});
        batch.extras = std::exchange(extras_, {});
        batch.last = last;
        batch.bounded = last && (spent_ || depthCut_);
        const std::lock_guard<std::mutex> lock(handing_);
        // The flag is read under the lock: a cancel that has returned is seen here, and a later
        // one waits until the sink is done.
        if (!cancelled_.load() && (last || !batch.entries.empty())) {
            sink_(std::move(batch));
        }
        lastHanded_ = Clock::now();
    }

    const FolderScan::Options& options_;
    const FolderScan::Sink& sink_;
    std::mutex& handing_;
    const std::atomic<bool>& cancelled_;
    const Clock::time_point deadline_;
    Clock::time_point lastHanded_;
    std::vector<ScannedEntry> pending_;
    ScannedExtras extras_;
    size_t entries_ = 0;
    bool spent_ = false;
    bool depthCut_ = false;
};

} // namespace

FolderScan::FolderScan(fs::path root, Sink sink)
    : FolderScan(std::move(root), std::move(sink), Options())
{
}

FolderScan::FolderScan(fs::path root, Sink sink, const Options& options)
    : root_(std::move(root))
    , state_(std::make_shared<State>())
{
    state_->sink = std::move(sink);
    state_->options = options;
    // The thread keeps the state alive; a cancelled scan ends at its next entry, or whenever the
    // file system lets it, without anyone waiting.
    std::thread([state = state_, root = root_] {
        Walk(state->options, state->sink, state->handing, state->cancelled).run(root);
    }).detach();
}

FolderScan::~FolderScan()
{
    cancel();
}

void FolderScan::cancel()
{
    // The listing stops at its next entry; a batch being handed over is waited for.
    state_->cancelled = true;
    const std::lock_guard<std::mutex> lock(state_->handing);
}

bool FolderScan::isCancelled() const
{
    return state_->cancelled.load();
}

} // namespace Plm

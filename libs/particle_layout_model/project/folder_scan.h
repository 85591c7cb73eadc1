#pragma once

#include "particle_layout_model/project/path_gate.h"
#include "particle_layout_model/project/project_folder.h"

#include <boost/filesystem/path.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace Plm {

// A listing of a resources folder on a thread of its own, handed over in batches as it goes:
// the folders below it and the resource files (".cved") in them, each folder before what it
// holds, within the scan limits, with the auto-save copies and the temporary files of saves it
// finds on the way. A link back up is not followed, nor a folder the options' gate does not allow:
// that one is handed over as held.
class FolderScan {
public:
    struct Batch {
        std::vector<ScannedEntry> entries;
        ScannedExtras extras;
        // The listing has ended: no batch follows.
        bool last = false;
        // With last: a bound (entries, depth, time) ended the listing before it reached everything.
        bool bounded = false;
    };
    // Called on the scan's thread, one batch at a time, never after cancel has returned.
    using Sink = std::function<void(Batch batch)>;
    struct Options {
        ScanLimits limits;
        // A batch goes once it holds this many entries, or once this long passed since the last.
        size_t batchEntries = 512;
        std::chrono::milliseconds batchInterval{100};
        // The folders the listing enters (a copy of the project's gate, read on the scan's
        // thread); none: every folder.
        std::shared_ptr<const PathGate> gate;
    };

    // Starts listing the folder. The thread ends by itself; nobody waits for it.
    FolderScan(boost::filesystem::path root, Sink sink, const Options& options);
    FolderScan(boost::filesystem::path root, Sink sink);
    // Cancels.
    ~FolderScan();

    FolderScan(const FolderScan&) = delete;
    FolderScan& operator=(const FolderScan&) = delete;

    const boost::filesystem::path& root() const { return root_; }
    // No batch is handed over once this has returned; the listing stops at its next entry.
    void cancel();
    bool isCancelled() const;

private:
    struct State;
    boost::filesystem::path root_;
    std::shared_ptr<State> state_;
};

} // namespace Plm

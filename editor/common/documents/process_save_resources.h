#pragma once

#include <boost/filesystem/path.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace Plm {
class Project;
}

namespace Ple {

class AutoRefreshHandler;

// Asks, resource by resource, whether to save or discard unsaved changes, settles each answer in
// the model and reports through callbacks. Runs all its questions inside start; keeps itself
// alive while it runs.
class ProcessSaveResources : public std::enable_shared_from_this<ProcessSaveResources> {
public:
    using Callback = std::function<void()>;
    using PathCallback = std::function<void(const boost::filesystem::path&)>;

    ProcessSaveResources(QWidget* widget, Plm::Project* model, std::vector<boost::filesystem::path> paths);

    void setOnDiscarded(PathCallback onDiscarded) { onDiscarded_ = std::move(onDiscarded); }
    void setSaveHooks(Callback beforeSave, Callback afterSave);
    // Save hooks that suspend the project's disk watch around each save (none once it is gone).
    void setWatchHooks(AutoRefreshHandler* watcher);
    // onEach is required. A save that fails shows a box naming the file and why, and ends the
    // process as a cancel does: the resource stays modified and the caller's operation is
    // abandoned. So does No when a file changed on disk since it was read would be replaced.
    void start(Callback onEach, Callback onFinished, Callback onCancelled);

private:
    enum class Answer { Save, Discard };

    void run();
    // False when the save failed or the user would not replace a file changed on disk.
    bool settleFront(Answer answer);
    void cancel();

    QWidget* widget_;
    Plm::Project* model_;
    std::deque<boost::filesystem::path> queue_;
    bool toAll_ = false;
    Answer toAllAnswer_ = Answer::Save;
    Callback onEach_;
    Callback onFinished_;
    Callback onCancelled_;
    Callback beforeSave_;
    Callback afterSave_;
    PathCallback onDiscarded_;
    std::shared_ptr<ProcessSaveResources> self_;
};

} // namespace Ple

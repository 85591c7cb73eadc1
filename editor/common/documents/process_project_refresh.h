#pragma once

#include "particle_layout_model/project/project_folder.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>

#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QString;
class QWidget;

namespace Plm {
class Project;
}

namespace Ple {

class Project;

// Settles with the user what a refresh from disk could not settle alone: the effect open in the
// editor and the resources with unsaved changes that changed or vanished on disk. Asks all its
// questions inside start, then runs its continuation; keeps itself alive until then. Every
// resource and folder is looked up again before it is settled, so that what an earlier answer or
// the event loop of a box took away is passed over.
class ProcessProjectRefresh : public std::enable_shared_from_this<ProcessProjectRefresh> {
public:
    // The answer about the open effect.
    enum OpenEffectAnswer : int {
        None = 0,            // nothing asked
        Reload = 1,          // changed on disk: read it again
        KeepChanged = 2,     // changed on disk: keep the edited state
        ContinueDeleted = 3, // deleted from disk: keep editing it
        CloseDeleted = 4,    // deleted from disk: close and drop it
    };

    ProcessProjectRefresh(QWidget* widget, Project* project, const Plm::ProjectFolder::ScanReport& changes,
                          boost::optional<boost::filesystem::path> openEffect);

    // The continuation is required; it runs before start returns.
    void start(std::function<void()> continuation);

    int openEffectAnswer() const { return openEffectAnswer_; }
    // From start until the continuation has returned.
    bool isRunning() const { return running_; }
    // The resources the user chose to keep although they are gone from disk.
    const std::vector<boost::filesystem::path>& keptPaths() const { return keptPaths_; }

private:
    // A "to All" answer of one list, for the rest of the process.
    struct ToAll {
        bool set = false;
        bool keep = false;
    };

    void run();
    void askAboutOpenEffect();
    void settleDeleted();
    void settleVanishedFolders();
    // The changed files, then those another resource's file replaced, each list asked on its own.
    void settleChanged();
    // Asks, in order, about each resource of the list for which the question still applies, then
    // settles it with the answer (whether to keep its changes).
    void askAboutEach(std::deque<boost::filesystem::path>& list, const QString& title, const QString& question,
                      ToAll& toAll,
                      const std::function<bool(const boost::filesystem::path&)>& applies,
                      const std::function<void(const boost::filesystem::path&, bool)>& settle);
    // Whether the project still has the resource and its file still differs from what it read, or
    // is still gone.
    bool stillChanged(const boost::filesystem::path& path) const;
    bool stillDeleted(const boost::filesystem::path& path) const;
    // Asks a question with Yes, Yes to All, No and No to All about one resource; whether to keep
    // its changes.
    bool askToKeep(const QString& title, const QString& text, ToAll& toAll);
    // Asks a question with Yes and No (Escape answering as `escapeKeeps` says); whether the answer is Yes.
    bool askYes(const QString& title, const QString& text, const QString& informative, bool escapeKeeps);
    Plm::Project* model() const;

    QWidget* widget_;
    QPointer<Project> project_;
    std::vector<boost::filesystem::path> vanishedFolders_;
    std::deque<boost::filesystem::path> deleted_;
    std::deque<boost::filesystem::path> changed_;
    std::vector<boost::filesystem::path> keptPaths_;
    ToAll deletedToAll_;
    ToAll changedToAll_;
    ToAll replacedToAll_;
    boost::optional<boost::filesystem::path> openEffect_;
    int openEffectAnswer_ = None;
    bool running_ = false;
    std::function<void()> continuation_;
    std::shared_ptr<ProcessProjectRefresh> self_;
};

} // namespace Ple

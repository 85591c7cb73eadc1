#pragma once

#include "common/documents/project.h"
#include "common/documents/project_windows.h"
#include "common/notifications/i_notifier.h"

#include "particle_layout_model/testing/temp_dir.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <set>
#include <utility>
#include <vector>

class QFileDialog;
class QProcess;
class QTimer;

namespace Ple {
class AutoRefreshHandler;
}

namespace Plm {
class ProjectResourceHandler;
class System;
} // namespace Plm

namespace PlmTest {
class TestFunc;
}

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace DocumentsTesting {

// The main window's update pass and the resource window's view-state hooks, recorded.
class RecordingWindows : public Ple::IEditorWindows {
public:
    void updateAllWindows() override
    {
        log.push_back("updateAllWindows");
        if (onUpdate) {
            onUpdate();
        }
    }
    boost::optional<boost::filesystem::path> currentResourcePath() const override { return current; }
    std::vector<uint8_t> saveViewData() override
    {
        log.push_back("saveViewData");
        return view;
    }
    void loadViewData(const uint8_t* data, size_t size) override
    {
        log.push_back("loadViewData");
        loaded.assign(data, data + size);
    }
    void updateActions() override { log.push_back("updateActions"); }

    size_t count(const std::string& entry) const;

    std::vector<std::string> log;
    boost::optional<boost::filesystem::path> current;
    // What the resource window's view state is now, and what it was last given.
    std::vector<uint8_t> view;
    std::vector<uint8_t> loaded;
    // Runs at the end of each update pass (ProjectFixture::windowsAsTheProgram).
    std::function<void()> onUpdate;
};

// A project window that records what the project asks of it.
// Its active resource follows the project window's rules: only paths the model knows become
// active, and effects and emitter resources are announced through the project.
class RecordingProjectWnd : public QWidget, public Ple::IProjectWnd {
public:
    RecordingProjectWnd(Ple::Project& project, QWidget* parent, std::vector<std::string>& log);

    QWidget* widget() override { return this; }
    // Drops an active resource the model no longer knows, without a signal.
    void refresh() override;
    void closeAllResources() override;
    void detachModel() override;
    void focusTree() override { log_.push_back("wnd.focusTree"); }
    boost::optional<boost::filesystem::path> activeResource() const override { return active; }
    bool isActiveResource(const boost::filesystem::path& path) const override { return active == path; }
    // Logs "wnd.activateResource <file name>".
    void activateResource(const boost::filesystem::path& path) override;
    // Log "wnd.scrollToResource <file name>" and the like.
    void scrollToResource(const boost::filesystem::path& path) override;
    void selectResource(const boost::filesystem::path& path) override;
    void setExportCompilers(const boost::filesystem::path& path, const ExportCompilers& compilers) override;

    boost::optional<boost::filesystem::path> active;

private:
    Ple::Project& project_;
    std::vector<std::string>& log_;
};

// A compile cache whose rebuilds the test reports by hand.
class RecordingCompileCache : public Ple::CompileCache {
public:
    RecordingCompileCache(Ple::ProjectServices::ResourceRebuilt rebuilt, std::vector<std::string>& log)
        : rebuilt_(std::move(rebuilt))
        , log_(log)
    {
    }
    void refresh() override { log_.push_back("cache.refresh"); }
    // No compile results here.
    std::shared_ptr<const Ple::ICompiledEffect> compiledEffect(const boost::filesystem::path&) override
    {
        return nullptr;
    }
    std::shared_ptr<const Ple::ExportedResource> exportedResource(const boost::filesystem::path&) override
    {
        return nullptr;
    }
    void reportRebuilt(const boost::filesystem::path& path) { rebuilt_(path); }

private:
    Ple::ProjectServices::ResourceRebuilt rebuilt_;
    std::vector<std::string>& log_;
};

// The notifications of a project, with their link handlers to be run by the test.
class RecordingNotifier : public Ple::INotifier {
public:
    struct Entry {
        Type type;
        Duration duration;
        QString text;
        std::function<void(QString)> onLink;
    };

    void notify(Type type, Duration duration, const QString& text, QObject* context,
                std::function<void(QString)> onLinkActivated) override;
    void notify(Type type, Duration duration, const QString& text) override;

    std::vector<Entry> entries;
};

// Answers the modal boxes and folder dialogs that show up, in order, by clicking the given buttons
// or choosing the given folders from a timer, and keeps the texts of the boxes it answered. A box
// without the button of its answer, a box left when the answers ran out, or a window of another
// kind than its answer's, fails the test and is left with Escape, or closed without an answer where
// Escape does not close it: the test goes on to its end rather than hang.
class ModalAnswers {
public:
    ModalAnswers();
    ~ModalAnswers();

    // NoButton stands for the Escape key.
    void push(QMessageBox::StandardButton button) { answers_.push_back({button, boost::none}); }
    void push(std::initializer_list<QMessageBox::StandardButton> buttons);
    // The next answer is a folder dialog's: the folder chosen.
    void chooseFolder(const boost::filesystem::path& folder) { answers_.push_back({QMessageBox::NoButton, folder}); }
    size_t pending() const { return answers_.size(); }

    struct Seen {
        QString title;
        QString text;
        QString informative;
        QMessageBox::Icon icon;
        // The button Return presses.
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };
    std::vector<Seen> seen;

private:
    // A box's button, or a folder dialog's folder.
    struct Answer {
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        boost::optional<boost::filesystem::path> folder;
    };

    void poll();
    void chooseIn(QFileDialog* dialog);

    QTimer* timer_;
    std::deque<Answer> answers_;
    int unanswered_ = 0;
};

// A small tmpfs mounted on a temporary folder, for saves on a full or read-only file system.
// Unavailable without the right to mount.
class SmallFileSystem {
public:
    explicit SmallFileSystem(size_t bytes);
    ~SmallFileSystem();

    bool available() const { return mounted_; }
    const boost::filesystem::path& path() const { return dir_.path(); }
    // Fills the file system up to its last bytes.
    void fill();
    bool remountReadOnly();
    bool remountWritable();

private:
    PlmTest::TempDir dir_;
    bool mounted_ = false;
};

// A project on disk opened as the editor opens it, with recording windows.
class ProjectFixture {
public:
    explicit ProjectFixture(boost::filesystem::path root = {});
    ~ProjectFixture();

    // Writes a new project file under the root and opens it.
    Ple::Project* createAndOpen(const std::string& name = "proj");
    Ple::Project* openExisting(const boost::filesystem::path& projectFile);
    Ple::ProjectServices services();

    // A new effect file in the resources folder; its path.
    boost::filesystem::path addEffect(const std::string& name);
    // A new folder in the resources folder (or in parent), known to the model; its path.
    boost::filesystem::path addFolder(const std::string& name, const boost::filesystem::path& parent = {});
    // The effect at the path, loaded when it was not.
    Plm::System& effect(const boost::filesystem::path& path) const;
    // The ids of the effect's emitters, in order.
    std::vector<boost::uuids::uuid> emitterIds(const boost::filesystem::path& path) const;
    // Changes the effect (a new frame rate): the resource becomes modified.
    void edit(const boost::filesystem::path& path, float fps);
    // Holds the effect and adds an emitter with a test block to it, whose saves throw once its
    // failSave is set.
    PlmTest::TestFunc& addTestBlock(const boost::filesystem::path& path);
    float fpsOf(const boost::filesystem::path& path) const;
    bool isModified(const boost::filesystem::path& path) const;
    // Closes the open project without questions (every resource saved or unchanged).
    void close();
    // The update pass and the resource window of the open project as the program's main window
    // runs them: the pass refreshes the project window, which lets go of an active path the model
    // no longer knows, and the resource window (windows.current) closes a resource the model no
    // longer knows. An activated resource opens in the resource window, which holds it and lets
    // go of the others, unless it is the resource open there under the path it was followed to.
    void windowsAsTheProgram();

    boost::filesystem::path root;
    std::unique_ptr<PlmTest::TempDir> ownRoot;
    std::unique_ptr<QWidget> mainWnd;
    RecordingWindows windows;
    RecordingNotifier notifier;
    std::vector<std::string> log;
    RecordingProjectWnd* projectWnd = nullptr;
    RecordingCompileCache* cache = nullptr;
    QPointer<Ple::Project> project;
    // The folders the user confirmed outside their project's folder: (project file, folder as it
    // resolved).
    std::set<std::pair<boost::filesystem::path, boost::filesystem::path>> allowedFolders;
    // The resource open in the resource window (windowsAsTheProgram).
    std::weak_ptr<Plm::ProjectResourceHandler> openResource;
};

// An effect opened as the resource window opens it: held, with its first generation.
struct OpenEffect {
    explicit OpenEffect(ProjectFixture& f, const std::string& name = "fx");

    // One edit as a window makes it: the change, then the undo step.
    void edit(float fps);

    ProjectFixture& fixture;
    boost::filesystem::path path;
};

// A project on disk that the editor does not have open, with effects whose constructors use
// textures.
struct SourceProject {
    explicit SourceProject(const boost::filesystem::path& root);

    // A new effect whose emitter has a quads constructor for each texture; the textures that lie
    // inside the textures folder are written there.
    boost::filesystem::path addEffect(const std::string& name, const std::vector<std::string>& used);

    boost::filesystem::path file;
    boost::filesystem::path resources;
    boost::filesystem::path textures;
};

// A new project, closed, whose resources folder holds "sub": a link to the folder "outside"
// beside the project's, which holds "away.cved", a copy of an effect.
struct FolderOutside {
    explicit FolderOutside(ProjectFixture& fixture);

    boost::filesystem::path projectFile;
    boost::filesystem::path resources;
    boost::filesystem::path outside;
};

// A path as the editor shows it in its texts.
QString textOf(const boost::filesystem::path& path);

// The bytes of the file; empty when it cannot be read.
std::vector<uint8_t> bytesOf(const boost::filesystem::path& path);

// Fires the disk watch's pending resume timers, as if their delay had passed; their count.
int fireResumeTimers(Ple::AutoRefreshHandler& handler);

void processEvents();

// Where the auto-save of a resource is written.
boost::filesystem::path autosaveOf(const boost::filesystem::path& resource);
// Waits (with a deadline) until the first listing of the project's resources folder has ended, the
// tree whole; whether it has.
bool waitForListing(Ple::Project* project);
// Waits (with a deadline) until the project neither lists its resources folder nor refreshes (a
// refresh lists in the background, then asks); whether it has come to rest.
bool waitForRefresh(const Ple::Project* project);
// Processes events until the condition holds (the hang guard bounds the wait); whether it holds.
bool processEventsUntil(const std::function<bool()>& condition);
// Waits (with a deadline) until the project has heard what happened on disk and settled it: the
// notices the system holds are taken, then the watch, its refresh and the listing come to rest (or
// the project closes); whether they have.
bool waitForTheWatch(Ple::Project& project);

// Another editor in a process of its own: the program given (tests/peer_editor.cpp), driven a
// line at a time. Each act is done, on disk, when its call returns; one that fails, or a program
// that does not start or answer, throws std::runtime_error.
class PeerEditor {
public:
    explicit PeerEditor(const QString& program);
    ~PeerEditor();
    PeerEditor(const PeerEditor&) = delete;
    PeerEditor& operator=(const PeerEditor&) = delete;

    void rename(const boost::filesystem::path& from, const boost::filesystem::path& to);
    void makeFolders(const boost::filesystem::path& folder);
    void remove(const boost::filesystem::path& file);
    void removeAll(const boost::filesystem::path& folder);
    // The file takes the source's bytes, put in place as another editor's save puts a new file.
    void replace(const boost::filesystem::path& file, const boost::filesystem::path& source);

private:
    void run(const std::vector<std::string>& words);

    std::unique_ptr<QProcess> process_;
};

} // namespace DocumentsTesting

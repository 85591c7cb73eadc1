/*
 * Test support that runs a real project model and Ple::Project on temporary folders, with windows,
 * notifier and compile cache replaced by recorders. ProjectFixture builds the services, whose
 * callbacks write to its log or keep its state, and hands them to each project it opens.
 * ModalAnswers answers message boxes and folder dialogs from a timer while the tested code is
 * blocked in them. PeerEditor changes files from a second process, and SmallFileSystem supplies a
 * disk that can be full or read-only. The wait functions run the event loop until a condition
 * holds, so tests do not depend on fixed delays.
 */
#include "common/documents/testing/documents_fixture.h"

#include "common/documents/auto_refresh_handler.h"
#include "common/widgets/testing/widget_testing.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/enum_resource_type.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "utils/io/file_io.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <sys/mount.h>

namespace DocumentsTesting {

void processEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Qt leaves objects given to deleteLater outside a running event loop undeleted in
    // processEvents, so their deletion events are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString textOf(const boost::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

int fireResumeTimers(Ple::AutoRefreshHandler& handler)
{
    int fired = 0;
    // Timers are found by their object name. A stopped one has no resume pending and is skipped; a
    // running one is fired with its own interval instead of being waited for.
    for (QTimer* timer : handler.findChildren<QTimer*>("resume")) {
        if (timer->isActive()) {
            fired += WidgetTesting::fireTimers(timer, timer->interval());
        }
    }
    return fired;
}

bool waitForListing(Ple::Project* project)
{
    // The project may be destroyed while events run. The guarded pointer then turns null and the
    // wait ends with true, so true does not prove that the project still exists.
    const QPointer<Ple::Project> watched(project);
    return QTest::qWaitFor([&watched] { return !watched || !watched->isListingResources(); },
                           utils::testing::HangGuardMs);
}

bool waitForRefresh(const Ple::Project* project)
{
    const QPointer<const Ple::Project> watched(project);
    // 60000 ms is a limit, not a delay: the wait ends at the first check that finds neither a scan
    // nor a refresh running, and gives false after a minute.
    return QTest::qWaitFor(
        [&watched] { return !watched || (!watched->isScanningResources() && !watched->isRefreshing()); }, 60000);
}

bool processEventsUntil(const std::function<bool()>& condition)
{
    // What the condition waits for may come from another thread, however late: a number of
    // passes would be a time that depends on the machine.
    return QTest::qWaitFor(condition, utils::testing::HangGuardMs);
}

bool waitForTheWatch(Ple::Project& project)
{
    // Runs what is already queued, so that work started by it counts as busy in the check below.
    processEvents();
    const QPointer<Ple::Project> watched(&project);
    return processEventsUntil([&watched] {
        // A project that is gone or has no model has nothing left to watch; the refresh handler is
        // asked only while a model exists.
        if (!watched || !watched->projectModel()) {
            return true;
        }
        return watched->autoRefreshHandler()->isIdle() && !watched->isRefreshing() && !watched->isScanningResources();
    });
}

PeerEditor::PeerEditor(const QString& program)
    : process_(std::make_unique<QProcess>())
{
    process_->setProgram(program);
    // Error output goes to the test's own error stream, so that standard output carries the
    // answers alone.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start();
    // A program that cannot be started ends the test here with an exception, before a command is
    // sent to it.
    if (!process_->waitForStarted(utils::testing::HangGuardMs)) {
        throw std::runtime_error("the other editor did not start: " + process_->errorString().toStdString());
    }
}

PeerEditor::~PeerEditor()
{
    // Closing the channel gives the other program the end of its input. If it has not finished
    // within the guard time it is killed and waited for, so no process outlives the object.
    process_->closeWriteChannel();
    if (!process_->waitForFinished(utils::testing::HangGuardMs)) {
        process_->kill();
        process_->waitForFinished(utils::testing::HangGuardMs);
    }
}

void PeerEditor::rename(const boost::filesystem::path& from, const boost::filesystem::path& to)
{
    run({"rename", from.string(), to.string()});
}

void PeerEditor::makeFolders(const boost::filesystem::path& folder)
{
    run({"makeFolders", folder.string()});
}

void PeerEditor::remove(const boost::filesystem::path& file)
{
    run({"remove", file.string()});
}

void PeerEditor::removeAll(const boost::filesystem::path& folder)
{
    run({"removeAll", folder.string()});
}

void PeerEditor::replace(const boost::filesystem::path& file, const boost::filesystem::path& source)
{
    run({"replace", file.string(), source.string()});
}

// Sends one command and returns only after the peer answered "done", so the change is complete
// when the calling test goes on. Every other outcome throws.
void PeerEditor::run(const std::vector<std::string>& words)
{
    // The words are joined by tabs and ended by a newline: rename of /a to /b is sent as "rename",
    // tab, "/a", tab, "/b". A path containing a tab or a newline would therefore break the command
    // apart.
    QByteArray line;
    for (const std::string& word : words) {
        line += (line.isEmpty() ? "" : "\t") + QByteArray::fromStdString(word);
    }
    process_->write(line + '\n');
    process_->waitForBytesWritten(utils::testing::HangGuardMs);
    // The answer may arrive in pieces, so reading goes on until a whole line is there. Each wait
    // has the full guard time, and it also fails when the process has ended.
    while (!process_->canReadLine()) {
        if (!process_->waitForReadyRead(utils::testing::HangGuardMs)) {
            throw std::runtime_error("the other editor did not answer " + line.toStdString());
        }
    }
    const QByteArray answer = process_->readLine().trimmed();
    if (answer != "done") {
        throw std::runtime_error("the other editor " + answer.toStdString() + " at " + line.toStdString());
    }
}

size_t RecordingWindows::count(const std::string& entry) const
{
    // Whole entries are compared, so the beginning of an entry does not count.
    return static_cast<size_t>(std::count(log.begin(), log.end(), entry));
}

RecordingProjectWnd::RecordingProjectWnd(Ple::Project& project, QWidget* parent, std::vector<std::string>& log)
    : QWidget(parent)
    , project_(project)
    , log_(log)
{
}

void RecordingProjectWnd::refresh()
{
    log_.push_back("wnd.refresh");
    const Plm::Project* model = project_.projectModel();
    // A resource that left the model stops being active silently; only closeAllResources reports
    // to the project.
    if (active && (!model || !model->findHandler(*active))) {
        active.reset();
    }
}

void RecordingProjectWnd::activateResource(const boost::filesystem::path& path)
{
    // Logged before the checks, so calls that change nothing appear in the log too.
    log_.push_back("wnd.activateResource " + path.filename().string());
    const Plm::Project* model = project_.projectModel();
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model ? model->findHandler(path) : nullptr;
    if (active == path || !handler) {
        return;
    }
    // Set before the project is told: a nested call for the same path then returns at the check
    // above instead of going round again.
    active = path;
    const auto type = Plm::EnumResourceType(handler->type());
    if (type == Plm::EnumResourceType::System || type == Plm::EnumResourceType::Emitter) {
        project_.activateResource(path);
    }
}

void RecordingProjectWnd::scrollToResource(const boost::filesystem::path& path)
{
    log_.push_back("wnd.scrollToResource " + path.filename().string());
}

void RecordingProjectWnd::selectResource(const boost::filesystem::path& path)
{
    log_.push_back("wnd.selectResource " + path.filename().string());
}

void RecordingProjectWnd::setExportCompilers(const boost::filesystem::path& path, const ExportCompilers& compilers)
{
    log_.push_back("wnd.setExportCompilers " + path.filename().string() + " " + std::to_string(compilers.size()));
}

void RecordingProjectWnd::closeAllResources()
{
    log_.push_back("wnd.closeAllResources");
    if (active) {
        // Cleared before the report, so code reacting to it finds no active resource, and a second
        // call is logged but reports nothing.
        active.reset();
        project_.reportAllResourcesClosed();
    }
}

void RecordingProjectWnd::detachModel()
{
    // The two texts let a test tell whether the window was detached while the model still existed,
    // which is the order the window needs.
    log_.push_back(project_.projectModel() ? "wnd.detachModel" : "wnd.detachModel without model");
}

void RecordingNotifier::notify(Type type, Duration duration, const QString& text, QObject*,
                               std::function<void(QString)> onLinkActivated)
{
    // The link callback is kept with the entry, so that a test can follow the link itself. The
    // context object is not recorded.
    entries.push_back({type, duration, text, std::move(onLinkActivated)});
}

void RecordingNotifier::notify(Type type, Duration duration, const QString& text)
{
    entries.push_back({type, duration, text, {}});
}

ModalAnswers::ModalAnswers()
    : timer_(new QTimer())
{
    // An interval of 0 fires on each pass of the event loop, including the nested loop of a modal
    // dialog. That is how a dialog gets its answer while the code that opened it is still blocked.
    timer_->setInterval(0);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { poll(); });
    timer_->start();
}

ModalAnswers::~ModalAnswers()
{
    // The timer's callback uses this object, so the timer must not outlive it.
    delete timer_;
}

// Answers are used in the order pushed, one per box: after Yes and No, the first box gets Yes and
// the second No.
void ModalAnswers::push(std::initializer_list<QMessageBox::StandardButton> buttons)
{
    for (QMessageBox::StandardButton b : buttons) {
        answers_.push_back({b, boost::none});
    }
}

void ModalAnswers::chooseIn(QFileDialog* dialog)
{
    // The dialog stays visible until the queued call below runs; the mark keeps later polls from
    // answering it twice.
    dialog->setProperty("answered", true);
    // A button answer at the front of the queue is left there for its box; the dialog is rejected
    // and the test fails.
    if (answers_.empty() || !answers_.front().folder) {
        ADD_FAILURE() << "a folder dialog nobody answers: " << dialog->windowTitle().toStdString();
        QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    const boost::filesystem::path folder = *answers_.front().folder;
    answers_.pop_front();
    seen.push_back({dialog->windowTitle(), textOf(folder), QString(), QMessageBox::NoIcon, QMessageBox::NoButton});
    dialog->setDirectory(textOf(folder));
    // No name typed: the dialog answers its directory.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        name->clear();
    }
    // Called by name because accept is protected in QFileDialog, and queued so that poll returns
    // before the dialog closes.
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
}

namespace {

// Leaves a box with Escape, from a posted event; a box that Escape does not close (one without an
// escape button) is closed without an answer, so that the test goes on to its end rather than hang.
void leaveWithEscape(QMessageBox* box)
{
    QMetaObject::invokeMethod(
        box,
        [box] {
            // The key press can lead to the deletion of the box, so afterwards it is touched only
            // through the guarded pointer.
            const QPointer<QMessageBox> left(box);
            QTest::keyClick(box, Qt::Key_Escape);
            if (left && left->isVisible()) {
                left->done(QMessageBox::NoButton);
            }
        },
        Qt::QueuedConnection);
}

} // namespace

void ModalAnswers::poll()
{
    // Only the innermost modal widget is looked at, so with nested dialogs the one on top is
    // answered first.
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        dialog && dialog->isVisible() && !dialog->property("answered").toBool()) {
        chooseIn(dialog);
        return;
    }
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || box->property("answered").toBool()) {
        return;
    }
    if (answers_.empty()) {
        // A box nobody expected: leave it with Escape rather than hang the test.
        if (++unanswered_ > 200) {
            unanswered_ = 0;
            seen.push_back({"unexpected", box->text(), box->informativeText(), box->icon(),
                            box->standardButton(box->defaultButton())});
            ADD_FAILURE() << "a box nobody answers: " << box->text().toStdString();
            box->setProperty("answered", true);
            leaveWithEscape(box);
        }
        return;
    }
    unanswered_ = 0;
    // Copied, because the entry is removed from the queue below while the answer is still needed.
    const QMessageBox::StandardButton answer = answers_.front().button;
    QAbstractButton* button = box->button(answer);
    answers_.pop_front();
    seen.push_back(
        {box->windowTitle(), box->text(), box->informativeText(), box->icon(), box->standardButton(box->defaultButton())});
    // NoButton is a valid answer: it leaves the box with Escape and records no failure. A real
    // button that the box lacks is a failure, but the box is still closed.
    if (!button && answer != QMessageBox::NoButton) {
        // Another box than the one the answer is for: left with Escape rather than hang the test.
        ADD_FAILURE() << "the answer is no button of the box: " << box->text().toStdString();
    }
    // Answered from a posted event: the answer may open further boxes with loops of their own,
    // in which this timer must fire again.
    box->setProperty("answered", true);
    if (button) {
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
    } else {
        leaveWithEscape(box);
    }
}

// Mounts a tmpfs of limited size over the temporary folder, for example with "size=65536" for
// 65536 bytes; tmpfs rounds the limit up to whole pages. Mounting needs the privilege for it. A
// refusal does not throw but leaves mounted_ false.
SmallFileSystem::SmallFileSystem(size_t bytes)
{
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    // The mount has to go before the folder member is destroyed, which happens after this body.
    // MNT_DETACH takes it out of the tree even while files on it are still open.
    if (mounted_) {
        ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
}

void SmallFileSystem::fill()
{
    TestFiles::fillUp(dir_.path() / "filler");
}

bool SmallFileSystem::remountReadOnly()
{
    // A remount changes the flags only; source and type are ignored, hence null. The kernel
    // refuses to make it read-only while a file on it is open for writing.
    return ::mount(nullptr, dir_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

bool SmallFileSystem::remountWritable()
{
    // Leaving out MS_RDONLY is what makes it writable again.
    return ::mount(nullptr, dir_.path().c_str(), nullptr, MS_REMOUNT, nullptr) == 0;
}

ProjectFixture::ProjectFixture(boost::filesystem::path rootPath)
{
    // Comes first because no QWidget, such as the main window below, can be created without an
    // application.
    WidgetTesting::ensureTestApp();
    // Without a given root the fixture makes a temporary folder and owns it. A given root stays
    // the caller's, so several fixtures can work on the same files.
    if (rootPath.empty()) {
        ownRoot = std::make_unique<PlmTest::TempDir>();
        rootPath = ownRoot->path();
    }
    root = rootPath;
    mainWnd = std::make_unique<QWidget>();
}

ProjectFixture::~ProjectFixture()
{
    // Deleted here by hand, while the window, the notifier and the log that the project's services
    // use still exist. After close the pointer is null and this does nothing.
    delete project;
    processEvents();
}

Ple::ProjectServices ProjectFixture::services()
{
    // The callbacks capture this fixture, so a project built with them must not outlive it.
    Ple::ProjectServices s;
    s.windows = &windows;
    s.makeProjectWnd = [this](Ple::Project& p, QWidget* parent) {
        projectWnd = new RecordingProjectWnd(p, parent, log);
        return projectWnd;
    };
    s.makeCompileCache = [this](Ple::Project&, Ple::ProjectServices::ResourceRebuilt rebuilt) {
        auto owned = std::make_unique<RecordingCompileCache>(std::move(rebuilt), log);
        // The project receives the ownership; this raw pointer lets tests reach the cache and is
        // valid only as long as the cache is kept.
        cache = owned.get();
        return owned;
    };
    s.showSettings = [this](Ple::Project&) { log.push_back("showSettings"); };
    s.runExports = [this](Ple::Project&, const Ple::ProjectServices::Exports& exports) {
        log.push_back("runExports " + std::to_string(exports.size()));
    };
    s.confirmedFolders = [this](Ple::Project& p) {
        std::vector<boost::filesystem::path> folders;
        // Confirmations are stored with the project file they were given for. They survive closing
        // and reopening that project within one fixture and do not apply to another project.
        for (const auto& [projectFile, folder] : allowedFolders) {
            if (projectFile == p.projectModel()->path()) {
                folders.push_back(folder);
            }
        }
        return folders;
    };
    s.confirmFolder = [this](Ple::Project& p, const boost::filesystem::path& folder) {
        allowedFolders.insert({p.projectModel()->path(), folder});
    };
    return s;
}

Ple::Project* ProjectFixture::createAndOpen(const std::string& name)
{
    // The name is used twice: "a" gives root/a/a.cvproj.
    const boost::filesystem::path file = root / name / (name + ".cvproj");
    TestFiles::makeFolders(file.parent_path());
    // The created model is a temporary that is gone before the file is opened again below, so the
    // project starts from what is on disk.
    if (!Plm::Project::create(file)) {
        return nullptr;
    }
    return openExisting(file);
}

Ple::Project* ProjectFixture::openExisting(const boost::filesystem::path& projectFile)
{
    project = Ple::Project::open(nullptr, mainWnd.get(), nullptr, &notifier, nullptr, projectFile, services());
    processEvents();
    // The listing's own clean-up suspends the watch: its resume falls due here, as its delay would
    // have passed.
    if (waitForListing(project) && project) {
        fireResumeTimers(*project->autoRefreshHandler());
    }
    return project;
}

boost::filesystem::path ProjectFixture::addEffect(const std::string& name)
{
    Plm::Project& model = *project->projectModel();
    const std::shared_ptr<Plm::ProjectResourceHandler> handler =
        model.createSystemResource(name, model.rootFolder().path());
    // An empty path tells the test that the effect could not be created.
    return handler ? handler->path() : boost::filesystem::path();
}

boost::filesystem::path ProjectFixture::addFolder(const std::string& name, const boost::filesystem::path& parent)
{
    Plm::Project& model = *project->projectModel();
    const boost::filesystem::path path = (parent.empty() ? model.rootFolder().path() : parent) / name;
    TestFiles::makeFolders(path);
    // The folder is made on disk only; the rescan brings it into the model at once, without
    // waiting for the file watch.
    model.rescan();
    return path;
}

Plm::System& ProjectFixture::effect(const boost::filesystem::path& path) const
{
    // The path must be known to the model. The effect is loaded without a hold, so the returned
    // reference is good only while the resource stays loaded.
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = project->projectModel()->findHandler(path);
    handler->ensureLoaded();
    return handler->resource()->asSystemResource()->system();
}

std::vector<boost::uuids::uuid> ProjectFixture::emitterIds(const boost::filesystem::path& path) const
{
    return effect(path).emitters().ids();
}

void ProjectFixture::edit(const boost::filesystem::path& path, float fps)
{
    // The hold comes first: the code below uses the resource without loading it itself. No undo
    // state is pushed here; OpenEffect::edit adds that.
    project->holdResource(path);
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = project->projectModel()->findHandler(path);
    handler->resource()->asSystemResource()->system().setFpsOverride(fps);
}

PlmTest::TestFunc& ProjectFixture::addTestBlock(const boost::filesystem::path& path)
{
    project->holdResource(path);
    Plm::System& effect = project->projectModel()->findHandler(path)->resource()->asSystemResource()->system();
    auto owned = std::make_unique<Plm::Emitter>("e");
    // Taken before the ownership moves into the effect. The move passes on the pointer and not the
    // emitter, so the reference stays valid for adding the block.
    Plm::Emitter& emitter = *owned;
    effect.addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(owned)));
    return PlmTest::add<PlmTest::TestFunc>(emitter);
}

float ProjectFixture::fpsOf(const boost::filesystem::path& path) const
{
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = project->projectModel()->findHandler(path);
    handler->ensureLoaded();
    return handler->resource()->asSystemResource()->system().fps();
}

bool ProjectFixture::isModified(const boost::filesystem::path& path) const
{
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = project->projectModel()->findHandler(path);
    // An unknown path counts as unmodified, and nothing is loaded for the question.
    return handler && handler->isModified();
}

// Makes the recorded windows follow the project: an update pass drops a current resource that left
// the model, and an activated resource is held and becomes current. Call it after opening, since
// the connection belongs to the present project.
void ProjectFixture::windowsAsTheProgram()
{
    windows.onUpdate = [this] {
        // The callback stays in the windows after the project is closed, so it must cope with
        // having none.
        if (!project) {
            return;
        }
        project->updateViews();
        const Plm::Project* model = project->projectModel();
        if (windows.current && (!model || !model->findHandler(*windows.current))) {
            windows.current.reset();
            openResource.reset();
        }
    };
    QObject::connect(project, &Ple::Project::resourceActivated, project, [this](const boost::filesystem::path& path) {
        const Plm::Project* model = project ? project->projectModel() : nullptr;
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = model ? model->findHandler(path) : nullptr;
        if (!handler) {
            return;
        }
        // Holds are released only for a different resource. If the open a.cved is renamed to
        // b.cved and keeps its handler, the paths differ but the handler matches, and its hold
        // stays.
        if (windows.current != path && openResource.lock() != handler) {
            project->releaseHeldResources();
        }
        project->holdResource(path);
        windows.current = path;
        openResource = handler;
        // Runs last, so that the update pass already sees the new current resource and its hold.
        windows.updateAllWindows();
    });
}

void ProjectFixture::close()
{
    project->saveWithConfirmation({}, {});
    processEvents();
    // The second pass runs what the first one posted.
    processEvents();
    project = nullptr;
}

OpenEffect::OpenEffect(ProjectFixture& f, const std::string& name)
    : fixture(f)
    , path(f.addEffect(name))
{
    f.project->holdResource(path);
    // Records the state before the first edit, so that undo has a starting point to return to.
    f.project->pushHistoryState(path);
}

void OpenEffect::edit(float fps)
{
    fixture.edit(path, fps);
    // Pushed after the change: each state holds the result of its edit, so edit(30) then edit(60)
    // push two states on top of the initial one.
    fixture.project->pushHistoryState(path);
}

SourceProject::SourceProject(const boost::filesystem::path& root)
    : file(root / "source" / "source.cvproj")
{
    TestFiles::makeFolders(file.parent_path());
    // The model lives only within this constructor; addEffect opens the project file anew, so
    // nothing stays open between calls.
    const std::unique_ptr<Plm::Project> model = Plm::Project::create(file);
    resources = model->settings().resourcesDir();
    textures = model->settings().texturesDir();
}

boost::filesystem::path SourceProject::addEffect(const std::string& name, const std::vector<std::string>& used)
{
    const std::unique_ptr<Plm::Project> model = Plm::Project::open(file);
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model->createSystemResource(name, resources);
    // Relies on a newly created effect having an emitter at index 0.
    Plm::Emitter& emitter = handler->resource()->asSystemResource()->system().emitters().get(0);
    for (const std::string& texture : used) {
        auto quads = std::make_unique<Plm::BlockConstructQuads>();
        Plm::BlockConstructQuads& added = *quads;
        emitter.addBlock(std::move(quads));
        added.setTexture(0, texture);
        // A file is written only for names that stay in the textures folder: "sub/a.png" gets the
        // text "pixels of sub/a.png". For "../a.png" or an absolute path the block still names the
        // texture, but no file is made. Two dots anywhere in the name are enough to skip it.
        if (texture.find("..") == std::string::npos && boost::filesystem::path(texture).is_relative()) {
            PlmTest::writeFile(textures / texture, "pixels of " + texture);
        }
    }
    // A failed save marks the test as failed but does not stop it; the path is returned all the
    // same.
    EXPECT_TRUE(handler->save());
    return handler->path();
}

FolderOutside::FolderOutside(ProjectFixture& fixture)
{
    EXPECT_TRUE(fixture.createAndOpen());
    projectFile = fixture.project->projectModel()->path();
    resources = fixture.project->projectModel()->settings().resourcesDir();
    const boost::filesystem::path fx = fixture.addEffect("fx");
    // Closed before the link is made, so this project never sees the outside folder. The next
    // opening is the first to meet it.
    fixture.close();
    outside = fixture.root / "outside";
    TestFiles::makeFolders(outside);
    TestFiles::copyFile(fx, outside / "away.cved");
    // The effect's copy is now also reachable as sub/away.cved below the resources folder,
    // although it lies outside the project.
    TestFiles::makeLink(outside, resources / "sub");
}

std::vector<uint8_t> bytesOf(const boost::filesystem::path& path)
{
    // An unreadable file and an empty one give the same empty result.
    return utils::readWholeFile(path).value_or(std::vector<uint8_t>{});
}

boost::filesystem::path autosaveOf(const boost::filesystem::path& resource)
{
    // Only the path is derived, fx.cved giving fx.autosave in the same folder; whether the file
    // exists is not checked.
    return boost::filesystem::path(resource).replace_extension(".autosave");
}

} // namespace DocumentsTesting

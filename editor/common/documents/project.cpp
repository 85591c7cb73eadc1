/*
 * Holds one open project: its model, the auto-save and disk-watch handlers, the optional compile
 * cache and window, and the operations and boxes that act on them. open and create make the model
 * first, so a Project is built only around a model that could be read or made. The constructor
 * wires the parts together and leaves its questions to afterOpening, which runs from the event
 * loop. A box runs an event loop in which the project may close and reset model_, so code that
 * follows a question tests model_ again. Closing goes through saveWithConfirmation to closeSteps,
 * which drops the model and schedules deletion.
 */
#include "common/documents/project.h"

#include "common/documents/auto_refresh_handler.h"
#include "common/documents/auto_save_handler.h"
#include "common/documents/default_texture.h"
#include "common/documents/model_settings.h"
#include "common/documents/process_save_projects_with_resources.h"
#include "common/documents/process_save_resources_in_folders.h"
#include "common/documents/project_steps.h"
#include "common/notifications/i_notifier.h"
#include "common/startup/startup_timer.h"

#include "particle_layout_model/project/folder_scan.h"
#include "particle_layout_model/project/path_gate.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "serializer/exceptions.h"
#include "utils/io/file_io.h"
#include "utils/io/path_helpers.h"
#include "utils/qt_ext/file_manager.h"
#include "utils/qt_ext/menu_entries.h"
#include "utils/qt_ext/notice.h"

#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QMenu>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <utility>

namespace Ple {

using ProjectSteps::toText;
using QtExt::Answer;

namespace {

// The projects open in the editor, in order of opening.
std::vector<Project*>& openProjects()
{
    // A project enters in its constructor and leaves in its destructor. Between closeSteps and its
    // deletion it is still listed without a model, so whoever walks the list has to test model_.
    static std::vector<Project*> projects;
    return projects;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Opening

Project* Project::open(QObject* parent, QWidget* mainWnd, ExportServerConnection* connection, INotifier* notifier,
                       QMenu* projectMenu, const boost::filesystem::path& path, const ProjectServices& services)
{
    // The resources folder is listed once the project has opened, in the background.
    std::unique_ptr<Plm::Project> model = _openProjectModel(mainWnd, path, true);
    // _makeProjectModel has already shown the user why; the caller only has to cope with null.
    if (!model) {
        return nullptr;
    }
    return new Project(parent, mainWnd, connection, notifier, projectMenu, std::move(model), services);
}

Project* Project::create(QObject* parent, QWidget* mainWnd, ExportServerConnection* connection, INotifier* notifier,
                         QMenu* projectMenu, const boost::filesystem::path& path,
                         std::unique_ptr<Plm::ProjectSettings> settings, const ProjectServices& services)
{
    std::unique_ptr<Plm::Project> model = _createProjectModel(mainWnd, path, std::move(settings));
    if (!model) {
        return nullptr;
    }
    return new Project(parent, mainWnd, connection, notifier, projectMenu, std::move(model), services);
}

std::unique_ptr<Plm::Project> Project::_openProjectModel(QWidget* parent, const boost::filesystem::path& path,
                                                         bool listLater)
{
    StartupTimer::instance().mark("    _openProjectModel start");
    const Plm::Project::Listing listing = listLater ? Plm::Project::Listing::Later : Plm::Project::Listing::Now;
    return _makeProjectModel(parent, path, [listing](const boost::filesystem::path& p) {
        StartupTimer::instance().mark("    Plm::Project::open start");
        std::unique_ptr<Plm::Project> model = Plm::Project::open(utils::normalizePath(p), listing);
        StartupTimer::instance().mark("    Plm::Project::open done");
        return model;
    });
}

std::unique_ptr<Plm::Project> Project::_createProjectModel(QWidget* parent, const boost::filesystem::path& path,
                                                           std::unique_ptr<Plm::ProjectSettings> settings)
{
    // The settings are captured by reference and moved out in the call, so this factory is good
    // for one call only, which is what _makeProjectModel makes.
    return _makeProjectModel(parent, path, [&settings](const boost::filesystem::path& p) {
        std::unique_ptr<Plm::Project> model = Plm::Project::create(utils::normalizePath(p), std::move(settings));
        // The first effect's quads draw a particle, not the missing-texture checkerboard. A folder
        // that cannot take it leaves the project as it is: the texture only shows missing.
        if (model) {
            writeDefaultTexture(model->gate(), model->settings().texturesDir());
        }
        return model;
    });
}

// Rethrows the failure to sort it by its concrete type. The pointer must be set, since rethrowing
// a null one is undefined; the callers pass a tested nested pointer or the exception being
// handled. Each text starts with an empty line, so it can be appended to a message as a paragraph
// of its own.
QString Project::serializerFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Sl::CorruptedDataException&) {
        return tr("\n\nCorrupted data.");
    } catch (const Sl::EndOfBufferException&) {
        return tr("\n\nUnexpected end of file.");
    } catch (const Sl::OldLoaderVersionException&) {
        return tr("\n\nThe file is created with newer version of the editor.");
    } catch (...) {
        return tr("\n\nUnknown exception occured.");
    }
}

void Project::showProjectFileFailure(QWidget* parent, const boost::filesystem::path& path, const QString& reason)
{
    QtExt::tell(parent, QtExt::Gravity::Critical, tr("Error opening project"),
                tr("Can't open project file %1").arg(toText(path)) + reason);
}

// Calls the factory and turns whatever it throws into a single box and a null result. The handlers
// run from the model's own exception over the serializer's to the general ones, so the most
// telling text wins. A factory that returns null without throwing gets the box too, just without a
// reason.
std::unique_ptr<Plm::Project> Project::_makeProjectModel(QWidget* parent, const boost::filesystem::path& path,
                                                         const ModelFactory& factory)
{
    QString reason;
    try {
        if (std::unique_ptr<Plm::Project> model = factory(path)) {
            return model;
        }
    } catch (const Plm::Project::Exception& e) {
        // The model's reason follows the serializer's paragraph when a serializer failure is behind it.
        const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
        // An exception thrown with std::throw_with_nested also derives from std::nested_exception;
        // its pointer is null when no other exception was being handled at the time.
        if (nested && nested->nested_ptr()) {
            reason += serializerFailureText(nested->nested_ptr());
        }
        reason += "\n\n" + QString::fromStdString(e.what());
    } catch (const Sl::Exception&) {
        reason += serializerFailureText(std::current_exception());
    } catch (const std::exception& e) {
        // An unreadable path must not end the editor (a reopen at start-up would crash it).
        reason += "\n\n" + QString::fromLocal8Bit(e.what());
    } catch (...) {
        reason += tr("\n\nUnknown exception occured.");
    }
    showProjectFileFailure(parent, path, reason);
    return nullptr;
}

// The model must not be null, as its path is read here. The order of the body matters: the
// auto-save handler exists before the compile cache whose callback uses it, the gate knows the
// confirmed folders before auto-save copies are restored, and the window is made before fillMenu
// asks it for actions.
Project::Project(QObject* parent, QWidget* mainWnd, ExportServerConnection* connection, INotifier* notifier,
                 QMenu* projectMenu, std::unique_ptr<Plm::Project> model, const ProjectServices& services)
    : IProject(parent)
    , mainWnd_(mainWnd)
    , dialogParent_(mainWnd)
    , connection_(connection)
    , notifier_(notifier)
    , menu_(projectMenu)
    , services_(services)
    , model_(std::move(model))
    , path_(model_->path())
{
    StartupTimer::instance().mark("    Project constructor start");
    openProjects().push_back(this);
    autoSaveHandler_ = new AutoSaveHandler(this);
    autoRefreshHandler_ = new AutoRefreshHandler(this);
    if (services_.makeCompileCache) {
        compileCache_ = services_.makeCompileCache(*this, [this](const boost::filesystem::path& resourcePath) {
            autoSaveHandler_->scheduleAutoSave(resourcePath);
            Q_EMIT resourceRebuilt(resourcePath);
        });
    }
    // The view fetches the settings through this function each time it is called, so once the
    // model is reset it gets null instead of a dangling pointer.
    settingsView_ = std::make_unique<ModelSettings>([this] { return model_ ? &model_->settings() : nullptr; });
    if (services_.confirmedFolders) {
        // What a new project's gate confirmed (its own folders) stays with what the user confirmed before.
        std::vector<boost::filesystem::path> confirmed = model_->gate().confirmedFolders();
        const std::vector<boost::filesystem::path> kept = services_.confirmedFolders(*this);
        confirmed.insert(confirmed.end(), kept.begin(), kept.end());
        model_->gate().setConfirmedFolders(std::move(confirmed));
    }

    // A tree that is listed after opening gets its auto-save copies and its reflections in line
    // when the listing ends (finishResourcesScan).
    StartupTimer::instance().mark("    Loading auto-saves");
    const bool listed = !model_->isListingPending();
    restoredCopies_ = std::make_unique<Plm::AutosaveReport>();
    if (listed) {
        unreadableWithCopies_ = model_->restoreAutosaves(restoredCopies_.get());
        firstListingDone_ = true;
    }

    // Falls back to 0 when the model has no bit to give. closeSteps sets both to 0 as well, so 0
    // means that no bit is held.
    editHoldBit_ = model_->allocChangeBit().value_or(0);
    previewHoldBit_ = model_->allocChangeBit().value_or(0);

    StartupTimer::instance().mark("    Creating ProjectWnd");
    if (services_.makeProjectWnd) {
        projectWnd_ = services_.makeProjectWnd(*this, mainWnd_);
        projectWidget_ = projectWnd_ ? projectWnd_->widget() : nullptr;
    }

    StartupTimer::instance().mark("    Syncing reflections");
    // While the listing is pending, the references are not resolved here and the value is true, so
    // afterOpening does not announce synced files. Otherwise a false result from the model makes
    // it do so.
    const bool inLine = !listed || model_->resolveOutdatedReferences();
    // Left to the event loop, so that the constructor has returned before a box can open. With
    // this as the context, the call is dropped if the project is deleted first.
    QTimer::singleShot(0, this, [this, inLine] { afterOpening(inLine); });

    fillMenu();
    autoRefreshHandler_->rebuildWatchList();
    StartupTimer::instance().mark("    Project constructor done");
}

Project::~Project()
{
    // Taken off the list before anything is torn down, so findOpen cannot hand out a
    // half-destroyed project.
    openProjects().erase(std::remove(openProjects().begin(), openProjects().end(), this), openProjects().end());
    // Deleted with the main window without the close steps: nothing may fire into a half-gone
    // project, and the model goes before the handlers that watch it.
    cancelResourcesScan();
    autoSaveHandler_->stopAll();
    autoRefreshHandler_->stop();
    compileCache_.reset();
    model_.reset();
}

void Project::fillMenu()
{
    if (!menu_) {
        return;
    }
    if (projectWnd_) {
        const std::vector<QAction*> create = projectWnd_->createActions();
        for (QAction* action : create) {
            QtExt::addEntryFor(*menu_, *action);
        }
        if (!create.empty()) {
            menu_->addSeparator();
        }
    }
    connect(menu_->addAction(tr("Save all")), &QAction::triggered, this, [this] { saveAllResources(); });
    connect(menu_->addAction(tr("Export all")), &QAction::triggered, this, [this] { exportAll(); });
    connect(menu_->addAction(tr("Refresh from disk")), &QAction::triggered, this, [this] { refreshFromDisk(); });
    menu_->addSeparator();
    connect(menu_->addAction(tr("Open project folder")), &QAction::triggered, this, [this] { openProjectFolder(); });
    connect(menu_->addAction(tr("Open particles folder")), &QAction::triggered, this, [this] { openParticlesFolder(); });
    connect(menu_->addAction(tr("Open textures folder")), &QAction::triggered, this, [this] { openTexturesFolder(); });
    connect(menu_->addAction(tr("Clean obsolete export files")), &QAction::triggered, this, [this] { cleanExportFiles(); });
    menu_->addSeparator();
    connect(menu_->addAction(tr("Settings")), &QAction::triggered, this, [this] { showSettings(); });
    menu_->addSeparator();
    // With both continuations empty, a finished close is announced by the closed signal alone and
    // a cancelled one leaves the project as it is.
    connect(menu_->addAction(tr("Close")), &QAction::triggered, this, [this] { saveWithConfirmation({}, {}); });
}

// Runs the questions and messages that follow opening, one after the other. Several of them wait
// in a box that can end with the project closed, hence the repeated tests of model_. The held
// resources folder comes first, because its answer decides whether the background listing may
// start.
void Project::afterOpening(bool reflectionsInLine)
{
    if (!model_) {
        return;
    }
    askForHeldResourcesFolder();
    if (!model_) {
        return;
    }
    // A held folder is not listed, and a scan that already exists is not started a second time.
    if (model_->isListingPending() && !model_->isResourcesFolderHeld() && !resourcesScan_) {
        startResourcesScan();
    }
    tellRefusedResources();
    offerCopiesOfUnreadableResources();
    if (!model_) {
        return;
    }
    tellRestoredCopies();
    if (!model_) {
        return;
    }
    if (!reflectionsInLine) {
        tellSyncedReflections();
    }
    if (!model_ || utils::isDirectory(model_->settings().texturesDir())) {
        return;
    }
    if (QtExt::ask(dialogParent_, {.title = tr("Textures folder"),
                                   .text = tr("Textures directory for project's root folder doesn't exist.\n"
                                              "Open folder settings, so you could select/create one?"),
                                   .choices = {Answer::Yes, Answer::No}})
        == Answer::Yes) {
        showSettings();
    }
}

void Project::tellSyncedReflections()
{
    QtExt::tell(dialogParent_, QtExt::Gravity::Information, QString(),
                tr("Some files were synced with their reflection sources.\nThis files left in unsaved state."));
}

void Project::tellRefusedResources()
{
    if (!model_) {
        return;
    }
    for (const auto& refused : model_->takeRefusedResources()) {
        if (notifier_) {
            // The message is rich text, so the path and the reason are escaped; an ampersand or
            // angle bracket in a file name would otherwise be read as markup.
            notifier_->notify(INotifier::Error, INotifier::Long,
                              tr("Effect file <b>%1</b> is not in the project tree: %2.")
                                  .arg(toText(refused.path).toHtmlEscaped(),
                                       QString::fromLocal8Bit(refused.reason.c_str()).toHtmlEscaped()));
        }
    }
}

void Project::offerCopiesOfUnreadableResources()
{
    // The list is emptied before the first box, so a call that arrives while a box is open does
    // not ask about the same files again.
    const std::vector<boost::filesystem::path> paths = std::exchange(unreadableWithCopies_, {});
    for (const boost::filesystem::path& path : paths) {
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = model_ ? model_->findHandler(path) : nullptr;
        if (!handler) {
            continue;
        }
        const Answer answer = QtExt::ask(
            dialogParent_,
            {.title = tr("Auto-save copy"),
             .text = tr("The file cannot be read. Its unsaved changes are kept in an auto-save copy.\n") + toText(path),
             .informative = tr("Restore them into a new effect? Otherwise the copy stays beside the file."),
             .choices = {Answer::Yes, Answer::No},
             .defaultAnswer = Answer::Yes,
             .gravity = QtExt::Gravity::Warning});
        if (answer != Answer::Yes || !model_) {
            continue;
        }
        const boost::filesystem::path copy = handler->autosavePath();
        std::string reason;
        // The suspension ends with this lambda: the watch is off only while the new effect is
        // made, not while the windows update or a failure box waits.
        const bool restored = [&] {
            const auto suspended = autoRefreshHandler_->scopedSuspension();
            return model_->restoreAutosaveAsNewEffect(copy, &reason) != nullptr;
        }();
        updateAllWindows();
        if (!restored) {
            showSaveFailure(dialogParent_, copy, reason);
        }
    }
}

void Project::tellRestoredCopies()
{
    if (!restoredCopies_) {
        return;
    }
    // Taken out as a whole, which leaves an empty report behind; a later call has nothing to tell
    // unless new copies were added.
    const Plm::AutosaveReport report = std::exchange(*restoredCopies_, {});
    tellCopiesOfOthers(report.heldByOthers);
    bool keepAll = false;
    // Keeping needs no action, as the copies are already restored; only Drop changes something.
    // With three copies, Keep all on the first ends the loop after one box, and on the third the
    // choice is not offered, because nothing follows it.
    for (size_t i = 0; i < report.recovered.size() && model_ && !keepAll; ++i) {
        const Plm::AutosaveReport::Recovered& recovered = report.recovered[i];
        const bool more = i + 1 < report.recovered.size();
        std::vector<QtExt::Choice> choices = {{Answer::Yes, tr("Keep")}, {Answer::Discard, tr("Drop")}};
        if (more) {
            choices.emplace_back(Answer::YesToAll, tr("Keep all"));
        }
        // Return and Escape keep what was recovered.
        const Answer answer = QtExt::ask(
            dialogParent_,
            {.title = tr("Recovered unsaved changes"),
             .text = tr("Recovered unsaved changes from\n") + toText(recovered.copy),
             .informative = recovered.newEffect
                                ? tr("They were restored into the new effect %1. Drop removes it with the copy.")
                                      .arg(toText(recovered.resource))
                                : tr("%1 shows them as unsaved changes. Drop reloads it from its file and removes "
                                     "the copy.")
                                      .arg(toText(recovered.resource)),
             .choices = std::move(choices),
             .defaultAnswer = Answer::Yes,
             .escapeAnswer = Answer::Yes,
             .gravity = QtExt::Gravity::Information});
        if (answer == Answer::Discard && model_) {
            dropRecoveredCopy(recovered.resource, recovered.newEffect);
        }
        keepAll = answer == Answer::YesToAll;
    }
}

// Undoes one recovery: changes restored into an existing resource are discarded, while an effect
// made for the copy is removed from the project. The inner block ends the watch's suspension
// before the states are synced and the windows updated, and the failure box comes last, when the
// views are current again.
void Project::dropRecoveredCopy(const boost::filesystem::path& resource, bool newEffect)
{
    FileFailures failed;
    {
        const auto suspended = autoRefreshHandler_->scopedSuspension();
        std::string reason;
        if (!newEffect) {
            discardResources({resource});
        } else if (!model_->remove(resource, &reason) && !reason.empty()) {
            failed.emplace_back(resource, reason);
        }
    }
    model_->syncHandlerStates();
    updateAllWindows();
    showFileFailures(tr("Delete"), failed);
}

// ---------------------------------------------------------------------------------------------
// Project-wide operations

Project* Project::findOpen(const boost::filesystem::path& projectFile)
{
    // Models are opened and created with a normalised path, so the wanted one is normalised too
    // before the two are compared.
    const boost::filesystem::path wanted = utils::normalizePath(projectFile);
    for (Project* project : openProjects()) {
        if (project->model_ && project->model_->path() == wanted) {
            return project;
        }
    }
    return nullptr;
}

// Shows a widget modally and waits in an event loop of its own until the dialog finishes, then
// returns its result. A widget that is not a dialog is shown without waiting and gives 0. The
// widget must survive the loop, since its modality is restored and its result read afterwards.
int Project::execModal(QWidget* widget)
{
    auto* dialog = qobject_cast<QDialog*>(widget);
    QEventLoop loop;
    if (dialog) {
        connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    }
    const Qt::WindowModality modality = widget->windowModality();
    if (modality == Qt::NonModal) {
        // Only a non-modal widget is raised to application modal; one that is already window modal
        // keeps its narrower reach.
        widget->setWindowModality(Qt::ApplicationModal);
    }
    widget->show();
    // A dialog may finish while it is being shown. Its finished signal has passed by then, and a
    // loop started now would not be ended by it.
    if (dialog && dialog->isVisible()) {
        loop.exec();
    }
    widget->setWindowModality(modality);
    return dialog ? dialog->result() : 0;
}

void Project::showSaveFailure(QWidget* parent, const boost::filesystem::path& path, const std::string& reason)
{
    QtExt::tell(parent, QtExt::Gravity::Critical, tr("Error saving file"), tr("Can't save file\n") + toText(path),
                QString::fromLocal8Bit(reason.c_str()));
}

// Judges the file on disk, asks where needed and writes only if the file still has the identity
// that was judged. Suppose the file is replaced between the answer and the write: the first try
// fails, the identities differ, and the second try judges and asks about the new file. If the
// identity is unchanged the write failed for another reason, and asking again would not help, so
// the result is Failed, as it is once MaxSaveTries is used up.
Project::SaveOutcome Project::saveChecked(QWidget* parent, Plm::ProjectResourceHandler& handler, std::string* reason)
{
    const QPointer<Project> project = handler.project() ? findOpen(handler.project()->path()) : nullptr;
    // A question may let the project close: nothing is written for it then.
    const auto closed = [&project, inProject = project != nullptr] {
        // A null guard alone could mean that the handler had no open project to begin with, which
        // does not stop the save. inProject remembers that there was one, so null now means it
        // went away.
        return inProject && (!project || !project->model_);
    };
    for (int tries = 1;; ++tries) {
        boost::optional<utils::FileIdentity> judged;
        // Tested on both sides of the question: before it, so that a project closed earlier is not
        // asked about, and after it, because the project may have closed while the box was open.
        if (closed() || !mayOverwrite(parent, project, handler, judged) || closed()) {
            return SaveOutcome::Declined;
        }
        if (handler.saveAndRemoveAutosave(reason, utils::ExpectedFile::seenAs(judged))) {
            return SaveOutcome::Saved;
        }
        // Another editor moved, removed or replaced the file since it was judged: judged again.
        if (tries == MaxSaveTries || utils::fileIdentity(handler.path()) == judged) {
            return SaveOutcome::Failed;
        }
    }
}

// Decides whether the file may be replaced and hands back in judged the identity that the decision
// is about, which saveChecked then requires of the file when writing. A file unchanged since it
// was read needs no question. If the gone file is not settled, judged stays unset, and the caller
// must not write.
bool Project::mayOverwrite(QWidget* parent, Project* project, Plm::ProjectResourceHandler& handler,
                           boost::optional<utils::FileIdentity>& judged)
{
    if (project && !project->settleGoneFile(handler)) {
        return false;
    }
    // Taken before the file is looked at: a file put there later is judged again.
    judged = utils::fileIdentity(handler.path());
    if (!handler.isChangedOnDisk()) {
        return true;
    }
    // Tested before the general question, because here the overwrite would destroy another effect
    // and not an older or newer state of this one; the user is told so.
    if (ProjectSteps::holdsAnotherResource(handler)) {
        return ProjectSteps::askToOverwrite(
            parent, tr("File replaced on disk"),
            tr("Resource was replaced on disk by another effect since it was read\n") + toText(handler.path()),
            tr("Saving replaces that effect with your unsaved changes. Do you want to overwrite it?"));
    }
    return ProjectSteps::askToOverwrite(
        parent, tr("Resource was changed on disk since it was read\n") + toText(handler.path()),
        tr("Saving replaces the version on disk with your unsaved changes. Do you want to overwrite it?"));
}

QMenu* Project::projectMenu() const
{
    return menu_.data();
}

IProjectWnd* Project::projectWindow() const
{
    // The widget pointer decides: once it is null, the window interface is no longer handed out,
    // even if projectWnd_ still holds a value.
    return projectWidget_ ? projectWnd_ : nullptr;
}

boost::filesystem::path Project::path() const
{
    // Read from the member kept since construction and not from the model, so the path can still
    // be asked for after closeSteps.
    return path_;
}

QWidget* Project::projectWnd()
{
    return projectWidget_.data();
}

void Project::closeAllResources()
{
    if (IProjectWnd* wnd = projectWindow()) {
        wnd->closeAllResources();
    }
}

void Project::focusTree()
{
    if (IProjectWnd* wnd = projectWindow()) {
        wnd->focusTree();
    }
}

void Project::updateViews()
{
    if (!model_) {
        return;
    }
    if (compileCache_) {
        compileCache_->refresh();
    }
    if (IProjectWnd* wnd = projectWindow()) {
        wnd->refresh();
    }
}

void Project::updateAllWindows()
{
    tellRefusedResources();
    // Without a windows service only this project's own views are refreshed.
    if (services_.windows) {
        services_.windows->updateAllWindows();
    } else {
        updateViews();
    }
}

void Project::updateAllWindowsThen(const std::function<void()>& then)
{
    updateAllWindows();
    if (then) {
        then();
    }
}

void Project::exportAll()
{
    if (!model_ || isFolderGone(true)) {
        return;
    }
    const ProjectServices::Exports exports = model_->collectOutdatedExports();
    if (services_.runExports) {
        services_.runExports(*this, exports);
    }
    updateAllWindows();
}

void Project::exportResource(const boost::filesystem::path& path)
{
    if (!model_ || isFolderGone(true)) {
        return;
    }
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model_->findHandlerByPath(path);
    if (!handler) {
        return;
    }
    const boost::optional<std::vector<std::string>> ids = model_->outdatedExporters(*handler);
    if (!ids || ids->empty()) {
        return;
    }
    // One entry for each outdated exporter, all with the same path: two outdated exporters give
    // two entries.
    ProjectServices::Exports exports;
    for (const std::string& id : *ids) {
        exports.emplace_back(id, path);
    }
    if (services_.runExports) {
        services_.runExports(*this, exports);
    }
    updateAllWindowsThen({});
}


void Project::openProjectFolder()
{
    if (model_) {
        QtExt::openInFileManager(dialogParent_, QDir::toNativeSeparators(toText(model_->dir())));
    }
}

void Project::openParticlesFolder()
{
    if (model_) {
        QtExt::openInFileManager(dialogParent_, QDir::toNativeSeparators(toText(model_->settings().resourcesDir())));
    }
}

void Project::openTexturesFolder()
{
    if (model_) {
        QtExt::openInFileManager(dialogParent_, QDir::toNativeSeparators(toText(model_->settings().texturesDir())));
    }
}

// Lists the obsolete files, asks about the folders outside the project and only then deletes,
// returning the number of deleted files. A failure while listing is kept in failure, which makes
// the deleting step return 0 and replaces the closing message with a warning.
int Project::cleanExportFiles()
{
    if (!model_ || isFolderGone(true)) {
        return 0;
    }
    // A folder outside the project's folder is cleaned only once the user, shown what it would
    // lose, lets it go; asked before anything is deleted. What goes is what was listed.
    Plm::Project::ObsoleteExports listed;
    Plm::Project::ObsoleteExports outside;
    QString failure;
    try {
        listed = model_->obsoleteExportFiles();
        for (const auto& [folder, files] : listed) {
            if (!model_->gate().isInside(folder)) {
                outside.emplace(folder, files);
            }
        }
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    std::set<boost::filesystem::path> approved;
    QStringList kept;
    for (const auto& [folder, files] : outside) {
        if (askToCleanOutside(folder, files)) {
            approved.insert(folder);
        } else {
            kept.append(toText(folder));
        }
        // The project closed under the question. Nothing has been deleted up to here, so 0 is the
        // true count.
        if (!model_) {
            return 0;
        }
    }
    // Answers from the set gathered above, so that no box opens while files are being deleted.
    const auto approval = [&approved](const boost::filesystem::path& folder, const std::vector<boost::filesystem::path>&) {
        return approved.count(folder) != 0;
    };
    const int count = [this, &failure, &listed, &approval] {
        if (!failure.isEmpty()) {
            return 0;
        }
        // Held until the lambda returns, so the watch stays off during the deletion but not while
        // the result box is open.
        const auto suspended = autoRefreshHandler_->scopedSuspension();
        try {
            return model_->cleanExportDirectories(listed, approval);
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
            return 0;
        }
    }();
    if (!failure.isEmpty()) {
        // Some files may be gone already; say that the folder is not known to be clean.
        QtExt::tell(dialogParent_, QtExt::Gravity::Warning, QString(),
                    tr("Cleaning the export directory failed:\n%1").arg(failure));
        return count;
    }
    // A folder the user kept is not clean: the box says so.
    const QString text = kept.isEmpty() ? tr("Export directory is clean: %1 files deleted.").arg(count)
                                        : tr("%1 files deleted. The obsolete export files in %2 were kept.")
                                              .arg(count)
                                              .arg(kept.join(QStringLiteral(", ")));
    QtExt::tell(dialogParent_, QtExt::Gravity::Information, QString(), text);
    return count;
}

bool Project::askToCleanOutside(const boost::filesystem::path& folder, const std::vector<boost::filesystem::path>& files)
{
    // The names are shown, the first ones in the text and every one in the details.
    constexpr size_t ShownNames = 20;
    QString shown;
    QString all;
    for (size_t i = 0; i < files.size(); ++i) {
        // Named below the folder as it resolves, as the question names it.
        const boost::filesystem::path file =
            Plm::PathGate::resolve(files[i].parent_path()).value_or(files[i].parent_path()) / files[i].filename();
        // Falls back to the bare file name when no path relative to the folder can be made.
        const QString name = toText(utils::makeRelativePath(folder, file).value_or(files[i].filename()));
        all += name + '\n';
        if (i < ShownNames) {
            shown += name + '\n';
        }
    }
    if (files.size() > ShownNames) {
        // With 25 files the text names 20 and ends with "and 5 more", while the details name all
        // 25.
        shown += tr("and %n more", nullptr, static_cast<int>(files.size() - ShownNames));
    }
    return QtExt::ask(dialogParent_,
                      {.title = tr("Clean obsolete export files"),
                       .text = tr("The export folder lies outside the project's folder:\n\n%1\n\nDelete the obsolete "
                                  "export files listed below there?")
                                   .arg(toText(folder)),
                       .informative = shown.trimmed(),
                       .details = all,
                       .choices = {Answer::Yes, Answer::No},
                       .defaultAnswer = Answer::No,
                       .escapeAnswer = Answer::No,
                       .gravity = QtExt::Gravity::Warning})
           == Answer::Yes;
}

void Project::showSettings()
{
    if (model_ && services_.showSettings) {
        services_.showSettings(*this);
    }
}

// ---------------------------------------------------------------------------------------------
// Closing

void Project::saveWithConfirmation(Continuation onClosed, Continuation onCancelled)
{
    // closing_ marks a close that is under way. A second request, or one for a project already
    // closed, returns at once and calls neither continuation.
    if (!model_ || closing_) {
        return;
    }
    // Without the project's folder nothing can be saved: the user chooses between the copies of
    // the unsaved effects, closing and keeping the project open.
    if (const boost::optional<std::string> gone = folderGoneText()) {
        // closing_ is still false while this box is open, so another close may start or even
        // finish under it; this request then counts as cancelled.
        if (!askAboutGoneFolder(*gone) || !model_ || closing_) {
            if (onCancelled) {
                onCancelled();
            }
            return;
        }
        closing_ = true;
        // Runs from the event loop, once the caller's stack has unwound, since closeSteps takes
        // the model and the window apart. onClosed may still use this object afterwards, as
        // closeSteps only schedules its deletion.
        QTimer::singleShot(0, this, [this, onClosed] {
            closeSteps();
            if (onClosed) {
                onClosed();
            }
        });
        return;
    }
    // Set before the process starts, because it may end inside start; its failed handler then
    // clears the flag again.
    closing_ = true;
    auto* process = new ProcessSaveProjectsWithResources(this, dialogParent_);
    connect(process, &ProcessSaveProjectsWithResources::succeeded, this, [this, process, onClosed] {
        process->deleteLater();
        QTimer::singleShot(0, this, [this, onClosed] {
            closeSteps();
            if (onClosed) {
                onClosed();
            }
        });
    });
    connect(process, &ProcessSaveProjectsWithResources::failed, this, [this, process, onCancelled] {
        process->deleteLater();
        // Cleared before the continuation is called, so that it may ask for a new close.
        closing_ = false;
        if (onCancelled) {
            onCancelled();
        }
    });
    connect(process, &ProcessSaveProjectsWithResources::updateViewRequested, this, [this] { updateAllWindows(); });
    connect(process, &ProcessSaveProjectsWithResources::discardRequested, this,
            [this](const boost::filesystem::path& path) { showStoredViewData(path); });
    process->start({this});
}

// Takes the project apart from the outside in: the window closes its resources and lets go of the
// model, the scan, the auto-saves and the watch stop, then the cache and the model go. Listeners
// of closed find a project without a model whose path can still be read. A second call returns at
// the first test.
void Project::closeSteps()
{
    if (!model_) {
        return;
    }
    if (IProjectWnd* wnd = projectWindow()) {
        wnd->closeAllResources();
        wnd->detachModel();
    }
    // Nothing may fire into the model while it goes.
    cancelResourcesScan();
    autoSaveHandler_->stopAll();
    autoRefreshHandler_->stop();
    compileCache_.reset();
    model_->clearChangeFlags(editHoldBit_);
    model_->clearChangeFlags(previewHoldBit_);
    editHoldBit_ = 0;
    previewHoldBit_ = 0;
    // Ends the views that findResource handed out; pointers to them must not be kept beyond the
    // close.
    effectViews_.clear();
    model_.reset();
    if (projectWidget_) {
        projectWidget_->close();
    }
    Q_EMIT closed();
    deleteLater();
}

bool Project::hasUnsavedSettings() const
{
    return model_ && model_->isModified();
}

bool Project::saveSettings()
{
    return saveProjectFile();
}

bool Project::askToSaveResources(QWidget* dialogParent)
{
    if (!model_) {
        return true;
    }
    // Stays false unless succeeded is emitted, so a cancel and a failed save both come out as
    // false.
    bool result = false;
    // Lives on the stack, hence no parent and no self-deletion. This works because its questions
    // run inside start, so the result is known when start returns.
    ProcessSaveResourcesInFolders process(nullptr, dialogParent, this, false);
    connect(&process, &ProcessSaveResourcesInFolders::succeeded, this, [&result] { result = true; });
    connect(&process, &ProcessSaveResourcesInFolders::updateViewRequested, this, [this] { updateAllWindows(); });
    connect(&process, &ProcessSaveResourcesInFolders::discardRequested, this,
            [this](const boost::filesystem::path& path) { showStoredViewData(path); });
    process.start({model_->rootFolder().path()});
    return result;
}

const IProjectSettings& Project::settings() const
{
    return *settingsView_;
}


ResourceLookup Project::findResource(const boost::filesystem::path& resourcePath)
{
    // Returned as it is when the project is closed or does not know the path; the states set below
    // tell a resource that is not loaded from one that is not an effect.
    ResourceLookup result;
    if (!model_) {
        return result;
    }
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model_->findHandler(resourcePath);
    if (!handler) {
        return result;
    }
    if (!handler->resource()) {
        result.state = ResourceLookup::NotLoaded;
        return result;
    }
    if (!handler->resource()->asSystemResource()) {
        result.state = ResourceLookup::OtherResource;
        return result;
    }
    // One view is made per path on the first lookup and reused afterwards, so repeated lookups
    // give the same pointer while the entry stays in the map. The project owns the view; the
    // caller only borrows it.
    std::unique_ptr<ModelEffectTexts>& view = effectViews_[resourcePath];
    if (!view) {
        // The view gets a function and not the model itself, so after the model is reset it is
        // given null.
        view = std::make_unique<ModelEffectTexts>([this] { return model_.get(); }, resourcePath);
    }
    result.state = ResourceLookup::Effect;
    result.effect = view.get();
    return result;
}

void Project::activateResource(const boost::filesystem::path& path)
{
    Q_EMIT resourceActivated(path);
}

void Project::reportAllResourcesClosed()
{
    Q_EMIT allResourcesClosed();
}

} // namespace Ple

#include "moc_project.cpp"

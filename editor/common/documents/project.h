#pragma once

#include "common/documents/project_windows.h"
#include "common/project_api/i_project.h"

#include "particle_layout_model/project/project_folder.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>
#include <boost/uuid/uuid.hpp>
#include <glm/vec2.hpp>

#include <QPointer>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QMenu;
class QWidget;

namespace Plm {
struct AutosaveReport;
class Block;
class Project;
class ProjectResourceHandler;
class FolderScan;
class ProjectSettings;
} // namespace Plm

namespace QtExt {
enum class Answer : unsigned;
}

namespace utils {
struct ClaimOwner;
struct FileIdentity;
} // namespace utils

namespace Ple {

class AutoRefreshHandler;
class AutoSaveHandler;
class ExportServerConnection;
class INotifier;
class ModelSettings;
class ModelEffectTexts;
class ProcessProjectRefresh;

// One project open in the editor: its model, its project window, the auto-save copies of edited
// resources, the watch on its files and the undo history of every loaded resource. Every change a
// window makes to the project goes through it. It closes only through saveWithConfirmation.
class Project : public IProject {
    Q_OBJECT

public:
    using Uuid = boost::uuids::uuid;
    using PathCallback = std::function<void(const boost::filesystem::path&)>;
    using IdCallback = std::function<void(const Uuid&)>;
    using IdsCallback = std::function<void(const std::vector<Uuid>&)>;
    using MovePairs = std::vector<std::pair<boost::filesystem::path, boost::filesystem::path>>;
    // Old to new paths of the resource files a move renamed.
    using PathMap = std::map<boost::filesystem::path, boost::filesystem::path>;
    using MoveCallback = std::function<void(const PathMap&)>;
    // A change of the project's settings, made in place on the model.
    using SettingsChange = std::function<void(Plm::Project*)>;

    // Opens the project file; null when it cannot be opened (the user has been told).
    static Project* open(QObject* parent, QWidget* mainWnd, ExportServerConnection* connection,
                         INotifier* notifier, QMenu* projectMenu, const boost::filesystem::path& path,
                         const ProjectServices& services = {});
    // Creates a project file with the settings (default ones when empty) and puts the default
    // texture into its textures folder unless one is there; null on failure.
    static Project* create(QObject* parent, QWidget* mainWnd, ExportServerConnection* connection,
                           INotifier* notifier, QMenu* projectMenu, const boost::filesystem::path& path,
                           std::unique_ptr<Plm::ProjectSettings> settings, const ProjectServices& services = {});

    Project(QObject* parent, QWidget* mainWnd, ExportServerConnection* connection, INotifier* notifier,
            QMenu* projectMenu, std::unique_ptr<Plm::Project> model, const ProjectServices& services = {});
    ~Project() override;

    // Runs a dialog or message box in a local event loop until it finishes, application-modal
    // unless it has a modality of its own; returns its result.
    static int execModal(QWidget* dialog);
    // A critical box that names the file that could not be written and says why.
    static void showSaveFailure(QWidget* parent, const boost::filesystem::path& path, const std::string& reason);
    // How a save of a resource's file ended.
    enum class SaveOutcome { Saved, Declined, Failed };
    // Saves the resource's file and removes its auto-save copy, once the file may be written: it is
    // as the handler last read or wrote it, or the user agrees, asked with both named, that the
    // unsaved changes replace what it holds now. A file gone from its path since (another editor's
    // rename, move or removal) is never written back there unasked: the handler of an open project
    // follows the file where it went, told (settleGoneFile), or the user says whether to write it
    // again. The write replaces only the file so judged: one moved, removed or replaced after that,
    // until the new file is in place, refuses it, and is judged as before the write, which is tried
    // again. Failed: reason receives why.
    static SaveOutcome saveChecked(QWidget* parent, Plm::ProjectResourceHandler& handler, std::string* reason);
    // How often saveChecked tries a write that another editor's act refused each time: one that acts
    // at every try does not hold the save for ever.
    static constexpr int MaxSaveTries = 8;

    // Whether something other than the source stands at the destination (a change of letter case
    // finds the source itself); a destination that cannot be examined counts as taken.
    static bool isTakenByOther(const boost::filesystem::path& destination, const boost::filesystem::path& source);
    // The open project whose model has that project file, or null.
    static Project* findOpen(const boost::filesystem::path& projectFile);

    // Null once the project has closed.
    Plm::Project* projectModel() const { return model_.get(); }
    IProjectWnd* projectWindow() const;
    CompileCache* compileCache() const { return compileCache_.get(); }
    AutoSaveHandler* autoSaveHandler() const { return autoSaveHandler_; }
    AutoRefreshHandler* autoRefreshHandler() const { return autoRefreshHandler_; }
    QWidget* dialogParent() const { return dialogParent_; }
    // The project's menu in the main window's menu bar; null without one.
    QMenu* projectMenu() const;
    // The editor's notifier; null when the project was opened without one.
    INotifier* notifier() const { return notifier_; }
    // The remote export client; null when the project was opened without one.
    ExportServerConnection* connection() const { return connection_; }
    uint32_t editHoldBit() const { return editHoldBit_; }
    uint32_t previewHoldBit() const { return previewHoldBit_; }

    // IProject.
    boost::filesystem::path path() const override;
    QWidget* projectWnd() override;
    void closeAllResources() override;
    void focusTree() override;
    void updateViews() override;
    // Writes the project file and every modified resource; false, after a box naming each file,
    // when a write failed (those resources stay modified).
    bool saveAllResources() override;
    void saveWithConfirmation(Continuation onClosed, Continuation onCancelled) override;
    bool hasUnsavedSettings() const override;
    bool saveSettings() override;
    bool askToSaveResources(QWidget* dialogParent) override;
    const IProjectSettings& settings() const override;
    // Applies a copy of the settings once the unsaved resources are settled, with every resource
    // closed; dropped when the user cancels the save prompt.
    void applyProjectSettings(const IProjectSettings& settings) override;
    void applyProjectSettings(const Plm::ProjectSettings& settings);
    ResourceLookup findResource(const boost::filesystem::path& resourcePath) override;

    // The main window's update pass, then the continuation when set.
    void updateAllWindowsThen(const std::function<void()>& then);

    // Menu commands.
    void exportAll();
    void exportResource(const boost::filesystem::path& path);
    // Refresh from disk: the resources folder is listed again in the background, then the user
    // settles what changed under the open effect and unsaved work (a question answered before about
    // the same version of a file is not asked again), then the project file is checked. While a
    // refresh lists or asks its questions a further one waits for the watch's next quiet period.
    void refreshProject();
    // The user's "Refresh from disk": as refreshProject, and a bound that cuts its listing is told
    // even when the last listing's was.
    void refreshFromDisk();
    // Whether the resources folder is being listed in the background, its tree filling in (every
    // listing: the first, a refresh's, a new resources folder's).
    bool isScanningResources() const { return resourcesScan_ != nullptr; }
    // Whether the first listing of the resources folder has yet to end: it runs in the background
    // once the project has opened (not while the user has not allowed a folder outside).
    bool isListingResources() const;

    // Folders outside the project's folder. Whether the editor may write into the folder for this
    // project: the model's gate allows it, or the user confirms it now, asked with the question
    // made for the folder as it resolves; a yes is kept for the project.
    using FolderQuestion = std::function<QString(const QString& resolvedFolder)>;
    bool approveFolder(const boost::filesystem::path& folder, const QString& title, const FolderQuestion& question);
    // Confirms the folder (as it resolves now) for this project from now on: the model's gate and
    // the user's settings.
    void confirmFolder(const boost::filesystem::path& folder);
    // Confirms the folders the settings of a new project name (Plm::namedFolders) that lie outside
    // its folder: the user typed them for the project.
    void confirmNamedFolders(const Plm::ProjectSettings& settings);
    // Asks about each folder the settings name that lies outside the project's folder, is not
    // allowed yet and differs from those before names, with the question naming it as it resolves;
    // a yes confirms it (approveFolder).
    void askForNamedFolders(const Plm::ProjectSettings& settings, const Plm::ProjectSettings& before);

    // The project's folder. Whether the folder the project was opened in is gone (moved, removed or
    // replaced while the project is open, as the model's gate tells it): nothing of the project's
    // is written then. When ask is set, the user is asked what to do (askAboutGoneFolder); a
    // folder found back lets the project write again.
    bool isFolderGone(bool ask);
    // Whether the user has been asked about the folder gone since it went.
    bool isFolderGoneAsked() const { return goneAsked_; }

    // Questions of a refresh. Whether the user answered the question about the file (changed on
    // disk, or deleted) for the version it has now; noteAnswered records the answer's version.
    bool isAnswered(const boost::filesystem::path& file) const;
    void noteAnswered(const boost::filesystem::path& file);

    // Why a rename or move cannot take the name (empty, ".", "..", a separator in it); empty when
    // it may.
    static std::string nameRefusal(const std::string& name);
    // The paths an operation on files could not act on, each with the system's or the gate's reason.
    using FileFailures = std::vector<std::pair<boost::filesystem::path, std::string>>;
    // One warning titled as the operation that names them; nothing when none failed.
    void showFileFailures(const QString& title, const FileFailures& failures);

Q_SIGNALS:
    // A batch of the background listing joined the tree.
    void resourcesScanProgressed();
    // The background listing has ended; bounded when a bound cut it.
    void resourcesScanFinished(bool bounded);

public:
    void openProjectFolder();
    void openParticlesFolder();
    void openTexturesFolder();
    int cleanExportFiles();
    void showSettings();

    // Hold bits: the edit hold for the resource window, the preview hold for the compile cache.
    void holdResource(const boost::filesystem::path& path);
    void releaseHeldResources();
    void releaseResource(const boost::filesystem::path& path);
    void holdPreviewResource(const boost::filesystem::path& path);
    void releasePreviewResource(const boost::filesystem::path& path);
    void autoSaveResource(const boost::filesystem::path& path);

    // History and saving.
    bool canUndo(const boost::filesystem::path& path) const;
    bool canRedo(const boost::filesystem::path& path) const;
    void undo(const boost::filesystem::path& path);
    void redo(const boost::filesystem::path& path);
    void pushHistoryState(const boost::filesystem::path& path);
    // Writes a modified resource and brings what reflects it up to date; false, after a box naming
    // the file, when the write failed (the resource stays modified with its auto-save copy).
    bool saveResource(const boost::filesystem::path& path);
    bool saveProjectFile();
    void discardResources(const std::vector<boost::filesystem::path>& paths);
    void separateResources(const std::vector<boost::filesystem::path>& paths);
    // A new effect file in the folder that reflects the effect, named after it.
    void reflectSystemToFolder(const boost::filesystem::path& effectPath, const boost::filesystem::path& folderPath);

    // Relays of the project window.
    void activateResource(const boost::filesystem::path& path);
    void reportAllResourcesClosed();

    // Settings and the project file. The settings of the project file replace the project's, as
    // a settings change.
    void discardProjectFileChanges();
    // Asks about the unsaved resources under the folders (or resource files); onSucceeded when
    // every one was saved or discarded, onFailed on Cancel. Either may be empty.
    void saveResourcesInFolders(const std::vector<boost::filesystem::path>& folders, Continuation onSucceeded,
                                Continuation onFailed);
    // Whether a refresh from disk is asking its questions.
    bool isRefreshing() const;

    // Files and folders. Each reports through its callback once it has succeeded, before it
    // returns (a move: once it has finished); the disk watch is suspended around its writes. No
    // undo step.
    // A new folder "Folder", else "Folder (N)" with the first free N; a box tells a failure.
    void createFolderClicked(Plm::ProjectFolder& folder, const PathCallback& callback);
    // A new effect file for the project's renderer, named after name in the folder.
    void createSystem(const std::string& name, const boost::filesystem::path& folderPath,
                      const PathCallback& callback = {});
    // Deletes the folders and resource files after the user agreed; an empty list asks nothing.
    void del(const std::vector<boost::filesystem::path>& paths);
    void del(const boost::filesystem::path& path);
    // A copy of the resource file beside it, "<name> (1).cved" or the next free number.
    void duplicateResource(const boost::filesystem::path& path, const PathCallback& callback = {});
    // Moves and renames folders and resource files after the unsaved ones among them were saved
    // or discarded; Cancel moves nothing and never calls back. Reflections follow the moved
    // files, and so does the active resource. A pair whose destination is taken by something else
    // is skipped unless replaceExisting tells that the user agreed to replace it. The callback
    // gets the map of moved resource files once the project has been refreshed.
    void moveRename(const MovePairs& pairs, MoveCallback callback = {}, bool replaceExisting = false);

    // Edits inside one resource: reflections brought in line, one update pass and one undo step.
    // All but del and separateFromReflection hold the resource for their time, and do nothing
    // when no hold bit is free.
    // A new emitter for the project's renderer at the end of the effect.
    void createEmitterSystemResource(const boost::filesystem::path& path, const std::string& name,
                                     const IdCallback& callback = {});
    // Adds the block to the emitter, a function block at the scheme position when given.
    void createBlockInEmitter(const boost::filesystem::path& path, const Uuid& emitterId,
                              std::unique_ptr<Plm::Block> block, const boost::optional<glm::vec2>& position,
                              const IdCallback& callback = {});
    // Removes emitters and blocks of a loaded resource; positioners stay. Nothing removed: no step.
    void del(const boost::filesystem::path& path, const std::vector<Uuid>& ids);
    // Moves the emitter before another one of the effect, or to the end.
    void moveEmitter(const boost::filesystem::path& path, const Uuid& emitterId, const boost::optional<Uuid>& before);
    // The same name takes no step.
    void renameEmitter(const boost::filesystem::path& path, const Uuid& emitterId, const std::string& name);

    // Reflections. The resource is brought in line with its sources, then everything loaded that
    // reflects it.
    void syncReflections(const boost::filesystem::path& path);
    // A new emitter of the effect reflecting the emitter, before the given one (else at the end).
    void reflectSystemResource(const boost::filesystem::path& path, const Uuid& sourceId,
                               const boost::optional<Uuid>& before, const IdCallback& callback = {});
    // Reflections of the resource's blocks in the emitter, in the order of the sources found; at
    // a position, function blocks keep their layout centred on it.
    void reflectBlockInEmitter(const boost::filesystem::path& path, const std::vector<Uuid>& sourceIds,
                               const Uuid& targetEmitterId, const boost::optional<glm::vec2>& position,
                               const IdsCallback& callback = {});
    // Emitters and blocks of a loaded resource stop reflecting and keep what they showed.
    void separateFromReflection(const boost::filesystem::path& path, const std::vector<Uuid>& ids);

    // Copies effects of the project with that file (this one or another) into the folder with
    // the textures they use, reusing textures found at their place; notifications tell every
    // failure and the summary.
    void copyResources(const boost::filesystem::path& targetFolder, const boost::filesystem::path& sourceProjectFile,
                       const std::vector<boost::filesystem::path>& effectPaths);

protected:
    using ModelFactory = std::function<std::unique_ptr<Plm::Project>(const boost::filesystem::path&)>;

    // listLater: the model's tree waits for a listing of the caller's (Plm::Project::Listing::Later).
    static std::unique_ptr<Plm::Project> _openProjectModel(QWidget* parent, const boost::filesystem::path& path,
                                                           bool listLater = false);
    static std::unique_ptr<Plm::Project> _createProjectModel(QWidget* parent, const boost::filesystem::path& path,
                                                             std::unique_ptr<Plm::ProjectSettings> settings);
    static std::unique_ptr<Plm::Project> _makeProjectModel(QWidget* parent, const boost::filesystem::path& path,
                                                           const ModelFactory& factory);
    // The paragraph that tells a serializer failure.
    static QString serializerFailureText(const std::exception_ptr& failure);
    // The box that tells why the project file cannot be read; reason follows the first line.
    static void showProjectFileFailure(QWidget* parent, const boost::filesystem::path& path, const QString& reason);

private:
    void fillMenu();
    void afterOpening(bool reflectionsInLine);
    // Asks, for each resource whose file could not be read at opening but has an auto-save copy,
    // whether to restore the copy into a new effect.
    void offerCopiesOfUnreadableResources();
    // Tells the auto-save copies that another running editor holds (left to it), then each copy
    // applied at opening, with a way to drop it.
    void tellRestoredCopies();
    // Drops the changes a copy brought back: the resource read again from its file, or the new
    // effect made for the copy removed; the copy goes with them.
    void dropRecoveredCopy(const boost::filesystem::path& resource, bool newEffect);
    // Whether the project file may be written now: it is as last read or written, or the user
    // agrees that unsaved settings replace what changed on disk; false without asking when the
    // settings have no unsaved changes (nothing of this project's would be written).
    bool mayWriteProjectFile();
    // A resources folder outside the project's folder is scanned only once the user allowed it
    // for the project (asked once per project and folder).
    void askForHeldResourcesFolder();
    // Asks, once a session for each, about the folders of the tree that lead outside the project's
    // folder (Plm::Project::takeHeldFolders); a yes lists them.
    void askForHeldFolders();
    // After a listing: tells that a bound cut it, once until a listing is not cut or the user
    // refreshes.
    void tellBoundedListing(bool bounded);
    // Tells, once a session for each, the resources whose auto-save copies another running editor
    // holds: they stay with it.
    void tellCopiesOfOthers(const std::vector<std::pair<boost::filesystem::path, utils::ClaimOwner>>& copies);
    // Tells the resource files the model could not open (over the read limit, unreadable),
    // each once per version of its file.
    void tellRefusedResources();
    // The box after opening that tells of resources synced with their reflection sources.
    void tellSyncedReflections();
    // Whether the user lets "Clean obsolete export files" delete the files in the folder, which
    // lies outside the project's folder; the box lists them.
    bool askToCleanOutside(const boost::filesystem::path& folder, const std::vector<boost::filesystem::path>& files);
    // The end of every edit inside a resource: reflections in line, the update pass, the undo step.
    void finishItemEdit(const boost::filesystem::path& path);
    // Asks to save, then applies the change with every resource closed (0 ms later).
    void makeProjectSettingsChanges(SettingsChange change);
    void applySettingsChange(const SettingsChange& change, const boost::optional<boost::filesystem::path>& active);
    // Rescans, settles the answers of the refresh's questions about the open effect (none asked
    // when ignoreOpenEffect), then runs the continuation.
    void refreshProjectImpl(std::function<void()> continuation, bool ignoreOpenEffect);
    void applyOpenEffectAnswer(int answer, const boost::optional<boost::filesystem::path>& openEffect);
    // After a refresh: reflections in line, windows updated, then a question when the project
    // file changed on disk.
    void checkProjectFile();
    // Re-reads the project file; false, after a box, when it cannot be read.
    bool reloadProjectFile();
    // After a refresh that found the project file removed outside: asks once, until it comes back,
    // whether to write it again (or to follow it, renamed), and writes it when the user agrees.
    void settleRemovedProjectFile();
    // When another editor renamed the project file in the project's folder: tells it with its new
    // name and asks whether the project follows it there (Plm::Project::followRenamedFile), which
    // it then does (pathChanged). None when it was not renamed, else whether the project follows it.
    boost::optional<bool> settleRenamedProjectFile();
    // The tree from disk again, at the resources folder of the settings, listed in the background;
    // then runs after the listing.
    void rescanTree(std::function<void()> then = {});
    // Lists the resources folder on a thread of its own, the tree filling in batch by batch and
    // settled with the listing at its end; a listing already running is cancelled and its late
    // batches dropped (the refreshes that wait for it wait for the new one).
    void startResourcesScan();
    void cancelResourcesScan();
    void takeScannedBatch(uint64_t generation, const std::vector<Plm::ScannedEntry>& entries,
                          const Plm::ScannedExtras& extras, bool last, bool bounded);
    void finishResourcesScan(bool bounded);
    // A refresh waiting for the listing: the open effect it asks about and what follows it.
    struct PendingRefresh {
        boost::optional<boost::filesystem::path> openEffect;
        std::function<void()> continuation;
    };
    // Whether the handler's file may be written (saveChecked), with the project that holds it open
    // (null for none); judged receives the identity of the file judged at the path, none for none.
    static bool mayOverwrite(QWidget* parent, Project* project, Plm::ProjectResourceHandler& handler,
                             boost::optional<utils::FileIdentity>& judged);
    // Before a write of the handler's file, when the file it last read or wrote is gone from its
    // path: the handler follows it where another editor moved or renamed it (Plm::Project::
    // findMovedFile), told; otherwise, unless the user chose before to go on editing it, the user
    // is asked whether to write it again. Whether the write may go ahead.
    bool settleGoneFile(Plm::ProjectResourceHandler& handler);
    // Tells that a resource was renamed or moved outside and is followed there; the open effect
    // follows it.
    void tellMovedResource(const boost::filesystem::path& from, const boost::filesystem::path& to);
    // Tells that a folder of the tree was renamed or moved outside with the effects in it, which are
    // followed there (once, however many of them find it); the open effect follows it.
    void tellMovedFolder(const boost::filesystem::path& from, const boost::filesystem::path& to);
    // The folder of the tree that moved as a whole when a resource went from one path to the
    // other: the highest folder the two paths leave by the same names below it, gone from its
    // place and found, by its identity, where the resource went; none when the resource moved
    // alone.
    boost::optional<std::pair<boost::filesystem::path, boost::filesystem::path>> folderMovedWith(
        const boost::filesystem::path& from, const boost::filesystem::path& to) const;
    // Asks, naming it, whether to write the project file that was removed outside while the
    // project was open; whether the user agrees.
    bool askToWriteRemovedProjectFile();
    // Tells each folder and each resource (outside those folders) the listing followed where it
    // was moved outside (Plm::Project::followMovedResources), with its new name; the open effect,
    // and the refreshes' questions about it, follow it there.
    void followMovedResources(const Plm::ProjectFolder::ScanReport& changes, std::vector<PendingRefresh>& refreshes);
    // After the listing of the refreshes: their questions, then each continuation in order.
    void settleRefreshes(std::vector<PendingRefresh> refreshes, const Plm::ProjectFolder::ScanReport& changes);
    // One move, from its start to its end: the pairs, the callback and the watch's suspension.
    struct Move;
    // The move itself, once the unsaved resources it touches are settled; the refresh, then
    // reflections and the active resource follow the moved files.
    void moveFiles(const std::shared_ptr<Move>& move);
    void finishMove(Move& move, const boost::optional<boost::filesystem::path>& active);
    // Why the move of the pair cannot go ahead before the file system is asked; empty when it may.
    std::string moveRefusal(const Move& move, const boost::filesystem::path& from, const boost::filesystem::path& to);
    // Tells the copies a move or removal left to other editors (Plm::Project::takeCopiesLeftToOthers).
    void tellCopiesLeftToOthers();
    // Drops the answers about files whose version changed since.
    void forgetStaleAnswers();
    // After an undo or redo of the resource at path: its reflections synced, its view data shown
    // when its window is current, then every window updated.
    void showHistoryStep(const boost::filesystem::path& path);
    // The resource window, when it shows the resource, takes the view state the resource holds.
    void showStoredViewData(const boost::filesystem::path& path);
    void closeSteps();
    void updateAllWindows();
    // Tells what became of the project's folder and offers to save copies of the unsaved effects
    // into a folder the user picks (saveCopiesElsewhere, then asked again), to close the project,
    // which drops them, or to keep it open; whether the user chose to close it.
    bool askAboutGoneFolder(const std::string& goneText);
    // The question itself, with the gate's text: Save (copies), Close, Ignore (keep it open), or
    // none when the box went without an answer.
    QtExt::Answer askGoneQuestion(const QString& goneText);
    // What became of the project's folder, as the model's gate says it; none while it is there.
    boost::optional<std::string> folderGoneText() const;
    // Writes each loaded effect with unsaved changes, as it is now, into the folder the user picks
    // ("<name>.cved", the next free "<name> (N).cved" when taken); tells what was written and what
    // was not. The effects stay unsaved in the project.
    void saveCopiesElsewhere();
    // The loaded resources with unsaved changes, by path.
    std::vector<boost::filesystem::path> unsavedResources() const;

    QWidget* mainWnd_ = nullptr;
    QWidget* dialogParent_ = nullptr;
    ExportServerConnection* connection_ = nullptr;
    INotifier* notifier_ = nullptr;
    QPointer<QMenu> menu_;
    ProjectServices services_;
    std::unique_ptr<Plm::Project> model_;
    boost::filesystem::path path_;
    IProjectWnd* projectWnd_ = nullptr;
    QPointer<QWidget> projectWidget_;
    uint32_t editHoldBit_ = 0;
    uint32_t previewHoldBit_ = 0;
    std::unique_ptr<CompileCache> compileCache_;
    AutoSaveHandler* autoSaveHandler_ = nullptr;
    AutoRefreshHandler* autoRefreshHandler_ = nullptr;
    std::unique_ptr<ModelSettings> settingsView_;
    std::map<boost::filesystem::path, std::unique_ptr<ModelEffectTexts>> effectViews_;
    std::weak_ptr<ProcessProjectRefresh> runningRefresh_;
    bool closing_ = false;
    // Whether the user was asked about the project's folder gone since it went.
    bool goneAsked_ = false;
    std::unique_ptr<Plm::FolderScan> resourcesScan_;
    // Counts the listings started: a batch of an older one is dropped.
    uint64_t scanGeneration_ = 0;
    // Resources whose auto-save copies were kept at opening because their files cannot be read.
    std::vector<boost::filesystem::path> unreadableWithCopies_;
    // The copies applied at opening and those left to other editors, until told.
    std::unique_ptr<Plm::AutosaveReport> restoredCopies_;
    // Whether the first listing has ended, its restored copies and synced reflections told.
    bool firstListingDone_ = false;
    // The held folders asked about in this session.
    std::set<boost::filesystem::path> askedHeld_;
    // Whether the last listing cut by a bound was told.
    bool boundTold_ = false;
    // The refreshes waiting for the listing that runs, and those listed already that wait for the
    // refresh asking now, with what their listing found.
    std::vector<PendingRefresh> pendingRefreshes_;
    std::vector<std::pair<std::vector<PendingRefresh>, Plm::ProjectFolder::ScanReport>> deferredRefreshes_;
    // The resources whose copies another editor holds, told in this session.
    std::set<boost::filesystem::path> toldHeldByOthers_;
    // The last folder move outside told, old and new path: the saves of the effects it took along
    // each find it.
    boost::optional<std::pair<boost::filesystem::path, boost::filesystem::path>> lastFolderMoveTold_;
    // Resources whose last auto-save failed, with the reason told.
    std::map<boost::filesystem::path, std::string> autosaveFailures_;
    // The files whose changed-on-disk or deleted question was answered, with the checksum of the
    // version answered about (none: deleted).
    std::map<boost::filesystem::path, boost::optional<uint32_t>> answered_;
};

} // namespace Ple

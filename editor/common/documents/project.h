#pragma once

#include "common/documents/project_windows.h"
#include "common/project_api/i_project.h"

#include <boost/filesystem/path.hpp>

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QMenu;
class QWidget;

namespace Plm {
class Project;
class ProjectSettings;
} // namespace Plm

namespace Ple {

class AutoRefreshHandler;
class AutoSaveHandler;
class ExportServerConnection;
class INotifier;
class ModelSettings;
class ModelEffectTexts;

// One project open in the editor: its model, its project window, the auto-save copies of edited
// resources, the watch on its files and the undo history of every loaded resource. Every change a
// window makes to the project goes through it. It closes only through saveWithConfirmation.
class Project : public IProject {
    Q_OBJECT

public:
    // Opens the project file; null when it cannot be opened (the user has been told).
    static Project* open(QObject* parent, QWidget* mainWnd, ExportServerConnection* connection,
                         INotifier* notifier, QMenu* projectMenu, const boost::filesystem::path& path,
                         const ProjectServices& services = {});
    // Creates a project file with the settings (default ones when empty); null on failure.
    static Project* create(QObject* parent, QWidget* mainWnd, ExportServerConnection* connection,
                           INotifier* notifier, QMenu* projectMenu, const boost::filesystem::path& path,
                           std::unique_ptr<Plm::ProjectSettings> settings, const ProjectServices& services = {});

    Project(QObject* parent, QWidget* mainWnd, ExportServerConnection* connection, INotifier* notifier,
            QMenu* projectMenu, std::unique_ptr<Plm::Project> model, const ProjectServices& services = {});
    ~Project() override;

    // Runs a dialog or message box in a local event loop until it finishes, application-modal
    // unless it has a modality of its own; returns its result.
    static int execModal(QWidget* dialog);
    // A critical box that names the file that could not be written.
    static void showSaveFailure(QWidget* parent, const boost::filesystem::path& path);

    // Null once the project has closed.
    Plm::Project* projectModel() const { return model_.get(); }
    IProjectWnd* projectWindow() const;
    ICompileCache* exportHandler() const { return exportHandler_.get(); }
    AutoSaveHandler* autoSaveHandler() const { return autoSaveHandler_; }
    AutoRefreshHandler* autoRefreshHandler() const { return autoRefreshHandler_; }
    QWidget* dialogParent() const { return dialogParent_; }
    // The editor's notifier; null when the project was opened without one.
    INotifier* notifier() const { return notifier_; }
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
    void applyProjectSettings(const IProjectSettings& settings) override;
    ResourceLookup findResource(const boost::filesystem::path& resourcePath) override;

    // The main window's update pass, then the continuation when set.
    void updateAllWindowsThen(const std::function<void()>& then);

    // Menu commands.
    void exportAll();
    void exportResource(const boost::filesystem::path& path);
    void refreshProject();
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

protected:
    using ModelFactory = std::function<std::unique_ptr<Plm::Project>(const boost::filesystem::path&)>;

    static std::unique_ptr<Plm::Project> _openProjectModel(QWidget* parent, const boost::filesystem::path& path);
    static std::unique_ptr<Plm::Project> _createProjectModel(QWidget* parent, const boost::filesystem::path& path,
                                                             std::unique_ptr<Plm::ProjectSettings> settings);
    static std::unique_ptr<Plm::Project> _makeProjectModel(QWidget* parent, const boost::filesystem::path& path,
                                                           const ModelFactory& factory);

private:
    void fillMenu();
    void afterOpening(bool reflectionsInLine);
    // Asks, for each resource whose file could not be read at opening but has an auto-save copy,
    // whether to restore the copy into a new effect.
    void offerCopiesOfUnreadableResources();
    void syncReflectionsAt(const boost::filesystem::path& path);
    // After an undo or redo of the resource at path: its reflections synced, its view data shown
    // when its window is current, then every window updated.
    void showHistoryStep(const boost::filesystem::path& path);
    void closeSteps();
    void updateAllWindows();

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
    std::unique_ptr<ICompileCache> exportHandler_;
    AutoSaveHandler* autoSaveHandler_ = nullptr;
    AutoRefreshHandler* autoRefreshHandler_ = nullptr;
    std::unique_ptr<ModelSettings> settingsView_;
    std::map<boost::filesystem::path, std::unique_ptr<ModelEffectTexts>> effectViews_;
    bool closing_ = false;
    // Resources whose auto-save copies were kept at opening because their files cannot be read.
    std::vector<boost::filesystem::path> unreadableWithCopies_;
};

} // namespace Ple

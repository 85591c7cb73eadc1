#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QWidget;

namespace Plm {
class SystemExportCompiler;
}

namespace Ple {

class ExportServerConnection;
struct ExportedResource;
class Project;

// The project window (the tree of the project's folders and resources) as its project uses it.
// The window is a widget parented to the main window; the main window's dock owns it.
class IProjectWnd {
public:
    // The export results of an opened effect, one per export target.
    using ExportCompilers = std::vector<std::shared_ptr<Plm::SystemExportCompiler>>;

    virtual ~IProjectWnd() = default;

    virtual QWidget* widget() = 0;
    virtual void refresh() = 0;
    // Drops the active resource; when one was active the project raises allResourcesClosed.
    virtual void closeAllResources() = 0;
    // The tree lets go of the model, which is about to be destroyed.
    virtual void detachModel() = 0;
    virtual void focusTree() = 0;
    // The resource whose row is active: the effect open in the editor.
    virtual boost::optional<boost::filesystem::path> activeResource() const = 0;
    virtual bool isActiveResource(const boost::filesystem::path& path) const = 0;
    // Makes the resource active and, for an effect or emitter resource, has the project raise
    // resourceActivated; nothing for the active path or a path the model has no handler for.
    virtual void activateResource(const boost::filesystem::path& path) = 0;
    // Scrolls the row of the resource or folder into view.
    virtual void scrollToResource(const boost::filesystem::path& path) = 0;
    // Opens the name editor of the resource's or folder's row.
    virtual void selectResource(const boost::filesystem::path& path) = 0;
    // The effect's row shows the messages of its export results.
    virtual void setExportCompilers(const boost::filesystem::path& path, const ExportCompilers& compilers) = 0;
    // The window's "Create effect" and "Create folder" actions, which the project's menu offers.
    virtual std::vector<QAction*> createActions() const { return {}; }
};

// An effect's entry in the compile cache as a window holds it: the entry stays in the cache, and is
// rebuilt with the effect, while somebody holds it.
class ICompiledEffect {
public:
    virtual ~ICompiledEffect() = default;

    // The export results of the latest compile, one per export target; none while the effect
    // has no compile result.
    virtual boost::optional<IProjectWnd::ExportCompilers> exportCompilers() const = 0;
};

// The preview's cache of compiled effects of one project: the project refreshes it, the effect
// windows and the preview take their entries from it.
class CompileCache {
public:
    virtual ~CompileCache() = default;

    // Rebuilds the changed entries (reporting each rebuilt resource) and drops the vanished ones.
    virtual void refresh() = 0;
    // The entry of the effect at the path, compiled on first request; null when the project has
    // no such resource.
    virtual std::shared_ptr<const ICompiledEffect> compiledEffect(const boost::filesystem::path& path) = 0;
    // The same entry as the preview runs it (defined with the preview's compile); null when the
    // project has no such resource.
    virtual std::shared_ptr<const ExportedResource> exportedResource(const boost::filesystem::path& path) = 0;
};

// The main window and the resource window as an open project reaches them.
class IEditorWindows {
public:
    virtual ~IEditorWindows() = default;

    // The update pass after a model change.
    virtual void updateAllWindows() = 0;
    // The resource open in the resource window; none when it shows none.
    virtual boost::optional<boost::filesystem::path> currentResourcePath() const = 0;
    // The resource window's view state, stored with each undo generation.
    virtual std::vector<uint8_t> saveViewData() = 0;
    virtual void loadViewData(const uint8_t* data, size_t size) = 0;
    // The resource window's Undo, Redo, Save and other actions follow the resource's state.
    virtual void updateActions() = 0;
};

// The windows and dialogs a project is built with. Missing factories leave the project without
// that part: no compile cache, a settings command and exports that do nothing.
struct ProjectServices {
    using ResourceRebuilt = std::function<void(const boost::filesystem::path&)>;
    using Exports = std::vector<std::pair<std::string, boost::filesystem::path>>;

    IEditorWindows* windows = nullptr;
    // The project window, parented to the main window.
    std::function<IProjectWnd*(Project& project, QWidget* mainWnd)> makeProjectWnd;
    // The compile cache; it calls rebuilt with the path of each effect it rebuilt.
    std::function<std::unique_ptr<CompileCache>(Project& project, ResourceRebuilt rebuilt)> makeCompileCache;
    // Runs the project settings dialog modally.
    std::function<void(Project& project)> showSettings;
    // Runs the export dialog over (exporter id, resource path) pairs and returns when it closes.
    std::function<void(Project& project, const Exports& exports)> runExports;
    // The remote export client every project exports through; none: exports that need the
    // service fail.
    std::shared_ptr<ExportServerConnection> connection;
    // The folders outside its folder that the user confirmed for the project (its resources
    // folder, folders the tree links to, export and textures folders), each as it resolved when
    // confirmed, kept in the user's settings; without them nothing outside is confirmed, and each
    // opening asks again.
    std::function<std::vector<boost::filesystem::path>(Project& project)> confirmedFolders;
    std::function<void(Project& project, const boost::filesystem::path& folder)> confirmFolder;
};

} // namespace Ple

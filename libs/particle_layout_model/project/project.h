#pragma once

#include "particle_layout_model/project/project_folder.h"

#include "utils/io/file_io.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Sl {
class Loader;
}

namespace Plm {

class ExportHandler;
class ProjectResourceHandler;
class ProjectSettings;

// One project on disk: the project file with its settings, one export handler per registered
// export target and the tree of resource folders with a registry of their resource files and of
// who needs which resource loaded.
class Project {
public:
    // Thrown inside construction when the project file cannot be written or read; carries no text.
    struct Exception {};

    // Who needs a resource file loaded, and whether a held resource references it.
    struct Entry {
        uint32_t holdMask = 0;
        bool needed = false;
        std::shared_ptr<ProjectResourceHandler> handler;
    };
    using Handlers = std::map<boost::filesystem::path, Entry>;
    using ExportHandlers = std::map<std::string, std::unique_ptr<ExportHandler>>;

    // A new project: default settings for the file's folder unless given, the resources and
    // textures folders, the file written. Empty when the file cannot be written.
    static std::unique_ptr<Project> create(const boost::filesystem::path& path,
                                           std::unique_ptr<ProjectSettings> settings = nullptr);
    // An existing project; empty when the file cannot be read. Serializer exceptions pass on.
    static std::unique_ptr<Project> open(const boost::filesystem::path& path);

    ~Project();
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    // Writes the project file; false (old file kept) when it cannot be written.
    bool save();
    // Reads the file again and replaces the settings; false when it cannot be read. Serializer
    // exceptions pass on and keep the previous settings.
    bool load();
    // Whether the file differs from what was last read or written (gone counts as changed).
    bool isChangedOnDisk();
    // Copies the settings in; a new resources folder empties the tree until the next scan.
    void applySettings(const ProjectSettings& settings);
    bool isModified() const { return modified_; }
    // Takes the file as it is on disk now as the state last read or written.
    void recordFileState();
    ProjectSettings& settings() const { return *settings_; }
    const boost::filesystem::path& path() const { return path_; }
    const boost::filesystem::path& dir() const { return dir_; }
    ProjectFolder& rootFolder() const { return *root_; }
    const ExportHandlers& exportHandlers() const { return exportHandlers_; }

    // Holder bits 1, 2, 4 ... 2^30; none when all 31 are taken.
    boost::optional<uint32_t> allocChangeBit();
    void clearChangeFlags(uint32_t bits);
    void setPathFlags(const boost::filesystem::path& path, uint32_t bits);
    void clearPathFlags(const boost::filesystem::path& path, uint32_t bits);
    void clearPathFlagsEverywhere(uint32_t bits);
    // Loads every held resource and what it references; unloads every other unmodified one.
    void syncHandlerStates();
    std::shared_ptr<ProjectResourceHandler> findHandler(const boost::filesystem::path& path) const;
    std::shared_ptr<ProjectResourceHandler> findHandlerByPath(boost::filesystem::path path) const;
    const Entry* findEntry(const boost::filesystem::path& path) const;
    const Handlers& handlers() const { return handlers_; }

    // Rebuilds the tree from disk without report.
    void rescan();
    // Updates the tree from disk and reports what was kept.
    void refresh(ProjectFolder::ScanReport& report,
                 const boost::optional<boost::filesystem::path>& keptPath = boost::none);
    void pruneAndRegisterHandlers();
    void refreshExportStates();
    // Ids of the enabled exporters whose export of the resource is stale; none when there is none.
    boost::optional<std::vector<std::string>> outdatedExporters(const ProjectResourceHandler& handler) const;
    std::vector<std::pair<std::string, boost::filesystem::path>> collectOutdatedExports() const;
    int cleanExportDirectories();

    // A new effect file in the folder; null when there is no such folder or it cannot be written.
    std::shared_ptr<ProjectResourceHandler> createSystemResource(const std::string& name,
                                                                 const boost::filesystem::path& folderPath);
    // Deletes a folder of the tree or a registered file from disk and from the tree. The
    // resources folder itself is refused.
    bool remove(const boost::filesystem::path& path);
    void removeFolder(ProjectFolder& parent, ProjectFolder& child);
    void removeHandler(ProjectFolder& folder, ProjectResourceHandler& handler);
    bool moveFile(const boost::filesystem::path& oldPath, const boost::filesystem::path& newPath);
    boost::optional<std::map<boost::filesystem::path, boost::filesystem::path>> moveFolder(
        const boost::filesystem::path& oldPath, const boost::filesystem::path& newPath);
    void revertResource(const boost::filesystem::path& path);
    void saveModifiedResources();
    // Takes the automatic-save copies found below the resources folder into their resources.
    void restoreAutosaves();

    // The project file's stream; the settings read from it for the project folder.
    static std::vector<uint8_t> projectFileBytes(const ProjectSettings& settings);
    static std::unique_ptr<ProjectSettings> readProjectFile(Sl::Loader& loader, const boost::filesystem::path& dir);

private:
    Project(boost::filesystem::path path, std::unique_ptr<ProjectSettings> settings);
    explicit Project(boost::filesystem::path path);

    void makeExportHandlers();
    void recordFileState(const std::vector<uint8_t>& bytes);
    void markDependencies(const ProjectResourceHandler& handler, std::vector<const ProjectResourceHandler*>& visited);
    void deleteExportedFiles(const boost::filesystem::path& resourcePath);
    void restoreAutosavesIn(const boost::filesystem::path& dir, std::vector<boost::filesystem::path>& visited);

    // Declared in reverse order of destruction: the tree goes first, then the export handlers,
    // the registry, the settings and the paths.
    boost::filesystem::path path_;
    boost::filesystem::path dir_;
    boost::optional<utils::FileStamp> fileStamp_;
    boost::optional<uint32_t> fileHash_;
    bool modified_ = false;
    uint32_t holdBits_ = 0;
    std::unique_ptr<ProjectSettings> settings_;
    Handlers handlers_;
    ExportHandlers exportHandlers_;
    std::unique_ptr<ProjectFolder> root_;
};

} // namespace Plm

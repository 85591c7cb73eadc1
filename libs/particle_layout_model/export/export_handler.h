#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Plm {

class CommonFileExportSettings;
class ExportSupervisor;
class Project;
class ProjectResourceHandler;
class System;
class SystemExportCompiler;

// What the first line of an export file says.
struct ExportFileHeader {
    boost::optional<boost::uuids::uuid> revision;
    std::string exporterName;
    std::string exporterVersion;
};

// A handler's record of one resource file's export.
struct ExportedFileRecord {
    // The export file's stamp when its header was last read; none until then and after the file
    // was found missing.
    bool hasTime = false;
    int64_t lastWriteTime = 0; // nanoseconds since 1970
    uint64_t fileSize = 0;
    ExportFileHeader header;
    // Relative to the output folder, with the handler's extension; fixed at registration.
    boost::filesystem::path fileName;
};

// One export target's view of a project's export files: where they go, what they are called,
// which are stale and which no longer belong to a resource. Made by the target's factory in the
// exporter registry; the project owns it.
class ExportHandler {
public:
    virtual ~ExportHandler();

    ExportHandler(const ExportHandler&) = delete;
    ExportHandler& operator=(const ExportHandler&) = delete;

    // Deletes the files in the output folder that no record claims, where the project's gate
    // allows; the number deleted. File system errors of the walk are thrown
    // (boost::filesystem::filesystem_error).
    virtual unsigned cleanExportDirectory() = 0;
    // The files cleanExportDirectory would delete, wherever they lie; the same errors.
    virtual std::vector<boost::filesystem::path> obsoleteExportFiles() const = 0;
    virtual int exporterKind() const = 0;
    virtual bool isEnabled() const = 0;
    // The absolute output folder.
    virtual boost::filesystem::path outputPath() const = 0;
    // Adds a record for a resource file not known yet.
    virtual void registerResource(const ProjectResourceHandler& resource) = 0;
    virtual void unregisterResource(const boost::filesystem::path& resourcePath) = 0;
    virtual void clearResources() = 0;
    virtual bool fileExists(const boost::filesystem::path& path) const = 0;
    // Re-reads the export file's header of an effect when the file changed.
    virtual void refreshResourceState(const ProjectResourceHandler& resource) = 0;
    virtual boost::filesystem::path exportedFileName(const ProjectResourceHandler& resource) const = 0;
    virtual bool isExportOutdated(const ProjectResourceHandler& resource) const = 0;
    virtual std::string exporterName() const = 0;
    virtual std::string exporterVersion() const = 0;
    virtual std::vector<std::pair<std::string, std::string>> exportParameters(
        const ProjectResourceHandler& resource) const = 0;
    // Writes the exported text of an effect; the log text, empty when all went well.
    // The supervisor (when given) answers what the export asks and runs its long work.
    virtual std::string exportSystem(const ProjectResourceHandler& resource, std::vector<uint8_t> text,
                                     ExportSupervisor* supervisor = nullptr) = 0;
    virtual std::shared_ptr<SystemExportCompiler> createSystemCompiler(System& system) = 0;
    virtual const char* exporterId() const = 0;
    // The resource's path below the resources folder, without extension, with every character
    // other than a letter or digit replaced by "_".
    virtual std::string className(const ProjectResourceHandler& resource) const;

    const std::string& extension() const { return extension_; }
    Project& project() { return project_; }
    const Project& project() const { return project_; }
    // Deletes the resource's export file when it is this exporter's export of the effect (its
    // header names this exporter and the effect's export revision) and the project's gate allows
    // its folder; false when the deletion failed.
    bool removeExportedFile(const ProjectResourceHandler& resource);

protected:
    ExportHandler(Project& project, std::string extension);

private:
    Project& project_;
    std::string extension_;
};

// Keeps one record per resource file and answers everything that needs only file names.
class CommonFileExportHandler : public ExportHandler {
public:
    using Records = std::map<boost::filesystem::path, ExportedFileRecord>;

    void registerResource(const ProjectResourceHandler& resource) override;
    void unregisterResource(const boost::filesystem::path& resourcePath) override;
    void clearResources() override;
    bool fileExists(const boost::filesystem::path& path) const override;
    void refreshResourceState(const ProjectResourceHandler& resource) override;
    boost::filesystem::path exportedFileName(const ProjectResourceHandler& resource) const override;
    bool isExportOutdated(const ProjectResourceHandler& resource) const override;
    // The resource's path below the resources folder with the handler's extension.
    virtual boost::filesystem::path exportFilePath(const ProjectResourceHandler& resource) const;
    virtual ExportFileHeader readFileHeader(boost::filesystem::path path) const = 0;

    // The absolute export file of the resource.
    boost::filesystem::path exportFilePathForResource(const ProjectResourceHandler& resource) const;
    const Records& records() const { return records_; }

protected:
    CommonFileExportHandler(Project& project, std::string extension);
    // Forgets the header read for the resource, so that the next refresh reads it again.
    void forgetFileState(const ProjectResourceHandler& resource);

private:
    Records records_;
};

// Writes each effect as one text file that begins with the header line
// "// <export revision> <exporter name> <exporter version>" and an empty line.
class TextFileExportHandler : public CommonFileExportHandler {
public:
    // Deletes the files of the extension that no record claims and whose first line is a header of
    // this exporter; any other file, a user's own script among them, stays.
    unsigned cleanExportDirectory() override;
    std::vector<boost::filesystem::path> obsoleteExportFiles() const override;
    std::string exportSystem(const ProjectResourceHandler& resource, std::vector<uint8_t> text,
                             ExportSupervisor* supervisor = nullptr) override;
    ExportFileHeader readFileHeader(boost::filesystem::path path) const override;

protected:
    TextFileExportHandler(Project& project, std::string extension);

    // The file written as exportSystem writes it, then the post-export command (only when the file
    // was written) and the texture copy of the settings (runExportFollowUps); the log of all.
    std::string exportWithFollowUps(const ProjectResourceHandler& resource, std::vector<uint8_t> text,
                                    const CommonFileExportSettings* settings, ExportSupervisor* supervisor);
    void collectObsolete(const boost::filesystem::path& root, const boost::filesystem::path& dir,
                         const std::string& extension, std::vector<boost::filesystem::path>& stray) const;
};

} // namespace Plm

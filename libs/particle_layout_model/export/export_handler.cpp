/*
 * Maps effect resources to export files, tracks whether those files are current, and writes or
 * removes them. A resource is registered first, which fixes its file name in a record;
 * refreshResourceState then copies the file's stamp and header into the record, and
 * isExportOutdated judges from the record alone without touching the disk. The header's revision
 * and exporter name also decide ownership: files that do not carry them are neither removed nor
 * replaced unasked. Writing ends with a refresh, so the record matches the new file.
 */
#include "particle_layout_model/export/export_handler.h"

#include "particle_layout_model/export/export_output.h"
#include "particle_layout_model/project/enum_resource_type.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"

#include "utils/io/file_io.h"
#include "utils/io/path_helpers.h"

#include <boost/filesystem/operations.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include <cctype>
#include <locale>
#include <regex>
#include <sstream>

namespace fs = boost::filesystem;

namespace Plm {

namespace {

bool isSystem(const ProjectResourceHandler& resource)
{
    return resource.type() == static_cast<int32_t>(EnumResourceType::System);
}

// The resource's path below the resources folder without its extension.
fs::path relativeStem(const Project& project, const ProjectResourceHandler& resource)
{
    // When no relative path can be formed, the bare file name is used, which places the export
    // directly in the output folder.
    fs::path relative =
        utils::makeRelativePath(project.settings().resourcesDir(), resource.path()).value_or(resource.path().filename());
    // Only the last extension goes: "fx/fire.v2.abc" becomes "fx/fire.v2".
    return relative.replace_extension();
}

// The revision word of a header line, when it has the form of a uuid.
boost::optional<boost::uuids::uuid> revisionOf(const std::string& word)
{
    static const std::regex uuidForm("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
    // string_generator throws on malformed text and accepts other spellings too, so the strict
    // form is tested first and the conversion below cannot fail.
    if (!std::regex_match(word, uuidForm)) {
        return boost::none;
    }
    return boost::uuids::string_generator()(word);
}

// What is read of an export file to find its header line.
constexpr size_t ExportHeaderMaxBytes = 4096;

// The revision of the file's first line when it is "// <revision> <exporter name> ...", as the
// exporter writes it; none for any other file.
boost::optional<boost::uuids::uuid> headerRevisionOf(const fs::path& path, const std::string& exporterName)
{
    // Bounded, so a huge file that merely shares the extension is not loaded whole.
    const boost::optional<std::string> start = utils::readFileStart(path, ExportHeaderMaxBytes);
    if (!start) {
        return boost::none;
    }
    std::istringstream stream(*start);
    std::string line;
    if (!std::getline(stream, line)) {
        return boost::none;
    }
    std::istringstream words(line);
    std::string comment;
    std::string revision;
    std::string name;
    // On a line with fewer than three words the rest stay empty, so the name test below rejects
    // it.
    words >> comment >> revision >> name;
    if (comment != "//" || name != exporterName) {
        return boost::none;
    }
    return revisionOf(revision);
}

bool startsWithHeaderOf(const fs::path& path, const std::string& exporterName)
{
    // A matching exporter name is not enough: the second word must be a uuid as well. Which
    // revision it is does not matter here.
    return headerRevisionOf(path, exporterName).has_value();
}

} // namespace

ExportHandler::ExportHandler(Project& project, std::string extension)
    : project_(project)
    , extension_(std::move(extension))
{
}

ExportHandler::~ExportHandler() = default;

std::string ExportHandler::className(const ProjectResourceHandler& resource) const
{
    std::string name = relativeStem(project_, resource).string();
    const std::locale locale;
    for (char& c : name) {
        // Path separators are replaced too, so folders become part of the name: "fx/fire-1" gives
        // "fx_fire_1". The test goes byte by byte under the global locale.
        if (!std::isalnum(c, locale)) {
            c = '_';
        }
    }
    return name;
}

bool ExportHandler::removeExportedFile(const ProjectResourceHandler& resource)
{
    // Only the common-file handlers know a file path; any other handler gets an empty path and has
    // nothing to remove.
    const auto* common = dynamic_cast<const CommonFileExportHandler*>(this);
    const fs::path file = common ? common->exportFilePathForResource(resource) : fs::path();
    boost::system::error_code error;
    // symlink_status does not follow links, so a dangling link counts as present and is then left
    // alone by the regular-file test.
    if (file.empty() || fs::symlink_status(file, error).type() == fs::file_not_found) {
        return true;
    }
    // Only an export of this effect by this exporter goes, and only where the gate allows: a file
    // under the export's name may be the user's own, or another project's export.
    if (fs::symlink_status(file, error).type() != fs::regular_file
        || headerRevisionOf(file, exporterName()) != resource.exportRevision()) {
        // Leaving a foreign file in place counts as success; false can come only from the gate's
        // removal below.
        return true;
    }
    return project_.gate().removeFile(file);
}

CommonFileExportHandler::CommonFileExportHandler(Project& project, std::string extension)
    : ExportHandler(project, std::move(extension))
{
}

void CommonFileExportHandler::registerResource(const ProjectResourceHandler& resource)
{
    // The first registration wins. The file name is worked out once, so a changed name takes
    // effect only after unregistering.
    if (records_.count(resource.path())) {
        return;
    }
    ExportedFileRecord record;
    record.fileName = exportFilePath(resource);
    records_.emplace(resource.path(), std::move(record));
}

void CommonFileExportHandler::unregisterResource(const fs::path& resourcePath)
{
    // The exported file stays on disk. With no record claiming it, obsoleteExportFiles can list it
    // from now on.
    records_.erase(resourcePath);
}

void CommonFileExportHandler::clearResources()
{
    records_.clear();
}

bool CommonFileExportHandler::fileExists(const fs::path& path) const
{
    boost::system::error_code error;
    const fs::file_status status = fs::status(path, error);
    // status follows links: a link to nothing counts as absent, as does a path whose status cannot
    // be read, while a folder counts as present.
    return !error && status.type() != fs::file_not_found && status.type() != fs::status_unknown;
}

void CommonFileExportHandler::refreshResourceState(const ProjectResourceHandler& resource)
{
    if (!isSystem(resource)) {
        return;
    }
    const auto found = records_.find(resource.path());
    if (found == records_.end()) {
        return;
    }
    ExportedFileRecord& record = found->second;
    const fs::path file = exportFilePathForResource(resource);
    const boost::optional<utils::FileStamp> stamp = utils::fileStamp(file);
    if (!stamp) {
        record.hasTime = false;
        // Dropping the header along with the stamp makes isExportOutdated find no revision and
        // answer true for a vanished file.
        record.header = ExportFileHeader();
        return;
    }
    // The header is read again only when the stamp has changed. Size is compared beside time
    // because two writes may share a time: the same time with 900 bytes grown to 950 still
    // triggers a read.
    if (!record.hasTime || record.lastWriteTime != stamp->mtimeNs || record.fileSize != stamp->size) {
        record.header = readFileHeader(file);
        record.lastWriteTime = stamp->mtimeNs;
        record.fileSize = stamp->size;
        record.hasTime = true;
    }
}

fs::path CommonFileExportHandler::exportedFileName(const ProjectResourceHandler& resource) const
{
    const auto found = records_.find(resource.path());
    return found != records_.end() ? found->second.fileName : fs::path();
}

bool CommonFileExportHandler::isExportOutdated(const ProjectResourceHandler& resource) const
{
    if (!isSystem(resource)) {
        return false;
    }
    const auto found = records_.find(resource.path());
    if (found == records_.end()) {
        // Without a record nothing is known about a file, so the effect counts as not exported.
        return true;
    }
    const ExportFileHeader& header = found->second.header;
    if (!header.revision || *header.revision != resource.exportRevision()) {
        return true;
    }
    // A header without a name is taken to be this exporter's, so the name alone does not make it
    // outdated.
    const std::string name = header.exporterName.empty() ? exporterName() : header.exporterName;
    if (name != exporterName()) {
        return true;
    }
    // A header without a version counts as 1.0: it is current for an exporter at "1.0" and
    // outdated for one at "1.1".
    const std::string version = header.exporterVersion.empty() ? std::string("1.0") : header.exporterVersion;
    return version != exporterVersion();
}

fs::path CommonFileExportHandler::exportFilePath(const ProjectResourceHandler& resource) const
{
    fs::path file = relativeStem(project(), resource);
    // Appended, not replaced: the stem "fire.v2" with extension "cs" must give "fire.v2.cs", where
    // replace_extension would give "fire.cs".
    file += "." + extension();
    return file;
}

fs::path CommonFileExportHandler::exportFilePathForResource(const ProjectResourceHandler& resource) const
{
    const fs::path name = exportedFileName(resource);
    // Joining an empty name would yield the output folder itself, so an unregistered resource gets
    // an empty path that callers can test for.
    return name.empty() ? fs::path() : outputPath() / name;
}

void CommonFileExportHandler::forgetFileState(const ProjectResourceHandler& resource)
{
    const auto found = records_.find(resource.path());
    if (found != records_.end()) {
        // The old header stays readable until the next refresh, which is now forced to read the
        // file whatever its stamp says.
        found->second.hasTime = false;
    }
}

TextFileExportHandler::TextFileExportHandler(Project& project, std::string extension)
    : CommonFileExportHandler(project, std::move(extension))
{
}

ExportFileHeader TextFileExportHandler::readFileHeader(fs::path path) const
{
    ExportFileHeader header;
    // Only a regular file: an export file left a FIFO would hold whoever asks.
    const boost::optional<std::string> start = utils::readFileStart(path, ExportHeaderMaxBytes);
    if (!start) {
        return header;
    }
    std::istringstream stream(*start);
    std::string word;
    // The second read overwrites the first word, the comment mark, which is not tested here. From
    // "// <revision> Name 1.2" the words left are the revision, the name and the version.
    if (!(stream >> word) || !(stream >> word)) {
        return header;
    }
    header.revision = revisionOf(word);
    // Missing trailing words leave their fields empty, and isExportOutdated fills in defaults for
    // them.
    if (stream >> word) {
        header.exporterName = word;
        if (stream >> word) {
            header.exporterVersion = word;
        }
    }
    return header;
}

unsigned TextFileExportHandler::cleanExportDirectory()
{
    unsigned count = 0;
    // The list is complete before the first removal, so the folder walk never runs over a folder
    // that is being changed. Files the gate does not remove are not counted.
    for (const fs::path& file : obsoleteExportFiles()) {
        if (project().gate().removeFile(file)) {
            ++count;
        }
    }
    return count;
}

std::vector<fs::path> TextFileExportHandler::obsoleteExportFiles() const
{
    // Nothing exported yet: no folder, nothing to clean.
    std::vector<fs::path> stray;
    boost::system::error_code error;
    // Only a missing folder is skipped; one that cannot be read still reaches the walk, whose
    // iterator throws.
    if (fs::status(outputPath(), error).type() != fs::file_not_found) {
        collectObsolete(outputPath(), outputPath(), extension(), stray);
    }
    return stray;
}

void TextFileExportHandler::collectObsolete(const fs::path& root, const fs::path& dir, const std::string& extension,
                                            std::vector<fs::path>& stray) const
{
    // Results are gathered locally and handed over at the end, so an exception midway leaves the
    // caller's list as it was.
    std::vector<fs::path> found;
    const std::string dotted = "." + extension;
    for (fs::directory_iterator entry(dir), end; entry != end; ++entry) {
        const fs::path& path = entry->path();
        const fs::file_type type = fs::status(path).type();
        if (type == fs::directory_file) {
            // Linked folders are not entered: they may lead out of the export folder or back into
            // it without end.
            if (fs::symlink_status(path).type() != fs::symlink_file) {
                collectObsolete(root, path, extension, found);
            }
        } else if (type == fs::regular_file && fs::symlink_status(path).type() == fs::regular_file
                   && path.extension().string() == dotted && startsWithHeaderOf(path, exporterName())) {
            bool claimed = false;
            for (const auto& [resourcePath, record] : records()) {
                fs::path candidate = root / record.fileName;
                candidate.replace_extension(dotted);
                boost::system::error_code error;
                // Compares the files themselves and not their spelling, so a path written
                // differently still claims its file. A candidate that does not exist sets the
                // error and claims nothing.
                if (fs::equivalent(candidate, path, error) && !error) {
                    claimed = true;
                    break;
                }
            }
            if (!claimed) {
                found.push_back(path);
            }
        }
    }
    // A folder whose walk did not finish adds nothing: the error above leaves before this.
    stray.insert(stray.end(), found.begin(), found.end());
}

std::string TextFileExportHandler::exportSystem(const ProjectResourceHandler& resource, std::vector<uint8_t> text,
                                                ExportSupervisor* supervisor)
{
    // The path comes from the record, so registerResource must have run for this resource.
    const fs::path file = exportFilePathForResource(resource);
    if (hasDotName(exportedFileName(resource))) {
        return fmt::format("Refused to write \"{0}\": a name that starts with a dot is not written\n", file.string());
    }
    // Where the file lands, not only the export folder: a folder below it may lead elsewhere.
    if (!mayWriteInto(project(), file.parent_path(), supervisor)) {
        return folderRefusedText(file.parent_path());
    }
    // Only an earlier export is replaced unasked: the name may be a file of the user's.
    boost::system::error_code error;
    if (fs::symlink_status(file, error).type() != fs::file_not_found && !error
        && !startsWithHeaderOf(file, exporterName())) {
        // Without a supervisor there is nobody to ask, and the file is kept.
        if (!supervisor || !supervisor->approvesReplacing(file)) {
            return fmt::format("Kept \"{0}\": the file there is no earlier export of this effect, and replacing it was "
                               "not confirmed\n",
                               file.lexically_normal().string());
        }
    }
    std::string log =
        writeExportFile(project().gate(), file, resource.exportRevision(), exporterName(), exporterVersion(), text);
    // Swapping with an empty vector frees the buffer at once; clear() would keep its capacity.
    std::vector<uint8_t>().swap(text);
    // Two writes within the stamp's resolution must still read the new header.
    forgetFileState(resource);
    refreshResourceState(resource);
    return log;
}

std::string TextFileExportHandler::exportWithFollowUps(const ProjectResourceHandler& resource, std::vector<uint8_t> text,
                                                       const CommonFileExportSettings* settings,
                                                       ExportSupervisor* supervisor)
{
    // The qualified name calls this class's own write even when a derived class has an
    // exportSystem of its own, so such a version can call this method without recursing.
    std::string log = TextFileExportHandler::exportSystem(resource, std::move(text), supervisor);
    // Without settings the write is all that happens. With them the follow-ups are called even
    // after a failed write, and log.empty() tells them which case it is.
    if (settings) {
        // Every message of the write is a reason it was not written.
        log += runExportFollowUps(project(), *settings, exportFilePathForResource(resource), log.empty(),
                                  resource.externals().textures, supervisor);
    }
    return log;
}

} // namespace Plm

#include "direct_writes.h"

#include <algorithm>
#include <regex>

namespace fs = std::filesystem;

namespace DirectWrites {

namespace {

using SourceScan::Pattern;

// Whether any argument holds one of the words.
auto holding(std::vector<std::string> words)
{
    return [words = std::move(words)](const std::vector<std::string>& arguments) {
        return std::any_of(arguments.begin(), arguments.end(), [&words](const std::string& argument) {
            return std::any_of(words.begin(), words.end(),
                               [&argument](const std::string& word) { return argument.find(word) != std::string::npos; });
        });
    };
}

// Whether a save names a file: its first argument does, and the second, if any, is a format (a
// picture's "PNG"), not the serializer that a property's save("key", saver) writes into.
bool savesAFile(const std::vector<std::string>& arguments)
{
    if (!SourceScan::namesAFile(arguments)) {
        return false;
    }
    const std::string second = arguments.size() > 1 ? SourceScan::trimmed(arguments[1]) : std::string();
    return second.empty() || second.find("\"S\"") != std::string::npos || second == "nullptr";
}

} // namespace

const std::vector<Allowed>& allowedPlaces()
{
    static const std::vector<Allowed> places = {
        {"libs/particle_layout_model/project/path_gate.cpp",
         "the gate: every write at a path a project names, where it lands, inside the project's folder or confirmed"},
        {"libs/utils/io/file_io.cpp",
         "the writers the gate calls (whole or nothing), and the editor's files in the temporary folder"},
        {"libs/utils/io/file_claim.cpp", "the lock files of claims, made where the gate lets the caller claim"},
        {"libs/utils/io/crc_file.cpp", "the CRC-framed writer; whoever calls it is checked here"},
        {"libs/utils/io/crc_file.h", "the CRC-framed writer's declarations"},
        {"editor/main/main.cpp", "the configuration folder, the settings file and the log file of this run"},
        {"editor/main/crash_handler.cpp", "crash reports and the copy of the log in the configuration folder"},
        {"editor/common/logging/log.cpp", "the log file in the configuration folder"},
        {"editor/common/services/update_checker.cpp", "the editor's own update cache folder"},
        {"editor/common/services/update_downloader.cpp", "the editor's own download, in its cache folder"},
        {"editor/common/services/update_installer.cpp", "the backup of the installation an update left"},
        {"editor/common/export/editor_settings_login_provider.cpp", "the editor's own file of saved logins"},
        {"editor/preview/window/render_error.cpp", "new error files in the temporary folder, never one that exists"},
        {"updater/", "the updater program replaces the installation it is given and shares no code with the editor"},
    };
    return places;
}

std::vector<Finding> checkText(const fs::path& file, std::string_view text)
{
    static const std::vector<Pattern> patterns = [] {
        const auto writeFlags = holding({"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"});
        const auto writeModes = holding({"WriteOnly", "ReadWrite", "Append", "NewOnly", "Truncate"});
        const auto oneArgument = [](const std::vector<std::string>& arguments) { return arguments.size() == 1; };
        std::vector<Pattern> list;
        // The file system libraries, however they are named.
        list.push_back({std::regex(R"(\b(?:filesystem|fs|bfs)::(remove_all|remove|rename|copy_file|copy_directory|)"
                                   R"(copy_symlink|copy|create_directories|create_directory_symlink|create_directory|)"
                                   R"(create_hard_link|create_symlink|resize_file|permissions)\s*\()"),
                        "fs::%1"});
        list.push_back({std::regex(R"((?:^|[^\w.>])(?:std::|::)(rename|renameat2?|link|symlink)\s*\()"), "%1"});
        // The C library's remove, not the algorithm of the same name.
        list.push_back({std::regex(R"((?:^|[^\w.>])(?:std::|::)(remove)\s*\()"), "%1", oneArgument});
        list.push_back({std::regex(R"((?:^|[^\w.>])(?:std::|::)?(unlink|unlinkat|rmdir|mkdir|mkdirat|symlinkat|linkat|)"
                                   R"(truncate|ftruncate|mkstemp|mkstemps|mkdtemp|creat)\s*\()"),
                        "%1"});
        list.push_back({std::regex(R"((?:^|[^\w.>])(?:::)?(open|openat|open64)\s*\()"), "%1 for writing", writeFlags});
        list.push_back({std::regex(R"((?:^|[^\w.>])(?:std::|::)?(fopen|freopen|fopen64|fdopen)\s*\()"), "%1"});
        list.push_back({std::regex(R"(\b(?:std|filesystem|fs|bfs)::(?:basic_)?(ofstream|fstream)\b)"), "std::%1"});
        // Qt's files and folders.
        list.push_back({std::regex(R"(\bQFile::(remove|rename|copy|link|resize|moveToTrash|setPermissions)\s*\()"),
                        "QFile::%1"});
        list.push_back({std::regex(R"(\bQDir\s*\([^;]*?\)\s*\.(mkpath|mkdir|rmdir|rmpath|removeRecursively|rename|remove)\s*\()"),
                        "QDir::%1"});
        list.push_back({std::regex(R"([.>](mkpath|rmpath|removeRecursively|mkdir|rmdir)\s*\()"), "QDir::%1"});
        list.push_back({std::regex(R"([.>]remove\s*\(\s*\))"), "QFile::remove"});
        list.push_back({std::regex(R"([.>]open\s*\()"), "QIODevice::open for writing", writeModes});
        list.push_back({std::regex(R"(\b(QSaveFile|QTemporaryFile|QTemporaryDir|QLockFile|QImageWriter|QPdfWriter)\b)"),
                        "%1"});
        list.push_back({std::regex(R"(\bQSettings\b[^;]*\b(?:IniFormat|NativeFormat)\b)"), "a QSettings file"});
        // A picture saved under a file's name.
        list.push_back({std::regex(R"([.>]save\s*\()"), "QImage::save(path)", savesAFile});
        // Log files.
        list.push_back({std::regex(R"(\b((?:basic_file_sink|rotating_file_sink|daily_file_sink|file_helper)\w*)\b)"),
                        "a log file (%1)"});
        // The writers of the utils layer, which only the gate and the allowed places call.
        list.push_back({std::regex(R"(\b(writeFileAtomically|copyRegularFile|writeFileWithCrc)\s*\()"), "utils::%1",
                        SourceScan::isCall});
        return list;
    }();
    return SourceScan::findIn(
        file, text, patterns,
        {"remove", "rename", "copy", "create_", "link", "mkdir", "rmdir", "truncate", "mkstemp", "mkdtemp", "creat",
         "open", "fstream", "mkpath", "rmpath", "removeRecursively", "moveToTrash", "resize", "permissions",
         "QSaveFile", "QTemporary", "QLockFile", "QImageWriter", "QPdfWriter", "IniFormat", "NativeFormat", "save",
         "file_sink", "file_helper", "writeFileAtomically", "copyRegularFile", "writeFileWithCrc"});
}

std::vector<Finding> checkTree(const fs::path& root)
{
    return SourceScan::checkTree(root, allowedPlaces(), checkText);
}

} // namespace DirectWrites

#include "direct_writes.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace DirectWrites {

namespace {

using SourceScan::Pattern;
using Names = std::vector<std::string>;

// The words a source names when it writes at all: a source without any is not parsed.
const std::vector<std::string_view> Words = {
    "remove", "rename", "copy", "create_", "link", "mkdir", "rmdir", "truncate", "mkstemp", "mkdtemp", "creat",
    "open", "fstream", "mkpath", "rmpath", "removeRecursively", "moveToTrash", "resize", "permissions",
    "QSaveFile", "QTemporary", "QLockFile", "QImageWriter", "QPdfWriter", "IniFormat",
    "NativeFormat", "save", "file_sink", "file_helper", "_sink", "mapped_file", "file_descriptor",
    "writeFileAtomically", "copyRegularFile", "writeFileWithCrc"};

// The functions of the file system libraries that write, create, rename, copy or remove.
const char* const FsWriters = "remove_all|remove|rename|copy_file|copy_directory|copy_symlink|copy|"
                              "create_directories|create_directory_symlink|create_directory|create_hard_link|"
                              "create_symlink|resize_file|permissions";
// The modes and flags of an open that writes.
const Names WriteModes = {"WriteOnly", "ReadWrite", "Append", "NewOnly", "Truncate", "ios::out", "ios_base::out",
                          "ios::app", "ios_base::app", "ios::trunc", "ios_base::trunc"};
const Names WriteFlags = {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"};

// The regular expression of a pattern, compiled once however many sources need it.
const std::regex& compiled(const std::string& source)
{
    static std::map<std::string, std::regex> cache;
    const auto found = cache.find(source);
    return found != cache.end() ? found->second : cache.emplace(source, std::regex(source)).first->second;
}

bool holdsWord(const std::string& argument, const std::string& word)
{
    // A word of the code, not a part of a longer one.
    for (size_t at = argument.find(word); at != std::string::npos; at = argument.find(word, at + 1)) {
        const auto outside = [&argument](size_t k) {
            return k >= argument.size() || !(std::isalnum(static_cast<unsigned char>(argument[k])) || argument[k] == '_');
        };
        if ((at == 0 || outside(at - 1)) && outside(at + word.size())) {
            return true;
        }
    }
    return false;
}

// Whether any argument holds one of the words, or one of the names as a whole word.
auto holding(Names words, Names names = {})
{
    return [words = std::move(words), names = std::move(names)](const std::vector<std::string>& arguments) {
        return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& argument) {
            return std::any_of(words.begin(), words.end(),
                               [&argument](const std::string& word) { return argument.find(word) != std::string::npos; })
                   || std::any_of(names.begin(), names.end(),
                                  [&argument](const std::string& name) { return holdsWord(argument, name); });
        });
    };
}

auto argumentCount(size_t count)
{
    return [count](const std::vector<std::string>& arguments) { return arguments.size() == count; };
}

bool holdsWord(const std::string& argument, const std::string& word);

bool isFormat(const std::string& argument)
{
    const std::string text = SourceScan::trimmed(argument);
    return text.find("\"S\"") != std::string::npos || text == "nullptr";
}

// Whether a save writes a picture's file: a file's name alone, or anything but a device (a buffer
// in memory) followed by a format (a picture's "PNG") and perhaps a quality; not the serializer
// that a property's save("key", saver) writes into.
auto savingAFile(Names devices, bool picture)
{
    return [devices = std::move(devices), picture](const std::vector<std::string>& arguments) {
        const std::string first = arguments.empty() ? std::string() : SourceScan::trimmed(arguments[0]);
        const bool device = first.starts_with('&')
                            || std::any_of(devices.begin(), devices.end(),
                                           [&first](const std::string& name) { return holdsWord(first, name); });
        if (device || arguments.empty() || arguments.size() > 3 || !SourceScan::isCall(arguments)) {
            return false;
        }
        if (picture) {
            return true;
        }
        return arguments.size() == 1 ? SourceScan::namesAFile(arguments) : isFormat(arguments[1]);
    };
}

std::string alternation(const Names& names)
{
    std::string joined;
    for (const std::string& name : names) {
        joined += (joined.empty() ? "" : "|") + name;
    }
    return joined;
}

void addAll(Names& names, const std::string& code, const std::regex& pattern, int group = 1)
{
    for (auto it = std::sregex_iterator(code.begin(), code.end(), pattern); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[group].str();
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
}

// The variables assigned in the statements where the pattern matches: the name before the
// statement's first '='.
void addAssigned(Names& names, const std::string& code, const std::regex& pattern)
{
    static const std::regex assigned(R"((\w+)\s*=(?!=))");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), pattern); it != std::sregex_iterator(); ++it) {
        const size_t at = static_cast<size_t>(it->position(0));
        const size_t start = code.find_last_of(";{}", at);
        const std::string statement = code.substr(start == std::string::npos ? 0 : start + 1,
                                                  at - (start == std::string::npos ? 0 : start + 1) + 1);
        std::smatch match;
        if (std::regex_search(statement, match, assigned)
            && std::find(names.begin(), names.end(), match[1].str()) == names.end()) {
            names.push_back(match[1].str());
        }
    }
}

bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The name that ends just before position at, blanks skipped; empty when none does.
std::string nameBefore(const std::string& code, size_t at)
{
    while (at > 0 && std::isspace(static_cast<unsigned char>(code[at - 1]))) {
        --at;
    }
    size_t first = at;
    while (first > 0 && isNameChar(code[first - 1])) {
        --first;
    }
    return code.substr(first, at - first);
}

// Whether the text just before position at, blanks skipped, ends with the word; at moves before it.
bool endsWith(const std::string& code, size_t& at, std::string_view word)
{
    size_t end = at;
    while (end > 0 && std::isspace(static_cast<unsigned char>(code[end - 1]))) {
        --end;
    }
    if (end < word.size() || code.compare(end - word.size(), word.size(), word) != 0) {
        return false;
    }
    at = end - word.size();
    return true;
}

// The variables declared of the type, or given an object of it: "QFile file(...)", "QFile* f =",
// "std::unique_ptr<QFile> f", "f = new QFile(...)", "f = std::make_unique<QFile>(...)".
void addVariables(Names& names, const std::string& code, const std::string& type)
{
    const auto add = [&names](const std::string& name) {
        if (!name.empty() && !std::isdigit(static_cast<unsigned char>(name.front()))
            && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    };
    for (size_t at = code.find(type); at != std::string::npos; at = code.find(type, at + 1)) {
        size_t k = at + type.size();
        if ((at > 0 && isNameChar(code[at - 1])) || (k < code.size() && isNameChar(code[k]))) {
            continue;
        }
        // Made for a variable.
        size_t back = at;
        const bool made = endsWith(code, back, "new")
                          || (endsWith(code, back, "<")
                              && (endsWith(code, back, "make_unique") || endsWith(code, back, "make_shared")));
        if (made) {
            endsWith(code, back, "std::");
        }
        if (endsWith(code, back, "=") && (back == 0 || std::string_view("=!<>").find(code[back - 1]) == std::string_view::npos)) {
            add(nameBefore(code, back));
        }
        // Declared after it.
        while (k < code.size() && std::isspace(static_cast<unsigned char>(code[k]))) {
            ++k;
        }
        if (k < code.size() && code[k] == '>') {
            ++k;
        }
        while (k < code.size() && (std::isspace(static_cast<unsigned char>(code[k])) || code[k] == '*' || code[k] == '&')) {
            ++k;
        }
        const size_t first = k;
        while (k < code.size() && isNameChar(code[k])) {
            ++k;
        }
        while (k < code.size() && std::isspace(static_cast<unsigned char>(code[k]))) {
            ++k;
        }
        if (k > first && k < code.size() && std::string_view(";,)({=[").find(code[k]) != std::string_view::npos) {
            add(SourceScan::trimmed(std::string_view(code).substr(first, k - first)));
        }
    }
}

// The variables a source declares of one of the types, or gives an object of one of them.
Names variablesOf(const std::string& code, const Names& types)
{
    Names names;
    for (const std::string& type : types) {
        addVariables(names, code, type);
    }
    return names;
}

// What a source declares that the meaning of its calls depends on.
struct Context {
    Names fsPrefixes = {"filesystem", "fs", "bfs"}; // and the aliases the source gives them
    Names fsUnqualified;                            // writers named without their namespace
    Names iostreamsPrefixes = {"iostreams"};
    Names files;
    Names folders;
    Names pictures;
    Names devices; // variables of devices that are no files: buffers, processes, sockets
    Names modes;   // variables that hold an open's mode, or its flags
    Names cWriters; // the C library's writers the source calls without a namespace
};

bool mentions(const std::string& code, const Names& words)
{
    return std::any_of(words.begin(), words.end(),
                       [&code](const std::string& word) { return code.find(word) != std::string::npos; });
}

const std::set<std::string> Keywords = {"if", "while", "for", "switch", "return", "else", "case", "throw", "do"};

// The variables the statements that hold one of the words declare or assign.
Names assignedWith(const std::string& code, const Names& words)
{
    Names names;
    static const std::regex target(R"(^\s*(?:[\w:<>]+[\s*&]+)*(\w+)\s*(?:\|=|=|\(|\{))");
    size_t start = 0;
    while (start < code.size()) {
        size_t end = code.find_first_of(";{}", start);
        end = end == std::string::npos ? code.size() : end;
        const std::string statement = code.substr(start, end - start);
        std::smatch match;
        if (std::any_of(words.begin(), words.end(),
                        [&statement](const std::string& word) { return statement.find(word) != std::string::npos; })
            && std::regex_search(statement, match, target) && Keywords.count(match[1].str()) == 0
            && std::find(names.begin(), names.end(), match[1].str()) == names.end()) {
            names.push_back(match[1].str());
        }
        start = end + 1;
    }
    return names;
}

Context contextOf(const std::string& code)
{
    Context context;
    if (mentions(code, {"filesystem;", "iostreams;"})) {
        addAll(context.fsPrefixes, code,
               compiled(R"(\bnamespace\s+(\w+)\s*=\s*(?:::)?(?:std|boost)::filesystem\s*;)"));
        addAll(context.iostreamsPrefixes, code,
               compiled(R"(\bnamespace\s+(\w+)\s*=\s*(?:::)?boost::iostreams\s*;)"));
    }
    if (mentions(code, {"using namespace std::filesystem", "using namespace boost::filesystem",
                        "using std::filesystem::", "using boost::filesystem::", "using namespace ::"})) {
        if (std::regex_search(code, compiled(R"(\busing\s+namespace\s+(?:::)?(?:std|boost)::filesystem\s*;)"))) {
            const std::string writers = FsWriters;
            addAll(context.fsUnqualified, writers, compiled(R"(\w+)"), 0);
        }
        addAll(context.fsUnqualified, code,
               compiled(R"(\busing\s+(?:::)?(?:std|boost)::filesystem::()" + std::string(FsWriters) + R"()\s*;)"));
    }
    if (mentions(code, {"QFile"})) {
        context.files = variablesOf(code, {"QFile"});
    }
    if (mentions(code, {"QDir"})) {
        context.folders = variablesOf(code, {"QDir"});
    }
    if (mentions(code, {"QImage", "QPixmap", "QBitmap", "QPicture", "grab", "toImage"})) {
        context.pictures = variablesOf(code, {"QImage", "QPixmap", "QBitmap", "QPicture"});
        if (mentions(code, {"grab", "toImage"})) {
            addAssigned(context.pictures, code, compiled(R"(\b(?:grab|grabFramebuffer|grabWindow|toImage)\s*\()"));
        }
    }
    if (mentions(code, {"QBuffer", "QProcess", "Socket", "QSerialPort"})) {
        context.devices = variablesOf(
            code, {"QBuffer", "QProcess", "QTcpSocket", "QLocalSocket", "QUdpSocket", "QSslSocket", "QSerialPort"});
    }
    // A mode or flags given a value that writes, or a mode whose value the caller gives.
    Names written = WriteModes;
    written.insert(written.end(), WriteFlags.begin(), WriteFlags.end());
    context.modes = assignedWith(code, written);
    if (mentions(code, {"OpenMode", "openmode"})) {
        addAll(context.modes, code, compiled(R"(\b(?:OpenMode|OpenModeFlag|openmode)\s*[&]?\s*(\w+)\s*[;,)=({])"));
    }
    // The C library's rename, remove and link need their headers; a function of the source's own
    // of that name is not theirs.
    const bool stdio = mentions(code, {"<cstdio>", "<stdio.h>"});
    const bool unistd = mentions(code, {"<unistd.h>"});
    if (!stdio && !unistd) {
        return context;
    }
    Names own;
    addAll(own, code,
           compiled(R"((?:^|[\n;{}])\s*(?!return\b|else\b|throw\b|case\b|new\b|delete\b|co_return\b)[\w:<>]+[\s*&]+)"
                    R"((?:\w+::)*(rename|remove|link|symlink)\s*\()"));
    addAll(own, code, compiled(R"(\b(rename|remove|link|symlink)\s*=\s*\[)"));
    for (const char* name : {"rename", "remove"}) {
        if (stdio && std::find(own.begin(), own.end(), name) == own.end()) {
            context.cWriters.push_back(name);
        }
    }
    for (const char* name : {"link", "symlink"}) {
        if (unistd && std::find(own.begin(), own.end(), name) == own.end()) {
            context.cWriters.push_back(name);
        }
    }
    return context;
}

// A pattern and the words a source's code holds one of when the pattern can match there.
struct Guarded {
    Pattern pattern;
    Names needs;
};

Names prefixed(const Names& names, const std::string& suffix)
{
    Names joined;
    for (const std::string& name : names) {
        joined.push_back(name + suffix);
    }
    return joined;
}

// The constructs of the source's writes, as its context names them.
std::vector<Guarded> patternsFor(const Context& context)
{
    std::vector<Guarded> list;
    const auto add = [&list](const std::string& regex, const char* what, Names needs,
                             std::function<bool(const std::vector<std::string>&)> arguments = {}) {
        list.push_back({Pattern{compiled(regex), what, std::move(arguments)}, std::move(needs)});
    };
    const auto writeMode = holding(WriteModes, context.modes);
    const auto writeFlags = holding(WriteFlags, context.modes);
    // The file system libraries, however they are named.
    add(R"(\b(?:)" + alternation(context.fsPrefixes) + R"()::()" + FsWriters + R"()\s*\()", "fs::%1",
        prefixed(context.fsPrefixes, "::"));
    if (!context.fsUnqualified.empty()) {
        add(R"((?:^|[^\w.>:])()" + alternation(context.fsUnqualified) + R"()\s*\()", "fs::%1", context.fsUnqualified);
    }
    add(R"((?:^|[^\w.>])(?:std::|::)(rename|renameat2?|link|symlink)\s*\()", "%1", {"rename", "link"});
    // The C library's remove, not the algorithm of the same name.
    add(R"((?:^|[^\w.>])(?:std::|::)(remove)\s*\()", "%1", {"remove"}, argumentCount(1));
    for (const std::string& name : context.cWriters) {
        add(R"((?:^|[^\w.>:])()" + name + R"()\s*\()", "%1", {name}, argumentCount(name == "remove" ? 1 : 2));
    }
    add(R"((?:^|[^\w.>])(?:std::|::)?(unlink|unlinkat|rmdir|mkdir|mkdirat|symlinkat|linkat|)"
        R"(truncate|ftruncate|mkstemp|mkstemps|mkdtemp|creat)\s*\()",
        "%1", {"unlink", "rmdir", "mkdir", "linkat", "truncate", "mkstemp", "mkdtemp", "creat"});
    add(R"((?:^|[^\w.>])(?:::)?(open|openat|open64)\s*\()", "%1 for writing", {"open"}, writeFlags);
    add(R"((?:^|[^\w.>])(?:std::|::)?(fopen|freopen|fopen64|fdopen)\s*\()", "%1", {"fopen", "freopen", "fdopen"});
    add(R"((?:^|[^\w.>])(gzopen|gzopen64|gzopen_w|gzdopen)\s*\()", "%1", {"gzopen", "gzdopen"});
    add(R"(\b(?:std|filesystem|fs|bfs)::(?:basic_)?(ofstream|fstream)\b)", "std::%1", {"fstream"});
    // Boost's streams over files.
    add(R"(\b(file_sink|file_descriptor_sink|mapped_file_sink)\b)", "boost::iostreams::%1", {"_sink"});
    add(R"(\b(?:)" + alternation(context.iostreamsPrefixes) + R"()::(file_descriptor|mapped_file|basic_file)\b)",
        "boost::iostreams::%1", {"file_descriptor", "mapped_file", "basic_file"});
    // Qt's files and folders, named by their class or held in variables.
    const std::string fileWriters = "copy|rename|link|resize|moveToTrash|setPermissions";
    add(R"(\bQFile::(remove|)" + fileWriters + R"()\s*\()", "QFile::%1", {"QFile::"});
    add(R"(\bQFile\s*\([^;{}]*?\)\s*\.(remove|)" + fileWriters + R"()\s*\()", "QFile::%1", {"QFile"});
    if (!context.files.empty()) {
        add(R"(\b(?:)" + alternation(context.files) + R"()\s*(?:\.|->)\s*()" + fileWriters + R"()\s*\()", "QFile::%1",
            context.files);
    }
    const std::string folderWriters = "mkpath|mkdir|rmdir|rmpath|removeRecursively|rename|remove";
    add(R"(\bQDir\s*\([^;{}]*?\)\s*\.()" + folderWriters + R"()\s*\()", "QDir::%1", {"QDir"});
    if (!context.folders.empty()) {
        add(R"(\b(?:)" + alternation(context.folders) + R"()\s*(?:\.|->)\s*()" + folderWriters + R"()\s*\()",
            "QDir::%1", context.folders);
    }
    add(R"([.>](mkpath|rmpath|removeRecursively|mkdir|rmdir)\s*\()", "QDir::%1",
        {"mkpath", "rmpath", "removeRecursively", "mkdir", "rmdir"});
    add(R"([.>]remove\s*\(\s*\))", "QFile::remove", {"remove"});
    // An open of a file, not of a buffer, a process or a socket held in a variable.
    add(context.devices.empty()
            ? std::string(R"([.>]open\s*\()")
            : R"((?:\b(?!(?:)" + alternation(context.devices) + R"()\b)\w+|[)\]])\s*(?:\.|->)\s*open\s*\()",
        "QIODevice::open for writing", {"open"}, writeMode);
    add(R"(\b(QSaveFile|QTemporaryFile|QTemporaryDir|QLockFile|QImageWriter|QPdfWriter)\b)", "%1",
        {"QSaveFile", "QTemporary", "QLockFile", "QImageWriter", "QPdfWriter"});
    add(R"(\bQSettings\b[^;{}]*\b(?:IniFormat|NativeFormat)\b)", "a QSettings file", {"IniFormat", "NativeFormat"});
    // A picture saved under a file's name, or held in a variable and saved at all.
    add(R"([.>]save\s*\()", "QImage::save(path)", {"save"}, savingAFile(context.devices, false));
    add(R"(\b(?:QImage|QPixmap|grab|grabFramebuffer|grabWindow|toImage)\s*\([^;{}]*?\)\s*\.save\s*\()",
        "QImage::save(path)", {"save"}, savingAFile(context.devices, true));
    if (!context.pictures.empty()) {
        add(R"(\b(?:)" + alternation(context.pictures) + R"()\s*(?:\.|->)\s*save\s*\()", "QImage::save(path)",
            {"save"}, savingAFile(context.devices, true));
    }
    // Log files.
    add(R"(\b((?:basic_file_sink|rotating_file_sink|daily_file_sink|file_helper)\w*)\b)", "a log file (%1)",
        {"file_sink", "file_helper"});
    // The writers of the utils layer, which only the gate and the allowed places call.
    add(R"(\b(writeFileAtomically|copyRegularFile|writeFileWithCrc)\s*\()", "utils::%1",
        {"writeFileAtomically", "copyRegularFile", "writeFileWithCrc"}, SourceScan::isCall);
    return list;
}

} // namespace

const std::vector<AllowedFunction>& allowedFunctions()
{
    static const std::vector<AllowedFunction> places = {
        // The gate and the writers it calls.
        {"libs/particle_layout_model/project/path_gate.cpp", "Plm::PathGate::writeFile",
         "the gate: a file written where a path a project names lands, inside the project's folder or confirmed"},
        {"libs/particle_layout_model/project/path_gate.cpp", "Plm::PathGate::createFolders",
         "the gate: the folders made where the path lands"},
        {"libs/particle_layout_model/project/path_gate.cpp", "Plm::PathGate::createFolder",
         "the gate: a folder made where the path lands"},
        {"libs/particle_layout_model/project/path_gate.cpp", "Plm::PathGate::removeFile",
         "the gate: a file removed where the path lands"},
        {"libs/particle_layout_model/project/path_gate.cpp", "Plm::PathGate::removeTree",
         "the gate: a folder removed where the path lands"},
        {"libs/particle_layout_model/project/path_gate.cpp", "Plm::PathGate::rename",
         "the gate: a rename from and to where the paths land"},
        {"libs/particle_layout_model/project/path_gate.cpp", "Plm::PathGate::copyFile",
         "the gate: a copy to where the path lands"},
        {"libs/utils/io/file_io.cpp", "utils::placeAtomically",
         "the writers the gate calls: a written file put in place whole, or not at all"},
        {"libs/utils/io/file_io.cpp", "utils::writeTemporaryFile",
         "the editor's own new files in the temporary folder, readable by their owner alone"},
        {"libs/utils/io/file_io.cpp", "utils::removeTemporaryFile", "the editor's own files in the temporary folder"},
        {"libs/utils/io/crc_file.cpp", "utils::writeFileWithCrc", "the CRC-framed writer; whoever calls it is checked here"},
        {"libs/utils/io/crc_file.cpp", "utils::writeWithCrc", "the CRC-framed writer; whoever calls it is checked here"},
        {"libs/utils/io/crc_file.h", "utils::writeWithCrc", "the CRC-framed writer's declaration"},
        // The editor's own files.
        {"editor/main/main.cpp", "main", "the configuration folder, the settings file and the log file of this run"},
        {"editor/main/crash_handler.cpp", "Ple::onFatalSignal", "the crash report, in the configuration folder"},
        {"editor/main/crash_handler.cpp", "Ple::copyFile", "the copy of the log beside a crash report"},
        {"editor/common/logging/log.cpp", "Ple::CountingFileSink", "the log file of this run, in the configuration folder"},
        {"editor/common/services/update_checker.cpp", "Ple::updatesCacheDir", "the editor's own update cache folder"},
        {"editor/common/services/update_checker.cpp", "Ple::UpdateChecker::onReplyFinished",
         "a cached update whose digest differs, removed from the editor's own cache"},
        {"editor/common/services/update_checker.cpp", "Ple::UpdateChecker::cleanupOldDownloads",
         "older updates removed from the editor's own cache"},
        {"editor/common/services/update_downloader.cpp", "Ple::UpdateDownloader::download",
         "the download, into the editor's own cache folder"},
        {"editor/common/services/update_downloader.cpp", "Ple::UpdateDownloader::onFinished",
         "the download put in place in the editor's own cache folder, or removed"},
        {"editor/common/services/update_downloader.cpp", "Ple::UpdateDownloader::cleanup",
         "a download that did not finish, removed from the editor's own cache folder"},
        {"editor/common/services/update_installer.cpp", "Ple::UpdateInstaller::hasWritePermission",
         "a probe file of the installation folder, gone with the probe"},
        {"editor/common/services/update_installer.cpp", "Ple::UpdateInstaller::cleanupAfterUpdate",
         "the backup of the installation an update left"},
        {"editor/common/export/editor_settings_login_provider.cpp", "Ple::restrictToOwner",
         "the editor's own file of saved logins, made readable by its owner alone"},
        {"editor/preview/window/render_error.cpp", "Ple::Preview::writeRenderErrorFile",
         "new error files in the temporary folder, never one that exists"},
        // The updater replaces the installation it is given and shares no code with the editor.
        {"updater/file_ops.cpp", "Updater::moveDirectoryContents", "the updater: the installation moved into place"},
        {"updater/file_ops.cpp", "Updater::deleteDirectoryTree", "the updater: an old installation removed"},
        {"updater/main.cpp", "rollbackAndFail", "the updater: the backup put back"},
        {"updater/main.cpp", "relocateNested", "the updater: an archive's single top folder moved up"},
        {"updater/main.cpp", "main", "the updater: the backup taken and the new installation made"},
        {"updater/process.cpp", "Updater::launchDetached", "the updater: the started editor's output sent to /dev/null"},
        // The writers of the tests' fixtures.
        {"libs/utils/testing/test_files.cpp", "TestFiles::writeBytes", "the test kit: the files the tests write"},
        {"libs/utils/testing/test_files.cpp", "TestFiles::replaceFile", "the test kit: files replaced as the editor replaces them"},
        {"libs/utils/testing/test_files.cpp", "TestFiles::fillUp", "the test kit: a file system filled up"},
        {"libs/utils/testing/test_files.cpp", "TestFiles::makeFolders", "the test kit: the folders the tests make"},
        {"libs/utils/testing/test_files.cpp", "TestFiles::makeLink", "the test kit: the links the tests make"},
        {"libs/utils/testing/test_files.cpp", "TestFiles::makeHardLink", "the test kit: the hard links the tests make"},
        {"libs/utils/testing/test_files.cpp", "TestFiles::copyFile", "the test kit: the files the tests copy"},
        {"libs/utils/testing/test_files.cpp", "TestFiles::rename", "the test kit: the files the tests rename"},
        {"libs/utils/testing/test_files.cpp", "TestFiles::remove", "the test kit: the files the tests remove"},
        {"libs/utils/testing/test_files.cpp", "TestFiles::removeAll", "the test kit: the folders the tests remove"},
        {"libs/utils/testing/test_files.cpp", "TestFiles::setPermissions", "the test kit: the permissions the tests set"},
        {"libs/utils/testing/test_files.cpp", "TestFiles::resize", "the test kit: the files the tests cut or grow"},
        {"libs/utils/testing/test_files.cpp", "TestFiles::TempDir::", "the test kit: a temporary folder and all in it"},
        {"libs/utils/qt_ext/testing/qt_test_files.h", "QtTestFiles::TemporaryDir", "the test kit: a temporary folder"},
        {"libs/utils/qt_ext/testing/qt_test_files.cpp", "QtTestFiles::TemporaryDir::", "the test kit: a temporary folder"},
        {"libs/utils/qt_ext/testing/qt_test_files.cpp", "QtTestFiles::IniSettings::IniSettings", "the test kit: settings files"},
        {"libs/utils/qt_ext/testing/qt_test_files.cpp", "QtTestFiles::iniSettings", "the test kit: settings files"},
        {"libs/utils/qt_ext/testing/qt_test_files.cpp", "QtTestFiles::savePicture", "the test kit: pictures and screenshots"},
        {"libs/utils/qt_ext/testing/qt_test_files.cpp", "QtTestFiles::writeFile", "the test kit: the files the tests write"},
        {"libs/utils/qt_ext/testing/qt_test_files.cpp", "QtTestFiles::makeFolders", "the test kit: the folders the tests make"},
        {"libs/utils/qt_ext/testing/qt_test_files.cpp", "QtTestFiles::copyFile", "the test kit: the files the tests copy"},
        {"libs/utils/qt_ext/testing/qt_test_files.cpp", "QtTestFiles::setPermissions",
         "the test kit: the permissions the tests set"},
        {"libs/utils/qt_ext/testing/qt_test_files.cpp", "QtTestFiles::rename", "the test kit: the files the tests rename"},
        {"libs/utils/qt_ext/testing/qt_test_files.cpp", "QtTestFiles::removeAll", "the test kit: what the tests remove"},
        {"libs/serializer/testing/temporary_file.cpp", "SlTest::TemporaryFile::",
         "the serializer's test kit: its tests' files, below the utils' test kit"},
        {"libs/utils/testing/fifo_guard.cpp", "UtilsTesting::FifoGuard::FifoGuard",
         "the test kit: the bytes a reader of the FIFO gets"},
        {"libs/utils/testing/write_in_progress.cpp", "UtilsTesting::WriteInProgress::WriteInProgress",
         "the test kit: the editor's own writer held half-way"},
        {"updater/tests/updater_test.cpp", "writeText", "the updater's tests: their own writer of fixtures"},
        {"updater/tests/updater_test.cpp", "makeFolders", "the updater's tests: their own writer of fixtures"},
        {"updater/tests/updater_test.cpp", "makeLink", "the updater's tests: their own writer of fixtures"},
        {"updater/tests/updater_test.cpp", "copyFile", "the updater's tests: their own writer of fixtures"},
        {"updater/tests/updater_test.cpp", "removeFile", "the updater's tests: their own writer of fixtures"},
        {"updater/tests/updater_test.cpp", "setPermissions", "the updater's tests: their own writer of fixtures"},
        {"updater/tests/updater_test.cpp", "makeTemporaryFolder", "the updater's tests: their own writer of fixtures"},
        {"updater/tests/updater_test.cpp", "removeTree", "the updater's tests: their own writer of fixtures"},
        // Tests whose subject is a writer, and programs that write what they are run for.
        {"libs/utils/tests/io/io_test.cpp", "FileIoTests::", "the tests of the copy writer call it"},
        {"libs/utils/tests/io/io_test.cpp", "CrcFileTests::", "the tests of the CRC-framed writer call it"},
        {"libs/particle_layout_model/fuzz/files_fuzz.cpp", "workDir", "the fuzz target's own work folder"},
        {"libs/particle_layout_model/fuzz/files_fuzz.cpp", "LLVMFuzzerTestOneInput",
         "the fuzz target hands each input to the loader as a file of its own work folder"},
        {"editor/preview/media/benchmarks/media_bench.cpp", "resetPeakResident",
         "the process's own peak memory counter (/proc/self/clear_refs), no file"},
        {"editor/main/tests/screen_grab.cpp", "main", "the program that writes the screenshot it is asked for"},
        {"editor/main/tests/style_icons_maker.cpp", "main", "the program that draws the style sheet's marks (run by hand)"},
        {"editor/main/tests/style_icons_maker.cpp", "write", "the program that draws the style sheet's marks (run by hand)"},
        {"editor/main/tests/samples_maker.cpp", "makeSamples", "the program that makes the samples project (run by hand)"},
        {"editor/main/tests/samples_maker.cpp", "save", "the program that makes the samples project (run by hand)"},
    };
    return places;
}

std::vector<Finding> checkText(const fs::path& file, std::string_view text)
{
    if (std::none_of(Words.begin(), Words.end(),
                     [&text](std::string_view word) { return text.find(word) != std::string_view::npos; })) {
        return {};
    }
    // Most sources give no names of their own: their patterns are made once, and those that cannot
    // match a source's words are left out.
    const std::string code = SourceScan::codeOf(text);
    const Context context = contextOf(code);
    std::string key;
    for (const Names* names : {&context.fsPrefixes, &context.fsUnqualified, &context.iostreamsPrefixes, &context.files,
                               &context.folders, &context.pictures, &context.devices, &context.modes,
                               &context.cWriters}) {
        key += alternation(*names) + ";";
    }
    static std::map<std::string, std::vector<Guarded>> guarded;
    auto all = guarded.find(key);
    if (all == guarded.end()) {
        all = guarded.emplace(key, patternsFor(context)).first;
    }
    for (const Guarded& each : all->second) {
        key += mentions(code, each.needs) ? '1' : '0';
    }
    static std::map<std::string, std::vector<Pattern>> made;
    auto found = made.find(key);
    if (found == made.end()) {
        std::vector<Pattern> patterns;
        for (const Guarded& each : all->second) {
            if (mentions(code, each.needs)) {
                patterns.push_back(each.pattern);
            }
        }
        found = made.emplace(key, std::move(patterns)).first;
    }
    return SourceScan::findIn(file, text, found->second, Words);
}

std::vector<Finding> checkTree(const fs::path& root)
{
    return SourceScan::checkEverySource(root, allowedFunctions(), checkText);
}

} // namespace DirectWrites

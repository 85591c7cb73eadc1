#include "direct_writes/direct_writes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace DirectWrites {

namespace {

using SourceScan::Pattern;
using Names = std::vector<std::string>;

// The words a source names when it writes at all: a source without any is not parsed.
const std::vector<std::string_view> Words = {
    "remove", "rename", "copy", "create_", "link", "mkdir", "rmdir", "truncate", "mkstemp", "mkdtemp", "creat",
    "open", "fstream", "mkpath", "rmpath", "removeRecursively", "moveToTrash", "resize", "permissions",
    "QSaveFile", "QTemporary", "QLockFile", "QImageWriter", "QPdfWriter", "QTextDocumentWriter", "QSettings",
    "save", "file_sink", "file_helper", "_sink", "mapped_file", "file_descriptor", "writeFileAtomically",
    "copyRegularFile", "writeFileWithCrc", "last_write_time", "setFileTime", "chmod", "chown", "utime", "mkfifo",
    "mknod", "FileClaim", "mkostemp", "xattr", "syscall", "_logger", "write_json", "write_xml", "write_ini", "write_info",
    "save_string_file", "archive_write", "removeServer", "QFileSystemModel", "permissions"};

// The functions of the file system libraries that write, create, rename, copy or remove.
const char* const FsWriters = "remove_all|remove|rename|copy_file|copy_directory|copy_symlink|copy|"
                              "create_directories|create_directory_symlink|create_directory|create_hard_link|"
                              "create_symlink|resize_file|permissions";
// The C library's and the system's writers whose names nothing else of the libraries the tree uses
// takes; those that something else takes (rename, remove, link, symlink) are told apart by their
// arguments and by what the source declares.
const char* const SystemWriters = "unlink|unlinkat|rmdir|mkdir|mkdirat|symlinkat|linkat|truncate|ftruncate|truncate64|"
                                  "ftruncate64|mkstemp|mkstemps|mkstemp64|mkstemps64|mkostemp|mkostemps|mkostemp64|"
                                  "mkostemps64|mkdtemp|creat|creat64|chmod|fchmod|fchmodat|lchmod|chown|fchown|lchown|"
                                  "fchownat|utime|utimes|futimes|lutimes|utimensat|futimens|mkfifo|mkfifoat|mknod|"
                                  "mknodat|setxattr|lsetxattr|fsetxattr|removexattr|lremovexattr|fremovexattr";
// The file system libraries' writers whose names nothing else of the libraries the tree uses takes:
// called without a namespace on a path, argument-dependent lookup finds them.
const char* const FsOnlyWriters = "remove_all|create_directories|create_directory_symlink|create_directory|"
                                  "create_hard_link|create_symlink|copy_file|copy_symlink|copy_directory|resize_file|"
                                  "permissions";
// The system calls that change the file system, by the names of their numbers (SYS_x, __NR_x).
const std::set<std::string> WritingCalls = {
    "open", "openat", "openat2", "creat", "rename", "renameat", "renameat2", "link", "linkat", "symlink", "symlinkat",
    "unlink", "unlinkat", "rmdir", "mkdir", "mkdirat", "mknod", "mknodat", "truncate", "ftruncate", "fallocate", "chmod",
    "fchmod", "fchmodat", "fchmodat2", "chown", "fchown", "lchown", "fchownat", "setxattr", "lsetxattr", "fsetxattr",
    "removexattr", "lremovexattr", "fremovexattr", "utime", "utimes", "futimesat", "utimensat", "open_by_handle_at",
    "io_uring_setup", "io_uring_enter"};
// The flags of an open that only reads, and the bits of those that write: O_WRONLY, O_RDWR,
// O_CREAT, O_TRUNC, O_APPEND and O_TMPFILE's own.
const std::set<std::string> ReadFlagWords = {"O_RDONLY", "O_CLOEXEC", "O_NONBLOCK", "O_NDELAY", "O_DIRECTORY", "O_NOFOLLOW",
                                             "O_PATH", "O_NOCTTY", "O_LARGEFILE", "O_NOATIME", "O_ASYNC", "O_DIRECT",
                                             "O_SYNC", "O_DSYNC", "O_RSYNC"};
constexpr unsigned long WriteFlagBits = 01 | 02 | 0100 | 01000 | 02000 | 020000000;
// The C library's writers that share their name, with the arguments each takes.
const std::map<std::string, size_t> SharedCWriters = {
    {"rename", 2}, {"remove", 1}, {"link", 2}, {"symlink", 2}, {"renameat", 4}, {"renameat2", 5}};
// Qt's members of a file and a folder that write.
const char* const FileWriters = "remove|copy|rename|link|resize|moveToTrash|setPermissions|setFileTime";
const char* const FolderWriters = "mkpath|mkdir|rmdir|rmpath|removeRecursively|rename|remove";
// The modes and flags of an open that writes, and those that only read.
const Names WriteModes = {"WriteOnly", "ReadWrite", "Append", "NewOnly", "Truncate", "ios::out", "ios_base::out",
                          "ios::app", "ios_base::app", "ios::trunc", "ios_base::trunc"};
const Names WriteFlags = {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"};
const std::set<std::string> ReadModeWords = {"ReadOnly", "Text", "Unbuffered", "ExistingOnly", "NotOpen", "in", "binary",
                                             "ate"};
// The bits of a mode given as a number that only read: ReadOnly, Text, Unbuffered, ExistingOnly.
constexpr unsigned long ReadModeBits = 0x01 | 0x10 | 0x20 | 0x80;
// The words of an expression that makes a mode.
const Names ModeWords = {"OpenMode", "OpenModeFlag", "QFlags", "openmode", "QIODevice", "QIODeviceBase", "ios::",
                         "ios_base::"};

// The regular expression of a pattern, compiled once however many sources need it.
const std::regex& compiled(const std::string& source)
{
    static std::map<std::string, std::regex> cache;
    const auto found = cache.find(source);
    return found != cache.end() ? found->second : cache.emplace(source, std::regex(source)).first->second;
}

bool contains(const Names& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool mentions(const std::string& code, const Names& words)
{
    return std::any_of(words.begin(), words.end(),
                       [&code](const std::string& word) { return code.find(word) != std::string::npos; });
}

void addAll(Names& names, const std::string& code, const std::regex& pattern, int group = 1)
{
    for (auto it = std::sregex_iterator(code.begin(), code.end(), pattern); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[group].str();
        if (!contains(names, name)) {
            names.push_back(name);
        }
    }
}

const std::set<std::string> Keywords = {"if", "while", "for", "switch", "return", "else", "case", "throw", "do"};

// The variables that the statements holding one of the words declare or assign.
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
        if (mentions(statement, words) && std::regex_search(statement, match, target) && Keywords.count(match[1].str()) == 0
            && !contains(names, match[1].str())) {
            names.push_back(match[1].str());
        }
        start = end + 1;
    }
    return names;
}

// The variables assigned in the statements where the pattern matches: the name before the
// statement's first '='.
void addAssigned(Names& names, const std::string& code, const std::regex& pattern)
{
    static const std::regex assigned(R"((\w+)\s*=(?!=))");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), pattern); it != std::sregex_iterator(); ++it) {
        const size_t at = static_cast<size_t>(it->position(0));
        const size_t start = code.find_last_of(";{}", at);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        const std::string statement = code.substr(from, at - from + 1);
        std::smatch match;
        if (std::regex_search(statement, match, assigned) && !contains(names, match[1].str())) {
            names.push_back(match[1].str());
        }
    }
}

// Whether any argument holds one of the words, or one of the names as a whole word.
bool holding(const std::vector<std::string>& arguments, const Names& words, const Names& names)
{
    return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& argument) {
        return mentions(argument, words)
               || std::any_of(names.begin(), names.end(),
                              [&argument](const std::string& name) { return SourceScan::holdsWord(argument, name); });
    });
}

auto argumentCount(size_t count)
{
    return [count](const std::vector<std::string>& arguments) { return arguments.size() == count; };
}

bool isText(const std::string& argument)
{
    const std::string text = SourceScan::trimmed(argument);
    return text.find("\"S\"") != std::string::npos || text == "nullptr";
}

// What a source declares that the meaning of its calls depends on, its headers' declarations
// counted.
struct Context {
    Names fsPrefixes = {"filesystem", "fs", "bfs"}; // and the aliases the source gives them
    Names fsUnqualified;                            // writers named without their namespace
    Names iostreamsPrefixes = {"iostreams"};
    Names files;
    Names folders;
    Names pictures;
    Names devices;   // variables of devices that are no files: buffers, processes, sockets
    Names modes;     // variables that hold an open's mode that writes, or one the caller gives
    Names readModes; // variables that hold a mode that only reads
    Names cWriters;  // the C library's shared names that no declaration of the source takes
    Names errors;    // variables of error codes
    Names texts;     // variables of text
    Names formats;   // variables of a settings file's format
    Names paths;     // variables of the file system libraries' paths
    Names streams;   // variables of output streams
    Names fileModels;  // variables of QFileSystemModel
    Names fileClasses; // classes of files: QFile's and those derived from them
    Names fileHelpers; // functions that hand out a file (a QFile& or a pointer to one)
    Names ownWriters;  // the file system writers' names that the source declares functions of
};

// Whether an open's mode only reads: each of its words a reading mode or a variable that holds one,
// a number only of reading bits.
bool visiblyReadOnly(const std::string& argument, const Context& context)
{
    static const std::regex token(R"(\b\w+\b)");
    static const std::set<std::string> scopes = {"QIODevice", "QIODeviceBase", "QFile", "QFileDevice", "QSaveFile",
                                                 "std", "ios", "ios_base", "OpenMode", "OpenModeFlag", "QFlags",
                                                 "openmode"};
    bool any = false;
    for (auto it = std::sregex_iterator(argument.begin(), argument.end(), token); it != std::sregex_iterator(); ++it) {
        const std::string word = it->str();
        if (scopes.count(word) != 0) {
            continue;
        }
        any = true;
        if (std::isdigit(static_cast<unsigned char>(word.front()))) {
            char* end = nullptr;
            const unsigned long bits = std::strtoul(word.c_str(), &end, 0);
            if ((bits & ~ReadModeBits) != 0) {
                return false;
            }
        } else if (ReadModeWords.count(word) == 0 && !contains(context.readModes, word)) {
            return false;
        }
    }
    return any;
}

// Whether an argument makes a mode rather than naming a file: a mode's type or flags, a number.
bool makesAMode(const std::string& argument, const Context& context)
{
    const std::string text = SourceScan::trimmed(argument);
    return mentions(text, ModeWords) || (!text.empty() && std::isdigit(static_cast<unsigned char>(text.front())))
           || std::any_of(context.modes.begin(), context.modes.end(),
                          [&text](const std::string& name) { return SourceScan::holdsWord(text, name); });
}

// Whether the code declares or defines a function of the name, or a variable that holds one:
// "const std::string& rename(", "void Tree::remove(", "auto link = [".
bool declaresFunction(const std::string& code, const std::string& name)
{
    static const std::regex head(R"(^\s*(?:(?:[\w:<>,]+|[*&])\s*)+$)");
    static const std::set<std::string> statements = {"return", "else", "throw", "case", "new", "delete", "co_return"};
    for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
        size_t after = at + name.size();
        if ((at > 0 && SourceScan::isIdentifierChar(code[at - 1])) || (after < code.size() && SourceScan::isIdentifierChar(code[after]))) {
            continue;
        }
        while (after < code.size() && std::isspace(static_cast<unsigned char>(code[after]))) {
            ++after;
        }
        if (code.compare(after, 1, "=") == 0 && code.find_first_not_of(" \t", after + 1) != std::string::npos
            && code[code.find_first_not_of(" \t", after + 1)] == '[') {
            return true;
        }
        if (code.compare(after, 1, "(") != 0) {
            continue;
        }
        // What stands before the name in its statement: a type, perhaps a class's name.
        size_t begin = at;
        while (begin > 0 && (SourceScan::isIdentifierChar(code[begin - 1]) || code[begin - 1] == ':')) {
            --begin;
        }
        const size_t start = code.find_last_of(";{}()\n", begin == 0 ? 0 : begin - 1);
        const std::string before = code.substr(start == std::string::npos ? 0 : start + 1,
                                               begin - (start == std::string::npos ? 0 : start + 1));
        std::smatch first;
        static const std::regex word(R"(\w+)");
        if (std::regex_search(before, first, word) && statements.count(first.str()) == 0
            && std::regex_match(before, head)) {
            return true;
        }
    }
    return false;
}

// The classes whose objects are files: QFile's own, and the classes the code derives from them.
const Names FileClasses = {"QFile", "QFileDevice", "QSaveFile", "QTemporaryFile"};

void addFileClasses(Names& classes, const std::string& code)
{
    if (code.find(':') == std::string::npos) {
        return;
    }
    static const std::regex derived(R"((?:class|struct)\s+(\w+)\s*(?:final\s*)?:([^;{}]*)\{)");
    for (bool more = true; more;) {
        more = false;
        for (auto it = std::sregex_iterator(code.begin(), code.end(), derived); it != std::sregex_iterator(); ++it) {
            const std::string name = (*it)[1].str();
            const std::string bases = (*it)[2].str();
            if (!contains(classes, name)
                && std::any_of(classes.begin(), classes.end(),
                               [&bases](const std::string& base) { return SourceScan::holdsWord(bases, base); })) {
                classes.push_back(name);
                more = true;
            }
        }
    }
}

// The functions the code declares to hand out a file ("QFile& logFile()", "QSaveFile* open(...)"),
// and the variables it keeps what they hand out in.
void addFileHelpers(Context& context, const std::string& code)
{
    std::string classes;
    for (const std::string& name : context.fileClasses) {
        classes += (classes.empty() ? "" : "|") + name;
    }
    addAll(context.fileHelpers, code,
           compiled(R"((?:^|[^\w:])(?:)" + classes + R"()\s*[&*]\s*(?:\w+::)*(\w+)\s*\()"));
    std::erase_if(context.fileHelpers, [](const std::string& name) { return name == "operator"; });
    if (!context.fileHelpers.empty()) {
        std::string helpers;
        for (const std::string& name : context.fileHelpers) {
            helpers += (helpers.empty() ? "" : "|") + name;
        }
        addAssigned(context.files, code, compiled(R"((?:^|[^\w])(?:)" + helpers + R"()\s*\()"));
    }
}

Context contextOf(const std::string& code)
{
    Context context;
    if (mentions(code, {"filesystem;", "iostreams;"})) {
        addAll(context.fsPrefixes, code,
               compiled(R"(namespace\s+(\w+)\s*=\s*(?:::)?(?:std|boost)::filesystem\s*;)"));
        addAll(context.iostreamsPrefixes, code,
               compiled(R"(namespace\s+(\w+)\s*=\s*(?:::)?boost::iostreams\s*;)"));
    }
    if (mentions(code, {"using namespace std::filesystem", "using namespace boost::filesystem",
                        "using std::filesystem::", "using boost::filesystem::", "using namespace ::"})) {
        if (std::regex_search(code, compiled(R"(using\s+namespace\s+(?:::)?(?:std|boost)::filesystem\s*;)"))) {
            const std::string writers = FsWriters;
            addAll(context.fsUnqualified, writers, compiled(R"(\w+)"), 0);
        }
        addAll(context.fsUnqualified, code,
               compiled(R"(using\s+(?:::)?(?:std|boost)::filesystem::()" + std::string(FsWriters) + R"()\s*;)"));
    }
    if (mentions(code, {"QFile", "QSaveFile", "QTemporaryFile"})) {
        context.fileClasses = FileClasses;
        addFileClasses(context.fileClasses, code);
        context.files = SourceScan::variablesOf(code, context.fileClasses);
        addFileHelpers(context, code);
    }
    if (mentions(code, {"QFileSystemModel"})) {
        context.fileModels = SourceScan::variablesOf(code, {"QFileSystemModel"});
        addAssigned(context.fileModels, code,
                    compiled(R"((?:qobject_cast|dynamic_cast|static_cast)\s*<\s*(?:const\s+)?QFileSystemModel\b)"));
    }
    if (mentions(code, {"path"})) {
        context.paths = SourceScan::variablesOf(code, {"path"});
    }
    if (mentions(code, {"stream"})) {
        context.streams = SourceScan::variablesOf(code, {"ostream", "wostream", "basic_ostream", "ostringstream",
                                                         "wostringstream", "stringstream", "wstringstream", "ofstream",
                                                         "wofstream", "fstream", "wfstream"});
    }
    if (mentions(code, {"QDir"})) {
        context.folders = SourceScan::variablesOf(code, {"QDir"});
        // A folder Qt hands out, held in a variable.
        addAssigned(context.folders, code,
                    compiled(R"(QDir\s*::\s*(?:current|home|temp|root)\s*\(|[.>]\s*(?:absoluteDir|dir)\s*\(\s*\))"));
    }
    if (mentions(code, {"QImage", "QPixmap", "QBitmap", "QPicture", "grab", "toImage"})) {
        context.pictures = SourceScan::variablesOf(code, {"QImage", "QPixmap", "QBitmap", "QPicture"});
        if (mentions(code, {"grab", "toImage"})) {
            addAssigned(context.pictures, code, compiled(R"((?:grab|grabFramebuffer|grabWindow|toImage)\s*\()"));
        }
    }
    if (mentions(code, {"QBuffer", "QProcess", "Socket", "QSerialPort"})) {
        context.devices = SourceScan::variablesOf(
            code, {"QBuffer", "QProcess", "QTcpSocket", "QLocalSocket", "QUdpSocket", "QSslSocket", "QSerialPort"});
    }
    // A mode or flags given a value that writes, or a mode whose value the caller, a template's
    // argument or a helper gives; and those that only read.
    Names written = WriteModes;
    written.insert(written.end(), WriteFlags.begin(), WriteFlags.end());
    context.modes = assignedWith(code, written);
    if (mentions(code, {"OpenMode", "openmode"})) {
        addAll(context.modes, code,
               compiled(R"((?:OpenModeFlag|OpenMode|openmode)\b\s*>?\s*[&]?\s*(\w+)\s*[;,)=({>])"));
    }
    if (mentions(code, {"ReadOnly", "ios::in", "ios_base::in"})) {
        for (const std::string& name : assignedWith(code, {"ReadOnly", "ios::in", "ios_base::in"})) {
            if (!contains(context.modes, name)) {
                context.readModes.push_back(name);
            }
        }
    }
    if (mentions(code, {"error_code"})) {
        context.errors = SourceScan::variablesOf(code, {"error_code"});
    }
    if (mentions(code, {"QSettings"})) {
        context.texts = SourceScan::variablesOf(code, {"QString"});
        context.formats = SourceScan::variablesOf(code, {"Format"});
    }
    // The C library's shared names, but for those the source declares a function of: one of its
    // own, or a member of its class.
    for (const auto& [name, count] : SharedCWriters) {
        if (!declaresFunction(code, name)) {
            context.cWriters.push_back(name);
        }
    }
    // The writers' names that the source gives functions of its own (read once, from the functions
    // it declares or defines, when one of the names is called at all).
    static const Names ownable = [] {
        Names names = {"remove", "rename", "copy", "last_write_time", "open", "openat", "open64"};
        addAll(names, FsOnlyWriters, compiled(R"(\w+)"), 0);
        return names;
    }();
    if (std::any_of(ownable.begin(), ownable.end(), [&code](const std::string& name) { return code.find(name) != std::string::npos; })) {
        for (const SourceScan::FunctionSpan& function : SourceScan::functionsIn(code)) {
            const size_t scope = function.name.rfind("::");
            const std::string name = scope == std::string::npos ? function.name : function.name.substr(scope + 2);
            if (contains(ownable, name) && !contains(context.ownWriters, name)) {
                context.ownWriters.push_back(name);
            }
        }
    }
    return context;
}

// What the source's headers declare completes what the source's own code means: variables of the
// file classes they derive, and files their helpers hand out.
void complete(Context& context, const std::string& code)
{
    if (context.fileClasses.size() > FileClasses.size() || !context.fileHelpers.empty()) {
        addFileClasses(context.fileClasses, code);
        for (const std::string& name : SourceScan::variablesOf(code, context.fileClasses)) {
            if (!contains(context.files, name)) {
                context.files.push_back(name);
            }
        }
        addFileHelpers(context, code);
    }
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
                                           [&first](const std::string& name) { return SourceScan::holdsWord(first, name); });
        if (device || arguments.empty() || arguments.size() > 3 || !SourceScan::isCall(arguments)) {
            return false;
        }
        if (picture) {
            return true;
        }
        return arguments.size() == 1 ? SourceScan::namesAFile(arguments) : isText(arguments[1]);
    };
}

// Whether a writer of Qt is made on a file: a name, or nothing yet; one made on a device (a buffer
// in memory) writes no file.
auto madeOnAFile(Names devices)
{
    return [devices = std::move(devices)](const std::vector<std::string>& arguments) {
        const std::string first = arguments.empty() ? std::string() : SourceScan::trimmed(arguments[0]);
        return !first.starts_with('&')
               && std::none_of(devices.begin(), devices.end(),
                               [&first](const std::string& name) { return SourceScan::holdsWord(first, name); });
    };
}

using Arguments = std::vector<std::string>;
using ContextPtr = std::shared_ptr<const Context>;

// A construct of a write: its pattern, compiled once; the words a source's code holds one of when
// it can match there; and what a match and its call's arguments must pass, as the source's
// context tells.
struct Rule {
    std::regex regex;
    std::string what;
    Names needs;
    std::function<bool(const Context&, const std::string& code, size_t at, const std::smatch&)> matched = {};
    std::function<bool(const Context&, const Arguments&)> arguments = {};
};

// The group of a match, as its text.
std::string group(const std::smatch& match, int index)
{
    return match[index].matched ? match[index].str() : std::string();
}

// Whether the name before the match's first character (a '.', "->" or "::") is one of the names.
auto nameBeforeIn(Names Context::*names, bool in = true)
{
    return [names, in](const Context& context, const std::string& code, size_t at, const std::smatch&) {
        return contains(context.*names, SourceScan::nameBefore(code, at)) == in;
    };
}

auto groupIn(int index, Names Context::*names)
{
    return [index, names](const Context& context, const std::string&, size_t, const std::smatch& match) {
        return contains(context.*names, group(match, index));
    };
}

// An open's mode that writes, or one made by a helper, a template's argument or a number that may.
bool writesAMode(const Context& context, const Arguments& arguments)
{
    return holding(arguments, WriteModes, context.modes)
           || std::any_of(arguments.begin(), arguments.end(), [&context](const std::string& argument) {
                  return makesAMode(argument, context) && !visiblyReadOnly(argument, context);
              });
}

// Settings made from a path and a format, perhaps with a parent: two or three arguments, the
// second no text.
bool settingsOfAFile(const Context& context, const Arguments& arguments)
{
    if ((arguments.size() != 2 && arguments.size() != 3) || !SourceScan::isCall(arguments)) {
        return false;
    }
    const std::string second = SourceScan::trimmed(arguments[1]);
    const auto heldIn = [&second](const Names& names) {
        return std::any_of(names.begin(), names.end(), [&second](const std::string& name) { return SourceScan::holdsWord(second, name); });
    };
    const bool text = isText(second)
                      || mentions(second, {"QString", "tr(", "QLatin1", "QCoreApplication", "pplicationName", "rganizationName"})
                      || heldIn(context.texts);
    return !text || heldIn(context.formats);
}

// Whether an open's flags may write: a flag or a variable that writes, a number with a bit that
// does, or flags a helper makes; not flags that only read, nor a variable of unknown value.
bool flagsMayWrite(const Context& context, const std::string& flags)
{
    if (holding({flags}, WriteFlags, context.modes)) {
        return true;
    }
    if (flags.find('(') != std::string::npos) {
        return true;
    }
    static const std::regex token(R"(\b\w+\b)");
    for (auto it = std::sregex_iterator(flags.begin(), flags.end(), token); it != std::sregex_iterator(); ++it) {
        const std::string word = it->str();
        if (std::isdigit(static_cast<unsigned char>(word.front()))) {
            if ((std::strtoul(word.c_str(), nullptr, 0) & WriteFlagBits) != 0) {
                return true;
            }
        }
    }
    return false;
}

// An open of the C library or the system whose flags (at the index) may write.
auto openingToWrite(size_t flagsAt)
{
    return [flagsAt](const Context& context, const Arguments& arguments) {
        return SourceScan::isCall(arguments)
               && (holding(arguments, WriteFlags, context.modes)
                   || (arguments.size() > flagsAt && flagsMayWrite(context, arguments[flagsAt])));
    };
}

// A raw system call that changes the file system, or one whose number the source does not name.
bool systemCallWrites(const Context& context, const Arguments& arguments)
{
    if (arguments.empty() || !SourceScan::isCall(arguments)) {
        return false;
    }
    static const std::regex named(R"(^(?:SYS_|__NR_)(\w+)$)");
    std::smatch match;
    const std::string number = SourceScan::trimmed(arguments[0]);
    if (!std::regex_match(number, match, named)) {
        return true;
    }
    const std::string call = match[1].str();
    if (call == "open" || call == "openat") {
        const size_t flagsAt = call == "open" ? 2 : 3;
        return holding(arguments, WriteFlags, context.modes)
               || (arguments.size() > flagsAt && flagsMayWrite(context, arguments[flagsAt]));
    }
    return WritingCalls.count(call) != 0;
}

// A property tree written to a file: its first argument no stream.
bool treeToAFile(const Context& context, const Arguments& arguments)
{
    if (arguments.size() < 2 || !SourceScan::isCall(arguments)) {
        return false;
    }
    const std::string first = SourceScan::trimmed(arguments[0]);
    return !first.starts_with('*') && !mentions(first, {"std::cout", "std::cerr", "std::clog"})
           && std::none_of(context.streams.begin(), context.streams.end(),
                           [&first](const std::string& name) { return SourceScan::holdsWord(first, name); });
}

// Whether the name at the offset is declared there ("std::vector<uint8_t> copy(first, last)"), not
// called: a type, not a statement's word, stands before it.
bool declaredAt(const std::string& code, size_t at)
{
    size_t end = at;
    while (end > 0 && std::isspace(static_cast<unsigned char>(code[end - 1]))) {
        --end;
    }
    if (end == 0) {
        return false;
    }
    const char before = code[end - 1];
    if (before == '>' || before == '*' || (before == '&' && (end < 2 || code[end - 2] != '&'))) {
        return true;
    }
    static const std::set<std::string> statements = {"return", "else", "co_return", "co_await", "co_yield", "throw",
                                                     "case", "do"};
    return SourceScan::isIdentifierChar(before) && statements.count(SourceScan::nameBefore(code, end)) == 0;
}

// A writer of the file system libraries called without its namespace, whose name the source does
// not give a function of its own: argument-dependent lookup finds it on a path. The names other
// libraries share only with the arguments no other takes: remove with an error code, rename with
// one, copy of two paths.
bool foundByLookup(const Context& context, const std::string& code, size_t at, const std::smatch& match)
{
    const std::string name = group(match, 1);
    if (contains(context.ownWriters, name) || contains(context.fsUnqualified, name)
        || declaredAt(code, at + static_cast<size_t>(match.position(1) - match.position(0)))) {
        return false;
    }
    const Arguments arguments = SourceScan::argumentsAt(code, at + static_cast<size_t>(match.length(0)) - 1);
    if (arguments.empty() || !SourceScan::isCall(arguments)) {
        return false;
    }
    const auto onAPath = [&context, &arguments] {
        return std::any_of(context.paths.begin(), context.paths.end(),
                           [&arguments](const std::string& path) { return SourceScan::holdsWord(arguments[0], path); });
    };
    if (name == "remove") {
        return arguments.size() == 2;
    }
    if (name == "rename") {
        return arguments.size() == 3;
    }
    if (name == "copy") {
        return arguments.size() == 2 || (arguments.size() <= 4 && onAPath());
    }
    if (name == "last_write_time") {
        return arguments.size() == 3
               || (arguments.size() == 2 && !contains(context.errors, SourceScan::trimmed(arguments[1])));
    }
    return name != "permissions" || arguments.size() >= 2;
}

// The constructs of a write, however a source names them.
const std::vector<Rule>& rules()
{
    static const std::vector<Rule> list = [] {
        std::vector<Rule> r;
        const auto add = [&r](const std::string& regex, const char* what, Names needs,
                              std::function<bool(const Context&, const std::string&, size_t, const std::smatch&)> matched = {},
                              std::function<bool(const Context&, const Arguments&)> arguments = {}) {
            r.push_back({std::regex(regex), what, std::move(needs), std::move(matched), std::move(arguments)});
        };
        const auto onlyArguments = [](std::function<bool(const Arguments&)> test) {
            return [test = std::move(test)](const Context&, const Arguments& arguments) { return test(arguments); };
        };
        // A writer named without a call is taken by address: kept in a table, a variable or handed on.
        const std::string byAddress = R"()\b(?!\s*[(<]))";
        const std::string fsWriters = FsWriters;
        const std::string systemWriters = SystemWriters;
        const std::string fileWriters = FileWriters;
        const std::string folderWriters = FolderWriters;
        // The file system libraries, however the source names them.
        add(R"(::()" + fsWriters + R"()\s*\()", "fs::%1", {"::"}, nameBeforeIn(&Context::fsPrefixes));
        add(R"(::()" + fsWriters + byAddress, "fs::%1 (taken by address)", {"::"}, nameBeforeIn(&Context::fsPrefixes));
        add(R"((?:^|[^\w.>:])()" + fsWriters + R"()\s*\()", "fs::%1", {"remove", "rename", "copy", "create_", "resize_file", "permissions"},
            groupIn(1, &Context::fsUnqualified));
        add(R"(&\s*()" + fsWriters + byAddress, "fs::%1 (taken by address)", {"&"}, groupIn(1, &Context::fsUnqualified));
        add(R"((?:^|[^\w.>:])()" + std::string(FsOnlyWriters) + R"(|remove|rename|copy|last_write_time)\s*\()",
            "fs::%1 (found by argument-dependent lookup)",
            {"remove", "rename", "copy", "create_", "resize_file", "permissions", "last_write_time"}, foundByLookup);
        // A file's times set; read with the path alone, or with the path and an error code.
        add(R"(::(last_write_time)\s*\()", "fs::%1 set", {"last_write_time"}, nameBeforeIn(&Context::fsPrefixes),
            [](const Context& context, const Arguments& arguments) {
                return arguments.size() == 3
                       || (arguments.size() == 2 && !contains(context.errors, SourceScan::trimmed(arguments[1])));
            });
        // The C library's and the system's writers.
        add(R"((?:^|[^\w.>])(?:std::|::)(rename|renameat2?|link|symlink)\s*\()", "%1", {"rename", "link"});
        // The C library's remove, not the algorithm of the same name.
        add(R"((?:^|[^\w.>])(?:std::|::)(remove)\s*\()", "%1", {"remove"}, {}, onlyArguments(argumentCount(1)));
        // Without a namespace, wherever their header comes from, unless the source declares a
        // function of the name.
        add(R"((?:^|[^\w.>:])(rename|remove|link|symlink|renameat2?)\s*\()", "%1", {"rename", "remove", "link"},
            [](const Context& context, const std::string& code, size_t at, const std::smatch& match) {
                const std::string name = group(match, 1);
                return contains(context.cWriters, name)
                       && SourceScan::argumentsAt(code, at + static_cast<size_t>(match.length(0)) - 1).size()
                              == SharedCWriters.at(name);
            });
        add(R"((?:^|[^\w.>])(?:std::|::)?()" + systemWriters + R"()\s*\()", "%1",
            {"unlink", "rmdir", "mkdir", "linkat", "truncate", "mkstemp", "mkostemp", "mkdtemp", "creat", "chmod", "chown",
             "utime", "mkfifo", "mknod", "xattr"});
        add(R"((?:^|[^\w.>])(?:std::|::)(rename|renameat2?|link|symlink|remove|)" + systemWriters + byAddress,
            "%1 (taken by address)",
            {"rename", "link", "remove", "unlink", "rmdir", "mkdir", "truncate", "creat", "chmod", "chown", "utime", "mkfifo",
             "mknod", "xattr", "mkstemp", "mkostemp"});
        const auto notOwn = [](const Context& context, const std::string&, size_t, const std::smatch& match) {
            return !contains(context.ownWriters, group(match, 1));
        };
        add(R"((?:^|[^\w.>])(?:::)?(open|open64)\s*\()", "%1 for writing", {"open"}, notOwn, openingToWrite(1));
        add(R"((?:^|[^\w.>])(?:::)?(openat|openat64)\s*\()", "%1 for writing", {"open"}, notOwn, openingToWrite(2));
        add(R"((?:^|[^\w.>])(?:::)?(syscall)\s*\()", "syscall", {"syscall"}, {}, systemCallWrites);
        add(R"((?:^|[^\w.>])(?:std::|::)?(fopen|freopen|fopen64|fdopen)\s*\()", "%1", {"fopen", "freopen", "fdopen"});
        add(R"((?:^|[^\w.>])(gzopen|gzopen64|gzopen_w|gzdopen)\s*\()", "%1", {"gzopen", "gzdopen"});
        add(R"((?:^|[^\w.>])(?:(?:std|filesystem|fs|bfs)::)?(?:basic_)?(w?ofstream|w?fstream)\b)", "std::%1", {"fstream"});
        // Boost's streams over files.
        add(R"((?:^|[^\w])(file_sink|file_descriptor_sink|mapped_file_sink)\b)", "boost::iostreams::%1", {"_sink"});
        add(R"(::(file_descriptor|mapped_file|basic_file)\b)", "boost::iostreams::%1",
            {"file_descriptor", "mapped_file", "basic_file"}, nameBeforeIn(&Context::iostreamsPrefixes));
        // Qt's files and folders, named by their class, held in variables or handed out by Qt.
        add(R"((?:^|[^\w])QFile::(remove|)" + fileWriters + R"()\s*\()", "QFile::%1", {"QFile::"});
        add(R"((?:^|[^\w])QFile::(remove|)" + fileWriters + byAddress, "QFile::%1 (taken by address)", {"QFile::"});
        add(R"((?:^|[^\w])QFile\s*\([^;{}]*?\)\s*\.(remove|)" + fileWriters + R"()\s*\()", "QFile::%1", {"QFile"});
        add(R"((?:\.|->)\s*()" + fileWriters + R"()\s*\()", "QFile::%1",
            {"copy", "rename", "link", "resize", "moveToTrash", "setPermissions", "setFileTime", "remove"},
            nameBeforeIn(&Context::files));
        add(R"([.>]\s*(setFileTime)\s*\()", "QFileDevice::%1", {"setFileTime"});
        // A model of the file system: its edits change the files.
        add(R"((?:\.|->)\s*(remove|rmdir|mkdir)\s*\()", "QFileSystemModel::%1", {"remove", "rmdir", "mkdir"},
            nameBeforeIn(&Context::fileModels));
        add(R"((?:\.|->)\s*setReadOnly\s*\(\s*false\s*\))", "QFileSystemModel::setReadOnly(false): renames by editing",
            {"setReadOnly"}, nameBeforeIn(&Context::fileModels));
        add(R"(QFileSystemModel\s*::\s*(remove|rmdir|mkdir)\b)", "QFileSystemModel::%1", {"QFileSystemModel"});
        // A file a helper hands out.
        add(R"((?:^|[^\w])(\w+)\s*\([^;{}()]*\)\s*(?:\.|->)\s*()" + fileWriters + R"()\s*\()", "QFile::%2",
            {"remove", "copy", "rename", "link", "resize", "moveToTrash", "setPermissions", "setFileTime"},
            groupIn(1, &Context::fileHelpers));
        add(R"((?:^|[^\w])(\w+)\s*\([^;{}()]*\)\s*(?:\.|->)\s*open\s*\()", "QIODevice::open for writing", {"open"},
            groupIn(1, &Context::fileHelpers), [](const Context& context, const Arguments& arguments) {
                return arguments.size() == 1 && !visiblyReadOnly(arguments[0], context);
            });
        add(R"((?:^|[^\w])QDir\s*\([^;{}]*?\)\s*\.()" + folderWriters + R"()\s*\()", "QDir::%1", {"QDir"});
        add(R"((?:^|[^\w])QDir::()" + folderWriters + byAddress, "QDir::%1 (taken by address)", {"QDir::"});
        add(R"((?:QDir\s*::\s*(?:current|home|temp|root)|[.>]\s*(?:absoluteDir|dir))\s*\(\s*\)\s*(?:\.|->)\s*()"
                + folderWriters + R"()\s*\()",
            "QDir::%1", {"QDir::", "dir()", "Dir()"});
        add(R"((?:\.|->)\s*()" + folderWriters + R"()\s*\()", "QDir::%1",
            {"mkpath", "mkdir", "rmdir", "rmpath", "removeRecursively", "rename", "remove"}, nameBeforeIn(&Context::folders));
        add(R"([.>](mkpath|rmpath|removeRecursively|mkdir|rmdir)\s*\()", "QDir::%1",
            {"mkpath", "rmpath", "removeRecursively", "mkdir", "rmdir"});
        add(R"([.>]remove\s*\(\s*\))", "QFile::remove", {"remove"});
        // An open of a file, not of a buffer, a process or a socket held in a variable: with a mode
        // that writes, or one made by a helper, a template's argument or a number that may; a
        // file's open writes unless its mode only reads.
        add(R"((?:\.|->)\s*open\s*\()", "QIODevice::open for writing", {"open"}, nameBeforeIn(&Context::devices, false),
            writesAMode);
        add(R"((?:\.|->)\s*open\s*\()", "QIODevice::open for writing", {"open"}, nameBeforeIn(&Context::files),
            [](const Context& context, const Arguments& arguments) {
                return arguments.size() == 1 && !visiblyReadOnly(arguments[0], context);
            });
        add(R"((?:^|[^\w])(QSaveFile|QTemporaryFile|QTemporaryDir|QLockFile)\b)", "%1", {"QSaveFile", "QTemporary", "QLockFile"});
        // Qt's writers, but for one made on a device in memory.
        add(R"((?:^|[^\w])(QImageWriter|QPdfWriter|QTextDocumentWriter)\b\s*(?:>\s*)?(?:\w+\s*)?[({])", "%1",
            {"QImageWriter", "QPdfWriter", "QTextDocumentWriter"}, {},
            [](const Context& context, const Arguments& arguments) { return madeOnAFile(context.devices)(arguments); });
        add(R"((?:^|[^\w])(QImageWriter|QPdfWriter|QTextDocumentWriter)\s+\w+\s*;)", "%1",
            {"QImageWriter", "QPdfWriter", "QTextDocumentWriter"});
        // Settings in a file: named with a format, or made from a path and a format.
        add(R"((?:^|[^\w])QSettings\b[^;{}]*(?:IniFormat|NativeFormat|InvalidFormat|CustomFormat\d*)\b)", "a QSettings file",
            {"Format"});
        add(R"((?:^|[^\w])QSettings\b\s*(?:>\s*)?(?:\w+\s*)?[({])", "a QSettings file", {"QSettings"}, {}, settingsOfAFile);
        // A picture saved under a file's name, or held in a variable and saved at all.
        add(R"([.>]save\s*\()", "QImage::save(path)", {"save"}, {},
            [](const Context& context, const Arguments& arguments) { return savingAFile(context.devices, false)(arguments); });
        add(R"((?:^|[^\w])(?:QImage|QPixmap|grab|grabFramebuffer|grabWindow|toImage)\s*\([^;{}]*?\)\s*\.save\s*\()",
            "QImage::save(path)", {"save"}, {},
            [](const Context& context, const Arguments& arguments) { return savingAFile(context.devices, true)(arguments); });
        add(R"((?:\.|->)\s*save\s*\()", "QImage::save(path)", {"save"}, nameBeforeIn(&Context::pictures),
            [](const Context& context, const Arguments& arguments) { return savingAFile(context.devices, true)(arguments); });
        // Log files.
        add(R"((?:^|[^\w])((?:basic_file_sink|rotating_file_sink|daily_file_sink|hourly_file_sink|file_helper|basic_logger|)"
            R"(rotating_logger|daily_logger|hourly_logger)\w*))",
            "a log file (%1)", {"file_sink", "file_helper", "_logger"});
        // Boost's writers of files, libarchive's writer to the disk, a local socket's file removed.
        add(R"((?:^|[^\w.>])(?:\w+::)*(write_json|write_xml|write_ini|write_info)\s*\()", "boost::property_tree::%1 to a file",
            {"write_json", "write_xml", "write_ini", "write_info"}, {}, treeToAFile);
        add(R"((?:^|[^\w.>])(?:\w+::)*(save_string_file)\s*\()", "boost::filesystem::%1", {"save_string_file"}, {},
            onlyArguments(SourceScan::isCall));
        add(R"((?:^|[^\w.>])(archive_write_disk_new|archive_write_open_filename|archive_write_open_filename_w|)"
            R"(archive_write_open_file)\s*\()",
            "libarchive's %1", {"archive_write"}, {}, onlyArguments(SourceScan::isCall));
        add(R"((?:QLocalServer\s*::\s*|[.>]\s*)(removeServer)\b)", "QLocalServer::removeServer", {"removeServer"});
        // The writers of the utils layer, which only the gate and the allowed places call, and a
        // claim's lock file, which only the gate takes.
        add(R"((?:^|[^\w])(writeFileAtomically|copyRegularFile|writeFileWithCrc)\s*\()", "utils::%1",
            {"writeFileAtomically", "copyRegularFile", "writeFileWithCrc"}, {}, onlyArguments(SourceScan::isCall));
        add(R"((?:&|::)\s*(writeFileAtomically|copyRegularFile|writeFileWithCrc)\b(?!\s*\())",
            "utils::%1 (taken by address)", {"writeFileAtomically", "copyRegularFile", "writeFileWithCrc"});
        add(R"((?:^|[^\w])FileClaim\s*::\s*(take)\s*\()", "utils::FileClaim::%1", {"FileClaim"}, {},
            onlyArguments(SourceScan::isCall));
        add(R"((?:^|[^\w])FileClaim\s*::\s*(take)\b(?!\s*\())", "utils::FileClaim::%1 (taken by address)", {"FileClaim"});
        return r;
    }();
    return list;
}

} // namespace

namespace {

// Why any caller may call an allowed function.
constexpr std::string_view Judges = "any caller: it judges each path it is given";
constexpr std::string_view OwnPath = "any caller: it takes no path, and writes only where it computes";
constexpr std::string_view TestKit = "any test: only the tests include the test kits (include_layers)";
constexpr std::string_view TestBody = "none: a test's own body, which GoogleTest runs";
constexpr std::string_view EntryPoint = "none: the program's entry point";
constexpr std::string_view ByRule = "any caller: each call of it is a finding of its own, outside the allowed places";

} // namespace

const std::vector<Allowance>& allowances()
{
    static const std::vector<Allowance> table = {
        // The gate and the writers it calls.
        {{"libs/particle_layout_model/project/path_gate.cpp:::Plm::PathGate::writeFile",
          "the gate: a file written where a path a project names lands, inside the project's folder or confirmed"},
         {},
         Judges},
        {{"libs/particle_layout_model/project/path_gate.cpp:::Plm::PathGate::createFolders",
          "the gate: the folders made where the path lands"},
         {},
         Judges},
        {{"libs/particle_layout_model/project/path_gate.cpp:::Plm::PathGate::createFolder",
          "the gate: a folder made where the path lands"},
         {},
         Judges},
        {{"libs/particle_layout_model/project/path_gate.cpp:::Plm::PathGate::removeFile",
          "the gate: a file removed where the path lands"},
         {},
         Judges},
        {{"libs/particle_layout_model/project/path_gate.cpp:::Plm::PathGate::removeTree",
          "the gate: a folder removed where the path lands"},
         {},
         Judges},
        {{"libs/particle_layout_model/project/path_gate.cpp:::Plm::PathGate::rename",
          "the gate: a rename from and to where the paths land"},
         {},
         Judges},
        {{"libs/particle_layout_model/project/path_gate.cpp:::Plm::PathGate::copyFile",
          "the gate: a copy to where the path lands"},
         {},
         Judges},
        {{"libs/particle_layout_model/project/path_gate.cpp:::Plm::PathGate::claimFile",
          "the gate: a claim's lock file taken where the path lands"},
         {},
         Judges},
        {{"libs/utils/io/file_io.cpp:::utils::placeAtomically",
          "the writers the gate calls: a written file put in place whole, or not at all"},
         {"libs/utils/io/file_io.cpp:::utils::writeFileAtomically", "libs/utils/io/file_io.cpp:::utils::placeLockedFile",
          "libs/utils/io/file_io.cpp:::utils::copyRegularFile"}},
        {{"libs/utils/io/file_io.cpp:::utils::writeTemporaryFile",
          "the editor's own new files in the temporary folder, readable by their owner alone"},
         {},
         "any caller: it makes new files of names it picks, in the temporary folder"},
        {{"libs/utils/io/file_io.cpp:::utils::removeTemporaryFile", "the editor's own files in the temporary folder"},
         {},
         "any caller: it removes nothing outside the temporary folder"},
        {{"libs/utils/io/crc_file.cpp:::utils::writeFileWithCrc", "the CRC-framed writer; whoever calls it is checked here"},
         {},
         ByRule},
        {{"libs/utils/io/crc_file.cpp:::utils::writeWithCrc", "the CRC-framed writer; whoever calls it is checked here"},
         {"libs/utils/io/crc_file.cpp:::utils::writeFileWithCrc"}},
        {{"libs/utils/io/crc_file.h:::utils::writeWithCrc", "the CRC-framed writer's declaration"},
         {"libs/utils/io/crc_file.cpp:::utils::writeFileWithCrc"}},
        // The editor's own files.
        {{"editor/main/main.cpp:::makeConfigFolder", "the editor's configuration folder"}, {"editor/main/main.cpp:::main"}},
        {{"editor/main/main.cpp:::openSettings", "the editor's settings file, in its configuration folder"},
         {"editor/main/main.cpp:::main"}},
        {{"editor/main/main.cpp:::removeLog", "the log of this run, removed when the run ends normally"},
         {"editor/main/main.cpp:::main"}},
        {{"editor/main/crash_handler.cpp:::Ple::onFatalSignal", "the crash report, in the configuration folder"},
         {"editor/main/crash_handler.cpp:::Ple::installCrashHandler"}},
        {{"editor/main/crash_handler.cpp:::Ple::copyLogBeside", "the copy of this run's log beside its crash report"},
         {"editor/main/crash_handler.cpp:::Ple::onFatalSignal"}},
        {{"editor/common/logging/log.cpp:::Ple::CountingFileSink", "the log file of this run, in the configuration folder"},
         {"editor/common/logging/log.cpp:::Ple::LogWorker::LogWorker", "editor/common/logging/log.cpp:::Ple::LogWorker::flushNow"}},
        {{"editor/common/services/update_checker.cpp:::Ple::updatesCacheDir", "the editor's own update cache folder"},
         {},
         OwnPath},
        {{"editor/common/services/update_checker.cpp:::Ple::UpdateChecker::onReplyFinished",
          "a cached update whose digest differs, removed from the editor's own cache"},
         {"editor/common/services/update_checker.cpp:::Ple::UpdateChecker::checkForUpdates"}},
        {{"editor/common/services/update_checker.cpp:::Ple::UpdateChecker::cleanupOldDownloads",
          "older updates removed from the editor's own cache"},
         {"editor/common/services/update_checker.cpp:::Ple::UpdateChecker::onReplyFinished"}},
        {{"editor/common/services/update_downloader.cpp:::Ple::UpdateDownloader::download",
          "the download, into the editor's own cache folder under a plain file name"},
         {"editor/common/services/update_handler.cpp:::Ple::UpdateHandler::startDownload",
          "editor/common/services/tests/services_test.cpp:::UpdateDownloaderTests::",
          "editor/common/export/tests/export_test.cpp:::SlowedLoopTests::updateDownloadInto"}},
        {{"editor/common/services/update_downloader.cpp:::Ple::UpdateDownloader::onFinished",
          "the download put in place in the editor's own cache folder, or removed"},
         {"editor/common/services/update_downloader.cpp:::Ple::UpdateDownloader::download"}},
        {{"editor/common/services/update_downloader.cpp:::Ple::UpdateDownloader::cleanup",
          "a download that did not finish, removed from the editor's own cache folder"},
         {"editor/common/services/update_downloader.cpp:::Ple::UpdateDownloader::download",
          "editor/common/services/update_downloader.cpp:::Ple::UpdateDownloader::onReadyRead",
          "editor/common/services/update_downloader.cpp:::Ple::UpdateDownloader::onFinished"}},
        {{"editor/common/services/update_installer.cpp:::Ple::UpdateInstaller::apply",
          "a probe file of the installation folder, gone with the probe"},
         {"editor/common/services/update_handler.cpp:::Ple::UpdateHandler::showReadyToInstallNotification",
          "editor/common/services/tests/services_test.cpp:::UpdateInstallerTests::"}},
        {{"editor/common/services/update_installer.cpp:::Ple::UpdateInstaller::cleanupAfterUpdate",
          "the backup of the installation an update left"},
         {"editor/common/shell/main_wnd.cpp:::Ple::MainWnd::MainWnd",
          "editor/common/services/tests/services_test.cpp:::UpdateInstallerTests::",
          "editor/common/services/tests/update_flow_app.cpp:::main"}},
        {{"editor/common/export/editor_settings_login_provider.cpp:::Ple::restrictToOwner",
          "the editor's own file of saved logins, its settings' file, made readable by its owner alone"},
         {"editor/common/export/editor_settings_login_provider.cpp:::Ple::EditorSettingsLoginProvider::requestCredentials"}},
        {{"editor/preview/window/render_error.cpp:::Ple::Preview::writeRenderErrorFile",
          "a new error file in the temporary folder, never one that exists"},
         {"editor/preview/window/layout2_sync.cpp:::Ple::Preview::Layout2Wnd::showRenderError",
          "editor/preview/window/tests/window_test.cpp:::RenderErrorTests::"}},
        // The updater replaces the installation it is given and shares no code with the editor.
        {{"updater/file_ops.cpp:::Updater::moveDirectoryContents", "the updater: the installation moved into place"},
         {"updater/main.cpp:::relocateNested", "updater/main.cpp:::main", "updater/tests/updater_test.cpp"}},
        {{"updater/file_ops.cpp:::Updater::deleteDirectoryTree", "the updater: an old installation removed"},
         {"updater/main.cpp:::rollbackAndFail", "updater/main.cpp:::main", "updater/tests/updater_test.cpp"}},
        {{"updater/main.cpp:::rollbackAndFail", "the updater: the backup put back"}, {"updater/main.cpp:::main"}},
        {{"updater/main.cpp:::relocateNested", "the updater: an archive's single top folder moved up"},
         {"updater/main.cpp:::main"}},
        {{"updater/main.cpp:::main", "the updater: the backup taken and the new installation made"}, {}, EntryPoint},
        {{"updater/archive.cpp:::Updater::extractHere", "the updater: the archive unpacked into the new installation"},
         {"updater/archive.cpp:::Updater::extractArchive"}},
        {{"updater/process.cpp:::Updater::launchDetached", "the updater: the started editor's output sent to /dev/null"},
         {"updater/main.cpp:::main", "updater/tests/updater_test.cpp"}},
        // The writers of the tests' fixtures.
        {{"libs/utils/testing/test_files.cpp:::TestFiles::writeBytes", "the test kit: the files the tests write"}, {}, TestKit},
        {{"libs/utils/testing/test_files.cpp:::TestFiles::replaceFile",
          "the test kit: files replaced as the editor replaces them"},
         {},
         TestKit},
        {{"libs/utils/testing/test_files.cpp:::TestFiles::fillUp", "the test kit: a file system filled up"}, {}, TestKit},
        {{"libs/utils/testing/test_files.cpp:::TestFiles::makeFolders", "the test kit: the folders the tests make"}, {}, TestKit},
        {{"libs/utils/testing/test_files.cpp:::TestFiles::makeLink", "the test kit: the links the tests make"}, {}, TestKit},
        {{"libs/utils/testing/test_files.cpp:::TestFiles::makeHardLink", "the test kit: the hard links the tests make"},
         {},
         TestKit},
        {{"libs/utils/testing/test_files.cpp:::TestFiles::copyFile", "the test kit: the files the tests copy"}, {}, TestKit},
        {{"libs/utils/testing/test_files.cpp:::TestFiles::rename", "the test kit: the files the tests rename"}, {}, TestKit},
        {{"libs/utils/testing/test_files.cpp:::TestFiles::remove", "the test kit: the files the tests remove"}, {}, TestKit},
        {{"libs/utils/testing/test_files.cpp:::TestFiles::removeAll", "the test kit: the folders the tests remove"}, {}, TestKit},
        {{"libs/utils/testing/test_files.cpp:::TestFiles::setPermissions", "the test kit: the permissions the tests set"},
         {},
         TestKit},
        {{"libs/utils/testing/test_files.cpp:::TestFiles::resize", "the test kit: the files the tests cut or grow"}, {}, TestKit},
        {{"libs/utils/testing/test_files.cpp:::TestFiles::setWriteTime", "the test kit: the times the tests give files"},
         {},
         TestKit},
        {{"libs/utils/testing/test_files.cpp:::TestFiles::makeFifo", "the test kit: the FIFOs the tests make"}, {}, TestKit},
        {{"libs/utils/testing/test_files.cpp:::TestFiles::takeClaim", "the test kit: the claims other editors hold"}, {}, TestKit},
        {{"libs/utils/testing/test_files.cpp:::TestFiles::TempDir::", "the test kit: a temporary folder and all in it"},
         {},
         TestKit},
        {{"libs/utils/qt_ext/testing/qt_test_files.h:::QtTestFiles::TemporaryDir", "the test kit: a temporary folder"}, {}, TestKit},
        {{"libs/utils/qt_ext/testing/qt_test_files.cpp:::QtTestFiles::TemporaryDir::", "the test kit: a temporary folder"},
         {},
         TestKit},
        {{"libs/utils/qt_ext/testing/qt_test_files.cpp:::QtTestFiles::IniSettings::IniSettings", "the test kit: settings files"},
         {},
         TestKit},
        {{"libs/utils/qt_ext/testing/qt_test_files.cpp:::QtTestFiles::iniSettings", "the test kit: settings files"}, {}, TestKit},
        {{"libs/utils/qt_ext/testing/qt_test_files.cpp:::QtTestFiles::savePicture", "the test kit: pictures and screenshots"},
         {},
         TestKit},
        {{"libs/utils/qt_ext/testing/qt_test_files.cpp:::QtTestFiles::writeFile", "the test kit: the files the tests write"},
         {},
         TestKit},
        {{"libs/utils/qt_ext/testing/qt_test_files.cpp:::QtTestFiles::makeFolders", "the test kit: the folders the tests make"},
         {},
         TestKit},
        {{"libs/utils/qt_ext/testing/qt_test_files.cpp:::QtTestFiles::copyFile", "the test kit: the files the tests copy"},
         {},
         TestKit},
        {{"libs/utils/qt_ext/testing/qt_test_files.cpp:::QtTestFiles::setPermissions",
          "the test kit: the permissions the tests set"},
         {},
         TestKit},
        {{"libs/utils/qt_ext/testing/qt_test_files.cpp:::QtTestFiles::rename", "the test kit: the files the tests rename"},
         {},
         TestKit},
        {{"libs/utils/qt_ext/testing/qt_test_files.cpp:::QtTestFiles::removeAll", "the test kit: what the tests remove"},
         {},
         TestKit},
        {{"libs/serializer/testing/temporary_file.cpp:::SlTest::TemporaryFile::",
          "the serializer's test kit: its tests' files, below the utils' test kit"},
         {},
         TestKit},
        {{"libs/utils/testing/fifo_guard.cpp:::UtilsTesting::FifoGuard::FifoGuard",
          "the test kit: the bytes a reader of the FIFO gets"},
         {},
         TestKit},
        {{"libs/utils/testing/write_in_progress.cpp:::UtilsTesting::WriteInProgress::WriteInProgress",
          "the test kit: the editor's own writer held half-way"},
         {},
         TestKit},
        {{"updater/tests/updater_test.cpp:::writeText", "the updater's tests: their own writer of fixtures"},
         {"updater/tests/updater_test.cpp"}},
        {{"updater/tests/updater_test.cpp:::makeFolders", "the updater's tests: their own writer of fixtures"},
         {"updater/tests/updater_test.cpp"}},
        {{"updater/tests/updater_test.cpp:::makeLink", "the updater's tests: their own writer of fixtures"},
         {"updater/tests/updater_test.cpp"}},
        {{"updater/tests/updater_test.cpp:::copyFile", "the updater's tests: their own writer of fixtures"},
         {"updater/tests/updater_test.cpp"}},
        {{"updater/tests/updater_test.cpp:::removeFile", "the updater's tests: their own writer of fixtures"},
         {"updater/tests/updater_test.cpp"}},
        {{"updater/tests/updater_test.cpp:::setPermissions", "the updater's tests: their own writer of fixtures"},
         {"updater/tests/updater_test.cpp"}},
        {{"updater/tests/updater_test.cpp:::makeTemporaryFolder", "the updater's tests: their own writer of fixtures"},
         {"updater/tests/updater_test.cpp"}},
        {{"updater/tests/updater_test.cpp:::removeTree", "the updater's tests: their own writer of fixtures"},
         {"updater/tests/updater_test.cpp"}},
        {{"updater/tests/updater_test.cpp:::makeFifo", "the updater's tests: their own writer of fixtures"},
         {"updater/tests/updater_test.cpp"}},
        {{"updater/tests/updater_test.cpp:::giveTree", "the updater's tests: their own writer of fixtures"},
         {"updater/tests/updater_test.cpp"}},
        {{"updater/tests/updater_test.cpp:::writeArchive", "the updater's tests: the archives they hand the updater"},
         {"updater/tests/updater_test.cpp"}},
        // Tests whose subject is a writer, and programs that write what they are run for.
        {{"libs/utils/tests/io/io_test.cpp:::FileIoTests::", "the tests of the copy writer call it"}, {}, TestBody},
        {{"libs/utils/tests/io/io_test.cpp:::CrcFileTests::", "the tests of the CRC-framed writer call it"}, {}, TestBody},
        {{"libs/utils/tests/io/io_test.cpp:::FileClaimTests::", "the tests of the claims take them"}, {}, TestBody},
        {{"libs/utils/testing/write_fence/tests/write_fence_test.cpp:::SpellingTests::",
          "the write fence's tests: each spelling of a change, made to be refused outside and let through inside"},
         {"libs/utils/testing/write_fence/tests/write_fence_test.cpp"}},
        {{"libs/utils/testing/write_fence/tests/write_fence_test.cpp:::LetThroughTests::",
          "the write fence's tests: what changes no file of a folder, let through"},
         {},
         TestBody},
        {{"libs/utils/testing/write_fence/tests/write_fence_test.cpp:::ReachTests::",
          "the write fence's tests: io_uring, made to be refused"},
         {},
         TestBody},
        {{"libs/utils/testing/write_fence/tests/write_fence_test.cpp:::ProgramTests::",
          "the write fence's tests: the probes of a test program behind the fence, writing outside it"},
         {},
         TestBody},
        {{"editor/main/tests/write_fence_test.cpp:::ProgramFenceTests::",
          "the program tests' fence: Qt's writers, made to be refused outside and let through inside"},
         {"editor/main/tests/write_fence_test.cpp"}},
        {{"libs/particle_layout_model/fuzz/files_fuzz.cpp:::workDir", "the fuzz target's own work folder"},
         {"libs/particle_layout_model/fuzz/files_fuzz.cpp:::LLVMFuzzerTestOneInput"}},
        {{"libs/particle_layout_model/fuzz/files_fuzz.cpp:::LLVMFuzzerTestOneInput",
          "the fuzz target hands each input to the loader as a file of its own work folder"},
         {},
         EntryPoint},
        {{"editor/preview/media/benchmarks/media_bench.cpp:::resetPeakResident",
          "the process's own peak memory counter (/proc/self/clear_refs), no file"},
         {"editor/preview/media/benchmarks/media_bench.cpp"}},
        {{"editor/main/tests/screen_grab.cpp:::main", "the program that writes the screenshot it is asked for"}, {}, EntryPoint},
        {{"editor/main/tests/style_icons_maker.cpp:::main", "the program that draws the style sheet's marks (run by hand)"},
         {},
         EntryPoint},
        {{"editor/main/tests/style_icons_maker.cpp:::write", "the program that draws the style sheet's marks (run by hand)"},
         {"editor/main/tests/style_icons_maker.cpp:::main"}},
        {{"editor/main/tests/samples_maker.cpp:::makeSamples", "the program that makes the samples project (run by hand)"},
         {"editor/main/tests/samples_maker.cpp:::main"}},
        {{"editor/main/tests/samples_maker.cpp:::save", "the program that makes the samples project (run by hand)"},
         {"editor/main/tests/samples_maker.cpp:::makeSamples"}},
    };
    return table;
}

const std::vector<Allowed>& allowedPlaces()
{
    static const std::vector<Allowed> places = [] {
        std::vector<Allowed> list;
        for (const Allowance& allowance : allowances()) {
            list.push_back(allowance.allowed);
        }
        return list;
    }();
    return places;
}

namespace {

// Adds what a header declares to what its source declares: a name of the C library is the
// library's only when neither declares a function of it.
void merge(Context& into, const Context& part)
{
    for (Names Context::*names : {&Context::fsPrefixes, &Context::fsUnqualified, &Context::iostreamsPrefixes,
                                  &Context::files, &Context::folders, &Context::pictures, &Context::devices,
                                  &Context::modes, &Context::readModes, &Context::errors, &Context::texts,
                                  &Context::formats, &Context::paths, &Context::streams, &Context::fileModels,
                                  &Context::fileClasses, &Context::fileHelpers, &Context::ownWriters}) {
        for (const std::string& name : part.*names) {
            if (!contains(into.*names, name)) {
                (into.*names).push_back(name);
            }
        }
    }
    std::erase_if(into.cWriters, [&part](const std::string& name) { return !contains(part.cWriters, name); });
}

bool mayWrite(const Source& source)
{
    return std::any_of(Words.begin(), Words.end(),
                       [&source](std::string_view word) { return source.text.find(word) != std::string::npos; });
}

std::vector<Finding> writesIn(const Source& source, const std::shared_ptr<const Context>& context)
{
    std::vector<Pattern> patterns;
    for (const Rule& rule : rules()) {
        if (!mentions(source.code, rule.needs)) {
            continue;
        }
        Pattern pattern{rule.regex, rule.what};
        pattern.anchors = rule.needs;
        if (rule.matched) {
            pattern.matched = [context, test = rule.matched](const std::string& code, size_t at, const std::smatch& match) {
                return test(*context, code, at, match);
            };
        }
        if (rule.arguments) {
            pattern.arguments = [context, test = rule.arguments](const Arguments& arguments) {
                return test(*context, arguments);
            };
        }
        patterns.push_back(std::move(pattern));
    }
    return SourceScan::findIn(source, patterns);
}

} // namespace

namespace {

std::string lastPart(const std::string& qualified)
{
    const size_t scope = qualified.rfind("::");
    return scope == std::string::npos ? qualified : qualified.substr(scope + 2);
}

// The innermost function or class of the spans around the offset; null at namespace level.
const SourceScan::FunctionSpan* spanAround(const std::vector<SourceScan::FunctionSpan>& spans, size_t at)
{
    const SourceScan::FunctionSpan* inner = nullptr;
    for (const SourceScan::FunctionSpan& span : spans) {
        if (span.begin <= at && at <= span.end && (!inner || span.begin >= inner->begin)) {
            inner = &span;
        }
    }
    return inner;
}

// Whether the caller place ("file:::Name" or "file") holds the function of the file.
bool holds(std::string_view caller, const std::string& file, const std::string& function)
{
    const Allowed place{caller, {}};
    return place.file() == file && (place.name().empty() || SourceScan::namesFunction(function, place.name()));
}

} // namespace

std::vector<Finding> callsFromUnnamedCallers(const std::vector<Source>& sources)
{
    std::map<std::string, const Source*> byFile;
    std::map<fs::path, const Source*> tree;
    for (const Source& source : sources) {
        byFile.emplace(source.file.generic_string(), &source);
        tree.emplace(source.file, &source);
    }
    std::map<const Source*, std::vector<SourceScan::FunctionSpan>> spanCache;
    const auto spansOf = [&spanCache](const Source* source) -> const std::vector<SourceScan::FunctionSpan>& {
        auto found = spanCache.find(source);
        return found != spanCache.end() ? found->second
                                        : spanCache.emplace(source, SourceScan::functionsIn(source->code)).first->second;
    };
    // The sources that include each header, read when first needed.
    std::map<fs::path, std::vector<const Source*>> includers;
    std::vector<Finding> findings;
    for (const Allowance& allowance : allowances()) {
        if (allowance.callers.empty()) {
            continue;
        }
        const std::string file(allowance.allowed.file());
        const auto own = byFile.find(file);
        if (own == byFile.end()) {
            continue; // a place that went is told as one that allows nothing
        }
        for (std::string_view caller : allowance.callers) {
            const Allowed place{caller, {}};
            const auto callerFile = byFile.find(std::string(place.file()));
            const bool named = callerFile != byFile.end()
                               && (place.name().empty()
                                   || std::any_of(spansOf(callerFile->second).begin(), spansOf(callerFile->second).end(),
                                                  [&place](const SourceScan::FunctionSpan& span) {
                                                      return SourceScan::namesFunction(span.name, place.name());
                                                  }));
            if (!named) {
                findings.push_back({file, 0, "a caller an allowance names that is no function of its file (" + std::string(caller) + ")",
                                    std::string(allowance.allowed.place)});
            }
        }
        // What the allowance allows: its function, its class, or what lies in its scope.
        std::vector<std::string> targets;
        for (const SourceScan::FunctionSpan& span : spansOf(own->second)) {
            if (span.kind != SourceScan::FunctionSpan::Declaration && SourceScan::namesFunction(span.name, allowance.allowed.name())
                && std::find(targets.begin(), targets.end(), span.name) == targets.end()) {
                targets.push_back(span.name);
            }
        }
        // Where it can be called from: its file, and the sources that include the header of it.
        fs::path header = fs::path(file);
        header.replace_extension(".h");
        if (includers.empty()) {
            for (const Source& source : sources) {
                for (const Source* included : SourceScan::includedSources(source, tree)) {
                    includers[included->file].push_back(&source);
                }
            }
        }
        std::vector<const Source*> reaching = {own->second};
        for (const Source* source : includers[header]) {
            if (source != own->second) {
                reaching.push_back(source);
            }
        }
        for (const std::string& target : targets) {
            const std::string name = lastPart(target);
            for (const Source* source : reaching) {
                const std::string& code = source->code;
                const std::string sourceFile = source->file.generic_string();
                for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + name.size())) {
                    if ((at > 0 && SourceScan::isIdentifierChar(code[at - 1]))
                        || (at + name.size() < code.size() && SourceScan::isIdentifierChar(code[at + name.size()]))) {
                        continue;
                    }
                    const SourceScan::FunctionSpan* around = spanAround(spansOf(source), at);
                    if (around) {
                        const bool itself = std::find(targets.begin(), targets.end(), around->name) != targets.end();
                        const bool declaring = around->kind == SourceScan::FunctionSpan::Declaration
                                               || (at < around->open && lastPart(around->name) == name);
                        if (itself || declaring) {
                            continue;
                        }
                    }
                    const std::string caller = around ? around->name : std::string();
                    if (std::any_of(allowance.callers.begin(), allowance.callers.end(),
                                    [&](std::string_view named) { return holds(named, sourceFile, caller); })) {
                        continue;
                    }
                    const int line = SourceScan::lineAt(code, at);
                    findings.push_back({source->file, line,
                                        "a use of " + target + " from " + (caller.empty() ? "outside any function" : caller)
                                            + ", a caller its allowance does not name",
                                        SourceScan::lineText(source->text, line)});
                }
            }
        }
    }
    return findings;
}

std::vector<Finding> checkSource(const Source& source, const std::vector<const Source*>& headers)
{
    if (!mayWrite(source)) {
        return {};
    }
    auto context = std::make_shared<Context>(contextOf(source.code));
    for (const Source* header : headers) {
        merge(*context, contextOf(header->code));
    }
    complete(*context, source.code);
    return writesIn(source, context);
}

std::vector<Finding> checkText(const fs::path& file, std::string_view text)
{
    return checkSource(SourceScan::sourceOf(file, std::string(text)));
}

std::vector<Finding> checkSources(const std::vector<Source>& sources)
{
    std::map<fs::path, const Source*> tree;
    for (const Source& source : sources) {
        tree.emplace(source.file, &source);
    }
    // A header's declarations are read once, however many sources include it.
    std::map<const Source*, Context> contexts;
    const auto contextOfSource = [&contexts](const Source* source) -> const Context& {
        auto found = contexts.find(source);
        return found != contexts.end() ? found->second : contexts.emplace(source, contextOf(source->code)).first->second;
    };
    std::vector<Finding> findings;
    for (const Source& source : sources) {
        if (!mayWrite(source)) {
            continue;
        }
        auto context = std::make_shared<Context>(contextOfSource(&source));
        for (const Source* header : SourceScan::includedSources(source, tree)) {
            merge(*context, contextOfSource(header));
        }
        complete(*context, source.code);
        for (Finding& finding : writesIn(source, context)) {
            findings.push_back(std::move(finding));
        }
    }
    return findings;
}

const SourceScan::Check& check()
{
    static const SourceScan::Check writes{true, allowedPlaces(), [](const std::vector<Source>& sources) {
                                              std::vector<Finding> findings = checkSources(sources);
                                              for (Finding& finding : callsFromUnnamedCallers(sources)) {
                                                  findings.push_back(std::move(finding));
                                              }
                                              return findings;
                                          }};
    return writes;
}

} // namespace DirectWrites

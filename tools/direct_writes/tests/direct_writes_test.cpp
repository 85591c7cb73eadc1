// The write check, from the constructs it finds in a line up to its run over a tree.
//
// Sections and their suites:
//   1. Constructs in a line         DirectWrites
//   2. Spellings in a source        WriteSpellings
//   3. A source with its headers    WriteHeaders
//   4. The tree and its allowances  DirectWritesTree

#include "direct_writes/direct_writes.h"
#include "source_scan/testing/scratch_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The one write a source holds, named as found and on its line, or none when found is null: the
// finding, null when there is none or the findings differ.
const DirectWrites::Finding* expectWrite(const std::vector<DirectWrites::Finding>& findings, const char* found, int line)
{
    // A null name turns the whole expectation round: the source must give no findings, and the
    // line argument is then not looked at.
    if (!found) {
        // GoogleTest evaluates the streamed message when the expectation fails, so front() is not
        // called on the empty list of a passing case. On a failure it shows the first unexpected
        // finding.
        EXPECT_TRUE(findings.empty()) << DirectWrites::format(findings.front());
        // Null tells the caller that there is no finding to look at further; for a case that
        // writes nothing this is the normal end, not an error.
        return nullptr;
    }
    // An ASSERT macro returns without a value and cannot stand in a function that returns a
    // pointer. So the count is expected here and tested again below to leave by hand.
    EXPECT_EQ(findings.size(), 1u);
    // Guards the indexing that follows: with no findings findings[0] would be out of range, and
    // with two there would be no telling which one the case meant.
    if (findings.size() != 1) {
        return nullptr;
    }
    // The name is compared by its text and in full, so a case has to give the whole label, such as
    // "fs::remove (found by argument-dependent lookup)", and not just the writer's name.
    EXPECT_EQ(findings[0].what, found);
    // Neither expectation stops the function, so a finding with a wrong name and a wrong line
    // reports both in one run.
    EXPECT_EQ(findings[0].line, line);
    // The pointer leads into the caller's vector and is good for as long as that vector lives. A
    // single finding is returned even when its name or line has just failed, so a caller may go on
    // to compare its text too.
    return &findings[0];
}

// ---- Constructs in a line ----
// Writes, creations, renames, copies and removals of files and folders, changes of their times and
// permissions, each on a line of its own in a function, and what writes nothing or only memory.

namespace LineTests {

// One line of code and what the check makes of it. The test puts the line in a function of its
// own, so a case cannot declare anything outside that function; a write that hangs on an include,
// an alias or a class belongs in Spellings below.
struct Case {
    // Given without its indent or line break, since the test adds both, and it is also the text
    // expected at the end of the formatted finding. It need not be complete code: some cases end
    // in an open brace.
    const char* code;
    // The comparison is exact, so rewording a label in the check means rewording it here. The
    // labels put the namespaces in one form: boost::filesystem::remove_all, for instance, is
    // expected as fs::remove_all.
    const char* found; // the construct named, or null when nothing is found
};

// A line gives one finding at most: the table of writers with &QFile::copy and &QFile::remove on
// it is expected as the first of the two. Many findings have a near twin that writes nothing, and
// the pair marks the border: OpenMode(2) is found and OpenMode(1) is not, open with 0101 is found
// and with 0 is not. A mode, flags or system call number that the line does not settle, such as
// modeFor(kind) or number, counts as a write. A new construct is best added with both sides.
const Case Cases[] = {
    {"fs::remove(file, error);", "fs::remove"},
    {"boost::filesystem::remove_all(path, error);", "fs::remove_all"},
    {"std::filesystem::rename(from, to);", "fs::rename"},
    {"bfs::create_directories(configDir, ec);", "fs::create_directories"},
    {"fs::create_directory(created, error);", "fs::create_directory"},
    {"fs::copy_file(a, b, fs::copy_options::overwrite_existing);", "fs::copy_file"},
    {"fs::create_symlink(target, link);", "fs::create_symlink"},
    {"fs::resize_file(path, 0);", "fs::resize_file"},
    {"std::rename(from.c_str(), to.c_str());", "rename"},
    {"::unlink(name.data());", "unlink"},
    {"if (mkdir(path.c_str(), 0700) != 0) {", "mkdir"},
    {"std::remove(path.c_str());", "remove"},
    {"const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);", "open for writing"},
    {"FILE* f = fopen(name, \"wb\");", "fopen"},
    {"gzFile out = gzopen(name, \"wb\");", "gzopen"},
    {"std::ofstream out(path, std::ios::binary);", "std::ofstream"},
    {"std::fstream both(path);", "std::fstream"},
    {"QFile::remove(part);", "QFile::remove"},
    {"if (!QFile::rename(part, targetPath_)) {", "QFile::rename"},
    {"QFile::copy(a, b);", "QFile::copy"},
    {"QFile(path).copy(target);", "QFile::copy"},
    {"QDir().mkpath(path);", "QDir::mkpath"},
    {"QDir(path).removeRecursively();", "QDir::removeRecursively"},
    {"QDir(folder).remove(name);", "QDir::remove"},
    {"dir.mkdir(name);", "QDir::mkdir"},
    {"file.remove();", "QFile::remove"},
    {"if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {", "QIODevice::open for writing"},
    {"QSaveFile file(path);", "QSaveFile"},
    {"QTemporaryFile temporary;", "QTemporaryFile"},
    {"image.save(QString::fromStdString(file.string()), \"PNG\");", "QImage::save(path)"},
    {"picture.save(target, \"PNG\");", "QImage::save(path)"},
    {"picture.save(target, \"JPG\", 90);", "QImage::save(path)"},
    {"widget->grab().save(target);", "QImage::save(path)"},
    {"settings_ = new QSettings(fileName, QSettings::IniFormat);", "a QSettings file"},
    {"auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(name);", "a log file (basic_file_sink_mt)"},
    {"boost::iostreams::file_sink sink(path);", "boost::iostreams::file_sink"},
    {"boost::iostreams::mapped_file out(params);", "boost::iostreams::mapped_file"},
    {"utils::writeFileAtomically(path_, data, size, &error);", "utils::writeFileAtomically"},
    {"copied = utils::copyRegularFile(path, target, false, &reason);", "utils::copyRegularFile"},
    // The C library's names wherever their header comes from.
    {"out.put(rename(word, hashedLine));", "rename"},
    {"remove(path.c_str());", "remove"},
    {"symlink(target, link);", "symlink"},
    {"renameat(AT_FDCWD, from, AT_FDCWD, to);", "renameat"},
    // Writers taken by address: kept in a table or a variable, or handed on.
    {"std::invoke(fs::remove_all, folder);", "fs::remove_all (taken by address)"},
    {"auto op = std::remove;", "remove (taken by address)"},
    {"const Writer writers[] = {{\"copy\", &QFile::copy}, {\"drop\", &QFile::remove}};", "QFile::copy (taken by address)"},
    {"std::function<bool(const QString&)> drop = QFile::remove;", "QFile::remove (taken by address)"},
    {"make(&QDir::mkpath);", "QDir::mkpath (taken by address)"},
    {"const auto unlinkIt = &::unlink;", "unlink (taken by address)"},
    {"writer_ = &utils::writeFileAtomically;", "utils::writeFileAtomically (taken by address)"},
    // The folders Qt hands out, used without a variable.
    {"QDir::current().remove(name);", "QDir::remove"},
    {"QDir::home().rename(from, to);", "QDir::rename"},
    {"QFileInfo(path).dir().mkpath(name);", "QDir::mkpath"},
    {"QFileInfo(path).absoluteDir().remove(name);", "QDir::remove"},
    {"info.dir().rename(from, to);", "QDir::rename"},
    // Modes made by a number or a flags type.
    {"file.open(QIODevice::OpenMode(2));", "QIODevice::open for writing"},
    {"file.open(QFlags<QIODevice::OpenModeFlag>(modeFor(kind)));", "QIODevice::open for writing"},
    // Times, permissions and special files.
    {"fs::last_write_time(path, stamp);", "fs::last_write_time set"},
    {"bfs::last_write_time(path, stamp, error);", "fs::last_write_time set"},
    {"file.setFileTime(stamp, QFileDevice::FileModificationTime);", "QFileDevice::setFileTime"},
    {"::chmod(path.c_str(), 0600);", "chmod"},
    {"fchmod(fd, 0644);", "fchmod"},
    {"utime(name, &times);", "utime"},
    {"utimensat(AT_FDCWD, name, times, 0);", "utimensat"},
    {"if (mkfifo(name, 0600) != 0) {", "mkfifo"},
    // Documents and settings in files, and a claim's lock file.
    {"QTextDocumentWriter writer(path, \"odf\");", "QTextDocumentWriter"},
    {"QTextDocumentWriter writer;", "QTextDocumentWriter"},
    {"auto writer = std::make_unique<QImageWriter>(path);", "QImageWriter"},
    {"QSettings settings(path, format);", "a QSettings file"},
    {"auto* settings = new QSettings(path, QSettings::Format(2));", "a QSettings file"},
    {"const utils::FileClaim::Taking taken = utils::FileClaim::take(lock);", "utils::FileClaim::take"},
    // Streams of wide characters, and a stream named without its namespace.
    {"std::wofstream out(path);", "std::wofstream"},
    {"std::basic_ofstream<wchar_t> out(path);", "std::ofstream"},
    {"ofstream out(path);", "std::ofstream"},
    // The system's writers of large files, of temporary files with flags, of extended attributes.
    {"truncate64(name, 0);", "truncate64"},
    {"const int fd = mkostemp(name, O_CLOEXEC);", "mkostemp"},
    {"setxattr(name, \"user.x\", value, size, 0);", "setxattr"},
    {"fremovexattr(fd, \"user.x\");", "fremovexattr"},
    // A raw system call that changes the file system, or whose number the check cannot name.
    {"::syscall(SYS_unlink, name);", "syscall"},
    {"syscall(__NR_renameat2, AT_FDCWD, a, AT_FDCWD, b, 0);", "syscall"},
    {"syscall(SYS_openat, AT_FDCWD, name, O_WRONLY | O_CREAT, 0644);", "syscall"},
    {"syscall(number, name);", "syscall"},
    // An open's flags from a helper or as a number.
    {"const int fd = ::open(name, flagsFor(kind));", "open for writing"},
    {"const int fd = ::open(name, 0101, 0644);", "open for writing"},
    {"const int fd = openat(dir, name, 1);", "openat for writing"},
    // Settings of a file with a parent; spdlog's loggers to files; Boost's writers of files;
    // libarchive's writers to the disk; a local socket's file removed.
    {"settings_ = new QSettings(path, format, this);", "a QSettings file"},
    {"auto logger = spdlog::basic_logger_mt(\"log\", path);", "a log file (basic_logger_mt)"},
    {"spdlog::rotating_logger_st(\"log\", path, size, count);", "a log file (rotating_logger_st)"},
    {"boost::property_tree::write_json(path, tree);", "boost::property_tree::write_json to a file"},
    {"pt::write_xml(fileName.toStdString(), tree);", "boost::property_tree::write_xml to a file"},
    {"boost::filesystem::save_string_file(path, text);", "boost::filesystem::save_string_file"},
    {"archive* disk = archive_write_disk_new();", "libarchive's archive_write_disk_new"},
    {"archive_write_open_filename(writer, name);", "libarchive's archive_write_open_filename"},
    {"QLocalServer::removeServer(name);", "QLocalServer::removeServer"},
    {"server_->removeServer(name);", "QLocalServer::removeServer"},
    // The file system libraries' writers found by argument-dependent lookup.
    {"create_directories(folder);", "fs::create_directories (found by argument-dependent lookup)"},
    {"resize_file(file, 0);", "fs::resize_file (found by argument-dependent lookup)"},
    {"remove(file, error);", "fs::remove (found by argument-dependent lookup)"},
    {"rename(from, to, error);", "fs::rename (found by argument-dependent lookup)"},
    {"copy(from, to);", "fs::copy (found by argument-dependent lookup)"},
    // Writes nothing to the disk, or only through the gate.
    {"gate.writeFile(file, data, size);", nullptr},
    {"model_->gate().removeFile(copy);", nullptr},
    {"gate_->rename(oldPath, newPath);", nullptr},
    {"items.erase(std::remove(items.begin(), items.end(), item), items.end());", nullptr},
    {"item->rename(name);", nullptr},
    {"settings.remove(key);", nullptr},
    {"fpsProp_.save(\"fps\", body);", nullptr},
    {"resource->save(*saver);", nullptr},
    {"picture.save(&buffer, \"PNG\");", nullptr},
    {"const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);", nullptr},
    {"if (!file.open(QIODevice::ReadOnly)) {", nullptr},
    {"QDataStream stream(&payload, QIODevice::WriteOnly);", nullptr},
    {"std::ifstream in(path);", nullptr},
    {"boost::iostreams::mapped_file_source in(path);", nullptr},
    {"bool writeFileAtomically(const boost::filesystem::path& path, const void* data, size_t size);", nullptr},
    {"std::remove_if(items.begin(), items.end(), gone);", nullptr},
    {"using std::filesystem::remove_all;", nullptr},
    {"connect(action, &QAction::triggered, this, &Tree::remove);", nullptr},
    {"fs::copy_options options = fs::copy_options::skip_existing;", nullptr},
    {"QDir::current().exists(name);", nullptr},
    {"const QString folder = QFileInfo(path).dir().path();", nullptr},
    {"file.open(QIODevice::OpenMode(1));", nullptr},
    {"file.open(QFlags<QIODevice::OpenModeFlag>(QIODevice::ReadOnly | QIODevice::Text));", nullptr},
    {"in.open(path, std::ios::in | std::ios::binary);", nullptr},
    {"const auto stamp = fs::last_write_time(path);", nullptr},
    {"const QDateTime stamp = file.fileTime(QFileDevice::FileModificationTime);", nullptr},
    {"if (::stat(path.c_str(), &info) != 0 || ::access(path.c_str(), W_OK) != 0) {", nullptr},
    {"QTextDocumentWriter writer(&buffer, \"odf\");", nullptr},
    {"QImageWriter writer(&buffer, \"png\");", nullptr},
    {"QSettings settings(QStringLiteral(\"Corvane\"), QStringLiteral(\"Editor\"));", nullptr},
    {"QSettings settings;", nullptr},
    {"if (utils::FileClaim::holder(lock)) {", nullptr},
    {"std::vector<uint8_t> copy(stream.begin(), stream.end());", nullptr},
    {"copy(items.begin(), items.end(), out);", nullptr},
    {"::open(name, 0);", nullptr},
    {"::syscall(SYS_pidfd_open, pid, 0);", nullptr},
    {"syscall(SYS_openat, AT_FDCWD, name, O_RDONLY | O_CLOEXEC);", nullptr},
    {"boost::property_tree::write_json(std::cout, tree);", nullptr},
    {"QSettings settings(QStringLiteral(\"Corvane\"), QStringLiteral(\"Editor\"), this);", nullptr},
    {"#include <QSaveFile>", nullptr},
    {"class QSaveFile;", nullptr},
    {"// fs::remove(file) would follow no gate", nullptr},
    {"const char* hint = \"fs::remove(file);\";", nullptr},
};

// Runs the whole table through checkText, so a line is judged without headers and before
// allowances are applied, and then checks how the finding is printed.
TEST(DirectWrites, FindsEachWriteAndNothingElse)
{
    // The cases share one test and their expectations do not stop it, so one run lists all the
    // lines that are judged wrongly.
    for (const Case& c : Cases) {
        // Failures are reported from inside expectWrite, on the same lines for all the cases; the
        // trace adds the code of the case that failed. It ends with the loop's body, so it does
        // not carry over to the next case.
        SCOPED_TRACE(c.code);
        const std::string text = std::string("void f()\n{\n    ") + c.code + "\n}\n";
        // The findings are kept in a variable because expectWrite returns a pointer into them,
        // which is read below. The path given here comes back at the head of the formatted
        // finding.
        const std::vector<DirectWrites::Finding> findings = DirectWrites::checkText("editor/x/a.cpp", text);
        // Cases that expect nothing give null and skip the text check, which also keeps a null
        // c.found out of the string built below.
        if (const DirectWrites::Finding* finding = expectWrite(findings, c.found, 3)) {
            // For the first case this is "editor/x/a.cpp:3: fs::remove: fs::remove(file, error);".
            // The four spaces put in front of the code are not in the expected text, so the
            // finding has to carry its line trimmed.
            EXPECT_EQ(DirectWrites::format(*finding), std::string("editor/x/a.cpp:3: ") + c.found + ": " + c.code)
                << "the file, the line of the write and its text";
        }
    }
}

// The line a finding carries is that of the writer's name, neither that of the statement's start
// nor that of its last argument.
TEST(DirectWrites, AWriteOverSeveralLinesIsFoundAtItsFirst)
{
    const auto findings = DirectWrites::checkText("a.cpp", "int x;\nconst bool made =\n    fs::create_directories(\n"
                                                           "        folder, error);\n");
    // This has to be an ASSERT: it leaves the test when the count is wrong, before findings[0] is
    // read from a list that may be empty.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].line, 3);
}

} // namespace LineTests

// ---- Spellings in a source ----
// A write as a source may spell it: through the names it gives the libraries, on its variables of
// files, folders and pictures, with a mode held in a variable, given by a helper or a template's
// argument, without a namespace wherever its header comes from, in a macro, in a class written on
// one line; and the like spellings that write nothing.

namespace SpellingTests {

// A whole source with its own includes, aliases, declarations and classes, for writes that one
// line inside a function cannot show. The expected line differs from case to case and so is part
// of the case.
struct Spelling {
    // Used as the trace of a failure, because the text runs over several lines and would be hard
    // to tell apart in a report.
    const char* name;
    // Passed to the check unchanged, so lines count from 1 at the first character, blank lines and
    // includes among them.
    const char* text;  // a whole source
    // Not compared when found is null, so the 0 of those cases is a mark for the reader and not a
    // value the check returns.
    int line;          // where the write is; 0 when there is none
    // The same labels as in the table of lines; a writer reached through an alias is expected
    // under the library's name, so xfs::remove is "fs::remove".
    const char* found; // the construct named, or null when nothing is found
};

const Spelling Spellings[] = {
    {"copy on a file variable", "void f()\n{\n    QFile file(path);\n    file.copy(target);\n}\n", 4, "QFile::copy"},
    {"rename on a file pointer", "void f()\n{\n    auto* file = new QFile(path, this);\n    file->rename(target);\n}\n", 4,
     "QFile::rename"},
    {"link on a member file", "class A {\n    void f() { log_->link(name); }\n    std::unique_ptr<QFile> log_;\n};\n", 2,
     "QFile::link"},
    {"rename on a folder variable", "void f()\n{\n    QDir dir(folder);\n    dir.rename(from, to);\n}\n", 4,
     "QDir::rename"},
    {"remove on a folder variable", "void f(const QDir& dir)\n{\n    dir.remove(name);\n}\n", 3, "QDir::remove"},
    {"a mode held in a variable",
     "void f()\n{\n    const auto mode = QIODevice::WriteOnly | QIODevice::Truncate;\n    file.open(mode);\n}\n", 4,
     "QIODevice::open for writing"},
    {"a mode the caller gives", "bool f(QFile& file, QIODevice::OpenMode mode)\n{\n    return file.open(mode);\n}\n", 3,
     "QIODevice::open for writing"},
    {"flags held in a variable", "void f()\n{\n    int flags = O_WRONLY | O_CREAT;\n    ::open(name, flags, 0600);\n}\n",
     4, "open for writing"},
    {"flags added to", "void f()\n{\n    int flags = O_RDONLY;\n    flags |= O_CREAT;\n    ::open(name, flags);\n}\n", 5,
     "open for writing"},
    {"a picture saved to a variable path",
     "void f()\n{\n    QImage image(size, QImage::Format_ARGB32);\n    image.save(target);\n}\n", 4,
     "QImage::save(path)"},
    {"a picture saved with a quality", "void f()\n{\n    QPixmap shot(size);\n    shot.save(target, nullptr, 90);\n}\n", 4,
     "QImage::save(path)"},
    {"a grabbed picture saved", "void f()\n{\n    const QPixmap shot = widget->grab();\n    shot.save(where);\n}\n", 4,
     "QImage::save(path)"},
    {"a namespace alias", "namespace xfs = std::filesystem;\n\nvoid f()\n{\n    xfs::remove(file);\n}\n", 5,
     "fs::remove"},
    {"an alias of Boost's", "namespace disk = boost::filesystem;\n\nvoid f()\n{\n    disk::rename(a, b);\n}\n", 5,
     "fs::rename"},
    {"the namespace used", "using namespace std::filesystem;\n\nvoid f()\n{\n    create_directories(folder);\n}\n", 5,
     "fs::create_directories"},
    {"a name used", "using std::filesystem::remove_all;\n\nvoid f()\n{\n    remove_all(folder);\n}\n", 5,
     "fs::remove_all"},
    {"the C library's rename", "#include <cstdio>\n\nvoid f()\n{\n    rename(from.c_str(), to.c_str());\n}\n", 5,
     "rename"},
    {"the C library's remove", "#include <stdio.h>\n\nvoid f()\n{\n    remove(path);\n}\n", 5, "remove"},
    {"the C library's link", "#include <unistd.h>\n\nvoid f()\n{\n    link(from, to);\n}\n", 5, "link"},
    {"gzopen without a namespace", "#include <zlib.h>\n\nvoid f()\n{\n    gzFile out = gzopen(path, \"wb\");\n}\n", 5,
     "gzopen"},
    {"an alias of Boost's streams",
     "namespace io = boost::iostreams;\n\nvoid f()\n{\n    io::stream<io::file_descriptor_sink> out(fd, "
     "io::never_close_handle);\n}\n",
     5, "boost::iostreams::file_descriptor_sink"},
    {"a file of Boost's streams", "namespace io = boost::iostreams;\n\nvoid f()\n{\n    io::file_descriptor out(path);\n}\n",
     5, "boost::iostreams::file_descriptor"},
    {"settings made where a function returns them",
     "std::unique_ptr<QSettings> f(const QString& file)\n{\n    return std::make_unique<QSettings>(file, "
     "QSettings::IniFormat);\n}\n",
     3, "a QSettings file"},
    {"a macro", "#define DROP(path) QFile::remove(path)\n", 1, "QFile::remove"},
    {"a macro over lines", "#define DROP_ALL(folder) \\\n    fs::remove_all(folder)\n", 2, "fs::remove_all"},
    {"the C library's rename, its header through another", "#include <QFile>\n\nvoid f()\n{\n    rename(from, to);\n}\n",
     5, "rename"},
    {"a helper's mode on a file", "void f()\n{\n    QFile file(path);\n    file.open(modeFor(kind));\n}\n", 4,
     "QIODevice::open for writing"},
    {"a template parameter's mode",
     "template <QIODevice::OpenMode Mode>\nbool openAs(QFile& file)\n{\n    return file.open(Mode);\n}\n", 4,
     "QIODevice::open for writing"},
    {"a mode of a flags type held in a variable",
     "void f()\n{\n    QFlags<QIODevice::OpenModeFlag> flags(modeFor(kind));\n    device->open(flags);\n}\n", 4,
     "QIODevice::open for writing"},
    {"a folder Qt hands out, held in a variable", "void f()\n{\n    auto home = QDir::home();\n    home.remove(name);\n}\n",
     4, "QDir::remove"},
    {"a class on one line", "class Cleaner { void run() { fs::remove(path); } };\n", 1, "fs::remove"},
    {"a struct on one line after its template", "template <typename T>\nstruct Drop { void operator()(T p) { fs::remove(p); } };\n",
     2, "fs::remove"},
    {"a settings format held in a variable",
     "void f(const QString& path, QSettings::Format format)\n{\n    QSettings settings(path, format);\n}\n", 3,
     "a QSettings file"},
    {"a writer taken through a using-declaration",
     "using std::filesystem::remove_all;\n\nconst auto drop = &remove_all;\n", 3, "fs::remove_all (taken by address)"},
    {"a QFile subclass", "class LogFile : public QFile {\n};\n\nvoid f()\n{\n    LogFile log(path);\n    log.rename(target);\n}\n",
     7, "QFile::rename"},
    {"a class derived from a QFile subclass",
     "class A : public QFileDevice {\n};\nclass B final : public QObject, public A {\n};\n\nvoid f(B& b)\n{\n    b.copy(target);\n}\n",
     8, "QFile::copy"},
    {"a QFile& from a helper", "QFile& logFile();\n\nvoid f()\n{\n    logFile().rename(target);\n}\n", 5, "QFile::rename"},
    {"a QFile& from a helper, kept", "QFile& logFile();\n\nvoid f()\n{\n    auto& log = logFile();\n    log.link(target);\n}\n",
     6, "QFile::link"},
    {"a model of the file system", "void f()\n{\n    QFileSystemModel model;\n    model.remove(index);\n}\n", 4,
     "QFileSystemModel::remove"},
    {"a model of the file system cast from a view's",
     "void f(QTreeView* view)\n{\n    auto* model = qobject_cast<QFileSystemModel*>(view->model());\n    model->rmdir(index);\n}\n",
     4, "QFileSystemModel::rmdir"},
    {"a model of the file system made editable",
     "void f()\n{\n    auto* model = new QFileSystemModel(this);\n    model->setReadOnly(false);\n}\n", 4,
     "QFileSystemModel::setReadOnly(false): renames by editing"},
    {"an open's flags from a helper of the source",
     "int flagsFor(bool append);\n\nvoid f()\n{\n    ::open(name, flagsFor(true), 0644);\n}\n", 5, "open for writing"},
    {"a writer found by argument-dependent lookup on a path",
     "void f(const std::filesystem::path& folder)\n{\n    create_directories(folder);\n}\n", 3,
     "fs::create_directories (found by argument-dependent lookup)"},
    {"a copy of paths with options found by argument-dependent lookup",
     "void f(const fs::path& from, const fs::path& to)\n{\n    copy(from, to, fs::copy_options::recursive);\n}\n", 3,
     "fs::copy (found by argument-dependent lookup)"},
    // Alike, but nothing written.
    {"a settings variable", "void f()\n{\n    QSettings settings;\n    settings.remove(key);\n}\n", 0, nullptr},
    {"a buffer opened for writing", "void f()\n{\n    QBuffer buffer(&bytes);\n    buffer.open(QIODevice::WriteOnly);\n}\n",
     0, nullptr},
    {"a process opened", "void f()\n{\n    QProcess process;\n    process.open(QIODevice::ReadWrite);\n}\n", 0, nullptr},
    {"a read mode held in a variable",
     "void f()\n{\n    const auto mode = QIODevice::ReadOnly;\n    file.open(mode);\n}\n", 0, nullptr},
    {"a file's bytes called copy",
     "void f()\n{\n    QFile file(path);\n    file.open(QIODevice::ReadOnly);\n    const QByteArray copy = file.readAll();\n}\n",
     0, nullptr},
    {"a folder listed", "void f()\n{\n    QDir dir(path);\n    const QStringList names = dir.entryList();\n}\n", 0, nullptr},
    {"a function of the source's own",
     "#include <cstdio>\n\nstd::string rename(const std::string& a, const std::string& b);\n\nvoid f()\n{\n    "
     "use(rename(a, b));\n}\n",
     0, nullptr},
    {"the algorithm remove", "#include <cstdio>\n\nvoid f()\n{\n    v.erase(remove(v.begin(), v.end(), 0), v.end());\n}\n", 0,
     nullptr},
    {"a link of the source's own", "void link(Block& a, Block& b);\n\nvoid f()\n{\n    link(a, b);\n}\n", 0, nullptr},
    {"a member of the source's own class", "class Minifier {\n    const std::string& rename(const std::string& word, bool h);\n"
     "    void run() { out.put(rename(word, true)); }\n};\n", 0, nullptr},
    {"a link with other arguments", "void f()\n{\n    link(source, 1, block, 2);\n}\n", 0, nullptr},
    {"a read mode on a file",
     "void f()\n{\n    QFile file(path);\n    const auto mode = QIODevice::ReadOnly | QIODevice::Text;\n    file.open(mode);\n}\n",
     0, nullptr},
    {"a time read with an error code",
     "void f(const fs::path& path)\n{\n    boost::system::error_code error;\n    const auto t = fs::last_write_time(path, error);\n}\n",
     0, nullptr},
    {"settings of an organisation",
     "void f(const QString& organization, const QString& application)\n{\n    QSettings settings(organization, application);\n}\n",
     0, nullptr},
    {"a forward declaration after its template", "template <typename T>\nclass QFlags;\nclass QSaveFile;\n", 0, nullptr},
    {"a mapped file read", "namespace io = boost::iostreams;\n\nvoid f()\n{\n    io::mapped_file_source in(path);\n}\n", 0,
     nullptr},
    {"a macro that writes nothing", "#define CORVANE_NAME \"corvane\"\n", 0, nullptr},
    {"a property tree written to a stream", "void f(std::ostream& out, const ptree& tree)\n{\n    write_json(out, tree);\n}\n", 0,
     nullptr},
    {"a copy of the source's own", "void copy(const Item& a, Item& b);\n\nvoid f()\n{\n    copy(a, b);\n}\n", 0, nullptr},
    {"an open of the source's own", "bool open(Project& p, int how);\n\nvoid f()\n{\n    open(project, flagsFor(kind));\n}\n", 0,
     nullptr},
    {"a model of the file system only read", "void f()\n{\n    QFileSystemModel model;\n    model.setReadOnly(true);\n}\n", 0,
     nullptr},
};

// Uses checkText like the test of single lines, so what the includes named in a text may declare
// has to be known to the check itself: no header is handed over with it.
TEST(WriteSpellings, EachSpellingOfAWriteIsFoundAndTheLikeOnesThatWriteNothingAreNot)
{
    // The cases that write nothing run through the same loop. They matter as much as the others,
    // since a check that reported any function called rename or copy would pass the first part of
    // the table.
    for (const Spelling& s : Spellings) {
        // Gives the failing spelling its name in the report; the expectations themselves sit in
        // expectWrite and look alike for all the cases.
        SCOPED_TRACE(s.name);
        // The findings are a temporary that ends with this statement, so the pointer returned is
        // dropped and must not be kept. To look at a finding further, hold the vector in a
        // variable first, as the test of single lines does.
        expectWrite(DirectWrites::checkText("editor/x/a.cpp", s.text), s.found, s.line);
    }
}

} // namespace SpellingTests

// ---- A source with its headers ----
// What the headers a source includes declare is the source's own: its class's members of files
// and folders, its modes, and its functions of the C library's names.

namespace HeaderTests {

// A pair of files, a header and a source, checked together. The write is in the source and what
// decides its meaning is in the header, so that neither text alone would settle the case.
struct HeaderCase {
    // Names the case in a failure's trace, where two texts of several lines would be hard to read.
    const char* name;
    // The sources include it both as "x/a.h" and, from the same folder, as "a.h"; both spellings
    // have to lead to this one file.
    const char* header; // editor/x/a.h
    const char* source; // editor/x/a.cpp
    int line;           // where the write is; 0 when there is none
    // Null speaks for the source alone. The header of such a case may hold a write of its own, as
    // the one with the inline drop does.
    const char* found;  // the construct named, or null when nothing is found
};

const HeaderCase HeaderCases[] = {
    {"a file member", "class Log {\n    QFile file_;\n};\n",
     "#include \"x/a.h\"\n\nvoid Log::keep()\n{\n    file_.rename(target);\n}\n", 5, "QFile::rename"},
    {"a folder member", "class Cache {\n    std::unique_ptr<QDir> folder_;\n};\n",
     "#include \"a.h\"\n\nvoid Cache::drop()\n{\n    folder_->remove(name);\n}\n", 5, "QDir::remove"},
    {"a file member opened by a helper's mode", "class Log {\n    QFile file_;\n};\n",
     "#include \"x/a.h\"\n\nvoid Log::start()\n{\n    file_.open(modeOf(kind_));\n}\n", 5,
     "QIODevice::open for writing"},
    {"a mode that writes", "constexpr auto LogMode = QIODevice::WriteOnly | QIODevice::Append;\n",
     "#include \"x/a.h\"\n\nvoid start(QIODevice& log)\n{\n    log.open(LogMode);\n}\n", 5,
     "QIODevice::open for writing"},
    {"an alias of the file system's", "namespace disk = std::filesystem;\n",
     "#include \"x/a.h\"\n\nvoid f()\n{\n    disk::remove(path);\n}\n", 5, "fs::remove"},
    {"a header that is not included", "class Minifier {\n    const std::string& rename(const std::string& w, bool h);\n};\n",
     "void Minifier::run()\n{\n    out.put(rename(word, hashed));\n}\n", 3, "rename"},
    // Alike, but nothing written.
    {"a member of the C library's name", "class Minifier {\n    const std::string& rename(const std::string& w, bool h);\n};\n",
     "#include \"x/a.h\"\n\nvoid Minifier::run()\n{\n    out.put(rename(word, hashed));\n}\n", 0, nullptr},
    {"a text member", "class Row {\n    QString name_;\n};\n",
     "#include \"x/a.h\"\n\nvoid Row::trim()\n{\n    name_.remove(0, 1);\n    name_.replace(a, b);\n}\n", 0, nullptr},
    {"a mode that reads", "constexpr auto LogMode = QIODevice::ReadOnly;\n",
     "#include \"x/a.h\"\n\nvoid start(QFile& log)\n{\n    log.open(LogMode);\n}\n", 0, nullptr},
    {"a write in the header is the header's", "inline void drop(const fs::path& p)\n{\n    fs::remove(p);\n}\n",
     "#include \"x/a.h\"\n\nvoid f()\n{\n    g();\n}\n", 0, nullptr},
    {"a file class derived in the header", "class LogFile : public QFile {\n};\n",
     "#include \"x/a.h\"\n\nvoid f()\n{\n    LogFile log(path);\n    log.rename(target);\n}\n", 6, "QFile::rename"},
    {"a file's helper declared in the header", "class Log {\n    QFile& file();\n};\n",
     "#include \"x/a.h\"\n\nvoid Log::roll()\n{\n    file().rename(target);\n}\n", 5, "QFile::rename"},
};

// The tests above pass one text; this one goes through checkSources, which has to match the
// include lines with the paths of the sources it is given.
TEST(WriteHeaders, WhatTheIncludedHeadersDeclareIsTheSourcesOwn)
{
    // The pair of sources is built anew for each case under the same two paths, so no case sees
    // the header of another.
    for (const HeaderCase& c : HeaderCases) {
        SCOPED_TRACE(c.name);
        // Filled with the findings of the source alone, because expectWrite accepts one finding at
        // most and would count those of the header too.
        std::vector<DirectWrites::Finding> findings;
        // The vector that checkSources returns lives until the loop ends and belongs to nobody
        // else, so the loop takes its findings by plain reference and may move them out. The
        // source stands before its header in the list: the check cannot rely on having read a
        // header first.
        for (DirectWrites::Finding& finding : DirectWrites::checkSources(
                 {SourceScan::sourceOf("editor/x/a.cpp", c.source), SourceScan::sourceOf("editor/x/a.h", c.header)})) {
            // Drops what is found in a.h. In the case of the inline drop, fs::remove(p) is a write
            // of the header, and it must not be charged to the source that includes it.
            if (finding.file == "editor/x/a.cpp") {
                // The finding is not read again in the loop after this, so it can be moved.
                findings.push_back(std::move(finding));
            }
        }
        // By now the list holds findings of a.cpp alone, so an empty one means that the source is
        // clear, whatever the header does.
        expectWrite(findings, c.found, c.line);
    }
}

} // namespace HeaderTests

// ---- The tree and its allowances ----
// The test direct_writes runs the check on the tree itself. A throw-away tree: the check names the
// file and line it finds in every folder and kind of source, the test code and the checks
// included, and leaves only the bodies of the allowed functions alone.

namespace TreeTests {

// Puts the same small function into files that differ in folder, extension and purpose, so that
// whether it is reported depends on where it stands and not on what it says.
TEST(DirectWritesTree, TheTreeCheckNamesTheFileAndLeavesOnlyTheAllowedFunctions)
{
    // The paths written below are relative to this tree's root and copy the layout of the real
    // one, since both the folders scanned and the allowed places go by path.
    ScanTest::ScratchTree tree;
    const std::string removal = "void f(const fs::path& file)\n{\n    boost::system::error_code error;\n"
                                "    fs::remove(file, error);\n}\n";
    // The plain case: a source of a library, in a function that no allowance names.
    tree.write("libs/particle_layout_model/export/export_handler.cpp", removal);
    tree.write("libs/particle_layout_model/project/path_gate.cpp",
               "namespace Plm {\n\nbool PathGate::removeFile(const fs::path& file)\n{\n    fs::remove(file);\n}\n\n"
                   + removal + "\n} // namespace Plm\n");
    // A test's source gets no exception for being a test, so this one is expected among the
    // findings.
    tree.write("editor/common/documents/tests/documents_test.cpp", removal);
    // The removal is in TestFiles::remove, a test kit's writer that has an allowance, so nothing
    // from this file is expected.
    tree.write("libs/utils/testing/test_files.cpp",
               "namespace TestFiles {\n\nvoid remove(const Path& path)\n{\n    fs::remove(standard(path), error);\n}\n\n"
               "} // namespace TestFiles\n");
    // The function here is called f, a name that no allowance holds, so it is reported although
    // the updater has allowances for functions of its own.
    tree.write("updater/file_ops.cpp", removal);
    // An .inl file holds code that others include; leaving the extension out of the scan would
    // lose this finding.
    tree.write("libs/utils/io/path.inl", removal);
    // A rarer extension for C++ sources, here to show that the scan is not limited to .cpp files.
    tree.write("runtime/particle_system/dump.cxx", removal);
    // The path of this very test file: the check's own sources are held to the same rule as the
    // rest.
    tree.write("tools/direct_writes/tests/direct_writes_test.cpp", removal);
    // A C++ source, but docs is not one of the folders the check covers, so it must not show up.
    tree.write("docs/notes.cpp", removal);
    // The reverse of the file before it: a folder that is scanned, but an extension that is not a
    // source's.
    tree.write("libs/particle_layout_model/export/notes.txt", removal);

    // Read once and used twice below: the findings and the places they are held against have to
    // come from the same texts, or the lines would not match.
    const std::vector<SourceScan::Source> sources = SourceScan::readTree(tree.root(), true);
    std::vector<std::string> found;
    // checkSources knows nothing of allowances and reports the gate's own removal too; notAllowed
    // then takes out the findings that lie in an allowed place. The allowances are those of the
    // real tree, so removing one of the two used here, the gate's or the test kit's, changes what
    // this test finds.
    for (const DirectWrites::Finding& finding :
         SourceScan::notAllowed(DirectWrites::checkSources(sources), DirectWrites::allowedPlaces(), sources)) {
        // Kept as text, so that a failed comparison prints the paths and lines in full.
        found.push_back(DirectWrites::format(finding));
    }
    // Ten files are written and seven findings expected: test_files.cpp is allowed, and the two
    // files called notes are not scanned. The comparison covers the order as well, which is that
    // of the paths and not that in which the files were written.
    EXPECT_EQ(found, (std::vector<std::string>{
                         "editor/common/documents/tests/documents_test.cpp:4: fs::remove: fs::remove(file, error);",
                         "libs/particle_layout_model/export/export_handler.cpp:4: fs::remove: fs::remove(file, error);",
                         "libs/particle_layout_model/project/path_gate.cpp:11: fs::remove: fs::remove(file, error);",
                         "libs/utils/io/path.inl:4: fs::remove: fs::remove(file, error);",
                         "runtime/particle_system/dump.cxx:4: fs::remove: fs::remove(file, error);",
                         "tools/direct_writes/tests/direct_writes_test.cpp:4: fs::remove: fs::remove(file, error);",
                         "updater/file_ops.cpp:4: fs::remove: fs::remove(file, error);",
                     }));
}

// The write check allows functions, each for what its reason says and named whole, so that no
// other function whose name ends alike is allowed with it; no whole file or folder.
TEST(DirectWritesTree, EveryAllowedPlaceIsAFunctionNamedWhole)
{
    // Goes over the real list of allowances, so a new entry written in the wrong form fails here
    // without a test of its own. Expectations that do not stop the loop name all such entries in
    // one run.
    for (const DirectWrites::Allowed& allowed : DirectWrites::allowedPlaces()) {
        // A place without a name after its file would cover whatever is in that file, also
        // functions added to it later.
        EXPECT_FALSE(allowed.name().empty()) << "a whole file allowed: " << allowed.place;
        // The leading colons mark a name given from the outermost scope. Without them a name is
        // matched by its end, so one that reads remove would also cover a function of that name in
        // another class. An empty name fails here as well as above.
        EXPECT_TRUE(allowed.name().starts_with("::")) << "a name matched by its end: " << allowed.place;
    }
}

// Each allowance names the callers it allows, or says why any caller may.
TEST(DirectWritesTree, EveryAllowanceNamesItsCallersOrWhyAnyMay)
{
    // Uses allowances() and not allowedPlaces(), since the callers and the reason are held beside
    // the place and not in it.
    for (const DirectWrites::Allowance& allowance : DirectWrites::allowances()) {
        // The two must differ, so exactly one of them is filled in. With both empty the comparison
        // is true against true and fails, as it does with both filled, false against false: an
        // allowance that names callers and also lets any caller in would contradict itself.
        EXPECT_NE(allowance.callers.empty(), allowance.anyCaller.empty()) << allowance.allowed.place;
    }
}

// A use of an allowed writer by a caller its allowance does not name is found where it is: in the
// writer's own file and in the sources that include its header; not in the allowed writer itself,
// its declarations, nor a source that does not include it.
TEST(DirectWritesTree, AnAllowedWriterUsedByACallerItsAllowanceDoesNotNameIsFound)
{
    // The files take their paths and function names from the real tree, because
    // callsFromUnnamedCallers is given sources alone and holds them against the real allowances.
    // Renaming one of these functions there means changing it here.
    ScanTest::ScratchTree tree;
    tree.write("editor/main/main.cpp",
               "namespace {\n\nvoid removeLog(std::unique_ptr<Ple::LogWorker> worker)\n{\n    bfs::remove(file, ec);\n}\n\n"
               "void again()\n{\n    removeLog(std::move(worker));\n}\n\n} // namespace\n\n"
               "int main()\n{\n    removeLog(std::move(worker));\n}\n");
    // Declares the writer. The declaration itself must not be reported, and including this header
    // is what makes another source one whose uses are looked at.
    tree.write("editor/common/services/update_downloader.h",
               "namespace Ple {\n\nclass UpdateDownloader {\n    void download(const QString& url, const QString& name);\n};\n\n"
               "} // namespace Ple\n");
    // The allowed writer's definition, which includes the header like any caller would. Its own
    // name in its head is not a use, and the QFile::remove inside it is a matter for the other
    // check.
    tree.write("editor/common/services/update_downloader.cpp",
               "#include \"common/services/update_downloader.h\"\n\nnamespace Ple {\n\n"
               "void UpdateDownloader::download(const QString& url, const QString& name)\n{\n    QFile::remove(part);\n}\n\n"
               "} // namespace Ple\n");
    tree.write("editor/common/services/update_handler.cpp",
               "#include \"common/services/update_downloader.h\"\n\nnamespace Ple {\n\n"
               "void UpdateHandler::startDownload()\n{\n    downloader_->download(url, name);\n}\n\n"
               "void UpdateHandler::other()\n{\n    connect(this, &UpdateHandler::go, downloader_, &UpdateDownloader::download);\n}\n\n"
               "} // namespace Ple\n");
    // Calls something named download but does not include the header, so the name alone must not
    // tie it to the downloader's writer.
    tree.write("editor/common/other/other.cpp", "void f()\n{\n    download(url, name);\n}\n");

    std::vector<std::string> found;
    // The whole tree is passed in one go, as the uses in one file can only be judged with the
    // header and the writer that stand in others.
    for (const DirectWrites::Finding& finding : DirectWrites::callsFromUnnamedCallers(SourceScan::readTree(tree.root(), true))) {
        // Findings worded otherwise are passed over, so that the expectation below speaks of uses
        // alone. If the check changes these opening words, the list stays empty and the comparison
        // fails, so the change does not go unnoticed.
        if (finding.what.starts_with("a use of")) {
            found.push_back(DirectWrites::format(finding));
        }
    }
    // Two findings out of four uses in the files that count: main and startDownload are named
    // callers, again and other are not. The order is compared too, and it is not that of the
    // paths: editor/main comes before editor/common here. The message holds the writer, the caller
    // with its full scope and the text of the line.
    EXPECT_EQ(found, (std::vector<std::string>{
                         "editor/main/main.cpp:10: a use of removeLog from again, a caller its allowance does not name: "
                         "removeLog(std::move(worker));",
                         "editor/common/services/update_handler.cpp:12: a use of Ple::UpdateDownloader::download from "
                         "Ple::UpdateHandler::other, a caller its allowance does not name: connect(this, "
                         "&UpdateHandler::go, downloader_, &UpdateDownloader::download);",
                     }));
}

} // namespace TreeTests

} // namespace

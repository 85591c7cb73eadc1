// The write check, from the constructs it finds in a line up to its run over a tree.
//
// Sections and their suites:
//   1. Constructs in a line         DirectWrites
//   2. Spellings in a source        WriteSpellings
//   3. Functions of a source        SourceFunctions
//   4. The tree and its allowances  DirectWritesTree

#include "direct_writes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The one write a source holds, named as found and on its line, or none when found is null: the
// finding, null when there is none or the findings differ.
const DirectWrites::Finding* expectWrite(const std::vector<DirectWrites::Finding>& findings, const char* found, int line)
{
    if (!found) {
        EXPECT_TRUE(findings.empty()) << DirectWrites::format(findings.front());
        return nullptr;
    }
    EXPECT_EQ(findings.size(), 1u);
    if (findings.size() != 1) {
        return nullptr;
    }
    EXPECT_EQ(findings[0].what, found);
    EXPECT_EQ(findings[0].line, line);
    return &findings[0];
}

// ---- Constructs in a line ----
// Writes, creations, renames, copies and removals of files and folders, each on a line of its own
// in a function, and what writes nothing or only memory.

namespace LineTests {

struct Case {
    const char* code;
    const char* found; // the construct named, or null when nothing is found
};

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
    // Writes nothing to the disk, or only through the gate.
    {"gate.writeFile(file, data, size);", nullptr},
    {"model_->gate().removeFile(copy);", nullptr},
    {"gate_->rename(oldPath, newPath);", nullptr},
    {"items.erase(std::remove(items.begin(), items.end(), item), items.end());", nullptr},
    {"item->rename(name);", nullptr},
    {"out.put(rename(word, hashedLine));", nullptr},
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
    {"#include <QSaveFile>", nullptr},
    {"class QSaveFile;", nullptr},
    {"// fs::remove(file) would follow no gate", nullptr},
    {"const char* hint = \"fs::remove(file);\";", nullptr},
};

TEST(DirectWrites, FindsEachWriteAndNothingElse)
{
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.code);
        const std::string text = std::string("void f()\n{\n    ") + c.code + "\n}\n";
        const std::vector<DirectWrites::Finding> findings = DirectWrites::checkText("editor/x/a.cpp", text);
        if (const DirectWrites::Finding* finding = expectWrite(findings, c.found, 3)) {
            EXPECT_EQ(DirectWrites::format(*finding), std::string("editor/x/a.cpp:3: ") + c.found + ": " + c.code)
                << "the file, the line of the write and its text";
        }
    }
}

TEST(DirectWrites, AWriteOverSeveralLinesIsFoundAtItsFirst)
{
    const auto findings = DirectWrites::checkText("a.cpp", "int x;\nconst bool made =\n    fs::create_directories(\n"
                                                           "        folder, error);\n");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].line, 3);
}

} // namespace LineTests

// ---- Spellings in a source ----
// A write as a source may spell it: through the names it gives the libraries, on its variables of
// files, folders and pictures, with a mode held in a variable, without a namespace where its
// header is included, in a macro; and the like spellings that write nothing.

namespace SpellingTests {

struct Spelling {
    const char* name;
    const char* text;  // a whole source
    int line;          // where the write is; 0 when there is none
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
    {"a link of the source's own", "void f()\n{\n    link(a, b);\n}\n", 0, nullptr},
    {"a mapped file read", "namespace io = boost::iostreams;\n\nvoid f()\n{\n    io::mapped_file_source in(path);\n}\n", 0,
     nullptr},
    {"a macro that writes nothing", "#define CORVANE_NAME \"corvane\"\n", 0, nullptr},
};

TEST(WriteSpellings, EachSpellingOfAWriteIsFoundAndTheLikeOnesThatWriteNothingAreNot)
{
    for (const Spelling& s : Spellings) {
        SCOPED_TRACE(s.name);
        expectWrite(DirectWrites::checkText("editor/x/a.cpp", s.text), s.found, s.line);
    }
}

} // namespace SpellingTests

// ---- Functions of a source ----
// The functions and classes a source defines or declares, named as the allowed places name them,
// with the lines they take.

namespace FunctionTests {

TEST(SourceFunctions, NamesEachFunctionAndClassWithItsLines)
{
    const std::string text = "namespace Ple {\n"                                     // 1
                             "namespace {\n"                                         // 2
                             "int helper(int x)\n"                                   // 3
                             "{\n"                                                   // 4
                             "    return x;\n"                                       // 5
                             "}\n"                                                   // 6
                             "const auto make = [](int x) { return x; };\n"          // 7
                             "} // namespace\n"                                      // 8
                             "class Tree : public QTreeWidget {\n"                   // 9
                             "public:\n"                                             // 10
                             "    explicit Tree(QWidget* parent);\n"                 // 11
                             "    void refresh() { update(); }\n"                    // 12
                             "    bool operator==(const Tree& other) const;\n"       // 13
                             "};\n"                                                  // 14
                             "Tree::Tree(QWidget* parent)\n"                         // 15
                             "    : QTreeWidget(parent)\n"                           // 16
                             "    , rows_{1, 2}\n"                                   // 17
                             "{\n"                                                   // 18
                             "    refresh();\n"                                      // 19
                             "}\n"                                                   // 20
                             "} // namespace Ple\n"                                  // 21
                             "extern \"C\" int LLVMFuzzerTestOneInput(const char* d)\n" // 22
                             "{\n"                                                   // 23
                             "    return 0;\n"                                       // 24
                             "}\n"                                                   // 25
                             "TEST_F(Suite, Case)\n"                                 // 26
                             "{\n"                                                   // 27
                             "}\n";                                                  // 28
    std::vector<std::string> found;
    for (const SourceScan::FunctionSpan& span : SourceScan::functionsIn(SourceScan::codeOf(text))) {
        found.push_back(span.name + " " + std::to_string(span.firstLine) + "-" + std::to_string(span.lastLine));
    }
    EXPECT_EQ(found, (std::vector<std::string>{"Ple::helper 3-6", "Ple::Tree 9-14", "Ple::Tree::Tree 11-11",
                                               "Ple::Tree::refresh 12-12", "Ple::Tree::operator== 13-13",
                                               "Ple::Tree::Tree 15-20", "LLVMFuzzerTestOneInput 22-25",
                                               "TEST_F 26-28"}));
}

TEST(SourceFunctions, ANameIsTheFunctionsLastPartsOrAScopeAroundIt)
{
    const struct {
        const char* qualified;
        const char* name;
        bool names;
    } cases[] = {
        {"Ple::UpdateDownloader::download", "UpdateDownloader::download", true},
        {"Ple::UpdateDownloader::download", "Ple::UpdateDownloader::download", true},
        {"Ple::UpdateDownloader::download", "download", true},
        {"Ple::UpdateDownloader::download", "Downloader::download", false},
        {"Ple::UpdateDownloader::download", "UpdateDownloader::", true},
        {"Ple::UpdateDownloader::download", "Ple::", true},
        {"Ple::UpdateDownloader::download", "Downloader::", false},
        {"FileIoTests::TEST_F", "FileIoTests::", true},
        {"main", "main", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SourceScan::namesFunction(c.qualified, c.name), c.names) << c.qualified << " " << c.name;
    }
}

} // namespace FunctionTests

// ---- The tree and its allowances ----
// The test direct_writes runs the check on the tree itself. A throw-away tree: the check names the
// file and line it finds in every folder, the test code's included, and leaves only the bodies of
// the allowed functions alone.

namespace TreeTests {

TEST(DirectWritesTree, TheTreeCheckNamesTheFileAndLeavesOnlyTheAllowedFunctions)
{
    const fs::path root = fs::temp_directory_path() / ("direct_writes_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const auto write = [&](const std::string& path, const std::string& text) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    };
    const std::string removal = "void f(const fs::path& file)\n{\n    boost::system::error_code error;\n"
                                "    fs::remove(file, error);\n}\n";
    write("libs/particle_layout_model/export/export_handler.cpp", removal);
    write("libs/particle_layout_model/project/path_gate.cpp",
          "namespace Plm {\n\nbool PathGate::removeFile(const fs::path& file)\n{\n    fs::remove(file);\n}\n\n" + removal
              + "\n} // namespace Plm\n");
    write("editor/common/documents/tests/documents_test.cpp", removal);
    write("libs/utils/testing/test_files.cpp",
          "namespace TestFiles {\n\nvoid remove(const Path& path)\n{\n    fs::remove(standard(path), error);\n}\n\n"
          "} // namespace TestFiles\n");
    write("updater/file_ops.cpp", removal);
    write("docs/notes.cpp", removal);
    write("libs/particle_layout_model/export/notes.txt", removal);

    const std::vector<DirectWrites::Finding> findings = DirectWrites::checkTree(root);
    fs::remove_all(root);
    std::vector<std::string> found;
    for (const DirectWrites::Finding& finding : findings) {
        found.push_back(DirectWrites::format(finding));
    }
    EXPECT_EQ(found, (std::vector<std::string>{
                         "editor/common/documents/tests/documents_test.cpp:4: fs::remove: fs::remove(file, error);",
                         "libs/particle_layout_model/export/export_handler.cpp:4: fs::remove: fs::remove(file, error);",
                         "libs/particle_layout_model/project/path_gate.cpp:11: fs::remove: fs::remove(file, error);",
                         "updater/file_ops.cpp:4: fs::remove: fs::remove(file, error);",
                     }));
}

// Each allowed function names a function or class its file defines or declares, with its reason.
TEST(DirectWritesTree, EveryAllowedFunctionHasAReasonAndIsThere)
{
    for (const DirectWrites::AllowedFunction& allowed : DirectWrites::allowedFunctions()) {
        SCOPED_TRACE(std::string(allowed.path) + " " + std::string(allowed.function));
        EXPECT_FALSE(allowed.reason.empty());
        std::ifstream in(fs::path(CORVANE_SOURCE_ROOT) / allowed.path, std::ios::binary);
        ASSERT_TRUE(in) << "an allowed file that went";
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bool there = false;
        for (const SourceScan::FunctionSpan& span : SourceScan::functionsIn(SourceScan::codeOf(text))) {
            there |= SourceScan::namesFunction(span.name, allowed.function);
        }
        EXPECT_TRUE(there) << "an allowed function that went";
    }
}

} // namespace TreeTests

} // namespace

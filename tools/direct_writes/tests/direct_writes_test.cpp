#include "direct_writes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Case {
    const char* code;
    const char* found; // the construct named, or null when nothing is found
};

// Writes, creations, renames, copies and removals of files and folders, and what writes nothing
// or only memory.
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
    {"std::ofstream out(path, std::ios::binary);", "std::ofstream"},
    {"std::fstream both(path);", "std::fstream"},
    {"QFile::remove(part);", "QFile::remove"},
    {"if (!QFile::rename(part, targetPath_)) {", "QFile::rename"},
    {"QFile::copy(a, b);", "QFile::copy"},
    {"QDir().mkpath(path);", "QDir::mkpath"},
    {"QDir(path).removeRecursively();", "QDir::removeRecursively"},
    {"dir.mkdir(name);", "QDir::mkdir"},
    {"file.remove();", "QFile::remove"},
    {"if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {", "QIODevice::open for writing"},
    {"QSaveFile file(path);", "QSaveFile"},
    {"QTemporaryFile temporary;", "QTemporaryFile"},
    {"image.save(QString::fromStdString(file.string()), \"PNG\");", "QImage::save(path)"},
    {"settings_ = new QSettings(fileName, QSettings::IniFormat);", "a QSettings file"},
    {"auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(name);", "a log file (basic_file_sink_mt)"},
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
    {"const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);", nullptr},
    {"if (!file.open(QIODevice::ReadOnly)) {", nullptr},
    {"QDataStream stream(&payload, QIODevice::WriteOnly);", nullptr},
    {"std::ifstream in(path);", nullptr},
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
        if (!c.found) {
            EXPECT_TRUE(findings.empty()) << DirectWrites::format(findings.front());
            continue;
        }
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].what, c.found);
        EXPECT_EQ(DirectWrites::format(findings[0]), std::string("editor/x/a.cpp:3: ") + c.found + ": " + c.code)
            << "the file, the line of the write and its text";
    }
}

TEST(DirectWrites, AWriteOverSeveralLinesIsFoundAtItsFirst)
{
    const auto findings = DirectWrites::checkText("a.cpp", "int x;\nconst bool made =\n    fs::create_directories(\n"
                                                           "        folder, error);\n");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].line, 3);
}

// The test direct_writes runs the check on the tree itself. A throw-away tree: the check names the
// file and line it finds, and leaves the gate, the allowed places, tests, test kits, benchmarks and
// fuzz targets alone.
TEST(DirectWrites, TheTreeCheckNamesTheFileAndSkipsTheAllowedPlaces)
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
    write("libs/particle_layout_model/project/path_gate.cpp", removal);
    write("editor/main/main.cpp", removal);
    write("editor/common/documents/tests/documents_test.cpp", removal);
    write("editor/common/documents/testing/fixture.cpp", removal);
    write("libs/utils/benchmarks/bench.cpp", removal);
    write("libs/utils/fuzz/fuzz.cpp", removal);
    write("updater/file_ops.cpp", removal);
    write("docs/notes.cpp", removal);
    write("libs/particle_layout_model/export/notes.txt", removal);

    const std::vector<DirectWrites::Finding> findings = DirectWrites::checkTree(root);
    fs::remove_all(root);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(DirectWrites::format(findings[0]),
              "libs/particle_layout_model/export/export_handler.cpp:4: fs::remove: fs::remove(file, error);");
}

TEST(DirectWrites, EveryAllowedPlaceHasAReasonAndExists)
{
    for (const DirectWrites::Allowed& allowed : DirectWrites::allowedPlaces()) {
        SCOPED_TRACE(std::string(allowed.path));
        EXPECT_FALSE(allowed.reason.empty());
        EXPECT_TRUE(fs::exists(fs::path(CORVANE_SOURCE_ROOT) / allowed.path)) << "an allowed place that went";
    }
}

} // namespace

/*
 * Tests the direct-open check at two levels. Snippets and short texts go through checkText under a
 * made-up file name, so nothing is read from disk, while the last test writes files into a scratch
 * tree and runs the whole check on it. Both levels compare the formatted finding, so a change to
 * the wording or layout of a finding shows up here as well as a change to what is matched.
 */
#include "direct_opens/direct_opens.h"
#include "source_scan/testing/scratch_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    const char* code;
    const char* found; // the construct named, or null when nothing is found
};

// Direct opens of a named file, and what opens nothing or only the program's resources.
const Case Cases[] = {
    {"QPixmap texture(QString::fromStdString(file.string()));", "QPixmap(path)"},
    {"label->setPixmap(QPixmap(path));", "QPixmap(path)"},
    {"const QImage image(\"/tmp/picture.png\");", "QImage(path)"},
    {"QImage image(fileName, \"PNG\");", "QImage(path)"},
    {"std::ifstream in(path, std::ios::binary);", "std::ifstream"},
    {"FILE* f = fopen(name, \"rb\");", "fopen"},
    {"FILE* f = ::fopen(name, \"rb\");", "fopen"},
    {"QImageReader reader(path);", "QImageReader"},
    {"auto reader = std::make_unique<QImageReader>(path);", "QImageReader"},
    {"QFile file(path);", "QFile"},
    {"auto* file = new QFile(path, this);", "QFile"},
    {"auto file = std::make_unique<QFile>(path);", "QFile"},
    {"QFile file;", "QFile"},
    {"player_->setSource(QUrl::fromLocalFile(path_));", "a player handed a file's name"},
    {"QPixmap(\":/editor/images/logo128.png\");", nullptr},
    {"setIcon(QImage(QStringLiteral(\":/editor/images/icon.png\")));", nullptr},
    {"image_ = QImage(w, h, QImage::Format_ARGB32);", nullptr},
    {"QImage image(size, QImage::Format_ARGB32);", nullptr},
    {"return QImage();", nullptr},
    {"QImage kindIcon(const char* name);", nullptr},
    {"QImage copy(std::move(image));", nullptr},
    {"QFile::remove(part);", nullptr},
    {"if (!QFile::exists(updater)) {", nullptr},
    {"QString sha256Of(QFile& file);", nullptr},
    {"std::unique_ptr<QFile> openRegularFile(const QString& path);", nullptr},
    {"class QFile;", nullptr},
    {"#include <QImageReader>", nullptr},
    {"for (const QByteArray& format : QImageReader::supportedImageFormats()) {", nullptr},
    {"// QPixmap(path) would wait on a FIFO", nullptr},
    {"/* std::ifstream in(path); */", nullptr},
    {"const char* hint = \"QFile file(path);\";", nullptr},
    {"std::ofstream out(path);", nullptr},
};

TEST(DirectOpens, FindsEachDirectOpenAndNothingElse)
{
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.code);
        const std::string text = std::string("void f()\n{\n    ") + c.code + "\n}\n";
        const std::vector<DirectOpens::Finding> findings = DirectOpens::checkText("editor/x/a.cpp", text);
        if (!c.found) {
            // GoogleTest evaluates the streamed message only when the expectation fails, so
            // front() is not reached on an empty vector.
            EXPECT_TRUE(findings.empty()) << DirectOpens::format(findings.front());
            continue;
        }
        // A wrong count returns from the test before findings[0] is read, which also leaves the
        // later cases unrun.
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].what, c.found);
        EXPECT_EQ(findings[0].line, 3) << "the line of the open";
        EXPECT_EQ(DirectOpens::format(findings[0]), std::string("editor/x/a.cpp:3: ") + c.found + ": " + c.code);
    }
}

TEST(DirectOpens, AnOpenOverSeveralLinesIsFoundAtItsFirst)
{
    const auto findings = DirectOpens::checkText("a.cpp", "int x;\nconst QImage image(\n    QString::fromStdString(\n"
                                                          "        path.string()));\n");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].line, 2);
}

// The test direct_opens runs the check on the tree itself. A throw-away tree: the check names the
// file and line it finds, and leaves the allowed places, tests, test kits, benchmarks and fuzz
// targets alone.
TEST(DirectOpens, TheTreeCheckNamesTheFileAndSkipsTheAllowedPlaces)
{
    ScanTest::ScratchTree tree;
    const std::string open = "void f(const QString& path)\n{\n    QPixmap pixmap(path);\n}\n";
    tree.write("editor/common/block_editors/construct/picker.cpp", open);
    // The table above has fopen reported, so its absence from the expected list comes from this
    // file's place and not from an unknown construct.
    tree.write("libs/utils/qt_ext/io/image_file.cpp", "int f(const char* name) { return fopen(name, \"rb\") != nullptr; }\n");
    tree.write("editor/common/block_editors/tests/picker_test.cpp", open);
    tree.write("editor/preview/window/testing/kit.cpp", open);
    tree.write("libs/utils/benchmarks/bench.cpp", open);
    tree.write("libs/utils/fuzz/fuzz.cpp", open);
    // Being a tool's source earns no exemption: this one is expected among the findings.
    tree.write("tools/include_layers/include_layers.cpp", open);
    // The same open goes unreported under docs, and below in a file ending in .txt.
    tree.write("docs/notes.cpp", open);
    tree.write("editor/common/block_editors/construct/picker.txt", open);

    // The vectors are compared element by element, so the order counts too: the finding under
    // editor comes before the one under tools.
    EXPECT_EQ(ScanTest::findingsIn(tree, DirectOpens::check()),
              (std::vector<std::string>{
                  "editor/common/block_editors/construct/picker.cpp:3: QPixmap(path): QPixmap pixmap(path);",
                  "tools/include_layers/include_layers.cpp:3: QPixmap(path): QPixmap pixmap(path);"}));
}

} // namespace

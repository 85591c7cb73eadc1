// The Qt extensions on the offscreen platform: checked connections, the picture reader, painting
// helpers, repolishing, the desktop's file manager and web pages, the path prompts, the notices and the questions
// (also as a screen reader hears them, on an accessibility bus of their own), the tool bars by keys, the
// keys, the keyed items, the name fields, and the Tab stops and mnemonics the editor's windows share.
//
// Sections and their suites:
//   1. Checked connections       CheckedConnect, CheckedConnectDeathTest
//   2. Picture files             ImageFileTest
//   3. Painting helpers          ArrowHead, PainterStateGuard, WidgetStyle, PointConversions
//   4. Repolishing widgets       Repolish
//   5. Opening the file manager  FileManager, WebPage
//   6. Path prompts              PathPrompts
//   7. Notices and questions     Notice, Question
//   8. On an accessibility bus   AccessibilityBus
//   9. Tool bars by keys         ToolBarKeys
//  10. Keys                      PressKey, PressOnReturn, LeaveArrows
//  11. Keyed items               ItemChosenByKey, ItemKeyOf
//  12. Name fields               NameField
//  13. Tab stops                 TabStop
//  14. Mnemonics                 Mnemonic
//  15. Menu entries              MenuEntries
//  16. Accessible roles          AccessibleRole

#include "qt_ext/accessible_events.h"
#include "qt_ext/accessible_role.h"
#include "qt_ext/arrow_head.h"
#include "qt_ext/file_manager.h"
#include "qt_ext/io/image_file.h"
#include "qt_ext/keyed_items.h"
#include "qt_ext/keys.h"
#include "qt_ext/menu_entries.h"
#include "qt_ext/mnemonic.h"
#include "qt_ext/name_field.h"
#include "qt_ext/notice.h"
#include "qt_ext/painter_state_guard.h"
#include "qt_ext/path_prompts.h"
#include "qt_ext/point_conversions.h"
#include "qt_ext/qt_ext_signals.h"
#include "qt_ext/repolish.h"
#include "qt_ext/tab_focus.h"
#include "qt_ext/testing/accessibility_bus.h"
#include "qt_ext/testing/qt_test_files.h"
#include "qt_ext/testing/url_recorder.h"
#include "qt_ext/tool_bar_keys.h"
#include "qt_ext/web_page.h"
#include "qt_ext/widget_style.h"

#include "test_app.h"

#include "utils/io/file_io.h"
#include "utils/scope/scope_guard.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

// ---- Checked connections ----

namespace CheckedConnectTests {

TEST(CheckedConnect, ConnectsExistingSignalsAndSlots)
{
    QTimer sender;
    QTimer receiver;
    receiver.setInterval(5);
    QT_CHECKED_CONNECT(&sender, SIGNAL(objectNameChanged(QString)), &receiver, SLOT(stop()), Qt::DirectConnection);
    receiver.start();
    sender.setObjectName("changed");
    EXPECT_FALSE(receiver.isActive());
}

TEST(CheckedConnectDeathTest, RefusedConnectionEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto connectMissing = [] {
        QTimer sender;
        QTimer receiver;
        QT_CHECKED_CONNECT(&sender, SIGNAL(noSuchSignal()), &receiver, SLOT(stop()), Qt::AutoConnection);
    };
    EXPECT_DEATH(connectMissing(), "QT_CHECKED_CONNECT.*CHECKED_CONNECT failed.*qt_ext_signals");
    const auto connectIncompatible = [] {
        QTimer sender;
        QTimer receiver;
        QT_CHECKED_CONNECT(&sender, SIGNAL(timeout()), &receiver, SLOT(start(int)), Qt::AutoConnection);
    };
    EXPECT_DEATH(connectIncompatible(), "CHECKED_CONNECT failed");
}

} // namespace CheckedConnectTests

// ---- Picture files ----
// The picture reader: regular files only, never waiting on a FIFO or a device, the format from
// the content, pictures beyond the image readers' limit refused from their header.

namespace ImageFileTests {

namespace fs = boost::filesystem;

class ImageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        ASSERT_TRUE(dir.isValid());
    }

    fs::path path(const char* name) const { return QtExt::filePath(dir.path()) / name; }
    // A PNG picture of the size at the path, written by bytes: the name need not be text.
    fs::path picture(const fs::path& file, QSize size = QSize(8, 4)) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(qRgb(10, 100, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, "PNG"));
        TestFiles::writeFile(file, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        return file;
    }

    QtTestFiles::TemporaryDir dir;
};

TEST_F(ImageFileTest, OnlyRegularFilesAreReadAndNothingIsWaitedOn)
{
    const fs::path good = picture(path("good.png"));
    const fs::path fifo = path("fifo.png");
    TestFiles::makeFifo(fifo);
    const fs::path link = path("link.png");
    TestFiles::makeLink(good, link);
    const fs::path fifoLink = path("fifo-link.png");
    TestFiles::makeLink(fifo, fifoLink);
    // A JPEG picture named like a PNG one: its content decides.
    const fs::path mislabelled = path("really.png");
    QImage jpeg(8, 4, QImage::Format_RGB32);
    jpeg.fill(Qt::gray);
    ASSERT_TRUE(QtTestFiles::savePicture(jpeg, QString::fromStdString(mislabelled.string()), "JPG"));
    // A name whose bytes are no UTF-8 text reaches the file as it is.
    const fs::path latin1 = picture(path("caf\xe9.png"));

    const struct {
        fs::path path;
        bool read;
    } cases[] = {
        {good, true},
        {link, true},
        {mislabelled, true},
        {latin1, true},
        {fifo, false},
        {fifoLink, false},
        {QtExt::filePath(dir.path()), false},
        {"/dev/zero", false},
        {path("none.png"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(QtExt::openRegularFile(c.path) != nullptr, c.read);
        EXPECT_EQ(QtExt::imageFileSize(c.path), c.read ? QSize(8, 4) : QSize());
        const QtExt::ImageFileRead read = QtExt::readImageFile(c.path);
        EXPECT_EQ(read.image.isNull(), !c.read);
        EXPECT_EQ(read.error.isEmpty(), c.read);
        EXPECT_FALSE(read.tooLarge);
    }
}

// A reader handed the opened file's URL reads that file, whatever took its name since it was
// opened: a file moved there by a rename, or the name gone.
TEST_F(ImageFileTest, AnOpenedFilesUrlNamesTheOpenedFileNotItsName)
{
    const fs::path name = path("clip.bin");
    TestFiles::writeFile(name, "opened");
    const std::unique_ptr<QFile> opened = QtExt::openRegularFile(name);
    ASSERT_NE(opened, nullptr);
    const QUrl url = QtExt::openedFileUrl(*opened);
    ASSERT_TRUE(url.isLocalFile());
    TestFiles::writeFile(path("other.bin"), "another file");
    TestFiles::rename(path("other.bin"), name);
    const std::string through = utils::readFileStart(QtExt::filePath(url.toLocalFile()), 64).value_or("");
    EXPECT_EQ(through, "opened");
    TestFiles::remove(name);
    EXPECT_EQ(utils::readFileStart(QtExt::filePath(url.toLocalFile()), 64).value_or(""), "opened");
}

TEST_F(ImageFileTest, PicturesBeyondTheReadersLimitAreRefusedFromTheirHeader)
{
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    const auto restore = utils::onScopeExit([limit] { QImageReader::setAllocationLimit(limit); });
    EXPECT_EQ(QtExt::maxImageBytes(), 1024 * 1024);
    EXPECT_TRUE(QtExt::fitsImageLimit(QSize(512, 512)));
    EXPECT_FALSE(QtExt::fitsImageLimit(QSize(513, 512)));
    EXPECT_TRUE(QtExt::fitsImageLimit(QSize())) << "an unknown size is the readers' to judge";

    const QtExt::ImageFileRead big = QtExt::readImageFile(picture(path("big.png"), QSize(1024, 1024)));
    EXPECT_TRUE(big.image.isNull());
    EXPECT_TRUE(big.tooLarge);
    EXPECT_EQ(big.error, "1024 × 1024 pixels take 4.0 MiB decoded, more than the preview's limit of 1.0 MiB");
    EXPECT_FALSE(QtExt::readImageFile(picture(path("fits.png"), QSize(512, 512))).image.isNull());

    QImageReader::setAllocationLimit(0);
    EXPECT_EQ(QtExt::maxImageBytes(), 0);
    EXPECT_TRUE(QtExt::fitsImageLimit(QSize(100000, 100000))) << "no limit";
}

TEST_F(ImageFileTest, UndecodableContentIsToldApartFromAFileThatCannotBeRead)
{
    const fs::path text = path("notes.png");
    TestFiles::writeFile(text.string(), "no picture");
    const QtExt::ImageFileRead read = QtExt::readImageFile(text);
    EXPECT_TRUE(read.image.isNull());
    EXPECT_TRUE(read.undecodable);
    EXPECT_FALSE(read.error.isEmpty());
    const QtExt::ImageFileRead missing = QtExt::readImageFile(path("none.png"));
    EXPECT_FALSE(missing.undecodable) << "a missing file may appear: it is tried again";
}

} // namespace ImageFileTests

// ---- Painting helpers ----

namespace PaintingTests {

TEST(ArrowHead, BaseCornersThenTip)
{
    const struct {
        QPointF tip;
        QPointF direction;
        float length;
        float width;
        bool closed;
        QPolygonF expected;
    } cases[] = {
        {{10, 0}, {1, 0}, 4, 2, false, QPolygonF({{6, -1}, {6, 1}, {10, 0}})},
        {{0, 0}, {0, 1}, 3, 4, false, QPolygonF({{2, -3}, {-2, -3}, {0, 0}})},
        {{5, 5}, {-1, 0}, 1, 1, false, QPolygonF({{6, 5.5}, {6, 4.5}, {5, 5}})},
        // Closed: the first base corner again, so the outline of a path ends where it started.
        {{10, 0}, {1, 0}, 4, 2, true, QPolygonF({{6, -1}, {6, 1}, {10, 0}, {6, -1}})},
        {{0, 0}, {0, -1}, 7, 3, true, QPolygonF({{-1.5, 7}, {1.5, 7}, {0, 0}, {-1.5, 7}})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QtExt::arrowHeadPolygon(c.tip, c.direction, c.length, c.width, c.closed), c.expected);
    }
}

TEST(ArrowHead, DrawsWithThePaintersBrush)
{
    ensureTestApp();
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    QtExt::drawArrowHead(&painter, {18, 10}, {1, 0}, 12, 12);
    painter.end();
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::red));  // inside
    EXPECT_EQ(image.pixelColor(10, 2), QColor(Qt::white)); // outside, beside the slanted edge
    EXPECT_EQ(image.pixelColor(2, 10), QColor(Qt::white)); // behind the base
}

TEST(PainterStateGuard, RestoresWhenTheScopeThrows)
{
    ensureTestApp();
    QImage image(4, 4, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setPen(QColor(Qt::blue));
    painter.setOpacity(0.5);
    try {
        QtExt::PainterStateGuard guard(&painter);
        painter.setPen(QColor(Qt::green));
        painter.setOpacity(1.0);
        painter.translate(3, 3);
        throw std::runtime_error("drawing failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(painter.pen().color(), QColor(Qt::blue));
    EXPECT_EQ(painter.opacity(), 0.5);
    EXPECT_TRUE(painter.transform().isIdentity());
}

TEST(WidgetStyle, FontsAndTextColour)
{
    ensureTestApp();
    QFont points;
    points.setPointSizeF(10.0);
    EXPECT_DOUBLE_EQ(QtExt::scaledFont(points, 1.5f).pointSizeF(), 15.0);
    QFont pixels;
    pixels.setPixelSize(12);
    EXPECT_EQ(QtExt::scaledFont(pixels, 1.5f).pixelSize(), 18);

    QWidget widget;
    widget.setFont(points);
    QtExt::scaleWidgetFont(&widget, 0.5f);
    EXPECT_DOUBLE_EQ(widget.font().pointSizeF(), 5.0);

    QtExt::setTextColor(&widget, QColor(10, 20, 30));
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(widget.palette().brush(group, QPalette::Text), QBrush(QColor(10, 20, 30))) << group;
    }
}

TEST(PointConversions, ConvertAndMeasure)
{
    EXPECT_EQ(QtExt::toVec2(QPointF(1.25, -2.5)), glm::vec2(1.25f, -2.5f));
    EXPECT_EQ(QtExt::toQPointF(glm::vec2(3.5f, 4.0f)), QPointF(3.5, 4.0));
    EXPECT_EQ(QtExt::squaredDistance({1, 1}, {4, 5}), 25.0f);
    // Computed in double: the large common offset cancels before narrowing.
    EXPECT_EQ(QtExt::squaredDistance({1e8, 0}, {1e8 + 3, 4}), 25.0f);
}

} // namespace PaintingTests

// ---- Repolishing widgets ----

namespace RepolishTests {

// Counts the polish calls each widget receives.
class CountingStyle : public QProxyStyle {
public:
    CountingStyle()
        : QProxyStyle(QStyleFactory::create("Fusion"))
    {
    }
    void polish(QWidget* widget) override
    {
        ++polished[widget];
        QProxyStyle::polish(widget);
    }
    using QProxyStyle::polish;

    QMap<const QWidget*, int> polished;
};

class Repolish : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        style = new CountingStyle;
        QApplication::setStyle(style); // the application owns it
        root = std::make_unique<QWidget>();
        child = new QLabel("child", root.get());
        grandChild = new QLabel("grand child", child);
        other = std::make_unique<QLabel>("other");
        style->polished.clear();
    }
    void TearDown() override
    {
        if (QtExt::isRepolishBatchOpen()) {
            QtExt::flushRepolishQueue();
        }
    }

    CountingStyle* style = nullptr;
    std::unique_ptr<QWidget> root;
    QLabel* child = nullptr;
    QLabel* grandChild = nullptr;
    std::unique_ptr<QLabel> other;
};

TEST_F(Repolish, OnlyChangesRepolish)
{
    EXPECT_TRUE(QtExt::setPropertyIfChanged(root.get(), "selected", true));
    EXPECT_EQ(root->property("selected"), QVariant(true));
    EXPECT_EQ(style->polished.value(root.get()), 1);
    EXPECT_EQ(style->polished.value(child), 1);
    EXPECT_EQ(style->polished.value(grandChild), 1);
    EXPECT_EQ(style->polished.value(other.get()), 0);

    style->polished.clear();
    EXPECT_FALSE(QtExt::setPropertyIfChanged(root.get(), "selected", true));
    EXPECT_TRUE(style->polished.isEmpty());
    EXPECT_TRUE(QtExt::setPropertyIfChanged(grandChild, "selected", false));
    EXPECT_EQ(style->polished.value(grandChild), 1);
    EXPECT_EQ(style->polished.size(), 1);
}

TEST_F(Repolish, BatchRepolishesEachWidgetOnceAtFlush)
{
    QtExt::beginRepolishBatch();
    EXPECT_TRUE(QtExt::isRepolishBatchOpen());
    EXPECT_TRUE(QtExt::setPropertyIfChanged(root.get(), "loaded", 1));
    EXPECT_TRUE(QtExt::setPropertyIfChanged(root.get(), "loaded", 2));
    EXPECT_TRUE(QtExt::setPropertyIfChanged(root.get(), "editing", true));
    EXPECT_TRUE(QtExt::setPropertyIfChanged(child, "activated", true));
    auto* doomed = new QLabel("doomed");
    EXPECT_TRUE(QtExt::setPropertyIfChanged(doomed, "selected", true));
    delete doomed;
    EXPECT_TRUE(style->polished.isEmpty());

    QtExt::flushRepolishQueue();
    EXPECT_FALSE(QtExt::isRepolishBatchOpen());
    EXPECT_EQ(style->polished.value(root.get()), 1);
    EXPECT_EQ(style->polished.value(child), 1);
    EXPECT_EQ(style->polished.value(grandChild), 1);
    EXPECT_EQ(style->polished.size(), 3);

    // The queue was emptied: a second flush does nothing.
    style->polished.clear();
    QtExt::flushRepolishQueue();
    EXPECT_TRUE(style->polished.isEmpty());
}

TEST_F(Repolish, StyleSheetSelectorsFollowTheProperty)
{
    QLabel label("text");
    label.setStyleSheet(R"(QLabel { color: #000000; } QLabel[selected="true"] { color: #ff0000; })");
    label.ensurePolished();
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 0));
    QtExt::setPropertyIfChanged(&label, "selected", true);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QtExt::setPropertyIfChanged(&label, "selected", false);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 0));
}

} // namespace RepolishTests

// ---- Opening the file manager ----

namespace FileManagerTests {

// Takes the place of the desktop's file manager for file URLs: one that starts (open), or one
// that cannot be started (a handler without its slot, for which QDesktopServices::openUrl fails).
// The notice boxes open now, by their texts.
QStringList openNotices()
{
    QStringList texts;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            texts << box->text();
        }
    }
    return texts;
}

class FileManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        ASSERT_TRUE(dir.isValid());
        QtTestFiles::makeFolders(dir.filePath("folder"));
        file = dir.filePath("folder/effect.cved");
        QtTestFiles::writeFile(file, {});
        QDesktopServices::setUrlHandler("file", &recorder, "open");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler("file");
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget)) {
                delete widget;
            }
        }
    }

    QtTestFiles::TemporaryDir dir;
    QString file;
    QtExtTesting::UrlRecorder recorder;
};

TEST_F(FileManager, TellsFilesFromFolders)
{
    EXPECT_TRUE(QtExt::isFilePath(file));
    EXPECT_FALSE(QtExt::isFilePath(dir.filePath("folder")));
    EXPECT_TRUE(QtExt::isFilePath(dir.filePath("missing")));
}

TEST_F(FileManager, OpensTheFolderOfExistingItems)
{
    const QString folder = dir.filePath("folder");
    EXPECT_TRUE(QtExt::openInFileManager(nullptr, folder));
    EXPECT_TRUE(QtExt::openInFileManager(nullptr, file));
    EXPECT_EQ(recorder.opened, (QList<QUrl>{QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder)}));
    EXPECT_TRUE(openNotices().isEmpty());
}

TEST_F(FileManager, ShowsItemsByTheirFolder)
{
    const QString folder = dir.filePath("folder");
    EXPECT_TRUE(QtExt::showInExplorer(nullptr, file));
    EXPECT_TRUE(QtExt::showInExplorer(nullptr, folder));
    EXPECT_TRUE(QtExt::showInExplorer(nullptr, dir.filePath("folder/not-yet-exported.js")));
    EXPECT_EQ(recorder.opened,
              (QList<QUrl>{QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder)}));
    EXPECT_TRUE(openNotices().isEmpty());
}

// What cannot be shown is told in a notice naming it, and nothing is opened: a path that does not
// exist, or a file manager that cannot be started.
TEST_F(FileManager, TellsWhatItCannotShow)
{
    struct Case {
        const char* what;
        bool (*reveal)(QWidget*, const QString&);
        QString path;
        bool starts;
        const char* told;
    };
    const QString missing = dir.filePath("missing/thing.png");
    const Case cases[] = {
        {"a missing item", &QtExt::openInFileManager, missing, true, "does not exist"},
        {"a missing item's folder", &QtExt::showInExplorer, missing, true, "does not exist"},
        {"no file manager for a folder", &QtExt::openInFileManager, dir.filePath("folder"), false,
         "No file manager could be started"},
        {"no file manager for a file", &QtExt::showInExplorer, file, false, "No file manager could be started"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        QDesktopServices::setUrlHandler("file", &recorder, c.starts ? "open" : "launch");
        recorder.opened.clear();
        EXPECT_FALSE(c.reveal(nullptr, c.path));
        const QStringList told = openNotices();
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.front().contains(c.told)) << told.front().toStdString();
        EXPECT_TRUE(told.front().contains(QDir::toNativeSeparators(c.path))) << told.front().toStdString();
        EXPECT_TRUE(recorder.opened.isEmpty());
    }
}

// Only a page of the web is opened: http or https with a host, as a user types it; a file, a
// program or another scheme named by a received project or a server opens nothing.
TEST(WebPage, OpensOnlyPagesOfTheWeb)
{
    ensureTestApp();
    QtExtTesting::UrlRecorder recorder({"http", "https", "file", "ftp", "javascript", "mailto", "smb"});
    const struct {
        const char* address;
        const char* opened; // null: nothing
    } cases[] = {
        {"https://v.example/?a=1&b=2", "https://v.example/?a=1&b=2"},
        {"HTTP://V.example/watch", "http://v.example/watch"},
        {"  https://v.example/x  ", "https://v.example/x"},
        {"v.example/watch", "http://v.example/watch"},
        {"https://user@v.example:8080/x", "https://user@v.example:8080/x"},
        {"", nullptr},
        {"   ", nullptr},
        {"file:///etc/passwd", nullptr},
        {"/usr/bin/xterm", nullptr},
        {"~/fx.cved", nullptr},
        {"javascript:alert(1)", nullptr},
        {"mailto:someone@v.example", nullptr},
        {"ftp://v.example/x", nullptr},
        {"smb://v.example/share", nullptr},
        {"http:///path", nullptr},
        {"https://", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        recorder.opened.clear();
        const QUrl page = QtExt::webPageUrl(QString::fromUtf8(c.address));
        EXPECT_EQ(QtExt::openWebPage(QString::fromUtf8(c.address)), c.opened != nullptr);
        if (c.opened) {
            EXPECT_EQ(page, QUrl(QString::fromUtf8(c.opened)));
            EXPECT_EQ(recorder.opened, QList<QUrl>{QUrl(QString::fromUtf8(c.opened))});
        } else {
            EXPECT_TRUE(page.isEmpty()) << page.toString().toStdString();
            EXPECT_TRUE(recorder.opened.isEmpty());
        }
    }
}

} // namespace FileManagerTests

// ---- Path prompts ----

namespace PathPromptsTests {

namespace fs = boost::filesystem;

// Runs `act` on the next modal dialog as soon as it is shown.
void onNextModal(std::function<void(QWidget*)> act)
{
    QTimer::singleShot(0, [act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            act(modal);
        } else {
            onNextModal(act);
        }
    });
}

struct Seen {
    QString dialogTitle;
    QString dialogDirectory;
    bool dirsOnly = false;
    QStringList nameFilters;
    QString questionTitle;
    QString questionText;
    bool hasDefaultButton = true;
    QString errorTitle;
    QString errorText;
};

// Answers the file dialog with `choice` (cancels when empty), then the question with `yes`;
// an error box that follows is recorded and closed.
void answer(Seen& seen, const fs::path& choice, bool yes)
{
    onNextModal([&seen, choice, yes](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        seen.dialogTitle = dialog->windowTitle();
        seen.dialogDirectory = dialog->directory().absolutePath();
        seen.dirsOnly = dialog->testOption(QFileDialog::ShowDirsOnly);
        seen.nameFilters = dialog->nameFilters();
        if (choice.empty()) {
            dialog->reject();
            return;
        }
        onNextModal([&seen, yes](QWidget* modal) {
            auto* question = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(question, nullptr);
            seen.questionTitle = question->windowTitle();
            seen.questionText = question->text();
            seen.hasDefaultButton = question->defaultButton() != nullptr;
            onNextModal([&seen](QWidget* modal) {
                if (auto* error = qobject_cast<QMessageBox*>(modal)) {
                    seen.errorTitle = error->windowTitle();
                    seen.errorText = error->text();
                    error->button(QMessageBox::Ok)->click();
                }
            });
            question->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        if (fs::is_directory(choice)) {
            dialog->setDirectory(QString::fromStdString(choice.string()));
        } else {
            dialog->setDirectory(QString::fromStdString(choice.parent_path().string()));
            dialog->selectFile(QString::fromStdString(choice.filename().string()));
        }
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

class PathPrompts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        base = fs::temp_directory_path() / fs::unique_path("prompts-%%%%-%%%%");
        TestFiles::makeFolders(base / "export/web");
        TestFiles::makeFolders(base / "tex");
        TestFiles::makeFolders(base.parent_path() / (base.filename().string() + "-out"));
        base = fs::canonical(base);
        outside = fs::canonical(base.parent_path() / (base.filename().string() + "-out"));
        TestFiles::writeFile((base / "tex/old.png").string(), "x");
        TestFiles::writeFile((base / "tex/new.png").string(), "x");
    }
    void TearDown() override
    {
        TestFiles::removeAll(base);
        TestFiles::removeAll(outside);
    }

    fs::path base;
    fs::path outside;
};

TEST_F(PathPrompts, DirectoryKeptRelativeToTheBase)
{
    Seen seen;
    answer(seen, base / "export/web", true);
    const auto result = utils::askDirectoryPath(nullptr, "Select export directory", base / "export/./web/..", base);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->string(), "export/web");
    EXPECT_EQ(seen.dialogTitle, "Select export directory");
    EXPECT_EQ(seen.dialogDirectory.toStdString(), (base / "export").string());
    EXPECT_TRUE(seen.dirsOnly);
    EXPECT_EQ(seen.questionTitle, "Path type");
    EXPECT_EQ(seen.questionText, "Do you want to use <b>relative</b> path?");
    EXPECT_FALSE(seen.hasDefaultButton);
    EXPECT_TRUE(seen.errorText.isEmpty());
}

TEST_F(PathPrompts, DirectoryAnswers)
{
    const struct {
        const char* what;
        fs::path choice; // empty: cancel
        bool yes;
        fs::path baseDirectory;
        boost::optional<std::string> result;
        bool error;
    } cases[] = {
        {"outside the base, relative", outside, true, base, "../" + outside.filename().string(), false},
        {"the base itself", base, true, base, std::string(), false},
        {"absolute wanted", outside, false, base, outside.string(), false},
        {"no relative form", outside, true, "relative/base", boost::none, true},
        {"no relative form, absolute wanted", outside, false, "relative/base", outside.string(), false},
        {"cancelled", fs::path(), true, base, boost::none, false},
    };
    for (const auto& c : cases) {
        Seen seen;
        answer(seen, c.choice, c.yes);
        const auto result = utils::askDirectoryPath(nullptr, "Select textures directory", base, c.baseDirectory);
        EXPECT_EQ(result ? boost::optional<std::string>(result->string()) : boost::none, c.result) << c.what;
        if (c.error) {
            EXPECT_EQ(seen.errorTitle, "Error") << c.what;
            EXPECT_EQ(seen.errorText, "Cannot create relative path") << c.what;
        } else {
            EXPECT_TRUE(seen.errorText.isEmpty()) << c.what;
        }
    }
}

TEST_F(PathPrompts, FileStartsInTheFolderOfTheCurrentPath)
{
    Seen seen;
    answer(seen, base / "tex/new.png", true);
    const auto result =
        utils::askFilePath(nullptr, "Select image", base / "tex/old.png", "Images (*.png *.jpg)", base);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->string(), "tex/new.png");
    EXPECT_EQ(seen.dialogTitle, "Select image");
    EXPECT_EQ(seen.dialogDirectory.toStdString(), (base / "tex").string());
    EXPECT_FALSE(seen.dirsOnly);
    EXPECT_EQ(seen.nameFilters, QStringList{"Images (*.png *.jpg)"});

    Seen absolute;
    answer(absolute, base / "tex/new.png", false);
    EXPECT_EQ(utils::askFilePath(nullptr, "Select video", base / "tex/old.png", "", base), base / "tex/new.png");
}

// A folder as the current path (a picker without a file yet starts in its resource's folder).
TEST_F(PathPrompts, FileStartsInTheCurrentPathWhenItIsAFolder)
{
    const fs::path cases[] = {base / "tex", base / "export/web", base / "gone"};
    const fs::path expected[] = {base / "tex", base / "export/web", base};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].string());
        Seen seen;
        answer(seen, {}, false);
        EXPECT_FALSE(utils::askFilePath(nullptr, "Select image", cases[i], "", base));
        EXPECT_EQ(seen.dialogDirectory.toStdString(), expected[i].string());
    }
}

} // namespace PathPromptsTests

// ---- Notices and questions ----

namespace NoticeTests {

// The alerts handed to the accessibility watcher while the recorder lives, each with the name
// and the description of its object at the time.
class AlertRecorder {
public:
    struct Alert {
        QPointer<QObject> object;
        QString name;
        QString description;
    };

    AlertRecorder()
    {
        previous_ = QtExt::setAccessibleEventWatcher(&AlertRecorder::record);
        current() = this;
    }
    ~AlertRecorder()
    {
        QtExt::setAccessibleEventWatcher(previous_);
        current() = nullptr;
    }
    AlertRecorder(const AlertRecorder&) = delete;
    AlertRecorder& operator=(const AlertRecorder&) = delete;

    std::vector<Alert> alerts;

private:
    static AlertRecorder*& current()
    {
        static AlertRecorder* recorder = nullptr;
        return recorder;
    }
    static void record(QAccessibleEvent* event)
    {
        if (event->type() != QAccessible::Alert || !current()) {
            return;
        }
        QAccessibleInterface* object = event->accessibleInterface();
        current()->alerts.push_back({event->object(), object ? object->text(QAccessible::Name) : QString(),
                                     object ? object->text(QAccessible::Description) : QString()});
    }

    QtExt::AccessibleEventWatcher previous_ = nullptr;
};

// What a notice box showed, and the key that closed it.
struct SeenBox {
    QString title;
    QString text;
    QString informative;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool closed = false;
};

// Records the next notice box as soon as it shows and closes it by the key, sent where a user's
// key goes: Return and Escape to the box, Space to its button.
void closeNextBox(SeenBox& seen, Qt::Key key)
{
    QTimer::singleShot(0, [&seen, key] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            closeNextBox(seen, key);
            return;
        }
        seen = {box->windowTitle(), box->text(), box->informativeText(), box->icon(), {}, false};
        for (QAbstractButton* button : box->buttons()) {
            seen.buttons << button->text();
        }
        QTest::keyClick(key == Qt::Key_Space ? static_cast<QWidget*>(box->button(QMessageBox::Ok)) : box, key);
        seen.closed = !box->isVisible();
    });
}

// A notice box says its title, text and informative text, has one OK button that each key
// presses, and raises one alert naming it by its title (its gravity without one) and describing
// it by its texts as plain text.
TEST(Notice, ABoxIsNamedDescribedAlertedAndClosedByEachKey)
{
    ensureTestApp();
    const struct {
        QtExt::Gravity gravity;
        const char* title;
        const char* text;
        const char* informative;
        Qt::Key key;
        QMessageBox::Icon icon;
        const char* name;
        const char* description;
    } cases[] = {
        {QtExt::Gravity::Information, "Add block", "Open an emitter to add blocks to it.", "", Qt::Key_Return,
         QMessageBox::Information, "Add block", "Open an emitter to add blocks to it."},
        {QtExt::Gravity::Warning, "", "Texture has to be inside textures root directory.", "", Qt::Key_Escape,
         QMessageBox::Warning, "Warning", "Texture has to be inside textures root directory."},
        {QtExt::Gravity::Critical, "Error saving file", "Can't save file\n/p/a.cved", "No space left on device",
         Qt::Key_Space, QMessageBox::Critical, "Error saving file",
         "Can't save file\n/p/a.cved\nNo space left on device"},
        {QtExt::Gravity::Critical, "", "Can't copy texture <b>a&amp;b.png</b>.<br>It leaves the folder.", "",
         Qt::Key_Return, QMessageBox::Critical, "Error", "Can't copy texture a&b.png.\nIt leaves the folder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AlertRecorder recorder;
        SeenBox seen;
        closeNextBox(seen, c.key);
        QtExt::tell(nullptr, c.gravity, c.title, c.text, c.informative);
        EXPECT_TRUE(seen.closed) << "the key closes the box";
        EXPECT_EQ(seen.title, c.title);
        EXPECT_EQ(seen.text, c.text);
        EXPECT_EQ(seen.informative, c.informative);
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons.size(), 1);
        ASSERT_EQ(recorder.alerts.size(), 1u);
        EXPECT_EQ(recorder.alerts[0].name, c.name);
        EXPECT_EQ(recorder.alerts[0].description, c.description);
    }
}

// A box that does not wait shows at once, modal, raises its alert and goes once closed.
TEST(Notice, ABoxThatDoesNotWaitAlertsAndGoesOnceClosed)
{
    ensureTestApp();
    AlertRecorder recorder;
    QPointer<QMessageBox> box = QtExt::openNotice(nullptr, QtExt::Gravity::Critical, "Error while creating project",
                                                  "Close it first.");
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isModal());
    ASSERT_EQ(recorder.alerts.size(), 1u);
    EXPECT_EQ(recorder.alerts[0].object, box.data());
    EXPECT_EQ(recorder.alerts[0].description, "Close it first.");
    QTest::keyClick(box.data(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
}

// A widget that shows a notice is described by its plain text and named in an alert.
// A box whose text holds a link (a help's "Read more...") lets Tab reach it; other boxes keep
// their text out of the Tab order.
TEST(Notice, TheLinksOfABoxAreReachedByKeys)
{
    ensureTestApp();
    const struct {
        const char* text;
        bool keyboardLinks;
    } cases[] = {
        {"<p>Lerp.<p><a href=\"https://docs/lerp\">Read more...</a>", true},
        {"Plain text without a link", false},
        {"<b>Rich</b> text without a link", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QPointer<QMessageBox> box = QtExt::openNotice(nullptr, QtExt::Gravity::Information, "Help", c.text);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->textInteractionFlags().testFlag(Qt::LinksAccessibleByKeyboard), c.keyboardLinks);
        // A style sheet restyles the box, which gives its text the style's flags again.
        box->setStyleSheet(QStringLiteral("QMessageBox { margin: 1px; }"));
        EXPECT_EQ(box->textInteractionFlags().testFlag(Qt::LinksAccessibleByKeyboard), c.keyboardLinks);
        box->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(Notice, AnnouncingDescribesTheWidgetAndRaisesItsAlert)
{
    ensureTestApp();
    AlertRecorder recorder;
    QLabel console;
    console.setAccessibleName("Export messages");
    QtExt::announce(&console, "<b>fire.cved:</b><br>The exporter refused it.");
    ASSERT_EQ(recorder.alerts.size(), 1u);
    EXPECT_EQ(recorder.alerts[0].object, &console);
    EXPECT_EQ(recorder.alerts[0].name, "Export messages");
    EXPECT_EQ(recorder.alerts[0].description, "fire.cved:\nThe exporter refused it.");
}

// What a question's box showed, the answers it offered by their texts, and whether it was still
// open after each key.
struct SeenQuestion {
    QString title;
    QString text;
    QString informative;
    QString details;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
    std::vector<bool> openAfter;
};

// Records the next question's box as soon as it shows and sends it the keys in turn, where a
// user's key goes: to the box's focus widget, or, for Escape, to the box; a key named by a
// button's text goes to that button (Space then presses it). Stops once the box has closed.
struct Keystroke {
    Qt::Key key;
    const char* onButton = nullptr;
};

void answerNextQuestion(SeenQuestion& seen, std::vector<Keystroke> keys)
{
    QTimer::singleShot(0, [&seen, keys] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            answerNextQuestion(seen, keys);
            return;
        }
        seen = {box->windowTitle(), box->text(), box->informativeText(), box->detailedText(), box->icon(), {}, {}, {}};
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) != QMessageBox::ActionRole) { // the details' button
                seen.buttons << button->text();
            }
        }
        seen.buttons.sort();
        // The button Return presses: the default answer, or the one the box chose.
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            if (button->isDefault()) {
                seen.defaultButton = button->text();
            }
        }
        const QPointer<QMessageBox> alive(box);
        for (const Keystroke& stroke : keys) {
            QWidget* target = box->focusWidget() ? box->focusWidget() : box;
            if (stroke.onButton) {
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text() == QLatin1String(stroke.onButton)) {
                        target = button;
                    }
                }
            }
            QTest::keyClick(stroke.key == Qt::Key_Escape ? static_cast<QWidget*>(box) : target, stroke.key);
            seen.openAfter.push_back(alive && alive->isVisible());
            if (!seen.openAfter.back()) {
                return;
            }
        }
        box->done(0); // no key answered it
    });
}

using QtExt::Answer;

// A question's box says its title and texts, offers its answers under their own texts, and raises
// one alert naming it by its title (a nameless one as a question) and describing it by its texts;
// Return presses the default answer, Escape the escape answer (the one answer that declines
// without one, and nothing when there is none such), Space the focused answer.
TEST(Question, ABoxIsNamedDescribedAlertedAndAnsweredByEachKey)
{
    ensureTestApp();
    const struct {
        const char* name;
        QtExt::Question question;
        std::vector<Keystroke> keys;
        Answer answer;
        QMessageBox::Icon icon;
        QStringList buttons;
        const char* defaultButton;
        const char* accessibleName;
        const char* description;
        std::vector<bool> openAfter;
    } cases[] = {
        {"Return presses the default answer",
         {.title = "Delete", .text = "Do you really want to delete selected resources?", .informative = "a.cved\nb/",
          .choices = {Answer::Yes, Answer::No}, .defaultAnswer = Answer::No, .escapeAnswer = Answer::No},
         {{Qt::Key_Return}}, Answer::No, QMessageBox::Question, {"&No", "&Yes"}, "&No", "Delete",
         "Do you really want to delete selected resources?\na.cved\nb/", {false}},
        {"Space presses the focused answer",
         {.title = "Delete", .text = "Do you really want to delete selected resources?",
          .choices = {Answer::Yes, Answer::No}, .defaultAnswer = Answer::No},
         {{Qt::Key_Space, "&Yes"}}, Answer::Yes, QMessageBox::Question, {"&No", "&Yes"}, "&No", "Delete",
         "Do you really want to delete selected resources?", {false}},
        {"Escape presses the escape answer",
         {.title = "Recovered unsaved changes", .text = "Recovered unsaved changes from\n/p/a.autosave",
          .informative = "a.cved shows them as unsaved changes.",
          .choices = {{Answer::Yes, "Keep"}, {Answer::Discard, "Drop"}, {Answer::YesToAll, "Keep all"}},
          .defaultAnswer = Answer::Yes, .escapeAnswer = Answer::Yes, .gravity = QtExt::Gravity::Information},
         {{Qt::Key_Escape}}, Answer::Yes, QMessageBox::Information, {"Drop", "Keep", "Keep all"}, "Keep",
         "Recovered unsaved changes", "Recovered unsaved changes from\n/p/a.autosave\na.cved shows them as unsaved changes.",
         {false}},
        {"Escape presses the one answer that declines",
         {.title = "Unsaved settings", .text = "Project \"p\" has unsaved settings.",
          .informative = "Do you want to save them?", .choices = {Answer::Yes, Answer::No, Answer::Cancel}},
         {{Qt::Key_Escape}}, Answer::Cancel, QMessageBox::Question, {"&No", "&Yes", "Cancel"}, "&Yes",
         "Unsaved settings", "Project \"p\" has unsaved settings.\nDo you want to save them?", {false}},
        {"Escape leaves a box without one open",
         {.title = "Changed on disk", .text = "Unsaved resource was changed on a disk\n/p/a.cved",
          .choices = {Answer::Yes, Answer::YesToAll, Answer::No, Answer::NoToAll}},
         {{Qt::Key_Escape}, {Qt::Key_Space, "N&o to All"}}, Answer::NoToAll, QMessageBox::Question,
         {"&No", "&Yes", "N&o to All", "Yes to &All"}, "&Yes", "Changed on disk",
         "Unsaved resource was changed on a disk\n/p/a.cved", {true, false}},
        {"A warning with its details and rich text",
         {.title = "Clean obsolete export files", .text = "Delete the <b>obsolete</b> files?", .informative = "a.js",
          .details = "a.js\nb.js\n", .choices = {Answer::Yes, Answer::No}, .defaultAnswer = Answer::No,
          .escapeAnswer = Answer::No, .gravity = QtExt::Gravity::Warning},
         {{Qt::Key_Return, "&Yes"}}, Answer::Yes, QMessageBox::Warning, {"&No", "&Yes"}, "&No",
         "Clean obsolete export files", "Delete the obsolete files?\na.js", {false}},
        {"A question without a title is named as one",
         {.title = "", .text = "Switch?", .choices = {Answer::Ok, Answer::Cancel}},
         {{Qt::Key_Return}}, Answer::Ok, QMessageBox::Question, {"OK", "Cancel"}, "OK", "Question", "Switch?",
         {false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AlertRecorder recorder;
        SeenQuestion seen;
        answerNextQuestion(seen, c.keys);
        EXPECT_EQ(QtExt::ask(nullptr, c.question), c.answer);
        EXPECT_EQ(seen.openAfter, c.openAfter);
        EXPECT_EQ(seen.title, c.question.title);
        EXPECT_EQ(seen.text, c.question.text);
        EXPECT_EQ(seen.informative, c.question.informative);
        EXPECT_EQ(seen.details, c.question.details);
        EXPECT_EQ(seen.icon, c.icon);
        QStringList buttons = c.buttons;
        buttons.sort();
        EXPECT_EQ(seen.buttons, buttons);
        EXPECT_EQ(seen.defaultButton, c.defaultButton);
        ASSERT_EQ(recorder.alerts.size(), 1u);
        EXPECT_EQ(recorder.alerts[0].name, c.accessibleName);
        EXPECT_EQ(recorder.alerts[0].description, c.description);
    }
}

// A question is run by the window's runner where it has one (a test's seam): the runner's result
// is the answer when it is one of the choices.
TEST(Question, TheRunnerGivenAnswersIt)
{
    ensureTestApp();
    static QString runTitle;
    const QtExt::Question question{.title = "Operation confirmation",
                                   .text = "Keep in mind.",
                                   .choices = {Answer::Ok, Answer::Cancel},
                                   .run = [](QDialog& box) {
                                       runTitle = box.windowTitle();
                                       return int(QMessageBox::Ok);
                                   }};
    EXPECT_EQ(QtExt::ask(nullptr, question), Answer::Ok);
    EXPECT_EQ(runTitle, "Operation confirmation");
    QtExt::Question other = question;
    other.run = [](QDialog&) { return int(QMessageBox::Yes); };
    EXPECT_EQ(QtExt::ask(nullptr, other), Answer::None) << "not one of its choices";
}

// A parent that goes while its question is open takes the box with it: the question has no
// answer, and nothing is freed twice.
TEST(Question, AParentThatGoesLeavesItWithoutAnAnswer)
{
    ensureTestApp();
    auto* parent = new QWidget;
    QTimer::singleShot(0, [parent] {
        if (QApplication::activeModalWidget()) {
            delete parent;
        }
    });
    EXPECT_EQ(QtExt::ask(parent, {.title = "Delete", .text = "Sure?", .choices = {Answer::Yes, Answer::No}}),
              Answer::None);
}

// A question that does not wait shows at once, modal, raises its alert, hands its answer to the
// receiver once answered and goes; a receiver gone meanwhile hears nothing.
TEST(Question, ABoxThatDoesNotWaitHandsItsAnswerOnAndGoes)
{
    ensureTestApp();
    for (const bool receiverStays : {true, false}) {
        SCOPED_TRACE(receiverStays ? "receiver stays" : "receiver goes");
        AlertRecorder recorder;
        auto receiver = std::make_unique<QObject>();
        std::vector<Answer> answers;
        QPointer<QMessageBox> box = QtExt::openQuestion(
            nullptr,
            {.title = "Unsaved settings", .text = "Project \"p\" has unsaved settings.",
             .choices = {Answer::Yes, Answer::No, Answer::Cancel}, .escapeAnswer = Answer::Cancel},
            receiver.get(), [&answers](Answer answer) { answers.push_back(answer); });
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(box->isModal());
        ASSERT_EQ(recorder.alerts.size(), 1u);
        EXPECT_EQ(recorder.alerts[0].object, box.data());
        EXPECT_EQ(recorder.alerts[0].name, "Unsaved settings");
        if (!receiverStays) {
            receiver.reset();
        }
        QTest::keyClick(box.data(), Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(box.isNull());
        EXPECT_EQ(answers, receiverStays ? std::vector<Answer>{Answer::Cancel} : std::vector<Answer>{});
    }
}

TEST(Notice, PlainTextDropsTheMarkupOfRichTextOnly)
{
    ensureTestApp();
    const std::pair<const char*, const char*> cases[] = {
        {"plain a < b & c", "plain a < b & c"},
        {"line one\nline two", "line one\nline two"},
        {"<b>Bold</b> and <i>more</i>", "Bold and more"},
        {"first<br>second<br/>third", "first\nsecond\nthird"},
        {"<p>Compile error</p><p>in emitter</p>", "Compile error\nin emitter"},
        {"<b>a&lt;b&gt; &amp; c</b>", "a<b> & c"},
        {"", ""},
    };
    for (const auto& [text, plain] : cases) {
        EXPECT_EQ(QtExt::plainTextOf(text), plain) << text;
    }
}

} // namespace NoticeTests

// ---- On an accessibility bus ----
// What a screen reader hears of a notice, on a real AT-SPI bus: the test runs itself again in a
// D-Bus session of its own (with an X server), where the session's accessibility bus starts, and
// reads the bus through a small client, as a screen reader does. Qt's bridge to the bus carries no
// Alert event: a box is heard as an alert by its role when it shows, a notice in a widget by the
// widget's description.

namespace AccessibilityBusTests {

using QtExt::Answer;

// The client: listens to the events a screen reader reads a notice by, and prints each with its
// source.
constexpr const char* ClientScript = R"(
import json
import dbus
import pyatspi

session = dbus.SessionBus()
status = dbus.Interface(session.get_object("org.a11y.Bus", "/org/a11y/bus"), "org.freedesktop.DBus.Properties")
status.Set("org.a11y.Status", "IsEnabled", True)

def heard(event):
    try:
        source = event.source
        line = {"type": event.type, "role": source.getRoleName(), "name": source.name,
                "description": source.description, "detail": event.detail1}
    except Exception as error:
        line = {"type": event.type, "error": str(error)}
    print(json.dumps(line), flush=True)

for kind in ("object:state-changed:showing", "object:property-change:accessible-description"):
    pyatspi.Registry.registerEventListener(heard, kind)
print(json.dumps({"type": "listening"}), flush=True)
pyatspi.Registry.start()
)";

bool isDescription(const QJsonObject& event)
{
    return event["type"].toString() == "object:property-change:accessible-description";
}

// A box's alert on the bus: an object of the alert role that starts showing.
bool isAlertShown(const QJsonObject& event)
{
    return event["type"].toString() == "object:state-changed:showing" && event["detail"].toInt() == 1
           && event["role"].toString() == "alert";
}

// The run in the D-Bus session of its own: Qt's bridge finds the session's accessibility bus, and
// accessibility turns on when the client asks for it.
void hearNotices()
{
    ensureTestApp();
    QtExtTesting::BusClient client(ClientScript);
    ASSERT_TRUE(client.listening()) << "the client started";
    // Until the program knows the client's listeners: a probe's description changed again and again.
    QLabel probe;
    probe.setAccessibleName("Probe");
    probe.show();
    int probes = 0;
    ASSERT_TRUE(client.waitFor([](const QJsonObject& event) { return isDescription(event) && event["name"].toString() == "Probe"; },
                               [&] { probe.setAccessibleDescription(QString::number(++probes)); }))
        << client.heard.join("\n").toStdString();

    // A notice shown in a widget: its description, each time the notice comes, the same too.
    QLabel console;
    console.setAccessibleName("Export messages");
    console.show();
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        QtExt::announce(&console, "<b>fire.cved:</b><br>The exporter refused it.");
        const std::optional<QJsonObject> told = client.waitFor(
            [](const QJsonObject& event) { return isDescription(event) && event["name"].toString() == "Export messages"; });
        ASSERT_TRUE(told) << client.heard.join("\n").toStdString();
        EXPECT_EQ((*told)["description"].toString(), "fire.cved:\nThe exporter refused it.");
    }

    // A notice box and a question: an alert named by its title and described by its texts.
    QPointer<QMessageBox> notice = QtExt::openNotice(nullptr, QtExt::Gravity::Critical, "Error saving file",
                                                     "Can't save file\n/p/a.cved", "No space left on device");
    const std::optional<QJsonObject> alert = client.waitFor(isAlertShown);
    ASSERT_TRUE(alert) << client.heard.join("\n").toStdString();
    EXPECT_EQ((*alert)["name"].toString(), "Error saving file");
    EXPECT_EQ((*alert)["description"].toString(), "Can't save file\n/p/a.cved\nNo space left on device");
    notice->close();

    QObject receiver;
    QPointer<QMessageBox> question = QtExt::openQuestion(
        nullptr,
        {.title = "Unsaved settings", .text = "Project \"p\" has unsaved settings.",
         .informative = "Do you want to save them?", .choices = {Answer::Yes, Answer::No, Answer::Cancel}},
        &receiver, [](Answer) {});
    const std::optional<QJsonObject> asked = client.waitFor(
        [](const QJsonObject& event) { return isAlertShown(event) && event["name"].toString() == "Unsaved settings"; });
    ASSERT_TRUE(asked) << client.heard.join("\n").toStdString();
    EXPECT_EQ((*asked)["description"].toString(), "Project \"p\" has unsaved settings.\nDo you want to save them?");
    question->close();
}

TEST(AccessibilityBus, NoticesAndQuestionsAreHeardWithTheirNamesAndTexts)
{
    if (QtExtTesting::onAccessibilityBus()) {
        hearNotices();
        return;
    }
    ensureTestApp();
    QtExtTesting::runCurrentTestOnAccessibilityBus();
}

} // namespace AccessibilityBusTests

// ---- Tool bars by keys ----

namespace ToolBarKeysTests {

QAction* entryNamed(const QMenu& menu, const QString& text)
{
    for (QAction* entry : menu.actions()) {
        if (entry->text() == text) {
            return entry;
        }
    }
    return nullptr;
}

// Every control of a bar reached by keys is a Tab stop, and the bar's menu, which the Menu key on
// a button of the bar opens, lists each action as itself, a box as a menu of its choices that
// chooses as the box does, a button as an entry that presses it, and an action added later too.
TEST(ToolBarKeys, EveryControlIsATabStopAndInTheBarsMenu)
{
    ensureTestApp();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new QToolBar(QStringLiteral("Format Actions"));
    layout->addWidget(bar);
    QAction* bold = bar->addAction(QStringLiteral("&Bold"));
    bold->setCheckable(true);
    auto* style = new QComboBox;
    style->setAccessibleName(QStringLiteral("Paragraph style"));
    style->addItems({QStringLiteral("Standard"), QStringLiteral("Heading 1")});
    QAction* styleAction = bar->addWidget(style);
    int activated = -1;
    QObject::connect(style, &QComboBox::activated, [&activated](int index) { activated = index; });
    auto* previous = new QPushButton(QStringLiteral("Previous"));
    QAction* previousAction = bar->addWidget(previous);
    int clicks = 0;
    QObject::connect(previous, &QPushButton::clicked, [&clicks] { ++clicks; });
    QtExt::reachToolBarByKeys(*bar);
    QAction* later = bar->addAction(QStringLiteral("Later"));
    window.show();
    QCoreApplication::processEvents();

    for (QAction* action : {bold, previousAction, later}) {
        EXPECT_TRUE(bar->widgetForAction(action)->focusPolicy() & Qt::TabFocus) << action->text().toStdString();
    }
    QMenu* menu = QtExt::toolBarMenu(*bar);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "Format Actions");

    // The Menu key on Bold's button opens the bar's menu.
    QStringList entries;
    QTimer::singleShot(0, [&entries] {
        if (auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* entry : shown->actions()) {
                entries << entry->text();
            }
            shown->close();
        }
    });
    QWidget* boldButton = bar->widgetForAction(bold);
    const QPoint centre = boldButton->rect().center();
    QContextMenuEvent byKey(QContextMenuEvent::Keyboard, centre, boldButton->mapToGlobal(centre));
    QApplication::sendEvent(boldButton, &byKey);
    EXPECT_TRUE(byKey.isAccepted());
    EXPECT_EQ(entries, (QStringList{"&Bold", "Paragraph style", "Previous", "Later"}));

    EXPECT_EQ(QtExt::toolBarMenuEntry(*bar, bold), bold);
    QAction* choices = QtExt::toolBarMenuEntry(*bar, styleAction);
    ASSERT_NE(choices, nullptr);
    ASSERT_NE(choices->menu(), nullptr);
    QAction* heading = entryNamed(*choices->menu(), "Heading 1");
    ASSERT_NE(heading, nullptr);
    EXPECT_FALSE(heading->isChecked());
    heading->trigger();
    EXPECT_EQ(style->currentIndex(), 1);
    EXPECT_EQ(activated, 1) << "chosen as in the box";
    QAction* press = QtExt::toolBarMenuEntry(*bar, previousAction);
    ASSERT_NE(press, nullptr);
    press->trigger();
    EXPECT_EQ(clicks, 1);
    // The menu shows the choice the box holds now.
    choices = QtExt::toolBarMenuEntry(*bar, styleAction);
    EXPECT_TRUE(entryNamed(*choices->menu(), "Heading 1")->isChecked());
}

// A bar given keys is destroyed with its buttons as any bar is: its last events, its children
// removed, come while it is no longer a tool bar, and the keys' filter only compares it then (a
// cast there is what the sanitizers' run of the random user met at the close of the window).
TEST(ToolBarKeys, ABarIsDestroyedWithItsButtons)
{
    ensureTestApp();
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* bar = new QToolBar(QStringLiteral("Tools"));
    layout->addWidget(bar);
    bar->addAction(QStringLiteral("One"));
    bar->addWidget(new QPushButton(QStringLiteral("Two")));
    QtExt::reachToolBarByKeys(*bar);
    window->show();
    QCoreApplication::processEvents();
    QPointer<QToolBar> watched(bar);
    window.reset();
    EXPECT_TRUE(watched.isNull());
}

} // namespace ToolBarKeysTests

// ---- Keys ----
// What the editors' keys do alike: the keys that press a control, Return pressing a button as Space
// does, and a button that leaves the arrows.

namespace KeysTests {

TEST(PressKey, ReturnEnterOrSpaceWithoutModifiersPressTheControl)
{
    const struct {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool plain;
        bool presses;
    } cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, true, true},
        {"the keypad's Enter", Qt::Key_Enter, Qt::KeypadModifier, true, true},
        {"Space", Qt::Key_Space, Qt::NoModifier, true, true},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, false, false},
        {"Shift+Space", Qt::Key_Space, Qt::ShiftModifier, false, false},
        {"Alt+Enter on the keypad", Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, false, false},
        {"a letter", Qt::Key_A, Qt::NoModifier, true, false},
        {"an arrow of the keypad", Qt::Key_Down, Qt::KeypadModifier, true, false},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(QtExt::withoutModifiers(event), c.plain);
        EXPECT_EQ(QtExt::isPressKey(event), c.presses);
    }
}

TEST(PressOnReturn, ReturnAndEnterPressTheButtonOtherKeysAreLeft)
{
    ensureTestApp();
    QPushButton button;
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&clicks] { ++clicks; });
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool pressed;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, true},      {Qt::Key_Enter, Qt::KeypadModifier, true},
        {Qt::Key_Return, Qt::ControlModifier, false}, {Qt::Key_Space, Qt::NoModifier, false},
    };
    for (const auto& c : cases) {
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        event.ignore();
        const int before = clicks;
        EXPECT_EQ(QtExt::pressOnReturn(button, event), c.pressed) << c.key;
        EXPECT_EQ(clicks - before, c.pressed ? 1 : 0) << c.key;
        EXPECT_EQ(event.isAccepted(), c.pressed) << c.key;
    }
}

// A window that records the keys its controls leave.
class KeysLeft : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

TEST(LeaveArrows, TheButtonKeepsTheFocusAndItsParentsGetTheArrowsItLeaves)
{
    ensureTestApp();
    KeysLeft window;
    auto* layout = new QVBoxLayout(&window);
    auto* leaving = new QCheckBox(QStringLiteral("Enable"), &window);
    auto* plain = new QCheckBox(QStringLiteral("Other"), &window);
    layout->addWidget(leaving);
    layout->addWidget(plain);
    QtExt::leaveArrows(*leaving);
    QtExt::leaveArrows(*leaving);
    window.show();
    QApplication::setActiveWindow(&window);
    leaving->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(leaving->hasFocus());

    const QList<int> arrows{Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left};
    for (const int key : arrows) {
        QTest::keyClick(leaving, static_cast<Qt::Key>(key));
        EXPECT_TRUE(leaving->hasFocus()) << key;
    }
    EXPECT_EQ(window.keys, arrows) << "each arrow once, unused";
    QTest::keyClick(leaving, Qt::Key_Space);
    EXPECT_TRUE(leaving->isChecked()) << "its own keys stay its own";
    // Qt's own button moves the focus on an arrow, as Tab does.
    plain->setFocus(Qt::TabFocusReason);
    QTest::keyClick(plain, Qt::Key_Down);
    EXPECT_FALSE(plain->hasFocus());
}

} // namespace KeysTests

// ---- Keyed items ----
// The keys of a picture's keyed items, alike in every editor that has them: the item Ctrl+Left,
// Ctrl+Right, Home and End choose, the arrows' moves and their steps, Insert, Return and Delete.

namespace KeyedItemsTests {

TEST(ItemChosenByKey, PreviousNextFirstAndLastStayingAtTheEnds)
{
    struct Case {
        const char* what;
        int key;
        bool ctrl;
        std::optional<size_t> focused;
        size_t count;
        std::optional<size_t> chosen;
    };
    const Case cases[] = {
        {"next", Qt::Key_Right, true, 1, 3, 2},
        {"next at the end", Qt::Key_Right, true, 2, 3, 2},
        {"next of none: the first", Qt::Key_Right, true, std::nullopt, 3, 0},
        {"previous", Qt::Key_Left, true, 2, 3, 1},
        {"previous at the start", Qt::Key_Left, true, 0, 3, 0},
        {"previous of none: the last", Qt::Key_Left, true, std::nullopt, 3, 2},
        {"first", Qt::Key_Home, false, 1, 3, 0},
        {"last", Qt::Key_End, false, std::nullopt, 3, 2},
        {"a focused item beyond the row counts as none", Qt::Key_Right, true, 7, 3, 0},
        {"an empty row", Qt::Key_Home, false, std::nullopt, 0, std::nullopt},
        {"a plain arrow moves, it does not choose", Qt::Key_Right, false, 1, 3, std::nullopt},
        {"another key", Qt::Key_Up, true, 1, 3, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QtExt::itemChosenByKey(c.key, c.ctrl, c.focused, c.count), c.chosen);
        EXPECT_EQ(QtExt::choosesAnItem(c.key, c.ctrl), c.key != Qt::Key_Up && (c.ctrl || c.key == Qt::Key_Home || c.key == Qt::Key_End));
    }
}

TEST(ItemKeyOf, EachKeyChoosesMovesInsertsOpensOrRemovesWithItsModifiers)
{
    using K = QtExt::ItemKey;
    const Qt::KeyboardModifiers none;
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        QtExt::FocusedItem focused;
        K::Kind kind;
        QtExt::FocusedItem chosen = std::nullopt;
        int right = 0;
        int up = 0;
        bool wholeStep = false;
    };
    const Case cases[] = {
        {"Ctrl+Right chooses the next", Qt::Key_Right, Qt::ControlModifier, 0, K::Choose, 1},
        {"Home chooses the first", Qt::Key_Home, none, 2, K::Choose, 0},
        {"Shift+End chooses the last", Qt::Key_End, Qt::ShiftModifier, std::nullopt, K::Choose, 2},
        {"Right moves right", Qt::Key_Right, none, 1, K::Move, std::nullopt, 1, 0, false},
        {"Left moves left", Qt::Key_Left, none, std::nullopt, K::Move, std::nullopt, -1, 0, false},
        {"Shift+Up moves up a whole step", Qt::Key_Up, Qt::ShiftModifier, 1, K::Move, std::nullopt, 0, 1, true},
        {"a keypad Down moves down", Qt::Key_Down, Qt::KeypadModifier, 1, K::Move, std::nullopt, 0, -1, false},
        {"Ctrl+Up is the editor's", Qt::Key_Up, Qt::ControlModifier, 1, K::None},
        {"Alt+Right is the editor's", Qt::Key_Right, Qt::AltModifier, 1, K::None},
        {"Insert inserts, focused or not", Qt::Key_Insert, none, std::nullopt, K::Insert},
        {"Shift+Insert is the clipboard's", Qt::Key_Insert, Qt::ShiftModifier, 1, K::None},
        {"Return opens the focused item", Qt::Key_Return, none, 1, K::Open},
        {"Enter opens the focused item", Qt::Key_Enter, Qt::KeypadModifier, 1, K::Open},
        {"Return opens nothing without one", Qt::Key_Return, none, std::nullopt, K::None},
        {"Return opens nothing past the row", Qt::Key_Return, none, 3, K::None},
        {"Delete removes", Qt::Key_Delete, none, 1, K::Remove},
        {"Ctrl+Delete is not the items'", Qt::Key_Delete, Qt::ControlModifier, 1, K::None},
        {"another key", Qt::Key_A, none, 1, K::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const K k = QtExt::itemKeyOf(c.key, c.modifiers, c.focused, 3);
        EXPECT_EQ(k.kind, c.kind);
        EXPECT_EQ(k.chosen, c.chosen);
        EXPECT_EQ(k.right, c.right);
        EXPECT_EQ(k.up, c.up);
        EXPECT_EQ(k.wholeStep, c.wholeStep);
    }
    EXPECT_EQ(QtExt::itemKeyOf(Qt::Key_Home, none, std::nullopt, 0).kind, K::Choose) << "an empty row still takes Home";
    EXPECT_EQ(QtExt::itemKeyOf(Qt::Key_Home, none, std::nullopt, 0).chosen, std::nullopt);
}

TEST(ItemKeyOf, AnArrowStepsATenthOfTheGridOrAWholeStepWithShift)
{
    EXPECT_FLOAT_EQ(QtExt::arrowStep(20.0f, false), 2.0f);
    EXPECT_FLOAT_EQ(QtExt::arrowStep(20.0f, true), 20.0f);
    EXPECT_FLOAT_EQ(QtExt::arrowStep(0.5f, false) * QtExt::ArrowStepsPerGridStep, 0.5f);
}

} // namespace KeyedItemsTests

// ---- Name fields ----
// One line of bounded length, however a name comes in.

namespace NameFieldTests {

const QString Copy = QStringLiteral("----- BEGIN COPY -----\nSGVsbG8=\r\nV29ybGQ=\n----- END COPY -----");

// A name field over the text, shown and focused; the clipboard holds what the case pastes.
struct Field {
    explicit Field(const QString& text)
        : edit(text)
    {
        QtExt::NameField::attach(&edit);
        edit.show();
        edit.setFocus();
        edit.end(false);
    }
    QLineEdit edit;
};

TEST(NameField, TakesOneLineOfBoundedLengthHoweverTheNameComesIn)
{
    ensureTestApp();
    const QString letters = QString(200, QLatin1Char('x'));
    struct Case {
        const char* what;
        QString before;
        QString clipboard;
        std::function<void(QLineEdit&)> act;
        QString after;
    };
    const auto pasteByKeys = [](QLineEdit& edit) { QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier); };
    const auto pasteByShiftInsert = [](QLineEdit& edit) { QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier); };
    const auto pasteFromTheMenu = [](QLineEdit& edit) {
        QTimer::singleShot(0, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QAction* paste = QtExt::NameField::pasteActionOf(*menu);
            ASSERT_NE(paste, nullptr);
            paste->trigger();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1), edit.mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(&edit, &event);
        for (int i = 0; i < 100 && QApplication::activePopupWidget(); ++i) {
            QApplication::processEvents();
        }
    };
    const auto insertTab = [](QLineEdit& edit) { edit.insert(QStringLiteral("ab\tc")); };
    const auto insertBreaks = [](QLineEdit& edit) { edit.insert(QStringLiteral("a\r\n\r\nb\u2029c")); };
    const Case cases[] = {
        {"a copy pasted by keys", "Emitter", Copy, pasteByKeys,
         QStringLiteral("Emitter----- BEGIN COPY ----- SGVsbG8= V29ybGQ= ----- END COPY -----").left(QtExt::NameMaxLength)},
        {"a copy pasted by Shift+Insert", "", Copy, pasteByShiftInsert,
         "----- BEGIN COPY ----- SGVsbG8= V29ybGQ= ----- END COPY -----"},
        {"a copy pasted from the menu", "", Copy, pasteFromTheMenu,
         "----- BEGIN COPY ----- SGVsbG8= V29ybGQ= ----- END COPY -----"},
        {"a long paste is cut at the bound", "", letters, pasteByKeys, letters.left(QtExt::NameMaxLength)},
        {"a full field takes no more", QString(QtExt::NameMaxLength, QLatin1Char('n')), "more", pasteByKeys,
         QString(QtExt::NameMaxLength, QLatin1Char('n'))},
        {"a longer name held stays and does not grow", letters, "more", pasteByKeys, letters},
        {"a tab inserted", "", "", insertTab, "ab c"},
        {"line breaks inserted", "", "", insertBreaks, "a b c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QGuiApplication::clipboard()->setText(c.clipboard);
        Field field(c.before);
        c.act(field.edit);
        EXPECT_EQ(field.edit.text().toStdString(), c.after.toStdString());
    }
}

// A paste the field's refusal refuses inserts nothing, and is told; any other goes in.
TEST(NameField, ARefusedPasteInsertsNothingAndIsTold)
{
    ensureTestApp();
    Field field(QStringLiteral("Name"));
    QtExt::NameField* nameField = QtExt::NameField::of(&field.edit);
    ASSERT_NE(nameField, nullptr);
    EXPECT_EQ(QtExt::NameField::attach(&field.edit), nameField) << "one field an edit";
    nameField->setPasteRefusal([](const QString& text) { return text.contains(QLatin1String("BEGIN COPY")); });
    QSignalSpy refused(nameField, &QtExt::NameField::pasteRefused);
    QGuiApplication::clipboard()->setText(Copy);
    QTest::keyClick(&field.edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.edit.text(), QStringLiteral("Name"));
    EXPECT_EQ(refused.size(), 1);
    QGuiApplication::clipboard()->setText(QStringLiteral(" two\nlines"));
    QTest::keyClick(&field.edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.edit.text(), QStringLiteral("Name two lines"));
    EXPECT_EQ(refused.size(), 1);
}

TEST(NameField, OneLineNamesJoinEachRunOfBreaksIntoASpace)
{
    const std::pair<QString, QString> cases[] = {
        {"plain", "plain"},
        {"a\nb", "a b"},
        {"a\r\n\r\nb", "a b"},
        {"\ta\x01" "b\n", " a b "},
        {QString::fromUtf8("a\u2028b\u2029c"), "a b c"},
        {QString::fromUtf8("\u00e9t\u00e9"), QString::fromUtf8("\u00e9t\u00e9")},
    };
    for (const auto& [text, line] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(QtExt::oneLineName(text), line);
    }
}

} // namespace NameFieldTests

// ---- Tab stops ----
// Where Tab stops, by Qt's own rule and the platform's setting, and the next stop in a window's
// focus chain.

namespace TabStopTests {

// A shown window of named controls, in the focus chain's order.
class TabStop : public ::testing::Test {
protected:
    // The application comes before the fixture's window.
    static void SetUpTestSuite() { ensureTestApp(); }

    void SetUp() override { window.resize(200, 200); }

    QWidget* add(const char* name, Qt::FocusPolicy policy, QWidget* parent = nullptr)
    {
        auto* w = new QWidget(parent ? parent : &window);
        w->setObjectName(QString::fromLatin1(name));
        w->setFocusPolicy(policy);
        return w;
    }
    QString nameOf(const QWidget* w) const { return w ? w->objectName() : QStringLiteral("none"); }

    QWidget window;
};

TEST_F(TabStop, AStopTakesTheFocusByTabShownEnabledAndWithoutAProxyAsThePlatformSays)
{
    add("tab", Qt::TabFocus);
    add("strong", Qt::StrongFocus);
    add("wheel", Qt::WheelFocus);
    add("click", Qt::ClickFocus);
    add("none", Qt::NoFocus);
    add("hidden", Qt::StrongFocus)->hide();
    add("disabled", Qt::StrongFocus)->setEnabled(false);
    QWidget* proxied = add("proxied", Qt::StrongFocus);
    proxied->setFocusProxy(add("proxy", Qt::NoFocus));
    QWidget* folded = add("folded", Qt::NoFocus);
    add("in a hidden box", Qt::StrongFocus, folded);
    folded->hide();
    window.setFocusPolicy(Qt::StrongFocus);
    window.show();

    const struct {
        const char* name;
        bool allControls;
        bool textControls;
    } cases[] = {
        {"tab", true, false},       {"strong", true, true},    {"wheel", true, true},
        {"click", false, false},    {"none", false, false},    {"hidden", false, false},
        {"disabled", false, false}, {"proxied", false, false}, {"in a hidden box", false, false},
    };
    QStyleHints* hints = QGuiApplication::styleHints();
    const Qt::TabFocusBehavior platform = hints->tabFocusBehavior();
    const auto restore = utils::onScopeExit([hints, platform] { hints->setTabFocusBehavior(platform); });
    for (const Qt::TabFocusBehavior behavior : {Qt::TabFocusAllControls, Qt::TabFocusTextControls}) {
        hints->setTabFocusBehavior(behavior);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name)
                         + (behavior == Qt::TabFocusAllControls ? ", all controls" : ", text controls"));
            const auto* w = window.findChild<QWidget*>(QString::fromLatin1(c.name));
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(QtExt::isTabStop(*w), behavior == Qt::TabFocusAllControls ? c.allControls : c.textControls);
        }
        EXPECT_FALSE(QtExt::isTabStop(window)) << "a window is no stop of its own";
    }
}

TEST_F(TabStop, TheNextStopFollowsTheChainRoundItsWindowPassingOverTheOthers)
{
    QWidget* a = add("a", Qt::StrongFocus);
    add("b", Qt::ClickFocus);
    add("c", Qt::StrongFocus)->hide();
    QWidget* d = add("d", Qt::TabFocus);
    QWidget* e = add("e", Qt::StrongFocus);
    window.show();
    QWidget other;
    QWidget* elsewhere = new QWidget(&other);
    elsewhere->setFocusPolicy(Qt::StrongFocus);

    const auto next = [this](const QWidget* from, bool forward,
                             const std::function<bool(const QWidget&)>& accept = {}) {
        return nameOf(QtExt::nextTabStop(*from, forward, accept));
    };
    EXPECT_EQ(next(a, true), "d");
    EXPECT_EQ(next(d, true), "e");
    EXPECT_EQ(next(e, true), "a") << "round the ring, past the window";
    EXPECT_EQ(next(a, false), "e");
    EXPECT_EQ(next(e, false), "d");
    EXPECT_EQ(next(&window, true), "a") << "from the window itself";
    EXPECT_EQ(next(a, true, [d](const QWidget& w) { return &w != d; }), "e");
    EXPECT_EQ(next(a, true, [a](const QWidget& w) { return &w == a; }), "none") << "the start is no next stop";
    EXPECT_EQ(next(elsewhere, true), "none") << "a window of one control";
}

} // namespace TabStopTests

// ---- Mnemonics ----
// The letter a text marks with '&', the text as shown, a text that marks nothing, and free letters
// given to a menu's entries.

namespace MnemonicTests {

TEST(Mnemonic, TheFirstMarkNamesTheLetterAndDoubledMarksShowOne)
{
    const struct {
        const char* text;
        QChar mnemonic;
        const char* shown;
    } cases[] = {
        {"&Windows", QLatin1Char('w'), "Windows"},
        {"Previous &window", QLatin1Char('w'), "Previous window"},
        {"Save && close", QChar(), "Save & close"},
        {"Save &&&Close", QLatin1Char('c'), "Save &Close"},
        {"&&", QChar(), "&"},
        {"A trailing &", QChar(), "A trailing &"},
        {"A&b&c", QLatin1Char('b'), "Abc"},
        {"Alt+&1", QLatin1Char('1'), "Alt+1"},
        {"", QChar(), ""},
        {"\xc3\x84&\xc3\x96l", QChar(0xf6), "\xc3\x84\xc3\x96l"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QtExt::mnemonicOf(text), c.mnemonic);
        EXPECT_EQ(QtExt::shownText(text), QString::fromUtf8(c.shown));
        // Marking nothing, a text shows as it was written.
        const QString literal = QtExt::markingNothing(text);
        EXPECT_TRUE(QtExt::mnemonicOf(literal).isNull());
        EXPECT_EQ(QtExt::shownText(literal), text);
    }
}

TEST(Mnemonic, EachTextWithoutOneIsGivenAFreeLetterAndTheMarkedKeepTheirs)
{
    const QStringList texts{"Open", "&Effect",         "Projects", "",   "&Windows", "Win",
                            "W&&X", "Previous window", "e1",       "@!", "&Help"};
    const QStringList marked{"&Open", "&Effect",          "&Projects", "",   "&Windows", "W&in",
                             "W&&&X", "P&revious window", "e&1",       "@!", "&Help"};
    EXPECT_EQ(QtExt::withMnemonics(texts), marked);
    EXPECT_EQ(QtExt::withMnemonics(marked), marked) << "given once";
}

} // namespace MnemonicTests

// ---- Menu entries ----
// A menu bar's entries for actions that panes answer by the same keys, each in its own context.

namespace MenuEntriesTests {

QStringList warnings;

void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        warnings << text;
    }
}

// Two panes, each answering Ctrl+N by its own action (in its own context, as a project's tree
// does), and a menu bar with a menu for each pane holding an entry for its action.
struct TwoPanes {
    TwoPanes()
    {
        auto* layout = new QVBoxLayout(&window);
        bar = new QMenuBar(&window);
        layout->setMenuBar(bar);
        for (std::size_t i = 0; i < panes.size(); ++i) {
            panes[i] = new QFrame;
            panes[i]->setFocusPolicy(Qt::StrongFocus);
            panes[i]->setMinimumSize(40, 40);
            layout->addWidget(panes[i]);
            actions[i] = new QAction(QStringLiteral("Create &effect"), panes[i]);
            actions[i]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
            actions[i]->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            panes[i]->addAction(actions[i]);
            QObject::connect(actions[i], &QAction::triggered, [this, i] { ++triggered[i]; });
            QMenu* menu = bar->addMenu(i == 0 ? QStringLiteral("First") : QStringLiteral("Second"));
            entries[i] = QtExt::addEntryFor(*menu, *actions[i]);
        }
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    static bool appMade()
    {
        ensureTestApp();
        return true;
    }

    const bool app = appMade();
    QWidget window;
    QMenuBar* bar = nullptr;
    std::array<QFrame*, 2> panes{};
    std::array<QAction*, 2> actions{};
    std::array<QAction*, 2> entries{};
    std::array<int, 2> triggered{};
};

// An entry shows its action's text, keys and state, and acts as it does.
TEST(MenuEntries, AnEntryShowsItsActionAndTriggersIt)
{
    TwoPanes w;
    EXPECT_EQ(w.entries[0]->text(), "Create &effect");
    EXPECT_EQ(w.entries[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    w.entries[1]->trigger();
    EXPECT_EQ(w.triggered, (std::array<int, 2>{0, 1}));
    w.actions[0]->setEnabled(false);
    EXPECT_FALSE(w.entries[0]->isEnabled());
    w.actions[0]->setText(QStringLiteral("Create"));
    EXPECT_EQ(w.entries[0]->text(), "Create");
    QPointer<QAction> entry(w.entries[1]);
    delete w.actions[1];
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(entry.isNull()) << "the entry goes with its action";
}

// The keys act in the pane that has the focus; with the focus on the menu bar (Alt pressed), in
// the pane that can be seen, without Qt's warning of an ambiguous shortcut.
TEST(MenuEntries, TheKeysActWhereTheFocusIsOrInThePaneInSight)
{
    struct Case {
        const char* what;
        int focused; // a pane, or -1 for the menu bar
        int hidden;  // a pane hidden, or -1
        int parked;  // a pane moved outside the window, as a dock behind another's tab is, or -1
        std::array<int, 2> triggered;
    };
    const Case cases[] = {
        {"the first pane focused", 0, -1, -1, {1, 0}},
        {"the second pane focused", 1, -1, -1, {0, 1}},
        {"the menu bar focused, both panes seen", -1, -1, -1, {1, 0}},
        {"the menu bar focused, the first pane hidden", -1, 0, -1, {0, 1}},
        {"the menu bar focused, the second pane hidden", -1, 1, -1, {1, 0}},
        {"the menu bar focused, the first pane parked", -1, -1, 0, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoPanes w;
        if (c.hidden >= 0) {
            w.panes[static_cast<std::size_t>(c.hidden)]->hide();
        }
        if (c.parked >= 0) {
            QFrame* pane = w.panes[static_cast<std::size_t>(c.parked)];
            w.window.layout()->removeWidget(pane);
            pane->setGeometry(-2000, -2000, 100, 100);
        }
        QWidget* focus = c.focused >= 0 ? static_cast<QWidget*>(w.panes[static_cast<std::size_t>(c.focused)]) : w.bar;
        focus->setFocus(Qt::ShortcutFocusReason);
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), focus);
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
        QTest::keyClick(focus, Qt::Key_N, Qt::ControlModifier);
        qInstallMessageHandler(previous);
        EXPECT_EQ(w.triggered, c.triggered);
        EXPECT_EQ(warnings.join('\n').toStdString(), "");
    }
}

} // namespace MenuEntriesTests

// ---- Accessible roles ----
// A widget of the program's own heard by the role it is given, whatever Qt made of it before.

namespace AccessibleRoleTests {

TEST(AccessibleRole, AWidgetIsHeardByTheRoleItIsGivenAndKeepsItsName)
{
    ensureTestApp();
    QWidget field;
    field.setAccessibleName(QStringLiteral("Notices"));
    field.setAccessibleDescription(QStringLiteral("Saved"));
    QAccessibleInterface* before = QAccessible::queryAccessibleInterface(&field);
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(before->role(), QAccessible::Client);
    QtExt::setAccessibleRole(field, QAccessible::Button);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&field);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button) << "an interface made before is made again";
    EXPECT_EQ(iface->text(QAccessible::Name), "Notices");
    EXPECT_EQ(iface->text(QAccessible::Description), "Saved");
    // Another widget keeps Qt's.
    QWidget other;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&other)->role(), QAccessible::Client);
}

} // namespace AccessibleRoleTests

} // namespace

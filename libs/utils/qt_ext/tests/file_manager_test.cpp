/*
 * Checks which folders the file manager helpers ask the desktop to open. The fixture registers a
 * recorder as the handler for file URLs, so QDesktopServices hands them to its slot instead of
 * starting a program. The tests compare the whole recorded list, so the order and number of
 * openings count too.
 */
#include "qt_ext/file_manager.h"

#include "test_app.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Takes the place of the desktop's file manager for file URLs.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    // Found by the name given to setUrlHandler, so renaming it or changing its parameter breaks
    // the recording.
    void open(const QUrl& url) { opened.append(url); }
};

class FileManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("folder");
        file = dir.filePath("folder/effect.cved");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The handler holds for the whole process, hence the removal in TearDown.
        QDesktopServices::setUrlHandler("file", &recorder, "open");
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler("file"); }

    QTemporaryDir dir;
    QString file;
    UrlRecorder recorder;
};

} // namespace

TEST_F(FileManager, TellsFilesFromFolders)
{
    EXPECT_TRUE(QtExt::isFilePath(file));
    EXPECT_FALSE(QtExt::isFilePath(dir.filePath("folder")));
    // A path that does not exist counts as a file.
    EXPECT_TRUE(QtExt::isFilePath(dir.filePath("missing")));
}

TEST_F(FileManager, OpensTheFolderOfExistingItems)
{
    const QString folder = dir.filePath("folder");
    QtExt::openInFileManager(folder);
    QtExt::openInFileManager(file);
    // A missing item opens nothing: three calls, two URLs.
    QtExt::openInFileManager(dir.filePath("missing/thing.png"));
    EXPECT_EQ(recorder.opened, (QList<QUrl>{QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder)}));
}

TEST_F(FileManager, ShowsItemsByTheirFolder)
{
    const QString folder = dir.filePath("folder");
    QtExt::showInExplorer(file);
    QtExt::showInExplorer(folder);
    // Unlike above, the file itself may be missing as long as its folder exists.
    QtExt::showInExplorer(dir.filePath("folder/not-yet-exported.js"));
    EXPECT_EQ(recorder.opened,
              (QList<QUrl>{QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder)}));
}

#include "file_manager_test.moc"

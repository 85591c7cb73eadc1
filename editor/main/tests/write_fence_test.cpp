// The program tests' write fence, as they stand behind it (fenced_main.cpp): Qt's writers refused
// outside the folders the tests allow, each named with its path and a stack that holds the
// function that called it, and let through in the temporary folder; Qt's own settings kept in a
// folder of the run; the editor, started by a test, fenced as well.
//
// Sections and their suites:
//   1. Qt's writers behind the fence   ProgramFence
//   2. The editor behind the fence     ProgramFence

#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/test_home.h"
#include "utils/testing/write_fence/write_fence.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLockFile>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

// ---- Qt's writers behind the fence ----
// Each writer makes one change in a folder: in one outside the allowed ones (a folder of the
// working folder that is not there, and stays so), it is refused and named; in the temporary
// folder it goes through.

namespace ProgramFenceTests {

// Whether the path lies in a folder the fence allows (a clone in the temporary folder builds there).
bool isAllowed(const QString& path)
{
    const std::string p = path.toStdString();
    const std::vector<std::string> allowed = WriteFence::allowedFolders();
    return std::any_of(allowed.begin(), allowed.end(),
                       [&](const std::string& folder) { return p == folder || p.starts_with(folder + "/"); });
}

// The test program itself, a file outside the allowed folders: only copied, and its mode set to
// what it is. Where it was built in an allowed folder, a file of the system's stands for it.
QString program()
{
    const QString self = QFileInfo("/proc/self/exe").canonicalFilePath();
    return isAllowed(self) ? QStringLiteral("/etc/passwd") : self;
}

// A path of the name outside the allowed folders: in the working folder, or at the root where the
// working folder lies in an allowed one.
QString outsidePath(const QString& name)
{
    const QString current = QDir::current().canonicalPath();
    return (isAllowed(current) ? QString() : current) + "/" + name;
}

#define WRITER [[gnu::noinline]] bool

WRITER writeWithQFile(const QString& folder)
{
    QFile file(folder + "/new");
    return file.open(QIODevice::WriteOnly);
}

WRITER saveWithQSaveFile(const QString& folder)
{
    QSaveFile file(folder + "/saved");
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write("text");
    return file.commit();
}

WRITER makeFoldersWithQDir(const QString& folder)
{
    return QDir().mkpath(folder + "/made/deeper");
}

WRITER removeWithQFile(const QString& folder)
{
    QFile(folder + "/removed").open(QIODevice::WriteOnly);
    return QFile::remove(folder + "/removed");
}

WRITER renameWithQFile(const QString& folder)
{
    QFile(folder + "/old").open(QIODevice::WriteOnly);
    return QFile::rename(folder + "/old", folder + "/renamed");
}

WRITER copyWithQFile(const QString& folder)
{
    return QFile::copy(program(), folder + "/copy");
}

WRITER saveASettingsFile(const QString& folder)
{
    QSettings settings(folder + "/settings.ini", QSettings::IniFormat);
    settings.setValue("key", 1);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

WRITER saveAPicture(const QString& folder)
{
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    return picture.save(folder + "/picture.png");
}

WRITER makeATemporaryFile(const QString& folder)
{
    QTemporaryFile file(folder + "/temporary.XXXXXX");
    return file.open();
}

WRITER takeALockFile(const QString& folder)
{
    QLockFile lock(folder + "/lock");
    return lock.tryLock(0);
}

#undef WRITER

struct Writer {
    const char* name;
    bool (*write)(const QString& folder);
    const char* function; // as the stack names it
};

#define ROW(write) {#write, write, #write}

const Writer Writers[] = {
    ROW(writeWithQFile),  ROW(saveWithQSaveFile), ROW(makeFoldersWithQDir), ROW(removeWithQFile),    ROW(renameWithQFile),
    ROW(copyWithQFile),   ROW(saveASettingsFile), ROW(saveAPicture),        ROW(makeATemporaryFile), ROW(takeALockFile),
};

#undef ROW

TEST(ProgramFence, EachOfQtsWritersOutsideIsRefusedAndNamedWithTheCallersStack)
{
    ASSERT_TRUE(WriteFence::isInstalled()) << "the program tests run behind the fence";
    const QString outside = outsidePath("write-fence-probe");
    ASSERT_FALSE(QFileInfo::exists(outside));
    for (const Writer& w : Writers) {
        SCOPED_TRACE(w.name);
        EXPECT_FALSE(w.write(outside));
        const std::vector<WriteFence::Breach> breaches = WriteFence::takeBreaches();
        ASSERT_FALSE(breaches.empty());
        EXPECT_TRUE(QString::fromStdString(breaches[0].paths[0]).startsWith(outside)) << breaches[0].paths[0];
        EXPECT_NE(breaches[0].stack.find(w.function), std::string::npos) << WriteFence::describe(breaches[0]);
    }
    EXPECT_FALSE(QFileInfo::exists(outside)) << "nothing was made there";
}

TEST(ProgramFence, AModeSetOnAFileOutsideIsRefused)
{
    const QFile::Permissions permissions = QFileInfo(program()).permissions();
    EXPECT_FALSE(QFile::setPermissions(program(), permissions));
    const std::vector<WriteFence::Breach> breaches = WriteFence::takeBreaches();
    ASSERT_EQ(breaches.size(), 1u);
    EXPECT_EQ(breaches[0].call, "chmod");
    EXPECT_EQ(breaches[0].paths[0], QFileInfo(program()).canonicalFilePath().toStdString());
}

TEST(ProgramFence, EachOfQtsWritersGoesThroughInTheTemporaryFolder)
{
    QtTestFiles::TemporaryDir inside;
    for (const Writer& w : Writers) {
        SCOPED_TRACE(w.name);
        EXPECT_TRUE(w.write(inside.path()));
        EXPECT_TRUE(WriteFence::takeBreaches().empty());
    }
}

// Qt's own settings (a file dialog's) are kept in the test's own settings folder, never the user's,
// which the fence allows.
TEST(ProgramFence, QtsOwnSettingsStayInAFolderOfTheRun)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const std::vector<std::filesystem::path> own = utils::testing::TestHome::folders();
    EXPECT_NE(std::find(own.begin(), own.end(), std::filesystem::path(folder.toStdString())), own.end())
        << folder.toStdString();
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) {
        EXPECT_NE(folder, QString::fromLocal8Bit(user->pw_dir) + "/.config");
    }
    {
        QSettings settings(QSettings::UserScope, "QtProject");
        settings.setValue("write-fence-test", 1);
        settings.sync();
        EXPECT_EQ(settings.status(), QSettings::NoError);
        EXPECT_TRUE(settings.fileName().startsWith(folder)) << settings.fileName().toStdString();
        settings.remove("write-fence-test");
    }
    EXPECT_TRUE(WriteFence::takeBreaches().empty());
}

// ---- The editor behind the fence ----
// The editor a test starts stands behind the test program's fence: given a home outside the
// allowed folders, its configuration folder is refused there, each breach named with the editor's
// program, the path and the place of the test that started it, and nothing is made.

// Starts the editor with its home at the folder, as QProcess does.
[[gnu::noinline]] void startTheEditor(QProcess& editor, const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    editor.setProcessEnvironment(environment);
    editor.start(CORVANE_EDITOR_PROGRAM, {"--help"});
}

TEST(ProgramFence, TheEditorsWritesOutsideAreRefusedAndNamedWithItsProgram)
{
    const QString home = outsidePath("write-fence-home");
    ASSERT_FALSE(QFileInfo::exists(home));
    QProcess editor;
    startTheEditor(editor, home);
    ASSERT_TRUE(editor.waitForFinished(60000));

    const std::vector<WriteFence::Breach> breaches = WriteFence::takeBreaches();
    const std::string program = QFileInfo(CORVANE_EDITOR_PROGRAM).canonicalFilePath().toStdString();
    const std::string configFolder = (home + "/.corvaneeditor").toStdString();
    ASSERT_FALSE(breaches.empty());
    for (const WriteFence::Breach& breach : breaches) {
        EXPECT_EQ(breach.program, program) << WriteFence::describe(breach);
        EXPECT_TRUE(QString::fromStdString(breach.paths[0]).startsWith(home)) << WriteFence::describe(breach);
        EXPECT_NE(breach.pid, ::getpid());
        EXPECT_NE(breach.startedAt.find("startTheEditor"), std::string::npos) << WriteFence::describe(breach);
    }
    EXPECT_TRUE(std::any_of(breaches.begin(), breaches.end(), [&](const WriteFence::Breach& breach) {
        return breach.call == "mkdir" && (breach.paths[0] == configFolder || configFolder.starts_with(breach.paths[0] + "/"));
    })) << WriteFence::describe(breaches[0]);
    EXPECT_FALSE(QFileInfo::exists(home)) << "nothing was made there";
}

} // namespace ProgramFenceTests

} // namespace

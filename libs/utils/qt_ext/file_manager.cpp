/*
 * Opens folders in the desktop's file manager through QDesktopServices. Both public openers reduce
 * the path to a folder and leave the rest to openFolder, which checks that the folder exists, asks
 * the desktop to open it and puts up a warning notice if either step fails. They differ for a path
 * that does not exist: one tries the path itself, the other the folder that would hold it.
 */
#include "qt_ext/file_manager.h"

#include "qt_ext/notice.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QUrl>

namespace QtExt {

namespace {

QString fileManagerText(const char* text)
{
    return QCoreApplication::translate("QtExt::FileManager", text);
}

// Opens the existing folder, or tells why it is not shown.
bool openFolder(QWidget* parent, const QString& folder, const QString& asked)
{
    // The notices name the path the caller asked for, which may be a file inside the folder being
    // opened.
    const QString shown = QDir::toNativeSeparators(asked);
    if (!QFileInfo(folder).isDir()) {
        openNotice(parent, Gravity::Warning, fileManagerText("Reveal in file manager"),
                   fileManagerText("%1 does not exist.").arg(shown));
        return false;
    }
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        return true;
    }
    openNotice(parent, Gravity::Warning, fileManagerText("Reveal in file manager"),
               fileManagerText("No file manager could be started to show %1.").arg(shown),
               fileManagerText("The desktop names no program that opens folders, or the one it names did not start. "
                               "The folder is %1.")
                   .arg(QDir::toNativeSeparators(folder)));
    return false;
}

} // namespace

bool isFilePath(const QString& path)
{
    return !QFileInfo(path).isDir();
}

bool openInFileManager(QWidget* parent, const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir() && info.exists()) {
        return openFolder(parent, info.absolutePath(), path);
    }
    // A missing path comes here too and fails openFolder's isDir() check, which tells the user so.
    return openFolder(parent, info.absoluteFilePath(), path);
}

bool showInExplorer(QWidget* parent, const QString& path)
{
    // File managers cannot be asked portably to select an item: open the folder that holds it.
    const QFileInfo info(path);
    // For a missing /a/b.txt this opens /a if that exists, where openInFileManager would report
    // /a/b.txt as missing.
    return openFolder(parent, isFilePath(path) ? info.absolutePath() : info.absoluteFilePath(), path);
}

} // namespace QtExt

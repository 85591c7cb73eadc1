#include "qt_ext/file_manager.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QString>
#include <QUrl>

namespace QtExt {

bool isFilePath(const QString& path)
{
    return !QFileInfo(path).isDir();
}

void openInFileManager(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
    } else if (info.exists()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
    }
}

void showInExplorer(const QString& path)
{
    // File managers cannot be asked portably to select an item: open the folder that holds it.
    const QFileInfo info(path);
    QDesktopServices::openUrl(QUrl::fromLocalFile(isFilePath(path) ? info.absolutePath() : info.absoluteFilePath()));
}

} // namespace QtExt

#pragma once

class QString;
class QWidget;

namespace QtExt {

// False only for an existing directory; a path that does not exist counts as a file path.
bool isFilePath(const QString& path);
// Opens a directory, or the folder that holds an existing file, in the desktop's file manager.
// A path that does not exist, or a file manager that cannot be started, is told in a notice over
// the parent (openNotice); whether a file manager was started.
bool openInFileManager(QWidget* parent, const QString& path);
// Shows an item in the desktop's file manager: a folder itself, anything else by its folder (which
// must exist). A failure is told as openInFileManager tells it; whether a file manager was started.
bool showInExplorer(QWidget* parent, const QString& path);

} // namespace QtExt

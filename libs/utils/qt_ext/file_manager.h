#pragma once

class QString;

namespace QtExt {

// False only for an existing directory; a path that does not exist counts as a file path.
bool isFilePath(const QString& path);
// Opens a directory, or the folder that holds an existing file, in the desktop's file
// manager; does nothing for a path that does not exist.
void openInFileManager(const QString& path);
// Shows an item in the desktop's file manager: a folder itself, anything else by its folder.
void showInExplorer(const QString& path);

} // namespace QtExt

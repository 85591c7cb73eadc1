/*
 * Asks the user for a folder or a file in Qt's file dialog, then whether to keep it as a relative
 * path. The dialogs deliver a string that is empty on cancel, and choosePathForm turns it into an
 * optional path, asking and reporting failure through the notice functions. askExistingFile also
 * stands alone, for callers that want just the chosen file.
 */
#include "qt_ext/path_prompts.h"

#include "qt_ext/notice.h"

#include "utils/io/path_helpers.h"

#include <boost/filesystem/operations.hpp>

#include <QFileDialog>
#include <QString>

namespace fs = boost::filesystem;

namespace utils {

namespace {

QString toQString(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

boost::optional<fs::path> choosePathForm(QWidget* parent, const QString& answer, const fs::path& baseDirectory)
{
    // A cancelled dialog ends here, before the second question is asked.
    if (answer.isEmpty()) {
        return boost::none;
    }
    const fs::path chosen(answer.toStdString());
    const QtExt::Answer form = QtExt::ask(parent, {.title = "Path type",
                                                   .text = "Do you want to use <b>relative</b> path?",
                                                   .choices = {QtExt::Answer::Yes, QtExt::Answer::No}});
    // Anything but Yes keeps the path as chosen, including a box that went without an answer.
    if (form != QtExt::Answer::Yes) {
        return chosen;
    }
    const boost::optional<fs::path> relative = makeRelativePath(baseDirectory, chosen);
    if (!relative) {
        QtExt::tell(parent, QtExt::Gravity::Critical, "Error", "Cannot create relative path");
        return boost::none;
    }
    // Rebuilt from the generic form so that the separators are forward slashes on every platform.
    return fs::path(relative->generic_string());
}

} // namespace

boost::optional<fs::path> askDirectoryPath(QWidget* parent, const QString& caption, const fs::path& startPath,
                                           const fs::path& baseDirectory)
{
    QFileDialog dialog(parent, caption, toQString(normalizePath(startPath)));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    QtExt::makeQuestion(dialog);
    const QString answer = dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    return choosePathForm(parent, answer, baseDirectory);
}

boost::optional<fs::path> askFilePath(QWidget* parent, const QString& caption, const fs::path& currentPath,
                                      const QString& filter, const fs::path& baseDirectory)
{
    boost::system::error_code error;
    // The overload with an error code does not throw, so a path that is missing or cannot be read
    // counts as no folder and its parent is used: "/a/b.txt" starts the dialog in "/a".
    const fs::path folder = fs::is_directory(currentPath, error) ? currentPath : currentPath.parent_path();
    return choosePathForm(parent, askExistingFile(parent, caption, toQString(folder), filter), baseDirectory);
}

QString askExistingFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QtExt::makeQuestion(dialog);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

} // namespace utils

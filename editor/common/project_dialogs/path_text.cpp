/*
 * Converts paths to form text and back: displayPath adds the leading "." and leaves separators to
 * nativePathText, while pathOfText takes the text unchanged, without trimming.
 */
#include "common/project_dialogs/path_text.h"

#include <QDir>

namespace Ple {

QString nativePathText(const boost::filesystem::path& path)
{
    return QDir::toNativeSeparators(QString::fromStdString(path.string()));
}

QString displayPath(const boost::filesystem::path& path)
{
    return nativePathText(path.is_absolute() ? path : boost::filesystem::path(".") / path);
}

boost::filesystem::path pathOfText(const QString& text)
{
    return boost::filesystem::path(text.toStdString());
}

} // namespace Ple

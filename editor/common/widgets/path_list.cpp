/*
 * Turns a project path and a list of paths into one run of serialized strings and back. The
 * position alone tells them apart: the first string is the project, the rest are the list.
 */
#include "common/widgets/path_list.h"

#include <QDataStream>
#include <QIODevice>
#include <QString>

namespace Ple {

namespace {

QString toText(const boost::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

boost::filesystem::path readPath(QDataStream& stream)
{
    QString text;
    stream >> text;
    // A short read leaves the stream past its end: the string counts as empty.
    if (stream.status() != QDataStream::Ok) {
        return {};
    }
    return boost::filesystem::path(text.toStdString());
}

} // namespace

QByteArray encodePathList(const boost::filesystem::path& projectPath, const std::vector<boost::filesystem::path>& paths)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    // QDataStream writes a QString as a byte count and UTF-16 units: "ab" takes 4 + 4 bytes.
    stream << toText(projectPath);
    for (const boost::filesystem::path& path : paths) {
        stream << toText(path);
    }
    return data;
}

void decodePathList(const QByteArray& data, boost::filesystem::path& projectPath,
                    std::vector<boost::filesystem::path>& paths)
{
    paths.clear();
    QDataStream stream(data);
    projectPath = stream.atEnd() ? boost::filesystem::path() : readPath(stream);
    // A string cut short is still added, as an empty path; the failed status then ends the loop.
    while (!stream.atEnd() && stream.status() == QDataStream::Ok) {
        paths.push_back(readPath(stream));
    }
}

} // namespace Ple

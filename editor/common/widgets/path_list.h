#pragma once

#include <boost/filesystem/path.hpp>

#include <QByteArray>

#include <vector>

namespace Ple {

// The MIME type of a project's path list on the clipboard and in drags.
inline constexpr const char* PathListMimeType = "application/corvane.path.list";

// A QDataStream of strings: the project file's path, then every path in order, each as UTF-8
// text. Nothing else is written: no version, no count.
QByteArray encodePathList(const boost::filesystem::path& projectPath,
                          const std::vector<boost::filesystem::path>& paths);
// Reads what encodePathList wrote: the first string replaces projectPath, paths is emptied and
// takes every further string. A string cut short by the end of the data reads as empty.
void decodePathList(const QByteArray& data, boost::filesystem::path& projectPath,
                    std::vector<boost::filesystem::path>& paths);

} // namespace Ple

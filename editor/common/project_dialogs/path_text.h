#pragma once

#include <boost/filesystem/path.hpp>

#include <QString>

namespace Ple {

// A path as the settings forms show it: UTF-8 text with the system's separators.
QString nativePathText(const boost::filesystem::path& path);
// A stored folder as the settings forms show it: an absolute path as it is, a relative one
// under "." (so "particles" reads "./particles"), with the system's separators.
QString displayPath(const boost::filesystem::path& path);
// The path of UTF-8 text.
boost::filesystem::path pathOfText(const QString& text);

} // namespace Ple

#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>

class QString;
class QWidget;

namespace utils {

// Lets the user pick a folder, starting at startPath, then asks whether to keep it relative to
// baseDirectory. Returns the folder as chosen, the relative form (forward slashes; empty when it
// is the base itself), or none when the user cancels or no relative form exists (after saying
// "Cannot create relative path"). Modal; GUI thread only.
boost::optional<boost::filesystem::path> askDirectoryPath(QWidget* parent, const QString& caption,
                                                          const boost::filesystem::path& startPath,
                                                          const boost::filesystem::path& baseDirectory);

// The same for a file, starting in the folder of currentPath (in currentPath itself when it is
// a folder), offering the name filter.
boost::optional<boost::filesystem::path> askFilePath(QWidget* parent, const QString& caption,
                                                     const boost::filesystem::path& currentPath, const QString& filter,
                                                     const boost::filesystem::path& baseDirectory);

// Asks for an existing file in a file dialog of the asking path (QtExt::makeQuestion), starting in
// the folder and offering the name filter: the file chosen, or an empty text when the user cancels.
// Modal; GUI thread only.
QString askExistingFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);

} // namespace utils

#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/program_options/options_description.hpp>

#include <QString>

#include <string>

class QApplication;

namespace Ple {

// The version built into the program; the platform follows the dash.
extern const char* const BuiltInVersion;

// "help" and "exportServer" under the caption "Available options".
boost::program_options::options_description makeOptionsDescription();
// The export and update service used when the command line names none.
extern const char* const DefaultExportServer;

// The default OpenGL format (3.3 core, no deprecated functions) and the application
// attributes; before the QApplication exists.
void configureOpenGL();
// The first line of version.txt in dir, trimmed, or the built-in version when the file is
// missing or that line is empty.
QString readVersion(const QString& dir);
// Sets the application style sheet from the resource, or prints why not; false when missing.
bool loadStyleSheet(QApplication& app, const QString& resourcePath);

// ".corvaneeditor" under the home folder.
boost::filesystem::path configDirectory();

} // namespace Ple

#pragma once

// The application and the main window as main makes them, apart so that the program tests drive
// the window the program shows, made the same way.
#include <boost/filesystem/path.hpp>

#include <QString>

#include <memory>
#include <string>

class QApplication;
class QSettings;

namespace Ple {

class MainWnd;

// What the application is given before its window: the window icon, the fonts, the style sheet,
// the tool tips' filter, the links' style and the exporters. Whether the style sheet was found.
bool prepareApplication(QApplication& app);

// The main window over the settings, with the notice of the crash reports that the configuration
// folder holds since the last start once the event loop runs; exportServer empty: no export
// service and no update checks.
std::unique_ptr<MainWnd> makeProgramWindow(const QString& version, const std::string& exportServer, QSettings& settings,
                                           const boost::filesystem::path& configDir);

} // namespace Ple

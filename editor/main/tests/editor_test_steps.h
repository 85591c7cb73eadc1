#pragma once

#include "common/shell/testing/main_window_fixture.h"
#include "main/main_wnd_windows.h"

#include <QSettings>

namespace EditorTesting {

// The program's main window as the tests make it (ShellTesting::MainWindowFixture): its project
// backend, its dock windows and a version of the program's form.
inline ShellTesting::MainWindowSetup programSetup()
{
    ShellTesting::MainWindowSetup setup;
    setup.makeBackend = [](QSettings& settings) {
        return Ple::makeProjectBackend(Ple::makeExportServerConnection(settings, ""));
    };
    setup.tools = Ple::makeToolWindows();
    setup.version = QStringLiteral("1.4.11-linux");
    return setup;
}

} // namespace EditorTesting

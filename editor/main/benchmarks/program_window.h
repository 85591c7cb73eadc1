#pragma once

#include "common/shell/testing/main_window_fixture.h"

#include <boost/filesystem/path.hpp>

#include <memory>
#include <string>
#include <vector>

class QSize;

namespace Plm {
class Emitter;
class Project;
} // namespace Plm

namespace Ple {
class PreviewWnd;
class Project;
namespace Preview {
class Layout2Wnd;
}
} // namespace Ple

namespace EditorBench {

// The program's main window, with its windows and project backend (ShellTesting::MainWindowFixture),
// showing a new project.
struct ProgramWindow {
    ProgramWindow();
    ~ProgramWindow();

    // Whether the window was shown and the project opened.
    bool isOpen() const { return project != nullptr; }
    Plm::Project& model() const;
    // A new effect in the project's root folder made of the emitters; its path.
    boost::filesystem::path addEffect(const std::string& name, std::vector<std::unique_ptr<Plm::Emitter>> emitters);
    // Opens the effect as a double click in the project window does, with the preview in front.
    void open(const boost::filesystem::path& effect);
    // Resizes the main window until the preview's view has the size.
    void resizeView(const QSize& size);
    Ple::Preview::Layout2Wnd& layout() const;
    // One tick of the preview and the event loop run until the view's frame has reached the window
    // (frameSwapped; a repaint alone may leave the window's composition for later); with `finish`,
    // also the wait for OpenGL to finish. Whether a frame was drawn within two seconds.
    bool frame(bool finish = true);
    // The wait for OpenGL to finish what the view was given.
    void finish();

    std::unique_ptr<ShellTesting::MainWindowFixture> window;
    Ple::MainWnd* wnd = nullptr;
    Ple::Project* project = nullptr;
    Ple::PreviewWnd* preview = nullptr;
};

} // namespace EditorBench

#pragma once

#include "particle_layout_model/testing/temp_dir.h"

#include <boost/filesystem/path.hpp>
#include <boost/uuid/uuid.hpp>

#include <memory>
#include <string>
#include <vector>

class QSettings;

namespace Plm {
class System;
}

namespace Ple {
class EmitterWnd;
class MainWnd;
class MainWndWindows;
class Project;
class ResourceWnd;
} // namespace Ple

namespace RwTest {

// The main window as the program makes it with the "Emitters" window, the emitter scheme and the
// properties panel, shown, over a real project on disk (its update passes, view data and undo
// steps reach the main window through the shell's MainWndWindows). Needs the test's QApplication.
class ResourceWindowFixture {
public:
    ResourceWindowFixture();
    ~ResourceWindowFixture();
    ResourceWindowFixture(const ResourceWindowFixture&) = delete;
    ResourceWindowFixture& operator=(const ResourceWindowFixture&) = delete;

    Ple::MainWnd& mainWnd() const { return *wnd_; }
    Ple::Project& project() const { return *project_; }
    Ple::ResourceWnd& resourceWnd() const;
    Ple::EmitterWnd& schemeView() const;

    // A new effect file, saved, with just the emitters "e0", "e1", ... made as the editor makes new ones
    // (the default blocks), each with extraBlocks test blocks more; unloaded again, so that it
    // opens as a saved file does. Its path.
    boost::filesystem::path addEffect(const std::string& name, int emitters, int extraBlocks = 0);
    // Opens the resource as a double click in the project window does.
    void open(const boost::filesystem::path& path);
    // The effect the project holds now (undo and redo replace it).
    Plm::System& effect(const boost::filesystem::path& path) const;
    std::vector<boost::uuids::uuid> emitterIds(const boost::filesystem::path& path) const;

    PlmTest::TempDir root;

private:
    std::shared_ptr<Ple::MainWndWindows> windows_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<Ple::MainWnd> wnd_;
    Ple::Project* project_ = nullptr;
};

// Delivers what is posted, deferred deletions included, a few rounds deep.
void processEvents();

} // namespace RwTest

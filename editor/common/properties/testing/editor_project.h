#pragma once

#include "common/documents/project_windows.h"
#include "common/shell/tool_windows.h"

#include "particle_layout_model/testing/temp_dir.h"

#include <boost/filesystem/path.hpp>
#include <boost/uuid/uuid.hpp>

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSettings;

namespace Plm {
class Emitter;
class ProjectResourceHandler;
class System;
} // namespace Plm

namespace Ple {
class MainWnd;
class Project;
class PropertyBrowser;
} // namespace Ple

namespace PropertiesTesting {

class EditorProject;

// The main window as the projects reach it: its update pass, and the resource open as the test
// sets it.
class MainWndWindows : public Ple::IEditorWindows {
public:
    void updateAllWindows() override;
    boost::optional<boost::filesystem::path> currentResourcePath() const override { return current; }
    std::vector<uint8_t> saveViewData() override { return {}; }
    void loadViewData(const uint8_t*, size_t) override {}
    // Called after each undo step of the current resource.
    void updateActions() override;

    Ple::MainWnd* wnd = nullptr;
    EditorProject* owner = nullptr;
    boost::optional<boost::filesystem::path> current;
};

// The main window with the properties panel, as the program makes it (with the other dock windows
// the tools' factories make), and a real project on disk opened in it (its project folder with the
// resources and textures folders). The project's update passes reach the main window's, so that
// undo and redo refresh the panel. The project is built with the services given (none by
// default: no compile cache, no project window). Needs the test's QApplication.
class EditorProject {
public:
    explicit EditorProject(Ple::ToolWindows tools = {}, Ple::ProjectServices services = {});
    ~EditorProject();

    // The resource the resource window would have open: the project stores its view state and
    // tells onHistoryStep of each undo step it pushes for it. None at first.
    void setCurrentResource(const boost::filesystem::path& path);
    std::function<void()> onHistoryStep;

    // A new effect file in the resources folder with that many emitters ("e0", "e1", ...), loaded
    // and held as the resource window holds the effect it edits; its path.
    boost::filesystem::path addEffect(const std::string& name, int emitters = 0);
    std::shared_ptr<Plm::ProjectResourceHandler> handler(const boost::filesystem::path& effect) const;
    // The effect held now (undo and redo replace it).
    Plm::System& system(const boost::filesystem::path& effect) const;
    // The ids of the effect's emitters, in order, as their accessors name them.
    std::vector<boost::uuids::uuid> emitterIds(const boost::filesystem::path& effect) const;
    Plm::Emitter& emitter(const boost::filesystem::path& effect, int index) const;

    Ple::MainWnd& mainWnd() const { return *wnd_; }
    Ple::Project& project() const { return *project_; }
    Ple::PropertyBrowser& browser() const;
    // The project folder and its textures folder.
    boost::filesystem::path projectDir() const;
    boost::filesystem::path texturesDir() const;

    PlmTest::TempDir root;

private:
    std::shared_ptr<MainWndWindows> windows_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<Ple::MainWnd> wnd_;
    Ple::Project* project_ = nullptr;
};

} // namespace PropertiesTesting

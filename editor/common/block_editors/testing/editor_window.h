#pragma once

#include "common/shell/tool_windows.h"

#include <boost/filesystem/path.hpp>
#include <boost/uuid/uuid.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Plm {
class Block;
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
}

namespace BeTest {

// The main window with the properties panel over a real project (PropertiesTesting::EditorProject,
// the emitter scheme from the tools' factory when given), with one effect held and open as the
// resource window holds the effect it edits: its new emitter with the default blocks, then a bare
// emitter "e0". The project does not watch its files: nothing but the test updates the windows.
// The main window's commits and update passes and the effect's undo steps are logged in order as
// "commit", "update" and "step". Makes the test's application (with the editor's style sheet) when
// there is none.
class EditorWindow {
public:
    explicit EditorWindow(Ple::ToolWindows tools = {});
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    Ple::MainWnd& mainWnd() const;
    Ple::Project& project() const;
    Ple::PropertyBrowser& browser() const;

    const boost::filesystem::path& effectPath() const { return effectPath_; }
    std::shared_ptr<Plm::ProjectResourceHandler> handler() const;
    // The effect and its bare emitter as the project holds them now (undo replaces them).
    Plm::System& effect() const;
    Plm::Emitter& emitter() const;
    // Adds the block to the emitter, as a model change without a commit, and returns it.
    template <typename T>
    T& add(std::unique_ptr<T> block) const
    {
        T& added = *block;
        addBlock(std::move(block));
        return added;
    }
    void addBlock(std::unique_ptr<Plm::Block> block) const;

    // Runs before every update pass reaches the emitter scheme, where the resource window brings
    // the scenes of its effect in line with the model.
    std::function<void()> beforeSchemeRefresh;

    std::vector<std::string> log;
    size_t count(const std::string& entry) const;

private:
    std::unique_ptr<PropertiesTesting::EditorProject> env_;
    boost::filesystem::path effectPath_;
    boost::uuids::uuid emitterId_{};
};

void processEvents();

} // namespace BeTest

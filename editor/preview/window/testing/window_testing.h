#pragma once

#include "common/shell/i_resource_wnd.h"
#include "common/shell/tool_windows.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/layout_wnd.h"

#include <boost/filesystem/path.hpp>
#include <boost/uuid/uuid.hpp>

#include <QString>
#include <QWidget>

#include <memory>

namespace Plm {
class ProjectFolder;
namespace Preview2 {
class Scene;
}
} // namespace Plm

namespace PropertiesTesting {
class EditorProject;
}

namespace Ple {
class PreviewWnd;
namespace Preview {
class View2Wnd;
} // namespace Preview
} // namespace Ple

namespace bid = boost::uuids;

namespace WindowTesting {

// A layout that draws nothing and hears nothing, for a preview in a window of its own; a test's
// layout overrides what it records.
class QuietLayout : public Ple::Preview::LayoutWnd {
public:
    using LayoutWnd::LayoutWnd;

    void applyProjectSettings(const Plm::ProjectSettings*) override {}
    void updateOverlays() override {}
    void update(float) override {}
    void requestRedraw() override {}
    void syncScene() override {}
    void onResourceChanged(const boost::filesystem::path&) override {}
    void onCurrentResourceChanged() override {}
};

// The resource window as the preview reaches it: the folder of the edited effect, and the
// emitter signals the layout connects to.
class FakeResourceWnd : public QWidget, public Ple::IResourceWnd {
    Q_OBJECT

public:
    explicit FakeResourceWnd(QWidget* parent);

    QWidget* widget() override { return this; }
    void editResource(Ple::IProject*, const boost::filesystem::path&) override {}
    void closeResource() override {}
    void commitCurrentResource() override {}
    void refresh() override {}
    void isEditing(const boost::filesystem::path&) override {}
    void updateActions() override {}
    Ple::IProject* currentProject() const override { return nullptr; }
    boost::optional<boost::filesystem::path> currentPath() const override { return currentEffect; }
    Plm::ProjectFolder* currentFolder() const override { return folder; }
    void saveViewData(std::vector<uint8_t>&) override {}
    void loadViewData(const uint8_t*, size_t) override {}
    void disconnectEmitters(QObject*) override {}

    Plm::ProjectFolder* folder = nullptr;
    // The effect the window lists the emitters of; none unless a test sets it.
    boost::optional<boost::filesystem::path> currentEffect;

Q_SIGNALS:
    void emittersVisibilityChanged();
    void emittersWireframeVisibilityChanged();
    void mouseGotInEmitter(bid::uuid id);
    void mouseGotOutEmitter(bid::uuid id);
};

// The main window with the preview window in its "Preview" dock and a stand-in resource window,
// a real project opened in it, shown on the screen. The preview steps and draws a frame when the
// test calls frameTick or a change asks for one: the test's clock drives it, by default the
// steady clock.
class PreviewProject {
public:
    // Whether the project compiles its effects for the preview as the program's projects do;
    // without it the preview shows scenes but no particles.
    enum class Compile { No, Yes };

    // makeSceneTree makes the scene tree of the preview's layout, as the program's does; without
    // it the "Preview Scene" dock holds an empty widget.
    explicit PreviewProject(Compile compile = Compile::No,
                            Ple::Preview::Layout2Wnd::SceneTreeMaker makeSceneTree = nullptr);
    ~PreviewProject();

    // A new effect in the project's resources folder, held as the resource window holds the one
    // it edits; its path.
    boost::filesystem::path addEffect(const std::string& name);
    // Makes the effect the one the preview shows, then runs an update pass.
    void open(const boost::filesystem::path& effect);
    Plm::Preview2::Scene& scene(const boost::filesystem::path& effect) const;

    PropertiesTesting::EditorProject& editor() const { return *editor_; }
    Ple::PreviewWnd& preview() const;
    Ple::Preview::Layout2Wnd& layout() const;
    Ple::Preview::View2Wnd& view() const;
    FakeResourceWnd& resourceWnd() const;

private:
    std::unique_ptr<PropertiesTesting::EditorProject> editor_;
};

// Saves the image as <folder>/<name>.png, making the folder; the file's path.
QString saveScreenshot(const QImage& image, const QString& folder, const QString& name);

} // namespace WindowTesting

#pragma once

#include <boost/filesystem/path.hpp>

#include <QWidget>

class QSettings;

namespace Plm {
class ProjectSettings;
}

namespace Ple {
class MainWnd;
class PreviewWnd;
} // namespace Ple

namespace Ple::Preview {

class Layout2Wnd;

// What the preview window drives of the scene layout it shows.
class LayoutWnd : public QWidget {
    Q_OBJECT

public:
    explicit LayoutWnd(PreviewWnd* previewWnd);

    MainWnd* mainWnd() const { return mainWnd_; }
    PreviewWnd* previewWnd() const { return previewWnd_; }

    using QWidget::update;

    virtual Layout2Wnd* asLayout2Wnd() { return nullptr; }
    // The camera and axes of the project.
    virtual void applyProjectSettings(const Plm::ProjectSettings* settings) = 0;
    // Repaints the overlay layers whose editors changed; first on every frame tick.
    virtual void updateOverlays() = 0;
    // Advances the scene by dt seconds (at most 1).
    virtual void update(float dt) = 0;
    // Whether an update since the last call built or restarted an effect, work that held the frame
    // up; cleared by the call.
    virtual bool takeStartedEffects() { return false; }
    // Schedules the repaint of the view.
    virtual void requestRedraw() = 0;
    // Follows the scene model after a change.
    virtual void syncScene() = 0;
    // The compile cache rebuilt the resource at the path.
    virtual void onResourceChanged(const boost::filesystem::path& path) = 0;
    // ... and that resource is the effect being edited.
    virtual void onCurrentResourceChanged() = 0;
    virtual void saveSettings(QSettings* settings);
    virtual void loadSettings(QSettings* settings);

private:
    MainWnd* mainWnd_;
    PreviewWnd* previewWnd_;
};

} // namespace Ple::Preview

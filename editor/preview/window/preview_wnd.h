#pragma once

#include "common/shell/i_preview_wnd.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>

#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

class QBoxLayout;
class QSettings;

namespace QtExt {
class OffscreenContext;
}

namespace Ple {

class MainWnd;
class Project;
class Sight;
struct ExportedResource;

namespace Preview {
class LayoutWnd;
class RendererContext;
class Texture;
} // namespace Preview

// The widget of the "Preview" dock: the scene layout of the effect being edited, the renderer
// context of every particle renderer, the textures by file and the timers of the live preview.
// Frames are drawn when there is something new to see: the frame tick runs only while an effect
// is open and its view can be seen, and a change asks for a frame of its own only while the tick
// does not run (the tick's next frame shows it).
class PreviewWnd : public QWidget, public IPreviewWnd {
    Q_OBJECT

public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Makes the scene layout the window shows; the default makes a Preview::Layout2Wnd.
    using LayoutMaker = std::function<Preview::LayoutWnd*(PreviewWnd* previewWnd)>;

    static constexpr int FrameIntervalMs = 16;
    static constexpr int TextureCheckIntervalMs = 2000;
    // No frame step is longer, however long the GUI thread was blocked.
    static constexpr float MaxFrameStep = 1.0f;

    explicit PreviewWnd(MainWnd* mainWnd, const LayoutMaker& makeLayout = {});
    ~PreviewWnd() override;

    // IPreviewWnd.
    QWidget* widget() override { return this; }
    void setCurrentResource(IProject* project, const boost::filesystem::path& path) override;
    void clearCurrentResource() override;
    void syncScene() override;
    void onResourceChanged(const boost::filesystem::path& path) override;

    // The effect of the project at the path becomes the one shown.
    void setCurrentResource(Project* project, boost::filesystem::path path);

    MainWnd* mainWnd() const { return mainWnd_; }
    Preview::LayoutWnd* layoutWnd() const { return layoutWnd_; }
    Project* currentProject() const { return currentProject_; }
    const boost::optional<boost::filesystem::path>& currentPath() const { return currentPath_; }
    QtExt::OffscreenContext* offscreenContext() const { return offscreenContext_; }

    // Made on the first request and shared with everything that renders.
    const std::shared_ptr<Preview::RendererContext>& rendererContext();
    Preview::RendererContext* rendererContextPtr();

    // The texture of a picture file, relative to the folder of the effect being edited; empty
    // without that folder. One texture per file (by canonical path when it exists).
    std::shared_ptr<Preview::Texture> texture(const boost::filesystem::path& path);
    // The texture of a compiled effect's texture name in the project's textures folder
    // (Plm::textureFile); empty without a current project, and for a name that names no file below
    // that folder (told once per name).
    std::shared_ptr<Preview::Texture> texture(const char* name);
    size_t textureCacheSize() const { return textures_.size(); }

    void loadSettings(QSettings* settings);
    void saveSettings(QSettings* settings);

    // One frame while the view can be seen: overlays, the step since the previous frame (0 on the
    // first, at most 1 s), redraw. Nothing at all otherwise: the step after a time out of sight
    // is at most 1 s too.
    void frameTick();
    // A change to show: the view draws it once, soon, while it can be seen; while the tick runs,
    // its next frame (a pointer moving over the view costs no frame beyond the tick's); out of
    // sight nothing (the view is drawn when it comes back).
    void requestFrame();
    // Whether the view can be seen: an effect open, the preview shown with its dock's tab in
    // front, its window neither minimized nor unexposed (unmapped: another workspace).
    bool viewInSight() const;
    // Whether the frame tick runs: while the view can be seen, unless the clock is a caller's.
    bool ticking() const { return frameTimerId_ != 0; }
    // Every texture checks its file again; a texture that changed asks for a frame.
    void recheckTextures();
    // The clock of the frame steps and who steps them: the steady clock and the frame tick by
    // default (an empty clock); a clock of the caller's own (a test's) and the caller's calls of
    // frameTick alone. The next frame is a first one.
    void setClock(Clock clock);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // One texture per file; tell: whether a file that can't be shown is told.
    std::shared_ptr<Preview::Texture> cachedTexture(const boost::filesystem::path& key, bool tell = true);
    // Tells the user, as other render problems are told, that a picture is too large to show.
    void showTextureRefused(const boost::filesystem::path& path, const QString& reason);
    // Runs the timers while the view can be seen, stops them while it cannot; a view back in
    // sight is drawn and its textures checked.
    void followSight();

    MainWnd* mainWnd_;
    QtExt::OffscreenContext* offscreenContext_ = nullptr;
    Project* currentProject_ = nullptr;
    QBoxLayout* boxLayout_ = nullptr;
    Preview::LayoutWnd* layoutWnd_ = nullptr;
    std::map<boost::filesystem::path, std::shared_ptr<Preview::Texture>> textures_;
    // Texture names told to lead out of the textures folder.
    std::set<std::string> refusedNames_;
    std::shared_ptr<Preview::RendererContext> rendererContext_;
    boost::optional<boost::filesystem::path> currentPath_;
    std::shared_ptr<const ExportedResource> currentExported_;
    boost::optional<std::chrono::steady_clock::time_point> lastTick_;
    Clock clock_;
    // The clock is a caller's: the caller steps the frames.
    bool callerClock_ = false;
    // Whether the preview can be seen, as its dock and window change.
    Sight* sight_ = nullptr;
    bool inSight_ = false;
    int frameTimerId_ = 0;
    int textureTimerId_ = 0;
};

} // namespace Ple

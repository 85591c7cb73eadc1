#pragma once

#include "preview/window/layout_wnd.h"

#include <boost/optional/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <QColor>
#include <QRgb>
#include <QSize>

#include <glm/vec2.hpp>

#include <exception>
#include <memory>
#include <set>
#include <vector>

class QAction;
class QPainter;
class QShortcut;

namespace Plm::Preview2 {
class Scene;
}

namespace Ple {
class DockWidget;
class DoubleToolBar;
class Project;
class Preview2SceneAccessor;
struct ExportedResource;
} // namespace Ple

namespace bid = boost::uuids;

namespace Ple::Preview {

class BaseEd;
class Renderable;
class RendererContext;
class View2Wnd;
class ViewEd;

// The visible preview: the "Preview Scene" dock, the tool bar, the OpenGL view with its overlay
// layers, the view editor and at most one active scene editor. It mirrors the view state of the
// effect's scene and writes each change of it back into the scene.
class Layout2Wnd : public LayoutWnd {
    Q_OBJECT
    Q_PROPERTY(QColor statsTextColor READ statsTextColor WRITE setStatsTextColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor statsShadowColor READ statsShadowColor WRITE setStatsShadowColor NOTIFY stylePropertyChanged)

public:
    // The view scale stays within these, also when read from a stored scene.
    static constexpr float MinViewScale = 1e-4f;
    static constexpr float MaxViewScale = 1e4f;
    // Overlay layer 1 (the active editor's) while the mouse is outside the preview.
    static constexpr float InactiveOverlayOpacity = 0.3f;

    explicit Layout2Wnd(PreviewWnd* previewWnd);
    ~Layout2Wnd() override;

    Layout2Wnd* asLayout2Wnd() override { return this; }
    void applyProjectSettings(const Plm::ProjectSettings* settings) override;
    void updateOverlays() override;
    void update(float dt) override;
    void requestRedraw() override;
    void syncScene() override;
    void onResourceChanged(const boost::filesystem::path& path) override;
    void onCurrentResourceChanged() override;

    // The scene of the effect being edited, from the owner project; the scene tree follows it.
    void setScene(Project* owner, std::shared_ptr<Preview2SceneAccessor> accessor);
    void clearScene();
    // The compiled effect being edited; the tool bar shows while there is one.
    void setCurrentExportedResource(std::shared_ptr<const ExportedResource> resource);

    // The scene through the accessor; null without one (or while its effect is not loaded).
    Plm::Preview2::Scene* scene() const;
    std::shared_ptr<Preview2SceneAccessor> sceneAccessor() const { return sceneAccessor_; }
    Project* ownerProject() const { return ownerProject_; }
    DockWidget* sceneDock() const { return sceneDock_; }
    View2Wnd* view() const { return view_; }
    DoubleToolBar* toolBars() const { return toolBar_; }
    ViewEd* viewEditor() const { return viewEd_; }
    BaseEd* editor() const { return editor_; }
    QAction* statsAction() const { return statsAction_; }
    QAction* restartAction() const { return restartAction_; }

    // Makes the editor the active one (null: none); the previous one is detached.
    void setEditor(BaseEd* editor);

    // The view state.
    QSize viewportSize() const { return viewportSize_; }
    glm::vec2 viewCenter() const { return viewCenter_; }
    float viewScale() const { return viewScale_; }
    bool showGrid() const { return showGrid_; }
    bool snapToGrid() const { return snapToGrid_; }
    QRgb backgroundColor() const { return backgroundColor_; }
    bool flippedY() const { return flippedY_; }
    bool flippedZ() const { return flippedZ_; }
    // Each writer keeps the value and writes it into the scene.
    void setViewCenter(const glm::vec2& centre);
    void setViewScale(float scale);
    void setShowGrid(bool show);
    void setSnapToGrid(bool snap);
    void setBackgroundColor(QRgb color);
    void setViewportSize(const QSize& size);
    // A stored scale brought within the bounds (a non-finite one becomes 1).
    static float boundedViewScale(float scale);

    bool overlaysDirty() const { return overlaysDirty_; }
    bool hasProblems() const { return hasProblems_; }
    float elapsedTime() const { return elapsedTime_; }
    bool isWaitingForMedia() const { return waitingForMedia_; }
    const std::set<boost::uuids::uuid>& hoveredEmitters() const { return hoveredEmitters_; }

    // What the view draws this frame, in draw order.
    void collectRenderables(std::vector<Renderable*>& out);
    void handleRenderException(Renderable* renderable, const std::exception& e);
    // The painter pass over the GL picture.
    void paintHud(QPainter* painter);

    QColor statsTextColor() const { return statsTextColor_; }
    QColor statsShadowColor() const { return statsShadowColor_; }
    void setStatsTextColor(const QColor& color);
    void setStatsShadowColor(const QColor& color);

signals:
    void stylePropertyChanged();

public slots:
    void actionToggleStats();
    void actionRestart();
    void onSpacePressed();
    void onResourceWndConstructed();
    void onEmittersRenderConfigChanged();
    void onEmitterGotMouseIn(bid::uuid id);
    void onEmitterGotMouseOut(bid::uuid id);
    void onBlockEditorDestroyed(QObject* obj);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void repaintOverlay(unsigned index, BaseEd* editor);
    void restartObjects();
    void writeViewIntoScene();
    bool computeProblems() const;

    Project* ownerProject_ = nullptr;
    std::shared_ptr<Preview2SceneAccessor> sceneAccessor_;
    boost::optional<boost::uuids::uuid> lastSceneRevision_;
    std::shared_ptr<RendererContext> rendererContext_;
    std::shared_ptr<const ExportedResource> currentExported_;
    QWidget* sceneTree_ = nullptr;
    DockWidget* sceneDock_ = nullptr;
    View2Wnd* view_ = nullptr;
    DoubleToolBar* toolBar_ = nullptr;
    ViewEd* viewEd_ = nullptr;
    BaseEd* editor_ = nullptr;
    QSize viewportSize_{1, 1};
    glm::vec2 viewCenter_{0.0f, 0.0f};
    float viewScale_ = 1.0f;
    bool showGrid_ = false;
    QRgb backgroundColor_ = 0;
    bool snapToGrid_ = false;
    bool flippedY_ = false;
    bool flippedZ_ = false;
    bool overlaysDirty_ = false;
    QAction* statsAction_ = nullptr;
    QAction* restartAction_ = nullptr;
    QShortcut* spaceShortcut_ = nullptr;
    std::set<boost::uuids::uuid> hoveredEmitters_;
    bool hasProblems_ = false;
    float elapsedTime_ = 0.0f;
    bool waitingForMedia_ = true;
    QColor statsTextColor_ = Qt::white;
    QColor statsShadowColor_ = Qt::black;
};

} // namespace Ple::Preview

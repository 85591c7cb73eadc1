#pragma once

#include "preview/window/layout_wnd.h"

#include <boost/optional/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <QColor>
#include <QRgb>
#include <QSize>
#include <QStringList>

#include <glm/vec2.hpp>

#include <glm/vec3.hpp>

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QAction;
class QPainter;
class QShortcut;

namespace Plm {
class Emitter;
}

namespace Plm::Preview2 {
class Scene;
class SceneObject;
} // namespace Plm::Preview2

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
class Particles;
class Renderable;
class RendererContext;
class View2Wnd;
class ViewEd;
struct StatsInfo;

// The list of the scene's objects in the "Preview Scene" dock; made by the maker the program hands
// to each layout.
class SceneTree {
public:
    virtual ~SceneTree() = default;
    virtual QWidget* widget() = 0;
    virtual void setScene(Project* project, std::shared_ptr<Preview2SceneAccessor> accessor) = 0;
    virtual void clearScene() = 0;
    // Brings the rows in step with the scene and refreshes them.
    virtual void removeStaleItems() = 0;
};

// The visible preview: the "Preview Scene" dock, the tool bar, the OpenGL view with its overlay
// layers, the view editor and at most one active scene editor. It mirrors the view state of the
// effect's scene and writes each change of it back into the scene.
class Layout2Wnd : public LayoutWnd {
    Q_OBJECT
    Q_PROPERTY(QColor statsTextColor READ statsTextColor WRITE setStatsTextColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor statsShadowColor READ statsShadowColor WRITE setStatsShadowColor NOTIFY stylePropertyChanged)

public:
    // One per scene object (render_objects.h).
    class RenderObject;
    class Particles;
    class RectObject;
    class Picture;
    class Sequence;
    class Video;
    using RenderObjects = std::map<boost::uuids::uuid, std::unique_ptr<RenderObject>>;

    // The view scale stays within these, also when read from a stored scene.
    static constexpr float MinViewScale = 1e-4f;
    static constexpr float MaxViewScale = 1e4f;
    // Emitter colours: hovered in the emitter list, and drawn as wireframe.
    static constexpr uint32_t HoveredEmitterColour = 0xFFFFFF00u;
    static constexpr uint32_t WireframeEmitterColour = 0xFF00FFFFu;
    // Overlay layer 1 (the active editor's) while the mouse is outside the preview.
    static constexpr float InactiveOverlayOpacity = 0.3f;

    // What makes the layout's scene tree; without one the dock holds an empty widget.
    using SceneTreeMaker = SceneTree* (*)(Layout2Wnd* layout);

    explicit Layout2Wnd(PreviewWnd* previewWnd, SceneTreeMaker makeSceneTree = nullptr);
    ~Layout2Wnd() override;

    SceneTree* sceneTree() const { return sceneTreeRows_; }

    Layout2Wnd* asLayout2Wnd() override { return this; }
    void applyProjectSettings(const Plm::ProjectSettings* settings) override;
    void updateOverlays() override;
    void update(float dt) override;
    bool takeStartedEffects() override;
    // Whether an effect's presimulation, which runs over several frames, is not done yet: the view
    // says so.
    bool presimulating() const;
    void requestRedraw() override;
    // A change to show: one frame of the view, soon, while it can be seen
    // (PreviewWnd::requestFrame).
    void requestFrame();
    // Steps of the scene so far: the calls of update, the media's warm-up among them.
    uint64_t stepCount() const { return stepCount_; }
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
    // What the problem frame is about, a line each, written in the frame: the emitters the
    // preview's renderer cannot draw and why, then what the project's export targets refuse.
    QStringList problemLines() const;
    float elapsedTime() const { return elapsedTime_; }
    bool isWaitingForMedia() const { return waitingForMedia_; }
    const std::set<boost::uuids::uuid>& hoveredEmitters() const { return hoveredEmitters_; }

    // The render objects and the ids in draw order.
    const RenderObjects& renderObjects() const { return renderObjects_; }
    RenderObject* renderObject(const boost::uuids::uuid& id) const;
    const std::vector<boost::uuids::uuid>& drawOrder() const { return drawOrder_; }
    // Full passes over the scene's objects so far (a pass runs only when the scene changed).
    uint64_t objectPassCount() const { return objectPassCount_; }

    // What editors show while dragging: overrides of the model's values, cleared with an empty
    // optional; the readers give the override when set, else the model's value.
    glm::vec3 objectPosition(const boost::uuids::uuid& id) const;
    float objectRotation(const boost::uuids::uuid& id) const;
    glm::vec2 objectSize(const boost::uuids::uuid& id) const;
    void setPositionOverride(const boost::uuids::uuid& id, const boost::optional<glm::vec3>& position);
    void setRotationOverride(const boost::uuids::uuid& id, const boost::optional<float>& degrees);
    void setSizeOverride(const boost::uuids::uuid& id, const boost::optional<glm::vec2>& size);
    void updateObjectTransform(const boost::uuids::uuid& id);
    // Starts every object again except the skipped ones; the clock waits for media again.
    void restartObjects(const std::vector<boost::uuids::uuid>& skip = {});
    // Whether the weak pointer still holds the object (by owner, not by address).
    static bool sameObject(const std::weak_ptr<void>& held, const std::shared_ptr<void>& object);
    // An effect path of the scene, against the folder of the effect that owns the scene.
    boost::filesystem::path resolveScenePath(const boost::filesystem::path& path) const;
    // The folder of the effect that owns the scene.
    boost::filesystem::path sceneFolder() const;

    // What the view draws this frame, in draw order.
    void collectRenderables(std::vector<Renderable*>& out);
    void handleRenderException(Renderable* renderable, const std::exception& e);
    // The painter pass over the GL picture.
    void paintHud(QPainter* painter);
    // What the statistics show as text, for screen readers (the view's accessible value): each
    // effect's block, then the clock; empty while they are hidden. Follows the last painted frame.
    const QString& statisticsText() const { return statisticsText_; }

    QColor statsTextColor() const { return statsTextColor_; }
    QColor statsShadowColor() const { return statsShadowColor_; }
    void setStatsTextColor(const QColor& color);
    void setStatsShadowColor(const QColor& color);

Q_SIGNALS:
    void stylePropertyChanged();

public Q_SLOTS:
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
    void syncObjects(Plm::Preview2::Scene& scene);
    void syncPicture(Picture& object, const Plm::Preview2::SceneObject& model);
    bool syncVideo(Video& object, const Plm::Preview2::SceneObject& model);
    void syncSequence(Sequence& object, Plm::Preview2::SceneObject& model);
    void updateParticlesExport(Particles& object, std::shared_ptr<const ExportedResource> exported);
    void onVideoFramesReady(const boost::uuids::uuid& id);
    void createRingBuffer(Video& object);
    void updateVideo(Video& object);
    void updateSequence(Sequence& object);
    bool updateMediaWarmUp();
    void showRenderError(const std::exception& e);
    // A renderer's notice (plain text) as a notification of the view.
    void showRenderNotice(const std::string& notice);
    // A video that cannot be shown, told as the other render problems are.
    void showVideoError(const boost::filesystem::path& file, const QString& error);
    // A sequence that yields no frame, told as the other render problems are.
    void showSequenceError(const boost::filesystem::path& path, const QString& error);
    void paintStatistics(QPainter* painter, Plm::Preview2::Scene& scene);
    // Keeps the statistics' text; tells the bus when they show or hide.
    void tellStatistics(const QString& text);
    void paintProblems(QPainter* painter);
    void selectEmitter(StatsInfo& info, const Particles& object, const Plm::Preview2::Scene& scene,
                       const Plm::Emitter* schemeEmitter) const;
    void dropRenderObjects();
    // Makes the view's context current; without one (not made yet, or the view gone) leaves no
    // context current, so that no GL object is made or deleted through another context.
    bool makeViewCurrent();
    // Deletes the effect's renderable in the context it was made in.
    void deleteRenderable(Particles& object);
    // The view's context is there: effects opened before get their renderables.
    void onViewInitialized();
    // Deletes what was made in the view's context, while it is current.
    void releaseViewGL();
    void onViewDestroyed();
    void writeViewIntoScene();
    bool computeProblems() const;
    // The view's accessible description says what the problem frame says; a change is announced.
    void describeProblems();

    Project* ownerProject_ = nullptr;
    std::shared_ptr<Preview2SceneAccessor> sceneAccessor_;
    boost::optional<boost::uuids::uuid> lastSceneRevision_;
    std::shared_ptr<RendererContext> rendererContext_;
    std::shared_ptr<const ExportedResource> currentExported_;
    QWidget* sceneTree_ = nullptr;
    SceneTree* sceneTreeRows_ = nullptr;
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
    bool startedEffects_ = false;
    RenderObjects renderObjects_;
    std::vector<boost::uuids::uuid> drawOrder_;
    // Renderables that failed to draw, deleted once the frame is painted.
    std::vector<std::unique_ptr<Ple::Preview::Particles>> failedRenderables_;
    QString statisticsText_;
    uint64_t objectPassCount_ = 0;
    uint64_t stepCount_ = 0;
    QColor statsTextColor_ = Qt::white;
    QColor statsShadowColor_ = Qt::black;
};

} // namespace Ple::Preview

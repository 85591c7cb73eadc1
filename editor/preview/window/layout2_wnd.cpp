/*
 * Builds the preview's working area, a view with a tool bar above it and a scene tree in a
 * separate dock, and keeps it in step with the project's scene. setScene() and clearScene() attach
 * and detach the scene; syncScene() copies the scene's view state into fields here, while the
 * view-state setters write both the field and the scene. Input to the view passes through
 * eventFilter(), which offers it to the view editor and to the current block editor, if there is
 * one. Changes that affect what the editors draw set overlaysDirty_, and updateOverlays() later
 * repaints the two overlay layers from that flag and the editors' own dirty flags.
 */
#include "preview/window/layout2_wnd.h"
#include "preview/window/render_objects.h"

#include "preview/window/editors/view_ed.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/scene_accessor.h"
#include "preview/window/view/view2_projection.h"
#include "preview/window/view/view2_wnd.h"

#include "common/shell/dock_manager.h"
#include "common/shell/i_resource_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/shell/tool_docks.h"
#include "common/widgets/double_tool_bar.h"
#include "common/widgets/pixmap_cache.h"
#include "preview/compile/exported_resource.h"
#include "preview/particles/particles.h"
#include "preview/media/profile_registry.h"
#include "preview/media/scoped_profile_timer.h"
#include "preview/render/renderer_context.h"
#include "utils/qt_ext/qt_ext_signals.h"

#include "particle_layout_model/export/system_export_compiler.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/project_settings.h"

#include "qt_ext/accessible_events.h"
#include "qt_ext/tool_bar_keys.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QShortcut>
#include <QToolBar>

#include <cmath>

namespace Ple::Preview {

namespace {

// Every perspective camera of the preview.
constexpr float PerspectiveNearFactor = 0.01f;

const char* const SceneDockTip =
    "Preview Scene contains a list of objects on the scene in Preview window.<p>By default there is only editing effect "
    "on the scene.<p>You can add images to the scene. You can change draw order of objects by dragging them.<p>Also, "
    "you can add other effects to the scene by dragging them from Project window.";

// One bad component discards the whole point: (NaN, 5) becomes (0, 0), not (0, 5), so a half-valid
// position never reaches the view.
glm::vec2 finiteOrZero(const glm::vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) ? v : glm::vec2(0.0f, 0.0f);
}

} // namespace

Layout2Wnd::Layout2Wnd(PreviewWnd* previewWnd, SceneTreeMaker makeSceneTree)
    : LayoutWnd(previewWnd)
    , rendererContext_(previewWnd->rendererContext())
{
    auto* mainLayout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    mainLayout->setContentsMargins(0, 0, 0, 0);

    // Without a maker, or when it returns null, sceneTreeRows_ stays null and a plain placeholder
    // widget takes the tree's place. Later code can therefore use sceneTree_ unchecked but must
    // test sceneTreeRows_.
    sceneTreeRows_ = makeSceneTree ? makeSceneTree(this) : nullptr;
    if (sceneTreeRows_) {
        sceneTree_ = sceneTreeRows_->widget();
    } else {
        sceneTree_ = new QWidget;
        sceneTree_->setObjectName(QStringLiteral("Tree2Wnd"));
    }
    sceneTree_->hide();
    // The tree, hidden without a scene, sits in a holder that stays shown: a tabbed dock whose
    // content hides gives up its width, and its column of docks shrinks.
    auto* sceneHolder = new QWidget;
    sceneHolder->setObjectName(QStringLiteral("SceneTreeHolder"));
    auto* holderLayout = new QBoxLayout(QBoxLayout::TopToBottom, sceneHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(sceneTree_);
    sceneDock_ = new DockWidget(dockTitle(DockId::PreviewScene));
    sceneDock_->setFeature(DockWidget::DockWidgetClosable, false);
    sceneDock_->setObjectName(dockObjectName(DockId::PreviewScene));
    sceneDock_->setWidget(sceneHolder, DockWidget::ForceNoScrollArea);
    sceneDock_->setTabToolTip(tr(SceneDockTip));
    // The dock belongs to the main window once placed there; a dock never placed goes with us.
    connect(this, &QObject::destroyed, sceneHolder, &QObject::deleteLater);
    // destroyed is emitted from the QObject destructor, when the members of this class no longer
    // exist, so the lambda captures a local copy of the pointer. Passing the dock as context drops
    // the connection if the dock is deleted first.
    DockWidget* dock = sceneDock_;
    connect(this, &QObject::destroyed, dock, [dock] {
        if (!dock->parent()) {
            dock->deleteLater();
        }
    });

    auto* inner = new QWidget(this);
    mainLayout->addWidget(inner);
    auto* innerLayout = new QBoxLayout(QBoxLayout::TopToBottom, inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    innerLayout->setSpacing(0);

    // The tool bar above the view comes before it in the Tab order, as it is read; the dock's key
    // puts the focus in the view, where the editors' keys work, wherever the focus last was in the
    // dock (a tool-bar button).
    view_ = new View2Wnd(inner, this);
    previewWnd->setFocusProxy(view_);
    toolBar_ = new DoubleToolBar;
    innerLayout->addWidget(toolBar_);
    // Stays hidden until setCurrentExportedResource() receives a non-null resource.
    toolBar_->hide();

    PixmapCache& pixmaps = PixmapCache::instance();
    statsAction_ = new QAction(QIcon(pixmaps.get(":/editor/images/preview_stats.png")), tr("Show/hide statistics"), this);
    statsAction_->setCheckable(true);
    addAction(statsAction_);
    toolBar_->leftToolBar()->addAction(statsAction_);
    // Uses triggered, not toggled: setChecked() calls made to mirror the scene do not emit
    // triggered, so they cannot flip the scene's flag back.
    connect(statsAction_, &QAction::triggered, this, &Layout2Wnd::actionToggleStats);

    restartAction_ = new QAction(QIcon(pixmaps.get(":/editor/images/view_ed_restart.png")),
                                 tr("Restart particle systems (Space)"), this);
    addAction(restartAction_);
    toolBar_->leftToolBar()->addAction(restartAction_);
    connect(restartAction_, &QAction::triggered, this, &Layout2Wnd::actionRestart);

    // The restart action has no shortcut of its own. Space goes through onSpacePressed() instead,
    // which first checks whether a focused button should take the key.
    spaceShortcut_ = new QShortcut(QKeySequence(Qt::Key_Space), this);
    // Only within the preview and its tool bar: elsewhere Space presses the focused button.
    spaceShortcut_->setContext(Qt::WidgetWithChildrenShortcut);
    connect(spaceShortcut_, &QShortcut::activated, this, &Layout2Wnd::onSpacePressed);
    toolBar_->leftToolBar()->addSeparator();

    view_->installEventFilter(this);
    innerLayout->addWidget(view_, 1);
    // Layer 0 is painted by viewEd_ and layer 1 by the current block editor; updateOverlays() and
    // the opacity changes rely on these indices.
    view_->addOverlay(0);
    view_->addOverlay(1);
    connect(view_, &View2Wnd::glInitialized, this, &Layout2Wnd::onViewInitialized);
    connect(view_, &View2Wnd::glAboutToBeReleased, this, &Layout2Wnd::releaseViewGL);
    connect(view_, &QObject::destroyed, this, &Layout2Wnd::onViewDestroyed);

    viewEd_ = new ViewEd(this, this);
    viewEd_->attach(view_, toolBar_);
    // Every button of the tool bar is a Tab stop, as a click reaches each.
    QtExt::reachToolBarByKeys(*toolBar_->leftToolBar());
    QtExt::reachToolBarByKeys(*toolBar_->rightToolBar());

    // Enter and Leave are watched on the whole preview window, so layer 1 does not fade when the
    // mouse merely moves from the view to the tool bar.
    previewWnd->installEventFilter(this);
    if (MainWnd* wnd = mainWnd()) {
        QT_CHECKED_CONNECT(wnd, SIGNAL(resourceWndConstructed()), this, SLOT(onResourceWndConstructed()));
    }
}

// Releases the view's resources by hand while the members are still alive, since the signals that
// would normally trigger it are disconnected first. The exported resource, the renderer context
// and the scene accessor are dropped only after that.
Layout2Wnd::~Layout2Wnd()
{
    ProfileRegistry::instance().printSummary();
    if (view_) {
        // The view goes after us, with our children: it must not call back.
        disconnect(view_, nullptr, this, nullptr);
        releaseViewGL();
        view_->doneCurrent();
    }
    hoveredEmitters_.clear();
    currentExported_.reset();
    rendererContext_.reset();
    sceneAccessor_.reset();
}

// The axis flips are stored even when the view is gone. A non-zero projection selects the
// perspective one, and perspType() is reduced to a flag: 0 passes true, other values pass false.
void Layout2Wnd::applyProjectSettings(const Plm::ProjectSettings* settings)
{
    flippedY_ = settings->flippedY();
    flippedZ_ = settings->flippedZ();
    overlaysDirty_ = true;
    if (!view_) {
        return;
    }
    if (settings->projection() != 0) {
        view_->setProjection(new View2ProjPerspective(flippedY_, flippedZ_, settings->perspType() == 0,
                                                      settings->perspAngle(), PerspectiveNearFactor));
    } else {
        view_->setProjection(new View2ProjOrtho(flippedY_, flippedZ_));
    }
    requestFrame();
}

// ---------------------------------------------------------------------------------------------
// Scene

Plm::Preview2::Scene* Layout2Wnd::scene() const
{
    // Can be null even while an accessor is set, so callers test the result and not just
    // sceneAccessor_.
    return sceneAccessor_ ? sceneAccessor_->scene() : nullptr;
}

void Layout2Wnd::setScene(Project* owner, std::shared_ptr<Preview2SceneAccessor> accessor)
{
    ownerProject_ = owner;
    sceneAccessor_ = std::move(accessor);
    // Forces a full object sync for the new scene. If the old and new scenes both stood at
    // revision 7, syncScene() would otherwise see no change and skip syncObjects(), right after
    // the render objects were dropped.
    lastSceneRevision_.reset();
    if (sceneTreeRows_) {
        sceneTreeRows_->setScene(owner, sceneAccessor_);
    }
    sceneTree_->show();
    dropRenderObjects();
    overlaysDirty_ = true;
    if (sceneAccessor_) {
        syncScene();
        viewEd_->updateActions();
        // An Enter event comes only when the mouse crosses the border, so a mouse already resting
        // over the view needs the opacity set here.
        if (View2Wnd::Overlay* layer = view_ ? view_->overlay(1) : nullptr) {
            layer->setOpacity(view_->underMouse() ? 1.0f : InactiveOverlayOpacity);
        }
    }
    requestFrame();
}

// Forgets the scene and its render objects, but leaves the cached centre, scale, grid and colour
// values as they are; the next syncScene() compares them with the new scene's.
void Layout2Wnd::clearScene()
{
    ownerProject_ = nullptr;
    sceneAccessor_.reset();
    lastSceneRevision_.reset();
    if (sceneTreeRows_) {
        sceneTreeRows_->clearScene();
    }
    sceneTree_->hide();
    dropRenderObjects();
    overlaysDirty_ = true;
}

void Layout2Wnd::setCurrentExportedResource(std::shared_ptr<const ExportedResource> resource)
{
    currentExported_ = std::move(resource);
    toolBar_->setVisible(currentExported_ != nullptr);
    // Hovered ids belong to the resource shown before, so they must not carry over to the new one.
    hoveredEmitters_.clear();
    hasProblems_ = computeProblems();
    describeProblems();
    requestFrame();
}

// One compiler with an error message or a failed emitter is enough. Null compilers are skipped,
// and with no resource or no content the answer is false.
bool Layout2Wnd::computeProblems() const
{
    if (!currentExported_ || !currentExported_->content) {
        return false;
    }
    for (const std::shared_ptr<Plm::SystemExportCompiler>& compiler : currentExported_->content->compilers) {
        if (compiler && (!compiler->errorMessages().empty() || !compiler->failedEmitterCompilers().empty())) {
            return true;
        }
    }
    return false;
}

// Without problems the text is empty, which also clears a description left from an earlier
// failure. The comparison keeps assistive tools from being notified again when the text is the
// same.
void Layout2Wnd::describeProblems()
{
    if (!view_) {
        return;
    }
    const QString text = hasProblems_ ? problemLines().join(QLatin1Char('\n')) : QString();
    if (view_->accessibleDescription() != text) {
        view_->setAccessibleDescription(text);
        // Qt 6.4 keeps the new description to itself: tell the bus.
        QAccessibleEvent event(view_, QAccessible::DescriptionChanged);
        QtExt::sendAccessibleEvent(event);
    }
}

// Detects changes at two levels: view state is compared value by value, objects by the scene's
// revision. Panning or zooming elsewhere thus refreshes the overlays even if the revision has not
// moved. It does nothing until both an owner and an accessor are set.
void Layout2Wnd::syncScene()
{
    if (!sceneAccessor_ || !ownerProject_) {
        return;
    }
    Plm::Preview2::Scene* s = scene();
    if (!s) {
        return;
    }
    makeViewCurrent();
    // A view state changed elsewhere (undo, another window) repaints the overlays.
    const glm::vec2 centre = finiteOrZero(s->viewPos());
    const float scale = boundedViewScale(s->viewScale());
    if (centre != viewCenter_ || scale != viewScale_ || s->showGrid() != showGrid_ || s->backColor() != backgroundColor_ ||
        s->snap() != snapToGrid_) {
        viewCenter_ = centre;
        viewScale_ = scale;
        showGrid_ = s->showGrid();
        backgroundColor_ = s->backColor();
        snapToGrid_ = s->snap();
        overlaysDirty_ = true;
        viewEd_->updateActions();
    }
    // An empty lastSceneRevision_ means the current scene has not been synced yet, so the first
    // pass goes through whatever its revision is.
    if (!lastSceneRevision_ || *lastSceneRevision_ != s->revision()) {
        lastSceneRevision_ = s->revision();
        statsAction_->setChecked(s->showStats());
        syncObjects(*s);
        // The active editor draws over objects that may have moved (undo, the panel).
        if (editor_) {
            editor_->setDirty(true);
        }
    }
    if (sceneTreeRows_) {
        sceneTreeRows_->removeStaleItems();
    }
    // Edits of the scene and of its view, undone and redone ones among them.
    requestFrame();
}

// Recomputes the problems of the resource already held. Unlike setCurrentExportedResource(), it
// keeps the hovered emitters and the tool bar's visibility.
void Layout2Wnd::onCurrentResourceChanged()
{
    hasProblems_ = computeProblems();
    describeProblems();
    onEmittersRenderConfigChanged();
}

void Layout2Wnd::onEmitterGotMouseIn(bid::uuid id)
{
    hoveredEmitters_.insert(id);
    onEmittersRenderConfigChanged();
}

void Layout2Wnd::onEmitterGotMouseOut(bid::uuid id)
{
    hoveredEmitters_.erase(id);
    onEmittersRenderConfigChanged();
}

void Layout2Wnd::onResourceWndConstructed()
{
    IResourceWnd* resourceWnd = mainWnd() ? mainWnd()->resourceWnd() : nullptr;
    if (!resourceWnd) {
        return;
    }
    QWidget* w = resourceWnd->widget();
    // The resource window is reached as a plain QWidget, whose type does not declare these
    // signals, so they are connected by name. The compiler does not check the strings: renaming a
    // slot or changing its parameter type must be repeated here.
    QT_CHECKED_CONNECT(w, SIGNAL(emittersVisibilityChanged()), this, SLOT(onEmittersRenderConfigChanged()));
    QT_CHECKED_CONNECT(w, SIGNAL(emittersWireframeVisibilityChanged()), this, SLOT(onEmittersRenderConfigChanged()));
    QT_CHECKED_CONNECT(w, SIGNAL(mouseGotInEmitter(bid::uuid)), this, SLOT(onEmitterGotMouseIn(bid::uuid)));
    QT_CHECKED_CONNECT(w, SIGNAL(mouseGotOutEmitter(bid::uuid)), this, SLOT(onEmitterGotMouseOut(bid::uuid)));
}

// ---------------------------------------------------------------------------------------------
// Editors and overlays

void Layout2Wnd::setEditor(BaseEd* editor)
{
    // The outgoing editor may have left its own cursor on the view; the reset comes before
    // attach() so the new editor can still choose one.
    if (view_) {
        view_->setCursor(Qt::ArrowCursor);
    }
    // The old editor is detached before the pointer is replaced and is not deleted, as this class
    // does not own it. Passing null just leaves the view without a block editor.
    if (editor_) {
        editor_->detach();
        disconnect(editor_, &QObject::destroyed, this, &Layout2Wnd::onBlockEditorDestroyed);
    }
    editor_ = editor;
    if (editor_) {
        editor_->attach(view_, toolBar_);
        connect(editor_, &QObject::destroyed, this, &Layout2Wnd::onBlockEditorDestroyed);
    }
    overlaysDirty_ = true;
    requestFrame();
}

void Layout2Wnd::onBlockEditorDestroyed(QObject* obj)
{
    // By the time destroyed arrives the derived editor is already torn down, so obj serves only
    // for comparing addresses and must not be cast or called.
    if (obj == editor_) {
        editor_ = nullptr;
    }
}

void Layout2Wnd::updateOverlays()
{
    if (!sceneAccessor_) {
        return;
    }
    repaintOverlay(0, viewEd_);
    if (editor_) {
        repaintOverlay(1, editor_);
    } else if (View2Wnd::Overlay* layer = view_ ? view_->overlay(1) : nullptr) {
        // The layer is switched off but its image keeps the old drawing. setEditor() marks the
        // overlays dirty, so the image is repainted when the next editor enables the layer.
        layer->setEnabled(false);
    }
    // Cleared only after both layers are done: repaintOverlay() reads the flag, and clearing it in
    // between would leave layer 1 with stale content.
    overlaysDirty_ = false;
}

void Layout2Wnd::repaintOverlay(unsigned index, BaseEd* editor)
{
    View2Wnd::Overlay* layer = view_ ? view_->overlay(index) : nullptr;
    if (layer) {
        // Comes before the early return, so a layer that needs no repainting is still shown.
        layer->setEnabled(true);
    }
    if (!overlaysDirty_ && !editor->isDirty()) {
        return;
    }
    if (layer && !layer->image.isNull()) {
        // The image persists between repaints, so without clearing it the new drawing would land
        // on top of the previous one.
        layer->image.fill(0);
        QPainter painter(&layer->image);
        editor->paint(&painter);
    }
    editor->setDirty(false);
}

bool Layout2Wnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == previewWnd()) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            if (View2Wnd::Overlay* layer = view_ ? view_->overlay(1) : nullptr) {
                layer->setOpacity(event->type() == QEvent::Enter ? 1.0f : InactiveOverlayOpacity);
                requestFrame();
            }
        }
        // These events are merely observed; returning false lets the preview window handle them as
        // usual.
        return false;
    }
    if (watched == view_ && sceneAccessor_) {
        // The statistics show the scene point under the mouse.
        const QEvent::Type type = event->type();
        Plm::Preview2::Scene* s = scene();
        // Requested before the editors see the event, since either may consume it and return
        // early, which would leave the displayed mouse position behind.
        if ((type == QEvent::MouseMove || type == QEvent::Enter || type == QEvent::Leave) && s && s->showStats()) {
            requestFrame();
        }
        // A pan in progress keeps the view editor first.
        if (viewEd_->isBusy() && viewEd_->handleEvent(event)) {
            return true;
        }
        // The block editor normally comes first, and viewEd_ gets what it declines. While a pan is
        // under way the order is reversed, so the block editor cannot take the events that
        // continue or end it. The first handler to return true stops the event.
        if (editor_ && editor_->handleEvent(event)) {
            return true;
        }
        if (viewEd_->handleEvent(event)) {
            return true;
        }
    }
    return LayoutWnd::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// View state

float Layout2Wnd::boundedViewScale(float scale)
{
    // The finite check must come first, because std::clamp lets NaN through. Infinity also yields
    // 1.0, not MaxViewScale, while a finite scale that is too large is cut to MaxViewScale.
    return std::isfinite(scale) ? std::clamp(scale, MinViewScale, MaxViewScale) : 1.0f;
}

void Layout2Wnd::setViewCenter(const glm::vec2& centre)
{
    // The field is set before the scene is written, and both get the same cleaned value, so a
    // syncScene() caused by the write finds no difference in the centre.
    viewCenter_ = finiteOrZero(centre);
    if (Plm::Preview2::Scene* s = scene()) {
        s->setViewPos(viewCenter_);
    }
    overlaysDirty_ = true;
    requestFrame();
}

void Layout2Wnd::setViewScale(float scale)
{
    viewScale_ = boundedViewScale(scale);
    if (Plm::Preview2::Scene* s = scene()) {
        s->setViewScale(viewScale_);
    }
    overlaysDirty_ = true;
    requestFrame();
}

void Layout2Wnd::setShowGrid(bool show)
{
    showGrid_ = show;
    if (Plm::Preview2::Scene* s = scene()) {
        s->setShowGrid(show);
    }
    overlaysDirty_ = true;
    requestFrame();
}

void Layout2Wnd::setSnapToGrid(bool snap)
{
    snapToGrid_ = snap;
    if (Plm::Preview2::Scene* s = scene()) {
        s->setSnap(snap);
    }
    // Unlike setShowGrid(), this does not mark the overlays dirty; it only asks for a frame.
    requestFrame();
}

void Layout2Wnd::setBackgroundColor(QRgb color)
{
    backgroundColor_ = color;
    if (Plm::Preview2::Scene* s = scene()) {
        s->setBackColor(color);
    }
    // The grid's colours follow the background's lightness.
    overlaysDirty_ = true;
    requestFrame();
}

void Layout2Wnd::setViewportSize(const QSize& size)
{
    // Resize reports with an unchanged size are ignored, which spares a repaint of both overlays.
    if (size != viewportSize_) {
        viewportSize_ = size;
        overlaysDirty_ = true;
        requestFrame();
    }
}

void Layout2Wnd::setStatsTextColor(const QColor& color)
{
    // The signal goes out only on a real change, so setting the same colour again causes neither a
    // notification nor a frame. The overlays are not marked dirty.
    if (color != statsTextColor_) {
        statsTextColor_ = color;
        Q_EMIT stylePropertyChanged();
        requestFrame();
    }
}

void Layout2Wnd::setStatsShadowColor(const QColor& color)
{
    if (color != statsShadowColor_) {
        statsShadowColor_ = color;
        Q_EMIT stylePropertyChanged();
        requestFrame();
    }
}

// ---------------------------------------------------------------------------------------------
// Frames

void Layout2Wnd::actionToggleStats()
{
    Plm::Preview2::Scene* s = scene();
    if (!s) {
        return;
    }
    // The scene's flag decides, not the button's check mark, which the click has already flipped;
    // setChecked() then brings the button in line with the scene.
    s->setShowStats(!s->showStats());
    statsAction_->setChecked(s->showStats());
    requestFrame();
}

void Layout2Wnd::actionRestart()
{
    restartObjects();
}

void Layout2Wnd::onSpacePressed()
{
    // A button of the tool bar that holds the focus is pressed, as Space presses any button.
    if (auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget()); button && isAncestorOf(button)) {
        // The shortcut has already consumed the key press, so the button never sees it and must be
        // clicked from here. With the focus in the view, Space falls through to the restart below.
        button->animateClick();
        return;
    }
    restartObjects();
}

} // namespace Ple::Preview

#include "moc_layout2_wnd.cpp"

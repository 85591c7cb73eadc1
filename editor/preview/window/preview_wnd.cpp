#include "preview/window/preview_wnd.h"

#include "preview/window/layout2_wnd.h"
#include "preview/window/scene_accessor.h"

#include "common/documents/project.h"
#include "common/notifications/i_notifier.h"
#include "common/shell/dock_manager.h"
#include "common/shell/i_resource_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/shell/sight.h"
#include "preview/render/renderer_context.h"
#include "preview/render/texture.h"
#include "utils/io/path_helpers.h"
#include "utils/qt_ext/offscreen_context.h"

#include "particle_layout_model/project/path_gate.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"

#include <QBoxLayout>
#include <QOpenGLContext>
#include <QPointer>
#include <QTimerEvent>

#include <algorithm>
#include <utility>

namespace Ple {

PreviewWnd::PreviewWnd(MainWnd* mainWnd, const LayoutMaker& makeLayout)
    : QWidget(mainWnd)
    , mainWnd_(mainWnd)
    , clock_([] { return std::chrono::steady_clock::now(); })
{
    setObjectName(QStringLiteral("PreviewWnd"));
    offscreenContext_ = new QtExt::OffscreenContext(this, QOpenGLContext::globalShareContext());
    boxLayout_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
    boxLayout_->setContentsMargins(0, 0, 0, 0);
    layoutWnd_ = makeLayout ? makeLayout(this) : new Preview::Layout2Wnd(this);
    boxLayout_->addWidget(layoutWnd_);
    layoutWnd_->hide();
    sight_ = new Sight(this);
    connect(sight_, &Sight::changed, this, &PreviewWnd::followSight);
    if (mainWnd_) {
        connect(mainWnd_, &MainWnd::defaultLayoutConstructed, this, [this] {
            Preview::Layout2Wnd* layout = layoutWnd_->asLayout2Wnd();
            DockWidget* emitters = mainWnd_->dock(DockId::Emitters);
            if (layout && emitters && mainWnd_->dockManager()) {
                mainWnd_->dockManager()->addDockAsTab(emitters, layout->sceneDock());
            }
        });
    }
    // The timers start once an effect shows in a view that can be seen (followSight).
}

PreviewWnd::~PreviewWnd()
{
    // A window hidden as it goes tells nothing to this object's half that is gone.
    delete std::exchange(sight_, nullptr);
    // The layout goes first, while everything it reaches is whole; what it asks for meanwhile
    // reaches no layout.
    delete std::exchange(layoutWnd_, nullptr);
    lastTick_.reset();
    currentExported_.reset();
    currentPath_.reset();
    rendererContext_.reset();
    textures_.clear();
}

// ---------------------------------------------------------------------------------------------
// The effect being edited

void PreviewWnd::setCurrentResource(IProject* project, const boost::filesystem::path& path)
{
    setCurrentResource(qobject_cast<Project*>(project), path);
}

void PreviewWnd::setCurrentResource(Project* project, boost::filesystem::path path)
{
    currentProject_ = project;
    currentPath_ = path;
    layoutWnd_->show();
    followSight();
    CompileCache* cache = project ? project->compileCache() : nullptr;
    currentExported_ = cache ? cache->exportedResource(path) : nullptr;
    Plm::Project* model = project ? project->projectModel() : nullptr;
    if (Preview::Layout2Wnd* layout = layoutWnd_->asLayout2Wnd()) {
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = model ? model->findHandler(path) : nullptr;
        if (handler) {
            layout->setCurrentExportedResource(currentExported_);
            layout->setScene(project, std::make_shared<Preview2SceneAccessorFromSystemResource>(handler.get()));
        }
    }
    if (model) {
        layoutWnd_->applyProjectSettings(&model->settings());
    }
    requestFrame();
}

void PreviewWnd::clearCurrentResource()
{
    currentExported_.reset();
    currentPath_.reset();
    currentProject_ = nullptr;
    if (Preview::Layout2Wnd* layout = layoutWnd_->asLayout2Wnd()) {
        // The compile cache lets a compiled effect go once nobody holds it.
        layout->setCurrentExportedResource(nullptr);
        layout->clearScene();
    }
    layoutWnd_->hide();
    followSight();
}

void PreviewWnd::onResourceChanged(const boost::filesystem::path& path)
{
    if (currentPath_ && *currentPath_ == path) {
        layoutWnd_->onCurrentResourceChanged();
    }
    layoutWnd_->onResourceChanged(path);
}

void PreviewWnd::syncScene()
{
    layoutWnd_->syncScene();
    // Textures that only the cache holds belong to pictures no longer shown.
    for (auto it = textures_.begin(); it != textures_.end();) {
        it = it->second.use_count() == 1 ? textures_.erase(it) : std::next(it);
    }
}

void PreviewWnd::loadSettings(QSettings* settings)
{
    layoutWnd_->loadSettings(settings);
}

void PreviewWnd::saveSettings(QSettings* settings)
{
    layoutWnd_->saveSettings(settings);
}

// ---------------------------------------------------------------------------------------------
// Shared GL resources

const std::shared_ptr<Preview::RendererContext>& PreviewWnd::rendererContext()
{
    if (!rendererContext_) {
        rendererContext_ = std::make_shared<Preview::RendererContext>();
    }
    return rendererContext_;
}

Preview::RendererContext* PreviewWnd::rendererContextPtr()
{
    return rendererContext().get();
}

std::shared_ptr<Preview::Texture> PreviewWnd::texture(const boost::filesystem::path& path)
{
    // No picture chosen yet: the checkers mark the object, and nothing is told (the folder itself
    // is no picture).
    if (path.empty()) {
        return cachedTexture(path, false);
    }
    IResourceWnd* resourceWnd = mainWnd_ ? mainWnd_->resourceWnd() : nullptr;
    Plm::ProjectFolder* folder = resourceWnd ? resourceWnd->currentFolder() : nullptr;
    if (!folder) {
        return nullptr;
    }
    // Lexically normal first: a ".." through a folder that does not exist still names the file.
    const boost::filesystem::path absolute = utils::normalizePath(utils::makeAbsolutePath(path, folder->path()));
    const boost::optional<boost::filesystem::path> canonical = utils::canonicalPath(absolute, folder->path());
    return cachedTexture(canonical ? *canonical : absolute);
}

std::shared_ptr<Preview::Texture> PreviewWnd::texture(const char* name)
{
    Plm::Project* model = currentProject_ ? currentProject_->projectModel() : nullptr;
    if (!model || !name || !*name) {
        return nullptr;
    }
    const boost::optional<boost::filesystem::path> file = Plm::textureFile(model->settings().texturesDir(), name);
    if (!file) {
        if (refusedNames_.insert(name).second) {
            showTextureRefused(name, tr("its name leads out of the textures folder"));
        }
        return nullptr;
    }
    return cachedTexture(utils::normalizePath(*file));
}

std::shared_ptr<Preview::Texture> PreviewWnd::cachedTexture(const boost::filesystem::path& key, bool tell)
{
    const auto it = textures_.find(key);
    if (it != textures_.end()) {
        return it->second;
    }
    const QPointer<PreviewWnd> self(this);
    Preview::Texture::RefusalHandler onRefused;
    if (tell) {
        onRefused = [self](const boost::filesystem::path& path, const QString& reason) {
            if (self) {
                self->showTextureRefused(path, reason);
            }
        };
    }
    auto created = std::make_shared<Preview::Texture>(key, offscreenContext_, std::move(onRefused));
    textures_.emplace(key, created);
    return created;
}

void PreviewWnd::showTextureRefused(const boost::filesystem::path& path, const QString& reason)
{
    INotifier* notifier = mainWnd_ ? mainWnd_->notifier() : nullptr;
    if (!notifier) {
        return;
    }
    // A texture inside the folder of a project that was moved or removed while it was open: the
    // project told where its folder went, and nothing of it is read at the old place any longer.
    const Plm::Project* model = currentProject_ ? currentProject_->projectModel() : nullptr;
    if (model) {
        const boost::optional<boost::filesystem::path> inside = utils::makeRelativePath(model->dir(), path);
        if (inside && (inside->empty() || *inside->begin() != "..") && currentProject_->isFolderGone(false)) {
            return;
        }
    }
    notifier->notify(INotifier::Error, INotifier::Long,
                     tr("Texture <b>%1</b> is not shown: %2.")
                         .arg(QString::fromStdString(path.filename().string()).toHtmlEscaped(), reason.toHtmlEscaped()));
}

// ---------------------------------------------------------------------------------------------
// Frames

bool PreviewWnd::viewInSight() const
{
    return layoutWnd_ && layoutWnd_->isVisible() && sight_ && sight_->inSight();
}

void PreviewWnd::followSight()
{
    const bool inSight = viewInSight();
    const bool ticks = inSight && !callerClock_;
    if (ticks && frameTimerId_ == 0) {
        frameTimerId_ = startTimer(FrameIntervalMs);
    } else if (!ticks && frameTimerId_ != 0) {
        killTimer(std::exchange(frameTimerId_, 0));
    }
    if (inSight && textureTimerId_ == 0) {
        textureTimerId_ = startTimer(TextureCheckIntervalMs);
    } else if (!inSight && textureTimerId_ != 0) {
        killTimer(std::exchange(textureTimerId_, 0));
    }
    const bool back = inSight && !inSight_;
    inSight_ = inSight;
    if (back) {
        // What changed out of sight shows now, before the tick's first frame: the pictures
        // changed on disk, the last edits.
        recheckTextures();
        layoutWnd_->requestRedraw();
    }
}

void PreviewWnd::timerEvent(QTimerEvent* event)
{
    QWidget::timerEvent(event);
    if (event->timerId() == frameTimerId_) {
        frameTick();
    } else if (event->timerId() == textureTimerId_) {
        recheckTextures();
    }
}

void PreviewWnd::setClock(Clock clock)
{
    callerClock_ = static_cast<bool>(clock);
    clock_ = callerClock_ ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); });
    lastTick_.reset();
    followSight();
}

void PreviewWnd::requestFrame()
{
    // The tick's next frame shows it: the pointer's moves over the view, say, draw no frame of
    // their own between the tick's, which would hold the tick up.
    if (layoutWnd_ && !ticking() && viewInSight()) {
        layoutWnd_->requestRedraw();
    }
}

void PreviewWnd::frameTick()
{
    // Out of sight nothing is stepped or drawn, and no OpenGL call is made.
    if (!viewInSight()) {
        return;
    }
    layoutWnd_->updateOverlays();
    const std::chrono::steady_clock::time_point now = clock_();
    if (!lastTick_) {
        lastTick_ = now;
    }
    const float dt = std::max(0.0f, static_cast<float>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - *lastTick_).count()) /
                                       1000000000.0f);
    lastTick_ = now;
    layoutWnd_->update(std::min(dt, MaxFrameStep));
    // The next step starts where the build or restart of an effect ended.
    if (layoutWnd_->takeStartedEffects()) {
        lastTick_ = clock_();
    }
    layoutWnd_->requestRedraw();
}

void PreviewWnd::recheckTextures()
{
    bool changed = false;
    for (auto& [path, texture] : textures_) {
        changed = texture->reload() || changed;
    }
    if (changed) {
        requestFrame();
    }
}

} // namespace Ple

#include "moc_preview_wnd.cpp"

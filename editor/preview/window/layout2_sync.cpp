// The scene layout's render objects and how they follow the scene model.

#include "preview/window/layout2_wnd.h"
#include "preview/window/render_objects.h"

#include "preview/window/editors/base_ed.h"
#include "preview/window/editors/view_ed.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/render_error.h"
#include "preview/window/scene_accessor.h"
#include "preview/window/view/view2_wnd.h"

#include "common/documents/project.h"
#include "common/notifications/i_notifier.h"
#include "common/shell/i_resource_wnd.h"
#include "common/shell/main_wnd.h"
#include "preview/compile/exported_resource.h"
#include "preview/media/image_sequence_loader.h"
#include "preview/media/video_frame_provider.h"
#include "preview/media/video_ring_buffer.h"
#include "preview/particles/particles.h"
#include "preview/render/renderer_context.h"
#include "preview/render/texture.h"
#include "preview/render/texture_rect.h"
#include "utils/io/path_helpers.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "exporters/gpu33/compile/system_export_compiler.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/project/scene_object.h"

#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/system.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QTimer>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace Ple::Preview {

namespace {

// Rotation about the Z axis by the angle in degrees.
glm::quat rotationZ(float degrees)
{
    // The first factor turns degrees into radians; the half is there because a quaternion holds
    // half the angle. For 90 degrees half is about 0.785, which gives w and z of about 0.707. The
    // constructor takes w first, then x, y and z.
    const float half = degrees * 0.017453292f * 0.5f;
    return glm::quat(std::cos(half), 0.0f, 0.0f, std::sin(half));
}

// The compiler whose emitter list the renderers follow.
const Plm::SystemExportCompiler* emitterListOf(const ExportedResource* exported)
{
    if (!exported || !exported->content) {
        return nullptr;
    }
    // The order of preference matters: render configs are addressed by position in this list, and
    // selectEmitter in the frame code prefers the same compiler when it computes its index.
    if (exported->content->psbinWriter) {
        return exported->content->psbinWriter.get();
    }
    return exported->content->gpu33Compiler.get();
}

} // namespace

// Compares owners, not addresses, so a new object that happens to lie where a freed one was does
// not match. The expiry test comes first because an empty weak pointer and a null shared pointer
// would otherwise count as the same owner.
bool Layout2Wnd::sameObject(const std::weak_ptr<void>& held, const std::shared_ptr<void>& object)
{
    return !held.expired() && !held.owner_before(object) && !object.owner_before(held);
}

// The destructors are defined here, where the included headers complete the types that the
// objects' unique pointers delete.
Layout2Wnd::RenderObject::~RenderObject() = default;
Layout2Wnd::Particles::~Particles() = default;
Layout2Wnd::Sequence::~Sequence() = default;
Layout2Wnd::Video::~Video() = default;

// An effect has one renderable, so the index is not used. The result is null until an export has
// been built and again after a failure.
Renderable* Layout2Wnd::Particles::renderable(unsigned index) const
{
    (void)index;
    return particles.get();
}

// The rectangle exists from the start, before any media is loaded, so size and position can be set
// at once. syncPicture is the one place that removes it, for pictures that are only a rectangle.
Layout2Wnd::RectObject::RectObject(const boost::uuids::uuid& id)
    : RenderObject(id)
    , rect(std::make_unique<TextureRect>())
{
}

Layout2Wnd::RectObject::~RectObject() = default;

Renderable* Layout2Wnd::RectObject::renderable(unsigned index) const
{
    (void)index;
    return rect.get();
}

// ---------------------------------------------------------------------------------------------
// Look-ups and overrides

Layout2Wnd::RenderObject* Layout2Wnd::renderObject(const boost::uuids::uuid& id) const
{
    // The pointer is borrowed from renderObjects_ and ends with the next pass that erases the id,
    // so code that runs later keeps the id and looks it up again.
    const auto it = renderObjects_.find(id);
    return it != renderObjects_.end() ? it->second.get() : nullptr;
}

// An override wins over the model, and an unknown id gives the origin. objectRotation and
// objectSize follow the same order, so whoever needs a transform should ask these and not the
// model, or a running override is lost.
glm::vec3 Layout2Wnd::objectPosition(const boost::uuids::uuid& id) const
{
    if (RenderObject* object = renderObject(id); object && object->positionOverride) {
        return *object->positionOverride;
    }
    const Plm::Preview2::Scene* s = scene();
    const Plm::Preview2::SceneObject* model = s ? s->findObject(id) : nullptr;
    return model ? model->position() : glm::vec3(0.0f);
}

float Layout2Wnd::objectRotation(const boost::uuids::uuid& id) const
{
    if (RenderObject* object = renderObject(id); object && object->rotationOverride) {
        return *object->rotationOverride;
    }
    const Plm::Preview2::Scene* s = scene();
    const Plm::Preview2::SceneObject* model = s ? s->findObject(id) : nullptr;
    return model ? model->rotation() : 0.0f;
}

glm::vec2 Layout2Wnd::objectSize(const boost::uuids::uuid& id) const
{
    RenderObject* object = renderObject(id);
    // Effects have no size of their own. Leaving here also makes the cast below valid: the kinds
    // that syncObjects creates besides Particles are all RectObject.
    if (!object || object->asParticles()) {
        return glm::vec2(0.0f);
    }
    if (const auto* rectObject = static_cast<RectObject*>(object); rectObject->sizeOverride) {
        return *rectObject->sizeOverride;
    }
    const Plm::Preview2::Scene* s = scene();
    Plm::Preview2::SceneObject* model = s ? s->findObject(id) : nullptr;
    if (!model) {
        return glm::vec2(0.0f);
    }
    if (const Plm::Preview2::ScenePicture* picture = model->asPicture()) {
        return picture->size();
    }
    if (const Plm::Preview2::SceneVideo* video = model->asVideo()) {
        return video->size();
    }
    if (const Plm::Preview2::SceneSequence* sequence = model->asSequence()) {
        return sequence->size();
    }
    return glm::vec2(0.0f);
}

// Shows a position that the model does not hold; passing none goes back to the model's. The
// transform is applied at once, because an override changes no revision and a pass would not be
// started by it. The other two setters work the same way, except that a size is ignored for
// effects.
void Layout2Wnd::setPositionOverride(const boost::uuids::uuid& id, const boost::optional<glm::vec3>& position)
{
    if (RenderObject* object = renderObject(id)) {
        object->positionOverride = position;
        updateObjectTransform(id);
        requestFrame();
    }
}

void Layout2Wnd::setRotationOverride(const boost::uuids::uuid& id, const boost::optional<float>& degrees)
{
    if (RenderObject* object = renderObject(id)) {
        object->rotationOverride = degrees;
        updateObjectTransform(id);
        requestFrame();
    }
}

void Layout2Wnd::setSizeOverride(const boost::uuids::uuid& id, const boost::optional<glm::vec2>& size)
{
    RenderObject* object = renderObject(id);
    if (object && !object->asParticles()) {
        static_cast<RectObject*>(object)->sizeOverride = size;
        updateObjectTransform(id);
        requestFrame();
    }
}

// Carries the resolved position, rotation and size to whatever draws the object. Position goes
// through the common renderable; rotation and size need the concrete kind. An object that has
// nothing to draw yet is passed over and gets its transform when its renderable is built.
void Layout2Wnd::updateObjectTransform(const boost::uuids::uuid& id)
{
    RenderObject* object = renderObject(id);
    if (!object) {
        return;
    }
    const glm::vec3 position = objectPosition(id);
    const glm::quat rotation = rotationZ(objectRotation(id));
    for (unsigned i = 0; i < object->hasRenderable(); ++i) {
        object->renderable(i)->setPosition(position);
    }
    if (Particles* particles = object->asParticles()) {
        if (particles->particles) {
            particles->particles->setRotation(rotation);
        }
    } else if (auto* rectObject = static_cast<RectObject*>(object); rectObject->rect) {
        rectObject->rect->setSize(objectSize(id));
        rectObject->rect->setRotation(rotation);
    }
}

boost::filesystem::path Layout2Wnd::sceneFolder() const
{
    const Plm::Preview2::Scene* s = scene();
    const Plm::ProjectResource* resource = s ? s->resource() : nullptr;
    const Plm::ProjectResourceHandler* handler = resource ? resource->handler() : nullptr;
    // The resource's own file decides the folder. The accessor's path serves only when the scene
    // has no resource with a handler, and without either the result is empty.
    if (handler) {
        return handler->path().parent_path();
    }
    return sceneAccessor_ ? sceneAccessor_->resourcePath().parent_path() : boost::filesystem::path();
}

boost::filesystem::path Layout2Wnd::resolveScenePath(const boost::filesystem::path& path) const
{
    return utils::normalizePath(sceneFolder() / path);
}

// ---------------------------------------------------------------------------------------------
// The full pass

void Layout2Wnd::syncObjects(Plm::Preview2::Scene& s)
{
    // One pass in fixed stages: erase objects whose model is gone, create the missing ones, update
    // those whose revision changed, then take over the draw order, the render configs and, last, a
    // restart if a video asked for it. Objects that stay keep their overrides and their playback
    // state.
    ++objectPassCount_;
    const std::vector<boost::uuids::uuid>& order = s.order().ids();
    for (auto it = renderObjects_.begin(); it != renderObjects_.end();) {
        // Erasing invalidates the iterator, so the loop goes on from the one that erase returns.
        it = s.findObject(it->first) ? std::next(it) : renderObjects_.erase(it);
    }
    for (const boost::uuids::uuid& id : order) {
        if (renderObjects_.count(id)) {
            continue;
        }
        const Plm::Preview2::SceneObject* model = s.findObject(id);
        std::unique_ptr<RenderObject> created;
        // An id without a model is treated as a picture, like the types the default case takes, so
        // an object is created in any case and the loops below need no test for null.
        switch (model ? model->type() : Plm::Preview2::SceneObjectType::Picture) {
        case Plm::Preview2::SceneObjectType::Particles:
        case Plm::Preview2::SceneObjectType::CurrentParticles:
            created = std::make_unique<Particles>(id);
            break;
        case Plm::Preview2::SceneObjectType::Video:
            created = std::make_unique<Video>(id);
            break;
        case Plm::Preview2::SceneObjectType::Sequence:
            created = std::make_unique<Sequence>(id);
            break;
        default:
            created = std::make_unique<Picture>(id);
            break;
        }
        renderObjects_.emplace(id, std::move(created));
    }

    bool restartNeeded = false;
    for (auto& [id, object] : renderObjects_) {
        // Runs before the revision test, so the transform is refreshed in each pass, even for
        // objects that are otherwise unchanged.
        updateObjectTransform(id);
        Plm::Preview2::SceneObject* model = s.findObject(id);
        // A new object has no last revision and therefore goes through its first update whatever
        // the model's number is.
        if (!model || (object->lastRevision && *object->lastRevision == model->revision())) {
            continue;
        }
        // Noted before the update, not after it: syncSequence writes the size into the model and
        // then stores the newer revision itself, which a later assignment of an older value would
        // undo.
        object->lastRevision = model->revision();
        object->visible = model->isVisible();
        if (Picture* picture = object->asPicture()) {
            syncPicture(*picture, *model);
        } else if (Video* video = object->asVideo()) {
            // The call comes first in the ||, so a video is synchronised even when an earlier one
            // already asked for a restart.
            restartNeeded = syncVideo(*video, *model) || restartNeeded;
        } else if (Sequence* sequence = object->asSequence()) {
            syncSequence(*sequence, *model);
        } else if (Particles* particles = object->asParticles()) {
            std::shared_ptr<const ExportedResource> exported;
            if (model->asCurrentParticles()) {
                // The scene's own effect uses the export the layout holds. Other effects are
                // fetched from the project's cache by their full path; without a cache the export
                // is null and the effect is not drawn.
                exported = currentExported_;
            } else if (const Plm::Preview2::SceneParticles* other = model->asParticles()) {
                CompileCache* cache = ownerProject_->compileCache();
                exported = cache ? cache->exportedResource(resolveScenePath(other->path())) : nullptr;
            }
            updateParticlesExport(*particles, std::move(exported));
        }
    }
    drawOrder_ = order;
    onEmittersRenderConfigChanged();
    // The restart waits until all objects are up to date, so one call covers several changed
    // videos and also reaches the providers created in this pass.
    if (restartNeeded) {
        restartObjects();
    }
}

// A picture that is only a rectangle gives up its TextureRect and draws nothing. When it becomes a
// real picture again the rectangle is new, so position and rotation are set here once more:
// updateObjectTransform ran earlier in the pass, when there was none.
void Layout2Wnd::syncPicture(Picture& object, const Plm::Preview2::SceneObject& model)
{
    const Plm::Preview2::ScenePicture* picture = const_cast<Plm::Preview2::SceneObject&>(model).asPicture();
    if (!picture || picture->isRectOnly()) {
        object.rect.reset();
        return;
    }
    if (!object.rect) {
        object.rect = std::make_unique<TextureRect>();
    }
    object.rect->setPosition(objectPosition(object.id));
    object.rect->setRotation(rotationZ(objectRotation(object.id)));
    object.rect->setTexture(previewWnd()->texture(picture->path()));
    // A texture loaded just now left the offscreen context current.
    makeViewCurrent();
    object.rect->setSize(object.sizeOverride ? *object.sizeOverride : picture->size());
}

// Returns whether playback has to start again. With a changed path the answer is true even if the
// new path is empty. With the same path the decoder is kept, and a restart is asked for only if
// the provider exists and the video loops.
bool Layout2Wnd::syncVideo(Video& object, const Plm::Preview2::SceneObject& model)
{
    const Plm::Preview2::SceneVideo* video = const_cast<Plm::Preview2::SceneObject&>(model).asVideo();
    if (!video) {
        return false;
    }
    qDebug() << "[Layout2Wnd] sync Video: path =" << QString::fromStdString(video->path().string()) << "size ="
             << video->size().x << "x" << video->size().y;
    if (object.rect) {
        object.rect->setSize(object.sizeOverride ? *object.sizeOverride : video->size());
        object.rect->setPosition(objectPosition(object.id));
    }
    const std::string path = video->path().string();
    // The provider is compared by the stored path, so moving or resizing a video does not open its
    // file again.
    if (object.path && *object.path == path) {
        if (object.provider) {
            object.provider->setLooping(video->flag());
            return video->flag();
        }
        return false;
    }
    object.path = path;
    // The ring gives up its GL objects before the pointer goes, and both go before a provider for
    // another file exists, so frames of the old file cannot reach the new playback.
    if (object.ringBuffer) {
        object.ringBuffer->release();
        object.ringBuffer.reset();
    }
    object.provider.reset();
    // updateVideo hands the rectangle a texture id that belongs to the ring. The ring was just
    // released, so the id has to be cleared, or the rectangle would draw a texture that is gone.
    if (object.rect) {
        object.rect->setTexture(nullptr);
        object.rect->setTextureId(0);
    }
    if (!path.empty()) {
        const boost::filesystem::path absolute =
            utils::makeAbsolutePath(video->path(), sceneAccessor_->resourcePath().parent_path());
        const QString absoluteText = QString::fromStdString(absolute.string());
        qDebug() << "[Layout2Wnd] Creating VideoFrameProvider:" << absoluteText;
        object.provider = std::make_unique<VideoFrameProvider>(absoluteText);
        object.provider->setLooping(video->flag());
        // The callback gets the id and not the object, because a pass may have erased the object
        // by the time the signal arrives. onVideoFramesReady looks it up again.
        const boost::uuids::uuid id = object.id;
        connect(object.provider.get(), &VideoFrameProvider::framesReady, this, [this, id] { onVideoFramesReady(id); });
        // The provider's first error is the one told; it fails for good after it.
        connect(
            object.provider.get(), &VideoFrameProvider::loadError, this,
            [this, absolute](const QString& error) { showVideoError(absolute, error); }, Qt::SingleShotConnection);
    } else {
        qDebug() << "[Layout2Wnd] Video path is empty";
    }
    return true;
}

// Another folder means a new loader, a new texture and a new chance to tell an error. With the
// same folder only the loop flag, the rate, the size and the position are taken over, and playback
// goes on without a restart.
void Layout2Wnd::syncSequence(Sequence& object, Plm::Preview2::SceneObject& model)
{
    Plm::Preview2::SceneSequence* sequence = model.asSequence();
    if (!sequence) {
        return;
    }
    if (object.rect) {
        object.rect->setSize(object.sizeOverride ? *object.sizeOverride : sequence->size());
        object.rect->setPosition(objectPosition(object.id));
    }
    const std::string dirPath = sequence->dirPath().string();
    if (object.dirPath && *object.dirPath == dirPath) {
        // Another rate plays the same frames: the folder is not listed again.
        object.fps = sequence->fps();
        if (object.loader) {
            object.loader->setLoop(sequence->flag());
            object.loader->setFps(object.fps);
        }
        return;
    }
    object.dirPath = dirPath;
    object.fps = sequence->fps();
    object.loader.reset();
    object.toldNoFrame = false;
    // The rectangle shares this texture, so its own reference is cleared as well. updateSequence
    // makes a new texture with the new folder's first frame.
    object.frameTexture.reset();
    if (object.rect) {
        object.rect->setTexture(nullptr);
    }
    if (dirPath.empty()) {
        return;
    }
    const boost::filesystem::path absolute =
        utils::makeAbsolutePath(sequence->dirPath(), sceneAccessor_->resourcePath().parent_path());
    object.loader = std::make_unique<ImageSequenceLoader>(QString::fromStdString(absolute.string()), object.fps);
    object.loader->setLoop(sequence->flag());
    // The answer is available right after construction, so a folder that cannot be used is
    // reported here. The loader is kept, and updateSequence leaves it alone because it is not
    // loaded.
    if (!object.loader->isLoaded()) {
        object.toldNoFrame = true;
        showSequenceError(absolute, object.loader->notLoadedReason());
        return;
    }
    const QSize frameSize = object.loader->frameSize();
    // Without a valid frame size the model keeps the size it has. Otherwise the frames' own size
    // replaces it whenever a folder has been loaded, which also marks the document as changed.
    if (!frameSize.isValid()) {
        return;
    }
    const glm::vec2 size(static_cast<float>(frameSize.width()), static_cast<float>(frameSize.height()));
    sequence->setSize(size);
    // Our own write must not cause another pass.
    object.lastRevision = sequence->revision();
    if (Plm::Preview2::Scene* s = scene()) {
        lastSceneRevision_ = s->revision();
    }
    if (object.rect) {
        object.rect->setSize(object.sizeOverride ? *object.sizeOverride : size);
    }
    if (editor_) {
        editor_->setDirty(true);
    }
    // syncObjects is still walking renderObjects_ here, so the other windows are told from the
    // event loop, after the pass. With this as the context object, the call is dropped if the
    // layout is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (MainWnd* wnd = mainWnd()) {
            wnd->updateAllWindows();
        }
    });
}

// Takes the frame size, known only once the file has been opened, into the model and the
// rectangle. The video may have been removed or may have lost its provider since the signal was
// connected, hence the look-up and the test.
void Layout2Wnd::onVideoFramesReady(const boost::uuids::uuid& id)
{
    RenderObject* object = renderObject(id);
    Video* video = object ? object->asVideo() : nullptr;
    if (!video || !video->provider) {
        return;
    }
    const QSize frameSize = video->provider->frameSize();
    const glm::vec2 size(static_cast<float>(frameSize.width()), static_cast<float>(frameSize.height()));
    Plm::Preview2::Scene* s = scene();
    Plm::Preview2::SceneObject* model = s ? s->findObject(id) : nullptr;
    if (Plm::Preview2::SceneVideo* sceneVideo = model ? model->asVideo() : nullptr) {
        sceneVideo->setSize(size);
        // The layout's own write is recorded as already seen. Otherwise the next pass would find a
        // new revision, and syncVideo would ask for a restart if the video loops.
        video->lastRevision = sceneVideo->revision();
        lastSceneRevision_ = s->revision();
    }
    if (video->rect) {
        video->rect->setSize(video->sizeOverride ? *video->sizeOverride : size);
    }
    if (editor_) {
        editor_->setDirty(true);
    }
    if (MainWnd* wnd = mainWnd()) {
        wnd->updateAllWindows();
    }
}

// ---------------------------------------------------------------------------------------------
// Effects

void Layout2Wnd::updateParticlesExport(Particles& object, std::shared_ptr<const ExportedResource> exported)
{
    // Leads an effect from its export to a renderable. Missing or unsuitable content removes the
    // renderable, content that is already running is left alone, and new content is built unless
    // it is known to fail. The render config is applied at the end in the last two cases, if there
    // is a renderable.
    if (!exported) {
        object.exported.reset();
        deleteRenderable(object);
        return;
    }
    // Kept even if nothing can be built now: onViewInitialized tries again with it once the view
    // has its context.
    object.exported = std::move(exported);
    if (!object.exported->content) {
        deleteRenderable(object);
        return;
    }
    const ExportedContent& content = *object.exported->content;
    const Plm::Project* model = ownerProject_ ? ownerProject_->projectModel() : nullptr;
    const int kind = model && model->settings().rendererType() == Ple::Preview::Particles::Gpu33Kind
                         ? Ple::Preview::Particles::Gpu33Kind
                         : 0;
    const bool gpu33 = kind == Ple::Preview::Particles::Gpu33Kind;
    // Each renderer needs its own parts: Gpu33Kind the effect source and its compiler, the other
    // one the system shell. Past this point the pointers for the chosen kind are not null.
    if (gpu33 ? (!content.effectSource || !content.gpu33Compiler) : !content.systemShell) {
        deleteRenderable(object);
        return;
    }
    const std::shared_ptr<void> source = gpu33 ? std::shared_ptr<void>(content.effectSource)
                                               : std::shared_ptr<void>(content.systemShell);
    // Compares the kind and the identity of the content, not the export that holds it. An export
    // that shares the same shell or source therefore leaves the running effect as it is, and only
    // the config below is renewed.
    const bool needed = !object.particles || object.particles->kind() != kind ||
                        (gpu33 ? object.particles->effectSource() != content.effectSource
                               : object.particles->systemShell() != content.systemShell);
    if (needed && !(view_ && view_->isValid())) {
        // Built once the view has its context: a renderable made without it would never draw.
        deleteRenderable(object);
        return;
    }
    // Content that failed before is not tried again, so passes that repeat the same export do not
    // repeat its error. Newly compiled content is another object and gets its own attempt.
    if (needed && !sameObject(object.failedContent, source)) {
        std::vector<std::shared_ptr<Texture>> textures;
        if (gpu33) {
            for (const std::string& name : content.gpu33Compiler->textures()) {
                textures.push_back(previewWnd()->texture(name.c_str()));
            }
        } else if (const Ps::System* system = content.systemShell->system()) {
            for (uint32_t i = 0; i < system->textureCount(); ++i) {
                textures.push_back(previewWnd()->texture(system->textureName(i)));
            }
        }
        // Must follow the texture loop, since loading a texture leaves the offscreen context
        // current and the renderable has to be built in the view's.
        makeViewCurrent();
        try {
            object.particles = std::make_unique<Ple::Preview::Particles>(
                previewWnd()->rendererContextPtr(), kind, content.systemShell, content.effectSource, textures,
                objectPosition(object.id), rotationZ(objectRotation(object.id)));
            object.failedContent.reset();
            // The new effect is at its beginning already and is skipped. The other objects go back
            // to zero with the clock, so everything starts together.
            restartObjects({object.id});
        } catch (const std::exception& e) {
            // When the constructor throws, the assignment has not happened and the previous effect
            // is still in place. It is removed here, since it no longer matches the export.
            deleteRenderable(object);
            object.failedContent = source;
            showRenderError(e);
        }
    }
    if (object.particles) {
        // A copy is handed over because the object's own config is needed again when the next
        // renderable is built.
        boost::optional<std::vector<EmitterRenderConfig>> config = object.renderConfig;
        object.particles->setEmittersRenderConfig(std::move(config));
    }
}

// Works out, for the scene's current effect, which emitters are shown and in what colour, and
// stores the result with the object before applying it. Going through updateParticlesExport means
// that the same call also builds the effect if its renderable is missing.
void Layout2Wnd::onEmittersRenderConfigChanged()
{
    Plm::Preview2::Scene* s = scene();
    if (!s) {
        return;
    }
    for (auto& [id, object] : renderObjects_) {
        Plm::Preview2::SceneObject* model = s->findObject(id);
        if (!model || !model->asCurrentParticles()) {
            continue;
        }
        Particles* particles = object->asParticles();
        if (!particles) {
            return;
        }
        // The resource window holds the effect whose emitters it lists.
        IResourceWnd* resourceWnd = mainWnd() ? mainWnd()->resourceWnd() : nullptr;
        if (resourceWnd && !resourceWnd->currentPath()) {
            continue;
        }
        Plm::ProjectResource* resource = s->resource();
        Plm::ProjectResourceSystem* systemResource = resource ? resource->asSystemResource() : nullptr;
        if (!systemResource) {
            continue;
        }
        const Plm::SystemExportCompiler* compiler = emitterListOf(particles->exported.get());
        if (!compiler) {
            deleteRenderable(*particles);
            continue;
        }
        const Plm::System& system = systemResource->system();
        // One entry per emitter in the compiler's order, because the renderers address emitters by
        // that index. An emitter deleted since the compile keeps its default entry, so the ones
        // after it do not move up.
        std::vector<EmitterRenderConfig> config(compiler->numEmitters());
        for (uint32_t i = 0; i < compiler->numEmitters(); ++i) {
            const Plm::Emitter* emitter = system.findEmitter(compiler->emitterId(i));
            if (!emitter) {
                continue;
            }
            EmitterRenderConfig& entry = config[i];
            entry.visible = emitter->geometryVisible();
            boost::optional<uint32_t> colour;
            // Hovering takes precedence over wireframe: an emitter that is both gets the hover
            // colour, and one that is neither keeps the default colours of its entry.
            if (hoveredEmitters_.count(compiler->emitterId(i))) {
                colour = HoveredEmitterColour;
            } else if (emitter->wireframeVisible()) {
                colour = WireframeEmitterColour;
            }
            if (colour) {
                entry.colorA = {true, *colour};
                entry.colorB = {true, *colour};
            }
        }
        particles->renderConfig = std::move(config);
        updateParticlesExport(*particles, particles->exported);
    }
    // The emitters shown, hovered or drawn as wireframe, and the effect's edits.
    requestFrame();
}

// Gives the changed effect's new export to the objects that show it; several may share one path.
// The path is compared in the form the scene stores and only then resolved for the cache. The
// restart comes once, after all of them are updated.
void Layout2Wnd::onResourceChanged(const boost::filesystem::path& path)
{
    Plm::Preview2::Scene* s = scene();
    if (!ownerProject_ || !s) {
        return;
    }
    CompileCache* cache = ownerProject_->compileCache();
    bool updated = false;
    for (const boost::uuids::uuid& id : s->particles().ids()) {
        Plm::Preview2::SceneObject* model = s->findObject(id);
        Plm::Preview2::SceneParticles* other = model ? model->asParticles() : nullptr;
        RenderObject* object = renderObject(id);
        if (!other || !object || !object->asParticles() || other->path() != path) {
            continue;
        }
        updateParticlesExport(*object->asParticles(), cache ? cache->exportedResource(resolveScenePath(path)) : nullptr);
        updated = true;
    }
    if (updated) {
        restartObjects();
    }
}

void Layout2Wnd::showRenderError(const std::exception& e)
{
    INotifier* notifier = mainWnd() ? mainWnd()->notifier() : nullptr;
    if (!notifier) {
        return;
    }
    const RenderErrorText message = renderErrorText(e.what());
    // Copied for the callback, which can run long after this method has returned. The file is
    // written only when the callback runs, and opened only if writing gave a name.
    const std::string fileText = message.fileText;
    notifier->notify(INotifier::Error, INotifier::Long, tr("GPU33 renderer error: ") + message.shown, view_,
                     [fileText](const QString&) {
                         if (const boost::optional<QString> file = writeRenderErrorFile(fileText)) {
                             openRenderErrorFile(*file);
                         }
                     });
}

void Layout2Wnd::showVideoError(const boost::filesystem::path& file, const QString& error)
{
    INotifier* notifier = mainWnd() ? mainWnd()->notifier() : nullptr;
    if (!notifier) {
        return;
    }
    // The message is rich text, so name and error are escaped to show characters such as < as they
    // are. Passing both to one arg() call matters too: a file name that contains %2 is not taken
    // for the second placeholder.
    notifier->notify(INotifier::Error, INotifier::Long,
                     tr("Video <b>%1</b> is not shown: %2.")
                         .arg(QString::fromStdString(file.filename().string()).toHtmlEscaped(), error.toHtmlEscaped()));
}

void Layout2Wnd::showSequenceError(const boost::filesystem::path& path, const QString& error)
{
    INotifier* notifier = mainWnd() ? mainWnd()->notifier() : nullptr;
    if (!notifier) {
        return;
    }
    notifier->notify(INotifier::Error, INotifier::Long,
                     tr("Sequence <b>%1</b> is not shown: %2.")
                         .arg(QString::fromStdString(path.filename().string()).toHtmlEscaped(), error.toHtmlEscaped()));
}

void Layout2Wnd::showRenderNotice(const std::string& notice)
{
    INotifier* notifier = mainWnd() ? mainWnd()->notifier() : nullptr;
    if (!notifier) {
        return;
    }
    notifier->notify(INotifier::Error, INotifier::Long,
                     tr("GPU33 renderer: ") + QString::fromStdString(notice).toHtmlEscaped());
}

// ---------------------------------------------------------------------------------------------
// Restart

void Layout2Wnd::restartObjects(const std::vector<boost::uuids::uuid>& skip)
{
    // Takes the objects back to time zero, except those in skip, and sends update() into the media
    // warm-up again. Pictures have no time, and sequences read theirs from the clock, so neither
    // needs a step of its own.
    makeViewCurrent();
    for (auto& [id, object] : renderObjects_) {
        if (std::find(skip.begin(), skip.end(), id) != skip.end()) {
            continue;
        }
        if (Particles* particles = object->asParticles()) {
            if (particles->particles) {
                particles->particles->restart();
            }
        } else if (Video* video = object->asVideo()) {
            if (video->provider) {
                video->provider->restart();
            }
            if (video->ringBuffer) {
                video->ringBuffer->reset();
            }
            // The clock is set to zero below, so the start of the run has to be zero as well, or t
            // in updateVideo would be negative. The pending flag of a loop from the former run is
            // dropped for the same reason.
            video->playbackStartUs = 0;
            video->loopRestartPending = false;
        }
    }
    elapsedTime_ = 0.0f;
    waitingForMedia_ = true;
    // The warm-up advances only in update(), so a frame is asked for to get it going.
    requestFrame();
}

// Removes all render objects while the view's context is current, if there is one. The rings are
// released first, then the objects go, and with them the draw order and the failed renderables
// that were waiting for the end of a frame.
void Layout2Wnd::dropRenderObjects()
{
    makeViewCurrent();
    for (auto& [id, object] : renderObjects_) {
        if (Video* video = object->asVideo(); video && video->ringBuffer) {
            video->ringBuffer->release();
        }
    }
    renderObjects_.clear();
    drawOrder_.clear();
    failedRenderables_.clear();
}

// ---------------------------------------------------------------------------------------------
// The view's context

bool Layout2Wnd::makeViewCurrent()
{
    // Callers may go on after false, so no context is left current in that case: GL work meant for
    // the view must not land in another one, and createRingBuffer sees that there is nothing to
    // work with.
    if (view_ && view_->isValid()) {
        view_->makeCurrent();
        return true;
    }
    if (QOpenGLContext* current = QOpenGLContext::currentContext()) {
        current->doneCurrent();
    }
    return false;
}

void Layout2Wnd::deleteRenderable(Particles& object)
{
    if (object.particles) {
        // The effect's destructor may free GL objects, so the context is set before the pointer is
        // reset.
        makeViewCurrent();
        object.particles.reset();
    }
}

// Makes up for what updateParticlesExport put off while the view had no context: effects that have
// an export but no renderable are tried again with the export they kept.
void Layout2Wnd::onViewInitialized()
{
    for (auto& [id, object] : renderObjects_) {
        Particles* particles = object->asParticles();
        if (particles && !particles->particles && particles->exported) {
            updateParticlesExport(*particles, particles->exported);
        }
    }
}

// The objects go before the renderer context they were built with. Its own GL objects are released
// only if the view's context could be made current.
void Layout2Wnd::releaseViewGL()
{
    dropRenderObjects();
    if (makeViewCurrent() && rendererContext_) {
        rendererContext_->releaseGL();
    }
}

void Layout2Wnd::onViewDestroyed()
{
    // Cleared first, so that dropRenderObjects no longer touches the view that is going away;
    // makeViewCurrent then takes its branch without a view.
    view_ = nullptr;
    dropRenderObjects();
    // The editors worked in the view.
    setEditor(nullptr);
    // The view editor is held apart from the active one, so clearing the active editor does not
    // detach it.
    viewEd_->detach();
}

} // namespace Ple::Preview

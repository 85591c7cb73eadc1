// One frame of the scene layout: the clock with its media, what the view draws, and the painter
// pass over the GL picture.

#include "preview/window/layout2_wnd.h"

#include "preview/window/render_objects.h"

#include "preview/window/editors/view_ed.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/view/view2_wnd.h"

#include "common/documents/project.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/shell/main_wnd.h"
#include "preview/compile/exported_resource.h"
#include "preview/media/image_sequence_loader.h"
#include "preview/media/profile_registry.h"
#include "preview/media/scoped_profile_timer.h"
#include "preview/media/video_frame_provider.h"
#include "preview/media/video_ring_buffer.h"
#include "preview/painting/clock_text.h"
#include "preview/painting/shadowed_text.h"
#include "preview/particles/particles.h"
#include "preview/render/texture.h"
#include "preview/render/texture_rect.h"
#include "utils/qt_ext/accessible_events.h"
#include "utils/qt_ext/offscreen_context.h"

#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "exporters/gpu33/compile/system_export_compiler.h"
#include "particle_layout_model/export/emitter_export_compiler_base.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/export/system_export_compiler.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/project/scene_object.h"

#include <QCursor>
#include <QFontMetrics>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QAccessible>
#include <QPainter>
#include <QRegion>
#include <QStringList>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace Ple::Preview {

namespace {

// Passed to popFrames for each ready video on a step, during warm-up and during playback, so the
// number of decoded frames uploaded at once stays small.
constexpr int FramesPerTick = 2;
constexpr int RingBufferSlots = 10;
// A video further behind the clock than this is seeked instead of caught up.
constexpr int64_t VideoLagUs = 1000000;
// The inner rectangle loses this width on all four sides. A viewport 33 pixels wide still leaves
// one column inside, while one of 32 leaves none: paintProblems then hatches the whole viewport
// and writes no reasons.
constexpr int ProblemFrameWidth = 16;
constexpr int HudMargin = 25;
constexpr int HudBottom = 30;

// The product is formed in double because a float cannot hold every whole number above 16777216:
// 20.5 s is already 20500000 microseconds. The cast cuts any remaining fraction toward zero.
int64_t microseconds(float seconds)
{
    return static_cast<int64_t>(static_cast<double>(seconds) * 1000000.0);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The clock

void Layout2Wnd::createRingBuffer(Video& object)
{
    // The function table belongs to the context that is current, so the caller makes the view's
    // context current first. With no context, or without the 3.3 core functions, the ring stays
    // null, and both callers test for that afterwards.
    QOpenGLContext* context = QOpenGLContext::currentContext();
    auto* gl = context ? QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context) : nullptr;
    if (!gl) {
        return;
    }
    object.ringBuffer = std::make_unique<VideoRingBuffer>(gl, object.provider->frameSize(), RingBufferSlots);
    object.rect->setMirrored(true);
}

// Feeds the videos while the clock stands still and tells whether the clock may start. The work is
// done in two passes, so that a video that is not ready yet cannot keep the ones after it from
// being fed. A layout without videos is ready at once.
bool Layout2Wnd::updateMediaWarmUp()
{
    makeViewCurrent();
    for (auto& [id, object] : renderObjects_) {
        Video* video = object->asVideo();
        if (!video || !video->provider || !video->provider->isReady() || !video->rect) {
            continue;
        }
        if (!video->ringBuffer) {
            createRingBuffer(*video);
        }
        if (video->ringBuffer) {
            video->ringBuffer->pollUploads();
            // The list that popFrames returns lives until the loop ends, so the pixels behind
            // constBits() stay valid for the whole uploadFrame call.
            for (const DecodedVideoFrame& frame : video->provider->popFrames(FramesPerTick)) {
                video->ringBuffer->uploadFrame(frame.image.constBits(), static_cast<int>(frame.image.sizeInBytes()),
                                               frame.timestampUs);
            }
        }
    }
    for (auto& [id, object] : renderObjects_) {
        if (Video* video = object->asVideo()) {
            // Media that can never become ready does not hold the clock.
            if (!video->provider) {
                continue;
            }
            if (video->provider->hasFailed()) {
                continue;
            }
            if (video->provider->isReady() && video->rect && !video->ringBuffer) {
                continue; // No 3.3 core functions: the video shows nothing.
            }
            // The clock waits until a video has its provider open, its ring made and at least one
            // frame ready to show, so that playback does not begin with an empty picture.
            if (!video->provider->isReady() || !video->ringBuffer || video->ringBuffer->readyCount() == 0) {
                return false;
            }
        }
    }
    return true;
}

// One step of the layout. After a restart it first spends steps on the media warm-up with the
// clock held at zero; after that it adds dt to the clock and brings effects, videos and sequences
// to the new time. The step counter also counts the waiting steps.
void Layout2Wnd::update(float dt)
{
    ++stepCount_;
    if (waitingForMedia_) {
        if (!updateMediaWarmUp()) {
            return;
        }
        waitingForMedia_ = false;
        ProfileRegistry::instance().clear();
        // The step that ends the wait does not use its dt, so the clock is still at the zero that
        // restartObjects set and the first frame shows the start. The profile registry was emptied
        // just before, which keeps warm-up timings out of the playback figures.
        return;
    }
    ScopedProfileTimer timer("0.update.total");
    elapsedTime_ += dt;
    makeViewCurrent();
    const Plm::Project* model = ownerProject_ ? ownerProject_->projectModel() : nullptr;
    // A renderer type other than Gpu33Kind counts as 0. updateParticlesExport derives the kind by
    // the same rule, and the two must agree, or effects that were just built would not be stepped
    // here.
    const int kind = model && model->settings().rendererType() == Ple::Preview::Particles::Gpu33Kind
                         ? Ple::Preview::Particles::Gpu33Kind
                         : 0;
    for (auto& [id, object] : renderObjects_) {
        if (Particles* particles = object->asParticles()) {
            // After a change of renderer type, an effect built for the former kind stands still
            // until updateParticlesExport replaces it. Without a project model there is nothing to
            // compare with, so an effect of either kind is stepped.
            if (particles->particles && (!model || particles->particles->kind() == kind)) {
                ScopedProfileTimer particlesTimer("0.particles.update");
                particles->particles->update(dt);
                if (const std::string notice = particles->particles->renderer()->takeNotice(); !notice.empty()) {
                    showRenderNotice(notice);
                }
                // The call stands on the left of the || on purpose. With startedEffects_ first, a
                // flag that is already set would skip takeStarted(), and this renderer's report
                // would be left to turn up on a later step.
                startedEffects_ = particles->particles->renderer()->takeStarted() || startedEffects_;
            }
        } else if (Video* video = object->asVideo()) {
            updateVideo(*video);
        } else if (Sequence* sequence = object->asSequence()) {
            updateSequence(*sequence);
        }
    }
    if (view_) {
        view_->animateOverlays(dt);
    }
}

bool Layout2Wnd::takeStartedEffects()
{
    // Reads the flag and clears it together, so a start is reported to one caller once.
    return std::exchange(startedEffects_, false);
}

void Layout2Wnd::updateVideo(Video& object)
{
    if (!object.provider || !object.provider->isReady() || !object.rect) {
        return;
    }
    ScopedProfileTimer timer("2.video.updateTotal");
    object.provider->pauseAtEnd(elapsedTime_);
    // Warm-up has normally made the ring already. Where the 3.3 core functions are missing it is
    // still null, and the attempt is repeated on each step without harm to the rest of the method.
    if (!object.ringBuffer) {
        createRingBuffer(object);
    }
    if (object.ringBuffer) {
        VideoRingBuffer& ring = *object.ringBuffer;
        ring.pollUploads();
        {
            ScopedProfileTimer popTimer("2.video.popFrames");
            for (const DecodedVideoFrame& frame : object.provider->popFrames(FramesPerTick)) {
                ring.uploadFrame(frame.image.constBits(), static_cast<int>(frame.image.sizeInBytes()), frame.timestampUs);
            }
        }
        // The time within the current run of the video, not the layout's clock. With the clock at
        // 12.5 s and a loop that began again at 10 s, t is 2500000.
        const int64_t t = microseconds(elapsedTime_) - object.playbackStartUs;
        object.rect->setTextureId(ring.acquireTexture(t));
        // Seeks only when no frame is ready, at least one was uploaded before (the newest time is
        // not negative) and the gap is over a second. With t at 5200000 and the newest frame at
        // 4000000 the gap is 1200000, so the provider seeks to 5200 ms. The ring is then reset,
        // since its frames belong to the old place.
        if (ring.readyCount() == 0 && ring.newestUploadedUs() >= 0 && t - ring.newestUploadedUs() > VideoLagUs) {
            object.provider->seek(t / 1000);
            ring.reset();
        }
    }
    // The provider can still report its end on the steps after restart(). loopRestartPending lets
    // one restart through per end reached; without it the video would be restarted again on each
    // of those steps.
    if (object.provider->isLooping() && object.provider->isAtEnd() && !object.loopRestartPending) {
        object.loopRestartPending = true;
        object.provider->restart();
        if (object.ringBuffer) {
            object.ringBuffer->reset();
        }
        // Moves the start of the run to the present clock, so t begins at zero again while the
        // layout's clock, which the other objects share, runs on.
        object.playbackStartUs = microseconds(elapsedTime_);
    }
    // The provider has left its end, so the next time it gets there may start another round.
    if (object.loopRestartPending && !object.provider->isAtEnd()) {
        object.loopRestartPending = false;
    }
}

void Layout2Wnd::updateSequence(Sequence& object)
{
    if (!object.loader || !object.loader->isLoaded() || !object.rect) {
        return;
    }
    // The frame follows from the clock alone. That is why a sequence keeps no start time of its
    // own and restartObjects has nothing to reset for it.
    const QImage image = object.loader->frameAt(elapsedTime_);
    if (image.isNull()) {
        // The step runs many times a second, so the reason is told once and toldNoFrame silences
        // the rest. syncSequence clears the flag when the folder changes. Meanwhile the rectangle
        // keeps the texture it had.
        if (!object.toldNoFrame) {
            if (const QString reason = object.loader->noFrameReason(); !reason.isEmpty()) {
                object.toldNoFrame = true;
                showSequenceError(object.dirPath ? boost::filesystem::path(*object.dirPath) : boost::filesystem::path(),
                                  reason);
            }
        }
        return;
    }
    // Made with the first frame and shared with the rectangle; later frames only refill it.
    // syncSequence drops it when the folder changes, so the next folder starts with a new one.
    if (!object.frameTexture) {
        object.frameTexture = std::make_shared<Texture>(previewWnd()->offscreenContext());
        object.rect->setTexture(object.frameTexture);
        object.rect->setMirrored(true);
    }
    object.frameTexture->setImage(image);
    // The upload left the offscreen context current.
    makeViewCurrent();
}

// ---------------------------------------------------------------------------------------------
// Drawing

void Layout2Wnd::requestRedraw()
{
    // Only repaints the view through its widget, whereas requestFrame goes through the preview
    // window. The view is null once it has been destroyed.
    if (view_) {
        view_->update();
    }
}

void Layout2Wnd::requestFrame()
{
    previewWnd()->requestFrame();
}

// Fills the list in the scene's order, leaving out hidden objects and ids that have no render
// object. The pointers are borrowed: renderObjects_ keeps the ownership, so the list is good only
// while those objects keep their renderables.
void Layout2Wnd::collectRenderables(std::vector<Renderable*>& out)
{
    for (const boost::uuids::uuid& id : drawOrder_) {
        RenderObject* object = renderObject(id);
        if (!object || !object->visible) {
            continue;
        }
        for (unsigned i = 0; i < object->hasRenderable(); ++i) {
            out.push_back(object->renderable(i));
        }
    }
}

// Finds the effect that owns the renderable by comparing pointers and takes it out of use. A
// renderable that belongs to no effect, such as a picture's rectangle, matches nothing and the
// call ends without a message.
void Layout2Wnd::handleRenderException(Renderable* renderable, const std::exception& e)
{
    for (auto& [id, object] : renderObjects_) {
        Particles* particles = object->asParticles();
        if (!particles || !particles->particles || particles->particles.get() != renderable) {
            continue;
        }
        // Remembers which content failed, so that updateParticlesExport does not build the same
        // one again and repeat the error. The pointer kept must be the one compared there: the
        // effect source for Gpu33Kind, the system shell otherwise.
        if (particles->particles->kind() == Ple::Preview::Particles::Gpu33Kind) {
            particles->failedContent = particles->particles->effectSource();
        } else {
            particles->failedContent = particles->particles->systemShell();
        }
        showRenderError(e);
        // The view may still hold the pointer for this frame: deleted once it is painted.
        failedRenderables_.push_back(std::move(particles->particles));
        // The move left the effect's pointer null, so update() passes over this object until an
        // export with other content builds a new renderable.
        return;
    }
}

bool Layout2Wnd::presimulating() const
{
    for (const auto& [id, object] : renderObjects_) {
        const Particles* particles = object->asParticles();
        if (particles && particles->particles && particles->particles->renderer()->presimulating()) {
            return true;
        }
    }
    return false;
}

void Layout2Wnd::paintHud(QPainter* painter)
{
    Plm::Preview2::Scene* s = scene();
    if (s && s->showStats()) {
        paintStatistics(painter, *s);
    } else {
        // An empty text stands for hidden statistics; tellStatistics compares it with the previous
        // text to notice the change.
        tellStatistics(QString());
    }
    if (presimulating()) {
        painter->setFont(font());
        const QString text = tr("Presimulating...");
        drawShadowedText(painter, statsTextColor_, statsShadowColor_, text,
                         (painter->viewport().width() - QFontMetrics(font()).horizontalAdvance(text)) / 2,
                         painter->viewport().height() - HudBottom);
    }
    if (hasProblems_ && view_) {
        paintProblems(painter);
    }
    // The renderers' refusals are known only now: the words the frame shows go to the bus too.
    describeProblems();
    // This ends the lifetime of the renderables that handleRenderException took out of use, so it
    // has to stay behind the painting that may still hold their pointers.
    failedRenderables_.clear();
}

namespace {

// The emitters the compiler's renderer draws: the enabled stand-alone ones it compiled without
// problems, and those that drawn emitters attach, compiled without problems.
std::set<boost::uuids::uuid> drawnEmitters(const Plm::System& system, const Plm::SystemExportCompiler& compiler)
{
    const auto usable = [&compiler](const Plm::Emitter& emitter) {
        return emitter.enabled() && compiler.isEmitterCompiled(&emitter)
               && !compiler.hasFailedEmitterCompiler(emitter.id());
    };
    // The set is both the result and the mark of what was visited. An emitter goes on the pending
    // list only when its insertion succeeds, so attachments that form a circle still come to an
    // end: if A attaches B and B attaches A, the second insertion of A fails and the list runs
    // empty.
    std::set<boost::uuids::uuid> drawn;
    std::vector<const Plm::Emitter*> pending;
    for (const boost::uuids::uuid& id : system.emitters().ids()) {
        const Plm::Emitter* emitter = system.findEmitter(id);
        if (emitter && emitter->isStandalone() && usable(*emitter) && drawn.insert(id).second) {
            pending.push_back(emitter);
        }
    }
    while (!pending.empty()) {
        const Plm::Emitter* parent = pending.back();
        pending.pop_back();
        for (const Plm::BlockParamEmitter& block : parent->paramEmitterBlocks()) {
            const boost::optional<boost::uuids::uuid> childId = block.emitterId();
            const Plm::Emitter* child = childId ? system.findEmitter(*childId) : nullptr;
            if (child && usable(*child) && drawn.insert(*childId).second) {
                pending.push_back(child);
            }
        }
    }
    return drawn;
}

// Why a compile failed that recorded no message: what the emitter lacks, or what the compile marked.
QString unrecordedReason(const Plm::Emitter& emitter, const Plm::EmitterExportCompilerBase& failed)
{
    // The checks go from missing parts to faulty links, and the first that applies is the only one
    // told. An emitter without a generator that also has circular links gets just the generator
    // sentence.
    if (emitter.generatorBlocks().empty()) {
        return QStringLiteral("It has no generator block.");
    }
    if (emitter.positionerBlocks().empty()) {
        return QStringLiteral("It has no positioner block.");
    }
    if (emitter.constructBlocks().empty()) {
        return QStringLiteral("It has no constructor block.");
    }
    if (!failed.circularLinks().empty()) {
        return QStringLiteral("Its links go round in a circle.");
    }
    if (!failed.unconnectedInputs().empty()) {
        return QStringLiteral("A block's input needs a link.");
    }
    if (!failed.invalidBlocks().empty()) {
        return QStringLiteral("%1 of its blocks cannot be used.").arg(failed.invalidBlocks().size());
    }
    return QStringLiteral("It cannot be compiled.");
}

} // namespace

// Builds the texts that paintProblems shows: for each compiler first its general messages, then a
// line per message of each emitter that failed. Without an exported content the list is empty;
// without an effect resource the general messages remain, as there are no emitters to name.
QStringList Layout2Wnd::problemLines() const
{
    QStringList lines;
    if (!currentExported_ || !currentExported_->content) {
        return lines;
    }
    const ExportedContent& content = *currentExported_->content;
    const Plm::Preview2::Scene* s = scene();
    const Plm::ProjectResource* resource = s ? s->resource() : nullptr;
    const Plm::ProjectResourceSystem* effect =
        resource ? const_cast<Plm::ProjectResource*>(resource)->asSystemResource() : nullptr;
    // The renderer's own compiler is the first; the others are the export targets'.
    for (size_t i = 0; i < content.compilers.size(); ++i) {
        const Plm::SystemExportCompiler* compiler = content.compilers[i].get();
        if (!compiler) {
            continue;
        }
        const bool drawing = i == 0;
        for (const std::string& message : compiler->errorMessages()) {
            const QString line = QString::fromStdString(message);
            // The compilers may report the same general message, which is then shown once. The
            // lines for emitters are not compared this way.
            if (!lines.contains(line)) {
                lines.append(line);
            }
        }
        if (!effect) {
            continue;
        }
        // The effect's emitters in its order, looked up by id: the compiler's own may be gone.
        const Plm::System& system = effect->system();
        // Only the first compiler draws, so only its pass needs the set; the other passes get an
        // empty one that is never consulted.
        const std::set<boost::uuids::uuid> drawn = drawing ? drawnEmitters(system, *compiler)
                                                           : std::set<boost::uuids::uuid>();
        for (const boost::uuids::uuid& id : system.emitters().ids()) {
            const Plm::Emitter* emitter = system.findEmitter(id);
            const Plm::EmitterExportCompilerBase* failed = emitter ? compiler->failedEmitterCompiler(id) : nullptr;
            // An attached emitter goes with the emitters that attach it.
            if (drawing && emitter && !failed && emitter->enabled() && !emitter->isStandalone()
                && drawn.count(id) == 0) {
                lines.append(QStringLiteral("Not drawn: \"%1\": no emitter that is drawn attaches it.")
                                 .arg(QString::fromStdString(emitter->name())));
            }
            if (!failed) {
                continue;
            }
            // A failed compiler is looked up only for an emitter that was found, so the emitter is
            // not null here.
            const QString name = QString::fromStdString(emitter->name());
            const QString what = drawing ? QStringLiteral("Not drawn: \"%1\"").arg(name)
                                         : QStringLiteral("Does not export: \"%1\"").arg(name);
            const std::vector<std::string> messages = failed->messages();
            if (messages.empty()) {
                lines.append(what + QStringLiteral(": ") + unrecordedReason(*emitter, *failed));
            }
            for (const std::string& message : messages) {
                lines.append(what + QStringLiteral(": ") + QString::fromStdString(message));
            }
        }
    }
    return lines;
}

void Layout2Wnd::paintProblems(QPainter* painter)
{
    painter->save();
    painter->setPen(Qt::NoPen);
    const QRect outer = painter->viewport();
    QRegion region(outer);
    // In a viewport of 800 by 600 the inner rectangle is 768 by 568 at 16, 16. Taking it out of
    // the region leaves a hatched border, because drawRect below is clipped to what remains.
    const QRect inner = outer.adjusted(ProblemFrameWidth, ProblemFrameWidth, -ProblemFrameWidth, -ProblemFrameWidth);
    if (inner.isValid()) {
        region -= QRegion(inner);
    }
    painter->setBrush(QBrush(QColor(255, 0, 0, 180), Qt::BDiagPattern));
    painter->setClipRegion(region);
    painter->drawRect(outer);
    // The reasons lie inside the border, which the clip region excludes, so clipping has to end
    // before they are drawn.
    painter->setClipping(false);

    // The reasons on a dark band along the bottom inside the frame, above the pointer's place.
    const QStringList lines = problemLines();
    if (!lines.isEmpty() && inner.isValid()) {
        painter->setFont(font());
        painter->setRenderHint(QPainter::TextAntialiasing);
        const QFontMetrics metrics(font());
        const int margin = metrics.height() / 3;
        // With a font 15 pixels high the margin is 5 and 45 pixels stay free at the bottom for the
        // coordinates and the clock. For an inner rectangle of 768 by 568 the room is 758 by 518.
        const QRect room = inner.adjusted(margin, margin, -margin, -(HudBottom + metrics.height()));
        const QString text = lines.join(QLatin1Char('\n'));
        // Measured with the same flags as the drawing below, so the dark band fits the wrapped
        // text. The intersection keeps the band within the room when there are more lines than
        // fit.
        QRect bounds = metrics.boundingRect(room, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignBottom, text);
        bounds = bounds.intersected(room);
        painter->setBrush(QColor(0, 0, 0, 170));
        painter->drawRect(bounds.adjusted(-margin, -margin, margin, margin));
        painter->setPen(QColor(255, 120, 110));
        painter->drawText(room, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignBottom, text);
    }
    painter->restore();
}

void Layout2Wnd::paintStatistics(QPainter* painter, Plm::Preview2::Scene& s)
{
    // Counts the objects that are not pictures, videos and sequences included. With five objects
    // of which two are pictures n is 3, and the blocks get titles; a lone effect needs none.
    const uint32_t n = s.order().size() - s.pictures().size();
    const Plm::Emitter* schemeEmitter = nullptr;
    if (MainWnd* wnd = mainWnd()) {
        // The scheme window is known by its widget: the window the program is given may wrap the view.
        IEmitterSchemeWnd* schemeWnd = wnd->emitterSchemeWnd();
        if (auto* scheme = schemeWnd ? qobject_cast<EmitterWnd*>(schemeWnd->widget()) : nullptr) {
            schemeEmitter = scheme->shownModelEmitter();
        }
    }
    int statsTop = 0;
    QString shown;
    for (const boost::uuids::uuid& id : s.order().ids()) {
        RenderObject* object = renderObject(id);
        Particles* particles = object ? object->asParticles() : nullptr;
        // Besides skipping effects that have nothing to report, this is what selectEmitter relies
        // on: it dereferences exported and its content without a test.
        if (!particles || !particles->particles || !particles->exported || !particles->exported->content) {
            continue;
        }
        IStatsRenderer* stats = particles->particles->renderer()->statsRenderer();
        Plm::Preview2::SceneObject* model = s.findObject(id);
        if (!stats || !model) {
            continue;
        }
        StatsInfo info;
        if (model->asCurrentParticles()) {
            if (n > 1) {
                info.title = "[CURRENT EFFECT]";
            }
            selectEmitter(info, *particles, s, schemeEmitter);
        } else if (const Plm::Preview2::SceneParticles* other = model->asParticles(); other && n > 1) {
            info.title = other->path().string();
        }
        // Each effect's block below the previous one's.
        painter->save();
        // The shift lies between save and restore, so it moves only this block. The block's height
        // is then measured from its text, wrapped at the viewport's width, and added for the next
        // one.
        painter->translate(0.0, statsTop);
        stats->render(painter, font(), statsTextColor_, statsShadowColor_, info);
        painter->restore();
        const QString text = stats->text(info);
        shown += text;
        if (!text.isEmpty()) {
            statsTop += QFontMetrics(font())
                            .boundingRect(QRect(0, 0, painter->viewport().width(), painter->viewport().height()),
                                          Qt::TextWordWrap, text)
                            .height();
        }
    }

    painter->setFont(font());
    painter->setRenderHint(QPainter::TextAntialiasing);
    const int viewportHeight = painter->viewport().height();
    if (view_->underMouse()) {
        const QPointF scenePoint = viewEd_->mapToScene(view_->mapFromGlobal(QCursor::pos()));
        double x = scenePoint.x();
        double y = scenePoint.y();
        // From a scale of 1 up, a pixel covers at least one scene unit and fractions mean nothing.
        // At scale 1.2 an x of -3.4 is shown as -4, since floor rounds down and not toward zero;
        // at scale 0.5 it stays -3.4.
        if (viewScale_ >= 1.0f) {
            x = std::floor(x);
            y = std::floor(y);
        }
        drawShadowedText(painter, statsTextColor_, statsShadowColor_, QString::number(x, 'g', 6) + QStringLiteral("; ") + QString::number(y, 'g', 6), HudMargin,
                    viewportHeight - HudBottom);
    }
    const QString clock = clockText(elapsedTime_);
    drawShadowedText(painter, statsTextColor_, statsShadowColor_, clock,
                painter->viewport().width() - QFontMetrics(font()).horizontalAdvance(clock) - HudMargin,
                viewportHeight - HudBottom);
    // The time line is added even when no effect gave a text, so the statistics are not empty
    // while shown, and emptiness can stand for hidden.
    tellStatistics(shown + tr("Time: %1").arg(clock));
}

void Layout2Wnd::tellStatistics(const QString& text)
{
    const bool toggled = text.isEmpty() != statisticsText_.isEmpty();
    statisticsText_ = text;
    // Shown or hidden, the statistics are told once; their numbers are read from the view's value.
    if (toggled && view_) {
        QAccessibleValueChangeEvent event(view_, statisticsText_);
        QtExt::sendAccessibleEvent(event);
    }
}

// Marks one emitter in the statistics: a hovered one if there is any, otherwise the one open in
// the scheme window. If the compiler does not list it, info stays unselected.
void Layout2Wnd::selectEmitter(StatsInfo& info, const Particles& object, const Plm::Preview2::Scene& s,
                               const Plm::Emitter* schemeEmitter) const
{
    const ExportedContent& content = *object.exported->content;
    const Plm::SystemExportCompiler* compiler = content.psbinWriter
                                                    ? static_cast<const Plm::SystemExportCompiler*>(content.psbinWriter.get())
                                                    : content.gpu33Compiler.get();
    if (!compiler) {
        return;
    }
    boost::optional<uint32_t> index;
    // The first match in the compiler's order wins. With B and C hovered and a list of A, B, C the
    // index is 1. It counts positions in this compiler's list, not in the effect's own.
    for (uint32_t i = 0; i < compiler->numEmitters(); ++i) {
        const boost::uuids::uuid& emitterId = compiler->emitterId(i);
        const bool selected = hoveredEmitters_.empty() ? schemeEmitter && schemeEmitter->id() == emitterId
                                                       : hoveredEmitters_.count(emitterId) != 0;
        if (selected) {
            index = i;
            break;
        }
    }
    if (!index) {
        return;
    }
    info.emitterSelected = true;
    info.emitterIndex = *index;
    const Plm::ProjectResource* resource = s.resource();
    Plm::ProjectResourceSystem* systemResource =
        resource ? const_cast<Plm::ProjectResource*>(resource)->asSystemResource() : nullptr;
    // The effect may have changed since it was compiled; an emitter that is no longer in it keeps
    // its index here but gets no name.
    if (const Plm::Emitter* emitter =
            systemResource ? systemResource->system().findEmitter(compiler->emitterId(*index)) : nullptr) {
        info.emitterName = emitter->name();
    }
}

} // namespace Ple::Preview

/*
 * Runs an effect on the CPU runtime and draws it with OpenGL. An update advances the instance, by
 * one variable step or by whole fixed steps, and samples the particles alive; a render builds the
 * geometry for the camera, samples the triangle counts, uploads the meshes and issues the draw
 * calls. Both add to the same working statistics, but only an update publishes them, once more
 * than StatsPeriod of simulated time has gathered. The debug pass builds no geometry of its own:
 * it uploads and draws what the instance's line and point meshes hold at that moment.
 */
#include "preview/particles/psbin_particle_renderer.h"

#include "preview/particles/psbin_stats_renderer.h"
#include "preview/render/debug_mesh.h"
#include "preview/render/gl_functions.h"
#include "preview/render/particle_materials.h"
#include "preview/render/particle_mesh.h"
#include "preview/render/render_params.h"
#include "preview/render/texture.h"

#include "particle_system/emitter.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/mem_managed_system_inst_shell.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/system.h"
#include "particle_system/system_inst.h"

#include <glm/matrix.hpp>
#include <glm/mat4x4.hpp>

#include <QOpenGLFunctions_3_3_Core>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace Ple::Preview {

namespace {

// The debug colour in the runtime's byte order (r, g, b, a in memory) of an ARGB value.
uint32_t runtimeColour(uint32_t argb)
{
    // 0x80FF4020 becomes the bytes FF 40 20 80. Copying bytes instead of shifting keeps that
    // memory order whatever the machine's byte order.
    const uint32_t a = (argb >> 24) & 0xFF;
    const uint32_t r = (argb >> 16) & 0xFF;
    const uint32_t g = (argb >> 8) & 0xFF;
    const uint32_t b = argb & 0xFF;
    const uint8_t bytes[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                              static_cast<uint8_t>(a)};
    uint32_t colour = 0;
    std::memcpy(&colour, bytes, sizeof(colour));
    return colour;
}

Ps::DebugDraw debugDraw(const EmitterRenderConfig::Colour& colour)
{
    Ps::DebugDraw draw;
    draw.enabled = colour.present;
    draw.colour = colour.present ? runtimeColour(colour.argb) : 0;
    return draw;
}

// Adds the particles alive in the instance to its emitter's count, and those of the instances
// attached to them to theirs: a particle that waits for its emitters is still alive.
void countAlive(const Ps::EmitterInst& inst, std::vector<uint32_t>& perEmitter)
{
    // The recursion adds into one shared vector, which needs an entry for every emitter index:
    // at() throws std::out_of_range for an index beyond it.
    perEmitter.at(inst.description()->index()) += inst.aliveCount();
    const uint32_t attached = inst.description()->connectedCount();
    if (attached == 0) {
        return;
    }
    inst.forEachAlive([&](uint32_t slot) {
        for (uint32_t i = 0; i < attached; ++i) {
            // A slot may have no instance for an attached emitter; it then adds nothing.
            if (const Ps::EmitterInst* child = inst.child(slot, i)) {
                countAlive(*child, perEmitter);
            }
        }
    });
}

} // namespace

PSBinParticleRenderer::PSBinParticleRenderer(std::shared_ptr<Ps::MemManagedSystemShell> systemShell,
                                             const std::vector<std::shared_ptr<Texture>>& textures,
                                             const glm::vec3& position, const glm::quat& rotation)
    : position_(position)
    , rotation_(rotation)
    , systemShell_(std::move(systemShell))
    , textures_(textures)
{
    // Checked before anything else, as both calls below and the later methods dereference the
    // system unchecked.
    if (!systemShell_ || !systemShell_->system()) {
        throw std::invalid_argument("The effect has no loaded system to run");
    }
    statsRenderer_ = std::make_unique<PSBinStatsRenderer>(*this);
    resetWorkingStats();
    restart();
}

PSBinParticleRenderer::~PSBinParticleRenderer()
{
    // The meshes mirror the instance's buffers: they go first, and the instance before its system.
    lineMesh_.reset();
    pointMesh_.reset();
    particleMeshes_.clear();
    instance_.reset();
}

const Ps::System& PSBinParticleRenderer::system() const
{
    return *systemShell_->system();
}

Ps::SystemInst* PSBinParticleRenderer::instance() const
{
    return instance_->instance();
}

IStatsRenderer* PSBinParticleRenderer::statsRenderer()
{
    return statsRenderer_.get();
}

void PSBinParticleRenderer::restart()
{
    clock_ = 0.0f;
    // Made before the old instance is touched: if this throws, the running instance and its meshes
    // are still whole.
    auto next = std::make_unique<Ps::MemManagedSystemInstShell>(&system(), position_, rotation_);
    lineMesh_.reset();
    pointMesh_.reset();
    particleMeshes_.clear();
    instance_ = std::move(next);

    Ps::SystemInst* inst = instance_->instance();
    for (uint32_t i = 0; i < inst->meshCount(); ++i) {
        // Pushed in the instance's mesh order, because render looks meshes up by the meshIndex of
        // a render call.
        particleMeshes_.push_back(std::make_unique<ParticleMesh>(inst->mesh(i)));
    }
    lineMesh_ = std::make_unique<DebugMesh>(&inst->wireframeMesh());
    pointMesh_ = std::make_unique<DebugMesh>(&inst->pointMesh());
}

void PSBinParticleRenderer::resetWorkingStats()
{
    workingParticles_ = ParticleStat();
    workingTriangles_ = ParticleStat();
    // One entry per emitter of the system, the same size as the alive counts in sampleUpdate, so
    // one index serves both.
    workingEmitters_.assign(system().emitterCount(), EmitterStats());
    statsTime_ = 0.0f;
}

void PSBinParticleRenderer::publish()
{
    particleCounts_ = workingParticles_;
    triangleCounts_ = workingTriangles_;
    emitterStats_ = workingEmitters_;
    statsClock_ = clock_;
    // The gathered time goes back to zero, not down by one period: after 1.25 s the extra 0.25 s
    // is not carried over.
    resetWorkingStats();
}

void PSBinParticleRenderer::sampleUpdate(float elapsed)
{
    const Ps::SystemInst* inst = instance_->instance();
    // The particles alive after the update's last step, as the GPU33 renderer counts them.
    std::vector<uint32_t> alive(system().emitterCount(), 0u);
    for (uint32_t i = 0; i < inst->rootCount(); ++i) {
        countAlive(*inst->rootEmitterInst(i), alive);
    }
    uint32_t total = 0;
    for (const uint32_t particles : alive) {
        total += particles;
    }
    workingParticles_.sample(total);
    const auto& emitters = inst->emitterStats();
    // The runtime's list and the working list are sized separately, so only the indices both have
    // are sampled.
    const size_t count = std::min(emitters.size(), workingEmitters_.size());
    for (size_t i = 0; i < count; ++i) {
        workingEmitters_[i].instances.sample(emitters[i].instancesUpdated);
        workingEmitters_[i].particles.sample(alive[i]);
    }
    statsTime_ += elapsed;
    // Strictly more than the period: with updates of 0.25 s the fourth reaches 1.0 and publishes
    // nothing, the fifth reaches 1.25 and publishes five samples.
    if (statsTime_ > StatsPeriod) {
        publish();
    }
}

glm::quat PSBinParticleRenderer::interpolateRotation(const glm::quat& from, const glm::quat& to, float f)
{
    glm::quat target = to;
    float cosine = glm::dot(from, to);
    // A quaternion and its negative are the same rotation; flipping the target when the dot
    // product is negative turns the shorter way round.
    if (cosine < 0.0f) {
        target = -to;
        cosine = -cosine;
    }
    // For nearly equal rotations the sine below approaches zero and the division breaks down, so
    // the components are mixed linearly. This also keeps a cosine rounded above 1 away from acos,
    // which would give NaN.
    if (cosine > 1.0f - FLT_EPSILON) {
        return glm::quat(from.w + (target.w - from.w) * f, from.x + (target.x - from.x) * f,
                         from.y + (target.y - from.y) * f, from.z + (target.z - from.z) * f);
    }
    // Spherical interpolation: with 60 degrees between the quaternions and f = 0.5, both weights
    // are sin 30 / sin 60, about 0.577, and the result keeps unit length.
    const float angle = std::acos(cosine);
    const float a = std::sin((1.0f - f) * angle);
    const float b = std::sin(f * angle);
    return (from * a + target * b) / std::sin(angle);
}

void PSBinParticleRenderer::update(float dt)
{
    // A single NaN or infinity added to the clock or the step remainder would stay there for good,
    // so such a time counts as none.
    if (!std::isfinite(dt) || dt < 0.0f) {
        dt = 0.0f;
    }
    clock_ += dt;
    Ps::SystemInst* inst = instance_->instance();
    const boost::optional<float>& fixedStep = system().fixedTimeStep();
    // A step that is not a positive, finite length is no fixed step.
    if (!fixedStep || !(*fixedStep > 0.0f) || !std::isfinite(*fixedStep)) {
        sampleUpdate(inst->updateVariable(position_, rotation_, dt));
        return;
    }
    const float step = *fixedStep;
    // Time left over from earlier updates is added first. With a step of 0.25, no remainder and dt
    // = 0.625, two steps run, at f = 0.4 and 0.8, and 0.125 is kept for the next update.
    const float total = dt + stepRemainder_;
    // Too little time for a step: it is saved, the instance does not move and no sample is taken.
    if (total < step) {
        stepRemainder_ = total;
        return;
    }
    // Read before the loop, since each step is given a new place: all steps interpolate from where
    // the instance stood when the update began.
    const glm::vec3 fromPosition = inst->position();
    const glm::quat fromRotation = inst->rotation();
    float consumed = 0.0f;
    float stepped = 0.0f;
    bool ran = false;
    while (total - consumed >= step) {
        const float next = consumed + step;
        if (!(next > consumed)) {
            // Steps too short to count against the time: stop rather than loop for ever.
            break;
        }
        consumed = next;
        const float f = consumed / total;
        const glm::quat rotation = interpolateRotation(fromRotation, rotation_, f);
        const glm::vec3 position = fromPosition * (1.0f - f) + position_ * f;
        stepped += inst->stepFixed(position, rotation);
        ran = true;
    }
    stepRemainder_ = total - consumed;
    // One sample covers all the steps of this update, with their summed time, so the counts are
    // those after the last step.
    if (ran) {
        sampleUpdate(stepped);
    }
}

void PSBinParticleRenderer::setEmittersRenderConfig(boost::optional<std::vector<EmitterRenderConfig>>&& config)
{
    renderConfig_ = std::move(config);
    config.reset();
}

void PSBinParticleRenderer::toRenderSettings(const std::vector<EmitterRenderConfig>& config, uint32_t emitterCount,
                                             std::vector<Ps::EmitterRenderSettings>& settings)
{
    // Emitters without an entry keep the runtime's default settings, and surplus entries are
    // ignored: two entries for three emitters leave the third at its defaults.
    settings.assign(emitterCount, Ps::EmitterRenderSettings());
    const size_t count = std::min<size_t>(config.size(), emitterCount);
    for (size_t i = 0; i < count; ++i) {
        settings[i].enabled = config[i].visible;
        settings[i].wireframe = debugDraw(config[i].colorA);
        settings[i].points = debugDraw(config[i].colorB);
    }
}

void PSBinParticleRenderer::render(const RenderParams& params)
{
    Ps::SystemInst* inst = instance_->instance();
    // The inverse of the view matrix holds the camera's axes in its columns: right, up and
    // backward, hence the minus for the viewing direction.
    const glm::mat4 camera = glm::inverse(*params.view);
    const glm::vec3 right(camera[0]);
    const glm::vec3 up(camera[1]);
    const glm::vec3 direction = -glm::vec3(camera[2]);
    // Stays null when no configuration was given, which is distinct from passing a list of
    // defaults.
    const std::vector<Ps::EmitterRenderSettings>* settings = nullptr;
    if (renderConfig_) {
        toRenderSettings(*renderConfig_, system().emitterCount(), renderSettings_);
        settings = &renderSettings_;
    }
    inst->buildGeometry(direction, up, right, settings);

    // Sampled after the geometry is built and once per render, so the number of triangle samples
    // follows the renders, not the updates.
    workingTriangles_.sample(inst->primitiveCount());
    const auto& emitters = inst->emitterStats();
    const size_t count = std::min(emitters.size(), workingEmitters_.size());
    for (size_t i = 0; i < count; ++i) {
        workingEmitters_[i].triangles.sample(emitters[i].trianglesBuilt);
    }

    for (const auto& mesh : particleMeshes_) {
        mesh->upload();
    }
    // Without the GL functions or materials nothing is drawn, but the statistics above have
    // already been sampled.
    QOpenGLFunctions_3_3_Core* gl = currentGl33();
    if (!gl || !params.materials) {
        return;
    }
    const Ps::System& sys = system();
    const glm::mat4 identity(1.0f);
    for (uint32_t i = 0; i < inst->renderCallCount(); ++i) {
        const Ps::RenderCall& call = *inst->renderCall(i);
        // Both indices are used unchecked further down, so a call that points outside either list
        // is skipped.
        if (call.meshIndex >= particleMeshes_.size() || call.renderStyle >= sys.renderStyleCount()) {
            continue;
        }
        const Ps::RenderStyle& style = sys.renderStyle(call.renderStyle);
        // The style's count is capped at the size of its index array before the loop reads from
        // it.
        const uint32_t textures = std::min<uint32_t>(style.textureCount, Ps::RenderStyle::maxTextures);
        for (uint32_t unit = 0; unit < textures; ++unit) {
            const uint32_t index = style.textureIndices[unit];
            if (index < sys.textureCount() && index < textures_.size() && textures_[index]) {
                textures_[index]->bind(unit);
            } else {
                // No texture of another draw shows through.
                gl->glActiveTexture(GL_TEXTURE0 + unit);
                gl->glBindTexture(GL_TEXTURE_2D, 0);
            }
        }
        // A material index outside the system's list counts as kind 0 and draws with the normal
        // material; 1 adds and any other value multiplies. The casts give the three material types
        // the common base that the conditional needs.
        const uint32_t kind = style.materialIndex < sys.materialCount() ? sys.material(style.materialIndex) : 0;
        const Material& material = kind == 0   ? static_cast<const Material&>(params.materials->normal)
                                   : kind == 1 ? static_cast<const Material&>(params.materials->add)
                                               : static_cast<const Material&>(params.materials->multiply);
        material.bind(params, identity);
        particleMeshes_[call.meshIndex]->draw(call.firstTriangle, call.triangleCount);
        material.unbind();
    }
}

void PSBinParticleRenderer::renderDebug(const RenderParams& params)
{
    lineMesh_->upload();
    pointMesh_->upload();
    if (!params.materials) {
        return;
    }
    const glm::mat4 identity(1.0f);
    // Lines and points need different materials, so each is bound, drawn with and unbound before
    // the next.
    params.materials->debug.bind(params, identity);
    lineMesh_->draw(GL_LINES);
    params.materials->debug.unbind();
    params.materials->pointsDebug.bind(params, identity);
    pointMesh_->draw(GL_POINTS);
    params.materials->pointsDebug.unbind();
}

} // namespace Ple::Preview

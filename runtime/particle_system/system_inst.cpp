/*
 * Runs one instance of an effect: it lays its objects out in a data area the caller supplies,
 * advances them in time and turns their particles into meshes and render calls. update chooses
 * fixed or variable stepping, and both go through step, which updates the root emitter instances
 * and moves the shared clock. Time that fixed stepping has not simulated waits in carried_ and is
 * deducted by the next step. buildGeometry empties the frame's output first, then refills it root
 * by root or from one depth-sorted particle list.
 */
#include "particle_system/system_inst.h"

#include "particle_system/block_allocator.h"
#include "particle_system/constructor.h"
#include "particle_system/emitter.h"
#include "particle_system/mesh.h"
#include "particle_system/mesh_factory.h"
#include "particle_system/operation_registry.h"
#include "particle_system/random_generator.h"
#include "particle_system/system.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace Ps {

namespace {

// Debug capacities are summed in 64 bits and saturate here, since a plain cast would wrap a huge
// sum to a small capacity.
uint32_t clamp32(uint64_t value)
{
    return static_cast<uint32_t>(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
}

Mesh::Layout debugLayout(uint32_t vertices, uint32_t indices)
{
    Mesh::Layout layout;
    layout.vertexCapacity = vertices;
    layout.positionComponents = 3;
    layout.colour = true;
    layout.indexCapacity = indices;
    return layout;
}

// Copied whole into the debug meshes, so its fields have to match the vertex that debugLayout asks
// for: three position components, then the colour.
struct DebugVertex {
    glm::vec3 position;
    uint32_t colour;
};

} // namespace

SystemInst::SystemInst(void* dataStart, const System* system, const glm::vec3& position, const glm::quat& rotation)
    : system_(system)
    , renderCallCapacity_(system->renderCallCapacity())
    , position_(position)
    , rotation_(rotation)
    , emitterStats_(system->emitterCount())
{
    BlockAllocator allocator(dataStart, system->instanceDataSize());
    random_ = RandomGenerator::make(allocator);
    // The test is for the presence of a seed, not its value, so a fixed seed of 0 counts as fixed.
    // Seeding comes before the emitter instances are made and the presimulation runs.
    random_->seed(system->seed() ? *system->seed() : system->registry()->drawSeed());

    // From here the area is divided by hand behind the generator: mesh table, meshes, render
    // calls, root table, root instances. The allocator does not see these pieces, so together they
    // have to fit in the instanceDataSize() bytes it was given.
    uint8_t* at = allocator.cursor();
    const uint32_t meshCount = system->meshCount();
    meshes_ = meshCount == 0 ? nullptr : reinterpret_cast<Mesh**>(at);
    at += sizeof(Mesh*) * uint64_t{meshCount};
    uint64_t vertices = 0;
    uint64_t lineIndices = 0;
    for (uint32_t i = 0; i < meshCount; ++i) {
        const MeshFactory* factory = system->meshFactory(i);
        meshes_[i] = factory->build(at);
        at += factory->size();
        vertices += meshes_[i]->vertexCapacity();
        // A triangle has three edges of two indices each: an index capacity of 300 is 100
        // triangles and needs 600 line indices.
        lineIndices += uint64_t{meshes_[i]->indexCapacity() / 3} * 6;
    }
    const Mesh::Layout lines = debugLayout(clamp32(vertices), clamp32(lineIndices));
    // The mesh works in this buffer without owning it. The buffer member is declared before the
    // mesh member, so it is destroyed after it.
    wireframeBuffer_ = std::make_unique_for_overwrite<uint8_t[]>(Mesh::layoutSize(lines));
    wireframeMesh_ = std::make_unique<Mesh>(wireframeBuffer_.get(), lines);

    renderCalls_ = reinterpret_cast<RenderCall*>(at);
    at += sizeof(RenderCall) * uint64_t{renderCallCapacity_};

    // The roots are counted first because their pointer table lies in front of the instances and
    // its size decides where the first one starts.
    for (uint32_t i = 0; i < system->emitterCount(); ++i) {
        rootCount_ += system->emitter(i)->standalone() ? 1 : 0;
    }
    rootInstances_ = rootCount_ == 0 ? nullptr : reinterpret_cast<EmitterInst**>(at);
    at += sizeof(EmitterInst*) * uint64_t{rootCount_};
    uint64_t rootParticles = 0;
    for (uint32_t i = 0, root = 0; i < system->emitterCount(); ++i) {
        const Emitter* emitter = system->emitter(i);
        if (!emitter->standalone()) {
            continue;
        }
        rootInstances_[root++] = EmitterInst::make(at, this, emitter, at + sizeof(EmitterInst), position, rotation);
        at += emitter->instanceSize();
        rootParticles += emitter->maxParticlesNested();
    }

    // Every particle that can exist belongs to a root instance or to an instance nested in one.
    const Mesh::Layout pointLayout = debugLayout(clamp32(rootParticles), clamp32(rootParticles));
    pointBuffer_ = std::make_unique_for_overwrite<uint8_t[]>(Mesh::layoutSize(pointLayout));
    pointMesh_ = std::make_unique<Mesh>(pointBuffer_.get(), pointLayout);

    if (system->globalDepthSort()) {
        // Reserved for the nested maximum of all roots, so that collecting the keys of a frame
        // need not grow the vector.
        depthEntries_.reserve(rootParticles);
    }
    // The debug points of an emitter without an order array are ordered here (one at a time).
    uint32_t unordered = 0;
    for (uint32_t i = 0; i < system->emitterCount(); ++i) {
        const Emitter& emitter = *system->emitter(i);
        if (!emitter.hasOrder()) {
            unordered = std::max(unordered, emitter.maxParticles());
        }
    }
    orderScratch_.resize(unordered);

    const float presim = system->presimTime();
    // This runs last because step needs the finished root table. With a time of 1 and a step of
    // 0.25 it takes three steps and leaves 0.25 carried, as advanceFixed wants more than one step
    // of time left. An infinite step length makes advanceFixed return at once.
    if (presim > FLT_MIN && std::isfinite(presim)) {
        advanceFixed(position, rotation, presim, system->presimStep());
    }
}

// Defined here because the header only declares Mesh, and unique_ptr needs the complete type to
// delete it. The objects in the data area are held by raw pointers and are not destroyed by this.
SystemInst::~SystemInst() = default;

uint32_t SystemInst::meshCount() const
{
    return system_->meshCount();
}

float SystemInst::step(const glm::vec3& position, const glm::quat& rotation, float length)
{
    // The counts start over with each step, so after several fixed steps in one update they
    // describe the last step alone.
    particleCount_ = 0;
    for (EmitterStats& stats : emitterStats_) {
        stats.instancesUpdated = 0;
        stats.particlesVisited = 0;
    }
    const float t0 = time_;
    for (uint32_t i = 0; i < rootCount_; ++i) {
        rootInstances_[i]->update(&position, &rotation, length);
        // Puts the clock back so that every root starts the step from the same time, whatever the
        // previous root's update did to it.
        time_ = t0;
    }
    // With a length of 0.1 and 0.04 carried, the clock moves by 0.06. Clearing carried_ below
    // keeps later steps from deducting the same time again.
    const float consumed = length - carried_;
    time_ = t0 + consumed;
    for (const EmitterStats& stats : emitterStats_) {
        particleCount_ += stats.particlesVisited;
    }
    position_ = position;
    rotation_ = rotation;
    carried_ = 0.0f;
    return consumed;
}

float SystemInst::updateVariable(const glm::vec3& position, const glm::quat& rotation, float dt)
{
    // A time that is not a finite number of at least 0 is a step of no time: a NaN would stay in
    // every clock, a negative time would run them back.
    if (!(dt >= 0.0f) || !std::isfinite(dt)) {
        dt = 0.0f;
    }
    const float carried = carried_;
    // step deducts carried_ from the time it consumes and then clears it. Hiding the value here
    // makes the step count in full, and restoring it afterwards keeps the remainder for fixed
    // stepping.
    carried_ = 0.0f;
    step(position, rotation, dt);
    carried_ = carried;
    return dt;
}

float SystemInst::stepFixed(const glm::vec3& position, const glm::quat& rotation)
{
    if (!system_->fixedTimeStep()) {
        return 0.0f;
    }
    // Unlike updateVariable, this uses up the carried time: step deducts it from the result and
    // leaves it at zero.
    return step(position, rotation, *system_->fixedTimeStep());
}

void SystemInst::advanceFixed(const glm::vec3& position, const glm::quat& rotation, float dt, float length)
{
    // Written as a negated comparison so that NaN is rejected along with zero and negative
    // lengths.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return;
    }
    float sum = 0.0f;
    float remaining = 0.0f;
    // For dt 0.25, length 0.1 and 0.04 carried, 0.29 is available. The first step consumes 0.06
    // and the second 0.1, which leaves 0.09 to carry.
    while ((remaining = dt - sum + carried_) > length) {
        const float f = dt > 0.0f ? sum / dt : 0.0f;
        const glm::quat r = glm::slerp(rotation_, rotation, f);
        const glm::vec3 p = position_ * (1.0f - f) + position * f;
        const float before = sum;
        sum += step(p, r, length);
        // A step too short to change the sum (against a long time) would repeat for ever.
        if (sum == before) {
            // step has cleared carried_ since the loop condition was evaluated, so the remainder
            // is computed again without it.
            remaining = dt - sum + carried_;
            break;
        }
    }
    position_ = position;
    rotation_ = rotation;
    carried_ = remaining;
}

float SystemInst::update(const glm::vec3& position, const glm::quat& rotation, float dt)
{
    if (system_->fixedTimeStep()) {
        // A time that is not a number is no time (it would stay in the remainder for ever).
        advanceFixed(position, rotation, std::isnan(dt) ? 0.0f : dt, *system_->fixedTimeStep());
        // Returns the time passed in, not the time simulated; the difference between the two stays
        // in carried_.
        return dt;
    }
    return updateVariable(position, rotation, dt);
}

EmitterInst* SystemInst::findRootEmitterInst(const Emitter* description) const
{
    for (uint32_t i = 0; i < rootCount_; ++i) {
        if (rootInstances_[i]->description() == description) {
            return rootInstances_[i];
        }
    }
    // A result that is not null does not prove a match, so a caller that needs this exact emitter
    // has to compare description().
    return rootCount_ == 0 ? nullptr : rootInstances_[rootCount_ - 1];
}

void SystemInst::buildGeometry(const glm::vec3& viewDirection, const glm::vec3& up, const glm::vec3& right,
    const std::vector<EmitterRenderSettings>* settings)
{
    cameraDirection_ = viewDirection;
    primitiveCount_ = 0;
    for (EmitterStats& stats : emitterStats_) {
        stats.trianglesBuilt = 0;
    }
    // The columns are right, up and view direction, so camera[2] is the view direction when depth
    // keys are collected.
    const glm::mat3 camera(right, up, viewDirection);
    renderCallCount_ = 0;
    for (uint32_t i = 0; i < meshCount(); ++i) {
        meshes_[i]->clear();
    }
    wireframeMesh_->clear();
    pointMesh_->clear();
    if (system_->globalDepthSort()) {
        buildGeometrySorted(camera, settings);
    } else {
        for (uint32_t i = 0; i < rootCount_; ++i) {
            rootInstances_[i]->buildGeometry(camera, settings, InheritedStyle{});
        }
    }
    for (const EmitterStats& stats : emitterStats_) {
        primitiveCount_ += stats.trianglesBuilt;
    }
}

void SystemInst::buildGeometrySorted(const glm::mat3& camera, const std::vector<EmitterRenderSettings>* settings)
{
    // All roots are prepared before any key is collected, and building starts only after the sort,
    // because particles of different instances can alternate in the list.
    for (uint32_t i = 0; i < rootCount_; ++i) {
        rootInstances_[i]->prepareGeometry(camera);
    }
    depthEntries_.clear();
    for (uint32_t i = 0; i < rootCount_; ++i) {
        rootInstances_[i]->collectDepthKeys(camera[2], depthEntries_);
    }
    // Highest key first. The sort is not stable, so particles with equal keys may come out in any
    // order.
    std::sort(depthEntries_.begin(), depthEntries_.end(),
        [](const EmitterInst::DepthEntry& a, const EmitterInst::DepthEntry& b) { return a.key > b.key; });
    for (const EmitterInst::DepthEntry& entry : depthEntries_) {
        Mesh& mesh = *meshes_[entry.instance->description()->constructor()->meshIndex()];
        entry.instance->buildParticleGeometry(entry.slot, mesh, camera, settings);
    }
}

void SystemInst::addRenderCall(uint32_t meshIndex, uint32_t renderStyle, uint32_t triangles, const DebugDraw& wireframe)
{
    const Mesh& mesh = *meshes_[meshIndex];
    // The triangles must already be at the end of the mesh: with 36 indices and 4 new triangles,
    // the first one is number 8.
    const uint32_t first = mesh.indexCount() / 3 - triangles;
    RenderCall* last = renderCallCount_ != 0 ? &renderCalls_[renderCallCount_ - 1] : nullptr;
    // Only triangles right behind the last call's join it (a dropped call leaves a gap).
    if (last != nullptr && last->meshIndex == meshIndex && last->renderStyle == renderStyle
        && last->firstTriangle + last->triangleCount == first) {
        last->triangleCount += triangles;
    } else if (renderCallCount_ < renderCallCapacity_) {
        renderCalls_[renderCallCount_++] = {meshIndex, renderStyle, first, triangles};
    }
    if (!wireframe.enabled || triangles == 0) {
        return;
    }
    const uint32_t* indices = mesh.indices() + (mesh.indexCount() - 3 * triangles);
    // The whole span from the lowest to the highest index is copied, including vertices in between
    // that no triangle uses. Indices from 10 to 13 give four vertices.
    const auto [lo, hi] = std::minmax_element(indices, indices + 3 * triangles);
    const uint32_t vertexCount = *hi - *lo + 1;
    Mesh& lines = *wireframeMesh_;
    // Checked before anything is written, so the edges of a call are added completely or not at
    // all.
    if (*hi >= mesh.vertexCount() || !lines.hasRoom(vertexCount, 6 * triangles)) {
        return;
    }
    const uint32_t base = lines.vertexCount();
    for (uint32_t v = 0; v < vertexCount; ++v) {
        DebugVertex vertex;
        std::memcpy(&vertex.position, mesh.vertex(*lo + v), sizeof(glm::vec3));
        vertex.colour = wireframe.colour;
        std::memcpy(lines.vertex(base + v), &vertex, sizeof(vertex));
    }
    uint32_t* out = lines.indices() + lines.indexCount();
    // This may wrap below zero, which unsigned addition undoes: with base 0 and lowest index 10,
    // index 12 becomes 2.
    const uint32_t shift = base - *lo;
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint32_t a = indices[3 * t] + shift;
        const uint32_t b = indices[3 * t + 1] + shift;
        const uint32_t c = indices[3 * t + 2] + shift;
        const uint32_t edges[6] = {a, b, b, c, c, a};
        std::memcpy(out + 6 * t, edges, sizeof(edges));
    }
    lines.advance(vertexCount, 6 * triangles);
}

uint32_t SystemInst::addDebugPoint(const glm::vec3& position, uint32_t colour)
{
    Mesh& points = *pointMesh_;
    const uint32_t v = points.vertexCount();
    if (!points.hasRoom(1, 1)) {
        return v;
    }
    const DebugVertex vertex{position, colour};
    std::memcpy(points.vertex(v), &vertex, sizeof(vertex));
    // Vertices and indices grow together from an emptied mesh, so each index equals its own
    // position.
    points.indices()[points.indexCount()] = v;
    points.advance(1, 1);
    return v;
}

} // namespace Ps

#pragma once

#include "particle_system/emitter_inst.h"
#include "particle_system/render_types.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ps {

class Emitter;
class Mesh;
class RandomGenerator;
class System;

// One running copy of a loaded effect, at the start of its own block with its data behind it:
// the random generator, one mesh per mesh factory, the render-call table and an instance of every
// standalone emitter. Nothing is allocated while it updates or builds geometry.
class SystemInst {
public:
    struct EmitterStats {
        uint32_t instancesUpdated = 0;
        uint32_t particlesVisited = 0;
        uint32_t trianglesBuilt = 0;
    };

    // Lays out the data area, seeds the generator and runs the presimulation.
    SystemInst(void* dataStart, const System* system, const glm::vec3& position, const glm::quat& rotation);
    ~SystemInst();

    SystemInst(const SystemInst&) = delete;
    SystemInst& operator=(const SystemInst&) = delete;

    const System* system() const { return system_; }
    uint32_t meshCount() const;
    Mesh* mesh(uint32_t i) const { return meshes_[i]; }
    uint32_t renderCallCapacity() const { return renderCallCapacity_; }
    uint32_t renderCallCount() const { return renderCallCount_; }
    const RenderCall* renderCall(uint32_t i) const { return &renderCalls_[i]; }

    // Advances by dt: in steps of the system's fixed length when it has one, else one step.
    float update(const glm::vec3& position, const glm::quat& rotation, float dt);
    // One step of length dt (of no time for a dt that is not a finite number of at least 0); the
    // fixed-step remainder is left alone. Returns the step's length.
    float updateVariable(const glm::vec3& position, const glm::quat& rotation, float dt);
    // One step of the fixed length; returns the time consumed, or 0 without a fixed step.
    float stepFixed(const glm::vec3& position, const glm::quat& rotation);
    // One step of the given length; returns the system time it consumed (length minus carried).
    float step(const glm::vec3& position, const glm::quat& rotation, float length);
    // Steps of the given length while more than one step of time is left, moving the transform
    // towards the target; the rest is carried to the next call. No step for a length that is
    // not positive and finite, and no more once a step is too short to count against the time.
    void advanceFixed(const glm::vec3& position, const glm::quat& rotation, float dt, float length);

    // Fills the meshes, the render calls and the debug meshes for one frame. Settings are by
    // emitter index (std::out_of_range when too short); null draws every emitter plainly.
    void buildGeometry(const glm::vec3& viewDirection, const glm::vec3& up, const glm::vec3& right,
        const std::vector<EmitterRenderSettings>* settings = nullptr);

    float time() const { return time_; }
    void setTime(float time) { time_ = time; }
    float carried() const { return carried_; }
    const glm::vec3& position() const { return position_; }
    const glm::quat& rotation() const { return rotation_; }
    const glm::vec3& cameraDirection() const { return cameraDirection_; }
    RandomGenerator& random() const { return *random_; }

    uint32_t rootCount() const { return rootCount_; }
    EmitterInst* rootEmitterInst(uint32_t i) const { return rootInstances_[i]; }
    // The first root instance of the description; else the last root instance; null without any.
    EmitterInst* findRootEmitterInst(const Emitter* description) const;

    // Records triangles just built in a mesh, merged with the last call when mesh and style
    // agree and they follow its triangles; with the wireframe flag also their edges in the
    // wireframe debug mesh. Calls beyond the capacity are dropped.
    void addRenderCall(uint32_t meshIndex, uint32_t renderStyle, uint32_t triangles, const DebugDraw& wireframe);
    // Appends a point to the point debug mesh; returns its index (the capacity when it is full).
    uint32_t addDebugPoint(const glm::vec3& position, uint32_t colour);
    // Room for the drawing order of n particles of an emitter without an order array of its
    // own; valid until the next call.
    EmitterInst::OrderEntry* orderScratch(uint32_t n)
    {
        if (orderScratch_.size() < n) {
            orderScratch_.resize(n);
        }
        return orderScratch_.data();
    }

    uint32_t particleCount() const { return particleCount_; }
    uint32_t primitiveCount() const { return primitiveCount_; }
    const std::vector<EmitterStats>& emitterStats() const { return emitterStats_; }
    EmitterStats& emitterStats(uint32_t emitterIndex) { return emitterStats_[emitterIndex]; }
    const Mesh& wireframeMesh() const { return *wireframeMesh_; }
    const Mesh& pointMesh() const { return *pointMesh_; }

private:
    void buildGeometrySorted(const glm::mat3& camera, const std::vector<EmitterRenderSettings>* settings);

    const System* system_;
    Mesh** meshes_ = nullptr;
    std::unique_ptr<uint8_t[]> wireframeBuffer_;
    std::unique_ptr<Mesh> wireframeMesh_;
    std::unique_ptr<uint8_t[]> pointBuffer_;
    std::unique_ptr<Mesh> pointMesh_;
    uint32_t renderCallCapacity_ = 0;
    uint32_t renderCallCount_ = 0;
    RenderCall* renderCalls_ = nullptr;
    uint32_t rootCount_ = 0;
    EmitterInst** rootInstances_ = nullptr;
    glm::vec3 position_;
    glm::quat rotation_;
    float carried_ = 0.0f;
    RandomGenerator* random_ = nullptr;
    float time_ = 0.0f;
    glm::vec3 cameraDirection_{0.0f, 0.0f, 1.0f};
    uint32_t particleCount_ = 0;
    uint32_t primitiveCount_ = 0;
    std::vector<EmitterStats> emitterStats_;
    std::vector<EmitterInst::DepthEntry> depthEntries_;
    std::vector<EmitterInst::OrderEntry> orderScratch_;
};

} // namespace Ps

#pragma once

#include "particle_system/emitter.h"
#include "particle_system/operation.h"
#include "particle_system/particle.h"
#include "particle_system/render_types.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <cstring>
#include <vector>

namespace Ps {

class Mesh;
class RandomGenerator;
class SystemInst;

// A walk along a list threaded through an array of next indices (the last element links to
// itself). Lists mostly run through neighbouring slots: the walk goes on at the slot the last
// step predicts and only checks the link, so it need not wait for each load of the array.
class PredictedListWalk {
public:
    explicit PredictedListWalk(uint32_t head)
        : slot_(head)
    {
    }

    uint32_t slot() const { return slot_; }
    // Moves to the slot the current one links to (read early, as far ahead of the call as the
    // work on the slot allows); false, staying, at the end of the list.
    bool advance(uint32_t following)
    {
        if (following == slot_) {
            return false;
        }
        // The empty asm statements keep the check a branch and hide that the predicted slot is
        // the loaded one (a select, or the loaded value, would wait for the load again).
        const uint32_t predicted = slot_ + step_;
        uint32_t opaque = predicted;
        asm("" : "+r"(opaque));
        if (following != predicted) [[unlikely]] {
            asm volatile("");
            step_ = following - slot_;
            slot_ = following;
        } else {
            slot_ = opaque;
        }
        return true;
    }

private:
    uint32_t slot_;
    // The slot after s is predicted at s + step; it starts one below.
    uint32_t step_ = UINT32_MAX;
};

// One running emitter: a fixed pool of particle slots with the operations' per-emitter and
// per-particle data, laid out in memory its owner hands it (the header, then the body: emitter
// data, particle scratch, slots, next-index array, order array). The alive list (newest first)
// and the free list are threaded through the one next-index array; the last element of a list
// links to itself. It is the evaluation context of every operation.
class EmitterInst {
public:
    struct OrderEntry {
        uint32_t slot;
        float key;
    };
    struct DepthEntry {
        float key;
        EmitterInst* instance;
        uint32_t slot;
    };

    // Places a fresh instance's header at `at` with its body at `body`, then binds its operations.
    static EmitterInst* make(void* at, SystemInst* owner, const Emitter* description, void* body,
        const glm::vec3& position, const glm::quat& rotation);
    // make() with the body right behind the header.
    static EmitterInst* initAt(void* at, SystemInst* owner, const Emitter* description,
        const glm::vec3& position, const glm::quat& rotation);
    // An instance with no particles that does not generate, until initAt lays it out afresh.
    static EmitterInst* makeIdle(void* at, SystemInst* owner, const Emitter* description);

    EmitterInst(const EmitterInst&) = delete;
    EmitterInst& operator=(const EmitterInst&) = delete;

    // Drops every particle (without finalization) and rebinds; the given transform replaces both
    // the current and the previous one.
    void restart(const glm::vec3* position, const glm::quat* rotation);
    // One step from the transform the instance stands at towards the targets (null keeps that
    // part in place; no move gives no velocity): runs the generator, then updates, terminates and
    // frees particles.
    void update(const glm::vec3* moveTo, const glm::quat* rotateTo, float dt);
    // Spawns up to n particles at the emitter's current transform (fewer when the pool runs out);
    // writes each particle's place in the burst to *subFrame before its init chain runs.
    void spawn(uint32_t n, float frameTime, float* subFrame)
    {
        current_ = previous_ = nullptr;
        // Generators ask every step, also while the pool is exhausted.
        if (n != 0 && freeNonEmpty_) {
            spawnParticles(n, frameTime, subFrame);
        }
    }
    // Finalizes the particle once and frees its slot unless an attached instance is still active;
    // previousAlive is the slot before it in the alive list (null for the head). True when freed.
    bool kill(uint32_t slot, const uint32_t* previousAlive);

    // Evaluation context.
    uint8_t* emitterData(const Operation& op) const { return emitterData_ + op.emitterDataOffset(); }
    // The current particle's record: the scratch copy, or the particle's slot while its emitter
    // evaluates particles in place.
    uint8_t* particleData(const Operation& op) const { return record_ + op.particleDataOffset(); }
    // The value behind an input bound in initEmitterData: an output in the per-particle data was
    // bound to the scratch and is read from the current particle's record.
    template <typename T>
    const T& input(const T* bound) const
    {
        return addressesRecord(bound) ? *reinterpret_cast<const T*>(record_ + (reinterpret_cast<uintptr_t>(bound)
                                            - reinterpret_cast<uintptr_t>(scratch_)))
                                      : *bound;
    }
    // The offset in every particle record of a per-particle input (addressesRecord).
    uint32_t recordOffset(const void* bound) const
    {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bound) - reinterpret_cast<uintptr_t>(scratch_));
    }
    // Whether a bound input is a per-particle value (bound to the scratch).
    bool addressesRecord(const void* bound) const
    {
        return reinterpret_cast<uintptr_t>(bound) - reinterpret_cast<uintptr_t>(scratch_) < scratchSize_;
    }
    // Makes the slot the current particle, evaluated in its slot (after the one current before);
    // leaveInPlace returns to the scratch. For constructors that build a whole order array.
    void enterInPlace(uint32_t slot)
    {
        previous_ = current_;
        current_ = particle(slot);
        record_ = slotData(slot);
    }
    void leaveInPlace() { record_ = scratch_; }
    // The record of the particle evaluated before the current one in this pass, or null.
    uint8_t* previousParticleData(const Operation& op) const;
    // The same as the operation's record types: its per-emitter record (Data), the current
    // particle's record (DynData) and the previous particle's record (null when there is none).
    template <typename Record>
    Record& emitterRecord(const Operation& op) const
    {
        return *reinterpret_cast<Record*>(emitterData(op));
    }
    template <typename Record>
    Record& particleRecord(const Operation& op) const
    {
        return *reinterpret_cast<Record*>(particleData(op));
    }
    template <typename Record>
    Record* previousParticleRecord(const Operation& op) const
    {
        return reinterpret_cast<Record*>(previousParticleData(op));
    }
    Particle* currentParticle() const { return current_; }
    Particle* previousParticle() const { return previous_; }
    uint32_t aliveCount() const { return aliveCount_; }
    const glm::vec3& position() const { return position_; }
    const glm::quat& rotation() const { return rotation_; }
    const glm::vec3& velocity() const { return velocity_; }
    const glm::vec3& previousPosition() const { return previousPosition_; }
    const glm::quat& previousRotation() const { return previousRotation_; }
    float time() const { return time_; }
    float previousTime() const { return previousTime_; }
    float traveledDistance() const { return traveledDistance_; }
    void setPosition(const glm::vec3& position) { position_ = position; }
    void setRotation(const glm::quat& rotation) { rotation_ = rotation; }
    void setTime(float time) { time_ = time; }
    bool isGenerating() const { return generating_; }
    // An instance that was never laid out (an attached instance no operation started) stays idle.
    void startGenerating() { generating_ = laidOut_; }
    void stopGenerating() { generating_ = false; }
    // Uniform in [0, 1) from the system instance's generator.
    float random() const;
    RandomGenerator& randomGenerator() const;
    SystemInst* systemInst() const { return owner_; }
    const Emitter* description() const { return description_; }
    uint32_t size() const { return size_; }

    // Slots and lists.
    Particle* particle(uint32_t slot) const
    {
        return reinterpret_cast<Particle*>(slotData(slot) + description_->particleDataSize());
    }
    uint8_t* slotData(uint32_t slot) const { return slots_ + static_cast<uint64_t>(slot) * slotSize_; }
    EmitterInst* child(uint32_t slot, uint32_t i) const { return particle(slot)->child(i); }
    // The particle's step time (Particle::frameTime): kept per particle only where connected
    // emitters keep dead particles; for the others it is the step time of the emitter's last pass
    // over its particles (the rest of the frame of the last spawn, then the step length of the
    // update that follows it).
    float frameTime(uint32_t slot) const
    {
        return description_->connectedCount() != 0 ? particle(slot)->frameTime() : stepTime_;
    }
    bool hasAlive() const { return aliveNonEmpty_; }
    uint32_t aliveHead() const { return aliveHead_; }
    bool hasFree() const { return freeNonEmpty_; }
    uint32_t freeHead() const { return freeHead_; }
    uint32_t nextIndex(uint32_t slot) const { return next_[slot]; }
    // Calls visit(slot) for every slot of the alive list, head first; the visit must not change
    // the list.
    template <typename Visit>
    void forEachAlive(Visit&& visit) const
    {
        if (!aliveNonEmpty_) {
            return;
        }
        for (uint32_t s = aliveHead_;; s = next_[s]) {
            visit(s);
            if (next_[s] == s) {
                return;
            }
        }
    }
    // forEachAlive for a visit that does not wait on the slot (PredictedListWalk).
    template <typename Visit>
    void forEachAlivePredicted(Visit&& visit) const
    {
        if (!aliveNonEmpty_) {
            return;
        }
        PredictedListWalk walk(aliveHead_);
        for (;;) {
            const uint32_t following = next_[walk.slot()];
            visit(walk.slot());
            if (!walk.advance(following)) {
                return;
            }
        }
    }
    const OrderEntry* order() const { return order_; }
    const InheritedStyle& inheritedStyle() const { return inheritedStyle_; }

    // Geometry (camera columns: right, up, view direction).
    void buildOrder(const glm::vec3& viewDirection);
    // The drawing order of the alive particles into `order` (aliveCount entries).
    void buildOrderInto(OrderEntry* order, const glm::vec3& viewDirection) const;
    void collectDepthKeys(const glm::vec3& viewDirection, std::vector<DepthEntry>& entries);
    void prepareGeometry(const glm::mat3& camera);
    void buildGeometry(const glm::mat3& camera, const std::vector<EmitterRenderSettings>* settings,
        const InheritedStyle& inherited);
    void buildParticleGeometry(uint32_t slot, Mesh& mesh, const glm::mat3& camera,
        const std::vector<EmitterRenderSettings>* settings);

private:
    EmitterInst(SystemInst* owner, const Emitter* description, void* body);

    void resetFreeList();
    void spawnParticles(uint32_t n, float frameTime, float* subFrame);
    void updateParticles(float dt);
    template <bool InPlace>
    void updateParticlesWithoutChildren(float dt);
    // Counts the visit of particles that run nothing in their update.
    void visitParticles();
    // Updates the particles a batch at a time, in the order of their slots (Emitter::
    // evaluatesBatches); false, having done nothing, when the operations cannot be batched here
    // (an input read before it is computed).
    bool updateParticlesInBatches(float dt);
    // Frees the `count` particles a batched update terminated (those still linked in the alive
    // list whose alive bit it cleared), leaving the lists as one particle at a time leaves them.
    void freeTerminated(uint32_t count);
    // Makes the slot's record the current one (in place) or copies it into the scratch.
    void enterRecord(uint32_t slot, bool inPlace);
    void leaveRecord(uint32_t slot, bool inPlace);
    void setUpSlot(uint32_t slot, float frameTime);
    // The step time and the idle attached instances of a new particle of an emitter with connected emitters.
    void setUpChildren(Particle* p, float frameTime);
    // Runs the finalizers of a particle not finalized yet and marks it dead.
    void finalizeOnce(Particle* p);
    // Moves the slot from the alive list (after previousAlive, or at its head) to the free list.
    void freeSlot(uint32_t slot, const uint32_t* previousAlive);
    void preparePass(const glm::mat3& camera);
    // Constructs the particle in the mesh; returns the triangles it added.
    uint32_t constructParticle(uint32_t slot, Mesh& mesh, const glm::mat3& camera, bool prepared);
    uint32_t constructorStyle() const;
    InheritedStyle childrenStyle() const;
    void buildChildren(uint32_t slot, bool drawBefore, const glm::mat3& camera,
        const std::vector<EmitterRenderSettings>* settings, const InheritedStyle& style);
    void buildLeaf(const glm::mat3& camera, const EmitterRenderSettings& settings);
    void buildWithChildren(const glm::mat3& camera, const std::vector<EmitterRenderSettings>* settings,
        const EmitterRenderSettings& own);
    void buildChildrenOnly(const glm::mat3& camera, const std::vector<EmitterRenderSettings>* settings,
        const EmitterRenderSettings& own);
    void addPoint(uint32_t slot, const DebugDraw& points);
    void addTriangles(uint32_t triangles, const DebugDraw& wireframe);

    uint32_t size_;
    SystemInst* owner_;
    const Emitter* description_;
    uint32_t slotSize_;
    uint8_t* emitterData_;
    uint8_t* scratch_;
    uint32_t scratchSize_;
    uint8_t* record_;
    uint8_t* slots_;
    uint32_t* next_;
    OrderEntry* order_;
    // Kept by emitters that update in batches (else null): a bit per slot set while it is alive,
    // and per slot its previous slot in the alive list (itself at the head); and the last slot.
    uint64_t* alive_ = nullptr;
    uint32_t* previousLinks_ = nullptr;
    uint32_t aliveTail_ = 0;
    Particle* current_ = nullptr;
    Particle* previous_ = nullptr;
    bool aliveNonEmpty_ = false;
    uint32_t aliveHead_ = 0;
    bool freeNonEmpty_ = false;
    uint32_t freeHead_ = 0;
    uint32_t aliveCount_ = 0;
    glm::vec3 previousPosition_{0.0f};
    glm::quat previousRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    float previousTime_ = 0.0f;
    glm::vec3 position_{0.0f};
    glm::quat rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    float time_ = 0.0f;
    glm::vec3 velocity_{0.0f};
    float traveledDistance_ = 0.0f;
    // The step time of the last spawn or update of the particles.
    float stepTime_ = 0.0f;
    bool generating_ = false;
    bool laidOut_ = false;
    InheritedStyle inheritedStyle_;
};

} // namespace Ps

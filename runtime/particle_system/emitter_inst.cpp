#include "particle_system/emitter_inst.h"

#include "particle_system/constructor.h"
#include "particle_system/mesh.h"
#include "particle_system/random_generator.h"
#include "particle_system/system_inst.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ps {

EmitterInst::EmitterInst(SystemInst* owner, const Emitter* description, void* body)
    : size_(description->instanceSize())
    , owner_(owner)
    , description_(description)
    , slotSize_(description->particleSlotSize())
{
    const uint64_t maxParticles = description->maxParticles();
    emitterData_ = static_cast<uint8_t*>(body);
    scratch_ = emitterData_ + description->emitterDataSize();
    scratchSize_ = description->particleDataSize();
    record_ = scratch_;
    slots_ = scratch_ + description->particleDataSize();
    next_ = reinterpret_cast<uint32_t*>(slots_ + maxParticles * slotSize_);
    order_ = reinterpret_cast<OrderEntry*>(next_ + maxParticles);
}

EmitterInst* EmitterInst::make(void* at, SystemInst* owner, const Emitter* description, void* body,
    const glm::vec3& position, const glm::quat& rotation)
{
    auto* inst = new (at) EmitterInst(owner, description, body);
    inst->previousPosition_ = inst->position_ = position;
    inst->previousRotation_ = inst->rotation_ = rotation;
    inst->generating_ = true;
    inst->laidOut_ = true;
    inst->resetFreeList();
    description->initEmitterData(*inst);
    return inst;
}

EmitterInst* EmitterInst::initAt(void* at, SystemInst* owner, const Emitter* description,
    const glm::vec3& position, const glm::quat& rotation)
{
    return make(at, owner, description, static_cast<uint8_t*>(at) + sizeof(EmitterInst), position, rotation);
}

EmitterInst* EmitterInst::makeIdle(void* at, SystemInst* owner, const Emitter* description)
{
    return new (at) EmitterInst(owner, description, static_cast<uint8_t*>(at) + sizeof(EmitterInst));
}

void EmitterInst::resetFreeList()
{
    const uint32_t maxParticles = description_->maxParticles();
    for (uint32_t i = 0; i + 1 < maxParticles; ++i) {
        next_[i] = i + 1;
    }
    freeNonEmpty_ = maxParticles != 0;
    if (freeNonEmpty_) {
        next_[maxParticles - 1] = maxParticles - 1;
    }
    freeHead_ = 0;
    aliveNonEmpty_ = false;
    aliveHead_ = 0;
    aliveCount_ = 0;
    current_ = nullptr;
    previous_ = nullptr;
}

void EmitterInst::restart(const glm::vec3* position, const glm::quat* rotation)
{
    if (position != nullptr) {
        previousPosition_ = position_ = *position;
    }
    if (rotation != nullptr) {
        previousRotation_ = rotation_ = *rotation;
    }
    previousTime_ = time_ = traveledDistance_ = 0.0f;
    resetFreeList();
    description_->initEmitterData(*this);
}

uint8_t* EmitterInst::previousParticleData(const Operation& op) const
{
    if (previous_ == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<uint8_t*>(previous_) - description_->particleDataSize() + op.particleDataOffset();
}

float EmitterInst::random() const
{
    return owner_->random().drawFloat();
}

RandomGenerator& EmitterInst::randomGenerator() const
{
    return owner_->random();
}

void EmitterInst::update(const glm::vec3* moveTo, const glm::quat* rotateTo, float dt)
{
    owner_->emitterStats(description_->index()).instancesUpdated += 1;
    // Every step starts where the instance stands, also without a target (the attached instances
    // of a dead particle): a stale previous transform would make the generator repeat the last
    // move, firing by distance while standing still.
    previousTime_ = time_;
    previousPosition_ = position_;
    previousRotation_ = rotation_;
    velocity_ = glm::vec3(0.0f);
    if (moveTo != nullptr
        && !(moveTo->x == previousPosition_.x && moveTo->y == previousPosition_.y && moveTo->z == previousPosition_.z)) {
        const glm::vec3 move = *moveTo - previousPosition_;
        // A move without time (a paused host moving the effect) gives no velocity.
        if (dt > 0.0f) {
            const glm::vec3 v = move / dt;
            if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) {
                velocity_ = v;
            }
        }
        traveledDistance_ += glm::length(move);
    }

    if (generating_ && description_->generator() != nullptr) {
        description_->runGenerator(*this, moveTo != nullptr ? *moveTo : position_,
            rotateTo != nullptr ? *rotateTo : rotation_, dt);
    } else {
        if (moveTo != nullptr) {
            position_ = *moveTo;
        }
        if (rotateTo != nullptr) {
            rotation_ = *rotateTo;
        }
        time_ += dt;
    }

    if (aliveNonEmpty_) {
        updateParticles(dt);
    }
}

void EmitterInst::enterRecord(uint32_t slot, bool inPlace)
{
    if (inPlace) {
        record_ = slotData(slot);
    } else {
        std::memcpy(scratch_, slotData(slot), scratchSize_);
    }
}

void EmitterInst::leaveRecord(uint32_t slot, bool inPlace)
{
    if (inPlace) {
        record_ = scratch_;
    } else {
        std::memcpy(slotData(slot), scratch_, scratchSize_);
    }
}

void EmitterInst::updateParticles(float dt)
{
    const uint32_t childCount = description_->connectedCount();
    if (childCount == 0) {
        // Without attached instances every terminated particle is freed at once.
        if (!description_->hasParticleUpdate()) {
            uint32_t visited = 0;
            forEachAlive([&](uint32_t s) {
                ++visited;
                previous_ = visited == 1 ? nullptr : current_;
                current_ = particle(s);
                current_->frameTime = dt;
            });
            owner_->emitterStats(description_->index()).particlesVisited += visited;
        } else if (description_->worksInPlace()) {
            updateParticlesWithoutChildren<true>(dt);
        } else {
            updateParticlesWithoutChildren<false>(dt);
        }
        return;
    }

    SystemInst::EmitterStats& stats = owner_->emitterStats(description_->index());
    current_ = previous_ = nullptr;
    bool hasPrevious = false;
    uint32_t previousAlive = 0;
    // Not forEachAlive: particles are freed on the way, so the next slot is read first.
    uint32_t s = aliveHead_;
    for (;;) {
        stats.particlesVisited += 1;
        const uint32_t next = next_[s];
        previous_ = current_;
        current_ = particle(s);
        bool freed = false;
        if (current_->dead != 0) {
            for (uint32_t c = 0; c < childCount; ++c) {
                current_->children[c]->update(nullptr, nullptr, dt);
            }
            freed = kill(s, hasPrevious ? &previousAlive : nullptr);
        } else {
            // A terminated particle that stays for its attached instances keeps its record as it
            // was before the step: it is evaluated in the scratch.
            std::memcpy(scratch_, slotData(s), scratchSize_);
            current_->frameTime = dt;
            description_->runUpdate(*this, dt);
            if (description_->runTermination(*this, dt)) {
                freed = kill(s, hasPrevious ? &previousAlive : nullptr);
            } else {
                std::memcpy(slotData(s), scratch_, scratchSize_);
            }
        }
        if (!freed) {
            previousAlive = s;
            hasPrevious = true;
        }
        if (next == s) {
            break;
        }
        s = next;
    }
}

template <bool InPlace>
void EmitterInst::updateParticlesWithoutChildren(float dt)
{
    // Emitter::runUpdate and runTermination with the chains held in locals across the calls.
    const Emitter& description = *description_;
    const Emitter::Chain update = description.chain(EnumChain::Update);
    const Emitter::Chain term = description.chain(EnumChain::Term);
    const uint32_t terminatorCount = description.terminatorCount();
    Terminator* const* terminators = description.terminators();
    const auto terminated = [&] {
        for (uint32_t i = 0; i < term.count; ++i) {
            term.operations[i]->evaluate(*this, dt);
        }
        for (uint32_t i = 0; i < terminatorCount; ++i) {
            if (terminators[i]->isTerminated(*this, dt)) {
                return true;
            }
        }
        return false;
    };
    uint8_t* const slots = slots_;
    const uint64_t slotSize = slotSize_;
    const uint32_t dataSize = scratchSize_;
    current_ = previous_ = nullptr;
    uint32_t visited = 0;
    bool hasPrevious = false;
    uint32_t previousAlive = 0;
    uint32_t s = aliveHead_;
    for (;;) {
        ++visited;
        const uint32_t next = next_[s];
        uint8_t* const record = slots + s * slotSize;
        previous_ = current_;
        current_ = reinterpret_cast<Particle*>(record + dataSize);
        if (InPlace) {
            record_ = record;
        } else {
            std::memcpy(scratch_, record, dataSize);
        }
        current_->frameTime = dt;
        for (uint32_t i = 0; i < update.count; ++i) {
            update.operations[i]->evaluate(*this, dt);
        }
        if (terminated()) {
            kill(s, hasPrevious ? &previousAlive : nullptr);
            if (InPlace) {
                record_ = scratch_;
            }
        } else {
            leaveRecord(s, InPlace);
            previousAlive = s;
            hasPrevious = true;
        }
        if (next == s) {
            break;
        }
        s = next;
    }
    owner_->emitterStats(description.index()).particlesVisited += visited;
}

void EmitterInst::setUpSlot(uint32_t slot, float frameTime)
{
    Particle* p = particle(slot);
    p->dead = 0;
    p->frameTime = frameTime;
    p->position = position_;
    const uint32_t childCount = description_->connectedCount();
    p->children = reinterpret_cast<EmitterInst**>(reinterpret_cast<uint8_t*>(p) + sizeof(Particle));
    uint8_t* at = reinterpret_cast<uint8_t*>(p->children + childCount);
    for (uint32_t c = 0; c < childCount; ++c) {
        const Emitter* child = description_->connected(c).emitter;
        p->children[c] = makeIdle(at, owner_, child);
        at += child->instanceSize();
    }
}

void EmitterInst::spawnParticles(uint32_t n, float frameTime, float* subFrame)
{
    const uint32_t dataSize = scratchSize_;
    for (uint32_t i = 0; i < n && freeNonEmpty_; ++i) {
        const uint32_t s = freeHead_;
        if (next_[s] != s) {
            freeHead_ = next_[s];
        } else {
            freeNonEmpty_ = false;
        }
        next_[s] = aliveNonEmpty_ ? aliveHead_ : s;
        aliveHead_ = s;
        aliveNonEmpty_ = true;
        if (subFrame != nullptr) {
            *subFrame = n == 1 ? 1.0f : static_cast<float>(i) / static_cast<float>(n - 1);
        }
        setUpSlot(s, frameTime);
        previous_ = current_;
        current_ = particle(s);
        aliveCount_ += 1;
        std::memset(scratch_, 0, dataSize);
        description_->runInit(*this, i == 0);
        std::memcpy(slotData(s), scratch_, dataSize);
    }
}

bool EmitterInst::kill(uint32_t slot, const uint32_t* previousAlive)
{
    Particle* p = particle(slot);
    if (p->dead == 0) {
        current_ = p;
        description_->runFinalize(*this);
        p->dead = 1;
    }
    for (uint32_t c = 0; c < description_->connectedCount(); ++c) {
        const EmitterInst* child = p->children[c];
        if (child->generating_ || child->aliveCount_ != 0) {
            return false;
        }
    }
    const uint32_t n = next_[slot];
    next_[slot] = freeNonEmpty_ ? freeHead_ : slot;
    freeHead_ = slot;
    freeNonEmpty_ = true;
    if (previousAlive != nullptr) {
        next_[*previousAlive] = n == slot ? *previousAlive : n;
    } else if (n == slot) {
        aliveNonEmpty_ = false;
    } else {
        aliveHead_ = n;
    }
    aliveCount_ -= 1;
    return true;
}

void EmitterInst::buildOrder(const glm::vec3& viewDirection)
{
    const EnumSorting sorting = description_->sorting();
    uint32_t count = 0;
    forEachAlive([&](uint32_t s) {
        const float key = sorting == EnumSorting::ByDepth ? glm::dot(particle(s)->position, viewDirection) : 0.0f;
        order_[count++] = {s, key};
    });
    if (sorting == EnumSorting::OldestFirst) {
        std::reverse(order_, order_ + count);
    } else if (sorting == EnumSorting::ByDepth) {
        std::sort(order_, order_ + count, [](const OrderEntry& a, const OrderEntry& b) { return a.key > b.key; });
    }
}

void EmitterInst::collectDepthKeys(const glm::vec3& viewDirection, std::vector<DepthEntry>& entries)
{
    const bool constructs = description_->constructor() != nullptr;
    const uint32_t childCount = description_->connectedCount();
    forEachAlive([&](uint32_t s) {
        const Particle* p = particle(s);
        if (constructs && p->dead == 0) {
            entries.push_back({glm::dot(p->position, viewDirection), this, s});
        }
        for (uint32_t c = 0; c < childCount; ++c) {
            p->children[c]->collectDepthKeys(viewDirection, entries);
        }
    });
}

void EmitterInst::preparePass(const glm::mat3& camera)
{
    const bool inPlace = description_->worksInPlace();
    current_ = previous_ = nullptr;
    forEachAlive([&](uint32_t s) {
        previous_ = current_;
        current_ = particle(s);
        enterRecord(s, inPlace);
        description_->runPrepare(*this, camera);
        leaveRecord(s, inPlace);
    });
}

void EmitterInst::prepareGeometry(const glm::mat3& camera)
{
    if (!aliveNonEmpty_) {
        return;
    }
    const Constructor* constructor = description_->constructor();
    if (constructor != nullptr && constructor->needsPreparePass()) {
        preparePass(camera);
    }
    const uint32_t childCount = description_->connectedCount();
    if (childCount == 0) {
        return;
    }
    forEachAlive([&](uint32_t s) {
        for (uint32_t c = 0; c < childCount; ++c) {
            child(s, c)->prepareGeometry(camera);
        }
    });
}

uint32_t EmitterInst::constructParticle(uint32_t slot, Mesh& mesh, const glm::mat3& camera, bool prepared)
{
    const bool inPlace = description_->worksInPlace();
    previous_ = current_;
    current_ = particle(slot);
    const uint32_t before = mesh.indexCount();
    enterRecord(slot, inPlace);
    description_->runConstructWith(*this, mesh, camera, description_->constructorTextureTransform(), prepared);
    leaveRecord(slot, inPlace);
    return (mesh.indexCount() - before) / 3;
}

uint32_t EmitterInst::constructorStyle() const
{
    const Constructor* constructor = description_->constructor();
    return inheritedStyle_.set ? constructor->renderStyleForMaterial(inheritedStyle_.materialIndex)
                               : constructor->renderStyle();
}

InheritedStyle EmitterInst::childrenStyle() const
{
    if (inheritedStyle_.set) {
        return inheritedStyle_;
    }
    if (description_->propagateBlending()) {
        return {true, description_->resolvedMaterialIndex()};
    }
    return {};
}

void EmitterInst::addPoint(uint32_t slot, const DebugDraw& points)
{
    if (points.enabled) {
        owner_->addDebugPoint(particle(slot)->position, points.colour);
    }
}

void EmitterInst::addTriangles(uint32_t triangles, const DebugDraw& wireframe)
{
    if (triangles == 0) {
        return;
    }
    owner_->emitterStats(description_->index()).trianglesBuilt += triangles;
    owner_->addRenderCall(description_->constructor()->meshIndex(), constructorStyle(), triangles, wireframe);
}

void EmitterInst::buildChildren(uint32_t slot, bool drawBefore, const glm::mat3& camera,
    const std::vector<EmitterRenderSettings>* settings, const InheritedStyle& style)
{
    const uint32_t childCount = description_->connectedCount();
    for (uint32_t c = 0; c < childCount; ++c) {
        if (description_->connected(c).drawBefore == drawBefore) {
            child(slot, c)->buildGeometry(camera, settings, style);
        }
    }
}

void EmitterInst::buildLeaf(const glm::mat3& camera, const EmitterRenderSettings& own)
{
    if (!own.enabled) {
        return;
    }
    Constructor* constructor = description_->constructor();
    if (constructor == nullptr) {
        if (own.points.enabled) {
            buildOrder(camera[2]);
            for (uint32_t i = 0; i < aliveCount_; ++i) {
                addPoint(order_[i].slot, own.points);
            }
        }
        return;
    }
    Mesh& mesh = *owner_->mesh(constructor->meshIndex());
    const bool prepared = constructor->needsPreparePass();
    if (prepared) {
        preparePass(camera);
    }
    const uint32_t noted = mesh.indexCount();
    buildOrder(camera[2]);
    current_ = previous_ = nullptr;
    const TextureTransform& transform = description_->constructorTextureTransform();
    const bool inPlace = description_->worksInPlace();
    if (inPlace && (prepared || description_->chain(EnumChain::Construct).count == 0)) {
        // Nothing is evaluated between the particles (the construct chain ran in the preparation
        // pass or is empty): the constructor builds them all at once.
        constructor->buildMeshes(*this, mesh, camera, transform);
        for (uint32_t i = 0; i < aliveCount_; ++i) {
            addPoint(order_[i].slot, own.points);
        }
        addTriangles((mesh.indexCount() - noted) / 3, own.wireframe);
        return;
    }
    for (uint32_t i = 0; i < aliveCount_; ++i) {
        const uint32_t s = order_[i].slot;
        previous_ = current_;
        current_ = particle(s);
        enterRecord(s, inPlace);
        description_->runConstructWith(*this, mesh, camera, transform, prepared);
        leaveRecord(s, inPlace);
        addPoint(s, own.points);
    }
    addTriangles((mesh.indexCount() - noted) / 3, own.wireframe);
}

void EmitterInst::buildWithChildren(const glm::mat3& camera, const std::vector<EmitterRenderSettings>* settings,
    const EmitterRenderSettings& own)
{
    Constructor* constructor = description_->constructor();
    Mesh& mesh = *owner_->mesh(constructor->meshIndex());
    const bool prepared = constructor->needsPreparePass();
    if (prepared) {
        preparePass(camera);
    }
    const InheritedStyle style = childrenStyle();
    buildOrder(camera[2]);
    current_ = previous_ = nullptr;
    const uint32_t count = aliveCount_;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t s = order_[i].slot;
        buildChildren(s, true, camera, settings, style);
        const bool dead = particle(s)->dead != 0;
        if (own.enabled && !dead) {
            addTriangles(constructParticle(s, mesh, camera, prepared), own.wireframe);
        }
        if (!own.enabled || !dead) {
            addPoint(s, own.points);
        }
        buildChildren(s, false, camera, settings, style);
    }
}

void EmitterInst::buildChildrenOnly(const glm::mat3& camera, const std::vector<EmitterRenderSettings>* settings,
    const EmitterRenderSettings& own)
{
    const InheritedStyle style = childrenStyle();
    buildOrder(camera[2]);
    const uint32_t count = aliveCount_;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t s = order_[i].slot;
        buildChildren(s, true, camera, settings, style);
        addPoint(s, own.points);
        buildChildren(s, false, camera, settings, style);
    }
}

void EmitterInst::buildGeometry(const glm::mat3& camera, const std::vector<EmitterRenderSettings>* settings,
    const InheritedStyle& inherited)
{
    inheritedStyle_ = inherited;
    if (!aliveNonEmpty_) {
        return;
    }
    const EmitterRenderSettings own = settings != nullptr ? settings->at(description_->index()) : EmitterRenderSettings{};
    if (description_->connectedCount() == 0) {
        buildLeaf(camera, own);
    } else if (description_->constructor() != nullptr) {
        buildWithChildren(camera, settings, own);
    } else {
        buildChildrenOnly(camera, settings, own);
    }
}

void EmitterInst::buildParticleGeometry(uint32_t slot, Mesh& mesh, const glm::mat3& camera,
    const std::vector<EmitterRenderSettings>* settings)
{
    const EmitterRenderSettings own = settings != nullptr ? settings->at(description_->index()) : EmitterRenderSettings{};
    if (!own.enabled) {
        return;
    }
    current_ = previous_ = nullptr;
    const bool prepared = description_->constructor()->needsPreparePass();
    addTriangles(constructParticle(slot, mesh, camera, prepared), own.wireframe);
    addPoint(slot, own.points);
}

} // namespace Ps

#include "particle_system/emitter_inst.h"

#include "particle_system/constructor.h"
#include "particle_system/mesh.h"
#include "particle_system/particle_batch.h"
#include "particle_system/random_generator.h"
#include "particle_system/system_inst.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

namespace Ps {

namespace {

// Records of up to 64 bytes are copied and cleared inline, in pieces that may overlap; longer and
// shorter ones through the library.
template <uint32_t Piece>
void copyPiece(uint8_t* to, const uint8_t* from)
{
    uint8_t piece[Piece];
    std::memcpy(piece, from, Piece);
    std::memcpy(to, piece, Piece);
}

void copyRecord(uint8_t* to, const uint8_t* from, uint32_t size)
{
    if (size < 8 || size > 64) {
        std::memcpy(to, from, size);
    } else if (size <= 16) {
        copyPiece<8>(to, from);
        copyPiece<8>(to + size - 8, from + size - 8);
    } else if (size <= 32) {
        copyPiece<16>(to, from);
        copyPiece<16>(to + size - 16, from + size - 16);
    } else {
        copyPiece<32>(to, from);
        copyPiece<32>(to + size - 32, from + size - 32);
    }
}

void clearRecord(uint8_t* to, uint32_t size)
{
    static constexpr uint8_t zeros[64] = {};
    if (size < 8 || size > 64) {
        std::memset(to, 0, size);
    } else {
        copyRecord(to, zeros, size);
    }
}

} // namespace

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
    order_ = description->hasOrder() ? reinterpret_cast<OrderEntry*>(next_ + maxParticles) : nullptr;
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

    // The generator moves the system time to each shot for the particles it starts; the update
    // of the particles reads the time the step starts at, whatever the generator shot.
    const float systemTime = owner_->time();
    if (generating_ && description_->generator() != nullptr) {
        description_->runGenerator(*this, moveTo != nullptr ? *moveTo : position_,
            rotateTo != nullptr ? *rotateTo : rotation_, dt);
        owner_->setTime(systemTime);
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
        stepTime_ = dt;
        updateParticles(dt);
    }
}

void EmitterInst::enterRecord(uint32_t slot, bool inPlace)
{
    if (inPlace) {
        record_ = slotData(slot);
    } else {
        copyRecord(scratch_, slotData(slot), scratchSize_);
    }
}

void EmitterInst::leaveRecord(uint32_t slot, bool inPlace)
{
    if (inPlace) {
        record_ = scratch_;
    } else {
        copyRecord(slotData(slot), scratch_, scratchSize_);
    }
}

namespace {
// Fewer particles are updated one at a time (planning a batched update costs a little).
constexpr uint32_t minBatchedParticles = 16;
} // namespace

inline void EmitterInst::finalizeOnce(Particle* p)
{
    if (p->dead == 0) {
        current_ = p;
        description_->runFinalize(*this);
        p->dead = 1;
    }
}

inline void EmitterInst::freeSlot(uint32_t slot, const uint32_t* previousAlive)
{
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
}

void EmitterInst::updateParticles(float dt)
{
    const uint32_t childCount = description_->connectedCount();
    if (childCount == 0) {
        // Without attached instances every terminated particle is freed at once.
        if (!description_->hasParticleUpdate()) {
            visitParticles();
        } else if (description_->evaluatesBatches() && aliveCount_ >= minBatchedParticles
            && updateParticlesInBatches(dt)) {
            return;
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
                current_->child(c)->update(nullptr, nullptr, dt);
            }
            freed = kill(s, hasPrevious ? &previousAlive : nullptr);
        } else {
            // A terminated particle that stays for its attached instances keeps its record as it
            // was before the step: it is evaluated in the scratch.
            std::memcpy(scratch_, slotData(s), scratchSize_);
            current_->setFrameTime(dt);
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

void EmitterInst::visitParticles()
{
    const uint32_t count = aliveCount_;
    // No particle was evaluated (every pass that evaluates one sets them first).
    current_ = previous_ = nullptr;
    owner_->emitterStats(description_->index()).particlesVisited += count;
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

namespace {

// Pools of more bytes fetch their slots ahead of a batched update.
constexpr uint64_t fetchAheadPoolBytes = 1u << 20;
// Particles of one batch, and the bytes of their rows together.
constexpr uint32_t batchCapacity = 256;
constexpr uint32_t batchRowBytes = 16384;
// Shorter runs of neighbouring slots are batched with the slots around them.
constexpr uint32_t minDenseRun = 64;

// The operations a batched update runs, in the order each particle meets them: the update
// chain, the termination chain, the terminators.
class BatchSequence {
public:
    explicit BatchSequence(const Emitter& emitter)
        : update_(emitter.chain(EnumChain::Update))
        , term_(emitter.chain(EnumChain::Term))
        , terminators_(emitter.terminators())
        , length_(update_.count + term_.count + emitter.terminatorCount())
    {
    }

    uint32_t length() const { return length_; }
    const Operation& operator[](uint32_t p) const
    {
        if (p < update_.count) {
            return *update_.operations[p];
        }
        p -= update_.count;
        return p < term_.count ? *term_.operations[p] : *terminators_[p - term_.count];
    }
    // Runs the sequence over the batch.
    void run(EmitterInst& inst, float dt, const ParticleBatch& batch, uint8_t* terminated) const
    {
        for (uint32_t i = 0; i < update_.count; ++i) {
            update_.operations[i]->evaluateBatch(inst, dt, batch);
        }
        for (uint32_t i = 0; i < term_.count; ++i) {
            term_.operations[i]->evaluateBatch(inst, dt, batch);
        }
        for (uint32_t i = 0; i < length_ - update_.count - term_.count; ++i) {
            terminators_[i]->terminateBatch(inst, dt, batch, terminated);
        }
    }
    // Runs operation p over the batch.
    void runOne(uint32_t p, EmitterInst& inst, float dt, const ParticleBatch& batch, uint8_t* terminated) const
    {
        if (p < update_.count) {
            update_.operations[p]->evaluateBatch(inst, dt, batch);
        } else if (p - update_.count < term_.count) {
            term_.operations[p - update_.count]->evaluateBatch(inst, dt, batch);
        } else {
            terminators_[p - update_.count - term_.count]->terminateBatch(inst, dt, batch, terminated);
        }
    }

private:
    Emitter::Chain update_;
    Emitter::Chain term_;
    Terminator* const* terminators_;
    uint32_t length_;
};

// Finds an input that reads an output an operation of the sequence keeps in the emitter record
// before that operation has run for the same particle: one particle at a time it would see the
// previous particle's value, which a row does not hold.
class BatchPlanner final : public ParticleBatch::Planner {
public:
    BatchPlanner(const BatchSequence& sequence, uintptr_t emitterData, uint32_t emitterDataSize)
        : sequence_(sequence)
        , emitterData_(emitterData)
        , emitterDataSize_(emitterDataSize)
    {
    }

    void setPosition(uint32_t position) { position_ = position; }
    bool readsAhead() const { return readsAhead_; }

    void noteInput(uintptr_t bound) override
    {
        if (bound - emitterData_ >= emitterDataSize_) {
            return;
        }
        const auto offset = static_cast<uint32_t>(bound - emitterData_);
        for (uint32_t p = 0; p < sequence_.length(); ++p) {
            const Operation& op = sequence_[p];
            if (offset - op.emitterDataOffset() < op.emitterDataSize()) {
                readsAhead_ = readsAhead_ || p >= position_;
                return;
            }
        }
    }

private:
    const BatchSequence& sequence_;
    uintptr_t emitterData_;
    uint32_t emitterDataSize_;
    uint32_t position_ = 0;
    bool readsAhead_ = false;
};

} // namespace

uint32_t EmitterInst::denseRun(uint32_t first, uint32_t limit, uint32_t& step) const
{
    const uint32_t following = next_[first];
    if (following == first + 1) {
        step = 1;
        return denseRunOf<1>(first, std::min(limit, description_->maxParticles() - first));
    }
    if (following == first - 1) {
        step = UINT32_MAX;
        return denseRunOf<-1>(first, std::min(limit, first + 1));
    }
    step = 1;
    return 1;
}

namespace {

using Lanes = uint32_t __attribute__((vector_size(16)));

// The first lane of v that is not zero, lowest first or highest first.
template <bool Lowest>
uint32_t firstLane(const Lanes& v)
{
    uint64_t halves[2];
    std::memcpy(halves, &v, sizeof(halves));
    if constexpr (Lowest) {
        return halves[0] != 0 ? (std::countr_zero(halves[0]) >= 32 ? 1u : 0u)
                              : (std::countr_zero(halves[1]) >= 32 ? 3u : 2u);
    } else {
        return halves[1] != 0 ? (std::countl_zero(halves[1]) >= 32 ? 2u : 3u)
                              : (std::countl_zero(halves[0]) >= 32 ? 0u : 1u);
    }
}

bool anyLane(const Lanes& v)
{
    uint64_t halves[2];
    std::memcpy(halves, &v, sizeof(halves));
    return (halves[0] | halves[1]) != 0;
}

} // namespace

template <int Step>
uint32_t EmitterInst::denseRunOf(uint32_t first, uint32_t limit) const
{
    // Whole groups of links are compared at once, four to a vector, in memory order; in the group
    // with a break the first one in list order is located a vector, then a lane, at a time. The
    // rest one link at a time.
    constexpr uint32_t group = 16;
    constexpr uint32_t quads = group / 4;
    const auto step = static_cast<uint32_t>(Step);
    uint32_t n = 1;
    while (n + group <= limit) {
        // The group's links are those of the slots at positions n - 1 to n + group - 2; the link
        // of slot x in a run is x + step.
        const uint32_t low = Step > 0 ? first + (n - 1) : first - (n - 1) - (group - 1);
        const uint32_t* const links = next_ + low;
        Lanes expected = Lanes{0, 1, 2, 3} + (low + step);
        Lanes differs[quads];
        for (uint32_t q = 0; q < quads; ++q) {
            Lanes four;
            std::memcpy(&four, links + 4 * q, sizeof(four));
            differs[q] = four ^ expected;
            expected += 4;
        }
        if (anyLane((differs[0] | differs[1]) | (differs[2] | differs[3]))) {
            for (uint32_t qi = 0; qi < quads; ++qi) {
                const uint32_t q = Step > 0 ? qi : quads - 1 - qi;
                if (anyLane(differs[q])) {
                    // The slot at memory index m of the group is at list offset m (Step 1) or
                    // group - 1 - m (Step -1) from position n - 1.
                    const uint32_t m = 4 * q + firstLane<(Step > 0)>(differs[q]);
                    return n + (Step > 0 ? m : group - 1 - m);
                }
            }
        }
        n += group;
    }
    while (n < limit && next_[first + (n - 1) * step] == first + n * step) {
        ++n;
    }
    return n;
}

bool EmitterInst::updateParticlesInBatches(float dt)
{
    const Emitter& description = *description_;
    const BatchSequence sequence(description);

    // The rows copy the part of the emitter record that holds the sequence's records.
    uint32_t lo = UINT32_MAX;
    uint32_t hi = 0;
    for (uint32_t p = 0; p < sequence.length(); ++p) {
        const Operation& op = sequence[p];
        if (op.emitterDataSize() != 0) {
            lo = std::min(lo, op.emitterDataOffset());
            hi = std::max(hi, op.emitterDataOffset() + op.emitterDataSize());
        }
    }
    const uint32_t span = hi > lo ? hi - lo : 0;
    const uint32_t stride = (span + 15u) & ~15u;
    const uint32_t capacity = stride == 0 ? batchCapacity : std::min(batchCapacity, batchRowBytes / stride);
    if (capacity < 8) {
        return false;
    }

    alignas(16) uint8_t rowData[batchRowBytes];
    uintptr_t records[batchCapacity];
    uintptr_t rows[batchCapacity];
    static constexpr uintptr_t zeros[batchCapacity] = {};
    uint8_t terminated[batchCapacity];

    ParticleBatch batch;
    batch.records = records;
    batch.rows = rows;
    batch.zeros = zeros;
    batch.particleOffset = scratchSize_;
    batch.scratchBegin = reinterpret_cast<uintptr_t>(scratch_);
    batch.scratchSize = scratchSize_;
    batch.emitterDataBegin = reinterpret_cast<uintptr_t>(emitterData_);
    batch.rowBegin = batch.emitterDataBegin + (span != 0 ? lo : 0);
    batch.rowSize = span;

    // Plan by running the sequence over no particle.
    {
        BatchPlanner planner(sequence, batch.emitterDataBegin, description.emitterDataSize());
        batch.planner = &planner;
        for (uint32_t p = 0; p < sequence.length(); ++p) {
            planner.setPosition(p);
            sequence.runOne(p, *this, dt, batch, terminated);
        }
        batch.planner = nullptr;
        if (planner.readsAhead()) {
            return false;
        }
    }
    // Each row starts as a copy of the emitter record's part: the rows a batch can use, the
    // copied ones doubling each time.
    const uint32_t usedRows = std::max(1u, std::min(capacity, aliveCount_));
    // No batch holds more particles than there are rows.
    const uint32_t limit = usedRows;
    std::memcpy(rowData, emitterData_ + (span != 0 ? lo : 0), span);
    for (uint32_t copied = 1; copied < usedRows;) {
        const uint32_t more = std::min(copied, usedRows - copied);
        std::memcpy(rowData + copied * stride, rowData, more * stride);
        copied += more;
    }
    for (uint32_t j = 0; j < usedRows; ++j) {
        rows[j] = reinterpret_cast<uintptr_t>(rowData + j * stride) - (span != 0 ? lo : 0);
    }
    batch.rowsBase = rows[0];
    batch.rowStride = stride;

    uint8_t* const slots0 = slots_;
    const auto base = reinterpret_cast<uintptr_t>(slots0);
    const uint64_t slotSize = slotSize_;
    const uint64_t lastByte = slotSize - 1;
    const uint32_t maxParticles = description.maxParticles();
    // Pools that stay in the nearer caches gain nothing from it.
    const bool fetchAhead = uint64_t{maxParticles} * slotSize > fetchAheadPoolBytes;
    current_ = previous_ = nullptr;
    uint32_t visited = 0;
    bool hasPrevious = false;
    uint32_t previousAlive = 0;
    uint32_t lastRow = 0;
    bool more = true;
    uint32_t s = aliveHead_;
    while (more) {
        // A long run of neighbouring slots in list order makes a dense batch; other slots are
        // gathered run by run (the links of a run are checked together, with no wait for each
        // load). Every slot of a batch is read ahead of its kills (a kill relinks only slots
        // already read).
        uint32_t n = 0;
        std::memset(terminated, 0, limit);
        const uint32_t first = s;
        uint32_t step = 1;
        uint32_t run = denseRun(s, limit, step);
        const uint32_t firstStep = step;
        if (run >= minDenseRun) {
            n = run;
            const uint32_t last = first + (n - 1) * step;
            const uint32_t following = next_[last];
            const auto signedStep = static_cast<int64_t>(static_cast<int32_t>(step));
            batch.records = nullptr;
            batch.recordsBase = reinterpret_cast<uintptr_t>(slots0 + first * slotSize);
            batch.recordStride = static_cast<uintptr_t>(signedStep * static_cast<int64_t>(slotSize));
            more = following != last;
            s = following;
        } else {
            // Up to a run long enough for a dense batch of its own.
            batch.records = records;
            for (;;) {
                run = std::min(run, limit - n);
                // The records of the run, then the fetches ahead in a loop of their own.
                const uintptr_t runBase = base + uint64_t{s} * slotSize;
                const uintptr_t runStride = step == 1 ? slotSize : uintptr_t{0} - slotSize;
                for (uint32_t k = 0; k < run; ++k) {
                    records[n + k] = runBase + k * runStride;
                }
                if (fetchAhead) {
                    // The operations meet each slot first in the batch: the lines of the slot a
                    // batch later, if the run goes on, are fetched meanwhile (a slot spans at
                    // most two).
                    for (uint32_t k = 0; k < run; ++k) {
                        const uint32_t ahead = s + k * step + batchCapacity * step;
                        if (ahead < maxParticles) {
                            const uint8_t* later = slots0 + ahead * slotSize;
                            __builtin_prefetch(later, 1);
                            __builtin_prefetch(later + lastByte, 1);
                        }
                    }
                }
                n += run;
                const uint32_t last = s + (run - 1) * step;
                const uint32_t following = next_[last];
                if (following == last) {
                    more = false;
                    break;
                }
                s = following;
                if (n == limit) {
                    break;
                }
                run = denseRun(s, limit, step);
                if (run >= minDenseRun) {
                    break;
                }
            }
        }
        // A gathered batch keeps records only: their slots are found when needed.
        const auto slotAt = [&](uint32_t j) {
            return batch.dense() ? first + j * firstStep : static_cast<uint32_t>((records[j] - base) / slotSize);
        };
        batch.count = n;
        sequence.run(*this, dt, batch, terminated);
        uint8_t anyTerminated = 0;
        for (uint32_t j = 0; j < n; ++j) {
            anyTerminated |= terminated[j];
        }
        if (anyTerminated == 0) {
            previousAlive = slotAt(n - 1);
            hasPrevious = true;
        } else {
            // The last survivor before each kill is its previous alive slot.
            bool survived = false;
            uint32_t survivor = 0;
            for (uint32_t j = 0; j < n; ++j) {
                if (terminated[j] == 0) {
                    survivor = j;
                    survived = true;
                    continue;
                }
                if (survived) {
                    previousAlive = slotAt(survivor);
                    hasPrevious = true;
                    survived = false;
                }
                // Without attached instances a terminated particle is freed at once.
                const uint32_t slot = slotAt(j);
                finalizeOnce(particle(slot));
                freeSlot(slot, hasPrevious ? &previousAlive : nullptr);
            }
            if (survived) {
                previousAlive = slotAt(survivor);
                hasPrevious = true;
            }
        }
        // As one particle at a time leaves them.
        previous_ = n > 1 ? particle(slotAt(n - 2)) : visited != 0 ? current_ : nullptr;
        current_ = particle(slotAt(n - 1));
        visited += n;
        lastRow = n - 1;
    }
    // The emitter record ends as after the last particle.
    std::memcpy(emitterData_ + (span != 0 ? lo : 0), rowData + lastRow * stride, span);
    owner_->emitterStats(description.index()).particlesVisited += visited;
    return true;
}

void EmitterInst::setUpSlot(uint32_t slot, float frameTime)
{
    Particle* p = particle(slot);
    p->dead = 0;
    p->position = position_;
    const uint32_t childCount = description_->connectedCount();
    if (childCount == 0) {
        return;
    }
    p->setFrameTime(frameTime);
    uint8_t* at = reinterpret_cast<uint8_t*>(p) + sizeof(Particle) + Particle::tailSize(childCount);
    for (uint32_t c = 0; c < childCount; ++c) {
        const Emitter* child = description_->connected(c).emitter;
        p->setChild(c, makeIdle(at, owner_, child));
        at += child->instanceSize();
    }
}

void EmitterInst::spawnParticles(uint32_t n, float frameTime, float* subFrame)
{
    stepTime_ = frameTime;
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
        clearRecord(scratch_, dataSize);
        description_->runInit(*this, i == 0);
        copyRecord(slotData(s), scratch_, dataSize);
    }
}

bool EmitterInst::kill(uint32_t slot, const uint32_t* previousAlive)
{
    Particle* p = particle(slot);
    finalizeOnce(p);
    for (uint32_t c = 0; c < description_->connectedCount(); ++c) {
        const EmitterInst* child = p->child(c);
        if (child->generating_ || child->aliveCount_ != 0) {
            return false;
        }
    }
    freeSlot(slot, previousAlive);
    return true;
}

void EmitterInst::buildOrder(const glm::vec3& viewDirection)
{
    buildOrderInto(order_, viewDirection);
}

void EmitterInst::buildOrderInto(OrderEntry* order, const glm::vec3& viewDirection) const
{
    const EnumSorting sorting = description_->sorting();
    uint32_t count = 0;
    if (sorting == EnumSorting::ByDepth) {
        forEachAlive([&](uint32_t s) { order[count++] = {s, glm::dot(particle(s)->position, viewDirection)}; });
    } else {
        forEachAlivePredicted([&](uint32_t s) { order[count++] = {s, 0.0f}; });
    }
    if (sorting == EnumSorting::OldestFirst) {
        std::reverse(order, order + count);
    } else if (sorting == EnumSorting::ByDepth) {
        std::sort(order, order + count, [](const OrderEntry& a, const OrderEntry& b) { return a.key > b.key; });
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
            p->child(c)->collectDepthKeys(viewDirection, entries);
        }
    });
}

void EmitterInst::preparePass(const glm::mat3& camera)
{
    const bool inPlace = description_->worksInPlace();
    current_ = previous_ = nullptr;
    if (inPlace && description_->chain(EnumChain::Construct).count == 0) {
        description_->constructor()->prepareAll(*this, camera);
        return;
    }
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
            // An emitter that does not draw has no order array of its own.
            OrderEntry* order = owner_->orderScratch(aliveCount_);
            buildOrderInto(order, camera[2]);
            for (uint32_t i = 0; i < aliveCount_; ++i) {
                addPoint(order[i].slot, own.points);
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

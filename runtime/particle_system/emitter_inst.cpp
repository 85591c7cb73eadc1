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
    uint8_t* after = slots_ + maxParticles * slotSize_;
    if (description->evaluatesBatches()) {
        alive_ = reinterpret_cast<uint64_t*>(after);
        after += Emitter::aliveWords(maxParticles) * sizeof(uint64_t);
    }
    next_ = reinterpret_cast<uint32_t*>(after);
    order_ = description->hasOrder() ? reinterpret_cast<OrderEntry*>(next_ + maxParticles) : nullptr;
    if (description->evaluatesBatches()) {
        previousLinks_ = next_ + maxParticles + (description->hasOrder() ? 2 * maxParticles : 0);
    }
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
    if (alive_ != nullptr) {
        std::memset(alive_, 0, Emitter::aliveWords(maxParticles) * sizeof(uint64_t));
    }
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
    if (alive_ != nullptr) {
        alive_[slot / 64] &= ~(uint64_t{1} << (slot % 64));
        if (n != slot) {
            previousLinks_[n] = previousAlive != nullptr ? *previousAlive : n;
        } else if (previousAlive != nullptr) {
            aliveTail_ = *previousAlive;
        }
    }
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

// Particles of one batch; the bytes of their slots and rows together that a batch is sized to,
// and the bytes of rows it may have.
constexpr uint32_t batchCapacity = ParticleBatch::capacity;
constexpr uint64_t batchBlockBytes = 24576;
constexpr uint32_t batchRowBytes = 16384;
// Slots of an emitter from which on its batches fetch the next block ahead.
constexpr uint64_t fetchAheadBytes = uint64_t{4} << 20;

// The set bits of a word (without a call where the processor has no instruction for it).
uint32_t bitCount(uint64_t v)
{
    v -= (v >> 1) & 0x5555555555555555ull;
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<uint32_t>((v * 0x0101010101010101ull) >> 56);
}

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
    // Operations before this position evaluate, those from it on terminate.
    uint32_t firstTerminator() const { return update_.count + term_.count; }
    Operation& operator[](uint32_t p) const
    {
        if (p < update_.count) {
            return *update_.operations[p];
        }
        p -= update_.count;
        return p < term_.count ? *term_.operations[p] : *terminators_[p - term_.count];
    }
    // Runs operation p over the batch.
    void runOne(uint32_t p, EmitterInst& inst, float dt, const ParticleBatch& batch, uint64_t* terminated) const
    {
        if (p < firstTerminator()) {
            (*this)[p].evaluateBatch(inst, dt, batch);
        } else {
            terminators_[p - firstTerminator()]->terminateBatch(inst, dt, batch, terminated);
        }
    }

private:
    Emitter::Chain update_;
    Emitter::Chain term_;
    Terminator* const* terminators_;
    uint32_t length_;
};

// How a batched update runs, found by running the sequence over no particle: where each output a
// batched operation keeps in the emitter record lies per particle, and the operations it skips.
// An input that reads such an output before its operation has run for the same particle (one
// particle at a time it would see the previous particle's value) makes the sequence unfit; so
// does more than the plan holds. An output that only the next operation reads, which copies it
// into the particle's slot, is written into the slot at once and the copy skipped.
class BatchPlan final : public ParticleBatch::Planner {
public:
    static constexpr uint32_t maxSteps = 128;
    static constexpr uint32_t maxInputs = 128;
    static constexpr uint32_t maxOutputs = 32;

    struct Output {
        BatchOutput place;
        // The position of the operation that writes it.
        uint32_t position;
    };

    // False when the sequence cannot run in batches.
    bool make(EmitterInst& inst, const BatchSequence& sequence, float dt, ParticleBatch& batch, uintptr_t emitterData,
              uint32_t emitterDataSize)
    {
        const uint32_t length = sequence.length();
        if (length > maxSteps) {
            return false;
        }
        batch.planner = this;
        for (position_ = 0; position_ < length; ++position_) {
            sequence.runOne(position_, inst, dt, batch, nullptr);
        }
        batch.planner = nullptr;
        if (overflow_) {
            return false;
        }
        for (uint32_t i = 0; i < inputCount_; ++i) {
            const Input& in = inputs_[i];
            if (in.address - emitterData >= emitterDataSize) {
                continue;
            }
            const Output* read = outputAt(in.address);
            if (read != nullptr ? read->position >= in.position
                                : recordOfSequence(sequence, in.address - emitterData)) {
                return false;
            }
        }
        for (uint32_t p = 0; p < length; ++p) {
            skipped_[p] = false;
        }
        rowStride_ = 0;
        for (uint32_t k = 0; k < outputCount_; ++k) {
            Output& out = outputs_[k];
            if (forwardable(inst, sequence, out)) {
                skipped_[out.position + 1] = true;
                continue;
            }
            // Rows hold floats: 4-byte places, 8-byte ones for a multiple of 8 bytes.
            const uint32_t align = out.place.size % 8 == 0 ? 8u : 4u;
            out.place.rowOffset = (rowStride_ + align - 1) & ~(align - 1);
            rowStride_ = out.place.rowOffset + out.place.size;
        }
        rowStride_ = (rowStride_ + 7u) & ~7u;
        for (uint32_t k = 0; k < outputCount_; ++k) {
            places_[k] = outputs_[k].place;
        }
        return true;
    }

    void noteInput(uintptr_t bound) override
    {
        if (inputCount_ == maxInputs) {
            overflow_ = true;
            return;
        }
        inputs_[inputCount_++] = {bound, position_};
    }
    void noteOutput(uintptr_t address, uint32_t size) override
    {
        if (outputAt(address) != nullptr) {
            return;
        }
        if (outputCount_ == maxOutputs || size == 0) {
            overflow_ = true;
            return;
        }
        outputs_[outputCount_++] = {{address, size, false, 0, 0}, position_};
    }

    // Bytes of one row (0 without outputs in rows).
    uint32_t rowStride() const { return rowStride_; }
    const BatchOutput* places() const { return places_; }
    uint32_t outputCount() const { return outputCount_; }
    const Output& output(uint32_t k) const { return outputs_[k]; }
    bool skipped(uint32_t position) const { return skipped_[position]; }

private:
    struct Input {
        uintptr_t address;
        uint32_t position;
    };

    const Output* outputAt(uintptr_t address) const
    {
        for (uint32_t k = 0; k < outputCount_; ++k) {
            if (address - outputs_[k].place.address < outputs_[k].place.size) {
                return &outputs_[k];
            }
        }
        return nullptr;
    }
    // Whether the bytes at an offset in the emitter record belong to the record of an operation
    // of the sequence (which keeps no value there for others to read but its outputs).
    static bool recordOfSequence(const BatchSequence& sequence, uint32_t offset)
    {
        for (uint32_t p = 0; p < sequence.length(); ++p) {
            const Operation& op = sequence[p];
            if (op.emitterDataSize() != 0 && offset - op.emitterDataOffset() < op.emitterDataSize()) {
                return true;
            }
        }
        return false;
    }
    // Whether the output may be written into the slot place that the next operation copies it
    // to: that operation reads it whole and is its only reader.
    bool forwardable(EmitterInst& inst, const BatchSequence& sequence, Output& out) const
    {
        const uint32_t next = out.position + 1;
        if (next >= sequence.firstTerminator()) {
            return false;
        }
        const Operation::CopiedInput copied = sequence[next].copiedInput(inst);
        if (reinterpret_cast<uintptr_t>(copied.input) != out.place.address || copied.size != out.place.size) {
            return false;
        }
        for (uint32_t i = 0; i < inputCount_; ++i) {
            const Input& in = inputs_[i];
            if (in.address - out.place.address < out.place.size && in.position != next) {
                return false;
            }
        }
        // The skipped copy must leave nothing else undone.
        for (uint32_t k = 0; k < outputCount_; ++k) {
            if (outputs_[k].position == next) {
                return false;
            }
        }
        out.place.inSlot = true;
        out.place.slotOffset = copied.slotOffset;
        return true;
    }

    uint32_t position_ = 0;
    bool overflow_ = false;
    uint32_t inputCount_ = 0;
    uint32_t outputCount_ = 0;
    uint32_t rowStride_ = 0;
    Input inputs_[maxInputs];
    Output outputs_[maxOutputs];
    BatchOutput places_[maxOutputs];
    bool skipped_[maxSteps];
};

// The outputs the operation at `position` wrote for particle j of the batch, kept in the emitter
// record (for the last particle of the list: as after one particle at a time).
void keepLastOutputs(const BatchPlan& plan, uint32_t position, const ParticleBatch& batch, uint32_t j)
{
    for (uint32_t k = 0; k < plan.outputCount(); ++k) {
        if (plan.output(k).position != position) {
            continue;
        }
        const BatchOutput& out = plan.output(k).place;
        const uintptr_t at = out.inSlot
                                 ? (batch.dense() ? batch.recordsBase + j * batch.recordStride : batch.records[j])
                                       + out.slotOffset
                                 : batch.rowsBase + j * batch.rowStride + out.rowOffset;
        std::memcpy(reinterpret_cast<void*>(out.address), reinterpret_cast<const void*>(at), out.size);
    }
}

} // namespace

bool EmitterInst::updateParticlesInBatches(float dt)
{
    const Emitter& description = *description_;
    const BatchSequence sequence(description);

    uintptr_t records[batchCapacity];
    uintptr_t rows[batchCapacity];
    static constexpr uintptr_t zeros[batchCapacity] = {};
    uint64_t terminated[ParticleBatch::terminatedWords];

    ParticleBatch batch;
    batch.zeros = zeros;
    batch.particleOffset = scratchSize_;
    batch.scratchBegin = reinterpret_cast<uintptr_t>(scratch_);
    batch.scratchSize = scratchSize_;

    BatchPlan plan;
    if (!plan.make(*this, sequence, dt, batch, reinterpret_cast<uintptr_t>(emitterData_),
                   description.emitterDataSize())) {
        return false;
    }
    batch.outputs = plan.places();
    batch.outputCount = plan.outputCount();
    // The operations each batch runs: those the plan keeps, then the terminators.
    Operation* steps[BatchPlan::maxSteps];
    uint32_t stepPositions[BatchPlan::maxSteps];
    uint32_t stepCount = 0;
    for (uint32_t p = 0; p < sequence.firstTerminator(); ++p) {
        if (!plan.skipped(p)) {
            stepPositions[stepCount] = p;
            steps[stepCount++] = &sequence[p];
        }
    }
    // A batch covers a block of slots (a multiple of 64) that the operations pass over from the
    // nearest caches, its rows included. Rows are written before they are read for the same
    // particle: they start unset. A packed vec3 is read with the 4 bytes after it
    // (PackedVec3::load): 16 bytes follow the last row.
    alignas(16) uint8_t rowData[batchRowBytes + 16];
    const uint64_t slotSize = slotSize_;
    const uint32_t rowStride = plan.rowStride();
    const uint64_t perSlot = slotSize + rowStride;
    const uint32_t blockSlots = static_cast<uint32_t>(
        std::clamp<uint64_t>(batchBlockBytes / perSlot / 64 * 64, 64, batchCapacity));
    if (uint64_t{rowStride} * blockSlots > batchRowBytes) {
        return false;
    }
    batch.rows = rows;
    batch.rowsBase = reinterpret_cast<uintptr_t>(rowData);
    batch.rowStride = rowStride;
    // The table of rows is filled as far as a batch of gathered slots needs it.
    uint32_t rowsListed = 0;

    // As one particle at a time leaves them: the last particle of the list is the current one,
    // the one before it the previous one; the emitter record keeps the outputs of the last.
    const uint32_t last = aliveTail_;
    Particle* const lastParticle = particle(last);
    Particle* const beforeLast = aliveCount_ > 1 ? particle(previousLinks_[last]) : nullptr;
    owner_->emitterStats(description.index()).particlesVisited += aliveCount_;

    // A block whose particles fill most of the slots from its first to its last is a dense
    // batch over all of them (the free slots among them are worked out too, never read), any
    // other a batch of its particles' slots.
    uint32_t killedCount = 0;
    const uint32_t maxParticles = description.maxParticles();
    const uint32_t words = blockSlots / 64;
    const auto base = reinterpret_cast<uintptr_t>(slots_);
    // Beyond the caches the passes over a block fetch the next one on their way (within them
    // the fetching would be work for nothing).
    const bool fetchesAhead = slotSize * maxParticles > fetchAheadBytes;
    for (uint32_t block = 0; block < maxParticles; block += blockSlots) {
        uint64_t bits[ParticleBatch::terminatedWords];
        uint32_t count = 0;
        uint32_t lowWord = words;
        uint32_t highWord = 0;
        for (uint32_t w = 0; w < words; ++w) {
            const uint32_t at = block + w * 64;
            bits[w] = at < maxParticles ? alive_[at / 64] : 0;
            if (bits[w] != 0) {
                count += bitCount(bits[w]);
                lowWord = std::min(lowWord, w);
                highWord = w;
            }
        }
        if (count == 0) {
            continue;
        }
        const uint32_t first = block + lowWord * 64 + static_cast<uint32_t>(std::countr_zero(bits[lowWord]));
        const uint32_t end = block + highWord * 64 + 64 - static_cast<uint32_t>(std::countl_zero(bits[highWord]));
        // The batch's particle j is slot first + j (dense) or the j-th alive slot of the block.
        const bool dense = 4 * count >= 3 * (end - first);
        uint32_t n = 0;
        uint32_t lastAt = UINT32_MAX;
        if (dense) {
            n = end - first;
            batch.records = nullptr;
            batch.recordsBase = base + first * slotSize;
            batch.recordStride = slotSize;
            if (last - first < n) {
                lastAt = last - first;
            }
        } else {
            batch.records = records;
            for (uint32_t w = lowWord; w <= highWord; ++w) {
                for (uint64_t b = bits[w]; b != 0; b &= b - 1) {
                    const uint32_t slot = block + w * 64 + static_cast<uint32_t>(std::countr_zero(b));
                    lastAt = slot == last ? n : lastAt;
                    records[n++] = base + slot * slotSize;
                }
            }
            for (; rowStride != 0 && rowsListed < n; ++rowsListed) {
                rows[rowsListed] = batch.rowsBase + rowsListed * rowStride;
            }
        }
        batch.count = n;
        const uint32_t batchWords = (n + 63) / 64;
        for (uint32_t w = 0; w < batchWords; ++w) {
            terminated[w] = 0;
        }
        if (fetchesAhead) {
            batch.ahead = base + uint64_t{std::min(block + blockSlots, maxParticles)} * slotSize;
            batch.aheadEnd = base + uint64_t{std::min(block + 2 * blockSlots, maxParticles)} * slotSize;
        }
        for (uint32_t i = 0; i < stepCount; ++i) {
            steps[i]->evaluateBatch(*this, dt, batch);
            if (lastAt != UINT32_MAX) {
                keepLastOutputs(plan, stepPositions[i], batch, lastAt);
            }
        }
        for (uint32_t p = sequence.firstTerminator(); p < sequence.length(); ++p) {
            sequence.runOne(p, *this, dt, batch, terminated);
        }
        // The particles that die lose their alive bit at once; they are freed in list order once
        // all are known.
        for (uint32_t w = 0; w < batchWords; ++w) {
            for (uint64_t b = terminated[w]; b != 0; b &= b - 1) {
                const uint32_t j = w * 64 + static_cast<uint32_t>(std::countr_zero(b));
                const uint32_t slot = dense ? first + j : static_cast<uint32_t>((records[j] - base) / slotSize);
                uint64_t& word = alive_[slot / 64];
                const uint64_t bit = uint64_t{1} << (slot % 64);
                // A free slot among a dense batch's particles is no particle.
                killedCount += (word & bit) != 0 ? 1 : 0;
                word &= ~bit;
            }
        }
    }
    if (killedCount != 0) {
        freeTerminated(killedCount);
    }
    current_ = lastParticle;
    previous_ = beforeLast;
    return true;
}

void EmitterInst::freeTerminated(uint32_t count)
{
    // One at a time, each freed slot goes to the head of the free list, so that the free list
    // starts with them from the last in list order to the first: found so from the list's end
    // (terminated particles are mostly the oldest), unlinked and chained on the way.
    uint32_t chainHead = 0;
    uint32_t chainLast = 0;
    uint32_t s = aliveTail_;
    for (uint32_t found = 0; found < count;) {
        const uint32_t before = previousLinks_[s];
        if ((alive_[s / 64] >> (s % 64) & 1u) != 0) {
            if (before == s) {
                // The head: no more terminated particles are linked (none should be left).
                count = found;
                break;
            }
            s = before;
            continue;
        }
        // Marked as finalizeOnce marks it (no operation of the emitter finalizes).
        particle(s)->dead = 1;
        const uint32_t after = next_[s];
        const bool head = before == s;
        const bool last = after == s;
        if (last) {
            aliveTail_ = before;
            if (!head) {
                next_[before] = before;
            }
        } else {
            previousLinks_[after] = head ? after : before;
            if (!head) {
                next_[before] = after;
            }
        }
        if (head) {
            if (last) {
                aliveNonEmpty_ = false;
            } else {
                aliveHead_ = after;
            }
        }
        if (found == 0) {
            chainHead = s;
        } else {
            next_[chainLast] = s;
        }
        chainLast = s;
        ++found;
        s = before;
    }
    if (count == 0) {
        return;
    }
    next_[chainLast] = freeNonEmpty_ ? freeHead_ : chainLast;
    freeHead_ = chainHead;
    freeNonEmpty_ = true;
    aliveCount_ -= count;
}

inline void EmitterInst::setUpSlot(uint32_t slot, float frameTime)
{
    Particle* p = particle(slot);
    p->dead = 0;
    p->position = position_;
    if (description_->connectedCount() != 0) {
        setUpChildren(p, frameTime);
    }
}

void EmitterInst::setUpChildren(Particle* p, float frameTime)
{
    const uint32_t childCount = description_->connectedCount();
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
    // Particles of emitters that work in place are initialised in their slots.
    const bool inPlace = description_->worksInPlace();
    for (uint32_t i = 0; i < n && freeNonEmpty_; ++i) {
        const uint32_t s = freeHead_;
        if (next_[s] != s) {
            freeHead_ = next_[s];
        } else {
            freeNonEmpty_ = false;
        }
        if (alive_ != nullptr) {
            alive_[s / 64] |= uint64_t{1} << (s % 64);
            previousLinks_[s] = s;
            if (aliveNonEmpty_) {
                previousLinks_[aliveHead_] = s;
            } else {
                aliveTail_ = s;
            }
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
        if (inPlace) {
            uint8_t* const record = slotData(s);
            clearRecord(record, dataSize);
            record_ = record;
            description_->runInit(*this, i == 0);
            record_ = scratch_;
        } else {
            clearRecord(scratch_, dataSize);
            description_->runInit(*this, i == 0);
            copyRecord(slotData(s), scratch_, dataSize);
        }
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
